// The shapefile reader on files written by ogr2ogr and on broken sets.
#include "core/exceptions.h"
#include "importers/shapefile_importer.h"
#include "io_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <shapefil.h>
#include <algorithm>

using namespace terravant;
using importers::ShapefileImporter;
using importers::ShapefileImportResult;
using test::fixture;

namespace {

// Every vertex of the outer rings / lines / points of a hand-written GeoJSON, sorted.
core::CoordList geojson_vertices(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    core::CoordList out;
    // Only the first two numbers of a position are taken, so any third coordinate is ignored.
    auto add = [&](const QJsonArray& p) { out.push_back({p[0].toDouble(), p[1].toDouble()}); };
    for (const QJsonValue& feature : QJsonDocument::fromJson(f.readAll()).object()["features"].toArray()) {
        const QJsonObject g = feature.toObject()["geometry"].toObject();
        const QString type = g["type"].toString();
        const QJsonArray c = g["coordinates"].toArray();
        // A polygon contributes ring 0 only, its outer ring; line and multipoint coordinates are
        // flat arrays of positions, read by the last branch.
        if (type == "Point") add(c);
        else if (type == "Polygon") for (const QJsonValue& p : c[0].toArray()) add(p.toArray());
        else for (const QJsonValue& p : c) add(p.toArray());
    }
    // Sorting by x and then y makes the comparison independent of feature and vertex order;
    // duplicates, such as a ring's repeated closing vertex, stay in the list.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    return out;
}

core::CoordList all_vertices(const ShapefileImportResult& r) {
    core::CoordList out;
    // Vertices of every feature are flattened whatever their geometry type, then sorted the same
    // way as geojson_vertices.
    for (const core::Feature& f : r.features) out.insert(out.end(), f.points().begin(), f.points().end());
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    return out;
}

// What GDAL makes of a .prj: "EPSG:{code}" when it finds one, else the .prj's own text
// (the reader then keeps the WKT).
std::optional<core::ReferenceSystem> gdal_reference(const QString& prj) {
    // No .prj means no system, the same nullopt the reader must return.
    if (!QFile::exists(prj)) return std::nullopt;
    QProcess process;
    // gdalsrsinfo -e prints the EPSG code it identifies on its first output line; the check below
    // treats "EPSG:-1" as no match.
    process.start(QStringLiteral("gdalsrsinfo"), {QStringLiteral("-e"), prj});
    // Waits up to 60 seconds; a missing program fails this expectation with the hint.
    EXPECT_TRUE(process.waitForFinished(60000)) << "gdalsrsinfo (scripts/install-deps.sh installs it)";
    const QString code = QString::fromUtf8(process.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), 0, 0);
    if (code.startsWith(QLatin1String("EPSG:")) && code != QLatin1String("EPSG:-1"))
        return core::reference_system_from_text(code);
    QFile f(prj);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    // With no code found, the expected system is built from the .prj's trimmed text, the WKT the
    // reader keeps.
    return core::ReferenceSystem::from_wkt(QString::fromUtf8(f.readAll()).trimmed());
}

// Returns the string "<missing>" rather than an empty QVariant, so a failed comparison shows a
// readable value.
QVariant attribute(const core::Feature& f, const QString& name) {
    for (const auto& [key, value] : f.attributes)
        if (key == name) return value;
    return QVariant(QStringLiteral("<missing>"));
}

}  // namespace

