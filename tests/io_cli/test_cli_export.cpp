// export through the window's writers, read back with ogrinfo; files read by the shared
// readers for export, measure and info.
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <cmath>

#include "cli_process.h"
#include "scratch_mount.h"

namespace {

// Zone and hemisphere options appended to most runs so projected input has a zone; the two measure
// runs of KML files leave them out and let the zone come from the data.
const QStringList kZone18 = {"--zone", "18", "--hemisphere", "norte"};

// ogrinfo's full listing of a data source.
QString ogrinfo(const QString& source) {
    // The listing is read-only (-ro) and covers all layers (-al); a non-zero exit is recorded as a
    // failure, but the output is still returned so later expectations can print what was listed.
    const CliRun r = run_program(QStringLiteral("ogrinfo"), {"-ro", "-al", source});
    EXPECT_EQ(r.code, 0) << r.err_text().toStdString();
    return r.out_text();
}

// Only the first "Feature Count" in the listing is read, so a listing of several layers gives the
// first layer's count; -1 when none is found, so a missing layer cannot pass as a count of 0.
int feature_count(const QString& listing) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Feature Count: (\\d+)")).match(listing);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Geometry lines of a listing of one kind ("POINT", "POLYGON"), with or without Z.
int count_of(const QString& text, const QString& kind) {
    // A geometry line in the listing is a newline, two spaces, the kind, an optional " Z", then "
    // ("; because the kind must follow the two spaces directly, "POINT" does not count
    // "MULTIPOINT" lines, nor "POLYGON" count "MULTIPOLYGON".
    return static_cast<int>(text.count(QRegularExpression(QStringLiteral("\\n  %1( Z)? \\(").arg(kind))));
}

TEST(CliExport, TableCsvToKmlKmzAndShapefilesAsTheWindowBuildsThem) {
    REQUIRE_PROGRAM("ogrinfo");
    QTemporaryDir dir;
    // The shared arguments end with "-o", so each run below only appends its output path, and the
    // file's extension picks the writer.
    const QStringList base = QStringList{"export"} + kZone18 +
                             QStringList{"--geometry", "point,line,polygon", cli_fixture("utm_18n.csv"), "-o"};

    const QString kml = dir.filePath(QStringLiteral("parcela.kml"));
    const CliRun k = run_cli(base + QStringList{kml});
    ASSERT_EQ(k.code, 0) << k.err_text().toStdString();
    const QString kml_listing = ogrinfo(kml);
    // Four points numbered 1..4, then the polyline 5 and the polygon 6.
    EXPECT_EQ(count_of(kml_listing, QStringLiteral("POINT")), 4) << kml_listing.toStdString();
    EXPECT_EQ(count_of(kml_listing, QStringLiteral("LINESTRING")), 1);
    EXPECT_EQ(count_of(kml_listing, QStringLiteral("POLYGON")), 1);
    EXPECT_TRUE(kml_listing.contains(QStringLiteral("Name (String) = 6")));
    // Easting 500000 is zone 18's central meridian, so this point comes back at exactly -75 in
    // longitude, with a zero altitude added by the KML writer.
    EXPECT_TRUE(kml_listing.contains(QStringLiteral("POINT Z (-75 18.088708943 0)"))) << kml_listing.toStdString();

    const QString kmz = dir.filePath(QStringLiteral("parcela.kmz"));
    const CliRun z = run_cli(base + QStringList{kmz});
    ASSERT_EQ(z.code, 0) << z.err_text().toStdString();
    // A KMZ is a zip archive, so the KML inside it is read through GDAL's /vsizip/ path.
    const QString kmz_listing = ogrinfo(QStringLiteral("/vsizip/%1/doc.kml").arg(kmz));
    EXPECT_EQ(count_of(kmz_listing, QStringLiteral("POINT")), 4);
    EXPECT_EQ(count_of(kmz_listing, QStringLiteral("POLYGON")), 1);

    const QString shp = dir.filePath(QStringLiteral("parcela.shp"));
    const CliRun s = run_cli(base + QStringList{shp});
    ASSERT_EQ(s.code, 0) << s.err_text().toStdString();
    // A shapefile holds one geometry type, so the writer splits the set into _points, _linestrings
    // and _polygons files; the path given after -o is itself never created.
    EXPECT_FALSE(QFileInfo::exists(shp));
    const QString points = ogrinfo(dir.filePath(QStringLiteral("parcela_points.shp")));
    EXPECT_EQ(feature_count(points), 4);
    // The shapefile keeps grid metres, not degrees.
    EXPECT_TRUE(points.contains(QStringLiteral("POINT (500000 2000000)"))) << points.toStdString();
    // The .prj carries the EPSG code of WGS 84 / UTM zone 18N.
    EXPECT_TRUE(points.contains(QStringLiteral("ID[\"EPSG\",32618]"))) << points.toStdString();
    EXPECT_EQ(feature_count(ogrinfo(dir.filePath(QStringLiteral("parcela_linestrings.shp")))), 1);
    const QString polygons = ogrinfo(dir.filePath(QStringLiteral("parcela_polygons.shp")));
    EXPECT_EQ(feature_count(polygons), 1);
    // Closed, and clockwise as shapefiles store outer rings.
    EXPECT_TRUE(polygons.contains(QStringLiteral(
        "POLYGON ((500000 2000000,500000 2000100,500100 2000100,500100 2000000,500000 2000000))")))
        << polygons.toStdString();
}

TEST(CliExport, KmlToShapefileKeepsEachFeature) {
    REQUIRE_PROGRAM("ogrinfo");
    QTemporaryDir dir;
    const QString kml = dir.filePath(QStringLiteral("dos.kml"));
    // Two closed polygon rings without altitude and one point; there is no line, so the shapefile
    // set should have no linestrings member.
    ASSERT_TRUE(write_bytes(kml, R"(<?xml version="1.0"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Placemark><name>7</name><Polygon><outerBoundaryIs><LinearRing><coordinates>-75,18 -74.99,18 -74.99,18.01 -75,18</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>
<Placemark><name>8</name><Polygon><outerBoundaryIs><LinearRing><coordinates>-74.9,18 -74.89,18 -74.89,18.01 -74.9,18</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>
<Placemark><name>9</name><Point><coordinates>-74.95,18.005,0</coordinates></Point></Placemark>
</Document></kml>)"));
    const QString shp = dir.filePath(QStringLiteral("dos.shp"));
    const CliRun r = run_cli(QStringList{"export", kml, "-o", shp} + kZone18);
    ASSERT_EQ(r.code, 0) << r.err_text().toStdString();
    const QString polygons = ogrinfo(dir.filePath(QStringLiteral("dos_polygons.shp")));
    // Both polygons land in one polygons file.
    EXPECT_EQ(feature_count(polygons), 2) << polygons.toStdString();
    // The placemarks' numbers are the records' ids.
    EXPECT_TRUE(polygons.contains(QRegularExpression(QStringLiteral("id \\(Integer[^)]*\\) = 8"))))
        << polygons.toStdString();
    EXPECT_EQ(feature_count(ogrinfo(dir.filePath(QStringLiteral("dos_points.shp")))), 1);

    // Only the polygons when asked for them.
    const QString only = dir.filePath(QStringLiteral("solo.shp"));
    // With --geometry polygon only the polygons member is written, although the KML also holds a
    // point.
    const CliRun p = run_cli(QStringList{"export", kml, "-o", only, "--geometry", "polygon"} + kZone18);
    ASSERT_EQ(p.code, 0) << p.err_text().toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("solo_polygons.shp"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("solo_points.shp"))));

