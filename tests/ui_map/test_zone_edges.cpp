// Coordinates surveyors type near a zone's edge and across the equator: accepted by the
// cells as typed, and placed, converted and measured where PROJ's own cs2cs puts them.
// The expected figures below were printed by cs2cs (EPSG:32717 and EPSG:32718 to
// EPSG:4326 with -f %.12f, to EPSG:3857 with -f %.6f).
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <cmath>

#include "map_window_fixture.h"
#include "ui/validation_delegate.h"
#include "utils/number_text.h"

namespace map_test {
namespace {

struct Expected {
    const char* x;  // as typed, UTM
    const char* y;
    double lon;
    double lat;
    double wm_x;
    double wm_y;
    const char* dms_x;
    const char* dms_y;
};

// A parcel of Ecuador in zone 17 Sur, its north side at 0.45° N and its south side just
// south of the equator: northings on both sides of 10,000,000.
const std::vector<Expected> kEcuador = {
    {"780000", "10050000", -78.484446850736, 0.451926744700, -8736848.658616, 50308.776754, "78°29'04.01\"W",
     "0°27'06.94\"N"},
    {"780000", "9999800", -78.484524628059, -0.001807707391, -8736857.316748, -201.233066, "78°29'04.29\"W",
     "0°00'06.51\"S"},
    {"780300", "9999800", -78.481831221992, -0.001807703630, -8736557.488156, -201.232648, "78°28'54.59\"W",
     "0°00'06.51\"S"},
    {"780300", "10050000", -78.481753361605, 0.451925804571, -8736548.820777, 50308.672096, "78°28'54.31\"W",
     "0°27'06.93\"N"},
};

// Near Cusco in zone 18 Sur: an easting beyond 840,000.
const std::vector<Expected> kCusco = {
    {"843010.25", "8500000", -71.831250067879, -13.548343877256, -7996218.180601, -1522449.542086,
     "71°49'52.50\"W", "13°32'54.04\"S"},
};

class ZoneEdges : public MapWindowTest {
protected:
    // What a user does: F2 on the cell, the text key by key, Return. The editor's tool
    // tip, read before Return, is the cell check's verdict.
    static QString type_cell(int row, int col, const QString& text) {
        probe(w).table()->setCurrentCell(row, col);
        QTest::keyClick(probe(w).table(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(probe(w).table()->indexWidget(probe(w).table()->model()->index(row, col)));
        if (!editor) return QStringLiteral("<no editor>");
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        const QString tip = editor->toolTip();
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        return tip;
    }

    // Types every row in `zone` / `hemisphere`; each cell must be accepted as typed.
    static void type_rows(const QString& zone, const QString& hemisphere, const std::vector<Expected>& rows) {
        select(probe(w).cb_zona(), zone);
        select(probe(w).cb_hemisferio(), hemisphere);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(type_cell(int(r), 1, QString::fromUtf8(rows[r].x)), QString()) << rows[r].x;
            EXPECT_EQ(type_cell(int(r), 2, QString::fromUtf8(rows[r].y)), QString()) << rows[r].y;
        }
        EXPECT_TRUE(probe(w).coord_validator()->invalid_cells.isEmpty());
        EXPECT_NE(w->statusBar()->currentMessage(), QStringLiteral("Hay celdas con datos inválidos"));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(cell(int(r), 1), QString::fromUtf8(rows[r].x));
            EXPECT_EQ(cell(int(r), 2), QString::fromUtf8(rows[r].y));
        }
    }

    // The rows' full-precision positions, then their texts in every other system.
    static void expect_where_cs2cs_puts(const std::vector<Expected>& rows) {
        const std::vector<terravant::core::Coord> positions = probe(w).table_model().positions();
        ASSERT_EQ(positions.size(), rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_NEAR(positions[r].x, rows[r].lon, 1e-8) << "row " << r;
            EXPECT_NEAR(positions[r].y, rows[r].lat, 1e-8) << "row " << r;
        }
        using terravant::utils::format_fixed;
        select(probe(w).cb_coord_system(), kDd);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(cell(int(r), 1), format_fixed(rows[r].lon, 6));
            EXPECT_EQ(cell(int(r), 2), format_fixed(rows[r].lat, 6));
        }
        select(probe(w).cb_coord_system(), kWm);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(cell(int(r), 1), format_fixed(rows[r].wm_x, 2));
            EXPECT_EQ(cell(int(r), 2), format_fixed(rows[r].wm_y, 2));
        }
        select(probe(w).cb_coord_system(), kDms);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(cell(int(r), 1), QString::fromUtf8(rows[r].dms_x));
            EXPECT_EQ(cell(int(r), 2), QString::fromUtf8(rows[r].dms_y));
        }
        // Back in UTM without a question about the zone: the data fit the boxes' zone.
        dialogs->messages.clear();
        select(probe(w).cb_coord_system(), kUtm);
        EXPECT_EQ(probe(w).cb_coord_system()->currentText(), kUtm);
        EXPECT_TRUE(dialogs->messages.isEmpty());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(cell(int(r), 1), QString::fromUtf8(rows[r].x));
            EXPECT_EQ(cell(int(r), 2), QString::fromUtf8(rows[r].y));
        }
    }

    // [[lat, lng], ...] of the point markers on the page, in the order drawn.
    static QVariantList page_points() {
        return js(QStringLiteral("(function () { var out = []; map.eachLayer(function (l) {"
                                 "  if (l instanceof L.CircleMarker) out.push([l.getLatLng().lat, l.getLatLng().lng]); });"
                                 "return out; })()"))
            .toList();
    }
};

