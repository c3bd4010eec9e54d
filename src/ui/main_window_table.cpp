// Table editing, features from the table, and the canvas.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QMenu>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTableWidgetItem>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <iostream>
#include <memory>

#include "core/coordinate_manager.h"
#include "core/zone_text.h"
#include "core/exceptions.h"
#include "core/table_features.h"
#include "ui/canvas_view.h"
#include "ui/coord_table.h"
#include "ui/dialogs.h"
#include "ui/editable_geometry.h"
#include "ui/error_dialog.h"
#include "ui/geometry_builder.h"
#include "ui/main_window.h"
#include "utils/logger.h"

namespace terravant::ui {

namespace {

// A canvas item the window keeps between redraws. Deleted by anyone else (the scene's
// clear()), it marks the kept set as gone, so no stale pointer is ever used.
template <class Base>
class Kept : public Base {
public:
    using Base::Base;
    std::shared_ptr<bool> alive;
    ~Kept() override {
        if (alive) *alive = false;
    }
};

// An outline bounded by its control points widened by the pen: QGraphicsPathItem finds
// its bounds by stroking the whole path, milliseconds for a 10,000-vertex ring, again on
// every redraw.
class OutlineItem : public Kept<QGraphicsPathItem> {
public:
    OutlineItem(const QPainterPath& path, const QPen& pen) { set_outline(path, pen); }
    void set_outline(const QPainterPath& path, const QPen& pen) {
        const qreal w = pen.widthF();
        const QRectF bounds = path.controlPointRect().adjusted(-w, -w, w, w);
        if (bounds != bounds_) {
            prepareGeometryChange();
            bounds_ = bounds;
        }
        setPen(pen);
        setPath(path);
    }
    QRectF boundingRect() const override { return bounds_; }

private:
    QRectF bounds_;
};

// Deleting it ourselves: the kept set stays valid.
template <class Item>
void forget(Item* item) {
    if (auto* kept = dynamic_cast<Kept<Item>*>(item)) kept->alive.reset();
}

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

QString cell_text(const QTableWidget& table, int row, int column) {
    const QTableWidgetItem* item = table.item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

// ---- features from the table ----

core::CoordinateManager MainWindow::_build_manager_from_table() {
    const core::UtmZone zone = _feature_zone();
    if (_is_converting) return core::CoordinateManager(zone.hemisphere(), zone.zone);
    return _features_from_rows(table_model.utm_coordinates(zone), zone);
}

core::CoordinateManager MainWindow::_features_from_rows(const core::KeyedUtm& rows, const core::UtmZone& zone) {
    for (const auto& w : rows.warnings)
        logger().warning(QStringLiteral("Error parsing coordinate at row %1: %2").arg(w.row).arg(w.message));

    core::TableFeatures built =
        core::build_keyed_features(rows, chk_punto->isChecked(), chk_polilinea->isChecked(), chk_poligono->isChecked(),
                                   zone, _shown_features ? &*_shown_features : nullptr, &_feature_kinds);
    for (const core::FeatureProblem& problem : built.problems) {
        logger().log(problem.level, problem.log_message);
        show_error_dialog(this, problem.error);
    }
    return std::move(built.manager);
}

// ---- table editing ----

void MainWindow::_on_cell_changed(QTableWidgetItem* item) {
    if (!item || item->tableWidget() != table) return;
    const int r = item->row();
    const int c = item->column();
    if (r < 0) return;
    if (c == 0) {
        // A typed ID puts the row in a feature ("2.5", "Lote A.3") or names it.
        if (r >= table_model.row_count()) return;
        const core::TableRow& before = table_model.row(r);
        const QString id = item->text().trimmed();
        if (id == before.id) return;
        if (id.isEmpty()) {
            const QSignalBlocker block(table);
            item->setText(before.id);
            return;
        }
        core::TableRow after = before;
        after.id = id;
        std::vector<RowSplice> splices;
        splices.push_back({r, {before}, {std::move(after)}});
        _push_table_change(QStringLiteral("Editar ID"), std::move(splices), !_edit_mode);
        return;
    }
    if (c != 1 && c != 2) return;
    if (r >= table_model.row_count()) {
        // A row inserted into the widget itself: the model takes it as an empty row.
        std::vector<core::TableRow> added;
        for (int i = table_model.row_count(); i < table->rowCount(); ++i) {
            const QString id = cell_text(*table, i, 0);
            added.push_back(table_model.make_row(table_model.new_key(), id.isEmpty() ? QString::number(i + 1) : id, {}, {}));
        }
        table_model.splice(table_model.row_count(), 0, std::move(added));
    }

    const QString x = cell_text(*table, r, 1);
    const QString y = cell_text(*table, r, 2);
    const core::TableRow& before = table_model.row(r);
    const utils::RowTexts& shown = table_model.texts(r);
    // Retyping what the row shows changes nothing, unless the row was written in another
    // system: then the typed texts are taken in this one.
    if (x == shown.x && y == shown.y && before.source.system == table_model.system()) return;

    std::vector<RowSplice> splices;
    splices.push_back({r, {before}, {table_model.make_row(before.key, before.id, x, y)}});
    const int n = table_model.row_count();
    if (r == n - 1 && !x.trimmed().isEmpty() && !y.trimmed().isEmpty())
        splices.push_back({n, {}, {table_model.make_row(table_model.new_key(), QString::number(n + 1), {}, {})}});
    _push_table_change(QStringLiteral("Editar celda"), std::move(splices), !_edit_mode);
}
void MainWindow::_on_cell_clicked(int row, int col) {
    if (col != 0) return;
    table->clearSelection();
    table->setRangeSelected(QTableWidgetSelectionRange(row, 1, row, 2), true);
    table->setCurrentCell(row, 1, QItemSelectionModel::NoUpdate);
}

QMenu* build_table_menu(MainWindow& window, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QObject::connect(menu->addAction(QStringLiteral("Añadir fila")), &QAction::triggered, &window,
                     [&window] { window._add_row(); });
    QObject::connect(menu->addAction(QStringLiteral("Eliminar fila")), &QAction::triggered, &window,
                     [&window] { window._delete_row(); });
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Copiar")), &QAction::triggered, &window,
                     [&window] { window._copy_selection(); });
    QObject::connect(menu->addAction(QStringLiteral("Pegar")), &QAction::triggered, &window,
                     [&window] { window._paste_to_table(); });
    return menu;
}

void MainWindow::_show_table_menu(const QPoint& pos) {
    const std::unique_ptr<QMenu> menu(build_table_menu(*this, this));
    menu->exec(table->viewport()->mapToGlobal(pos));
}

void MainWindow::_add_row() {
    const int r = table_model.row_count();
    std::vector<RowSplice> splices;
    splices.push_back({r, {}, {table_model.make_row(table_model.new_key(), QString::number(r + 1), {}, {})}});
    _push_table_change(QStringLiteral("Añadir fila"), std::move(splices), !_edit_mode);
    table->setCurrentCell(r, 1);
    if (!table->item(r, 1)) {
        const QSignalBlocker block(table);
        table->setItem(r, 1, new QTableWidgetItem());
    }
    table->editItem(table->item(r, 1));
}

void MainWindow::_delete_row() {
    const int r = table->currentRow();
    if (r >= 0 && r < table_model.row_count()) {
        std::vector<RowSplice> splices;
        splices.push_back({r, {table_model.row(r)}, {}});
        _push_table_change(QStringLiteral("Eliminar fila"), std::move(splices));
        return;
    }
    _rebuild_and_redraw("Error al construir features para preview tras eliminar fila: ");
}

void MainWindow::_rebuild_and_redraw(const char* failure_prefix) {
    try {
        const core::CoordinateManager manager = _build_manager_from_table();
        // An explicit redraw (settings applied, "Eliminar fila" without a row) paints the
        // canvas afresh; edits go through _refresh and touch only what changed.
        QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
        scene->clear();
        _redraw_scene(&manager);
        _update_measurements_display();
    } catch (const std::invalid_argument& e) {
        std::cout << failure_prefix << e.what() << std::endl;
    }
}

void MainWindow::_on_validation_changed(bool is_valid) {
    if (is_valid) {
        statusBar()->showMessage(QStringLiteral("Datos válidos"), 3000);
        statusBar()->setStyleSheet(QStringLiteral("color: green"));
    } else {
        statusBar()->showMessage(QStringLiteral("Hay celdas con datos inválidos"));
        statusBar()->setStyleSheet(QStringLiteral("color: red"));
    }
}

// ---- canvas ----

void MainWindow::_redraw_scene(const core::CoordinateManager* manager) {
    _editable_geometries.clear();
    // Items added since the event loop last ran wait in a polish list that every removal
    // searches; running the scene's queued calls first keeps removals linear when many
    // redraws follow each other without a pause (a paste, cell-by-cell writes).
    QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
    if (!manager) {
        scene->clear();
        _canvas.reset(*scene);
        return;
    }
    // Whoever cleared the scene (a new project, a test) took the kept items with it.
    if (!_canvas.intact()) _canvas.reset(*scene);

    // North up: the view's y axis grows downwards, so the scene holds -northing; larger
    // northings are drawn higher, as on a map, never a mirror image of the survey.
    const auto& features = manager->get_features();
    // Outlines are reshaped in place: taking an item out of the scene and adding another
    // makes the scene renumber every item it holds.
    auto outlines = GeometryBuilder::paths_from_features(features, true);
    while (_canvas.paths.size() > outlines.size()) {
        QGraphicsPathItem* last = _canvas.paths.back();
        scene->removeItem(last);
        forget(last);
        delete last;
        _canvas.paths.pop_back();
    }
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const auto& [path, pen] = outlines[i];
        if (i < _canvas.paths.size()) {
            static_cast<OutlineItem*>(_canvas.paths[i])->set_outline(path, pen);
            continue;
        }
        auto* item = new OutlineItem(path, pen);
        item->alive = _canvas.alive;
        item->setZValue(0);
        scene->addItem(item);
        _canvas.paths.push_back(item);
    }

