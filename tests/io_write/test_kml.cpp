// The KML and KMZ writers: exact layout, refusals, and GDAL reading back what we wrote.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>

#include "core/exceptions.h"
#include "exporters/kml_exporter.h"
#include "exporters/kmz_exporter.h"
#include "exporters/shapefile_exporter.h"
#include "write_helpers.h"

namespace terravant::test {
namespace {

using exporters::KMLExporter;
using exporters::KMZExporter;

// A point, a line and a polygon whose geographic coordinates cs2cs gives as
// (-75, 36.144718099), (-75, 0), (-75, 18.088708943), (-74.054953050, 18.086394638).
std::vector<Feature> small_set() {
    // Ids 1, 2 and 3 become the Placemark names in kSmallSetKml, and each description reports the
    // first vertex of its feature; the polygon's three vertices come out as four coordinates
    // because the writer closes the ring by repeating the first one.
    return {feature(1, kPunto, {{500000, 4000000}}),
            feature(2, kPolilinea, {{500000, 0}, {500000, 2000000}}),
            feature(3, kPoligono, {{500000, 2000000}, {600000, 2000000}, {500000, 4000000}})};
}

// Exact output for small_set with "Norte" and "18": degrees are printed with six decimals
// (36.144718099 becomes 36.144718), altitude is always 0, and the description gives zone,
// hemisphere, easting and northing with two decimals inside a CDATA section.
const QByteArray kSmallSetKml =
    "<?xml version=\"1.0\" ?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
    "  <Document>\n"
    "    <Placemark>\n"
    "      <name>1</name>\n"
    "      <description><![CDATA[Zona: 18 (Norte)\n"
    "Este: 500000.00 m\n"
    "Norte: 4000000.00 m]]></description>\n"
    "      <Point>\n"
    "        <coordinates>-75.000000,36.144718,0</coordinates>\n"
    "      </Point>\n"
    "    </Placemark>\n"
    "    <Placemark>\n"
    "      <name>2</name>\n"
    "      <description><![CDATA[Zona: 18 (Norte)\n"
    "Este: 500000.00 m\n"
    "Norte: 0.00 m]]></description>\n"
    "      <LineString>\n"
    "        <coordinates>-75.000000,0.000000,0 -75.000000,18.088709,0</coordinates>\n"
    "      </LineString>\n"
    "    </Placemark>\n"
    "    <Placemark>\n"
    "      <name>3</name>\n"
    "      <description><![CDATA[Zona: 18 (Norte)\n"
    "Este: 500000.00 m\n"
    "Norte: 2000000.00 m]]></description>\n"
    "      <Polygon>\n"
    "        <outerBoundaryIs>\n"
    "          <LinearRing>\n"
    "            <coordinates>-75.000000,18.088709,0 -74.054953,18.086395,0 -75.000000,36.144718,0 "
    "-75.000000,18.088709,0</coordinates>\n"
    "          </LinearRing>\n"
    "        </outerBoundaryIs>\n"
    "      </Polygon>\n"
    "    </Placemark>\n"
    "  </Document>\n"
    "</kml>\n";

// The writer's output when no feature survives its checks: a self-closing Document element with no
// Placemarks.
const QByteArray kEmptyKml =
    "<?xml version=\"1.0\" ?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n  <Document/>\n</kml>\n";

// The entries of a ZIP file: name -> (compression method, content).
std::map<QString, std::pair<int, QByteArray>> zip_entries(const QString& path) {
    // Keyed by entry name, so iteration follows name order, and a repeated name keeps only its
    // last entry.
    std::map<QString, std::pair<int, QByteArray>> out;
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency while opening it; any open
    // failure returns an empty map, which the callers' size assertions then catch.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        // Sized from the uncompressed size that zip_stat reports; if the entry cannot be opened,
        // the content stays that many zero bytes.
        QByteArray content(static_cast<qsizetype>(st.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file) {
            zip_fread(file, content.data(), st.size);
            zip_fclose(file);
        }
        // comp_method records how the entry was stored, so a test can require ZIP_CM_DEFLATE
        // rather than stored bytes.
        out[QString::fromUtf8(st.name)] = {st.comp_method, content};
    }
    zip_close(archive);
    return out;
}

// Each test gets a fresh temporary directory; path() resolves names inside it, and
// files_in(dir.path()) shows exactly what a writer left behind.
class KmlWriter : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// The zone is passed as the text "18" here; other tests pass the integer 18, so both forms are
// accepted.
TEST_F(KmlWriter, WritesTheDocumentByteForByte) {
    KMLExporter::export_file(small_set(), path("salida.kml"), QStringLiteral("Norte"), QStringLiteral("18"));
    EXPECT_EQ(read_bytes(path("salida.kml")), kSmallSetKml);
    // Only the requested file may remain, so anything written on the way to it must be gone once
    // export_file returns.
    EXPECT_EQ(files_in(dir.path()), QStringList{QStringLiteral("salida.kml")}) << "no temporary left behind";
}

TEST_F(KmlWriter, FeaturesThatCannotBeWrittenAreLeftOutWithTheirWarnings) {
    // Every feature is unwritable: id 7 has no coordinates, the polyline has one vertex and the
    // polygon has two.
    std::vector<Feature> features = {feature(7, kPunto, {}),
                                     feature(9, kPolilinea, {{500000, 0}}),
                                     feature(10, kPoligono, {{500000, 0}, {500001, 0}})};
    // Resetting the optional removes the list itself; this is the only case that prints a warning.
    features[0].coords.reset();  // a feature with no list at all
    const std::string out = captured_stdout([&] {
        KMLExporter::export_file(features, path("vacio.kml"), QStringLiteral("Norte"), QStringLiteral("18"));
    });
    // Skipping every feature still writes an empty document, whereas an empty input list is
    // refused outright (see AnEmptyListIsRefused).
    EXPECT_EQ(read_bytes(path("vacio.kml")), kEmptyKml);
    EXPECT_EQ(out,
              "Advertencia: Feature ID 7 (tipo Punto) no tiene coordenadas. Se omitirá.\n")
        << "too few vertices are skipped without a message";
}

TEST_F(KmlWriter, RingsPointsAndTheSouthernZone) {
    // An open triangle, the same triangle explicitly closed, and English type names ("Point",
    // "LineString", "Polygon") given alongside the kPunto/kPoligono constants.
    const std::vector<Feature> features = {
        feature(1, kPoligono, {{500000, 0}, {600000, 0}, {600000, 100000}}),
        feature(2, kPoligono, {{500000, 0}, {600000, 0}, {600000, 100000}, {500000, 0}}),
        feature(3, QStringLiteral("Point"), {{500000, 4000000}, {600000, 0}}),
        feature(4, QStringLiteral("LineString"), {{500000, 4000000}, {500000, 4000001}}),
        feature(5, QStringLiteral("Polygon"), {{500000, 4000000}, {500001, 4000000}, {500000, 4000001}})};
    // Upper-case "SUR" as the hemisphere, an integer zone, and an upper-case .KML extension are
    // all accepted.
    KMLExporter::export_file(features, path("sur.KML"), QStringLiteral("SUR"), 18);
    const QList<QByteArray> coordinates = [&] {
        QList<QByteArray> out;
        const QByteArray text = read_bytes(path("sur.KML"));
        // Collects the text of each coordinates element in document order; 13 is the length of
        // "<coordinates>", which skips the opening tag.
        for (qsizetype at = 0; (at = text.indexOf("<coordinates>", at)) >= 0;) {
            at += 13;
            out << text.mid(at, text.indexOf("</coordinates>", at) - at);
        }
        return out;
    }();
    ASSERT_EQ(coordinates.size(), 5);
    const QList<QByteArray> open_ring = coordinates[0].split(' ');
    // Three vertices plus the first one appended again gives 4.
    ASSERT_EQ(open_ring.size(), 4);
    EXPECT_EQ(open_ring[3], open_ring[0]);
    const QList<QByteArray> closed_ring = coordinates[1].split(' ');
    // Four listed vertices (the last repeating the first) plus the appended first gives 5, so the
    // final two coordinates are equal.
    ASSERT_EQ(closed_ring.size(), 5) << "the first vertex is appended even to a closed list";
    EXPECT_EQ(closed_ring[4], closed_ring[3]);
    // In the southern zone, northing 4000000 lands at latitude -54.148104, where small_set's
    // northern run gave 36.144718.
    EXPECT_EQ(coordinates[2], "-75.000000,-54.148104,0") << "only a point's first vertex; EPSG:32718";
    // A two-vertex line has one separator.
    EXPECT_EQ(coordinates[3].count(' '), 1);
    // Three polygon vertices plus the closing vertex give four coordinates and three separators.
    EXPECT_EQ(coordinates[4].count(' '), 3);
    EXPECT_TRUE(read_bytes(path("sur.KML")).contains("Zona: 18 (Sur)")) << "the hemisphere as the boxes name it";
}

// name becomes the gtest case suffix; message is the exact ValueError text expected for this file,
// hemisphere and zone.
struct Refusal {
    const char* name;
    QString file;
    QString hemisphere;
    QString zone;
    const char* message;
};

// Combines the fixture with the parameter, so each case starts with its own empty directory.
class KmlRefusals : public KmlWriter, public ::testing::WithParamInterface<Refusal> {};

TEST_P(KmlRefusals, RefusesBeforeWritingAnything) {
    const Refusal& c = GetParam();
    try {
        KMLExporter::export_file(small_set(), path(c.file), c.hemisphere, c.zone);
        FAIL() << "accepted";
    } catch (const core::ValueError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
    }
    // Validation must finish before any file is created, so the directory stays empty for every
    // case.
    EXPECT_TRUE(files_in(dir.path()).isEmpty());
}

// ZoneBeforeHemisphere has both a bad zone and a bad hemisphere yet expects the zone message,
// which fixes the zone as the first thing checked; the non-integer cases expect messages phrased
// as integer-parsing errors.
INSTANTIATE_TEST_SUITE_P(
    Cases, KmlRefusals,
    ::testing::Values(
        Refusal{"WrongEnding", "salida.kmz", "Norte", "18", "El nombre de archivo debe terminar en .kml"},
        Refusal{"ZoneText", "a.kml", "Norte", "XYZ",
                "Error en parámetros de zona/hemisferio: invalid literal for int() with base 10: 'XYZ'"},
        Refusal{"ZoneEmpty", "a.kml", "Norte", "",
                "Error en parámetros de zona/hemisferio: invalid literal for int() with base 10: ''"},
        Refusal{"ZoneZero", "a.kml", "Norte", "0",
                "Error en parámetros de zona/hemisferio: Zona UTM '0' inválida. Debe estar entre 1 y 60."},
        Refusal{"Zone61", "a.kml", "Norte", "61",
                "Error en parámetros de zona/hemisferio: Zona UTM '61' inválida. Debe estar entre 1 y 60."},
        Refusal{"ZoneBeforeHemisphere", "a.kml", "Este", "61",
                "Error en parámetros de zona/hemisferio: Zona UTM '61' inválida. Debe estar entre 1 y 60."},
        Refusal{"Hemisphere", "a.kml", "Este", "18",
                "Error en parámetros de zona/hemisferio: Hemisferio 'Este' no reconocido. Debe ser 'Norte' o 'Sur'."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KmlWriter, AnEmptyListIsRefused) {
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees a
    // ValueError and also fails if nothing was thrown.
    EXPECT_THROW(
        {
            try {
                KMLExporter::export_file({}, path("a.kml"), QStringLiteral("Norte"), QStringLiteral("18"));
            } catch (const core::ValueError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("No hay geometrías para exportar."));
                throw;
            }
        },
        core::ValueError);
}

TEST_F(KmlWriter, FailuresWhileWorkingAreRuntimeErrorsAndLeaveNoFile) {
    // A vertex PROJ cannot transform, and a folder that is not there.
    const std::vector<Feature> infinite = {feature(4, kPunto, {{INFINITY, 0}})};
    try {
        // An infinite easting makes the transformation fail partway through; it must surface as a
        // RuntimeError with the KML prefix, not as a ValueError.
        KMLExporter::export_file(infinite, path("inf.kml"), QStringLiteral("Norte"), QStringLiteral("18"));
        FAIL() << "accepted";
    } catch (const core::RuntimeError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error durante la generación o escritura del KML: ")))
            << e.what();
    }
    try {
        // The parent folders do not exist, so opening the output fails; the message must include
        // the path.
        KMLExporter::export_file(small_set(), path("no/existe/a.kml"), QStringLiteral("Norte"), QStringLiteral("18"));
        FAIL() << "accepted";
    } catch (const core::RuntimeError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error durante la generación o escritura del KML: ")))
            << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("no/existe/a.kml"))) << e.what();
    }
    // Neither failure may leave the output or a temporary file behind.
    EXPECT_TRUE(files_in(dir.path()).isEmpty());
}

// GDAL reads every Placemark back, with our vertices within the six printed decimals of
// what PROJ's command-line tool gives for the same UTM points.
void expect_gdal_reads(const QString& file, const CoordList& vertices, int epsg) {
    // Expects the layout the assertions below require from table_features: n named points, then
    // one line through all n vertices, then one polygon closed with a repeated first vertex.
    QString raw;
    const std::vector<OgrLayer> layers = ogrinfo(file, &raw);
    ASSERT_EQ(layers.size(), 1u) << raw.toStdString();
    const auto& features = layers[0].features;
    const std::size_t n = vertices.size();
    ASSERT_EQ(features.size(), n + 2) << raw.toStdString();
    const auto expected = cs2cs_to_lonlat(epsg, vertices);
    ASSERT_EQ(expected.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(features[i].fields.at(QStringLiteral("Name")), QString::number(i + 1));
        EXPECT_EQ(features[i].geometry_type, QStringLiteral("POINT"));
        ASSERT_EQ(features[i].xy.size(), 1u);
        // 5.1e-7 is half a unit in the sixth printed decimal (5e-7) plus a little slack for how
        // cs2cs rounds.
        EXPECT_NEAR(features[i].xy[0].first, expected[i].first, 5.1e-7);
        EXPECT_NEAR(features[i].xy[0].second, expected[i].second, 5.1e-7);
    }
    const OgrFeature& line = features[n];
    const OgrFeature& polygon = features[n + 1];
    EXPECT_EQ(line.geometry_type, QStringLiteral("LINESTRING"));
    EXPECT_EQ(polygon.geometry_type, QStringLiteral("POLYGON"));
    ASSERT_EQ(line.xy.size(), n);
    ASSERT_EQ(polygon.xy.size(), n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        // i % n wraps the polygon's closing vertex (i == n) back to expected[0].
        const auto& want = expected[i % n];
        if (i < n) {
            EXPECT_NEAR(line.xy[i].first, want.first, 5.1e-7);
        }
        EXPECT_NEAR(polygon.xy[i].first, want.first, 5.1e-7);
        EXPECT_NEAR(polygon.xy[i].second, want.second, 5.1e-7);
    }
}

const CoordList kSurvey = {{281234.56, 8663210.12}, {281300.01, 8663250.99}, {281410.5, 8663100.25},
                           {281350.75, 8663020.5}, {281240.0, 8663050.0}};

TEST_F(KmlWriter, GdalReadsTheKmlBack) {
    KMLExporter::export_file(table_features(kSurvey), path("lima.kml"), QStringLiteral("Sur"), QStringLiteral("18"));
    expect_gdal_reads(path("lima.kml"), kSurvey, 32718);
}

TEST_F(KmlWriter, GdalReadsTheKmzBack) {
    KMZExporter::export_file(table_features(kSurvey), path("lima.kmz"), QStringLiteral("Sur"), QStringLiteral("18"));
    // GDAL opens the .kmz directly, so this also checks that the archive layout is one GDAL
    // recognises.
    expect_gdal_reads(path("lima.kmz"), kSurvey, 32718);
}

// ---- KMZ ----

TEST_F(KmlWriter, KmzHoldsOneDeflatedDocKmlEqualToTheKmlWritersText) {
    // A plain KML written first, so the archive's entry can be compared with it byte for byte.
    KMLExporter::export_file(small_set(), path("p.kml"), QStringLiteral("Norte"), QStringLiteral("18"));
    KMZExporter::export_file(small_set(), path("proyecto.KMZ"), QStringLiteral("Norte"), QStringLiteral("18"));
    const auto entries = zip_entries(path("proyecto.KMZ"));
    // Exactly one entry, named doc.kml, stored with deflate, whose bytes equal the KML writer's
    // file.
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries.begin()->first, QStringLiteral("doc.kml"));
    EXPECT_EQ(entries.begin()->second.first, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries.begin()->second.second, read_bytes(path("p.kml")));
    // The text generator the KMZ writer uses yields the same document as kSmallSetKml when decoded
    // from UTF-8.
    EXPECT_EQ(KMZExporter::_generate_kml_string(small_set(), QStringLiteral("Norte"), QStringLiteral("18")),
              QString::fromUtf8(kSmallSetKml));
}