TEST_F(ZoneEdges, EcuadorParcelAcrossTheEquatorIn17Sur) {
    check_geometries(false, false, true);
    type_rows(QStringLiteral("17"), QStringLiteral("Sur"), kEcuador);

    // On the map: the polygon's corners where cs2cs puts them.
    ASSERT_TRUE(page_shows_polygons(1));
    const QVariantList corners = polygon_vertices();
    ASSERT_EQ(corners.size(), int(kEcuador.size()));
    for (std::size_t r = 0; r < kEcuador.size(); ++r) {
        const QVariantList c = corners[int(r)].toList();
        EXPECT_NEAR(c.value(0).toDouble(), kEcuador[r].lat, 1e-8) << "corner " << r;
        EXPECT_NEAR(c.value(1).toDouble(), kEcuador[r].lon, 1e-8) << "corner " << r;
    }

    // Measured in the zone's plane from the northings as typed, across the equator:
    // 300 m by 50,200 m.
    probe(w).update_measurements();
    ASSERT_TRUE(wait_until([] { return !measurement_panel().value(1).endsWith(QStringLiteral("--")); }));
    const QStringList panel = measurement_panel();
    ASSERT_EQ(panel.size(), 3);
    EXPECT_TRUE(panel[0].endsWith(QStringLiteral("(100,700.00 m)"))) << panel[0].toStdString();
    EXPECT_TRUE(panel[1].endsWith(QStringLiteral("(15,060,000.00 m²)"))) << panel[1].toStdString();
    EXPECT_TRUE(panel[2].endsWith(QStringLiteral("(101,000.00 m)"))) << panel[2].toStdString();

    expect_where_cs2cs_puts(kEcuador);
}

TEST_F(ZoneEdges, CuscoEastingBeyond840000In18Sur) {
    check_geometries(true, false, false);
    type_rows(QStringLiteral("18"), QStringLiteral("Sur"), kCusco);

    ASSERT_TRUE(wait_until([] { return page_points().size() == 1; }));
    const QVariantList point = page_points()[0].toList();
    EXPECT_NEAR(point.value(0).toDouble(), kCusco[0].lat, 1e-8);
    EXPECT_NEAR(point.value(1).toDouble(), kCusco[0].lon, 1e-8);

    expect_where_cs2cs_puts(kCusco);
}

// Outside the ranges the cell still says which range, in the zone the boxes show.
TEST_F(ZoneEdges, OutOfRangeNamesTheRangeAndTheZone) {
    select(probe(w).cb_zona(), QStringLiteral("17"));
    select(probe(w).cb_hemisferio(), QStringLiteral("Sur"));
    EXPECT_EQ(type_cell(0, 1, QStringLiteral("950000")),
              QStringLiteral("UTM Este (X): Rango válido 100,000 - 900,000 (zona 17 Sur)"));
    EXPECT_EQ(type_cell(0, 2, QStringLiteral("10600000")),
              QStringLiteral("UTM Norte (Y): Rango válido 1,000,000 - 10,500,000 (zona 17 Sur)"));
    // The rows present make the box ask: the numbers stay and are read in 17 Norte.
    dialogs->answers.enqueue(QMessageBox::No);
    select(probe(w).cb_hemisferio(), QStringLiteral("Norte"));
    ASSERT_EQ(probe(w).table_model().zone(), (terravant::core::UtmZone{17, false}));
    EXPECT_EQ(type_cell(0, 2, QStringLiteral("10050000")),
              QStringLiteral("UTM Norte (Y): Rango válido 0 - 10,000,000 (zona 17 Norte)"));
}

}  // namespace
}  // namespace map_test
