// Filled rows the figures leave out: the panel names them in the warning colour and
// labels the figures partial, until the rows read again.
#include <QProcess>
#include <cmath>
#include <QRegularExpression>

#include "map_window_fixture.h"
#include "window_helpers.h"

namespace map_test {
namespace {

class ExcludedRows : public MapWindowTest {
protected:
    static QString notice() {
        return js("document.querySelector('#tv-measurements .tv-excluded').textContent").toString();
    }
    static bool notice_shown() {
        return !js("document.querySelector('#tv-measurements .tv-excluded').classList.contains('tv-hidden')").toBool();
    }
    static QString notice_colour() {
        return js("getComputedStyle(document.querySelector('#tv-measurements .tv-excluded')).color").toString();
    }
};

// The square metres in a panel text: "Área (parcial): 1.25 ha (12,500.00 m²)" -> 12500.
double square_metres(const QString& text) {
    static const QRegularExpression figure(QStringLiteral(R"(\(([0-9,]+\.[0-9]+) m²\)$)"));
    const QRegularExpressionMatch m = figure.match(text);
    return m.hasMatch() ? m.captured(1).remove(QLatin1Char(',')).toDouble() : -1.0;
}

// GeographicLib's Planimeter on the UTM zone 14 north vertices, through cs2cs: the
// ellipsoidal area in m², or -1 when either tool fails.
double planimeter_area(const std::vector<std::pair<double, double>>& utm) {
    const auto lonlat = terravant::test::cs2cs(32614, 4326, utm);
    if (lonlat.size() != utm.size()) return -1.0;
    QByteArray input;
    for (const auto& [lon, lat] : lonlat) input += QByteArray::number(lat, 'g', 17) + ' ' + QByteArray::number(lon, 'g', 17) + '\n';
    QProcess process;
    process.start(QStringLiteral("Planimeter"), {QStringLiteral("-p"), QStringLiteral("9")});
    if (!process.waitForStarted()) return -1.0;
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished();
    const QList<QByteArray> fields = process.readAllStandardOutput().simplified().split(' ');
    return fields.size() == 3 ? std::fabs(fields[2].toDouble()) : -1.0;
}

TEST_F(ExcludedRows, PanelNamesTheRowsUntilTheyReadAgain) {
    check_geometries(false, false, true);
    probe(w).chk_geodesic()->setChecked(true);
    // A 2.16 ha parcel; its third corner typed with Spanish thousands grouping, and a
    // sixth row with its Y still to come.
    fill({{"500000", "2000000"},
          {"500160", "2000010"},
          {"500.170,5", "2000130"},
          {"500020", "2000140"},
          {"499990", "2000070"},
          {"500100", ""}});
    probe(w).update_measurements();
    ASSERT_TRUE(wait_until([] { return notice() == QStringLiteral("2 filas excluidas: filas 3, 6"); }))
        << notice().toStdString();
    EXPECT_TRUE(notice_shown());
    EXPECT_EQ(notice_colour(), QStringLiteral("rgb(179, 92, 0)"));  // #b35c00
    const QStringList partial = measurement_panel();
    ASSERT_EQ(partial.size(), 3);
    EXPECT_TRUE(partial[0].startsWith(QStringLiteral("Distancia (parcial): "))) << partial[0].toStdString();
    EXPECT_TRUE(partial[1].startsWith(QStringLiteral("Área (parcial): 1.25 ha"))) << partial[1].toStdString();
    EXPECT_TRUE(partial[2].startsWith(QStringLiteral("Perímetro (parcial): "))) << partial[2].toStdString();
    const double four_corners = planimeter_area({{500000, 2000000}, {500160, 2000010}, {500020, 2000140}, {499990, 2000070}});
    ASSERT_GT(four_corners, 0.0) << "Planimeter or cs2cs did not answer";
    EXPECT_NEAR(square_metres(partial[1]), four_corners, 0.01);

    // Clearing the half row leaves one row out: the singular form.
    terravant::test::put_row(*w, 5, QString(), QString());
    EXPECT_TRUE(wait_until([] { return notice() == QStringLiteral("1 fila excluida: fila 3"); })) << notice().toStdString();

    // The corner typed with a decimal comma reads: the whole parcel, no longer partial.
    terravant::test::put_row(*w, 2, QStringLiteral("500170,5"), QStringLiteral("2000130"));
    ASSERT_TRUE(wait_until([] { return !notice_shown(); })) << notice().toStdString();
    EXPECT_EQ(notice(), QString());
    const QStringList whole = measurement_panel();
    ASSERT_EQ(whole.size(), 3);
    EXPECT_TRUE(whole[1].startsWith(QStringLiteral("Área: 2.16 ha"))) << whole[1].toStdString();
    EXPECT_FALSE(whole.join(' ').contains(QStringLiteral("parcial")));
    const double five_corners = planimeter_area(
        {{500000, 2000000}, {500160, 2000010}, {500170.5, 2000130}, {500020, 2000140}, {499990, 2000070}});
    EXPECT_NEAR(square_metres(whole[1]), five_corners, 0.01);
    probe(w).chk_geodesic()->setChecked(false);
}

// A DMS row that does not read is as missing as a number that does not.
TEST_F(ExcludedRows, DmsRowsThatDoNotReadAreNamedToo) {
    select(probe(w).cb_coord_system(), kDms);
    fill({{"99°07'59.52\"W", "19°25'57.36\"N"},
          {"19°25'57.36\"N", "99°07'00.00\"W"},
          {"99°07'00.00\"W", "19°26'57.36\"N"}});
    probe(w).update_measurements();
    EXPECT_TRUE(wait_until([] { return notice() == QStringLiteral("1 fila excluida: fila 2"); })) << notice().toStdString();
    EXPECT_TRUE(measurement_panel().value(0).startsWith(QStringLiteral("Distancia (parcial): ")))
        << measurement_panel().value(0).toStdString();
}

}  // namespace
}  // namespace map_test
