// Live checking of typed coordinates: editor styles and tool tips, the marks and their
// signal, the red overlay and the status bar, through real editors.
#include <QImage>
#include <QSignalSpy>

#include "table_window.h"

namespace terravant::test {
namespace {

using CellValidation = TableWindowTest;

// One parametrized case. The coordinate system is the name passed to set_coordinate_system. Column
// 1 holds X (easting or longitude) and column 2 holds Y. The text is typed key by key. The
// expected tool tip is compared whole, so any change to the validator's wording must be copied
// here.
struct Rule {
    const char* name;
    const char* system;
    int column;
    QString text;
    QString tooltip;  // empty: valid
};

// Joins the window fixture with gtest parameters, so each Rule runs as its own test, named by
// Rule::name through the lambda at the end of the instantiation.
class ValidationRules : public TableWindowTest, public ::testing::WithParamInterface<Rule> {};

// Given when a DMS latitude (ending in N) is typed into column 1, the longitude column, as well as
// for DMS text that does not parse.
const QString kDmsTip = QStringLiteral(
    "Formato DMS inválido.\nEjemplos válidos:\n• 19°25'57.36\"N\n• 19 25 57.36 N\n• 19d 25m 57.36s N\n"
    "Longitud (hasta 180°): E, W u O (Este, Oeste), p. ej. 99°07'59.52\"W");
// The UTM range messages. kEste also covers "1e999", whose overflow is reported as out of range
// rather than as not a number. It also covers a decimal-comma value past 900000.
const QString kEste = QStringLiteral("UTM Este (X): Rango válido 100,000 - 900,000 (zona 14 Norte)");
const QString kNorte = QStringLiteral("UTM Norte (Y): Rango válido 0 - 10,000,000 (zona 14 Norte)");
// kNumber is the UTM answer to text that does not parse: letters, "nan", grouped thousands, two
// commas and Arabic-Indic digits. kDecimal is the decimal-degrees counterpart.
const QString kNumber = QStringLiteral("Debe ser un número válido");
const QString kLon = QStringLiteral("Longitud: Rango válido -180 a 180\nEjemplo: -99.133200");
const QString kLat = QStringLiteral("Latitud: Rango válido -90 a 90\nEjemplo: 19.432600");
const QString kDecimal = QStringLiteral("Debe ser un número decimal válido");
const QString kMerc = QStringLiteral("Web Mercator: Rango válido -20,037,508 a 20,037,508");

// The system is set before typing because the rules and messages depend on it. Three outputs must
// agree: the tool tip, the mark in invalid_cells and the red #ff4444 border.
TEST_P(ValidationRules, EditorShowsTheRule) {
    const Rule& rule = GetParam();
    probe(win()).coord_validator()->set_coordinate_system(QString::fromUtf8(rule.system));
    QLineEdit* editor = type_in(0, rule.column, rule.text);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toolTip(), rule.tooltip);
    // Marks are kept as (row, column) pairs. A cell is marked exactly when the case expects a tool
    // tip.
    const bool marked = probe(win()).coord_validator()->invalid_cells.contains({0, rule.column});
    EXPECT_EQ(marked, !rule.tooltip.isEmpty());
    EXPECT_EQ(editor->styleSheet().contains(QStringLiteral("#ff4444")), !rule.tooltip.isEmpty());
    // Escape closes the editor without committing the text.
    QTest::keyClick(editor, Qt::Key_Escape);
}

// Taken together, the cases show that a single comma counts as a decimal point, while a comma with
// a dot or two commas is rejected. A blank cell is valid. The limits are inclusive: 900000, 0,
// 10000000 and ±20037508 pass, and one step beyond fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidationRules,
    ::testing::Values(
        Rule{"utm_x_valid", "UTM", 1, QStringLiteral("500000"), {}},
        Rule{"utm_x_bounds", "UTM", 1, QStringLiteral("900000"), {}},
        Rule{"utm_x_beyond_the_old_edge", "UTM", 1, QStringLiteral("843010.25"), {}},
        Rule{"utm_x_low", "UTM", 1, QStringLiteral("99999.99"), kEste},
        Rule{"utm_x_letters", "UTM", 1, QStringLiteral("abc"), kNumber},
        Rule{"utm_x_decimal_comma", "UTM", 1, QStringLiteral("500000,5"), {}},
        Rule{"utm_x_decimal_comma_out_of_range", "UTM", 1, QStringLiteral("900000,5"), kEste},
        Rule{"utm_x_grouped_thousands", "UTM", 1, QStringLiteral("500,000.5"), kNumber},
        Rule{"utm_x_two_commas", "UTM", 1, QStringLiteral("500,000,5"), kNumber},
        Rule{"utm_x_nan", "UTM", 1, QStringLiteral("nan"), kNumber},
        Rule{"utm_x_overflow_is_out_of_range", "UTM", 1, QStringLiteral("1e999"), kEste},
        Rule{"utm_x_arabic_digits", "UTM", 1, QString::fromUtf8("٥٠٠٠٠٠"), kNumber},
        Rule{"utm_y_zero", "UTM", 2, QStringLiteral("0"), {}},
        Rule{"utm_y_top", "UTM", 2, QStringLiteral("10000000"), {}},
        Rule{"utm_y_negative", "UTM", 2, QStringLiteral("-1"), kNorte},
        Rule{"utm_y_beyond_the_equator_in_a_norte_zone", "UTM", 2, QStringLiteral("10000000.01"), kNorte},
        Rule{"utm_blank", "UTM", 2, QStringLiteral("   "), {}},
        Rule{"dd_lon", "Geographic (Decimal Degrees)", 1, QStringLiteral("-99.1332"), {}},
        Rule{"dd_lon_as_lat", "Geographic (Decimal Degrees)", 2, QStringLiteral("-99.1332"), kLat},
        Rule{"dd_lon_high", "Geographic (Decimal Degrees)", 1, QStringLiteral("180.5"), kLon},
        Rule{"dd_lon_decimal_comma", "Geographic (Decimal Degrees)", 1, QStringLiteral("-77,042793"), {}},
        Rule{"dd_letters", "Geographic (Decimal Degrees)", 1, QStringLiteral("x"), kDecimal},
        Rule{"dms_lat", "Geographic (DMS)", 2, QStringLiteral("19°25'57.36\"N"), {}},
        Rule{"dms_lat_in_x", "Geographic (DMS)", 1, QStringLiteral("19°25'57.36\"N"), kDmsTip},
        Rule{"dms_spaces", "Geographic (DMS)", 1, QStringLiteral("99 07 59.52 W"), {}},
        Rule{"merc_edge", "Web Mercator", 1, QStringLiteral("20037508"), {}},
        Rule{"merc_edge_y", "Web Mercator", 2, QStringLiteral("-20037508"), {}},
        Rule{"merc_beyond", "Web Mercator", 2, QStringLiteral("20037509"), kMerc},
        Rule{"merc_decimal_comma", "Web Mercator", 1, QStringLiteral("-8576523,25"), {}}),
    [](const ::testing::TestParamInfo<Rule>& info) { return std::string(info.param.name); });

