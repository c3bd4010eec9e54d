// Typing into the coordinate table, its growth and IDs, Tab, clicks on IDs, the context
// menu and the batch guard, through the real window.
#include <QAction>
#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsSimpleTextItem>
#include <QMenu>
#include <QTimer>

#include "table_window.h"
#include "ui/coord_table_model.h"
#include "ui/row_keys.h"
#include "utils/coordinate_systems.h"

namespace terravant::test {
namespace {

using TableEditing = TableWindowTest;

// IDs past the rows the header measures are read whole: the last row's, and any row's
// once it is scrolled into view.
TEST_F(TableEditing, TheIdColumnShowsLongIdsBeyondTheFirstRows) {
    QList<QStringList> rows;
    // The 3000 numbered rows plus the appended "10000000" row make 3001 rows, so index 3000 is the
    // last row, and its coordinates are empty.
    for (int r = 0; r < 3000; ++r) rows.append({QString::number(r + 1), QStringLiteral("500000"), QStringLiteral("4000000")});
    rows[2000][0] = QStringLiteral("Lote 12.345 / Hito 678");
    rows.append({QStringLiteral("10000000"), QString(), QString()});
    probe(win()).load_rows(rows);
    QApplication::processEvents();
    // An ID is read whole when column 0 is at least as wide as that ID's text advance in the
    // table's font.
    const auto fits = [&](int row) {
        return table().columnWidth(0) >= table().fontMetrics().horizontalAdvance(cell(*window, row, 0));
    };
    EXPECT_TRUE(fits(3000)) << "the last row's ID is cut";
    // This precondition matters: if the long ID already fitted before scrolling, the check after
    // scrolling would prove nothing.
    EXPECT_FALSE(fits(2000)) << "the long ID already fits: the case shows nothing";
    // Events are processed after scrolling so that any width adjustment triggered by the newly
    // visible rows has run.
    table().scrollTo(table().model()->index(2000, 0), QAbstractItemView::PositionAtCenter);
    QApplication::processEvents();
    EXPECT_TRUE(fits(2000)) << "an ID scrolled into view is cut";
}

TEST_F(TableEditing, TypingAVertexGrowsTheTableAndDrawsIt) {
    // With points on, each complete vertex is drawn as one dot and one label.
    probe(win()).chk_punto()->setChecked(true);

    type_cell(0, 1, QStringLiteral("500000"));
    // A row with only X typed does not count as complete, so no empty row is appended after it.
    EXPECT_EQ(table().rowCount(), 1) << "only X typed: nothing appended";

    // Tab in an open editor commits and moves on to Y.
    QTest::keyClick(open_editor(0, 1), Qt::Key_Tab);
    ASSERT_EQ(table().currentColumn(), 2);
    QLineEdit* y_editor = type_in(0, 2, QStringLiteral("4000000"));
    ASSERT_NE(y_editor, nullptr);
    commit(y_editor);

    // Completing Y on the last row appends a new row with the next ID.
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // The new row's ID cell carries exactly these two flags: enabled and editable, but not
    // selectable.
    EXPECT_EQ(probe(win()).table_rows()->flags(probe(win()).table_rows()->index(1, 0)), Qt::ItemIsEnabled | Qt::ItemIsEditable);
    EXPECT_EQ(cell(win(), 0, 1), QStringLiteral("500000"));

    const auto dots = scene_items<QGraphicsEllipseItem>();
    const auto labels = scene_items<QGraphicsSimpleTextItem>();
    ASSERT_EQ(dots.size(), 1);
    ASSERT_EQ(labels.size(), 1);
    // The scene's Y is the negated northing, so 4000000 is drawn at -4000000.
    EXPECT_EQ(dots[0]->rect().center(), QPointF(500000, -4000000));  // north up: -northing
    EXPECT_EQ(labels[0]->text(), QStringLiteral("1"));
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(TableEditing, ChangingAnEarlierRowOrClearingTheLastNeverAppends) {
    // With false, no trailing empty row is added: two rows go in and the row count stays 2.
    set_rows({{QStringLiteral("500000"), QStringLiteral("4000000")},
              {QStringLiteral("500100"), QStringLiteral("4000000")}},
             false);
    probe(win()).chk_punto()->setChecked(true);

    type_cell(0, 1, QStringLiteral("500050"));
    EXPECT_EQ(table().rowCount(), 2);

    // Emptying the last row's X keeps the row but drops its vertex from the rebuilt picture,
    // leaving only row 0's dot at 500050.
    type_cell(1, 1, QString());
    EXPECT_EQ(table().rowCount(), 2);
    // Rebuilt without the emptied row.
    const auto dots = scene_items<QGraphicsEllipseItem>();
    ASSERT_EQ(dots.size(), 1);
    EXPECT_EQ(dots[0]->rect().center(), QPointF(500050, -4000000));
}

TEST_F(TableEditing, CommittingTheSecondCoordinateRebuildsOnce) {
    // Each rebuild with too few coordinates shows the polygon dialog: appending the row
    // (whose ID write is a change of its own) must still show it once.
    probe(win()).chk_poligono()->setChecked(true);
    // X alone triggers no rebuild dialog. The dialog only appears once Y completes the row.
    type_cell(0, 1, QStringLiteral("500000"));
    EXPECT_TRUE(dialogs.errors.isEmpty());
    type_cell(0, 2, QStringLiteral("4000000"));
    ASSERT_EQ(table().rowCount(), 2);
    // Exactly one dialog appears, even though appending the row also writes an ID.
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(dialogs.errors[0].value(QStringLiteral("title")).toString(), QStringLiteral("Datos Insuficientes"));
    EXPECT_TRUE(dialogs.errors[0]
                    .value(QStringLiteral("details"))
                    .toString()
                    .contains(QStringLiteral("Se necesitan al menos 3 coordenadas para un Polígono")));
}

TEST_F(TableEditing, EditModeStillAppendsButDoesNotRedraw) {
    // With the edit flag set, rows and IDs still grow, but the scene is not rebuilt, so the marker
    // stays its only item.
    probe(win()).set_edit_flag(true);
    probe(win()).chk_punto()->setChecked(true);
    auto* marker = probe(win()).scene()->addRect(0, 0, 1, 1);
    type_cell(0, 1, QStringLiteral("500000"));
    type_cell(0, 2, QStringLiteral("4000000"));
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(probe(win()).scene()->items().size(), 1);
    EXPECT_TRUE(probe(win()).scene()->items().contains(marker));
}

TEST_F(TableEditing, TabInTheYColumnJumpsToTheNextRowsX) {
    // Without false, set_rows leaves an empty row after the given ones, giving two rows here.
    set_rows({{QStringLiteral("500000"), QStringLiteral("4000000")}});  // rows 1 and an empty 2
    table().setCurrentCell(0, 2);
    ASSERT_EQ(cell(win(), 1, 1), QString());
    // Tab from Y on row 0 moves to row 1's X and opens an editor there. Escape then closes that
    // editor without committing.
    QTest::keyClick(&table(), Qt::Key_Tab);
    EXPECT_EQ(table().currentRow(), 1);
    EXPECT_EQ(table().currentColumn(), 1);
    EXPECT_NE(editor_at(1, 1), nullptr) << "the editor opens on the next row's X";
    QTest::keyClick(editor_at(1, 1), Qt::Key_Escape);

    // Last row: nowhere to go, nothing changes.
    table().setCurrentCell(1, 2);
    // On the last row, Tab from Y neither appends a row, moves the cursor nor opens an editor.
    QTest::keyClick(&table(), Qt::Key_Tab);
    EXPECT_EQ(table().currentRow(), 1);
    EXPECT_EQ(table().currentColumn(), 2);
    EXPECT_EQ(table().rowCount(), 2);
    EXPECT_EQ(cell(win(), 1, 2), QString());
    EXPECT_EQ(editor_at(1, 2), nullptr);

    // Tab elsewhere keeps the standard move.
    table().setCurrentCell(0, 1);
    QTest::keyClick(&table(), Qt::Key_Tab);
    EXPECT_EQ(table().currentColumn(), 2);
    EXPECT_EQ(table().currentRow(), 0);
}

TEST_F(TableEditing, ClickingAnIdSelectsThatRowsCoordinates) {
    set_rows({{QStringLiteral("500000"), QStringLiteral("4000000")},
              {QStringLiteral("500100"), QStringLiteral("4000100")}});
    table().setCurrentCell(0, 2);
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {},
                      table().visualRect(table().model()->index(1, 0)).center());
    EXPECT_EQ(table().currentRow(), 1);
    EXPECT_EQ(table().currentColumn(), 1);
    QList<std::pair<int, int>> selected;
    for (const QModelIndex& i : table().selectionModel()->selectedIndexes()) selected << std::pair{i.row(), i.column()};
    // Sorting makes the comparison independent of the order selectedIndexes returns.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (QList<std::pair<int, int>>{{1, 1}, {1, 2}}));
}

TEST_F(TableEditing, ContextMenuHasItsFourEntries) {
    // The menu is built directly without popping up. Separators are rendered as "--" so they can
    // be compared by text.
    const std::unique_ptr<QMenu> menu(ui::build_table_menu(win(), &win()));
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Añadir fila"), QStringLiteral("Eliminar fila"), QStringLiteral("--"),
                                  QStringLiteral("Copiar"), QStringLiteral("Pegar")}));
}

