// The KML and KMZ reader: Google Earth structure, coordinates, hostile XML and archives.
#include "core/exceptions.h"
#include "importers/kml_importer.h"
#include "io_helpers.h"

#include <QTemporaryDir>
#include <cmath>

using namespace terravant;
using importers::KMLImporter;
using importers::KmlImportResult;
using test::fixture;

namespace {

// Reads both .kml and .kmz fixtures through the same call.
KmlImportResult read(const QString& path) { return KMLImporter::import_file(path); }

// Parses bytes in memory under the name mem.kml, which the error messages quote.
KmlImportResult read_text(const QByteArray& kml) { return KMLImporter::import_bytes(kml, QStringLiteral("mem.kml")); }

}  // namespace

TEST(KmlImporter, GoogleEarthNestingAndMultiGeometry) {
    // The plain file and the KMZ hold the same document, so every expectation below must hold for
    // both.
    for (const char* path : {"kml/google_earth.kml", "kml/doc.kmz"}) {
        SCOPED_TRACE(path);
        const KmlImportResult r = read(fixture(path));
        EXPECT_EQ(r.crs, core::ReferenceSystem::wgs84());
        // Four features: the polygon, Vértice A's point, and placemark 7's two.
        ASSERT_EQ(r.features.size(), 4u);
        const core::Feature& polygon = r.features[0];
        EXPECT_EQ(polygon.id, 1);
        EXPECT_EQ(polygon.type, terravant::core::GeometryKind::Polygon);
        ASSERT_EQ(polygon.points().size(), 4u);  // closing vertex dropped, hole ignored
        EXPECT_EQ(polygon.points()[0], (core::Coord{-75.0, 4.0}));
        EXPECT_EQ(polygon.points()[2], (core::Coord{-74.999, 4.001}));
        // "Vértice A" is not an integer: its position among the placemarks.
        EXPECT_EQ(r.features[1].id, 2);
        EXPECT_EQ(r.features[1].type, terravant::core::GeometryKind::Point);
        // The point sits on the polygon's first vertex.
        EXPECT_EQ(r.features[1].points()[0], polygon.points()[0]);
        EXPECT_EQ(r.features[2].id, 7);
        EXPECT_EQ(r.features[2].type, terravant::core::GeometryKind::Polyline);
        EXPECT_EQ(r.features[2].points()[1], (core::Coord{-75.02, 4.02}));
        // Placemark 7's multi-geometry yields two features, a polyline and a point, both under ID
        // 7.
        EXPECT_EQ(r.features[3].id, 7);
        EXPECT_EQ(r.features[3].type, terravant::core::GeometryKind::Point);
        EXPECT_EQ(r.features[3].points()[0], (core::Coord{-75.03, 4.03}));
        EXPECT_TRUE(r.warnings.contains(
            QStringLiteral("Advertencia: Nombre de Placemark 'Vértice A' no es un entero. Usando ID secuencial 2.")));
        EXPECT_TRUE(r.warnings.contains(
            QStringLiteral("Advertencia: Placemark ID 9 no contiene geometría KML soportada. Omitiendo.")));
    }
}

