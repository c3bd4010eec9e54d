// The shapefile writer: one set per geometry kind, read back by GDAL's own tools, and
// sets replaced whole or not at all.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "exporters/shapefile_exporter.h"
#include "scratch_mount.h"
#include "write_helpers.h"

namespace terravant::test {
namespace {

using exporters::ShapefileExporter;

// The five files every set consists of, in alphabetical order. The tests below build expected
// listings by joining sets in alphabetical order of their base names, and compare them against a
// name-sorted folder listing (see the sort before the listing check in the saving-twice test).
const QStringList kSetExtensions = {QStringLiteral("cpg"), QStringLiteral("dbf"), QStringLiteral("prj"),
                                    QStringLiteral("shp"), QStringLiteral("shx")};

// Expands a base name into its full set in kSetExtensions order, e.g. "obra_points" gives
// obra_points.cpg, .dbf, .prj, .shp and .shx.
QStringList set_files(const QString& base) {
    QStringList out;
    for (const QString& ext : kSetExtensions) out << base + QLatin1Char('.') + ext;
    return out;
}

// Names and bytes of every file in a folder.
std::map<QString, QByteArray> snapshot(const QString& dir) {
    // Keyed by file name so that map equality catches any file added, removed or changed in
    // content between a before and an after snapshot.
    std::map<QString, QByteArray> out;
    for (const QString& name : files_in(dir)) out[name] = read_bytes(QDir(dir).filePath(name));
    return out;
}

// Each test gets its own fresh temporary folder, which QTemporaryDir removes when the fixture is
// destroyed.
class ShapefileWriter : public ::testing::Test {
protected:
    // Joins a name onto the temporary folder; names with a subfolder such as "borrada/obra.shp"
    // are joined as given.
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// The checks below expect table_features to turn these four vertices into points with ids 1 to 4,
// a line with id 5 and an open polygon with id 6.
const CoordList kSurvey = {{281234.56, 8663210.12}, {281300.01, 8663250.99}, {281410.5, 8663100.25},
                           {281350.75, 8663020.5}};

TEST_F(ShapefileWriter, WritesOneSetPerKindThatGdalReadsBack) {
    // The writer reports each set it publishes on standard output, one line per set.
    const std::string out = captured_stdout([&] {
        ShapefileExporter::export_file(table_features(kSurvey), path("obra.shp"), QStringLiteral("Sur"),
                                       QStringLiteral("18"));
    });
    // Points, then lines, then polygons: the order in which table_features yields the kinds.
    EXPECT_EQ(out, QStringLiteral("Archivo %1 exportado exitosamente.\nArchivo %2 exportado exitosamente.\n"
                                  "Archivo %3 exportado exitosamente.\n")
                       .arg(path("obra_points.shp"), path("obra_linestrings.shp"), path("obra_polygons.shp"))
                       .toStdString());
    // Only the suffixed sets exist, e.g. "obra.shp" becomes obra_points.shp, obra_linestrings.shp
    // and obra_polygons.shp.
    EXPECT_EQ(files_in(dir.path()),
              set_files(QStringLiteral("obra_linestrings")) + set_files(QStringLiteral("obra_points")) +
                  set_files(QStringLiteral("obra_polygons")))
        << "the requested name itself is never written, and no temporary stays";

    // Hemisphere "Sur" with zone "18" gives EPSG 32700 + 18 = 32718; "Norte" uses 32600 + zone, as
    // checked with 32618 further down.
    for (const char* base : {"obra_points", "obra_linestrings", "obra_polygons"}) {
        EXPECT_EQ(gdalsrsinfo_epsg(path(QString::fromLatin1(base) + QStringLiteral(".prj"))),
                  QStringLiteral("EPSG:32718"));
        // Trimmed because the check cares only about the declared encoding name, not any trailing
        // line break.
        EXPECT_EQ(read_bytes(path(QString::fromLatin1(base) + QStringLiteral(".cpg"))).trimmed(), "UTF-8");
    }

    QString raw;
    // The raw ogrinfo text is kept both for failure messages and for the field type check at the
    // end of this block.
    auto points = ogrinfo(path("obra_points.shp"), &raw);
    ASSERT_EQ(points.size(), 1u) << raw.toStdString();
    EXPECT_EQ(points[0].geometry, QStringLiteral("Point"));
    ASSERT_EQ(points[0].feature_count, 4);
    ASSERT_EQ(points[0].features.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // Ids run from 1 to 4, in the order the points were given.
        EXPECT_EQ(points[0].features[i].fields.at(QStringLiteral("id")), QString::number(i + 1));
        ASSERT_EQ(points[0].features[i].xy.size(), 1u);
        // Shapefiles hold doubles, so the vertices must come back equal within a few ULPs, not
        // merely close.
        EXPECT_DOUBLE_EQ(points[0].features[i].xy[0].first, kSurvey[i].x);
        EXPECT_DOUBLE_EQ(points[0].features[i].xy[0].second, kSurvey[i].y);
    }
    // The id attribute must be declared as an integer field, not as text.
    EXPECT_TRUE(raw.contains(QStringLiteral("id: Integer"))) << raw.toStdString();

    auto lines = ogrinfo(path("obra_linestrings.shp"), &raw);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].geometry, QStringLiteral("Line String"));
    ASSERT_EQ(lines[0].features.size(), 1u);
    EXPECT_EQ(lines[0].features[0].fields.at(QStringLiteral("id")), QStringLiteral("5"));
    ASSERT_EQ(lines[0].features[0].xy.size(), 4u);
    // The line keeps the four vertices in order, with no closing vertex added.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(lines[0].features[0].xy[i].second, kSurvey[i].y);

