// A table in degrees or Web Mercator is measured in the zone of its own vertices, never in
// the hidden zone box: the window's figures against GeographicLib's Planimeter.
#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <cmath>

#include "core/measurement_texts.h"
#include "helpers.h"

using namespace coords_test;
using terravant::test::ScriptedDialogs;

namespace {

// Planimeter on latitude/longitude pairs: the ellipsoid area in m².
double planimeter_area(const std::vector<std::pair<double, double>>& lonlat) {
    QString input;
    for (const auto& [lon, lat] : lonlat) input += QStringLiteral("%1 %2\n").arg(lat, 0, 'f', 9).arg(lon, 0, 'f', 9);
    QProcess process;
    process.start(QStringLiteral("Planimeter"), {QStringLiteral("-p"), QStringLiteral("9")});
    if (!process.waitForStarted(10000)) return std::nan("");
    process.write(input.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) return std::nan("");
    const QStringList parts = QString::fromUtf8(process.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    return parts.size() == 3 ? std::fabs(parts[2].toDouble()) : std::nan("");
}

}  // namespace

TEST(ZoneOfTheData, DegreeParcelsAreMeasuredInTheirOwnZone) {
    struct Place {
        const char* name;
        double lon, lat;
        int zone;
        const char* hemisphere;
    };
    const std::vector<Place> places = {
        {"Mexico City", -99.13, 19.43, 14, "Norte"}, {"Madrid", -3.70, 40.42, 30, "Norte"},
        {"Lima", -77.04, -12.05, 18, "Sur"},         {"Sydney", 151.21, -33.87, 56, "Sur"},
        {"Oslo", 10.75, 59.91, 32, "Norte"},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        // About a hectare: 0.0009° of latitude and the matching longitude.
        const double dlat = 0.0009, dlon = 0.0009 / std::cos(p.lat * M_PI / 180.0);
        // The texts typed, and the peer given exactly what they say.
        auto typed = [](double v) { return QString::number(v, 'f', 7); };
        std::vector<std::pair<double, double>> ring = {
            {p.lon, p.lat}, {p.lon + dlon, p.lat}, {p.lon + dlon, p.lat + dlat}, {p.lon, p.lat + dlat}};
        for (auto& [lon, lat] : ring) {
            lon = typed(lon).toDouble();
            lat = typed(lat).toDouble();
        }
        const double peer = planimeter_area(ring);
        ASSERT_TRUE(std::isfinite(peer));

        ScriptedDialogs dialogs;
        MainWindow w;
        select(probe(w).cb_zona(), QStringLiteral("1"));  // the box's start: far from every place
        select(probe(w).cb_coord_system(), kDd);
        for (int r = 0; r < 4; ++r)
            put_row(w, r, typed(ring[r].first), typed(ring[r].second));
        for (bool geodesic : {false, true}) {
            const terravant::core::UtmZone zone = probe(w).feature_zone();
            EXPECT_EQ(zone.zone, p.zone);
            EXPECT_EQ(zone.hemisphere(), QString::fromLatin1(p.hemisphere));
            const auto measured = terravant::core::measure_utm_vertices(
                probe(w).table_model().utm_coordinates(zone).coords, zone, terravant::core::Units::Metric,
                geodesic);
            ASSERT_TRUE(measured.figures && measured.figures->area);
            // The grid differs from the ellipsoid by the grid scale (within 0.2 % inside a
            // zone); the ellipsoid figures agree to far less than a square centimetre.
            EXPECT_NEAR(*measured.figures->area, peer, geodesic ? 1e-3 : peer * 0.002) << (geodesic ? "ellipsoid" : "grid");
        }
        // The same parcel shown in Web Mercator keeps its zone.
        select(probe(w).cb_coord_system(), kWm);
        EXPECT_EQ(probe(w).feature_zone().zone, p.zone);
        EXPECT_EQ(probe(w).cb_zona()->currentText(), QStringLiteral("1")) << "the boxes stay the user's";
        // Back to UTM, zone 1 cannot hold the parcel: the user takes the data's zone.
        int asked = 0;
        dialogs.on_exec = [&](QDialog& dialog) {
            ++asked;
            for (QAbstractButton* b : qobject_cast<QMessageBox*>(&dialog)->buttons())
                if (b->text().startsWith(QStringLiteral("Usar la zona %1 %2").arg(p.zone).arg(p.hemisphere))) b->click();
            return int(QDialog::Accepted);
        };
        select(probe(w).cb_coord_system(), kUtm);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(probe(w).cb_zona()->currentText(), QString::number(p.zone));
        EXPECT_EQ(probe(w).cb_hemisferio()->currentText(), QString::fromLatin1(p.hemisphere));
    }
}
