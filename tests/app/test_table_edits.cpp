// The row changes of typing, adding, deleting, pasting and inserting a vertex: which
// rows change and how they are numbered.
#include "app/table_edits.h"
#include "app_helpers.h"

using namespace terravant;
using test::ids_of;
using test::load;

namespace {

// The model's rows with the splices applied, as the window applies them.
std::vector<core::TableRow> applied(const core::TableModel& model, const std::vector<app::RowSplice>& splices) {
    // Splices apply in order, each on the rows left by the ones before it, and each one's before
    // rows must equal what it replaces; an EXPECT failure lets the test go on.
    std::vector<core::TableRow> rows = model.rows();
    for (const app::RowSplice& s : splices) {
        EXPECT_GE(s.first, 0);
        EXPECT_LE(s.first + s.before.size(), rows.size());
        for (std::size_t i = 0; i < s.before.size(); ++i) EXPECT_EQ(rows[s.first + i], s.before[i]);
        // The size is cast to a signed type so the iterator arithmetic does not mix signed and
        // unsigned.
        rows.erase(rows.begin() + s.first, rows.begin() + s.first + static_cast<long>(s.before.size()));
        rows.insert(rows.begin() + s.first, s.after.begin(), s.after.end());
    }
    return rows;
}

QStringList xs_of(const std::vector<core::TableRow>& rows) {
    QStringList xs;
    for (const core::TableRow& r : rows) xs << r.source.x;
    return xs;
}

}  // namespace

