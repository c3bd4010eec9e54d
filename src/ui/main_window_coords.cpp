// Switching coordinate systems, clipboard, settings and help.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QItemSelectionModel>
#include <algorithm>
#include <array>
#include <iostream>
#include <vector>

#include "app/table_edits.h"
#include "app/zone_choice.h"
#include "config_dialog.h"
#include "core/clipboard_rows.h"
#include "core/row_labels.h"
#include "core/system_conversion.h"
#include "core/coordinate_manager.h"
#include "core/utm_zone.h"
#include "core/zone_text.h"
#include "help_dialog.h"
#include "ui/command_zone_change.h"
#include "ui/coord_table.h"
#include "ui/coord_table_model.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/validation_delegate.h"
#include "utils/coordinate_systems.h"
#include "utils/logger.h"

namespace terravant::ui {

namespace {

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

// Longer clipboard lines are cut in the refusal box, so it stays on screen.
constexpr qsizetype kMaxLineShown = 200;

std::ostream& operator<<(std::ostream& out, const QString& text) {
    return out << text.toStdString();
}

}  // namespace

// ---- switching the coordinate system ----

void MainWindow::_on_coord_system_changed() {
    // A value still in its editor was typed in the system being left.
    table->commit_open_editor();
    // The chooser's entry, or a national grid's: main_window_national.cpp.
    if (const QVariant data = cb_coord_system->currentData(); data.isValid()) {
        // Data on the entry marks either the national-grid chooser or a grid code; a grid is
        // switched to only when its code or the shown text differs from the current one, and a
        // failed switch puts the previous entry back on display.
        if (data.toInt() == kChooseNational)
            _choose_national_system();
        else if (data.toInt() > 0 && (data.toInt() != table_model.grid() || cb_coord_system->currentText() != _prev_coord_system))
            if (!_switch_to_grid(data.toInt())) _show_system_entry(_prev_coord_system);
        return;
    }
    // Entries without data are named systems, looked up by their visible text.
    const QString cs_text = cb_coord_system->currentText();
    const QString prev_cs = _prev_coord_system;
    const auto type = utils::coordinate_system_from_name(cs_text);
    // Re-picking the same named system while no grid is active changes nothing, and an unknown
    // name only updates the labels; neither touches the table.
    if ((cs_text == prev_cs && table_model.grid() == 0) || !type) {
        _update_ui_for_coordinate_system(cs_text);
        return;
    }
    // The QString operator in the anonymous namespace lets the chooser texts go straight to
    // std::cout.
    std::cout << "[DEBUG] System change: " << prev_cs << " -> " << cs_text << std::endl;
    // The features are built from the rows' positions, not from the texts shown: when
    // they stay in the same zone the drawing and the figures stay as they are.
    std::optional<core::UtmZone> drawn_in;
    // The zone of the drawing is recorded only while features are shown and no batch is open; if
    // it cannot be found, drawn_in stays empty and the final refresh is not skipped.
    try {
        if (_shown_features && _batch_depth == 0) drawn_in = _feature_zone();
    } catch (const std::invalid_argument&) {
    }
    // The rows are read in the zone the boxes show; if they hold no valid zone, the chooser goes
    // back to the previous system with its signals blocked so this handler does not run again.
    try {
        // The zone the rows are read in must be one the boxes can say.
        table_model.set_zone(core::parse_utm_zone(cb_zona->currentText(), cb_hemisferio->currentText()));
    } catch (const std::exception& e) {
        critical(this, QStringLiteral("Error de Conversión"),
                 QStringLiteral("Error al convertir coordenadas: %1").arg(QString::fromUtf8(e.what())));
        const QSignalBlocker blocker(cb_coord_system);
        cb_coord_system->setCurrentText(prev_cs);
        return;
    }
    if (*type == utils::CoordinateSystemType::UTM) {
        // Positions far outside the boxes' zone would get eastings no surveyor would take
        // for theirs; the user says which zone the texts are written in.
        // Only data whose own zone differs from the boxes' may need the question.
        bool differs = false;
        // If the zone choice throws, differs stays false and no question is asked.
        try {
            const auto choice = table_model.zone_choice();
            differs = choice && !(choice->utm == table_model.zone());
        } catch (const std::exception&) {
        }
        // The answer has three states: nullopt means cancel (the chooser reverts), an empty inner
        // value keeps the boxes' zone, and a zone replaces it.
        if (differs) {
            const auto answer = _ask_zone_of_data(table_model.positions());
            if (!answer) {
                const QSignalBlocker blocker(cb_coord_system);
                cb_coord_system->setCurrentText(prev_cs);
                return;
            }
            if (*answer) table_model.set_zone(**answer);
        }
    }
    // Leaving a national grid: the figures were measured in it, and are measured again.
    const bool left_grid = table_model.grid() != 0;
    // Every system's texts come from the rows' full-precision positions (or are the rows'
    // own texts where they were typed in that system); texts made once are kept.
    const auto failures = table_model.set_system(*type);
    if (table_model.last_converted() > 0)
        std::cout << "[DEBUG] Converting " << table_model.last_converted() << " coordinates from '" << prev_cs
                  << "' to '" << cs_text << "'" << std::endl;
    for (const auto& [row, reason] : failures)
        std::cout << "Error converting row " << row << ": " << reason << std::endl;
    // The view is told that the texts changed before headers and validation are set up for the new
    // system.
    table_rows->texts_changed();
    _update_ui_for_coordinate_system(cs_text);
    coord_validator->set_coordinate_system(cs_text, cb_hemisferio->currentText());
    _update_system_notice();
    // The previous system is updated only here, so every earlier return leaves it naming the
    // system the reverts restore.
    _prev_coord_system = cs_text;
    try {
        // The redraw is skipped only when no grid was left and the features' zone, known before
        // and after, is the same; if it cannot be computed now, the code falls through to the
        // refresh.
        if (!left_grid && drawn_in && *drawn_in == _feature_zone()) return;
    } catch (const std::invalid_argument&) {
    }
    _refresh();
}

// Zone and hemisphere boxes are visible only for UTM, and the header labels come from the system's
// own axis names.
void MainWindow::_update_ui_for_coordinate_system(const QString& cs_text) {
    const auto type = utils::coordinate_system_from_name(cs_text);
    if (!type) {
        // With no named system and no grid there is nothing to label; with a grid, the boxes are
        // hidden and the labels come from the grid's EPSG code.
        if (table_model.grid() == 0) return;
        lbl_hemisferio->setVisible(false);
        cb_hemisferio->setVisible(false);
        lbl_zona->setVisible(false);
        cb_zona->setVisible(false);
        const auto [x, y] = core::column_labels(core::RowSystem::epsg(table_model.grid()));
        table_rows->set_header_labels({QStringLiteral("ID"), x, y});
        return;
    }
    const utils::CoordinateSystem& info = utils::get_coordinate_system_info(*type);
    const bool utm = *type == utils::CoordinateSystemType::UTM;
    lbl_hemisferio->setVisible(utm);
    cb_hemisferio->setVisible(utm);
    lbl_zona->setVisible(utm);
    cb_zona->setVisible(utm);
    table_rows->set_header_labels({QStringLiteral("ID"), info.x_label, info.y_label});
}

void MainWindow::_on_zone_hemisphere_changed() {
    table->commit_open_editor();
    core::UtmZone zone;
    try {
        // An unparsable zone is logged and ignored, and the table keeps its old zone.
        zone = core::parse_utm_zone(cb_zona->currentText(), cb_hemisferio->currentText());
    } catch (const std::invalid_argument& e) {
        logger().warning(QStringLiteral("Zona no válida: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    const core::UtmZone old = table_model.zone();
    if (zone == old) return;
    // Inside a grid, or when the rows need no question, the zone is set directly without an undo
    // entry; the validator follows the hemisphere only outside a grid.
    if (table_model.grid() != 0 || !app::zone_change_asks(table_model.system(), table_model.rows())) {
        // Nothing written in UTM yet: the zone only says how UTM will be written.
        table_model.set_zone(zone);
        if (table_model.grid() == 0)
            coord_validator->set_coordinate_system(cb_coord_system->currentText(), cb_hemisferio->currentText());
        return;
    }
    const QString from = old.text();
    const QString to = zone.text();
    const auto answer = dialogs().message(
        this, {QMessageBox::Question, QStringLiteral("Cambio de zona UTM"),
               QStringLiteral("Las coordenadas de la tabla están en la zona %1.\n\n"
                              "• Reproyectar: los vértices quedan donde están y sus coordenadas se recalculan en la "
                              "zona %2.\n"
                              "• Solo cambiar la zona: los números no cambian y se leen en la zona %2 (datos escritos "
                              "con la zona equivocada).")
                   .arg(from, to),
               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel, Qt::PlainText,
               {{QMessageBox::Yes, QStringLiteral("Reproyectar")},
                {QMessageBox::No, QStringLiteral("Solo cambiar la zona")}}});
    // Cancel, or closing the box, puts the boxes back on the old zone without re-running this
    // handler.
    if (answer != QMessageBox::Yes && answer != QMessageBox::No) {
        _show_zone(old);
        return;
    }
    // QUndoStack::push calls redo at once, so the change happens here: Yes reprojects the
    // vertices, No keeps the numbers and reads them in the new zone.
    undo_stack->push(new CommandZoneChange(this, old, zone, answer == QMessageBox::Yes));
}

// The outer nullopt means the user cancelled; an empty inner value means keep the boxes' zone; a
// zone means use the data's.
std::optional<std::optional<core::UtmZone>> MainWindow::_ask_zone_of_data(const std::vector<core::Coord>& lonlat) {
    const core::UtmZone box = table_model.zone();
    const app::ZoneDecision decision = app::zone_for_utm_texts(lonlat, box);
    // When the decision is Keep, no question is shown and the boxes' zone stays.
    if (decision.action == app::ZoneAction::Keep) return std::optional<core::UtmZone>{};
    const core::UtmZone data = decision.data;
    const ZoneAnswer answer = _ask_zone_question(data, box);
    if (answer == ZoneAnswer::UseData) {
        _show_zone(data);
        // The status note lasts 10000 ms, ten seconds.
        statusBar()->showMessage(QStringLiteral("Zona UTM %1, la de los datos.").arg(data.text()),
                                 10000);
        return std::optional<core::UtmZone>{data};
    }
    if (answer == ZoneAnswer::Keep) return std::optional<core::UtmZone>{};
    return std::nullopt;
}

// Button 0 uses the data's zone and button 1 keeps the boxes'; Cancel, or any other result such as
// closing the box, maps to Cancel.
MainWindow::ZoneAnswer MainWindow::_ask_zone_question(const core::UtmZone& data, const core::UtmZone& boxes) {
    const QString data_text = data.text();
    const QString boxes_text = boxes.text();
    const QString use_text = QStringLiteral("Usar la zona %1").arg(data_text);
    const QString keep_text = QStringLiteral("Mantener la zona %1").arg(boxes_text);
    switch (ask_choice(this, QStringLiteral("Zona UTM de los datos"),
                       QStringLiteral("Los datos están en la zona %1. ¿%2 / %3 / Cancelar?").arg(data_text, use_text, keep_text),
                       {}, {{use_text}, {keep_text}, {QStringLiteral("Cancelar"), QMessageBox::RejectRole}})) {
    case 0: return ZoneAnswer::UseData;
    case 1: return ZoneAnswer::Keep;
    default: return ZoneAnswer::Cancel;
    }
}

void MainWindow::_show_zone(const core::UtmZone& zone) {
    {
        // Signals are blocked so that setting the boxes does not fire _on_zone_hemisphere_changed
        // and ask again.
        const QSignalBlocker a(cb_zona), b(cb_hemisferio);
        cb_zona->setCurrentText(QString::number(zone.zone));
        cb_hemisferio->setCurrentText(zone.hemisphere());
    }
    if (table_model.grid() == 0)
        coord_validator->set_coordinate_system(cb_coord_system->currentText(), zone.hemisphere());
    _mark_zone_chosen();
    // The boxes' handlers did not run: the next start must still find what they show.
    _save_settings();
}

// The boxes are set before the model changes, then the rows are either reprojected or only
// relabelled, and the view is told; a redraw happens only when redraw_ is set.
void CommandZoneChange::apply(const core::UtmZone& zone) {
    window_->_show_zone(zone);
    if (reproject_)
        window_->table_model.reproject_zone(zone);
    else
        window_->table_model.set_zone(zone);
    window_->table_rows->texts_changed();
    if (redraw_) window_->_refresh();
}

// ---- clipboard ----

void MainWindow::_copy_selection() {
    // Each selection range is written in turn, one line per row with tab-separated cells; separate
    // ranges are appended one after another, not merged. For example, a range over rows 2–3 and
    // columns 1–2 gives "a\tb\nc\td\n".
    const QItemSelection ranges = table->selectionModel()->selection();
    if (ranges.isEmpty()) return;
    QString text;
    for (const QItemSelectionRange& range : ranges) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            for (int col = range.left(); col <= range.right(); ++col) {
                if (col > range.left()) text += QLatin1Char('\t');
                text += cell_text(row, col);
            }
            text += QLatin1Char('\n');
        }
    }
    QGuiApplication::clipboard()->setText(text);
}

void MainWindow::_paste_to_table() {
    // Pasted lines are placed starting at the table's current row.
    const QStringList lines = core::split_clipboard_lines(QGuiApplication::clipboard()->text());
    app::PasteResult pasted = app::pasted_rows(table_model, table->currentRow(), lines);
    const qsizetype refused = pasted.refused;
    if (refused > 0) {
        // One box for the first refused line; the rest are counted, so a clipboard
        // of thousands of bad lines does not stack thousands of modal boxes.
        const QString& line = pasted.first_refused;
        // A line longer than 200 characters is cut to 200, and an ellipsis is added.
        const QString shown = line.size() > kMaxLineShown ? line.left(kMaxLineShown) + QStringLiteral("…") : line;
        QString text = QStringLiteral("Línea '%1' no contiene coordenadas X,Y numéricas válidas.").arg(shown);
        if (!pasted.first_problem.isEmpty()) text += QStringLiteral("\n") + pasted.first_problem;
        warning(this, QStringLiteral("Error de Pegado"), text);
    }
    std::vector<RowSplice> splices = std::move(pasted.splices);
    // The refused count includes the line already shown. With 2, one other line is reported; with
    // 5, the box says "Otras 4".
    if (refused == 2) {
        warning(this, QStringLiteral("Error de Pegado"),
                QStringLiteral("Otra línea no contiene coordenadas X,Y numéricas válidas y no se pegó."));
    } else if (refused > 2) {
        warning(this, QStringLiteral("Error de Pegado"),
                QStringLiteral("Otras %1 líneas no contienen coordenadas X,Y numéricas válidas y no "
                               "se pegaron.")
                    .arg(refused - 1));
    }
    // With nothing to splice, no undo entry is made, but the features are still rebuilt and
    // redrawn.
    if (splices.empty()) {
        _rebuild_and_redraw("Error al construir features para preview tras pegar: ");
        return;
    }
    // All splices go in as a single undoable "Pegar" step.
    _push_table_change(QStringLiteral("Pegar"), std::move(splices));
}

// ---- settings and help ----

void MainWindow::_on_settings() {
    // The dialog opens with the current values.
    const QVariantMap current = {
        {QStringLiteral("dark_mode"), _modo_oscuro},
        {QStringLiteral("draw_scale"), draw_scale},
        {QStringLiteral("point_size"), point_size},
        {QStringLiteral("font_size"), font_size},
    };
    ConfigDialog dialog(this, current);
    // If the dialog is not accepted, every setting stays as it was.
    if (dialogs().exec(dialog) != QDialog::Accepted) return;
    const QVariantMap values = dialog.get_values();
    // A key missing from the dialog's values keeps the current setting.
    draw_scale = values.value(QStringLiteral("draw_scale"), draw_scale).toDouble();
    point_size = values.value(QStringLiteral("point_size"), point_size).toInt();
    font_size = values.value(QStringLiteral("font_size"), font_size).toInt();
    _toggle_modo(values.value(QStringLiteral("dark_mode"), _modo_oscuro).toBool());
    // The drawing is rebuilt once, after every setting has been applied.
    _rebuild_and_redraw("Error aplicando configuración: ");
}

void MainWindow::_on_help() {
    // The help dialog runs modally through dialogs(), and its result is not used.
    HelpDialog dialog(this);
    dialogs().exec(dialog);
}

}  // namespace terravant::ui