    auto polygons = ogrinfo(path("obra_polygons.shp"), &raw);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].geometry, QStringLiteral("Polygon"));
    ASSERT_EQ(polygons[0].features.size(), 1u);
    EXPECT_EQ(polygons[0].features[0].fields.at(QStringLiteral("id")), QStringLiteral("6"));
    const auto& ring = polygons[0].features[0].xy;
    // The polygon's open ring of four vertices is closed by repeating the first vertex.
    ASSERT_EQ(ring.size(), 5u) << "4 open vertices become a closed ring of 5";
    EXPECT_EQ(ring.front(), ring.back());
}

TEST_F(ShapefileWriter, KindsAreWrittenInTheOrderTheyFirstOccur) {
    const std::string out = captured_stdout([&] {
        // Hemisphere in capitals and the zone as an integer are accepted as well as "Norte" and
        // "18".
        ShapefileExporter::export_file({feature(1, QStringLiteral("Polygon"), {{0, 0}, {10, 0}, {10, 10}, {0, 0}}),
                                        feature(2, QStringLiteral("Point"), {{1, 1}})},
                                       path("o.shp"), QStringLiteral("NORTE"), 18);
    });
    EXPECT_LT(out.find("o_polygons.shp"), out.find("o_points.shp"));
    const auto polygons = ogrinfo(path("o_polygons.shp"));
    ASSERT_EQ(polygons.size(), 1u);
    // A ring whose last vertex already equals its first is not closed a second time: four stays
    // four.
    EXPECT_EQ(polygons[0].features.at(0).xy.size(), 4u) << "a closed list keeps its vertex count";
    // Although the polygon set is written first, the points set gets the same CRS, 32600 + 18.
    EXPECT_EQ(gdalsrsinfo_epsg(path("o_points.prj")), QStringLiteral("EPSG:32618"));
}

TEST_F(ShapefileWriter, FeaturesThatCannotBeWrittenAreSkippedButTheirFileStays) {
    // Each feature breaks a different rule: a point with two vertices, a point with none, a line
    // with one vertex and a polygon with two.
    std::vector<Feature> features = {feature(1, kPunto, {{1, 1}, {2, 2}}), feature(2, kPunto, {}),
                                     feature(3, kPolilinea, {{1, 1}}), feature(4, kPoligono, {{1, 1}, {2, 2}})};
    const std::string out = captured_stdout([&] {
        ShapefileExporter::export_file(features, path("s.shp"), QStringLiteral("Norte"), QStringLiteral("18"));
    });
    // The warnings name the kinds by the writer's names (Point, LineString, Polygon), whatever
    // type text the feature carried.
    EXPECT_NE(out.find("Advertencia: Feature ID 1 tipo 'Point' tiene formato de coordenadas inválido. Se omitirá.\n"),
              std::string::npos);
    EXPECT_NE(out.find("Advertencia: Feature ID 2 tipo 'Point' no tiene coordenadas. Se omitirá.\n"), std::string::npos);
    EXPECT_NE(out.find("Advertencia: Feature ID 3 tipo 'LineString' tiene menos de 2 coordenadas. Se omitirá.\n"),
              std::string::npos);
    EXPECT_NE(out.find("Advertencia: Feature ID 4 tipo 'Polygon' tiene menos de 3 coordenadas. Se omitirá.\n"),
              std::string::npos);
    // Every feature was skipped, yet each kind still gets a set with zero records.
    for (const char* base : {"s_points", "s_linestrings", "s_polygons"}) {
        const auto layers = ogrinfo(path(QString::fromLatin1(base) + QStringLiteral(".shp")));
        ASSERT_EQ(layers.size(), 1u) << base;
        EXPECT_EQ(layers[0].feature_count, 0) << base << ": an empty shapefile still counts as exported";
    }
}