// Degrees as written, wherever on Earth: no zone is involved in reading.
TEST(KmlImporter, CoordinatesComeAsWrittenInAnyZone) {
    struct Case {
        const char* file;
        int id;
        core::Coord first;
        size_t vertices;
    };
    // Cases south of the equator, including a second KMZ, all come back as the degrees written in
    // the file.
    const std::vector<Case> cases = {
        {"kml/plain.kml", 2, {-70.65, -33.45}, 2},
        {"kml/cusco_parcel.kml", 1, {-71.970986, -13.519015}, 4},
        {"kml/other_name.kmz", 2, {-70.65, -33.45}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const KmlImportResult r = read(fixture(c.file));
        ASSERT_EQ(r.features.size(), 1u);
        EXPECT_EQ(r.features[0].id, c.id);
        EXPECT_EQ(r.features[0].points().size(), c.vertices);
        EXPECT_EQ(r.features[0].points()[0], c.first);
        EXPECT_EQ(r.crs, core::ReferenceSystem::wgs84());
    }
}

TEST(KmlImporter, NamespaceRules) {
    // The two placemarks differ only in namespace and one feature results; a root element other
    // than kml is still searched for placemarks.
    const KmlImportResult other_ns = read_text(
        "<kml xmlns='urn:x'><Placemark><Point><coordinates>-75,4</coordinates></Point></Placemark>"
        "<Placemark xmlns=''><Point><coordinates>-75,4</coordinates></Point></Placemark></kml>");
    EXPECT_EQ(other_ns.features.size(), 1u);
    const KmlImportResult other_root =
        read_text("<doc><Placemark><Point><coordinates>-75,4</coordinates></Point></Placemark></doc>");
    EXPECT_EQ(other_root.features.size(), 1u);
}

TEST(KmlImporter, PlacemarkRules) {
    // Seven placemarks, traced: 1 is named " 2 " and kept as ID 2; 2 is a Point with two tuples;
    // 3's ring has three tuples, two once the closing one goes; 4 separates with ", " so every
    // token is malformed; 5 has no coordinates; 6 keeps its Point beside an empty Polygon; 7,
    // named x, has latitude 95.
    const KmlImportResult r = read_text(
        "<kml><Placemark><name> 2 </name><Point><coordinates>-75,4</coordinates></Point></Placemark>"
        "<Placemark><Point><coordinates>-75,4 -75.1,4</coordinates></Point></Placemark>"
        "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>-75,4 -75.1,4 -75,4</coordinates>"
        "</LinearRing></outerBoundaryIs></Polygon></Placemark>"
        "<Placemark><LineString><coordinates>-70.64827, -33.45694, 0</coordinates></LineString></Placemark>"
        "<Placemark><LineString/></Placemark>"
        "<Placemark><Point><coordinates>-75,4</coordinates></Point><Polygon/></Placemark>"
        "<Placemark><name>x</name><LineString><coordinates>-75,95 -75,4</coordinates></LineString></Placemark></kml>");
    ASSERT_EQ(r.features.size(), 2u);
    EXPECT_EQ(r.features[0].id, 2);
    EXPECT_EQ(r.features[1].id, 6);  // position, not a count of features kept
    const QStringList expected = {
        "Advertencia: Feature Punto ID 2 no resultó en 1 coordenada. Omitiendo.",
        "Advertencia: Feature Polígono ID 3 resultó en <3 coordenadas base. Omitiendo.",
        "Advertencia: Coordenada KML malformada o no numérica '-70.64827,' omitida.",
        "Advertencia: Coordenada KML malformada o no numérica '-33.45694,' omitida.",
        "Advertencia: Coordenada KML malformada o no numérica '0' omitida.",
        "Advertencia: No se pudieron parsear coordenadas para Placemark ID 4. Omitiendo.",
        "Advertencia: Geometría en Placemark ID 5 no tiene etiqueta <coordinates> o está vacía. Omitiendo.",
        "Advertencia: Nombre de Placemark 'x' no es un entero. Usando ID secuencial 7.",
    };
    // The range warning for placemark 7 comes last, after the eight listed ones.
    ASSERT_GE(r.warnings.size(), expected.size() + 1);
    for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(r.warnings[i], expected[i]);
    EXPECT_EQ(r.warnings.last(),
              QStringLiteral("Advertencia: Coordenada (-75.0,95.0) fuera de rango para Placemark ID 7: la longitud va "
                             "de -180 a 180 y la latitud de -90 a 90. Omitiendo feature completo."));
}

TEST(KmlImporter, PlacemarkInsideAnotherKeepsDocumentOrder) {
    // Found by fuzzing: a placemark opened inside another's geometry.
    const KmlImportResult r = read_text(
        "<kml><Placemark><name>1</name><LineString><Placemark><name>2</name><Point><coordinates>-75,4</coordinates>"
        "</Point></Placemark><coordinates>-75,4 -75.1,4</coordinates></LineString></Placemark>"
        "<Placemark><name>3</name><Point><coordinates>-75,4<Placemark><name>4</name></Placemark></coordinates>"
        "</Point></Placemark></kml>");
    // Placemark 1 is kept before placemark 2 though 2 closes first, and neither 3, whose
    // coordinates hold a nested placemark, nor the nested 4 yields a feature.
    ASSERT_EQ(r.features.size(), 2u);
    EXPECT_EQ(r.features[0].id, 1);
    EXPECT_EQ(r.features[0].type, terravant::core::GeometryKind::Polyline);
    EXPECT_EQ(r.features[1].id, 2);
    EXPECT_EQ(r.features[1].type, terravant::core::GeometryKind::Point);
}

TEST(KmlImporter, NonFiniteCoordinatesAreLeftOut) {
    // Tuples with nan, inf or overflowing numbers are dropped one by one with a warning quoting
    // each; placemark 2 loses all its tuples and is left out.
    const KmlImportResult r = read(fixture("kml/nonfinite.kml"));
    ASSERT_EQ(r.features.size(), 1u);
    ASSERT_EQ(r.features[0].points().size(), 2u);
    for (const utils::Coord& c : r.features[0].points()) EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
    for (const char* tuple : {"'nan,4'", "'-75.001,inf'", "'-75.002,1e999'", "'NaN,NaN'"})
        EXPECT_TRUE(r.warnings.join('\n').contains(QString::fromLatin1(tuple))) << tuple;
    EXPECT_TRUE(r.warnings.contains(QStringLiteral("Advertencia: No se pudieron parsear coordenadas para Placemark ID 2. Omitiendo.")));
}

TEST(KmlImporter, ParseCoordinatesRingCheck) {
    // A polygon's repeated closing tuple is dropped, 5 tuples giving 4, while a polyline keeps its
    // repeat; any whitespace separates tuples, values past the second are ignored, and empty text
    // gives no coordinates.
    EXPECT_EQ(KMLImporter::_parse_coordinates("1,2 3,4 5,6 7,8 1,2", "Polígono").size(), 4u);
    EXPECT_EQ(KMLImporter::_parse_coordinates("1,2 3,4 1,2", "Polilínea").size(), 3u);
    EXPECT_EQ(KMLImporter::_parse_coordinates(" \t\n1,2,3,9\n\n 3,4 ", "Punto"), (core::CoordList{{1, 2}, {3, 4}}));
    EXPECT_TRUE(KMLImporter::_parse_coordinates("", "Punto").empty());
}

TEST(KmlImporter, MissingFileIsNamed) {
    const QString missing = fixture("kml/no_such.kml");
    // The message carries the full path as given.
    EXPECT_FAILS_WITH(read(missing), core::FileNotFoundError, QStringList{"Archivo no encontrado: " + missing});
}

TEST(KmlImporter, HostileOrBrokenXmlFailsWithFileAndLine) {
    struct Case {
        const char* file;
        QStringList words;
    };
    // Each broken or hostile file names itself: a DTD is refused outright, nesting is capped at
    // 256 levels, and truncated or empty documents report a malformed file.
    const std::vector<Case> cases = {
        {"kml/not_xml.kml", {"Error al parsear el archivo KML: ", "not_xml.kml", "Archivo malformado o no es KML", "línea 1"}},
        {"kml/billion_laughs.kml", {"billion_laughs.kml", "DTD"}},
        {"kml/deep.kml", {"deep.kml", "256 niveles"}},
        {"kml/truncated.kml", {"truncated.kml", "Archivo malformado", "línea"}},
        {"kml/empty.kml", {"empty.kml", "Archivo malformado"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FAILS_WITH(read(fixture(c.file)), core::RuntimeError, c.words);
    }
    // Invalid bytes in text, an undefined entity and a folder path also end in RuntimeError, the
    // last with a message naming a folder.
    EXPECT_FAILS_WITH(read_text(QByteArray("<kml><Placemark><name>\xff\xfe</name></Placemark></kml>")),
                      core::RuntimeError, QStringList{"mem.kml", "línea 1"});
    EXPECT_FAILS_WITH(read_text("<kml><name>&ext;</name></kml>"), core::RuntimeError, QStringList{"mem.kml"});
    EXPECT_FAILS_WITH(read(fixture("kml")), core::RuntimeError, QStringList{"Error inesperado al importar el archivo KML", "carpeta"});
}

TEST(KmlImporter, BadArchivesFailClearly) {
    struct Case {
        const char* file;
        QStringList words;
    };
    // Archives that are no ZIP, hold no .kml, or hit the size limit when unpacked each fail naming
    // the file.
    const std::vector<Case> cases = {
        {"kml/not_zip.kmz", {"No se pudo leer el archivo KMZ", "not_zip.kmz", "no es un archivo ZIP válido"}},
        {"kml/no_kml.kmz", {"no_kml.kmz", "no contiene ningún documento .kml"}},
        {"kml/bomb.kmz", {"bomb.kmz", "límite"}},
        {"kml/truncated.kmz", {"truncated.kmz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FAILS_WITH(read(fixture(c.file)), core::RuntimeError, c.words);
    }
}

TEST(KmlImporter, ArchiveThatUnderstatesItsSizeStillStopsAtTheLimit) {
    // The bomb with its declared uncompressed size rewritten to 100 bytes, in the local
    // header and in the central directory: only what comes out can be trusted.
    QFile src(fixture("kml/bomb.kmz"));
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    QByteArray zip = src.readAll();
    // 100 as a four-byte little-endian value, the width and order ZIP uses for sizes.
    const QByteArray small = QByteArray::fromHex("64000000");
    ASSERT_TRUE(zip.startsWith("PK\x03\x04"));
    // Offset 22 of the ZIP local file header is its uncompressed size field.
    zip.replace(22, 4, small);
    const qsizetype central = zip.lastIndexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    // In the central directory header the uncompressed size sits at offset 24.
    zip.replace(central + 24, 4, small);
    QTemporaryDir dir;
    const QString path = dir.filePath("liar.kmz");
    test::write_bytes(path, zip);
    // The reader must still stop at its limit on the bytes actually inflated, so the false
    // declared size makes no difference.
    EXPECT_THROW(read(path), core::RuntimeError);
}
