// What the readers tell the user about a file they could not take whole: in Spanish,
// naming the feature or the line, saying what was kept, quoting at most a short excerpt
// of the file, with the libraries' own texts left to the log.
#include "core/exceptions.h"
#include "io/registry.h"
#include "io_helpers.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace terravant;
using test::fixture;

namespace {

// Texts of the libraries and of the old English warnings that must never reach a user.
const QStringList kForeign = {"Corrupted", "Multi-part", "Skipping", "Error processing", "could not convert",
                              "Invalid argument", "Unable to open", "Missing .dbf", "No .prj", "Truncated .dbf"};

// What the user is shown for `path`: the notes of a reading that succeeded, or the
// failure's text.
struct Shown {
    bool failed = false;
    QStringList lines;
};

Shown shown_for(const QString& path) {
    Shown out;
    try {
        out.lines = io::read(path).notes;
    } catch (const std::exception& e) {
        out.failed = true;
        out.lines << test::error_text(e);
        if (const auto* t = dynamic_cast<const core::TerravantError*>(&e)) out.lines.last() = t->to_string();
    }
    return out;
}

}  // namespace

TEST(ReaderMessages, EveryCaseIsSpanishShortAndSaysWhatWasKept) {
    struct Case {
        const char* file;
        bool failed;     // the whole file refused, or some of it left out
        QStringList words;
    };
    const std::vector<Case> cases = {
        {"csv/decimal_comma_fields.csv", false,
         {"Línea 2", "5 campos", "se esperan 3 (ID, X, Y)", "comas decimales", "Omitiendo fila"}},
        {"kml/out_of_range.kml", false,
         {"Coordenada (190.0,4.0) fuera de rango para Placemark ID 1", "Coordenada (-75.001,-91.0) fuera de rango para "
                                                                      "Placemark ID 2", "Omitiendo feature completo"}},
        {"kml/altitudes.kml", false, {"alturas distintas de cero", "se importan la longitud y la latitud"}},
        {"kml/long_tuple.kml", false, {"Coordenada KML malformada", "999…", "(3000 caracteres)", "omitida"}},
        {"kml/utf32.kml", true, {"utf32.kml", "UTF-32", "UTF-8", "No se importó ninguna geometría"}},
        {"kml/vertices.kmz", true, {"vertices.kmz", "más de 1000000 vértices", "No se importó ninguna geometría"}},
        {"kml/long_text.kmz", true, {"long_text.kmz", "línea 1", "más de 67108864 caracteres",
                                     "No se importó ninguna geometría"}},
        {"kml/bomb.kmz", true, {"bomb.kmz", "256 MB", "límite"}},
        {"shp/truncated_shp.shp", false, {"Geometría 2", "dañado", "se omitió y se leyeron las demás"}},
        {"shp/part_start.shp", false, {"Geometría 1", "dañado", "se omitió y se leyeron las demás"}},
        {"shp/missing_dbf.shp", false, {"Falta el archivo missing_dbf.dbf", "sin atributos"}},
        {"shp/multipoint.shp", false, {"Falta el archivo multipoint.prj", "tal como están"}},
        {"shp/truncated_dbf.shp", false, {"truncated_dbf.dbf", "está cortado", "sin atributos"}},
        {"shp/truncated_shx.shp", true, {"truncated_shx.shp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Shown s = shown_for(fixture(c.file));
        EXPECT_EQ(s.failed, c.failed);
        ASSERT_FALSE(s.lines.isEmpty());
        const QString all = s.lines.join('\n');
        for (const QString& w : c.words) EXPECT_TRUE(all.contains(w)) << "missing '" << w.toStdString() << "' in:\n" << all.toStdString();
        for (const QString& f : kForeign) EXPECT_FALSE(all.contains(f)) << f.toStdString() << " in:\n" << all.toStdString();
        for (const QString& line : s.lines) EXPECT_LE(line.size(), 400) << line.left(200).toStdString();
    }
}

// A field of megabytes appears in a message as its first characters and its length.
TEST(ReaderMessages, AHugeFieldIsQuotedAsAnExcerpt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("campo.csv"));
    test::write_bytes(path, "id,x,y\n1," + QByteArray(900000, 'x') + ",8800000\n2,500000,8800000\n");
    const io::ReadResult r = io::read(path);
    ASSERT_EQ(r.rows.size(), 2u);
    const QString warning = r.warnings.join('\n');
    EXPECT_TRUE(warning.contains(QStringLiteral("Línea 2: Coordenadas X ('xxxx"))) << warning.left(300).toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("(900000 caracteres)")));
    EXPECT_LT(warning.size(), 300);
}
