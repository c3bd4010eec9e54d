// Puts the real window through its main states under a real X server (Xvfb) and saves
// what the screen shows as PNG files, for reviewers to look at.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableWidgetItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <functional>
#include <iostream>
#include <vector>

#include "core/exceptions.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/error_dialog.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"
#include "utils/error_messages.h"
#include "screenshots.h"

using terravant::ui::MainWindow;

namespace {

// Output directory for every PNG, set once in main before any capture builds a path from it.
QString g_out_dir;

// Pumps the event loop in slices of up to 50 ms until ms have passed, so layout, repaints and
// timers run; a plain sleep would leave the window unpainted.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void capture(const QString& name) {
    settle(800);
    const QString path = g_out_dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // Grabs the whole root window rather than the main window, so dialogs and tool tips over it
    // are included; a nonzero result, including a command that cannot start, only prints FAILED
    // and the run goes on.
    const int rc = QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    std::cout << (rc == 0 ? "saved " : "FAILED ") << path.toStdString() << std::endl;
}

// Answers every box at once so the run never blocks on a modal dialog.
class SilentDialogs : public terravant::ui::QtDialogs {
public:
    QMessageBox::StandardButton message(QWidget*, const terravant::ui::MessageSpec& request) override {
        // Takes the default the request names, or Ok when it names none, so each caller follows
        // its default path.
        return request.default_button != QMessageBox::NoButton ? request.default_button : QMessageBox::Ok;
    }
};

}  // namespace

void screenshots::write_rows(MainWindow& w, const Rows& rows) {
    QList<QStringList> table;
    for (const auto& [x, y] : rows) table.append({QString(), QString::fromUtf8(x), QString::fromUtf8(y)});
    // Otherwise the table would lack its trailing empty row, which a real import leaves for the
    // user.
    table.append({QString(), QString(), QString()});  // the empty row the user types into next
    probe(w).load_rows(table);
    probe(w).refresh();
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    g_out_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(g_out_dir);

    // Pictures of a first run, whatever this machine's user chose last time.
    QTemporaryDir settings_dir;
    // Must run before the window is built so it reads no saved state; the temporary directory is
    // deleted when main returns.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());

    SilentDialogs silent;
    // silent is declared before window, so it outlives every dialog the window can raise.
    terravant::ui::set_dialogs(&silent);

    MainWindow window;
    window.resize(1280, 800);
    window.move(0, 0);
    window.show();
    settle(3000);

    capture(QStringLiteral("01_main_light"));

    probe(window).action_modo()->setChecked(true);
    capture(QStringLiteral("02_main_dark"));
    // Unchecked again because each shoot function expects the light theme.
    probe(window).action_modo()->setChecked(false);

    {
        terravant::core::InsufficientDataError error(
            QStringLiteral("Se necesitan al menos 3 coordenadas para un Polígono"));
        terravant::ui::ErrorDialog dialog(&window, terravant::utils::get_error_message(error));
        dialog.show();
        // Centred after show, once the dialog has its real size.
        dialog.move(window.geometry().center() - dialog.rect().center());
        settle(300);
        if (dialog.details_button) dialog.details_button->click();
        capture(QStringLiteral("03_error_dialog_details"));
        dialog.close();
    }

    const screenshots::Capture cap = [](const QString& name) { capture(name); };
    const screenshots::Settle wait = [](int ms) { settle(ms); };
    screenshots::shoot_table(window, cap, wait);
    screenshots::shoot_coords(window, cap, wait);
    screenshots::shoot_map(window, cap, wait);

    window.close();
    return 0;
}
