// The table in DMS, the settings and help dialogs and the HTML summary.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>

#include "config_dialog.h"
#include "help_dialog.h"
#include "screenshots.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"

using terravant::ui::MainWindow;

namespace screenshots {

namespace {

// Shows the program's own dialogs without blocking, captures them and closes them;
// every other request goes to the dialogs that were active before.
class CapturingDialogs : public terravant::ui::Dialogs {
public:
    CapturingDialogs(terravant::ui::Dialogs& inner, const Capture& capture, QString name)
        : inner_(inner), capture_(capture), name_(std::move(name)) {}

    QMessageBox::StandardButton message(QWidget* parent, const terravant::ui::MessageSpec& request) override {
        return inner_.message(parent, request);
    }
    QString open_file(QWidget* p, const QString& t, const QString& d, const QString& f) override {
        return inner_.open_file(p, t, d, f);
    }
    QString save_file(QWidget* p, const QString& t, const QString& d, const QString& f) override {
        return inner_.save_file(p, t, d, f);
    }
    QString existing_directory(QWidget* p, const QString& t, const QString& d) override {
        return inner_.existing_directory(p, t, d);
    }
    int error(QWidget* parent, const QVariantMap& info) override { return inner_.error(parent, info); }
    int exec(QDialog& dialog) override {
        show_and_capture(dialog, capture_, name_);
        return QDialog::Rejected;
    }

    static void show_and_capture(QDialog& dialog, const Capture& capture, const QString& name) {
        dialog.show();
        if (QWidget* parent = dialog.parentWidget())
            dialog.move(parent->geometry().center() - dialog.rect().center());
        capture(name);
        dialog.close();
    }

private:
    terravant::ui::Dialogs& inner_;
    const Capture& capture_;
    QString name_;
};

}  // namespace

void shoot_coords(MainWindow& window, const Capture& capture, const Settle& settle) {
    // A small parcel in Mexico City, typed in UTM zone 14 and shown in DMS.
    probe(window).cb_zona()->setCurrentText(QStringLiteral("14"));
    write_rows(window, {{"485000.00", "2148000.00"},
                        {"485120.50", "2148010.25"},
                        {"485130.75", "2148140.00"},
                        {"484995.00", "2148135.50"}});
    probe(window).chk_punto()->setChecked(true);
    probe(window).chk_poligono()->setChecked(true);
    probe(window).trigger("Simular");
    probe(window).cb_coord_system()->setCurrentText(QStringLiteral("Geographic (DMS)"));
    settle(500);
    capture(QStringLiteral("20_table_dms"));

    {
        terravant::ui::ConfigDialog dialog(&window, {{QStringLiteral("dark_mode"), probe(window).state()._modo_oscuro},
                                                     {QStringLiteral("draw_scale"), probe(window).state().draw_scale},
                                                     {QStringLiteral("point_size"), probe(window).state().point_size},
                                                     {QStringLiteral("font_size"), probe(window).state().font_size}});
        CapturingDialogs::show_and_capture(dialog, capture, QStringLiteral("21_settings_dialog"));
    }
    {
        terravant::ui::HelpDialog dialog(&window);
        CapturingDialogs::show_and_capture(dialog, capture, QStringLiteral("22_help_dialog"));
    }

    // The summary reads the numbers as they stand, so it is shown from the UTM table.
    probe(window).cb_coord_system()->setCurrentText(QStringLiteral("UTM"));
    {
        terravant::ui::Dialogs& previous = terravant::ui::dialogs();
        CapturingDialogs capturing(previous, capture, QStringLiteral("23_html_summary"));
        terravant::ui::set_dialogs(&capturing);
        probe(window).trigger("HTML");
        terravant::ui::set_dialogs(&previous);
    }

    // Leave the window as found: empty table, UTM, zone 1, nothing checked.
    probe(window).chk_punto()->setChecked(false);
    probe(window).chk_poligono()->setChecked(false);
    probe(window).new_project();
    probe(window).cb_zona()->setCurrentText(QStringLiteral("1"));
    settle(300);
}

}  // namespace screenshots