    // Points are kept per row key and only what changed is touched, so one committed cell
    // in a large table redraws in a frame. Points without keys (features from elsewhere)
    // are drawn afresh.
    const bool keyed = std::all_of(features.begin(), features.end(), [](const core::Feature& f) {
        return f.type != core::GeometryKind::Point || (f.row_keys && !f.row_keys->empty());
    });
    if (!keyed) _canvas.drop_points(*scene);
    const unsigned pass = ++_canvas.pass;
    std::vector<CanvasItems::Point*> order;
    if (chk_punto->isChecked()) {
        order.reserve(features.size());
        const double size = point_size * draw_scale;
        const double label_size = font_size * draw_scale;
        QFont font;
        if (label_size > 0) font.setPointSizeF(label_size);
        const QPen dot_pen(Qt::red);
        const QBrush dot_brush(Qt::red);
        const QBrush label_brush(Qt::darkBlue);
        core::RowKey unkeyed = 0;
        for (const core::Feature& feature : features) {
            if (feature.type != core::GeometryKind::Point || !feature.coords || feature.coords->empty()) continue;
            const core::Coord at = feature.coords->front();
            if (!std::isfinite(at.x) || !std::isfinite(at.y)) continue;
            const core::Coord c{at.x, -at.y};
            const QRectF rect(c.x - size / 2, c.y - size / 2, size, size);
            const QPointF label_at(c.x + size / 2 + 1, c.y + size / 2 + 1);
            // Unkeyed points get keys of their own that no row has (counting down from the top).
            const core::RowKey key = keyed ? (*feature.row_keys)[0] : ~core::RowKey(0) - unkeyed++;
            CanvasItems::Point* p = nullptr;
            const std::size_t slot = order.size();
            if (slot < _canvas.order.size() && _canvas.order[slot]->key == key) {
                p = _canvas.order[slot];
            } else if (const auto found = _canvas.points.find(key); found != _canvas.points.end()) {
                p = &found->second;
            }
            if (p) {
                p->pass = pass;
                order.push_back(p);
                if (p->at.x != c.x || p->at.y != c.y || p->size != size) {
                    p->at = c;
                    p->size = size;
                    p->dot->setRect(rect);
                    p->label->setPos(label_at);
                }
                if (p->id != feature.id) {
                    p->id = feature.id;
                    p->label->setText(QString::number(feature.id));
                }
                if (p->label_size != label_size) {
                    p->label_size = label_size;
                    p->label->setFont(font);
                }
                continue;
            }
            const QString text = QString::number(feature.id);
            auto* dot = new Kept<QGraphicsEllipseItem>(rect);
            dot->alive = _canvas.alive;
            dot->setPen(dot_pen);
            dot->setBrush(dot_brush);
            dot->setZValue(1);
            scene->addItem(dot);
            auto* label = new Kept<QGraphicsSimpleTextItem>(text);
            label->alive = _canvas.alive;
            label->setFont(font);
            label->setBrush(label_brush);
            label->setPos(label_at);
            label->setZValue(1);
            scene->addItem(label);
            const auto added =
                _canvas.points.emplace(key, CanvasItems::Point{dot, label, key, c, size, feature.id, label_size, pass});
            order.push_back(&added.first->second);
        }
    }
    // Every kept point met again: nothing to remove, and no walk over all of them.
    if (order.size() != _canvas.points.size()) {
        for (auto it = _canvas.points.begin(); it != _canvas.points.end();) {
            if (it->second.pass == pass) {
                ++it;
                continue;
            }
            scene->removeItem(it->second.dot);
            scene->removeItem(it->second.label);
            forget(it->second.dot);
            forget(it->second.label);
            delete it->second.dot;
            delete it->second.label;
            it = _canvas.points.erase(it);
        }
    }
    _canvas.order = std::move(order);