    // Back from the shapefile set to KML, and described by info.
    const CliRun back = run_cli(QStringList{"export", dir.filePath(QStringLiteral("dos_polygons.shp")), "-o",
                                            dir.filePath(QStringLiteral("vuelta.kml"))} + kZone18);
    ASSERT_EQ(back.code, 0) << back.err_text().toStdString();
    const QString listing = ogrinfo(dir.filePath(QStringLiteral("vuelta.kml")));
    EXPECT_EQ(count_of(listing, QStringLiteral("POLYGON")), 2);
    // Three spellings are accepted, since the trip to UTM and back may leave floating-point noise
    // in the last digits of a corner.
    EXPECT_TRUE(listing.contains(QStringLiteral("-74.99 18.01")) || listing.contains(QStringLiteral("-74.99 18.0099999")) ||
                listing.contains(QStringLiteral("-74.99 18.010000")))
        << listing.toStdString();

    // info reports the format, the reference system read from the .prj, the geometry count by type
    // and the field names.
    const CliRun info = run_cli({"info", dir.filePath(QStringLiteral("dos_polygons.shp"))});
    EXPECT_EQ(info.code, 0) << info.err_text().toStdString();
    EXPECT_TRUE(info.out_text().contains(QStringLiteral("Formato: ESRI Shapefile"))) << info.out_text().toStdString();
    EXPECT_TRUE(info.out_text().contains(QStringLiteral("Sistema de referencia: EPSG:32618")));
    EXPECT_TRUE(info.out_text().contains(QStringLiteral("Geometrías: 2 (Polígono: 2)")));
    EXPECT_TRUE(info.out_text().contains(QStringLiteral("Campos: id")));
}

