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
#include "ui/window_probe.h"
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
        if (QWidget* editor = probe(w).table()->indexWidget(probe(w).table()->currentIndex())) QTest::keyClick(editor, Qt::Key_Escape);
        probe(w).set_edit_flag(false);
        probe(w).set_converting(false);
        probe(w).set_drawing(0.35, 6, 8);
        for (QCheckBox* box : {probe(w).chk_punto(), probe(w).chk_polilinea(), probe(w).chk_poligono()}) box->setChecked(false);
        {
            const QSignalBlocker a(probe(w).cb_coord_system()), b(probe(w).cb_zona()), c(probe(w).cb_hemisferio());
            probe(w).cb_coord_system()->setCurrentText(QStringLiteral("UTM"));
            probe(w).cb_zona()->setCurrentText(QStringLiteral("14"));
            probe(w).cb_hemisferio()->setCurrentText(QStringLiteral("Norte"));
        }
        probe(w).chk_mapbase()->setChecked(false);  // no features sent to the page
        probe(w).stack()->setCurrentWidget(probe(w).canvas());
        probe(w).coord_validator()->set_coordinate_system(QStringLiteral("UTM"));
        probe(w).coord_validator()->set_dark_mode(false);
        set_rows({});
        probe(w).scene()->clear();
        probe(w).canvas()->reset_zoom();
        w.statusBar()->clearMessage();
        w.statusBar()->setStyleSheet(QString());
        probe(w).table()->setFocus();
    }

    ui::MainWindow& win() { return *window; }
    ui::CoordTable& table() { return *probe(window).table(); }

    // Rows of (X, Y) written without running the change handling, plus the empty
    // trailing row a typed table has, IDs 1..n+1.
    void set_rows(const QList<std::pair<QString, QString>>& rows, bool trailing = true) {
        QList<QStringList> texts;
        const int count = static_cast<int>(rows.size()) + (trailing || rows.isEmpty() ? 1 : 0);
        for (int r = 0; r < count; ++r)
            texts.append({QString::number(r + 1), r < rows.size() ? rows[r].first : QString(),
                          r < rows.size() ? rows[r].second : QString()});
        probe(window).load_rows(texts);
        probe(window).undo_stack()->clear();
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
        for (QGraphicsItem* item : probe(window).scene()->items(Qt::AscendingOrder))
            if (auto* typed = qgraphicsitem_cast<T*>(item)) out << typed;
        return out;
    }

    ScriptedDialogs dialogs;
};

}  // namespace terravant::test
