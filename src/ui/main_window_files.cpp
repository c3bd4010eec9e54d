// Saving and exporting files.
#include "ui/main_window.h"

namespace terravant::ui {

// Writers are not wired in yet; the commands exist so the toolbar is complete.
void MainWindow::_on_guardar() {}
void MainWindow::_export_csv() {}
void MainWindow::_on_export() {}

}  // namespace terravant::ui