TEST(TableEdits, TypingACell) {
    core::TableModel model;
    load(model, {{"1", "500000", "2000000"}, {"2", "500100", ""}});
    struct Case {
        const char* name;
        int row, column;
        const char* text;
        QStringList ids;  // after; empty: nothing changes
        QStringList xs;
    };
    // Columns are 0 ID, 1 X, 2 Y; filling the last row appends an empty row numbered next; a typed
    // ID is trimmed; a blank ID, unchanged text or an out-of-range cell gives no splice at all.
    const std::vector<Case> cases = {
        {"last row filled: an empty row follows", 1, 2, "2000100", {"1", "2", "3"}, {"500000", "500100", ""}},
        {"a middle row", 0, 1, "499000", {"1", "2"}, {"499000", "500100"}},
        {"the last row's X emptied", 1, 1, "", {"1", "2"}, {"500000", ""}},
        {"an ID typed", 0, 0, " 2.1 ", {"2.1", "2"}, {"500000", "500100"}},
        {"an ID emptied keeps it", 0, 0, "  ", {}, {}},
        {"the same text", 0, 1, "500000", {}, {}},
        {"beyond the table", 5, 1, "1", {}, {}},
        {"no such column", 0, 3, "1", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto splices = app::cell_edit(model, c.row, c.column, QString::fromUtf8(c.text));
        if (c.ids.isEmpty()) {
            EXPECT_TRUE(splices.empty());
            continue;
        }
        const auto rows = applied(model, splices);
        EXPECT_EQ(ids_of(rows), c.ids);
        // Only the leading X texts are compared, so a row appended after them is not checked.
        EXPECT_EQ(xs_of(rows).mid(0, c.xs.size()), c.xs);
    }
}

TEST(TableEdits, AddingAndDeletingRowsKeepsTheOtherIds) {
    core::TableModel model;
    load(model, {{"1", "500000", "2000000"}, {"Hito", "500100", "2000000"}, {"3", "500200", "2000000"}});
    // The appended row is "4", one past the last ID "3", though a name ("Hito") sits between.
    EXPECT_EQ(ids_of(applied(model, {app::appended_row(model)})), (QStringList{"1", "Hito", "3", "4"}));

    // Deleting renumbers no one: "3" stays "3"; an index past the end or −1 gives nullopt.
    const auto removed = app::deleted_row(model, 1);
    ASSERT_TRUE(removed);
    EXPECT_EQ(ids_of(applied(model, {*removed})), (QStringList{"1", "3"}));
    EXPECT_FALSE(app::deleted_row(model, 3));
    EXPECT_FALSE(app::deleted_row(model, -1));
}

TEST(TableEdits, InsertingAVertexNumbersTheRowsAgain) {
    struct Case {
        const char* name;
        std::vector<test::Row> rows;
        int current;
        int at;
        QStringList ids;
    };
    // The vertex goes after the current row, at the end when no row is current or the row is past
    // the end; numeric IDs after it shift up, names stay, and in a dotted feature only that
    // feature's numbers shift ("1.2"→"1.3").
    const std::vector<Case> cases = {
        {"in the middle", {{"1", "1", "1"}, {"2", "2", "2"}, {"3", "3", "3"}}, 0, 1, {"1", "2", "3", "4"}},
        {"no row current: at the end", {{"1", "1", "1"}, {"2", "2", "2"}}, -1, 2, {"1", "2", "3"}},
        {"current row beyond the table", {{"1", "1", "1"}}, 7, 1, {"1", "2"}},
        {"names stay", {{"A", "1", "1"}, {"2", "2", "2"}}, 0, 1, {"A", "2", "3"}},
        {"joins the feature before it",
         {{"1.1", "1", "1"}, {"1.2", "2", "2"}, {"2.1", "3", "3"}},
         0,
         1,
         {"1.1", "1.2", "1.3", "2.1"}},
        {"empty table", {}, -1, 0, {"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::TableModel model;
        load(model, c.rows);
        const std::vector<core::RowKey> keys_before = [&] {
            std::vector<core::RowKey> keys;
            for (const auto& r : model.rows()) keys.push_back(r.key);
            return keys;
        }();
        // X "9" and Y "8" go into the new row, checked through its X.
        const app::InsertedVertex v = app::inserted_vertex(model, c.current, QStringLiteral("9"), QStringLiteral("8"));
        EXPECT_EQ(v.row, c.at);
        const auto rows = applied(model, {v.splice});
        EXPECT_EQ(ids_of(rows), c.ids);
        ASSERT_EQ(rows.size(), c.rows.size() + 1);
        EXPECT_EQ(rows[v.row].source.x, QStringLiteral("9"));
        // Every other row keeps its key: the undo step and the map name rows by key.
        std::vector<core::RowKey> keys_after;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (static_cast<int>(i) != v.row) keys_after.push_back(rows[i].key);
        EXPECT_EQ(keys_after, keys_before);
    }
}

TEST(TableEdits, PastingOverAndBeyondTheRows) {
    core::TableModel model;
    load(model, {{"1", "1", "1"}, {"2", "2", "2"}, {"3", "", ""}});
    // Comma, semicolon and tab all split a line; a blank line is skipped without counting, and the
    // two lines that are not coordinates are refused.
    const QStringList lines = {"500000,2000000", "", "no es una coordenada", "H-4;500100;2000100",
                               "7\t500200\t2000200", "otra mala"};
    const app::PasteResult r = app::pasted_rows(model, 1, lines);
    EXPECT_EQ(r.refused, 2);
    EXPECT_EQ(r.first_refused, QStringLiteral("no es una coordenada"));
    const auto rows = applied(model, r.splices);
    // Row 1 and 2 are written over, rows beyond are numbered as the table numbers rows, a
    // pasted name becomes the ID and a plain number does not; an empty row follows.
    EXPECT_EQ(ids_of(rows), (QStringList{"1", "2", "H-4", "4", "5"}));
    EXPECT_EQ(xs_of(rows), (QStringList{"1", "500000", "500100", "500200", ""}));

    // Only blank lines give no splice and no refusal; a start of −1 with only a refused line
    // leaves every row as it was.
    const app::PasteResult nothing = app::pasted_rows(model, 0, {"", "  "});
    EXPECT_TRUE(nothing.splices.empty());
    EXPECT_EQ(nothing.refused, 0);
    const app::PasteResult refused_only = app::pasted_rows(model, -1, {"x"});
    EXPECT_EQ(refused_only.refused, 1);
    EXPECT_EQ(ids_of(applied(model, refused_only.splices)), ids_of(model.rows())) << "refused lines change no row";
}

TEST(TableEdits, ClearingCellsAndReplacingTheTable) {
    core::TableModel model;
    load(model, {{"1", "10", "20"}, {"2", "", "40"}});
    // Each entry pairs a row with its (X, Y) clear flags; row 1's X is already empty and row 9
    // does not exist, so only row 0 changes.
    const auto cleared = app::cleared_cells(model, {{0, {true, false}}, {1, {true, false}}, {9, {true, true}}});
    ASSERT_EQ(cleared.size(), 1u) << "a cell already empty and a row beyond the table change nothing";
    const auto rows = applied(model, cleared);
    EXPECT_EQ(rows[0].source.x, QString());
    EXPECT_EQ(rows[0].source.y, QStringLiteral("20"));

    // The whole table becomes one splice: the given rows, then an empty row numbered "3".
    const app::RowSplice replaced = app::replaced_table(model, {{"1.1", "5", "6"}, {"1.2", "7", "8"}});
    const auto table = applied(model, {replaced});
    EXPECT_EQ(ids_of(table), (QStringList{"1.1", "1.2", "3"}));
    EXPECT_TRUE(table.back().source.x.isEmpty());
}
