// Saving, exporting and importing files.
#include "ui/main_window.h"

namespace terravant::ui {

// Readers and writers are not wired in yet; the commands exist so the toolbar is complete.
void MainWindow::_on_guardar() {}
void MainWindow::_export_csv() {}
void MainWindow::_on_import() {}
void MainWindow::_on_export() {}

}  // namespace terravant::ui
