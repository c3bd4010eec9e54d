// Every change of the table is one undoable step, and the keys every desktop program
// has work in the table: Tab and Enter through X and Y, Ctrl+Z/Ctrl+Y, Ctrl+C/V, Delete.
#include <QClipboard>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGuiApplication>
#include <QUndoStack>

#include "table_window.h"

namespace terravant::test {
namespace {

using TableUndo = TableWindowTest;

QList<QStringList> rows_of(ui::MainWindow& w) {
    QList<QStringList> out;
    for (int r = 0; r < probe(w).table()->rowCount(); ++r) out.append({cell(w, r, 0), cell(w, r, 1), cell(w, r, 2)});
    return out;
}

void key(QWidget* target, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
    QCoreApplication::processEvents();
}

// Typing X, Tab, Y, Tab, X ... fills row after row; the ID column is never entered.
TEST_F(TableUndo, TabAndEnterMoveThroughXAndYRowAfterRow) {
    QLineEdit* editor = open_editor(0, 1);
    ASSERT_NE(editor, nullptr);
    const QStringList values = {"500000", "4000000", "500100", "4000000", "500100", "4000100"};
    for (const QString& v : values) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        type_text(focus, v);
        key(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(rows_of(win()).mid(0, 3),
              (QList<QStringList>{{"1", "500000", "4000000"}, {"2", "500100", "4000000"}, {"3", "500100", "4000100"}}));

    // Enter commits and moves on the same way; typing on the new current cell edits it.
    if (QWidget* open = table().indexWidget(table().currentIndex())) key(open, Qt::Key_Escape);
    table().setCurrentCell(3, 1);
    for (const QString& v : {QStringLiteral("500000"), QStringLiteral("4000100")}) {
        QTest::keyClick(&table(), Qt::Key_F2);
        QWidget* focus = QApplication::focusWidget();
        type_text(focus, v);
        key(focus, Qt::Key_Return);
    }
    EXPECT_EQ(rows_of(win())[3], (QStringList{"4", "500000", "4000100"}));
    EXPECT_EQ(table().currentRow(), 4);
    EXPECT_EQ(table().currentColumn(), 1);
}

// Each kind of change is one step; undo gives back exactly the texts there were, redo the
// texts after the change.
TEST_F(TableUndo, EveryChangeUndoesAndRedoesExactly) {
    set_rows({{" 500000.123 ", "4000000"}, {"500100", "4000000"}, {"500100", "4000100"}});
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"typed cell", [&] { type_cell(1, 1, QStringLiteral("500150")); }},
        {"cleared cell", [&] { type_cell(2, 2, QString()); }},
        {"paste", [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("1\t500001\t4000001\n2\t500002\t4000002\n"));
             table().setCurrentCell(2, 1);
             probe(win()).paste();
         }},
        {"Delete on selected cells", [&] {
             table().clearSelection();
             table().select_range(0, 1, 1, 2);
             probe(win()).delete_cells();
         }},
        {"added row", [&] {
             probe(win()).add_row();
             if (QWidget* e = table().indexWidget(table().currentIndex())) QTest::keyClick(e, Qt::Key_Escape);
         }},
        {"deleted row", [&] {
             table().setCurrentCell(0, 1);
             probe(win()).delete_row();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const auto before = rows_of(win());
        const int count = probe(win()).undo_stack()->count();
        step.change();
        const auto after = rows_of(win());
        ASSERT_NE(after, before);
        EXPECT_EQ(probe(win()).undo_stack()->count(), count + 1);
        probe(win()).undo_stack()->undo();
        EXPECT_EQ(rows_of(win()), before);
        probe(win()).undo_stack()->redo();
        EXPECT_EQ(rows_of(win()), after);
    }
}

// The window's keys: Ctrl+Z and Ctrl+Y (and Ctrl+Shift+Z), Ctrl+C and Ctrl+V, Delete.
TEST_F(TableUndo, TheKeysOfEveryDesktopProgram) {
    set_rows({{"500000", "4000000"}, {"500100", "4000000"}});
    table().setFocus();
    table().clearSelection();
    table().select_range(0, 1, 1, 2);
    key(&table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("500000\t4000000\n500100\t4000000\n"));

    const auto before = rows_of(win());
    key(&table(), Qt::Key_Delete);
    EXPECT_EQ(cell(win(), 0, 1), QString());
    EXPECT_EQ(cell(win(), 1, 2), QString());
    key(&table(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows_of(win()), before);
    key(&table(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(cell(win(), 0, 1), QString());
    key(&table(), Qt::Key_Z, Qt::ControlModifier);
    key(&table(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(cell(win(), 0, 1), QString());
    key(&table(), Qt::Key_Z, Qt::ControlModifier);

    // Ctrl+V pastes at the current row.
    table().setCurrentCell(2, 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("500200\t4000200\n"));
    key(&table(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(rows_of(win())[2], (QStringList{"3", "500200", "4000200"}));

    // Delete with only the ID column selected clears nothing.
    const auto kept = rows_of(win());
    const int steps = probe(win()).undo_stack()->count();
    table().clearSelection();
    table().select_range(0, 0, 2, 0);
    key(&table(), Qt::Key_Delete);
    EXPECT_EQ(rows_of(win()), kept);
    EXPECT_EQ(probe(win()).undo_stack()->count(), steps);
}

// A change typed in UTM and undone after a switch leaves the row as it was, shown in the
// system the table shows now; redone and switched back, it is the typed text again.
TEST_F(TableUndo, UndoAndRedoAcrossASwitch) {
    set_rows({{"500000", "2000000"}, {"500100", "2000000"}});
    type_cell(1, 1, QStringLiteral("500123.456"));
    select(probe(win()).cb_coord_system(), kDd);
    const QString degrees = cell(win(), 1, 1);
    probe(win()).undo_stack()->undo();
    EXPECT_NE(cell(win(), 1, 1), degrees);
    EXPECT_EQ(cell(win(), 1, 1).section('.', 1).size(), 6);
    probe(win()).undo_stack()->redo();
    EXPECT_EQ(cell(win(), 1, 1), degrees);
    select(probe(win()).cb_coord_system(), kUtm);
    EXPECT_EQ(cell(win(), 1, 1), QStringLiteral("500123.456"));
    EXPECT_EQ(cell(win(), 0, 1), QStringLiteral("500000"));
}

// "Nuevo" starts a new history: undo after it restores nothing and breaks nothing.
TEST_F(TableUndo, AfterNuevoUndoHasNothingToTakeBack) {
    set_rows({{"500000", "2000000"}});
    type_cell(0, 1, QStringLiteral("500001"));
    probe(win()).new_project();
    EXPECT_EQ(probe(win()).undo_stack()->count(), 0);
    probe(win()).undo_stack()->undo();
    EXPECT_EQ(rows_of(win()), (QList<QStringList>{{"1", "", ""}}));
}

// A paste while a cell is being edited lands in the table; the editor's text is not lost
// into another row.
TEST_F(TableUndo, PasteWhileACellIsBeingEdited) {
    set_rows({{"500000", "2000000"}});
    QLineEdit* editor = type_in(0, 1, QStringLiteral("500050"));
    ASSERT_NE(editor, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("500300,2000300\n"));
    table().setCurrentCell(1, 1);  // closes and commits the editor
    probe(win()).paste();
    EXPECT_EQ(rows_of(win())[0], (QStringList{"1", "500050", "2000000"}));
    EXPECT_EQ(rows_of(win())[1], (QStringList{"2", "500300", "2000300"}));
}

// The history is bounded: each step keeps only its rows, and the oldest steps go first.
TEST_F(TableUndo, TheHistoryKeepsTheLatestThousandSteps) {
    set_rows({{"500000", "2000000"}});
    for (int i = 0; i < 1100; ++i) {
        const ui::MainWindow::RowSplice change{
            0, {probe(win()).table_model().row(0)},
            {probe(win()).table_model().make_row(probe(win()).table_model().row(0).key, "1", QString::number(500000 + i), "2000000")}};
        probe(win()).push_change(QStringLiteral("Editar celda"), {change}, false);
    }
    EXPECT_EQ(probe(win()).undo_stack()->count(), 1000);
    while (probe(win()).undo_stack()->canUndo()) probe(win()).undo_stack()->undo();
    EXPECT_EQ(cell(win(), 0, 1), QStringLiteral("500099"));
}

// Ticking a geometry box redraws at once.
TEST_F(TableUndo, TickingAGeometryBoxRedraws) {
    set_rows({{"500000", "2000000"}, {"500100", "2000000"}, {"500100", "2000100"}});
    probe(win()).rebuild_and_redraw();
    EXPECT_TRUE(scene_items<QGraphicsPathItem>().isEmpty());
    probe(win()).chk_poligono()->setChecked(true);
    EXPECT_EQ(scene_items<QGraphicsPathItem>().size(), 1);
    probe(win()).chk_punto()->setChecked(true);
    EXPECT_EQ(scene_items<QGraphicsEllipseItem>().size(), 3);
}

}  // namespace
}  // namespace terravant::test