// Rows whose IDs name their feature and ring ("B.2.1") are measured and written feature
// by feature, a ring inside another as its hole.
const QByteArray kTwoLots = "ID,X,Y\n"
                            "A.1,500000,2000000\nA.2,500100,2000000\nA.3,500100,2000100\nA.4,500000,2000100\n"
                            "B.1,500200,2000000\nB.2,500300,2000000\nB.3,500300,2000100\nB.4,500200,2000100\n"
                            "B.2.1,500240,2000040\nB.2.2,500260,2000040\nB.2.3,500260,2000060\nB.2.4,500240,2000060\n";

TEST(CliMeasure, GroupedIdsAreMeasuredFeatureByFeature) {
    // "-" reads the table from standard input, here the kTwoLots bytes. A is 100 m by 100 m:
    // 10,000 m², perimeter 400. B is the same square less its 20 m by 20 m hole: 10,000 - 400 =
    // 9,600 m², perimeter 400 + 80 = 480. The totals are 19,600 m² and 880 m. The distance is 660
    // = 300 + 300 + 60, each ring's length without its closing side.
    const CliRun r = run_cli(QStringList{"measure", "-"} + kZone18, kTwoLots);
    ASSERT_EQ(r.code, 0) << r.err_text().toStdString();
    EXPECT_EQ(r.out_text().toStdString(),
              "Distancia: 660.00 m (660.00 m)\n"
              "Área: 1.96 ha (19,600.00 m²)\n"
              "Perímetro: 880.00 m (880.00 m)\n"
              "Polígono A: Área 1.00 ha (10,000.00 m²); Perímetro 400.00 m (400.00 m)\n"
              "Polígono B: Área 0.9600 ha (9,600.00 m²); Perímetro 480.00 m (480.00 m)\n");
}

TEST(CliExport, GroupedIdsAreWrittenFeatureByFeature) {
    REQUIRE_PROGRAM("ogrinfo");
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("lotes.csv"));
    ASSERT_TRUE(write_bytes(csv, kTwoLots));
    const QString shp = dir.filePath(QStringLiteral("lotes.shp"));
    // Written as polygons only, so the two lots become two records of the polygons member.
    const CliRun r = run_cli(QStringList{"export", csv, "-o", shp, "--geometry", "polygon"} + kZone18);
    ASSERT_EQ(r.code, 0) << r.err_text().toStdString();
    const QString listing = ogrinfo(dir.filePath(QStringLiteral("lotes_polygons.shp")));
    EXPECT_EQ(feature_count(listing), 2) << listing.toStdString();
    // B's second ring is its hole: two rings in one polygon.
    EXPECT_TRUE(listing.contains(QStringLiteral("POLYGON ((500200 2000000,")) &&
                listing.contains(QStringLiteral("(500240 2000040,")))
        << listing.toStdString();
}