// Returns the first action whose text matches exactly; otherwise it records a test failure and
// returns nullptr.
QAction* menu_action(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

TEST_F(TableEditing, DeletingLeavesAGapAndAddingMayRepeatAnId) {
    set_rows({{QStringLiteral("1"), QStringLiteral("1")},
              {QStringLiteral("2"), QStringLiteral("2")},
              {QStringLiteral("3"), QStringLiteral("3")},
              {QStringLiteral("4"), QStringLiteral("4")}},
             false);
    const std::unique_ptr<QMenu> menu(ui::build_table_menu(win(), &win()));
    table().setCurrentCell(1, 1);
    // Deleting row index 1 removes ID 2 without renumbering, leaving 1, 3, 4. Row 1 now holds the
    // former third row, whose X is "3".
    menu_action(*menu, QStringLiteral("Eliminar fila"))->trigger();
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_EQ(cell(win(), 1, 1), QStringLiteral("3"));

    // The appended row here gets ID 4, the same as the row before it, and its ID cell has the same
    // flags a typed row gets.
    menu_action(*menu, QStringLiteral("Añadir fila"))->trigger();
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("4")}));
    EXPECT_EQ(probe(win()).table_rows()->flags(probe(win()).table_rows()->index(3, 0)), Qt::ItemIsEnabled | Qt::ItemIsEditable);
    EXPECT_EQ(table().currentRow(), 3);
    EXPECT_EQ(table().currentColumn(), 1);
    EXPECT_NE(editor_at(3, 1), nullptr) << "the editor opens on the new X cell at once";
}

