// Switching coordinate systems, clipboard, settings and help.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidgetItem>
#include <algorithm>
#include <array>
#include <iostream>
#include <vector>

#include "config_dialog.h"
#include "core/clipboard_rows.h"
#include "core/coordinate_manager.h"
#include "core/zone_text.h"
#include "help_dialog.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/validation_delegate.h"
#include "utils/coordinate_systems.h"

namespace terravant::ui {

namespace {

// Longer clipboard lines are cut in the refusal box, so it stays on screen.
constexpr qsizetype kMaxLineShown = 200;

std::ostream& operator<<(std::ostream& out, const QString& text) {
    return out << text.toStdString();
}

QString trimmed_text(const QTableWidgetItem* item) {
    return item ? item->text().trimmed() : QString();
}

bool has_filled_row(const QTableWidget& table) {
    for (int row = 0; row < table.rowCount(); ++row)
        if (!trimmed_text(table.item(row, 1)).isEmpty() && !trimmed_text(table.item(row, 2)).isEmpty())
            return true;
    return false;
}

// The rows whose X and Y texts are both non-blank, with those texts trimmed.
struct FilledRows {
    std::vector<int> rows;
    std::vector<utils::RowTexts> texts;
};

FilledRows read_filled_rows(const QTableWidget& table) {
    FilledRows filled;
    const int row_count = table.rowCount();
    filled.rows.reserve(row_count);
    filled.texts.reserve(row_count);
    for (int row = 0; row < row_count; ++row) {
        QString x = trimmed_text(table.item(row, 1));
        if (x.isEmpty()) continue;
        QString y = trimmed_text(table.item(row, 2));
        if (y.isEmpty()) continue;
        filled.rows.push_back(row);
        filled.texts.push_back({std::move(x), std::move(y)});
    }
    return filled;
}

void store_cache(MainWindow& w, const QString& system, const FilledRows& filled) {
    QList<MainWindow::CacheEntry> entries;
    entries.reserve(qsizetype(filled.rows.size()));
    for (std::size_t i = 0; i < filled.rows.size(); ++i)
        entries.append({filled.rows[i], filled.texts[i].x, filled.texts[i].y});
    w._coord_cache[system] = std::move(entries);
    std::cout << "[DEBUG] Saved " << filled.rows.size() << " coordinates to cache for '" << system
              << "'" << std::endl;
}

QTableWidgetItem* make_id_item(int row) {
    auto* item = new QTableWidgetItem(QString::number(row + 1));
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

// The conversion proper, from the rows read beforehand; false when it failed as a whole
// (nothing was converted). On success `filled` holds the texts the rows hold afterwards.
bool convert_rows_in_table(MainWindow& w, const QString& from_system, const QString& to_system,
                           FilledRows& filled) {
    std::array<QCheckBox*, 3> boxes = {w.chk_punto, w.chk_polilinea, w.chk_poligono};
    std::array<bool, 3> checked{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        checked[i] = boxes[i]->isChecked();
        boxes[i]->setChecked(false);
    }
    w._is_converting = true;
    bool ok = true;
    try {
        const int zone = core::parse_zone_text(w.cb_zona->currentText());
        const QString hemisphere = w.cb_hemisferio->currentText();

        std::vector<utils::RowConversion> results =
            utils::convert_rows(from_system, to_system, zone, hemisphere, filled.texts);

        // The batch's closing rebuild still sees _is_converting and draws nothing, as
        // the cell-by-cell handling would; the switch redraws afterwards.
        MainWindow::TableBatch batch(w);
        for (std::size_t i = 0; i < results.size(); ++i) {
            utils::RowConversion& result = results[i];
            const int row = filled.rows[i];
            if (result.status == utils::RowConversion::Status::Failed) {
                std::cout << "Error converting row " << row << ": " << result.error << std::endl;
                continue;
            }
            if (result.status != utils::RowConversion::Status::Converted) continue;
            // The items were there when the rows were read; the handlers may not remove them.
            if (QTableWidgetItem* item = w.table->item(row, 1)) item->setText(result.x_text);
            if (QTableWidgetItem* item = w.table->item(row, 2)) item->setText(result.y_text);
            filled.texts[i] = {std::move(result.x_text), std::move(result.y_text)};
        }
    } catch (const std::exception& e) {
        ok = false;
        critical(&w, QStringLiteral("Error de Conversión"),
                 QStringLiteral("Error al convertir coordenadas: %1").arg(QString::fromUtf8(e.what())));
    }
    w._is_converting = false;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QSignalBlocker blocker(boxes[i]);
        boxes[i]->setChecked(checked[i]);
    }
    return ok;
}

}  // namespace

// ---- switching the coordinate system ----

void MainWindow::_on_coord_system_changed() {
    const QString cs_text = cb_coord_system->currentText();
    const QString prev_cs = _prev_coord_system;
    if (cs_text == prev_cs) {
        _update_ui_for_coordinate_system(cs_text);
        return;
    }
    std::cout << "[DEBUG] System change: " << prev_cs << " -> " << cs_text << std::endl;
    const qsizetype cached = _coord_cache.value(cs_text).size();
    std::cout << "[DEBUG] Cache for '" << cs_text << "': " << cached << " coordinates" << std::endl;
    if (cached > 0) {
        std::cout << "[DEBUG] Using cached coordinates for '" << cs_text << "'" << std::endl;
        _restore_coordinates_from_cache(cs_text);
    } else if (has_filled_row(*table)) {
        std::cout << "[DEBUG] Converting from '" << prev_cs << "' to '" << cs_text << "'" << std::endl;
        // One read of the table serves both caches: the rows converted get their new texts,
        // every other filled row keeps the text it had.
        FilledRows filled = read_filled_rows(*table);
        store_cache(*this, prev_cs, filled);
        if (!convert_rows_in_table(*this, prev_cs, cs_text, filled)) {
            // Nothing was converted: the table still holds prev_cs texts, so it must keep
            // that system's name, or its numbers would be read in the wrong system.
            _coord_cache[cs_text].clear();
            const QSignalBlocker blocker(cb_coord_system);
            cb_coord_system->setCurrentText(prev_cs);
            return;
        }
        store_cache(*this, cs_text, filled);
    }
    _update_ui_for_coordinate_system(cs_text);
    coord_validator->set_coordinate_system(cs_text, cb_hemisferio->currentText());
    _prev_coord_system = cs_text;
    try {
        const core::CoordinateManager manager = _build_manager_from_table();
        _redraw_scene(&manager);
    } catch (const std::exception& e) {
        std::cout << "[DEBUG] Auto-redraw failed: " << e.what() << std::endl;
    }
}

void MainWindow::_update_ui_for_coordinate_system(const QString& cs_text) {
    const auto type = utils::coordinate_system_from_name(cs_text);
    if (!type) return;
    const utils::CoordinateSystem& info = utils::get_coordinate_system_info(*type);
    const bool utm = *type == utils::CoordinateSystemType::UTM;
    lbl_hemisferio->setVisible(utm);
    cb_hemisferio->setVisible(utm);
    lbl_zona->setVisible(utm);
    cb_zona->setVisible(utm);
    table->setHorizontalHeaderLabels({QStringLiteral("ID"), info.x_label, info.y_label});
}

void MainWindow::_convert_table_coordinates(const QString& from_system, const QString& to_system) {
    FilledRows filled = read_filled_rows(*table);
    convert_rows_in_table(*this, from_system, to_system, filled);
}

void MainWindow::_save_coordinates_to_cache(const QString& system) {
    store_cache(*this, system, read_filled_rows(*table));
}

void MainWindow::_restore_coordinates_from_cache(const QString& system) {
    const QList<CacheEntry> entries = _coord_cache.value(system);
    std::cout << "[DEBUG] Restoring " << entries.size() << " coordinates from cache for '" << system
              << "'" << std::endl;
    TableBatch batch(*this);
    const QSignalBlocker blocker(table);
    for (const CacheEntry& entry : entries) {
        if (entry.row >= table->rowCount()) continue;
        if (QTableWidgetItem* item = table->item(entry.row, 1)) item->setText(entry.x);
        if (QTableWidgetItem* item = table->item(entry.row, 2)) item->setText(entry.y);
    }
}

void MainWindow::_invalidate_coord_caches() {
    if (_is_converting) return;
    for (auto it = _coord_cache.begin(); it != _coord_cache.end(); ++it) it.value().clear();
}

void MainWindow::_on_zone_hemisphere_changed() {
    // Cached texts of the other systems were computed with the old zone or hemisphere.
    _invalidate_coord_caches();
    if (!_has_imported_data || !_import_zone || !_import_hemisphere) return;
    const QString zone = cb_zona->currentText();
    const QString hemisphere = cb_hemisferio->currentText();
    if (QString::number(*_import_zone) == zone && *_import_hemisphere == hemisphere) return;
    const QString text =
        QStringLiteral("Las coordenadas fueron importadas usando Zona %1 %2.\n\n"
                       "Cambiar a Zona %3 %4 hará que las coordenadas se interpreten "
                       "incorrectamente en el mapa base.\n\n"
                       "¿Desea limpiar la tabla y volver a importar con las nuevas configuraciones?")
            .arg(QString::number(*_import_zone), *_import_hemisphere, zone, hemisphere);
    const auto answer = dialogs().message(
        this, {QMessageBox::Warning, QStringLiteral("Cambio de Zona/Hemisferio"), text,
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Qt::AutoText});
    if (answer == QMessageBox::Yes) _on_new();
}

// ---- clipboard ----

void MainWindow::_copy_selection() {
    const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
    if (ranges.isEmpty()) return;
    QString text;
    for (const QTableWidgetSelectionRange& range : ranges) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
            for (int col = range.leftColumn(); col <= range.rightColumn(); ++col) {
                if (col > range.leftColumn()) text += QLatin1Char('\t');
                if (const QTableWidgetItem* item = table->item(row, col)) text += item->text();
            }
            text += QLatin1Char('\n');
        }
    }
    QGuiApplication::clipboard()->setText(text);
}

