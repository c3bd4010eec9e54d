// Importing files into the table.
#include "ui/main_window.h"

namespace terravant::ui {

// Readers are not wired in yet; the command exists so the toolbar is complete.
void MainWindow::_on_import() {}

}  // namespace terravant::ui