TEST_F(KmlWriter, KmzTakesSurInAnyCaseAsSouth) {
    // Case is ignored and surrounding spaces are trimmed, and the English word "south" counts as
    // well.
    for (const QString& h : {QStringLiteral("Sur"), QStringLiteral("SUR"), QStringLiteral(" south ")}) {
        const QString text = KMZExporter::_generate_kml_string({feature(1, kPunto, {{500000, 4000000}})}, h,
                                                               QStringLiteral("18"));
        EXPECT_TRUE(text.contains(QStringLiteral("-75.000000,-54.148104,0"))) << h.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Zona: 18 (Sur)"))) << h.toStdString();
    }
}

TEST_F(KmlWriter, KmzWarningsNameItsOwnWriter) {
    const std::string out = captured_stdout([&] {
        // A single feature with no coordinates; it is skipped with a warning.
        KMZExporter::export_file({feature(3, kPunto, {})}, path("w.kmz"), QStringLiteral("Norte"), QStringLiteral("18"));
    });
    // This warning omits the "(tipo Punto)" part that the KML writer prints.
    EXPECT_EQ(out, "Advertencia: Feature ID 3 no tiene coordenadas. Se omitirá.\n");
    // at() throws if the archive has no doc.kml entry, which fails the test outright.
    EXPECT_EQ(zip_entries(path("w.kmz")).at(QStringLiteral("doc.kml")).second, kEmptyKml);
}

