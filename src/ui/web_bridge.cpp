/*
 * Turns the map page's web-channel calls into texts and hands them to the main window's drag,
 * add-vertex and view handlers. Each drag and add-vertex slot converts its variant arguments with
 * number_text or id_text, so a value that is neither a number nor a text reaches the window as the
 * empty text. onViewChanged instead builds a core::PageView, whose missing or non-numeric fields
 * are NaN. Every slot does nothing while main_window is null.
 */
#include "ui/web_bridge.h"

#include <cmath>

#include "ui/main_window.h"
#include "utils/logger.h"
#include "utils/number_text.h"

namespace terravant::ui {

namespace {

// One logger for every call in this file, looked up on first use under the main window's name.
const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

// Only the listed numeric types count, so a bool or null variant is not a number here.
bool is_number(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

}  // namespace

WebBridge::WebBridge(MainWindow* window) : QObject(window), main_window(window) {}

QString WebBridge::number_text(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) return value.toString();
    if (!is_number(value)) return QString();
    const double number = value.toDouble();
    // format_shortest writes "inf"/"nan", which no handler reads as a number.
    return utils::format_shortest(number);
}

QString WebBridge::id_text(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) return value.toString();
    if (!is_number(value)) return QString();
    const double number = value.toDouble();
    // A page that names a row by a plain number means the ID text "3", not "3.0".
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
        return QString::number(static_cast<long long>(number));
    // Fractions, non-finite values and magnitudes of 1e15 or more keep the shortest text, e.g. 2.5
    // stays "2.5"; the bound keeps the cast to long long in range.
    return utils::format_shortest(number);
}

void WebBridge::onDragStart(const QVariant& point_id, const QVariant& lat, const QVariant& lon) {
    const QString id = id_text(point_id), la = number_text(lat), lo = number_text(lon);
    logger().info(QStringLiteral("WebBridge: onDragStart(%1, %2, %3)").arg(id, la, lo));
    if (main_window) main_window->_handle_drag_start(id, la, lo);
}

void WebBridge::onDrag(const QVariant& point_id, const QVariant& lat, const QVariant& lon) {
    if (main_window)
        main_window->_handle_map_point_update_live(id_text(point_id), number_text(lat),
                                                   number_text(lon));
}

void WebBridge::onDragEnd(const QVariant& point_id, const QVariant& lat, const QVariant& lon) {
    const QString id = id_text(point_id), la = number_text(lat), lo = number_text(lon);
    logger().info(QStringLiteral("WebBridge: onDragEnd(%1, %2, %3)").arg(id, la, lo));
    if (!main_window) return;
    // The throttle may have dropped the last live position; the end position goes
    // through the live path first so the table holds it either way.
    main_window->_handle_map_point_update_live(id, la, lo);
    main_window->_handle_drag_end(id, la, lo);
}

void WebBridge::onAddVertex(const QVariant& lat, const QVariant& lon) {
    const QString la = number_text(lat), lo = number_text(lon);
    logger().info(QStringLiteral("WebBridge: onAddVertex(%1, %2)").arg(la, lo));
    if (main_window) main_window->_handle_add_vertex_at(la, lo);
}

void WebBridge::onViewChanged(const QVariantMap& view) {
    if (!main_window) return;
    // A missing or non-numeric key gives NaN, so an absent field never becomes a 0 in the view.
    const auto number = [&view](const char* key) {
        const QVariant value = view.value(QLatin1String(key));
        return is_number(value) ? value.toDouble() : std::nan("");
    };
    core::PageView v;
    v.south = number("south");
    v.west = number("west");
    v.north = number("north");
    v.east = number("east");
    v.zoom = number("zoom");
    v.width = number("width");
    v.height = number("height");
    const double seq = number("seq");
    // A non-finite or huge seq becomes 0 instead of an out-of-range cast; a fraction is truncated,
    // e.g. 7.9 gives 7.
    v.seq = std::isfinite(seq) && std::fabs(seq) < 1e15 ? static_cast<std::int64_t>(seq) : 0;
    main_window->_on_page_view(v);
}

}  // namespace terravant::ui
