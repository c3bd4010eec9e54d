#pragma once
// One real main window per test suite, with the real map page loaded in its real
// QWebEngineView (offscreen), the log written at DEBUG into a temporary folder, and
// scripted dialogs. Each test starts from an empty UTM table, outside edit mode.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "map_helpers.h"
#include "scripted_dialogs.h"
#include "ui/coord_table.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"
#include "utils/logger.h"

namespace map_test {

using terravant::ui::MainWindow;

// Runs the event loop until `done` holds or `timeout_ms` pass; says which.
template <class Condition>
bool wait_until(Condition done, int timeout_ms = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// The 100 m square of the measurement examples, UTM zone 14 north.
inline std::vector<std::pair<QString, QString>> square() {
    return {{"500000", "2000000"}, {"500100", "2000000"}, {"500100", "2000100"}, {"500000", "2000100"}};
}

class MapWindowTest : public ::testing::Test {
public:
    static inline MainWindow* w = nullptr;
    static inline terravant::test::ScriptedDialogs* dialogs = nullptr;
    static inline QTemporaryDir* log_dir = nullptr;
    static inline double now = 1000.0;  // the throttle's clock, advanced by the tests
    static inline bool page_loaded = false;

    static void SetUpTestSuite() {
        log_dir = new QTemporaryDir;
        terravant::utils::setup_logging(log_dir->path(), terravant::utils::LogLevel::Debug);
        dialogs = new terravant::test::ScriptedDialogs;
        w = new MainWindow;
        QSignalSpy loaded(probe(w).web_view(), &QWebEngineView::loadFinished);
        w->resize(1200, 800);
        w->show();
        page_loaded = wait_until([&] { return !loaded.isEmpty(); }, 60000) && loaded.first().first().toBool();
        // The page connects its web channel right after loading.
        if (page_loaded)
            page_loaded = wait_until([] { return js("document.body.getAttribute('data-channel')").toString() == "ready"; });
    }

    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
        delete dialogs;
        dialogs = nullptr;
        terravant::utils::shutdown_logging();
        delete log_dir;
        log_dir = nullptr;
    }

    qint64 log_mark = 0;

    void SetUp() override {
        ASSERT_TRUE(page_loaded) << "the map page did not load";
        if (probe(w).action_edit()->isChecked()) probe(w).action_edit()->setChecked(false);
        probe(w).set_edit_flag(false);  // some tests switch it on directly
        probe(w).undo_stack()->clear();
        probe(w).chk_mapbase()->setChecked(true);
        probe(w).cb_units()->setCurrentIndex(0);
        probe(w).new_project();
        select(probe(w).cb_coord_system(), kUtm);
        select(probe(w).cb_zona(), QStringLiteral("14"));
        select(probe(w).cb_hemisferio(), QStringLiteral("Norte"));
        // Each reading is a second later, so no live update is throttled unless a test
        // sets the clock itself.
        probe(w).set_clock([] { return now += 1.0; }, true);
        probe(w).set_drag_start(std::nullopt);
        probe(w).set_add_vertex_flag(false);
        probe(w).table()->setCurrentCell(-1, -1);
        js("clearFeatures(); updateMeasurements('Distancia: --', 'Área: --', 'Perímetro: --'); true");
        dialogs->messages.clear();
        dialogs->errors.clear();
        dialogs->answers.clear();
        log_mark = QFile(log_path()).size();
    }

    // ---- the page ----

    // Runs a script in the page and waits for its result.
    static QVariant js(const QString& script) {
        auto result = std::make_shared<std::optional<QVariant>>();
        probe(w).web_view()->page()->runJavaScript(script, [result](const QVariant& v) { *result = v; });
        if (!wait_until([&] { return result->has_value(); })) {
            ADD_FAILURE() << "no answer from the page for: " << script.left(200).toStdString();
            return {};
        }
        return **result;
    }

    // Layers on the map: {"points", "lines", "polygons", "handles"}.
    static QJsonObject layer_counts() {
        const QString json = js(QStringLiteral(
            "(function () { var r = {points: 0, lines: 0, polygons: 0, handles: 0};"
            "map.eachLayer(function (l) {"
            "  if (l instanceof L.Marker) { if (l.options.draggable) r.handles++; }"
            "  else if (l instanceof L.CircleMarker) r.points++;"
            "  else if (l instanceof L.Polygon) r.polygons++;"
            "  else if (l instanceof L.Polyline) r.lines++; });"
            "return JSON.stringify(r); })()")).toString();
        return QJsonDocument::fromJson(json.toUtf8()).object();
    }

    // The polygon's vertices as the page draws them: [[lat, lng], ...].
    static QVariantList polygon_vertices() {
        return js(QStringLiteral(
                      "(function () { var out = null; map.eachLayer(function (l) {"
                      "  if (l instanceof L.Polygon) out = l.getLatLngs()[0].map(function (p) { return [p.lat, p.lng]; }); });"
                      "return out; })()"))
            .toList();
    }

    // Drags the handle nearest to (lat, lng) to (to_lat, to_lng) the way Leaflet's own
    // drag does: dragstart, each position set on the marker with a drag event, dragend.
    // Returns "ok", or what went wrong.
    static QString drag_handle(double lat, double lng, const std::vector<std::pair<double, double>>& path) {
        QString steps;
        for (const auto& [la, lo] : path)
            steps += QStringLiteral("h.setLatLng([%1, %2]); h.fire('drag', {latlng: h.getLatLng()});")
                         .arg(QString::number(la, 'g', 17), QString::number(lo, 'g', 17));
        return js(QStringLiteral("(function () { var h = null, best = Infinity;"
                                 "map.eachLayer(function (l) {"
                                 "  if (l instanceof L.Marker && l.options.draggable) {"
                                 "    var d = l.getLatLng().distanceTo([%1, %2]); if (d < best) { best = d; h = l; } } });"
                                 "if (!h) return 'no handle'; if (best > 0.01) return 'nearest handle ' + best + ' m away';"
                                 "h.fire('dragstart'); %3 h.fire('dragend'); return 'ok'; })()")
                      .arg(QString::number(lat, 'g', 17), QString::number(lng, 'g', 17), steps))
            .toString();
    }

    static QStringList measurement_panel() {
        return js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#tv-measurements .tv-line'),"
                                 " function (e) { return e.textContent; })"))
            .toStringList();
    }

    // ---- the table ----

    static QString cell(int row, int col) { return terravant::test::cell(*w, row, col); }

    static QStringList ids() {
        QStringList out;
        for (int r = 0; r < probe(w).table()->rowCount(); ++r) out << cell(r, 0);
        return out;
    }

    static QList<QStringList> table_texts() {
        QList<QStringList> out;
        for (int r = 0; r < probe(w).table()->rowCount(); ++r) out.append({cell(r, 0), cell(r, 1), cell(r, 2)});
        return out;
    }

    // Writes the rows as the user's edits would (the cell-change handling grows the table
    // and gives the IDs), in one batch.
    static void fill(const std::vector<std::pair<QString, QString>>& rows) {
        {
            MainWindow::TableBatch batch(*w);
            for (std::size_t i = 0; i < rows.size(); ++i)
                terravant::test::put_row(*w, static_cast<int>(i), rows[i].first, rows[i].second);
        }
        // The typing is the test's set-up, not part of the history it looks at.
        probe(w).undo_stack()->clear();
    }

    static void check_geometries(bool points, bool line, bool polygon) {
        probe(w).chk_punto()->setChecked(points);
        probe(w).chk_polilinea()->setChecked(line);
        probe(w).chk_poligono()->setChecked(polygon);
    }

    static void select(QComboBox* box, const QString& text) { terravant::test::select(box, text); }

    // Waits until the page shows `polygons` polygons (the features went through).
    static bool page_shows_polygons(int polygons) {
        return wait_until([&] { return layer_counts().value("polygons").toInt() == polygons; });
    }

    // ---- the log ----

    static QString log_path() { return log_dir->path() + QStringLiteral("/terravant.log"); }

    // Messages logged since the test began, as "LEVEL - message".
    QStringList logged() const {
        QFile file(log_path());
        if (!file.open(QIODevice::ReadOnly)) return {};
        file.seek(log_mark);
        QStringList out;
        const QString prefix = QStringLiteral(" - ui.main_window - ");
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(prefix);
            if (at >= 0) out << line.mid(at + prefix.size());
        }
        return out;
    }

    bool was_logged(const QString& level, const QString& message) const {
        return logged().contains(level + QStringLiteral(" - ") + message);
    }
};

}  // namespace map_test