TEST_F(ShapefileWriter, Refusals) {
    // Returns the ValueError's message, or "accepted" when the writer does not throw.
    auto value_message = [&](const std::vector<Feature>& features, const QString& hemisphere, const QString& zone) {
        try {
            ShapefileExporter::export_file(features, path("r.shp"), hemisphere, zone);
        } catch (const core::ValueError& e) {
            return e.message();
        }
        return QStringLiteral("accepted");
    };
    const std::vector<Feature> one = {feature(1, kPunto, {{500000, 0}})};
    // An empty feature list is refused before anything else is checked.
    EXPECT_EQ(value_message({}, QStringLiteral("Norte"), QStringLiteral("18")),
              QStringLiteral("No hay geometrías para exportar."));
    EXPECT_EQ(value_message(one, QStringLiteral("Norte"), QStringLiteral("XYZ")),
              QStringLiteral("Zona UTM inválida: 'XYZ'. Debe ser un número entero."));
    EXPECT_EQ(value_message(one, QStringLiteral("Este"), QStringLiteral("18")),
              QStringLiteral("Hemisferio 'Este' no reconocido. Use 'Norte' o 'Sur'."));
    // Zone 99 in the south gives 32700 + 99 = 32799, which no CRS matches; the library's own error
    // text follows the prefix.
    EXPECT_TRUE(value_message(one, QStringLiteral("Sur"), QStringLiteral("99"))
                    .startsWith(QStringLiteral("No se pudo generar el CRS para EPSG:32799. Error: ")));
    // None of the refusals leaves a file behind.
    EXPECT_TRUE(files_in(dir.path()).isEmpty());
}

TEST_F(ShapefileWriter, GdalMessagesStayOffStandardError) {
    ::testing::internal::CaptureStderr();
    // The same zone 99 refusal, this time watching standard error for GDAL's own error line.
    EXPECT_THROW(ShapefileExporter::export_file({feature(1, kPunto, {{500000, 0}})}, path("r.shp"),
                                                QStringLiteral("Norte"), QStringLiteral("99")),
                 core::ValueError);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("ERROR 1:"), std::string::npos) << err;
}

TEST_F(ShapefileWriter, ZoneSixtyOneIsNotRefused) {
    // Zone 61 north gives 32600 + 61 = 32661; the writer does not cap zones at 60.
    ShapefileExporter::export_file({feature(1, kPunto, {{2000000, 2000000}})}, path("z.shp"),
                                   QStringLiteral("Norte"), QStringLiteral("61"));
    // EPSG:32661 is the polar stereographic grid, which GDAL may name by its twin 5041.
    EXPECT_TRUE(read_bytes(path("z_points.prj")).contains("UPS_North")) << read_bytes(path("z_points.prj")).toStdString();
    EXPECT_EQ(ogrinfo(path("z_points.shp")).size(), 1u);
}