// Once rows were deleted or inserted above, the widget still shows the model cell for
// cell through switches, each ID cell keeps its row's key, and typing reaches its row.
TEST_F(TableEditing, CellsFollowTheModelAfterRowsMoveAbove) {
    // Four rows plus the trailing empty row. Deleting row 0 and splicing a new row with ID "0" in
    // at row 0 shifts every row below it.
    set_rows({{QStringLiteral("500000"), QStringLiteral("4000000")},
              {QStringLiteral("500100"), QStringLiteral("4000000")},
              {QStringLiteral("500100"), QStringLiteral("4000100")},
              {QStringLiteral("500000"), QStringLiteral("4000100")}});
    ui::MainWindow& w = win();
    table().setCurrentCell(0, 1);
    probe(w).delete_row();
    std::vector<ui::MainWindow::RowSplice> insert;
    insert.push_back({0, {}, {probe(w).table_model().make_row(probe(w).table_model().new_key(), QStringLiteral("0"),
                                                     QStringLiteral("499900"), QStringLiteral("4000000"))}});
    probe(w).push_change(QStringLiteral("Insertar"), std::move(insert));

    // Compares, row by row, the widget's X and Y texts and the key stored on each ID cell with the
    // model's.
    auto expect_widget_shows_model = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(table().rowCount(), probe(w).table_model().row_count());
        for (int r = 0; r < probe(w).table_model().row_count(); ++r) {
            const utils::RowTexts& texts = probe(w).table_model().texts(r);
            EXPECT_EQ(cell(win(), r, 1), texts.x) << "row " << r;
            EXPECT_EQ(cell(win(), r, 2), texts.y) << "row " << r;
            EXPECT_EQ(table().model()->index(r, 0).data(ui::kRowKeyRole).toString(),
                      ui::row_key_text(probe(w).table_model().row(r).key));
        }
    };
    expect_widget_shows_model("after the delete and the insert");
    const QString utm = probe(w).cb_coord_system()->currentText();
    // Switching to decimal degrees and back re-renders every row, and the widget must stay in step
    // with the model throughout.
    probe(w).cb_coord_system()->setCurrentText(utils::coordinate_system_name(utils::CoordinateSystemType::GEOGRAPHIC_DD));
    expect_widget_shows_model("in degrees");
    probe(w).cb_coord_system()->setCurrentText(utm);
    expect_widget_shows_model("back in UTM");
    // After the delete and the insert, row 3 is the former "500000" row. Typing there changes only
    // its source X, while row 2 keeps "500100".
    type_cell(3, 1, QStringLiteral("500050"));
    EXPECT_EQ(probe(w).table_model().row(3).source.x, QStringLiteral("500050"));
    EXPECT_EQ(probe(w).table_model().row(2).source.x, QStringLiteral("500100"));
}

