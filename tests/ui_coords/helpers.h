/*
 * Small readers that the window tests share over a MainWindow: a toolbar action looked up by its
 * visible text, the X and Y texts of every table row, the first three horizontal header labels,
 * and a wrapper over the cs2cs peer with its precision fixed at 10 decimals. toolbar_action
 * searches only the toolbar that findChild returns and gives null when no action there has that
 * text.
 */
#pragma once
// Shared by the coordinate-system, clipboard, dialog and report tests of the window.
#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "scripted_dialogs.h"
#include "ui/coord_table.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"
#include "window_helpers.h"

namespace coords_test {

using terravant::ui::MainWindow;
using terravant::test::cell;
using terravant::test::kDd;
using terravant::test::kDms;
using terravant::test::kUtm;
using terravant::test::kWm;
using terravant::test::put_row;
using terravant::test::select;

inline QAction* toolbar_action(MainWindow& w, const QString& text) {
    for (QAction* a : w.findChild<QToolBar*>()->actions())
        if (a->text() == text) return a;
    return nullptr;
}

inline std::vector<std::pair<QString, QString>> xy_texts(MainWindow& w) {
    std::vector<std::pair<QString, QString>> out;
    // Reads columns 1 and 2 of every row the view counts, so the table's trailing empty row
    // appears as a pair of empty strings in the expectations.
    for (int r = 0; r < probe(w).table()->rowCount(); ++r) out.emplace_back(cell(w, r, 1), cell(w, r, 2));
    return out;
}

inline QStringList header_labels(MainWindow& w) {
    QStringList out;
    for (int c = 0; c < 3; ++c) out << probe(w).table_rows()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// The independent peer, read to 10 decimals here.
inline std::vector<std::pair<double, double>> cs2cs(int from, int to,
                                                    const std::vector<std::pair<double, double>>& points) {
    return terravant::test::cs2cs(from, to, points, 10);
}

}  // namespace coords_test