// What a reader left out or did not keep is told once, in Spanish, after the file's name;
// the readers' own echo and English log lines stay out.
TEST(CliExport, ReaderNotesNameTheFileOnce) {
    // Each case has a fixture under the io fixtures, the note it must print exactly once, and text
    // from the reader's own echo or English log that must not reach standard error.
    struct Case {
        const char* fixture;
        const char* note;
        const char* foreign;
    };
    const std::vector<Case> cases = {
        {"kml/altitudes.kml", "altitudes.kml: El archivo tiene alturas distintas de cero", "Advertencia:"},
        {"kml/out_of_range.kml", "out_of_range.kml: Coordenada (190.0,4.0) fuera de rango para Placemark ID 1",
         "Advertencia:"},
        {"shp/missing_dbf.shp", "missing_dbf.shp: Falta el archivo missing_dbf.dbf", "Missing .dbf"},
        {"shp/truncated_shp.shp", "truncated_shp.shp: Geometría 2: su registro en el .shp está dañado", "fread"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = QStringLiteral(TERRAVANT_FIXTURES "/io/") + QLatin1String(c.fixture);
        // The exit code is not checked here; only what standard error says.
        const CliRun r = run_cli(QStringList{"info", path} + kZone18);
        const QString err = r.err_text();
        // A count of exactly one catches a note printed both by the reader and again by the
        // command.
        EXPECT_EQ(err.count(QString::fromUtf8(c.note)), 1) << err.toStdString();
        EXPECT_FALSE(err.contains(QLatin1String(c.foreign))) << err.toStdString();
    }
}

TEST(CliExport, FailingRowsAndFeaturesAreReportedAndTheRestWritten) {
    REQUIRE_PROGRAM("ogrinfo");
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("dos.csv"));
    // Row 2's x is not a number, which leaves two valid rows: enough for points, too few for a
    // polygon.
    ASSERT_TRUE(write_bytes(csv, "id,x,y\n1,500000,2000000\n2,abc,2000000\n3,500100,2000000\n"));
    const QString kml = dir.filePath(QStringLiteral("dos.kml"));
    const CliRun r = run_cli(QStringList{"export", "--geometry", "point,polygon", csv, "-o", kml} + kZone18);
    // Exit code 1 still comes with a written file; the failures are reported and what could be
    // built is kept.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err_text().contains(csv + QStringLiteral(":3: no es un número: 'abc'")))
        << r.err_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("Se necesitan al menos 3 coordenadas para un Polígono")))
        << r.err_text().toStdString();
    const QString listing = ogrinfo(kml);
    EXPECT_EQ(count_of(listing, QStringLiteral("POINT")), 2);
    // With two coordinates the polygon fails, so only the two points are written.
    EXPECT_EQ(count_of(listing, QStringLiteral("POLYGON")), 0);
}

TEST(CliExport, ExistingShapefileSetIsReplacedOnlyWithOverwrite) {
    QTemporaryDir dir;
    // One member of the set existing is enough for the whole set to count as existing, though
    // neither obra.shp nor obra_points.shp is there.
    const QString dbf = dir.filePath(QStringLiteral("obra_points.dbf"));
    ASSERT_TRUE(write_bytes(dbf, "mine"));
    const QStringList args = QStringList{"export", cli_fixture("utm_18n.csv"), "-o", dir.filePath(QStringLiteral("obra.shp"))} + kZone18;
    const CliRun refused = run_cli(args);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err_text().contains(QStringLiteral("--overwrite"))) << refused.err_text().toStdString();
    // The refusal leaves the existing member byte for byte as it was and creates no other member.
    EXPECT_EQ(read_bytes(dbf), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("obra_points.shp"))));

    // With --overwrite the set is written, and the default geometries include the points member.
    const CliRun replaced = run_cli(args + QStringList{"--overwrite"});
    EXPECT_EQ(replaced.code, 0) << replaced.err_text().toStdString();
    EXPECT_NE(read_bytes(dbf), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("obra_points.shp"))));
}

