#pragma once
// One real main window shared by the save and export tests, put back to a known state
// before each test, with scripted dialogs and a fresh folder to write into.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

#include "scripted_dialogs.h"
#include "ui/coord_table.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"
#include "window_helpers.h"

namespace terravant::test {

inline QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline QStringList files_in(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A command that only makes the undo stack unclean.
class Edit : public QUndoCommand {
public:
    void undo() override {}
    void redo() override {}
};

class FilesWindowTest : public SharedWindowTest {
protected:
    void SetUp() override {
        ui::MainWindow& w = *window;
        probe(w).chk_mapbase()->setChecked(false);  // no features sent to the page
        for (QCheckBox* box : {probe(w).chk_punto(), probe(w).chk_polilinea(), probe(w).chk_poligono()}) box->setChecked(true);
        {
            const QSignalBlocker a(probe(w).cb_coord_system()), b(probe(w).cb_zona()), c(probe(w).cb_hemisferio());
            probe(w).cb_coord_system()->setCurrentText(QStringLiteral("UTM"));
            probe(w).cb_zona()->setCurrentText(QStringLiteral("18"));
            probe(w).cb_hemisferio()->setCurrentText(QStringLiteral("Sur"));
        }
        probe(w).le_nombre()->setText(QStringLiteral("obra"));
        probe(w).forget_project();
        probe(w).cb_format()->setCurrentText(QStringLiteral(".kml"));
        probe(w).set_progress_delay_ms(500);
        probe(w).undo_stack()->clear();
        probe(w).undo_stack()->push(new Edit);
        w.statusBar()->clearMessage();
        set_rows({{QStringLiteral("281234.56"), QStringLiteral("8663210.12")},
                  {QStringLiteral("281300.01"), QStringLiteral("8663250.99")},
                  {QStringLiteral("281410.50"), QStringLiteral("8663100.25")}});
    }

    ui::MainWindow& win() { return *window; }
    QString path(const QString& name) const { return folder.filePath(name); }

    // Rows of (X, Y) written without running the change handling, plus the empty
    // trailing row a typed table has, IDs 1..n+1.
    void set_rows(const QList<std::pair<QString, QString>>& rows) {
        QList<QStringList> cells;
        for (int i = 0; i < rows.size(); ++i) cells.append({QString::number(i + 1), rows[i].first, rows[i].second});
        cells.append({QString::number(rows.size() + 1), QString(), QString()});
        probe(window).load_rows(cells);
    }

    // Saves into `dir` through the folder dialog. The question about replacing an
    // earlier save there, when one is asked, gets `replace`.
    void save_into(const QString& dir, bool replace = true) {
        const qsizetype queued = dialogs.answers.size();
        if (would_replace(dir)) dialogs.answers.enqueue(replace ? QMessageBox::Yes : QMessageBox::No);
        dialogs.file_answers.enqueue(dir);
        probe(window).trigger("Guardar");
        // A save that stopped before the question leaves the answer unused.
        while (dialogs.answers.size() > queued) dialogs.answers.removeLast();
    }

    // Whether "Éxito" was shown since the messages were last cleared.
    bool said_success() const { return dialogs.titles().contains(QStringLiteral("Éxito")); }

    // Whether the next save into `dir` meets files of the project's name.
    bool would_replace(const QString& dir) const {
        QString name = probe(window).le_nombre()->text().trimmed();
        if (name.isEmpty()) name = QStringLiteral("proyecto");
        const QString format = probe(window).cb_format()->currentText();
        if (format == QLatin1String(".shp"))
            return !QDir(dir).entryList({name + QStringLiteral("_*")}, QDir::Files).isEmpty();
        return QFileInfo::exists(QDir(dir).filePath(name + format));
    }

    ScriptedDialogs dialogs;
    QTemporaryDir folder;
};

}  // namespace terravant::test