TEST_F(ShapefileWriter, SavingTwiceLeavesOneConsistentSet) {
    ShapefileExporter::export_file(table_features(kSurvey), path("obra.shp"), QStringLiteral("Norte"), 18);
    // Index files another program made for the first set would describe the wrong records.
    write_bytes(path("obra_points.qix"), "stale index");
    write_bytes(path("obra_points.sbn"), "stale index");
    // A name that merely starts with the set's base name is not part of the set and must survive
    // the replacement.
    write_bytes(path("obra_points_notas.txt"), "the user's own file");

    const CoordList two = {{500000, 0}, {500010, 10}};
    ShapefileExporter::export_file({feature(11, kPunto, {two[0]}), feature(12, kPunto, {two[1]})}, path("obra.shp"),
                                   QStringLiteral("Norte"), 18);
    // The stale .qix and .sbn files are gone after the second save, while the user's file remains.
    QStringList expected = set_files(QStringLiteral("obra_linestrings")) + set_files(QStringLiteral("obra_points")) +
                           set_files(QStringLiteral("obra_polygons"));
    expected << QStringLiteral("obra_points_notas.txt");
    expected.sort();
    EXPECT_EQ(files_in(dir.path()), expected);
    const auto layers = ogrinfo(path("obra_points.shp"));
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].features.size(), 2u);
    EXPECT_EQ(layers[0].features[0].fields.at(QStringLiteral("id")), QStringLiteral("11"));
    // The second record carries the second coordinate exactly.
    EXPECT_EQ(layers[0].features[1].xy.at(0), std::make_pair(500010.0, 10.0));
}

TEST_F(ShapefileWriter, ASetThatCannotBeReplacedFailsAloneAndIsReported) {
    ShapefileExporter::export_file(table_features(kSurvey), path("obra.shp"), QStringLiteral("Norte"), 18);
    const auto before = snapshot(dir.path());
    // A folder where the new .dbf would go: the points set cannot be replaced.
    ASSERT_TRUE(QFile::remove(path("obra_points.cpg")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("obra_points.cpg")));
    const CoordList other = {{500000, 0}, {500010, 10}, {500020, 0}};
    exporters::ShapefileExport result;
    captured_stdout([&] {
        result = ShapefileExporter::export_file(table_features(other), path("obra.shp"), QStringLiteral("Norte"), 18);
    });
    // Only the sets that were actually replaced are listed as written.
    EXPECT_EQ(result.written, (QStringList{path("obra_linestrings.shp"), path("obra_polygons.shp")}));
    ASSERT_EQ(result.failed.size(), 1);
    EXPECT_EQ(result.failed[0].first, path("obra_points.shp"));
    EXPECT_TRUE(result.failed[0].second.contains(QStringLiteral("carpeta"))) << result.failed[0].second.toStdString();
    // Every other file of the points set still holds its bytes from the first save; the .cpg is
    // left out because it is now a folder.
    for (const QString& ext : {QStringLiteral("shp"), QStringLiteral("shx"), QStringLiteral("dbf"), QStringLiteral("prj")})
        EXPECT_EQ(read_bytes(path("obra_points.") + ext), before.at(QStringLiteral("obra_points.") + ext)) << ext.toStdString();
    // The new polygon's three open vertices closed into four show that this set was replaced, even
    // though the points set failed.
    EXPECT_EQ(ogrinfo(path("obra_polygons.shp")).at(0).features.at(0).xy.size(), 4u) << "the polygon set was replaced";
    // No temporary file from the failed replacement remains in the folder.
    EXPECT_FALSE(files_in(dir.path()).join(QLatin1Char(' ')).contains(QStringLiteral(".terravant")));
}

TEST_F(ShapefileWriter, AFolderThatIsNotThereFailsWithTheCauseNested) {
    try {
        captured_stdout([&] {
            // The subfolder "borrada" does not exist, so no set can be written.
            ShapefileExporter::export_file(table_features(kSurvey), path("borrada/obra.shp"), QStringLiteral("Norte"),
                                           18);
        });
        FAIL() << "accepted";
    } catch (const core::RuntimeError& e) {
        // The outer error is general; the details are carried by the nested cause.
        EXPECT_EQ(e.message(), QStringLiteral("No se pudo exportar ningún archivo Shapefile."));
        try {
            // Rethrows the nested cause so the inner catch can inspect it, or falls through when
            // there is none.
            std::rethrow_if_nested(e);
            ADD_FAILURE() << "no cause";
        } catch (const core::RuntimeError& cause) {
            EXPECT_TRUE(cause.message().contains(path("borrada"))) << cause.what();
            // Every set that failed, each with its file.
            for (const char* set : {"borrada/obra_points.shp", "borrada/obra_polygons.shp"})
                EXPECT_TRUE(cause.message().contains(path(set) + QStringLiteral(": "))) << cause.what();
        }
    }
    // Nothing is created, not even the missing subfolder.
    EXPECT_TRUE(files_in(dir.path()).isEmpty());
}

