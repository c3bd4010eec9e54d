// The tool with EPSG:<code> systems: a country's official grid as input and output of
// convert, export and measure, and info naming a file's system with its accuracy.
#include <QFileInfo>

#include "cli_process.h"

namespace {

// Bogotá and Medellín in degrees.
const QByteArray kDegrees = "id,x,y\r\n1,-74.08175,4.60971\r\n2,-75.5,6.25\r\n";

// Splits CSV bytes into lines, trims each one so that CRLF endings lose their '\r', and drops the
// empty lines. The tests can then index only the header and the data rows.
QList<QByteArray> data_lines(const QByteArray& csv) {
    QList<QByteArray> lines = csv.split('\n');
    for (QByteArray& l : lines) l = l.trimmed();
    lines.removeAll(QByteArray());
    return lines;
}

}  // namespace

TEST(CliNational, ConvertToAndFromAGridAsCs2cs) {
    REQUIRE_PROGRAM("cs2cs");
    // The system code is written in lower case here and in upper case elsewhere, and both are
    // accepted. The header names the grid in each coordinate column.
    const CliRun to_grid = run_cli({QStringLiteral("convert"), QStringLiteral("--from"), QStringLiteral("dd"),
                                    QStringLiteral("--to"), QStringLiteral("epsg:9377"), QStringLiteral("-")},
                                   kDegrees);
    ASSERT_EQ(to_grid.code, 0) << to_grid.err_text().toStdString();
    const QList<QByteArray> lines = data_lines(to_grid.out);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QByteArray("id,x (este) EPSG:9377,y (norte) EPSG:9377"));
    // cs2cs with the area of use: the same single operation; northing first for this system.
    const CliRun peer = run_program(QStringLiteral("cs2cs"),
                                    {QStringLiteral("--bbox"), QStringLiteral("-84.77,-4.23,-66.87,15.51"),
                                     QStringLiteral("-f"), QStringLiteral("%.2f"), QStringLiteral("EPSG:4326"),
                                     QStringLiteral("EPSG:9377")},
                                    "4.60971 -74.08175\n");
    // cs2cs is given latitude then longitude for EPSG:4326 and prints two decimals, the precision
    // of the tool's grid texts. Its first value is the northing, so the expected row swaps the two
    // into x easting and y northing.
    const QList<QByteArray> expected = peer.out.simplified().split(' ');
    ASSERT_GE(expected.size(), 2);
    EXPECT_EQ(lines[1], "1," + expected[1] + "," + expected[0]);
    // The grid's frame needs no datum shift from WGS 84, so nothing is written to standard error.
    EXPECT_TRUE(to_grid.err.isEmpty()) << "no notice for a frame equal to WGS 84: " << to_grid.err_text().toStdString();

    // And back, to the centimetre the grid's texts hold.
    const CliRun back = run_cli({QStringLiteral("convert"), QStringLiteral("--from"), QStringLiteral("EPSG:9377"),
                                 QStringLiteral("--to"), QStringLiteral("dd"), QStringLiteral("-")},
                                to_grid.out);
    ASSERT_EQ(back.code, 0) << back.err_text().toStdString();
    // Converting the grid output back gives the original degrees to six decimals, which shows the
    // stored centimetres are fine enough for that.
    EXPECT_TRUE(back.out.contains("\r\n1,-74.081750,4.609710\r\n2,-75.500000,6.250000\r\n")) << back.out.toStdString();

    // An old datum says how exact its shift is.
    const CliRun psad = run_cli({QStringLiteral("convert"), QStringLiteral("--from"), QStringLiteral("dd"),
                                 QStringLiteral("--to"), QStringLiteral("EPSG:24878"), QStringLiteral("-")},
                                "id,x,y\r\n1,-75,-9\r\n");
    // EPSG:24878 is on PSAD56, whose shift from WGS 84 has a stated accuracy. The tool prints it
    // as a warning and still succeeds.
    ASSERT_EQ(psad.code, 0);
    EXPECT_TRUE(psad.err_text().contains(QStringLiteral("aviso: transformación PSAD56 → WGS 84: exactitud ±")))
        << psad.err_text().toStdString();
}