// The program rewriting rows never resets an open editor whose cell did not change.
TEST_F(TableEditing, RewritingRowsKeepsWhatIsBeingTyped) {
    set_rows({{QStringLiteral("500000"), QStringLiteral("4000000")},
              {QStringLiteral("500100"), QStringLiteral("4000000")}});
    // The text is typed without committing. texts_changed and set_row then rewrite rows from the
    // program while the editor is still open.
    QLineEdit* editor = type_in(0, 1, QStringLiteral("5001"));
    ASSERT_NE(editor, nullptr);
    probe(win()).table_rows()->texts_changed();
    probe(win()).table_rows()->set_row(1, probe(win()).table_model().row(1));
    EXPECT_EQ(editor->text(), QStringLiteral("5001"));
}

TEST_F(TableEditing, DeletingWithoutACurrentRowStillRedraws) {
    set_rows({{QStringLiteral("500000"), QStringLiteral("4000000")}});
    probe(win()).chk_punto()->setChecked(true);
    probe(win()).scene()->addRect(0, 0, 1, 1);
    // With no current row, delete_row deletes nothing, so the row count stays 2. It still rebuilds
    // the scene, which removes the marker and redraws the single dot.
    table().setCurrentIndex(QModelIndex());
    ASSERT_EQ(table().currentRow(), -1);
    probe(win()).delete_row();
    EXPECT_EQ(table().rowCount(), 2);
    EXPECT_TRUE(scene_items<QGraphicsRectItem>().isEmpty()) << "the old picture is still there";
    EXPECT_EQ(scene_items<QGraphicsEllipseItem>().size(), 1);
}

TEST_F(TableEditing, TheRealPopupRunsTheChosenEntry) {
    set_rows({});
    bool seen = false;
    // The timer fires while the real popup runs its own event loop inside the emit below. It picks
    // "Añadir fila" and presses Return; if no popup is active, seen stays false.
    QTimer::singleShot(50, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) return;
        seen = true;
        popup->setActiveAction(menu_action(*popup, QStringLiteral("Añadir fila")));
        QTest::keyClick(popup, Qt::Key_Return);
    });
    // set_rows({}) leaves a single empty row, so adding a row makes the IDs "1" and "2".
    emit table().customContextMenuRequested(QPoint(10, 10));
    EXPECT_TRUE(seen) << "the menu did not pop up";
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

// ---- batch guard ----

