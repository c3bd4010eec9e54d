#pragma once
// Shared by the tests of the real window: readable QString failures, the system names of
// the box, a window shown for a whole suite, reading and writing table cells, picking a
// box entry, and the cs2cs peer.
#include <QByteArray>
#include <QComboBox>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>
#include <utility>
#include <vector>

#include "ui/coord_table.h"
#include "ui/coord_table_model.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace terravant::test {

// One real window shown for a whole suite, as a user has it.
class SharedWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        window = new ui::MainWindow();
        window->resize(1100, 700);
        window->show();
        (void)QTest::qWaitForWindowExposed(window);
    }
    static void TearDownTestSuite() {
        delete window;
        window = nullptr;
    }
    static inline ui::MainWindow* window = nullptr;
};

inline const QString kUtm = QStringLiteral("UTM");
inline const QString kDd = QStringLiteral("Geographic (Decimal Degrees)");
inline const QString kDms = QStringLiteral("Geographic (DMS)");
inline const QString kWm = QStringLiteral("Web Mercator");

// The cell's text as the table shows it, "" beyond the table.
inline QString cell(ui::MainWindow& w, int row, int col) { return probe(w).cell_text(row, col); }

// Every row's ID, X and Y texts as the table shows them.
inline QList<QStringList> table_texts(ui::MainWindow& w) {
    QList<QStringList> rows;
    for (int r = 0; r < probe(w).table_model().row_count(); ++r) rows.append({cell(w, r, 0), cell(w, r, 1), cell(w, r, 2)});
    return rows;
}

// Loads the texts the table shows back in as new rows of the system the boxes show (a
// test that changed the boxes without a switch).
inline void reload_shown_rows(ui::MainWindow& w) { probe(w).load_rows(table_texts(w)); }

// Writes a row the way a user does: X committed, then Y, so the cell-change handling
// (growth, rebuild) runs. Rows up to `row` that are missing are added empty first.
inline void put_row(ui::MainWindow& w, int row, const QString& x, const QString& y) {
    if (probe(w).table_model().row_count() <= row) {
        QList<QStringList> rows = table_texts(w);
        while (rows.size() <= row) rows.append({QString::number(rows.size() + 1), QString(), QString()});
        probe(w).load_rows(rows);
    }
    probe(w).commit_cell(row, 1, x);
    probe(w).commit_cell(row, 2, y);
}

// What the user does: picks an entry of the box (its change signal runs the switch).
inline void select(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
}

// What a peer program (pdftotext, pdfinfo) prints on standard output; empty when it
// cannot run.
inline QString program_output(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The independent peer: PROJ's own command-line tool between EPSG codes, printing
// `decimals` decimals. Points go in and come out x first (easting or longitude);
// EPSG:4326's latitude-first order is swapped here.
inline std::vector<std::pair<double, double>> cs2cs(int from, int to,
                                                    const std::vector<std::pair<double, double>>& points,
                                                    int decimals = 12) {
    QProcess process;
    process.start(QStringLiteral("cs2cs"), {QStringLiteral("-f"), QStringLiteral("%.%1f").arg(decimals),
                                           QStringLiteral("EPSG:%1").arg(from), QStringLiteral("EPSG:%1").arg(to)});
    if (!process.waitForStarted()) return {};
    QByteArray input;
    for (auto [x, y] : points) {
        if (from == 4326) std::swap(x, y);
        input += QByteArray::number(x, 'g', 17) + ' ' + QByteArray::number(y, 'g', 17) + '\n';
    }
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished();
    std::vector<std::pair<double, double>> out;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        double a = parts[0].toDouble();
        double b = parts[1].toDouble();
        if (to == 4326) std::swap(a, b);
        out.emplace_back(a, b);
    }
    return out;
}

}  // namespace terravant::test