TEST(CliNational, GridRowsOutsideTheAreaOfUseAndUnknownCodes) {
    // A UTM easting is no Origen-Nacional value: refused with the grid's range.
    const CliRun r = run_cli({QStringLiteral("convert"), QStringLiteral("--from"), QStringLiteral("EPSG:9377"),
                              QStringLiteral("--to"), QStringLiteral("dd"), QStringLiteral("-")},
                             "id,x,y\r\n1,500000,2000000\r\n2,4880056.02,2067459.13\r\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("<entrada estándar>:2: EPSG:9377 Este (X): Rango válido")))
        << r.err_text().toStdString();
    EXPECT_TRUE(r.out.contains("2,-74.08175")) << r.out.toStdString();

    // None of these texts is a usable EPSG code: one is an unknown number, one is letters and one
    // has no number at all. Unlike row errors, these stop the command with usage exit code 2, and
    // the message mentions EPSG.
    for (const char* bad : {"EPSG:99999", "EPSG:abc", "EPSG:"}) {
        SCOPED_TRACE(bad);
        const CliRun u = run_cli({QStringLiteral("convert"), QStringLiteral("--from"), QString::fromLatin1(bad),
                                  QStringLiteral("--to"), QStringLiteral("dd"), QStringLiteral("-")},
                                 kDegrees);
        EXPECT_EQ(u.code, 2);
        EXPECT_TRUE(u.err_text().contains(QStringLiteral("EPSG"))) << u.err_text().toStdString();
    }
}

TEST(CliNational, ParcelsMeasuredInTheGridOneByOne) {
    // Parcel A a 100 m square, parcel B the same with two corners swapped (a bow-tie).
    const CliRun m = run_cli({QStringLiteral("measure"), QStringLiteral("--system"), QStringLiteral("EPSG:9377"),
                              QStringLiteral("-")},
                             "id,x,y\nA.1,4880000,2070000\nA.2,4880100,2070000\nA.3,4880100,2070100\n"
                             "A.4,4880000,2070100\nB.1,4880200,2070000\nB.2,4880300,2070100\n"
                             "B.3,4880200,2070100\nB.4,4880300,2070000\n");
    // Relative to 4880000,2070000, B's corners are (200,0), (300,100), (200,100) and (300,0), so
    // sides B.1-B.2 and B.3-B.4 cross. B's perimeter is two 141.42 m diagonals plus two 100 m
    // sides, 482.84 m. A still measures as the 1 ha square.
    EXPECT_EQ(m.code, 1) << "one parcel has no area";
    const QStringList lines = m.out_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The panel line with '--' appears alongside the per-parcel lines, and the grid used is named
    // on its own line.
    EXPECT_TRUE(lines.contains(QStringLiteral("Área: -- (el polígono se cruza a sí mismo)"))) << m.out_text().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Cuadrícula MAGNA-SIRGAS / Origen-Nacional (EPSG:9377)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Polígono A: Área 1.00 ha (10,000.00 m²); Perímetro 400.00 m (400.00 m)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Polígono B: Área -- (el polígono se cruza a sí mismo); "
                                              "Perímetro 482.84 m (482.84 m)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Polígono B: El polígono se cruza a sí mismo: lados B.1-B.2 y B.3-B.4")));
}