// A three-vertex parcel is smaller than any write buffer: on a full disk nothing of it
// reaches the file, and the earlier file must stay while the run fails with the reason.
TEST(CliExport, AFullDiskKeepsTheEarlierFileAndFails) {
    terravant::test::ScratchMount disk(256);
    // When no scratch volume can be mounted here, the test is skipped with the reason, not failed.
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("parcela.csv"));
    // CRLF line ends and labelled headers; three vertices are the fewest a polygon accepts, so the
    // output stays tiny.
    ASSERT_TRUE(write_bytes(input, "id,x (este),y (norte)\r\n1,500000,2000000\r\n2,500100,2000000\r\n"
                                   "3,500100,2000100\r\n"));
    const QStringList outputs = {disk.file(QStringLiteral("parcela.kml")), disk.file(QStringLiteral("parcela.kmz")),
                                 disk.file(QStringLiteral("parcela.shp")), disk.file(QStringLiteral("parcela.csv"))};
    // The CSV output goes through convert from UTM to degrees and the others through export of the
    // polygon; both use --overwrite so the second pass replaces the files written by the first.
    auto run = [&](const QString& output) {
        if (output.endsWith(QLatin1String(".csv")))
            return run_cli(QStringList{"convert", "--from", "utm", "--to", "dd", "--overwrite", input, "-o", output} +
                           kZone18);
        return run_cli(QStringList{"export", "--geometry", "polygon", "--overwrite", input, "-o", output} + kZone18);
    };
    // The first pass, while space remains, leaves one earlier file of each kind on the volume.
    for (const QString& output : outputs) ASSERT_EQ(run(output).code, 0) << output.toStdString();
    ASSERT_TRUE(disk.fill());
    QMap<QString, QByteArray> before;
    // Contents are captured by file name so that the comparison at the end also catches files
    // added or removed.
    for (const QString& name : QDir(disk.path()).entryList(QDir::Files)) before[name] = read_bytes(disk.file(name));

    for (const QString& output : outputs) {
        SCOPED_TRACE(output.toStdString());
        const CliRun r = run(output);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err_text().contains(QStringLiteral("No queda espacio en el disco"))) << r.err_text().toStdString();
        // For a shapefile the error names the polygons member, the file actually opened, not the
        // path given after -o.
        const QString named = output.endsWith(QLatin1String(".shp")) ? disk.file(QStringLiteral("parcela_polygons.shp"))
                                                                      : output;
        EXPECT_TRUE(r.err_text().contains(named)) << r.err_text().toStdString();
        // No "escrito:" line, so a failed write is never also reported as written.
        EXPECT_FALSE(r.err_text().contains(QStringLiteral("escrito:"))) << r.err_text().toStdString();
    }
    QMap<QString, QByteArray> after;
    for (const QString& name : QDir(disk.path()).entryList(QDir::Files)) after[name] = read_bytes(disk.file(name));
    EXPECT_EQ(after, before);
}

// A missing input and a missing output folder are each exit code 1 with a Spanish message.
TEST(CliExport, MissingInputAndMissingOutputFolder) {
    QTemporaryDir dir;
    const CliRun missing = run_cli(QStringList{"export", dir.filePath(QStringLiteral("no.kml")), "-o",
                                               dir.filePath(QStringLiteral("x.shp"))} + kZone18);
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err_text().contains(QStringLiteral("no existe el archivo de entrada"))) << missing.err_text().toStdString();

    const CliRun folder = run_cli(QStringList{"export", cli_fixture("utm_18n.csv"), "-o",
                                              dir.filePath(QStringLiteral("no/x.kml"))} + kZone18);
    EXPECT_EQ(folder.code, 1);
    EXPECT_TRUE(folder.err_text().contains(QStringLiteral("La carpeta de salida no existe"))) << folder.err_text().toStdString();
    // The missing folder is reported, not created.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
}

