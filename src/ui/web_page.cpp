/*
 * Keeps the map page on its own document and turns its reports into calls on the main window.
 * Navigations of the "terravant" scheme go to dispatch_scheme_url and are always refused. The map
 * page file loads only in the main frame, and every other navigation is refused, with user-clicked
 * http, https and mailto links opened in the system browser. refused_navigations_ counts
 * main-frame refusals, and take_refused_navigation uses that count to pick out the failed loads
 * they cause. Console messages that start with "TERRAVANT:" carry base-map reachability and drag
 * or add-vertex reports.
 */
#include "ui/web_page.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMetaEnum>
#include <QUrlQuery>
#include <QWebEngineSettings>

#include "ui/main_window.h"
#include "utils/logger.h"
#include "utils/resources.h"

namespace terravant::ui {

namespace {

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

// The value of `key`, the empty text when it is missing. A key given twice is
// ambiguous (which row, which position?), so it counts as missing too.
QString query_value(const QUrlQuery& query, const QString& key, const QUrl& url) {
    const QStringList values = query.allQueryItemValues(key, QUrl::FullyDecoded);
    if (values.size() > 1) {
        logger().warning(QStringLiteral("WebPage: query key '%1' repeated in %2; value ignored")
                             .arg(key, url.toString()));
        return QString();
    }
    return values.isEmpty() ? QString() : values.first();
}

// The level's enum key; a value without a key falls back to its number.
QString level_text(QWebEnginePage::JavaScriptConsoleMessageLevel level) {
    const QMetaEnum meta = QMetaEnum::fromType<QWebEnginePage::JavaScriptConsoleMessageLevel>();
    const char* key = meta.valueToKey(level);
    return key ? QString::fromLatin1(key) : QString::number(int(level));
}

}  // namespace

TerravantWebPage::TerravantWebPage(MainWindow* parent) : QWebEnginePage(parent), main_window(parent) {
    // Chromium hands a navigation of a scheme it does not know to the program only under
    // this policy; acceptNavigationRequest then refuses every one of them, so nothing is
    // ever passed on to the system.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
}

// Compares the two as absolute file paths; any URL that is not a local file is not the map page.
bool TerravantWebPage::is_map_page(const QUrl& url) const {
    if (!url.isLocalFile()) return false;
    const QString page = utils::resource_dir() + QStringLiteral("/map_base.html");
    return QFileInfo(url.toLocalFile()).absoluteFilePath() == QFileInfo(page).absoluteFilePath();
}

// A terravant URL is refused even in the main frame, so reporting through it never unloads the map
// page.
bool TerravantWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (url.scheme() == QLatin1String("terravant")) {
        dispatch_scheme_url(url);
        // A sub-frame's refusal ends in no failed load of the map page.
        if (isMainFrame) ++refused_navigations_;
        return false;
    }
    // In a sub-frame the map page file falls through to refusal, and that refusal is not counted.
    if (isMainFrame && is_map_page(url)) return true;
    // Anything else would replace the map page, and the new document would inherit the
    // web channel. A link the user clicked goes to the system browser instead.
    const QString scheme = url.scheme();
    const bool browsable = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                           scheme == QLatin1String("mailto");
    if (type == NavigationTypeLinkClicked && browsable) {
        logger().info(QStringLiteral("WebPage: opening link in the system browser: %1").arg(url.toString()));
        QDesktopServices::openUrl(url);
    } else {
        logger().warning(QStringLiteral("WebPage: navigation refused: %1").arg(url.toString()));
    }
    if (isMainFrame) ++refused_navigations_;
    return false;
}

// Consumes one counted refusal per call, so each refusal accounts for at most one failed load;
// with none left it answers false.
bool TerravantWebPage::take_refused_navigation() {
    if (refused_navigations_ == 0) return false;
    --refused_navigations_;
    return true;
}

void TerravantWebPage::dispatch_scheme_url(const QUrl& url) {
    logger().info(QStringLiteral("WebPage received URL: %1").arg(url.toString()));
    const QUrlQuery query(url);
    const QString id = query_value(query, QStringLiteral("id"), url);
    const QString lat = query_value(query, QStringLiteral("lat"), url);
    const QString lon = query_value(query, QStringLiteral("lon"), url);
    const QString host = url.host();
    logger().info(QStringLiteral("Parsed: host=%1, id=%2, lat=%3, lon=%4").arg(host, id, lat, lon));
    if (!main_window) return;
    if (host == QLatin1String("update_point_live")) {
        logger().info(QStringLiteral("Calling _handle_map_point_update_live for point %1").arg(id));
        main_window->_handle_map_point_update_live(id, lat, lon);
    } else if (host == QLatin1String("drag_start")) {
        main_window->_handle_drag_start(id, lat, lon);
    } else if (host == QLatin1String("drag_end")) {
        main_window->_handle_drag_end(id, lat, lon);
    } else if (host == QLatin1String("add_vertex_at")) {
        main_window->_handle_add_vertex_at(lat, lon);
    } else if (host == QLatin1String("update_point")) {
        main_window->_handle_map_point_update(id, lat, lon);
    }
}

void TerravantWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                                int lineNumber, const QString&) {
    if (message.startsWith(QLatin1String("TERRAVANT:"))) {
        // The message is split at every colon: fields[1] is the command, then id, lat and lng,
        // e.g. "TERRAVANT:drag_start:3:19.4:-99.1" calls _handle_drag_start("3", "19.4", "-99.1").
        const QStringList fields = message.split(QLatin1Char(':'));
        if (fields.size() == 2 && (fields[1] == QLatin1String("basemap_offline") ||
                                   fields[1] == QLatin1String("basemap_online"))) {
            if (main_window) main_window->_on_base_map_reachable(fields[1] == QLatin1String("basemap_online"));
            return;
        }
        if (fields.size() >= 3) {
            const QString& command = fields[1];
            // add_vertex_at needs five fields and skips field 2. Whatever its field count, it does
            // not return, so it also reaches the debug log below.
            if (command == QLatin1String("add_vertex_at")) {
                if (fields.size() >= 5) {
                    logger().info(QStringLiteral("Console: add_vertex_at lat=%1, lng=%2").arg(fields[3], fields[4]));
                    if (main_window) main_window->_handle_add_vertex_at(fields[3], fields[4]);
                }
            } else if (fields.size() >= 5) {
                const QString &id = fields[2], &lat = fields[3], &lng = fields[4];
                logger().info(QStringLiteral("Console: %1 for point %2, lat=%3, lng=%4").arg(command, id, lat, lng));
                if (main_window) {
                    if (command == QLatin1String("update_point_live"))
                        main_window->_handle_map_point_update_live(id, lat, lng);
                    else if (command == QLatin1String("drag_start"))
                        main_window->_handle_drag_start(id, lat, lng);
                    else if (command == QLatin1String("drag_end"))
                        main_window->_handle_drag_end(id, lat, lng);
                }
                // Any other command with five or more fields ends here without the debug log, an
                // unknown one included, which is then dropped.
                return;
            }
        }
    }
    // Reached by ordinary console output and by TERRAVANT messages not consumed above.
    logger().debug(QStringLiteral("JS Console [%1]: %2 (line %3)")
                       .arg(level_text(level), message, QString::number(lineNumber)));
}

}  // namespace terravant::ui