TEST(CliNational, ExportAShapefileInTheGridAndMeasureThere) {
    REQUIRE_PROGRAM("ogrinfo");
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("lote.csv"));
    // A 100 m square in Origen-Nacional.
    ASSERT_TRUE(write_bytes(input, "id,x,y\r\n1,4880000,2067400\r\n2,4880100,2067400\r\n3,4880100,2067500\r\n"
                                   "4,4880000,2067500\r\n"));
    const QString output = dir.filePath(QStringLiteral("lote.shp"));
    // With -g polygon, the shapefile is written under the given stem with '_polygons' added, and
    // that is the file ogrinfo reads next.
    const CliRun e = run_cli({QStringLiteral("export"), QStringLiteral("--system"), QStringLiteral("EPSG:9377"),
                              QStringLiteral("-g"), QStringLiteral("polygon"), QStringLiteral("-o"), output, input});
    ASSERT_EQ(e.code, 0) << e.err_text().toStdString();
    const QString polygons = dir.filePath(QStringLiteral("lote_polygons.shp"));
    const CliRun info = run_program(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-so"), polygons});
    // ogrinfo's summary of the layer must carry the EPSG:9377 identifier in its spatial reference
    // text.
    EXPECT_TRUE(info.out.contains("ID[\"EPSG\",9377]]")) << info.out.toStdString();

    // info names the system, with no notice for MAGNA-SIRGAS.
    const CliRun ours = run_cli({QStringLiteral("info"), polygons});
    EXPECT_EQ(ours.code, 0) << ours.err_text().toStdString();
    EXPECT_TRUE(ours.out_text().contains(
        QStringLiteral("Sistema de referencia: EPSG:9377 (MAGNA-SIRGAS / Origen-Nacional)\n")))
        << ours.out_text().toStdString();
    // MAGNA-SIRGAS needs no shift notice, so no 'Aviso' line appears.
    EXPECT_FALSE(ours.out_text().contains(QStringLiteral("Aviso")));

    // Measured in the grid: the square's own figures, the grid named.
    const CliRun m = run_cli({QStringLiteral("measure"), QStringLiteral("--system"), QStringLiteral("EPSG:9377"), input});
    ASSERT_EQ(m.code, 0) << m.err_text().toStdString();
    const QString text = m.out_text();
    EXPECT_TRUE(text.contains(QStringLiteral("Área: 1.00 ha (10,000.00 m²)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Perímetro: 400.00 m (400.00 m)"))) << text.toStdString();
    // The grid's name must be the last line of the measure output.
    EXPECT_TRUE(text.endsWith(QStringLiteral("Cuadrícula MAGNA-SIRGAS / Origen-Nacional (EPSG:9377)\n")))
        << text.toStdString();
    // The shapefile measured in its own grid gives the same area.
    const CliRun from_file =
        run_cli({QStringLiteral("measure"), QStringLiteral("--system"), QStringLiteral("EPSG:9377"), polygons});
    ASSERT_EQ(from_file.code, 0) << from_file.err_text().toStdString();
    EXPECT_TRUE(from_file.out_text().contains(QStringLiteral("Área: 1.00 ha (10,000.00 m²)")))
        << from_file.out_text().toStdString();

    // A KML from the same rows is in degrees, and a PSAD56 export says how exact it is.
    const CliRun kml = run_cli({QStringLiteral("export"), QStringLiteral("--system"), QStringLiteral("EPSG:24878"),
                                QStringLiteral("-o"), dir.filePath(QStringLiteral("psad.kml")), QStringLiteral("-")},
                               "id,x,y\r\n1,500224.11,9005520.44\r\n");
    ASSERT_EQ(kml.code, 0) << kml.err_text().toStdString();
    EXPECT_TRUE(kml.err_text().contains(QStringLiteral("exactitud ±"))) << kml.err_text().toStdString();
    EXPECT_TRUE(read_bytes(dir.filePath(QStringLiteral("psad.kml"))).contains("<coordinates>-75.0000"));

    // info of a PSAD56 shapefile carries the notice.
    const QString psad_shp = dir.filePath(QStringLiteral("psad.shp"));
    // This export has no geometry option, and the points shapefile it writes is named with
    // '_points' added; info reads that file below.
    ASSERT_EQ(run_cli({QStringLiteral("export"), QStringLiteral("--system"), QStringLiteral("EPSG:24878"),
                       QStringLiteral("-o"), psad_shp, QStringLiteral("-")},
                      "id,x,y\r\n1,500224.11,9005520.44\r\n")
                  .code,
              0);
    // info reads the points shapefile's system and puts the PSAD56 accuracy notice on the very
    // next line.
    const CliRun psad_info = run_cli({QStringLiteral("info"), dir.filePath(QStringLiteral("psad_points.shp"))});
    EXPECT_TRUE(psad_info.out_text().contains(QStringLiteral("EPSG:24878 (PSAD56 / UTM zone 18S)\nAviso: transformación "
                                                             "PSAD56 → WGS 84: exactitud ±")))
        << psad_info.out_text().toStdString();
}