TEST(CliMeasureFiles, KmlPolygonMeasuredInItsOwnZone) {
    QTemporaryDir dir;
    const QString kml = dir.filePath(QStringLiteral("cuadro.kml"));
    // The 100 m square of zone 18 north, written by the tool itself.
    const CliRun w = run_cli(QStringList{"export", "--geometry", "polygon", cli_fixture("utm_18n.csv"), "-o", kml} + kZone18);
    ASSERT_EQ(w.code, 0) << w.err_text().toStdString();
    const CliRun m = run_cli({"measure", kml});
    EXPECT_EQ(m.code, 0) << m.err_text().toStdString();
    const QStringList lines = m.out_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three lines in order: distance, area, perimeter.
    ASSERT_EQ(lines.size(), 3);
    // Six-decimal degrees and the table's two decimals move the corners by centimetres.
    const auto metres = [](const QString& line) {
        // The figure in parentheses before " m" is taken, thousands commas removed; -1 when the
        // line has none. For the area line "(10,000.00 m²)" gives 10000.
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\(([\\d,.]+) m")).match(line);
        return match.hasMatch() ? match.captured(1).remove(QLatin1Char(',')).toDouble() : -1.0;
    };
    EXPECT_NEAR(metres(lines[1]), 10000.0, 3.0) << lines[1].toStdString();
    EXPECT_NEAR(metres(lines[2]), 400.0, 0.1) << lines[2].toStdString();
    // The distance runs along the square's vertices without closing it: three sides of 100 m, 300
    // m.
    EXPECT_NEAR(metres(lines[0]), 300.0, 0.1) << lines[0].toStdString();
    EXPECT_TRUE(m.err_text().contains(QStringLiteral("zona UTM 18 Norte"))) << m.err_text().toStdString();
}

// The zone is the one of the data's centre, also across 180°, where the mean of the
// longitudes lies on the other side of the Earth.
TEST(CliMeasureFiles, KmlAcrossTheAntimeridianTakesTheZoneOfItsCentre) {
    REQUIRE_PROGRAM("Planimeter");
    QTemporaryDir dir;
    const QString kml = dir.filePath(QStringLiteral("taveuni.kml"));
    // The corners lie 0.0005° either side of 180°, a ring about 0.001° wide that crosses the
    // antimeridian.
    const QByteArray ring = "179.9995,-17.0 -179.9995,-17.0 -179.9995,-17.0009 179.9995,-17.0009 179.9995,-17.0";
    ASSERT_TRUE(write_bytes(kml, "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><name>1</name><Polygon>"
                                 "<outerBoundaryIs><LinearRing><coordinates>" + ring +
                                     "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></kml>"));
    const CliRun m = run_cli({"measure", kml});
    EXPECT_EQ(m.code, 0) << m.err_text().toStdString();
    EXPECT_TRUE(m.err_text().contains(QStringLiteral("zona UTM 1 Sur, la del centro de los datos"))) << m.err_text().toStdString();
    // The peer reads "lat lon" lines with precision 3; its third output figure is taken as the
    // area, made positive because its sign depends on the ring's orientation.
    const CliRun peer = run_program(QStringLiteral("Planimeter"), {"-p", "3"},
                                    "-17.0 179.9995\n-17.0 -179.9995\n-17.0009 -179.9995\n-17.0009 179.9995\n");
    const QList<QByteArray> figures = peer.out.simplified().split(' ');
    ASSERT_EQ(figures.size(), 3);
    const double area = std::abs(figures[2].toDouble());
    const QRegularExpressionMatch shown =
        QRegularExpression(QStringLiteral("Área: .*\\(([\\d,.]+) m²\\)")).match(m.out_text());
    ASSERT_TRUE(shown.hasMatch()) << m.out_text().toStdString();
    // Planar in zone 1, 3° from its central meridian: the grid's scale, a few parts in a thousand.
    EXPECT_NEAR(shown.captured(1).remove(QLatin1Char(',')).toDouble(), area, area * 0.003);
}

// Shapefiles are read in the system of their .prj: a Lambert without an EPSG code
// through its WKT; a .prj that does not read is an error, not a missing .prj.
TEST(CliInfo, ShapefileInItsOwnReferenceSystem) {
    REQUIRE_PROGRAM("cs2cs");
    const QString shp = QStringLiteral(TERRAVANT_FIXTURES "/io/shp/hitos_lambert_local.shp");
    QFile prj(QStringLiteral(TERRAVANT_FIXTURES "/io/shp/hitos_lambert_local.prj"));
    ASSERT_TRUE(prj.open(QIODevice::ReadOnly));
    // cs2cs converts two points from the .prj's own WKT to EPSG:4326 with six decimals; its output
    // order is the one given on the next line.
    const CliRun peer = run_program(QStringLiteral("cs2cs"), {"-f", "%.6f", QString::fromUtf8(prj.readAll()), "EPSG:4326"},
                                    "203250.0 297790.0\n203400.5 297650.25\n");
    const QList<QByteArray> p = peer.out.simplified().split(' ');  // lat lon z lat lon z
    ASSERT_EQ(p.size(), 6) << peer.out.toStdString();

    const CliRun info = run_cli({"info", shp});
    EXPECT_EQ(info.code, 0) << info.err_text().toStdString();
    const QString out = info.out_text();
    EXPECT_TRUE(out.contains(QStringLiteral("Sistema de referencia: Lambert Cusco local (sin código EPSG)"))) << out.toStdString();
    // Besides the .prj's system, the listing also names UTM zone 19 south.
    EXPECT_TRUE(out.contains(QStringLiteral("(UTM zona 19 Sur)"))) << out.toStdString();
    // The two points are taken as the extent's corners: the second lies east and south of the
    // first, so X runs from the first's longitude to the second's, and Y from the second's
    // latitude to the first's.
    const QString lonlat = QStringLiteral("Extensión (lon/lat): X %1 .. %2, Y %3 .. %4")
                               .arg(QString::fromLatin1(p[1]), QString::fromLatin1(p[4]), QString::fromLatin1(p[3]),
                                    QString::fromLatin1(p[0]));
    EXPECT_TRUE(out.contains(lonlat)) << out.toStdString() << "\nexpected: " << lonlat.toStdString();

    // A .prj that does not read fails the run with exit code 1 and is reported as a bad .prj, not
    // as a missing one.
    const CliRun garbage = run_cli({"info", QStringLiteral(TERRAVANT_FIXTURES "/io/shp/not_wkt.shp")});
    EXPECT_EQ(garbage.code, 1);
    EXPECT_TRUE(garbage.err_text().contains(QStringLiteral("El archivo .prj de "))) << garbage.err_text().toStdString();
    EXPECT_FALSE(garbage.err_text().contains(QStringLiteral("sin archivo .prj")));
}

}  // namespace

