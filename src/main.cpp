#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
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
    // Standard buttons and dialogs speak the same language as the rest of the window.
    QTranslator qt_spanish;
    if (qt_spanish.load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qt_spanish);
    terravant::ui::MainWindow window;
    window.show();
    return app.exec();
}
