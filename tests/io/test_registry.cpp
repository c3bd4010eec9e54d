// The table of formats: which format a path is, what can be read and written, and the
// reading and writing dispatched through it.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/exceptions.h"
#include "io/registry.h"
#include "io_helpers.h"
#include "utils/proj.h"

namespace {

using terravant::core::CoordinateManager;
using terravant::core::Feature;
using terravant::io::FormatId;
namespace io = terravant::io;

// One row of the path table: the text given, the lowercase extension extension_of must return
// (empty when there is none), and the format format_of must find, or nullopt when it must return
// null.
struct PathCase {
    const char* path;
    const char* extension;
    std::optional<FormatId> format;
};

// Each path is checked three ways that must agree: the extension text, the registry entry, and
// is_format for each listed id, which must hold for the id found and for no other, and for none
// when no format is expected.
TEST(FormatRegistry, FormatOfAPathByItsExtensionInAnyCase) {
    const PathCase cases[] = {
        {"plano.kml", ".kml", FormatId::Kml},
        {"PLANO.KML", ".kml", FormatId::Kml},
        {"datos/Plano.Kmz", ".kmz", FormatId::Kmz},
        {"x.Shp", ".shp", FormatId::Shapefile},
        {"/tmp/lote.SHP", ".shp", FormatId::Shapefile},
        {"puntos.csv", ".csv", FormatId::Csv},
        {"PUNTOS.TXT", ".txt", FormatId::Csv},
        {"v1.2/puntos.csv", ".csv", FormatId::Csv},
        // Not a format of ours, or no extension at all.
        {"plano.DXF", ".dxf", FormatId::Dxf},
        {"plano.dwg", ".dwg", std::nullopt},
        {"plano.kml.bak", ".bak", std::nullopt},
        {"carpeta.kml/plano", "", std::nullopt},
        {"sin_extension", "", std::nullopt},
        {".KML", "", std::nullopt},  // a hidden file's name, not an extension
        {"..kmz", "", std::nullopt},
        {"-", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(io::extension_of(path), QString::fromUtf8(c.extension));
        const io::Format* format = io::format_of(path);
        // Asserting presence first keeps the dereference of c.format on the next line from running
        // on an empty optional.
        ASSERT_EQ(format != nullptr, c.format.has_value());
        if (format) EXPECT_EQ(format->id, *c.format);
        // Comparing an optional with an id is false when the optional is empty, so a path with no
        // format expects is_format to refuse every id in this list.
        for (FormatId id : {FormatId::Kml, FormatId::Kmz, FormatId::Shapefile, FormatId::Csv, FormatId::Dxf})
            EXPECT_EQ(io::is_format(path, id), c.format == id);
    }
}

// The registry is checked position by position, so its entries must stay in this order and keep
// these names and read/write flags.
TEST(FormatRegistry, WhatIsReadAndWhatIsWritten) {
    struct Expected {
        FormatId id;
        const char* name;
        bool readable;
        bool writable;
    };
    const Expected expected[] = {
        {FormatId::Kml, "KML", true, true},
        {FormatId::Kmz, "KMZ", true, true},
        {FormatId::Shapefile, "ESRI Shapefile", true, true},
        {FormatId::Csv, "CSV", true, false},  // the table's CSV has a writer of its own
        {FormatId::Dxf, "DXF", false, true},
        {FormatId::GeoJson, "GeoJSON", false, true},
        {FormatId::Gpx, "GPX", false, true},
    };
    // The count guards the index loop below: formats() must hold exactly these seven entries.
    ASSERT_EQ(io::formats().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const io::Format& f = io::formats()[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(f.id, expected[i].id);
        EXPECT_EQ(f.name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(f.readable, expected[i].readable);
        EXPECT_EQ(f.writable, expected[i].writable);
    }
    // Four entries above are readable (KML, KMZ, Shapefile, CSV); writable_extensions lists the
    // six writable ones in table order, CSV left out.
    EXPECT_EQ(io::readable_formats().size(), 4u);
    EXPECT_EQ(io::writable_extensions(), (QStringList{".kml", ".kmz", ".shp", ".dxf", ".geojson", ".gpx"}));

    // The dialogs' filters, as the window has always shown them.
    EXPECT_EQ(io::open_filter(), QStringLiteral("Archivos KML/KMZ (*.kml *.kmz);;Archivos Shapefile (*.shp);;"
                                                "Archivos de Coordenadas (*.csv *.txt);;Todos los archivos (*)"));
    // The save filter has one entry per writable format, in the same order as writable_extensions,
    // while the open filter groups KML with KMZ, lists CSV with .txt, and ends with a catch-all.
    EXPECT_EQ(io::save_filter(),
              QStringLiteral("Archivos KML (*.kml);;Archivos KMZ (*.kmz);;Archivos Shapefile (*.shp);;"
                             "Dibujo DXF (CAD) (*.dxf);;Archivos GeoJSON (*.geojson);;Archivos GPX (GPS) (*.gpx)"));
}

// A clockwise parcel (as shapefiles store outer rings) in UTM 18 south, with its corners
// as points and its edge as a line.
std::vector<Feature> parcel() {
    // The features are built in zone 18 south, the system later compared as EPSG:32718: ids 1 to 4
    // are the corner points, 5 the open line and 6 the polygon over the same four corners.
    CoordinateManager m(QStringLiteral("Sur"), 18);
    const terravant::core::CoordList ring = {
        {276000.12, 8666000.34}, {275999.99, 8666100.01}, {276104.75, 8666098.5}, {276105.5, 8666001.25}};
    for (int i = 0; i < 4; ++i) m.add_feature(i + 1, QStringLiteral("Punto"), terravant::core::CoordList{ring[i]});
    m.add_feature(5, QStringLiteral("Polilínea"), ring);
    m.add_feature(6, QStringLiteral("Polígono"), ring);
    return m.get_features();
}

// Longitude and latitude of every vertex of the features of `type` (any case), in
// order, a polygon's closing vertex dropped.
std::vector<terravant::core::Coord> lonlat_of(const std::vector<Feature>& features, const QString& crs,
                                              const QString& type) {
    std::vector<double> xs, ys;
    for (const Feature& f : features) {
        if (terravant::core::geometry_kind_name(f.type) != type) continue;
        auto list = f.points();
        // A closed polygon comes back with its first vertex repeated; dropping it lets written and
        // read lists compare vertex by vertex. A lone point is its own front and back, so the size
        // check keeps it, while a four-corner ring closed to five loses its fifth.
        if (list.size() > 3 && list.front() == list.back()) list.pop_back();
        for (const auto& c : list) {
            xs.push_back(c.x);
            ys.push_back(c.y);
        }
    }
    // The result is read back from xs and ys after this call, and any point that failed to convert
    // fails the test.
    const auto result = terravant::utils::convert_points(crs, 4326, xs, ys);
    EXPECT_EQ(result.failure_count, 0u);
    std::vector<terravant::core::Coord> out;
    for (std::size_t i = 0; i < xs.size(); ++i) out.push_back({xs[i], ys[i]});
    return out;
}

// Each format that is both written and read gets the parcel and reads it back; vertices are
// compared in longitude and latitude, so a KML in EPSG:4326 and a shapefile in EPSG:32718 meet on
// the same ground within 1e-6 degrees.
TEST(FormatRegistry, EveryWritableFormatReadsBackTheSameVertices) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<Feature> written = parcel();
    struct Case {
        const char* name;
        FormatId format;
        const char* crs;  // the system the reader reports
    };
    const Case cases[] = {
        {"parcela.KML", FormatId::Kml, "EPSG:4326"},
        {"parcela.kmz", FormatId::Kmz, "EPSG:4326"},
        {"parcela.Shp", FormatId::Shapefile, "EPSG:32718"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(dir.path()).filePath(QString::fromUtf8(c.name));
        // The zone given is 18 south, the same one parcel() used; failed lists what could not be
        // written and must stay empty.
        const terravant::exporters::ShapefileExport result = io::write(written, terravant::core::UtmZone{18, true}, path);
        EXPECT_TRUE(result.failed.isEmpty());

        // A shapefile name stands for one set per kind of geometry.
        const QStringList files = c.format == FormatId::Shapefile
                                      ? terravant::exporters::ShapefileExporter::set_paths(written, path)
                                      : QStringList{path};
        // Points, lines and polygons go to separate sets, so the shapefile case must report three
        // written files and the loop below reads each path from set_paths.
        if (c.format == FormatId::Shapefile) EXPECT_EQ(result.written.size(), 3);
        std::vector<Feature> read;
        for (const QString& file : files) {
            ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
            io::ReadResult r = io::read(file);
            ASSERT_NE(r.format, nullptr);
            EXPECT_EQ(r.format->id, c.format);
            ASSERT_TRUE(r.crs.has_value());
            EXPECT_EQ(r.crs->definition(), QString::fromUtf8(c.crs));
            // rows belongs to CSV tables only; a geometry reader must leave it empty.
            EXPECT_TRUE(r.rows.empty());
            read.insert(read.end(), r.features.begin(), r.features.end());
        }
        for (const QString type : {QStringLiteral("Punto"), QStringLiteral("Polilínea"), QStringLiteral("Polígono")}) {
            SCOPED_TRACE(type.toStdString());
            // want comes from the UTM 18 south values that were written and got from whatever
            // system the reader reported, so a wrongly reported system shows up as moved vertices.
            const auto want = lonlat_of(written, QStringLiteral("EPSG:32718"), type);
            const auto got = lonlat_of(read, QString::fromUtf8(c.crs), type);
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_NEAR(got[i].x, want[i].x, 1e-6) << i;
                EXPECT_NEAR(got[i].y, want[i].y, 1e-6) << i;
            }
        }
    }
}

TEST(FormatRegistry, ACsvIsReadAsTheTablesRowsWithoutASystem) {
    const io::ReadResult r = io::read(terravant::test::fixture(QStringLiteral("csv/export_utm.csv")));
    ASSERT_NE(r.format, nullptr);
    EXPECT_EQ(r.format->id, FormatId::Csv);
    EXPECT_FALSE(r.crs.has_value());
    // ID, X, Y after one header record; the trailing row with an ID only is kept as text.
    ASSERT_GE(r.rows.size(), 4u);
    EXPECT_EQ(r.rows[0].id_text, QStringLiteral("1"));
    EXPECT_EQ(r.rows[1].x_text, QStringLiteral("500100.50"));
    EXPECT_EQ(r.rows[2].y_text, QStringLiteral("3999800.75"));
    EXPECT_EQ(r.rows[3].id_text, QStringLiteral("4"));
    EXPECT_TRUE(r.rows[3].x_text.isEmpty());
    // Only the three rows with both coordinates become features; the fourth stays a row with an
    // empty X text.
    ASSERT_EQ(r.features.size(), 3u);
    // The feature keeps the file's own numbers, with no system attached to the result.
    EXPECT_DOUBLE_EQ(r.features[0].points()[0].x, 500000.0);
    EXPECT_DOUBLE_EQ(r.features[0].points()[0].y, 4000000.0);
}

// DXF has a writer but no reader in the table, so reading one throws FileImportError; the write
// loop covers an extension with no entry, the read-only CSV, and a path without extension, each
// throwing FileExportError whose text quotes extension_of, which is empty for the last.
TEST(FormatRegistry, FormatsWithoutAReaderOrWriterAreRefusedWithTheWindowsTexts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dxf = QDir(dir.path()).filePath(QStringLiteral("plano.DXF"));
    // The file exists and has content, so the refusal tested is the one for its format.
    terravant::test::write_bytes(dxf, "0\nSECTION\n");
    try {
        io::read(dxf);
        ADD_FAILURE() << "a DXF was read";
    } catch (const terravant::core::FileImportError& e) {
        EXPECT_EQ(e.message, QStringLiteral("La importación del formato de archivo '.dxf' aún no está implementada."));
    }

    for (const char* name : {"plano.dwg", "tabla.csv", "sin_extension"}) {
        SCOPED_TRACE(name);
        const QString path = QDir(dir.path()).filePath(QString::fromUtf8(name));
        try {
            io::write(parcel(), terravant::core::UtmZone{18, true}, path);
            ADD_FAILURE() << "written";
        } catch (const terravant::core::FileExportError& e) {
            EXPECT_EQ(e.message, QStringLiteral("La exportación al formato '%1' aún no está implementada.")
                                     .arg(io::extension_of(path)));
        }
        // A refused write must not leave even an empty file at the path.
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

}  // namespace