TEST_F(CellValidation, InvalidTextMarksTheEditorAndTheStatusBar) {
    // The spy is created before typing, so it sees every report made while the six keystrokes go
    // in. Every prefix, from "9" up to "950000", is above 900000, so the answer never changes.
    QSignalSpy spy(probe(win()).coord_validator(), &ui::CoordinateValidationDelegate::validationChanged);
    QLineEdit* editor = type_in(0, 1, QStringLiteral("950000"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toolTip(), kEste);
    EXPECT_EQ(editor->styleSheet(),
              QStringLiteral("border: 2px solid #ff4444; background-color: #fff5f5; color: black;"));
    // Six invalid keystrokes ("9" ... "950000"), one signal.
    ASSERT_EQ(spy.size(), 1);
    // false means the table now holds invalid data. The status bar follows with a red warning.
    EXPECT_EQ(spy[0][0].toBool(), false);
    EXPECT_EQ(win().statusBar()->currentMessage(), QStringLiteral("Hay celdas con datos inválidos"));
    EXPECT_EQ(win().statusBar()->styleSheet(), QStringLiteral("color: red"));

    // Nothing is blocked: the invalid text is committed.
    commit(editor);
    // Commit stores the raw text unchanged, and the cell stays marked afterwards.
    EXPECT_EQ(cell(win(), 0, 1), QStringLiteral("950000"));
    EXPECT_TRUE(probe(win()).coord_validator()->invalid_cells.contains({0, 1}));
}

TEST_F(CellValidation, FixingTheLastInvalidCellReportsValid) {
    QSignalSpy spy(probe(win()).coord_validator(), &ui::CoordinateValidationDelegate::validationChanged);
    type_cell(0, 1, QStringLiteral("abc"));
    type_cell(0, 2, QStringLiteral("-5"));
    // Both cells are now invalid, each reported once.
    ASSERT_EQ(spy.size(), 2);

    // Emptying the editor and each keystroke towards a valid text may report, but
    // while another cell is invalid the answer is always false.
    type_cell(0, 1, QStringLiteral("500000"));
    // Every report made while the first cell is repaired must be false, because cell (0, 2) still
    // holds "-5".
    for (const auto& args : spy) EXPECT_FALSE(args[0].toBool()) << "another cell is still invalid";
    EXPECT_EQ(probe(win()).coord_validator()->invalid_cells, (QSet<std::pair<int, int>>{{0, 2}}));

    // Cleared so that last() below reflects only the repair of the final invalid cell.
    spy.clear();
    QLineEdit* editor = type_in(0, 2, QStringLiteral("4000000"));
    ASSERT_FALSE(spy.isEmpty());
    // Once no cell is marked, the last report is true and the status bar turns green.
    EXPECT_TRUE(spy.last()[0].toBool());
    EXPECT_EQ(editor->toolTip(), QString());
    // The light valid style uses a 1px grey border, unlike the 2px red invalid one.
    EXPECT_EQ(editor->styleSheet(),
              QStringLiteral("border: 1px solid #cccccc; background-color: white; color: black;"));
    EXPECT_EQ(win().statusBar()->currentMessage(), QStringLiteral("Datos válidos"));
    EXPECT_EQ(win().statusBar()->styleSheet(), QStringLiteral("color: green"));
    commit(editor);
}

TEST_F(CellValidation, DarkThemeStyles) {
    // Dark mode is switched on before the editor opens, so the opening style is already dark.
    probe(win()).coord_validator()->set_dark_mode(true);
    QLineEdit* editor = open_editor(0, 1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->styleSheet(),
              QStringLiteral("background-color: #3b3b3b; color: #ffffff; border: 1px solid #555;"));
    EXPECT_FALSE(editor->hasFrame());
    type_text(editor, QStringLiteral("x"));
    EXPECT_EQ(editor->styleSheet(),
              QStringLiteral("border: 2px solid #ff4444; background-color: #4a2a2a; color: #ffffff;"));
    // Backspace empties the editor. A blank text counts as valid, so the dark valid style returns.
    // Its properties come in a different order from the opening style, so each string is pinned
    // exactly.
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(editor->styleSheet(),
              QStringLiteral("border: 1px solid #555; background-color: #3b3b3b; color: #ffffff;"));
    QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(CellValidation, ExistingInvalidTextIsCheckedWhenTheEditorOpens) {
    // The cell already holds "abc" before any editor exists. The tool tip shows that validation
    // runs when the editor opens, not only on keystrokes.
    set_rows({{QStringLiteral("abc"), QStringLiteral("4000000")}});
    QLineEdit* editor = open_editor(0, 1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toolTip(), kNumber);
    QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(CellValidation, InvalidCellKeepsARedOverlay) {
    type_cell(0, 1, QStringLiteral("abc"));
    type_cell(0, 2, QStringLiteral("4000000"));
    // Moving the current cell away and clearing the selection keeps the highlight from tinting the
    // sampled pixels.
    table().setCurrentCell(1, 1);
    table().clearSelection();
    QApplication::processEvents();
    const QImage shot = table().viewport()->grab().toImage();
    auto edge_pixel = [&](int row, int col) {
        const QRect r = table().visualRect(table().model()->index(row, col));
        // Samples a pixel just inside each cell's left edge, at mid-height, where a border line
        // would fall.
        return shot.pixelColor(r.left() + 1 * shot.devicePixelRatio(), r.center().y());
    };
    const QColor marked = edge_pixel(0, 1);
    const QColor plain = edge_pixel(0, 2);
    // A reddish pixel needs red above 200 and green below 140. A plain cell's border area keeps
    // green above 140.
    EXPECT_GT(marked.red(), 200);
    EXPECT_LT(marked.green(), 140) << "no red border on the invalid cell";
    EXPECT_GT(plain.green(), 140) << "a valid cell is drawn plainly";
}

TEST_F(CellValidation, SwitchingSystemForgetsMarksButKeepsTheStatus) {
    type_cell(0, 1, QStringLiteral("abc"));
    QSignalSpy spy(probe(win()).coord_validator(), &ui::CoordinateValidationDelegate::validationChanged);
    // Switching to a new system forgets every mark and stores the hemisphere. No signal is sent,
    // and the status bar keeps its last message.
    probe(win()).coord_validator()->set_coordinate_system(QStringLiteral("Web Mercator"), QStringLiteral("Sur"));
    EXPECT_TRUE(probe(win()).coord_validator()->invalid_cells.isEmpty());
    EXPECT_EQ(probe(win()).coord_validator()->current_hemisphere, QStringLiteral("Sur"));
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_EQ(win().statusBar()->currentMessage(), QStringLiteral("Hay celdas con datos inválidos"));
}

// Marks belong to the text typed into a cell: they follow rows that move and go with
// rows that are deleted or cells the program clears.
TEST_F(CellValidation, MarksFollowTheirRows) {
    set_rows({{QStringLiteral("500000"), QStringLiteral("4000000")},
              {QStringLiteral("500100"), QStringLiteral("4000100")}});
    // The only invalid cell is in row 1, column 2.
    type_cell(1, 2, QStringLiteral("-1"));
    ASSERT_TRUE(probe(win()).coord_validator()->invalid_cells.contains({1, 2}));

    {
        // A row inserted above, as a vertex added on the map inserts one.
        ui::MainWindow& w = win();
        // A splice at row 0 that inserts one new row, pushed as an undoable change named
        // "Insertar". The mark must then shift from row 1 to row 2.
        std::vector<ui::MainWindow::RowSplice> insert;
        insert.push_back({0, {}, {probe(w).table_model().make_row(probe(w).table_model().new_key(), QStringLiteral("0"), {}, {})}});
        probe(w).push_change(QStringLiteral("Insertar"), std::move(insert));
    }
    EXPECT_EQ(probe(win()).coord_validator()->invalid_cells, (QSet<std::pair<int, int>>{{2, 2}}));

    // The spy starts after the insert, so it counts only what the deletion reports.
    QSignalSpy spy(probe(win()).coord_validator(), &ui::CoordinateValidationDelegate::validationChanged);
    table().setCurrentCell(2, 1);
    // Deleting row 2 drops its mark. With no marks left, exactly one true report follows and the
    // status bar shows valid data.
    probe(win()).delete_row();
    EXPECT_TRUE(probe(win()).coord_validator()->invalid_cells.isEmpty());
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_EQ(win().statusBar()->currentMessage(), QStringLiteral("Datos válidos"));

    type_cell(0, 1, QStringLiteral("x"));
    // A write by the program to a cell typed invalid clears that cell's mark.
    probe(win()).commit_cell(0, 1, QStringLiteral("500000"));  // written by the program
    EXPECT_TRUE(probe(win()).coord_validator()->invalid_cells.isEmpty());
}

}  // namespace
}  // namespace terravant::test

namespace terravant::test {
namespace {

// The table's model resets while the window is torn down; a mark that is still there
// must not reach the half-destroyed window.
TEST(CellValidationTeardown, ClosingTheWindowWithAMarkedCellIsSafe) {
    ScriptedDialogs dialogs;
    auto window = std::make_unique<ui::MainWindow>();
    // The editor is opened on the window's own table rather than through the fixture. The test
    // then types invalid text so that a mark exists when the window goes.
    probe(window).table()->setCurrentCell(0, 1);
    probe(window).table()->edit(probe(window).table()->currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(probe(window).table()->indexWidget(probe(window).table()->currentIndex()));
    ASSERT_NE(editor, nullptr);
    type_text(editor, QStringLiteral("abc"));
    ASSERT_FALSE(probe(window).coord_validator()->invalid_cells.isEmpty());
    // Destroys the window while the mark is still present. The test has no assertion after this;
    // it passes if destruction finishes without crashing.
    window.reset();
}

}  // namespace
}  // namespace terravant::test