// Values as stored, tagged with the system of the .prj as GDAL reads it: an EPSG code
// when there is one, else the WKT itself.
TEST(ShapefileImporter, FilesFromOgr2ogrGiveBackTheirSourceVerticesAndSystem) {
    // crs is what the reader must report; a value starting with PROJCS is a prefix of the expected
    // WKT and is checked by prefix only.
    struct Case {
        const char* name;
        const char* type;
        std::optional<QString> crs;  // as the reader tags it
        size_t features;
    };
    const QString lambert_local = QStringLiteral("PROJCS[\"Lambert Cusco local\"");
    const std::vector<Case> cases = {
        {"points_4326", "punto", QStringLiteral("EPSG:4326"), 2},
        {"polygon_32618", "polígono", QStringLiteral("EPSG:32618"), 2},  // ESRI-style .prj
        {"lote_32718", "polígono", QStringLiteral("EPSG:32718"), 1},
        {"lote_psad56", "punto", QStringLiteral("EPSG:24878"), 2},
        {"via_lambert93", "polilínea", QStringLiteral("EPSG:2154"), 1},
        {"hitos_lambert_local", "punto", lambert_local, 2},
        {"lines_3857", "polilínea", QStringLiteral("EPSG:3857"), 1},
        {"multipoint", "punto", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shp = fixture(QStringLiteral("shp/%1.shp").arg(c.name));
        const ShapefileImportResult r = ShapefileImporter::import_file(shp);
        // Reader and GDAL must agree in every case, independently of the hand-written value
        // checked below.
        EXPECT_EQ(r.crs, gdal_reference(fixture(QStringLiteral("shp/%1.prj").arg(c.name))));
        if (c.crs && c.crs->startsWith(QLatin1String("PROJCS"))) {
            ASSERT_TRUE(r.crs.has_value());
            // A WKT with no EPSG code gives no epsg_code, and its text must begin with the
            // expected prefix.
            EXPECT_FALSE(r.crs->epsg_code().has_value());
            EXPECT_TRUE(r.crs->wkt().startsWith(*c.crs)) << r.crs->wkt().toStdString();
        } else {
            EXPECT_EQ(r.crs, c.crs ? core::reference_system_from_text(*c.crs) : std::nullopt);
        }
        ASSERT_EQ(r.features.size(), c.features);
        // The lowercased display name must match case names such as "polígono".
        for (const core::Feature& f : r.features) EXPECT_EQ(core::geometry_kind_name(f.type).toLower(), QString::fromUtf8(c.type));
        const core::CoordList expected = geojson_vertices(fixture(QStringLiteral("shp/%1.geojson").arg(c.name)));
        const core::CoordList got = all_vertices(r);
        // Both lists are sorted, so matching sizes let the vertices be paired index by index
        // within 1e-7.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, expected[i].x, 1e-7);
            EXPECT_NEAR(got[i].y, expected[i].y, 1e-7);
        }
    }
}

TEST(ShapefileImporter, RecordsIdsAttributesAndParts) {
    const ShapefileImportResult points = ShapefileImporter::import_file(fixture("shp/points_4326.shp"));
    ASSERT_EQ(points.features.size(), 2u);
    EXPECT_EQ(points.features[0].id, 1);
    // Ids are one-based record numbers while the warning counts from zero: the second record
    // (index 1) is a null shape reported as feature 1, so the next record keeps id 3.
    EXPECT_EQ(points.features[1].id, 3);  // the null shape keeps its number
    EXPECT_TRUE(points.warnings.contains(QStringLiteral("Skipping feature 1: no valid coordinates")));
    EXPECT_EQ(attribute(points.features[0], "nombre").toString(), QStringLiteral("Hito Ñandú"));
    EXPECT_EQ(attribute(points.features[0], "cota").toDouble(), 2640.5);
    EXPECT_EQ(attribute(points.features[1], "num").toLongLong(), 14);

    const ShapefileImportResult polygons = ShapefileImporter::import_file(fixture("shp/polygon_32618.shp"));
    ASSERT_EQ(polygons.features.size(), 2u);
    // Five vertices: four corners plus the first one repeated.
    EXPECT_EQ(polygons.features[0].points().size(), 5u);  // outer ring only, stored closed
    EXPECT_EQ(polygons.features[0].points().front(), polygons.features[0].points().back());
    EXPECT_EQ(polygons.features[1].points().size(), 4u);
    // The warning appears once, for the one polygon with more than one part.
    EXPECT_EQ(polygons.warnings.count(QStringLiteral("Multi-part geometry detected, using first part only")), 1);
    EXPECT_EQ(attribute(polygons.features[1], "lote").toString(), QStringLiteral("B"));

    const ShapefileImportResult multipoint = ShapefileImporter::import_file(fixture("shp/multipoint.shp"));
    EXPECT_EQ(multipoint.features.at(0).points().size(), 3u);
    // The warning is this prefix followed by the expected .prj path.
    EXPECT_TRUE(multipoint.warnings.join('\n').contains("No .prj file found: "));
}