    if (chk_mapbase->isChecked()) _update_web_features(manager);
}

void MainWindow::_on_simular() {
    try {
        const core::CoordinateManager manager = _build_manager_from_table();
        _redraw_scene(&manager);
        _update_measurements_display();
        _update_web_features(&manager);
        stack->setCurrentWidget(web_view);
        if (!scene->items().isEmpty()) canvas->fitInView(scene->itemsBoundingRect(), Qt::KeepAspectRatio);
    } catch (const std::invalid_argument& e) {
        warning(this, QStringLiteral("Error"), QStringLiteral("No se pudo simular: %1").arg(QString::fromUtf8(e.what())));
    }
}

void MainWindow::_on_zoom_in() { canvas->scale(1.2, 1.2); }

void MainWindow::_on_zoom_out() { canvas->scale(0.8, 0.8); }

void MainWindow::CanvasItems::reset(QGraphicsScene&) {
    // The old pointers died with the scene's items; forget them without touching them.
    points.clear();
    order.clear();
    paths.clear();
    alive = std::make_shared<bool>(true);
}

void MainWindow::CanvasItems::drop_points(QGraphicsScene& scene) {
    for (auto& [key, point] : points) {
        scene.removeItem(point.dot);
        scene.removeItem(point.label);
        forget(point.dot);
        forget(point.label);
        delete point.dot;
        delete point.label;
    }
    points.clear();
    order.clear();
}

}  // namespace terravant::ui