struct TableState {
    // A snapshot of the IDs, every X and Y text and the scene's item count, compared whole through
    // the defaulted ==.
    QStringList ids;
    QStringList cells;
    qsizetype scene_items;
    bool operator==(const TableState&) const = default;
};

TEST_F(TableEditing, BatchWritesGrowLikeSingleWritesButRebuildOnce) {
    const QList<std::pair<QString, QString>> pairs = {{QStringLiteral("500000"), QStringLiteral("4000000")},
                                                      {QStringLiteral("500100"), QStringLiteral("4000100")}};
    // Four commits in all: X then Y for each of the two rows.
    auto write_all = [&] {
        for (int r = 0; r < pairs.size(); ++r) {
            probe(win()).commit_cell(r, 1, pairs[r].first);
            probe(win()).commit_cell(r, 2, pairs[r].second);
        }
    };
    auto state = [&] {
        TableState s{ids(), {}, probe(win()).scene()->items().size()};
        for (int r = 0; r < table().rowCount(); ++r)
            for (int c = 1; c <= 2; ++c) s.cells << cell(win(), r, c);
        return s;
    };
    // Points and a polygon with two coordinates: every rebuild shows one dialog.
    probe(win()).chk_punto()->setChecked(true);
    probe(win()).chk_poligono()->setChecked(true);

    write_all();
    const TableState single = state();
    const qsizetype single_dialogs = dialogs.errors.size();
    // Unbatched, every rebuild with two polygon coordinates shows a dialog, so the writes produce
    // more than one.
    EXPECT_GT(single_dialogs, 1);

    // Calling SetUp again starts the batched run from a fresh window, so its state can be compared
    // with the single-write run.
    SetUp();
    probe(win()).chk_punto()->setChecked(true);
    probe(win()).chk_poligono()->setChecked(true);
    dialogs.errors.clear();
    {
        // Nested guards: only the end of the outer guard rebuilds. Inside, rows still grow to
        // three (two data rows plus the trailing one), the scene stays empty and no dialog
        // appears.
        ui::MainWindow::TableBatch outer(win());
        {
            ui::MainWindow::TableBatch inner(win());
            write_all();
        }
        EXPECT_TRUE(dialogs.errors.isEmpty()) << "an inner guard must not rebuild";
        EXPECT_EQ(ids().size(), 3) << "rows still grow inside the batch";
        EXPECT_TRUE(probe(win()).scene()->items().isEmpty());
    }
    // The single rebuild when the outer guard ends shows one dialog and reaches the same state as
    // the unbatched writes.
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(state(), single);
    EXPECT_EQ(state().ids, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_FALSE(probe(win()).state().batch_rebuild_pending);
}

}  // namespace
}  // namespace terravant::test

namespace terravant::test {
namespace {

// An editor closed on the text its cell shows changes nothing: a row typed in UTM and
// shown in degrees keeps its own millimetres, and no undo step is made.
TEST_F(TableWindowTest, CommittingTheShownTextKeepsTheRowsOwnTexts) {
    set_rows({{QStringLiteral("500000.123"), QStringLiteral("4000000.456")}});
    // Shown in decimal degrees, the cell's text differs from the UTM text the row was typed in.
    select(probe(win()).cb_coord_system(), kDd);
    const QString shown = cell(win(), 0, 1);
    ASSERT_NE(shown, QStringLiteral("500000.123"));
    probe(win()).undo_stack()->clear();
    // Committing the text the cell already shows makes no undo step and keeps the row's source
    // system as UTM. Switching back therefore shows ".123" and ".456" unchanged.
    type_cell(0, 1, shown);
    EXPECT_EQ(probe(win()).undo_stack()->count(), 0);
    EXPECT_EQ(probe(win()).table_model().row(0).source.system, utils::CoordinateSystemType::UTM);
    select(probe(win()).cb_coord_system(), kUtm);
    EXPECT_EQ(cell(win(), 0, 1), QStringLiteral("500000.123"));
    EXPECT_EQ(cell(win(), 0, 2), QStringLiteral("4000000.456"));
}

}  // namespace
}  // namespace terravant::test