// The deliverables for CAD and GPS from the same command: the grid in DXF, degrees in
// GeoJSON and GPX.
TEST(CliExport, DxfGeoJsonAndGpxFromAKml) {
    REQUIRE_PROGRAM("ogrinfo");
    QTemporaryDir dir;
    const QString kml = dir.filePath(QStringLiteral("lote.kml"));
    ASSERT_TRUE(write_bytes(kml, R"(<?xml version="1.0"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Placemark><name>7</name><Polygon><outerBoundaryIs><LinearRing><coordinates>-75,18 -74.99,18 -74.99,18.01 -75,18</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>
<Placemark><name>9</name><Point><coordinates>-74.995,18.005,0</coordinates></Point></Placemark>
</Document></kml>)"));
    // One command for all three deliverables; the writer is chosen by the output extension.
    for (const char* ext : {"dxf", "geojson", "gpx"}) {
        SCOPED_TRACE(ext);
        const QString out = dir.filePath(QStringLiteral("lote.%1").arg(QLatin1String(ext)));
        const CliRun r = run_cli(QStringList{"export", kml, "-o", out} + kZone18);
        ASSERT_EQ(r.code, 0) << r.err_text().toStdString();
        const QString listing = ogrinfo(out);
        if (QLatin1String(ext) == QLatin1String("dxf")) {
            // DXF puts the polygons on the "Poligonos" layer and writes the point's name, 9, as
            // text.
            EXPECT_TRUE(listing.contains(QStringLiteral("Layer (String) = Poligonos")));
            EXPECT_TRUE(listing.contains(QStringLiteral("Text (String) = 9")));
            // Grid metres of zone 18 north, not degrees.
            EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("LINESTRING \\(500000\\.\\d+ 19"))))
                << listing.toStdString();
        } else {
            // GeoJSON and GPX keep the KML's degrees unchanged.
            EXPECT_TRUE(listing.contains(QStringLiteral("POINT (-74.995 18.005)"))) << listing.toStdString();
        }
    }
    const CliRun refused = run_cli(QStringList{"export", kml, "-o", dir.filePath(QStringLiteral("lote.dwg"))} + kZone18);
    // An unsupported extension is exit code 2, unlike the code 1 of runs that fail, and the
    // message names the accepted extensions.
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err_text().contains(QStringLiteral(".dxf, .geojson o .gpx"))) << refused.err_text().toStdString();
}