// Each set has a missing or damaged piece, yet the import returns the geometries it could read and
// one warning for the damage.
TEST(ShapefileImporter, MissingOrBrokenCompanionsThatStillImport) {
    const ShapefileImportResult no_dbf = ShapefileImporter::import_file(fixture("shp/missing_dbf.shp"));
    EXPECT_EQ(no_dbf.features.size(), 2u);
    for (const core::Feature& f : no_dbf.features) EXPECT_TRUE(f.attributes.isEmpty());
    EXPECT_EQ(no_dbf.warnings.filter("Missing .dbf file: ").size(), 1);

    const ShapefileImportResult part = ShapefileImporter::import_file(fixture("shp/part_start.shp"));
    ASSERT_EQ(part.features.size(), 1u);
    // Record 0 is dropped, so the one feature kept is record 1 and carries id 2.
    EXPECT_EQ(part.features[0].id, 2);
    EXPECT_EQ(part.warnings.filter("Error processing feature 0: ").size(), 1);

    const ShapefileImportResult cut_shp = ShapefileImporter::import_file(fixture("shp/truncated_shp.shp"));
    ASSERT_EQ(cut_shp.features.size(), 1u);
    EXPECT_EQ(cut_shp.warnings.filter("Error processing feature 1: ").size(), 1);

    const ShapefileImportResult cut_dbf = ShapefileImporter::import_file(fixture("shp/truncated_dbf.shp"));
    EXPECT_EQ(cut_dbf.features.size(), 2u);
    // Both geometries are still read; only their attributes are affected, with one warning.
    EXPECT_EQ(cut_dbf.warnings.filter("Truncated .dbf file: ").size(), 1);
}

// Each call must throw FileImportError whose text contains every listed word; the "shp" case
// passes the fixtures folder itself rather than a file.
TEST(ShapefileImporter, RefusedFilesNameTheFile) {
    struct Case {
        const char* file;
        QStringList words;
    };
    const std::vector<Case> cases = {
        {"shp/no_such.shp", {"Archivo no encontrado: ", "no_such.shp", "El archivo .shp no existe"}},
        {"shp/missing_shx.shp", {"No se pudo leer el archivo shapefile", "missing_shx.shx"}},
        {"shp/type31.shp", {"Tipo de geometría no soportado: 31", "El shapefile contiene geometrías de tipo 31 que no son compatibles"}},
        {"shp/bad_dbf.shp", {"No se pudo leer el archivo shapefile", "bad_dbf.dbf", "longitud de registro", "no coincide"}},
        {"shp/truncated_shx.shp", {"No se pudo leer el archivo shapefile", "truncated_shx.shp"}},
        {"shp/zero.shp", {"No se pudo leer el archivo shapefile", "zero.shp"}},
        {"shp", {"No se pudo leer el archivo shapefile", "carpeta"}},
        // Read as "no .prj", its values would land wherever the table's system is.
        {"shp/not_wkt.shp", {"El archivo .prj de ", "not_wkt.shp", " no se puede leer: ", "Texto de proyección no válido"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FAILS_WITH(ShapefileImporter::import_file(fixture(c.file)), core::FileImportError, c.words);
    }
}

TEST(ShapefileImporter, OnlyEmptyShapesIsAnError) {
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.filePath("nulls"));
    SHPHandle shp = SHPCreate(base.constData(), SHPT_POINT);
    for (int i = 0; i < 2; ++i) {
        SHPObject* obj = SHPCreateObject(SHPT_NULL, -1, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
        SHPWriteObject(shp, -1, obj);
        // The object has been written out by this point, so it is freed in each pass.
        SHPDestroyObject(obj);
    }
    SHPClose(shp);
    EXPECT_FAILS_WITH(ShapefileImporter::import_file(dir.filePath("nulls.shp")), core::FileImportError,
                      QStringList{"No se encontraron geometrías válidas en el shapefile", "nulls.shp"});
}
