// The table in a country's national grid: the box's "Sistema nacional (EPSG)…" entry,
// the chooser, the switch through the model and the accuracy notice.
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStatusBar>
#include <iostream>

#include "core/system_conversion.h"
#include "ui/coord_table.h"
#include "ui/coord_table_model.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/national_system_dialog.h"
#include "ui/validation_delegate.h"
#include "utils/exceptions.h"

namespace terravant::ui {

// Reads the grid code back out of an entry's text. The text must end in "(EPSG:n)" with four to
// six digits, and only spaces may follow it. For example "Grid (EPSG:9377)" gives 9377, while
// "EPSG:9377" without parentheses, or any word after the closing parenthesis, gives nullopt.
std::optional<int> MainWindow::grid_of_entry_text(const QString& text) {
    // Static, so the pattern is compiled once and then shared by every call.
    static const QRegularExpression code(QStringLiteral("\\(EPSG:(\\d{4,6})\\)\\s*$"));
    const QRegularExpressionMatch m = code.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

// Selects an existing entry by its exact, case-sensitive text with the box's signals blocked, so
// putting the box back runs no change handler and converts nothing. A text with no entry leaves
// the box as it is.
void MainWindow::_show_system_entry(const QString& text) {
    const QSignalBlocker blocker(cb_coord_system);
    const int index = cb_coord_system->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) cb_coord_system->setCurrentIndex(index);
}

void MainWindow::_show_grid_entry(int code) {
    const QSignalBlocker blocker(cb_coord_system);
    QString label = QStringLiteral("EPSG:%1").arg(code);
    try {
        // If the step can't be looked up, the label stays "EPSG:<code>", so an entry is still
        // shown.
        label = core::system_step(code).label();
    } catch (const utils::CoordinateTransformError&) {
    }
    // One entry for the grid in use, just before the chooser's.
    int index = -1;
    // Entries whose data is a positive integer are grid entries. The scan keeps the last such
    // index, so a later switch reuses that entry instead of adding another.
    for (int i = 0; i < cb_coord_system->count(); ++i) {
        const QVariant data = cb_coord_system->itemData(i);
        if (data.isValid() && data.toInt() > 0) index = i;
    }
    // The first grid entry is inserted at the chooser's index, which puts it just above the
    // chooser and moves the chooser down by one.
    if (index < 0) {
        index = cb_coord_system->findData(kChooseNational);
        cb_coord_system->insertItem(index, label, code);
    } else {
        // Repeated switches rewrite the same entry's text and code, so the box holds a single grid
        // entry.
        cb_coord_system->setItemText(index, label);
        cb_coord_system->setItemData(index, code);
    }
    // The box is narrower than most names: the whole one on hover.
    cb_coord_system->setItemData(index, label, Qt::ToolTipRole);
    // The box's own tool tip shows the full name too, since the closed box may cut it off.
    cb_coord_system->setToolTip(label);
    // This runs while signals are blocked, so selecting the grid entry does not re-enter
    // _on_coord_system_changed.
    cb_coord_system->setCurrentIndex(index);
}

// A grid of 0 means no national grid and gives an empty notice. When the lookup fails, its error
// message becomes the notice, so the label still says something.
QString MainWindow::_grid_notice() const {
    if (table_model.grid() == 0) return {};
    try {
        return core::system_step(table_model.grid()).notice();
    } catch (const utils::CoordinateTransformError& e) {
        return e.message;
    }
}

// Shows "EPSG:<code> · <notice>" and hides the label when the notice is empty. It returns at once
// while the label has not been built yet.
void MainWindow::_update_system_notice() {
    if (!lbl_system_notice) return;
    const QString notice = _grid_notice();
    lbl_system_notice->setText(notice.isEmpty() ? QString()
                                                : QStringLiteral("EPSG:%1 · %2").arg(table_model.grid()).arg(notice));
    lbl_system_notice->setToolTip(lbl_system_notice->text());
    lbl_system_notice->setVisible(!notice.isEmpty());
    // The box gets a tool tip only while a grid is active, where the entry text can be too long to
    // show.
    cb_coord_system->setToolTip(table_model.grid() ? cb_coord_system->currentText() : QString());
}

// Passes the grid in use to the dialog, or nullopt when the table is in one of the fixed systems.
void MainWindow::_choose_national_system() {
    const std::optional<int> current = table_model.grid() ? std::optional<int>(table_model.grid()) : std::nullopt;
    NationalSystemDialog dialog(this, current);
    // A grid is switched to only when the dialog was accepted and a code was chosen. Otherwise the
    // box goes back to _prev_coord_system.
    const bool accepted = dialogs().exec(dialog) == QDialog::Accepted;
    const std::optional<int> code = dialog.chosen();
    if (!accepted || !code) {
        // The box goes back to the system the table shows.
        _show_system_entry(_prev_coord_system);
        return;
    }
    // A failed switch also puts the box back, so it never shows a system the table is not in.
    if (!_switch_to_grid(*code)) _show_system_entry(_prev_coord_system);
}

// The order of steps matters here. The open editor is committed first, so a cell still being typed
// is converted too. The step is looked up before the model is touched, so an unknown code changes
// nothing. The zone comes from the boxes, so UTM rows are read in the zone shown. Only after the
// conversion do the entry, the view, the validator and the remembered system follow.
bool MainWindow::_switch_to_grid(int code) {
    table->commit_open_editor();
    const core::SystemStep* step = nullptr;
    try {
        step = &core::system_step(code);
    } catch (const utils::CoordinateTransformError& e) {
        critical(this, QStringLiteral("Sistema nacional"),
                 QStringLiteral("No se puede usar EPSG:%1: %2").arg(code).arg(e.message));
        return false;
    }
    try {
        // When the boxes can't be parsed, the error is dropped and the model keeps the zone it
        // had.
        table_model.set_zone(core::parse_utm_zone(cb_zona->currentText(), cb_hemisferio->currentText()));
    } catch (const std::exception&) {
    }
    // set_grid returns one reason for each row it could not convert. The other rows are converted
    // and the switch goes ahead.
    const auto failures = table_model.set_grid(code);
    for (const auto& [row, reason] : failures)
        std::cout << "Error converting row " << row << ": " << reason.toStdString() << std::endl;
    _show_grid_entry(code);
    // Tells the view that the cell texts changed, so it shows the converted values.
    table_rows->texts_changed();
    _update_ui_for_coordinate_system(cb_coord_system->currentText());
    coord_validator->set_grid(code);
    // Remembers the new entry's text, so a later cancelled choice returns the box to this grid.
    _prev_coord_system = cb_coord_system->currentText();
    // Never metre-level silently: the step's accuracy stays in the status bar.
    const QString notice = step->notice();
    // Without a notice, the message goes away after 10000 ms. With a notice, it has no timeout and
    // stays until another message replaces it.
    if (notice.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("Tabla en %1").arg(step->label()), 10000);
    } else {
        statusBar()->showMessage(QStringLiteral("Tabla en %1 · %2").arg(step->label(), notice));
    }
    _update_system_notice();
    _save_settings();
    _refresh();
    return true;
}

}  // namespace terravant::ui
