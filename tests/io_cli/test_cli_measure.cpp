// measure prints the three texts of the window's measurement panel; info describes a file.
#include "cli_process.h"
#include "utils/coordinate_systems.h"
#include "utils/number_text.h"

namespace {

// Splits standard output into its non-empty lines, so a trailing newline or a blank line never
// shows up in the line lists the tests compare.
QStringList lines_of(const CliRun& r) { return r.out_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// These are the three panel lines for the 100 m square in the fixture, in zone 18 north. Distancia
// 300 m sums the three legs between the four corners in order, and Perímetro 400 m adds the
// closing leg. The area, 100 m × 100 m = 10,000 m², is shown as 1.00 ha. Several tests compare
// against this list, so any input meant to reduce to the same square must give exactly these
// texts.
const QStringList kSquareMetric = {QStringLiteral("Distancia: 300.00 m (300.00 m)"),
                                   QStringLiteral("Área: 1.00 ha (10,000.00 m²)"),
                                   QStringLiteral("Perímetro: 400.00 m (400.00 m)")};

TEST(CliMeasure, UtmSquareInBothUnitSystems) {
    const QStringList base = {"measure", "--zone", "18", "--hemisphere", "norte", cli_fixture("utm_18n.csv")};
    const CliRun metric = run_cli(base);
    EXPECT_EQ(metric.code, 0) << metric.err_text().toStdString();
    EXPECT_EQ(lines_of(metric), kSquareMetric);

    // The figure in brackets stays metric and only the leading value changes. 300 m / 1609.344
    // gives 0.1864 mi, 400 m gives 0.2485 mi, and 10,000 m² / 4046.86 gives 2.47 acres.
    const CliRun imperial = run_cli(base + QStringList{"--units", "imperial"});
    EXPECT_EQ(imperial.code, 0);
    EXPECT_EQ(lines_of(imperial), (QStringList{QStringLiteral("Distancia: 0.1864 mi (300.00 m)"),
                                               QStringLiteral("Área: 2.47 acres (10,000.00 m²)"),
                                               QStringLiteral("Perímetro: 0.2485 mi (400.00 m)")}));
}

TEST(CliMeasure, RepeatedClosingCornerIsDropped) {
    // Row 5 repeats a corner at the end of the file. The distance still reads 300 m, so the repeat
    // is dropped rather than measured as one more leg.
    QByteArray csv = read_bytes(cli_fixture("utm_18n.csv")) + "5,500000.00,2000000.00\r\n";
    const CliRun r = run_cli({"measure", "--zone", "18", "--hemisphere", "norte", "-"}, csv);
    EXPECT_EQ(lines_of(r), kSquareMetric);
}

TEST(CliMeasure, DecimalDegreesTakeTheZoneOfTheirCentre) {
    REQUIRE_PROGRAM("cs2cs");
    // cs2cs turns the four corners of a 100 m square in UTM zone 18N into WGS 84 degrees. It
    // prints latitude before longitude, with twelve decimals, so the square survives the round
    // trip to the tool's centimetre texts.
    const CliRun peer = run_program(QStringLiteral("cs2cs"), {"-f", "%.12f", "EPSG:32618", "EPSG:4326"},
                                 "500000 2000000\n500100 2000000\n500100 2000100\n500000 2000100\n");
    ASSERT_EQ(peer.code, 0);
    QByteArray csv = "id,x,y\n";
    int id = 1;
    // Each output line is split into its values. The final empty line has fewer than two values
    // and is skipped. The second value, the longitude, becomes x and the first, the latitude,
    // becomes y.
    for (const QByteArray& line : peer.out.split('\n')) {
        const QList<QByteArray> v = line.simplified().split(' ');
        if (v.size() < 2) continue;
        csv += QByteArray::number(id++) + ',' + v[1] + ',' + v[0] + '\n';
    }
    // No zone is given, so the tool picks one from the points and names it on standard error.
    // Measured in that zone, the square keeps its metric figures.
    const CliRun r = run_cli({"measure", "--system", "dd", "-"}, csv);
    EXPECT_EQ(r.code, 0) << r.err_text().toStdString();
    EXPECT_EQ(lines_of(r), kSquareMetric);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("zona UTM 18 Norte"))) << r.err_text().toStdString();

