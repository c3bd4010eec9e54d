#pragma once
// One real main window shared by the table tests, put back to a known state before each
// test, and helpers that drive the table the way a user does.
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

#include "scripted_dialogs.h"
#include "ui/canvas_view.h"
#include "ui/coord_table.h"
#include "ui/main_window.h"
#include "ui/validation_delegate.h"
#include "window_helpers.h"

namespace terravant::test {

// Key presses carrying any text, one character each (QTest's own helper takes Latin-1
// only).
inline void type_text(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

class TableWindowTest : public SharedWindowTest {
protected:
    void SetUp() override {
        ui::MainWindow& w = *window;
        if (QWidget* editor = w.table->indexWidget(w.table->currentIndex())) QTest::keyClick(editor, Qt::Key_Escape);
        w._edit_mode = false;
        w._is_converting = false;
        w.draw_scale = 0.35;
        w.point_size = 6;
        w.font_size = 8;
        for (QCheckBox* box : {w.chk_punto, w.chk_polilinea, w.chk_poligono}) box->setChecked(false);
        {
            const QSignalBlocker a(w.cb_coord_system), b(w.cb_zona), c(w.cb_hemisferio);
            w.cb_coord_system->setCurrentText(QStringLiteral("UTM"));
            w.cb_zona->setCurrentText(QStringLiteral("14"));
            w.cb_hemisferio->setCurrentText(QStringLiteral("Norte"));
        }
        w.chk_mapbase->setChecked(false);  // no features sent to the page
        w.stack->setCurrentWidget(w.canvas);
        w.coord_validator->set_coordinate_system(QStringLiteral("UTM"));
        w.coord_validator->set_dark_mode(false);
        set_rows({});
        w.scene->clear();
        w.canvas->reset_zoom();
        w.statusBar()->clearMessage();
        w.statusBar()->setStyleSheet(QString());
        w.table->setFocus();
    }

    ui::MainWindow& win() { return *window; }
    ui::CoordTable& table() { return *window->table; }

    // Rows of (X, Y) written without running the change handling, plus the empty
    // trailing row a typed table has, IDs 1..n+1.
    void set_rows(const QList<std::pair<QString, QString>>& rows, bool trailing = true) {
        QList<QStringList> texts;
        const int count = static_cast<int>(rows.size()) + (trailing || rows.isEmpty() ? 1 : 0);
        for (int r = 0; r < count; ++r)
            texts.append({QString::number(r + 1), r < rows.size() ? rows[r].first : QString(),
                          r < rows.size() ? rows[r].second : QString()});
        window->_load_rows(texts);
        window->undo_stack->clear();
    }

    QStringList ids() {
        QStringList out;
        for (int r = 0; r < table().rowCount(); ++r) out << cell(*window, r, 0);
        return out;
    }

    QLineEdit* editor_at(int row, int col) {
        return qobject_cast<QLineEdit*>(table().indexWidget(table().model()->index(row, col)));
    }

    // Opens the cell's editor with the edit key, as a user would.
    QLineEdit* open_editor(int row, int col) {
        table().setCurrentCell(row, col);
        QTest::keyClick(&table(), Qt::Key_F2);
        QLineEdit* editor = editor_at(row, col);
        EXPECT_NE(editor, nullptr) << "no editor on (" << row << ", " << col << ")";
        return editor;
    }

    // Replaces the cell's text key by key in its editor and leaves the editor open.
    QLineEdit* type_in(int row, int col, const QString& text) {
        QLineEdit* editor = open_editor(row, col);
        if (!editor) return nullptr;
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        type_text(editor, text);
        return editor;
    }

    // Return in an editor commits on the next turn of the event loop.
    static void commit(QLineEdit* editor) {
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // Types and commits with Return.
    void type_cell(int row, int col, const QString& text) {
        if (QLineEdit* editor = type_in(row, col, text)) commit(editor);
    }

    template <typename T>
    QList<T*> scene_items() {
        QList<T*> out;
        for (QGraphicsItem* item : window->scene->items(Qt::AscendingOrder))
            if (auto* typed = qgraphicsitem_cast<T*>(item)) out << typed;
        return out;
    }

    ScriptedDialogs dialogs;
};

}  // namespace terravant::test
