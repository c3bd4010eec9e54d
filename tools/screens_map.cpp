// The map page: a surveyed parcel drawn on the map (plain background when no tiles
// arrive), edit mode with its vertex handles during a drag, and the measurement panel
// in imperial units.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QUndoStack>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "screenshots.h"
#include "ui/coord_table.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"

namespace screenshots {

namespace {

using terravant::ui::MainWindow;

// A parcel in UTM zone 14 north (Mexico City), as a surveyor would type it.
const Rows kParcel = {
    {"483650.25", "2148120.40"}, {"483742.80", "2148131.15"}, {"483768.10", "2148064.70"},
    {"483731.45", "2147998.30"}, {"483662.90", "2148012.85"}};

// Starts dragging the handle of the polygon's vertex `index` a little north-east and
// stops before letting go, so a capture shows the drag under way.
QString start_drag_script(int index) {
    return QStringLiteral(
               "(function () { var v = null; map.eachLayer(function (l) { if (l instanceof L.Polygon) v = l.getLatLngs()[0][%1]; });"
               "var h = null; map.eachLayer(function (l) { if (l instanceof L.Marker && l.options.draggable &&"
               "  l.getLatLng().distanceTo(v) < 0.01) h = l; });"
               "if (!h) return; window.__shotHandle = h; h.fire('dragstart');"
               "for (var i = 1; i <= 5; i++) { h.setLatLng([v.lat + i * 0.00006, v.lng + i * 0.00005]); h.fire('drag'); } })()")
        .arg(index);
}

}  // namespace

void shoot_map(MainWindow& w, const Capture& capture, const Settle& settle) {
    const int zone = probe(w).cb_zona()->currentIndex();
    probe(w).cb_zona()->setCurrentIndex(probe(w).cb_zona()->findText(QStringLiteral("14")));
    probe(w).chk_mapbase()->setChecked(true);
    probe(w).chk_punto()->setChecked(true);
    probe(w).chk_poligono()->setChecked(true);
    write_rows(w, kParcel);
    probe(w).trigger("Simular");
    settle(1500);
    capture(QStringLiteral("30_map_features"));

    probe(w).action_edit()->setChecked(true);
    settle(500);
    probe(w).web_view()->page()->runJavaScript(start_drag_script(1));
    settle(500);
    capture(QStringLiteral("31_map_edit_handles_drag"));

    // Let go, then show the panel in imperial units.
    probe(w).web_view()->page()->runJavaScript(QStringLiteral("window.__shotHandle && window.__shotHandle.fire('dragend');"));
    settle(500);
    probe(w).cb_units()->setCurrentIndex(probe(w).cb_units()->findText(QStringLiteral("Imperiales")));
    settle(500);
    capture(QStringLiteral("32_map_measurements_imperial"));

    // Leave the window as found: edits dropped, empty table, metric units.
    probe(w).undo_stack()->clear();
    probe(w).action_edit()->setChecked(false);
    probe(w).cb_units()->setCurrentIndex(0);
    probe(w).new_project();
    probe(w).cb_zona()->setCurrentIndex(zone);
    probe(w).trigger("Simular");
    probe(w).run_page_script(QStringLiteral("updateMeasurements('Distancia: --', 'Área: --', 'Perímetro: --');"));
    settle(300);
}

}  // namespace screenshots