    // A zone given is used as given: the same square measured in zone 17 is larger.
    const CliRun other = run_cli({"measure", "--system", "dd", "--zone", "17", "--hemisphere", "norte", "-"}, csv);
    EXPECT_EQ(other.code, 0);
    EXPECT_NE(lines_of(other), kSquareMetric);
    // When the zone is given, no notice about the chosen zone is printed.
    EXPECT_TRUE(other.err.isEmpty()) << other.err_text().toStdString();
}

TEST(CliMeasure, DmsRowsAreMeasuredAtTheirPositions) {
    const char* dms[][2] = {{"75 00 00 W", "10 00 00 N"}, {"74 59 00 W", "10 00 00 N"}, {"74 59 00 W", "10 01 00 N"},
                            {"75 00 00 W", "10 01 00 N"}};
    QByteArray dms_csv = "id;x;y\n";
    QByteArray dd_csv = "id,x,y\n";
    int id = 1;
    // Each corner is written twice. Once as DMS text in a ';'-separated file, and once as the
    // decimal degrees that validate_dms_coordinate reads from that same text, called with true for
    // the X values and false for the Y values. Both files must then give identical panel lines.
    for (const auto& row : dms) {
        dms_csv += QByteArray::number(id) + ';' + row[0] + ';' + row[1] + '\n';
        const double lon = *terravant::utils::validate_dms_coordinate(QString::fromLatin1(row[0]), true).second;
        const double lat = *terravant::utils::validate_dms_coordinate(QString::fromLatin1(row[1]), false).second;
        dd_csv += QByteArray::number(id++) + ',' + terravant::utils::format_shortest(lon).toUtf8() + ',' +
                  terravant::utils::format_shortest(lat).toUtf8() + '\n';
    }
    const QStringList zone = {"--zone", "18", "--hemisphere", "norte"};
    const CliRun from_dms = run_cli(QStringList{"measure", "--system", "dms"} + zone + QStringList{"-"}, dms_csv);
    const CliRun from_dd = run_cli(QStringList{"measure", "--system", "dd"} + zone + QStringList{"-"}, dd_csv);
    EXPECT_EQ(from_dms.code, 0) << from_dms.err_text().toStdString();
    EXPECT_EQ(lines_of(from_dms), lines_of(from_dd));
    // No '--' in the output means every panel got a value from the DMS rows.
    EXPECT_FALSE(from_dms.out_text().contains(QStringLiteral("--")));
}

TEST(CliMeasure, BadRowsAreReportedAndTheRestMeasured) {
    QByteArray csv = read_bytes(cli_fixture("utm_18n.csv"));
    csv.insert(csv.indexOf("2,500100"), "9,abc,2000000\r\n");
    const CliRun r = run_cli({"measure", "--zone", "18", "--hemisphere", "norte", "-"}, csv);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lines_of(r), kSquareMetric);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral(":3: no es un número: 'abc'")))
        << r.err_text().toStdString();
}

TEST(CliMeasure, FewerThanTwoVerticesGiveThePanelsDashes) {
    // A single vertex has no leg, so every panel shows '--'. This is not an error, and the exit
    // code stays 0.
    const CliRun r = run_cli({"measure", "--zone", "18", "--hemisphere", "norte", "-"}, "id,x,y\n1,500000,2000000\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(lines_of(r), (QStringList{QStringLiteral("Distancia: --"), QStringLiteral("Área: --"),
                                        QStringLiteral("Perímetro: --")}));
}

TEST(CliInfo, CsvSeparatorRowsAndExtent) {
    const CliRun r = run_cli({"info", "--system", "utm", "--zone", "18", "--hemisphere", "norte", cli_fixture("utm_18n.csv")});
    EXPECT_EQ(r.code, 0) << r.err_text().toStdString();
    const QString out = r.out_text();
    EXPECT_TRUE(out.contains(QStringLiteral("separador ','"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Filas válidas: 4"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Extensión: X 500000.00 .. 500100.00, Y 2000000.00 .. 2000100.00")))
        << out.toStdString();

    const CliRun semi = run_cli({"info", "-"}, "ID;X;Y\n1;-75,5;10,25\n2;75 30 0 W;10 0 0 N\n3;x;\n");
    EXPECT_EQ(semi.code, 1);
    EXPECT_TRUE(semi.out_text().contains(QStringLiteral("separador ';'"))) << semi.out_text().toStdString();
    EXPECT_TRUE(semi.out_text().contains(QStringLiteral("Filas numéricas: 1\nFilas DMS: 1")))
        << semi.out_text().toStdString();
    EXPECT_TRUE(semi.err_text().contains(QStringLiteral(":4: falta la coordenada Y"))) << semi.err_text().toStdString();
}

