#pragma once
// Shared by the coordinate-system, clipboard, dialog and report tests of the window.
#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTableWidgetItem>
#include <gtest/gtest.h>
#include <ostream>
#include <utility>
#include <vector>

#include "scripted_dialogs.h"
#include "ui/coord_table.h"
#include "ui/main_window.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace coords_test {

using terravant::ui::MainWindow;

inline QString cell(const MainWindow& w, int row, int col) {
    const QTableWidgetItem* item = w.table->item(row, col);
    return item ? item->text() : QString();
}

inline QAction* toolbar_action(MainWindow& w, const QString& text) {
    for (QAction* a : w.findChild<QToolBar*>()->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Writes a row the way any program write does: through the table, so the cell-change
// handling (growth, rebuild) runs.
inline void put_row(MainWindow& w, int row, const QString& x, const QString& y) {
    while (w.table->rowCount() <= row) w.table->insertRow(w.table->rowCount());
    w.table->setItem(row, 1, new QTableWidgetItem(x));
    w.table->setItem(row, 2, new QTableWidgetItem(y));
}

inline std::vector<std::pair<QString, QString>> xy_texts(const MainWindow& w) {
    std::vector<std::pair<QString, QString>> out;
    for (int r = 0; r < w.table->rowCount(); ++r) out.emplace_back(cell(w, r, 1), cell(w, r, 2));
    return out;
}

inline QStringList header_labels(const MainWindow& w) {
    QStringList out;
    for (int c = 0; c < 3; ++c) out << w.table->horizontalHeaderItem(c)->text();
    return out;
}

// What the user does: picks an entry of the box (its change signal runs the switch).
inline void select(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
}

inline const QString kUtm = QStringLiteral("UTM");
inline const QString kDd = QStringLiteral("Geographic (Decimal Degrees)");
inline const QString kDms = QStringLiteral("Geographic (DMS)");
inline const QString kWm = QStringLiteral("Web Mercator");

// The independent peer: cs2cs between EPSG codes. Points are given and returned x
// first (easting or longitude); EPSG:4326 is swapped to cs2cs's latitude-first order.
inline std::vector<std::pair<double, double>> cs2cs(int from, int to,
                                                    const std::vector<std::pair<double, double>>& points) {
    QProcess process;
    process.start(QStringLiteral("cs2cs"), {QStringLiteral("-f"), QStringLiteral("%.10f"),
                                           QStringLiteral("EPSG:%1").arg(from),
                                           QStringLiteral("EPSG:%1").arg(to)});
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

}  // namespace coords_test