TEST_F(KmlWriter, KmzRefusals) {
    // Labels the exception class in front of its message, or returns "accepted" if nothing was
    // thrown, so one EXPECT_EQ checks both.
    auto message_of = [&](const QString& file, const QString& zone) -> QString {
        try {
            KMZExporter::export_file(small_set(), path(file), QStringLiteral("Norte"), zone);
        } catch (const core::ValueError& e) {
            return QStringLiteral("value: ") + e.message();
        } catch (const core::RuntimeError& e) {
            return QStringLiteral("runtime: ") + e.message();
        }
        return QStringLiteral("accepted");
    };
    EXPECT_EQ(message_of(QStringLiteral("proyecto.kml"), QStringLiteral("18")),
              QStringLiteral("value: El nombre de archivo debe terminar en .kmz"));
    // The KMZ writer words a non-integer zone differently from the KML writer and adds no "Error
    // en parámetros" prefix.
    EXPECT_EQ(message_of(QStringLiteral("a.kmz"), QStringLiteral("XYZ")),
              QStringLiteral("value: La zona UTM 'XYZ' debe ser un número entero."));
    EXPECT_EQ(message_of(QStringLiteral("a.kmz"), QStringLiteral("0")),
              QStringLiteral("value: Zona UTM '0' inválida. Debe estar entre 1 y 60."));
    // None of the three refusals created a file.
    EXPECT_TRUE(files_in(dir.path()).isEmpty());
    try {
        // The empty list is refused through the overload that takes an integer zone as well.
        KMZExporter::export_file({}, path("a.kmz"), QStringLiteral("Norte"), 18);
        FAIL();
    } catch (const core::ValueError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No hay geometrías para exportar."));
    }
}