TEST(CliMeasure, ABowTieHasNoAreaAndARepeatedVertexIsNamed) {
    const QStringList args = {"measure", "--zone", "18", "--hemisphere", "sur", "-"};
    // Taken relative to the first corner, the vertices are (0,0), (100,0), (0,100) and (100,100).
    // Sides P2-P3 and P4-P1 therefore cross at the centre, and the fourth output line names them.
    const CliRun bow = run_cli(args, "id,x,y\nP1,500000,8500000\nP2,500100,8500000\nP3,500000,8500100\nP4,500100,8500100\n");
    EXPECT_EQ(bow.code, 1) << "no area could be given";
    const QStringList lines = lines_of(bow);
    ASSERT_EQ(lines.size(), 4) << bow.out_text().toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Área: -- (el polígono se cruza a sí mismo)"));
    EXPECT_EQ(lines[3], QStringLiteral("El polígono se cruza a sí mismo: lados P2-P3 y P4-P1"));

    // Row 3 repeats row 2's position, which makes a side of length zero. It is named in an extra
    // line, while the area and perimeter stay those of the square and the exit code is 0. mid(1)
    // skips the distance line.
    const CliRun repeated =
        run_cli(args, "id,x,y\n1,500000,8500000\n2,500100,8500000\n3,500100,8500000\n4,500100,8500100\n5,500000,8500100\n");
    EXPECT_EQ(repeated.code, 0) << repeated.err_text().toStdString();
    EXPECT_EQ(lines_of(repeated).mid(1), (QStringList{QStringLiteral("Área: 1.00 ha (10,000.00 m²)"),
                                                      QStringLiteral("Perímetro: 400.00 m (400.00 m)"),
                                                      QStringLiteral("Vértice repetido: 3 repite a 2 (lado de longitud cero)")}));

    // Parcel P's hole runs out through its east side; parcel Q is sound and keeps its area.
    const CliRun hole = run_cli(args, "id,x,y\nP.1,500000,8500000\nP.2,500100,8500000\nP.3,500100,8500100\n"
                                      "P.4,500000,8500100\nP.2.1,500020,8500020\nP.2.2,500120,8500020\n"
                                      "P.2.3,500120,8500080\nP.2.4,500020,8500080\nQ.1,500200,8500000\n"
                                      "Q.2,500300,8500000\nQ.3,500300,8500100\n");
    // Ids with dots group rows into parcels, and the P.2.x rows form an inner ring of P. The ring
    // spans x 20..120 while P's east side is at 100, so ring side P.2.1-P.2.2 crosses side
    // P.2-P.3. P's perimeter is the outer 400 m plus the ring's 100+60+100+60 = 320 m, giving 720
    // m. Q is a right triangle with 100 m legs: 5,000 m², and a perimeter of 100+100+141.42 m.
    EXPECT_EQ(hole.code, 1);
    const QStringList parcels = lines_of(hole);
    EXPECT_TRUE(parcels.contains(QStringLiteral("Polígono P: Área -- (el polígono se cruza a sí mismo); "
                                                "Perímetro 720.00 m (720.00 m)")))
        << hole.out_text().toStdString();
    EXPECT_TRUE(parcels.contains(QStringLiteral("Polígono Q: Área 0.5000 ha (5,000.00 m²); "
                                                "Perímetro 341.42 m (341.42 m)")));
    EXPECT_TRUE(parcels.contains(
        QStringLiteral("Polígono P: Los anillos del polígono se cruzan: lados P.2-P.3 y P.2.1-P.2.2")));
}

}  // namespace
