#include <QApplication>
#include <exception>
#include <iostream>

#include "ui/main_window.h"
#include "utils/logger.h"

int main(int argc, char** argv) {
    try {
        terravant::utils::setup_logging();
    } catch (const std::exception& e) {
        std::cerr << "Terravant no puede iniciar el registro: " << e.what() << std::endl;
        return 1;
    }
    QApplication app(argc, argv);
    terravant::ui::MainWindow window;
    window.show();
    return app.exec();
}
