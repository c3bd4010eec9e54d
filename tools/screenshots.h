#pragma once
#include <QString>
#include <functional>

namespace terravant::ui {
class MainWindow;
}

namespace screenshots {

using Capture = std::function<void(const QString& name)>;  // waits for the screen to settle, saves name.png
using Settle = std::function<void(int ms)>;                // runs the event loop for ms

// Each area of the program puts the window into its states and captures them; each must
// leave the window as it found it (empty table, UTM, light theme, map base on).
void shoot_table(terravant::ui::MainWindow& window, const Capture& capture, const Settle& settle);
void shoot_coords(terravant::ui::MainWindow& window, const Capture& capture, const Settle& settle);
void shoot_map(terravant::ui::MainWindow& window, const Capture& capture, const Settle& settle);

}  // namespace screenshots