TEST_F(ShapefileWriter, CancellingPublishesNothing) {
    ShapefileExporter::export_file({feature(1, kPunto, {{1, 1}})}, path("c.shp"), QStringLiteral("Norte"), 18);
    const auto before = snapshot(dir.path());
    // Twenty thousand points with distinct x values, so the export reports progress more than
    // once.
    CoordList many(20000, Coord{500000, 0});
    for (std::size_t i = 0; i < many.size(); ++i) many[i].x += static_cast<double>(i);
    std::size_t calls = 0;
    EXPECT_THROW(ShapefileExporter::export_file(table_features(many), path("c.shp"), QStringLiteral("Norte"), 18,
                                                [&](std::size_t done, std::size_t total) {
                                                    ++calls;
                                                    EXPECT_LE(done, total);
                                                    // Returning false cancels the export: this lets it
                                                    // run until done reaches half of total, then stops
                                                    // it.
                                                    return done < total / 2;
                                                }),
                 exporters::ExportCancelled);
    // Progress was reported more than once before the cancellation.
    EXPECT_GT(calls, 1u);
    // The set from the first export is left byte for byte as it was.
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(ShapefileWriter, AFullDiskLeavesTheEarlierSetIntact) {
    ScratchMount disk(256);
    // Skips with the mount's own reason wherever the scratch mount cannot be set up.
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    ShapefileExporter::export_file({feature(1, kPunto, {{1, 1}})}, disk.file("f.shp"), QStringLiteral("Norte"), 18);
    const auto before = snapshot(disk.path());
    CoordList many(30000, Coord{500000, 0});  // about 1 MB of records
    for (std::size_t i = 0; i < many.size(); ++i) many[i].y += static_cast<double>(i);
    try {
        captured_stdout([&] {
            ShapefileExporter::export_file(table_features(many), disk.file("f.shp"), QStringLiteral("Norte"), 18);
        });
        FAIL() << "the disk took it all";
    } catch (const core::RuntimeError& e) {
        // The new set does not fit on the small mount, so the export fails as a whole.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se pudo exportar ningún archivo Shapefile"))) << e.what();
    }
    // The earlier set survives the failed write unchanged.
    EXPECT_EQ(snapshot(disk.path()), before);
}

TEST_F(ShapefileWriter, AReadOnlyFolderLeavesTheEarlierSetIntact) {
    ScratchMount disk(1024);
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    ShapefileExporter::export_file({feature(1, kPunto, {{1, 1}})}, disk.file("r.shp"), QStringLiteral("Norte"), 18);
    const auto before = snapshot(disk.path());
    // Once the folder is read-only, the second export must throw and leave the first set
    // untouched.
    ASSERT_TRUE(disk.make_read_only());
    EXPECT_THROW(captured_stdout([&] {
                     ShapefileExporter::export_file({feature(1, kPunto, {{2, 2}})}, disk.file("r.shp"),
                                                    QStringLiteral("Norte"), 18);
                 }),
                 core::RuntimeError);
    EXPECT_EQ(snapshot(disk.path()), before);
}

TEST(ShapefileNames, OutputStem) {
    // Only a trailing ".shp", in any letter case, is stripped. A dot in a folder name or an inner
    // dot stays, and "datos/.shp" is kept whole because nothing would remain before the extension.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("datos/proyecto.shp"), QStringLiteral("datos/proyecto")},
        {QStringLiteral("datos/proyecto"), QStringLiteral("datos/proyecto")},
        {QStringLiteral("datos.v2/obra"), QStringLiteral("datos.v2/obra")},
        {QStringLiteral("datos/obra.final.shp"), QStringLiteral("datos/obra.final")},
        {QStringLiteral("datos/.shp"), QStringLiteral("datos/.shp")},
        {QStringLiteral("año/señal.SHP"), QStringLiteral("año/señal")},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ShapefileExporter::output_stem(in), out) << in.toStdString();
}

}  // namespace
}  // namespace terravant::test
