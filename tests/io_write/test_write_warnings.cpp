// Features a writer leaves out come back to the caller as warnings, for every writer
// through the registry, and are still printed where the command-line tool reads them.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "io/registry.h"
#include "write_helpers.h"

namespace terravant::test {
namespace {

// Writes the same features through io::write for each format. The returned warnings must equal the
// expected list, and each one must also appear as a full line on stdout.
TEST(WriteWarnings, TheRegistryReturnsTheWarningsItsWritersPrint) {
    struct Case {
        const char* file;
        QStringList warnings;
    };
    // Feature 2 has no coordinates, and feature 3 is a polyline with a single vertex. KML and KMZ
    // report only feature 2, the shapefile reports both, and GeoJSON reports nothing for either.
    const std::vector<Case> cases = {
        {"w.kml", {QStringLiteral("Advertencia: Feature ID 2 (tipo Punto) no tiene coordenadas. Se omitirá.")}},
        {"w.kmz", {QStringLiteral("Advertencia: Feature ID 2 no tiene coordenadas. Se omitirá.")}},
        {"w.shp",
         {QStringLiteral("Advertencia: Feature ID 2 tipo 'Point' no tiene coordenadas. Se omitirá."),
          QStringLiteral("Advertencia: Feature ID 3 tipo 'LineString' tiene menos de 2 coordenadas. Se omitirá.")}},
        {"w.geojson", {}},
    };
    const std::vector<Feature> features = {feature(1, kPunto, {{500000, 4000000}}), feature(2, kPunto, {}),
                                           feature(3, kPolilinea, {{500000, 4000000}})};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The registry returns exporters::ShapefileExport for every format, not just for .shp.
        exporters::ShapefileExport result;
        const std::string out = captured_stdout(
            [&] { result = io::write(features, core::UtmZone{18, false}, dir.filePath(QString::fromUtf8(c.file))); });
        EXPECT_EQ(result.warnings, c.warnings);
        for (const QString& line : c.warnings)
            EXPECT_NE(out.find(line.toStdString() + "\n"), std::string::npos) << out;
    }
}

// Warnings must not carry over from one write to the next. A write of a feature with no
// coordinates yields one warning, and a later write of good features yields none. Stdout is
// captured only to keep the printed warning out of the test output.
TEST(WriteWarnings, EachWriteKeepsOnlyItsOwn) {
    QTemporaryDir dir;
    const std::vector<Feature> bad = {feature(2, kPunto, {})};
    const std::vector<Feature> good = {feature(1, kPunto, {{500000, 4000000}})};
    captured_stdout([&] {
        EXPECT_EQ(io::write(bad, core::UtmZone{18, false}, dir.filePath(QStringLiteral("a.kml"))).warnings.size(), 1);
        EXPECT_TRUE(io::write(good, core::UtmZone{18, false}, dir.filePath(QStringLiteral("b.kml"))).warnings.isEmpty());
    });
}

}  // namespace
}  // namespace terravant::test
