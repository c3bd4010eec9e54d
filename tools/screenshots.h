#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace terravant::ui {
class MainWindow;
}

namespace screenshots {

using Capture = std::function<void(const QString& name)>;  // waits for the screen to settle, saves name.png
using Settle = std::function<void(int ms)>;                // runs the event loop for ms
using Rows = QList<std::pair<const char*, const char*>>;     // X and Y texts, UTF-8

// Writes the rows from the first on as an import would: the table grows and numbers
// them, and the one rebuild and redraw run at the end.
void write_rows(terravant::ui::MainWindow& window, const Rows& rows);

// Each area of the program puts the window into its states and captures them; each must
// leave the window as it found it (empty table, UTM, light theme, map base on).
void shoot_table(terravant::ui::MainWindow& window, const Capture& capture, const Settle& settle);
void shoot_coords(terravant::ui::MainWindow& window, const Capture& capture, const Settle& settle);
void shoot_map(terravant::ui::MainWindow& window, const Capture& capture, const Settle& settle);

}  // namespace screenshots