void MainWindow::_paste_to_table() {
    const QStringList lines = core::split_clipboard_lines(QGuiApplication::clipboard()->text());
    int r = std::max(table->currentRow(), 0);
    qsizetype refused = 0;
    bool wrote = false;
    {
        TableBatch batch(*this);
        for (const QString& line : lines) {
            const core::PasteLine parsed = core::parse_paste_line(line);
            if (parsed.kind == core::PasteLine::Kind::Blank) continue;
            if (r >= table->rowCount()) {
                table->insertRow(r);
                table->setItem(r, 0, make_id_item(r));
            }
            if (parsed.kind == core::PasteLine::Kind::TooFewFields) continue;
            if (parsed.kind == core::PasteLine::Kind::NotNumeric) {
                // One box for the first refused line; the rest are counted, so a clipboard
                // of thousands of bad lines does not stack thousands of modal boxes.
                if (refused++ == 0) {
                    const QString shown = line.size() > kMaxLineShown
                                              ? line.left(kMaxLineShown) + QStringLiteral("…")
                                              : line;
                    warning(this, QStringLiteral("Error de Pegado"),
                            QStringLiteral("Línea '%1' no contiene coordenadas X,Y numéricas válidas.")
                                .arg(shown));
                }
                continue;
            }
            table->setItem(r, 1, new QTableWidgetItem(parsed.x));
            table->setItem(r, 2, new QTableWidgetItem(parsed.y));
            wrote = true;
            ++r;
        }
        // The final rebuild below covers the batch's own.
        if (_batch_depth == 1) _batch_rebuild_pending = false;
    }
    if (wrote) _invalidate_coord_caches();
    if (refused == 2) {
        warning(this, QStringLiteral("Error de Pegado"),
                QStringLiteral("Otra línea no contiene coordenadas X,Y numéricas válidas y no se pegó."));
    } else if (refused > 2) {
        warning(this, QStringLiteral("Error de Pegado"),
                QStringLiteral("Otras %1 líneas no contienen coordenadas X,Y numéricas válidas y no "
                               "se pegaron.")
                    .arg(refused - 1));
    }
    _rebuild_and_redraw("Error al construir features para preview tras pegar: ");
}

// ---- settings and help ----

void MainWindow::_on_settings() {
    const QVariantMap current = {
        {QStringLiteral("dark_mode"), _modo_oscuro},
        {QStringLiteral("draw_scale"), draw_scale},
        {QStringLiteral("point_size"), point_size},
        {QStringLiteral("font_size"), font_size},
    };
    ConfigDialog dialog(this, current);
    if (dialogs().exec(dialog) != QDialog::Accepted) return;
    const QVariantMap values = dialog.get_values();
    draw_scale = values.value(QStringLiteral("draw_scale"), draw_scale).toDouble();
    point_size = values.value(QStringLiteral("point_size"), point_size).toInt();
    font_size = values.value(QStringLiteral("font_size"), font_size).toInt();
    _toggle_modo(values.value(QStringLiteral("dark_mode"), _modo_oscuro).toBool());
    _rebuild_and_redraw("Error aplicando configuración: ");
}

void MainWindow::_on_help() {
    HelpDialog dialog(this);
    dialogs().exec(dialog);
}

}  // namespace terravant::ui