// Every writer reads the hemisphere by the same rule: "North" is north, and a text that
// names no hemisphere ("Este", markup) is refused rather than taken as south.
TEST_F(KmlWriter, KmzReadsTheHemisphereAsEveryWriterDoes) {
    const std::vector<core::Feature> point = {feature(1, kPunto, {{500000, 4000000}})};
    const QString norte = KMZExporter::_generate_kml_string(point, QStringLiteral("Norte"), QStringLiteral("18"));
    const QString north = KMZExporter::_generate_kml_string(point, QStringLiteral("North"), QStringLiteral("18"));
    EXPECT_TRUE(norte.contains(QStringLiteral("<coordinates>-75.000000,36.144718,0"))) << norte.toStdString();
    // Apart from the word echoed in the description, "North" yields exactly the same text as
    // "Norte".
    EXPECT_EQ(QString(north).replace(QStringLiteral("North"), QStringLiteral("Norte")), norte);
    // "Este" names no hemisphere, the second text contains the sequence that ends a CDATA section
    // plus a control character, and the third is empty; the KMZ generator, the KML writer and the
    // shapefile writer must all refuse each one.
    for (const QString& text : {QStringLiteral("Este"), QStringLiteral("a]]>b\x01"), QString()}) {
        EXPECT_THROW(KMZExporter::_generate_kml_string(point, text, QStringLiteral("18")), core::ValueError)
            << text.toStdString();
        EXPECT_THROW(KMLExporter::export_file(point, path("x.kml"), text, QStringLiteral("18")), core::ValueError);
        EXPECT_THROW(exporters::ShapefileExporter::export_file(point, path("x.shp"), text, QStringLiteral("18")), core::ValueError);
    }
    // Each of those refusals happened before any file was created.
    EXPECT_TRUE(files_in(dir.path()).isEmpty());
}

}  // namespace
}  // namespace terravant::test
