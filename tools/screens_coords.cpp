#include "screenshots.h"

#include "ui/main_window.h"

namespace screenshots {

void shoot_coords(terravant::ui::MainWindow&, const Capture&, const Settle&) {}

}  // namespace screenshots
