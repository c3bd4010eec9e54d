// One rule for coordinate texts: the cell check, a pasted line, the CSV import and the
// command-line tool must accept and refuse the same rows, with the same range named.
// The UTM ranges reach the eastings near zone edges (Cusco, 18 Sur) and the northings
// north of the equator that a southern zone holds (Ecuador, 17 Sur).
#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "core/clipboard_rows.h"
#include "core/exceptions.h"
#include "importers/csv_importer.h"
#include "importers/import_layout.h"
#include "qstring_printer.h"
#include "ui/validation_delegate.h"
#include "utils/coordinate_rules.h"

namespace {

using namespace terravant;
using utils::CoordinateSystemType;

struct Case {
    CoordinateSystemType system;
    int zone;
    bool south;
    const char* x;  // UTF-8
    const char* y;
    const char* refusal;  // empty: accepted; else the message the refusal names
};

constexpr auto UTM = CoordinateSystemType::UTM;
constexpr auto DD = CoordinateSystemType::GEOGRAPHIC_DD;
constexpr auto DMS = CoordinateSystemType::GEOGRAPHIC_DMS;
constexpr auto WM = CoordinateSystemType::WEB_MERCATOR;

const char* const kEste18S = "UTM Este (X): Rango válido 100,000 - 900,000 (zona 18 Sur)";
const char* const kNorte18S = "UTM Norte (Y): Rango válido 1,000,000 - 10,500,000 (zona 18 Sur)";
const char* const kNorte17S = "UTM Norte (Y): Rango válido 1,000,000 - 10,500,000 (zona 17 Sur)";
const char* const kNorte17N = "UTM Norte (Y): Rango válido 0 - 10,000,000 (zona 17 Norte)";
const char* const kEste17N = "UTM Este (X): Rango válido 100,000 - 900,000 (zona 17 Norte)";
const char* const kNotANumber = "Debe ser un número válido";

const std::vector<Case> kCases = {
    // Cusco: eastings beyond the old 840,000 are everyday ones near the zone edge.
    {UTM, 18, true, "843010.25", "8500000", ""},
    {UTM, 18, true, "843010,25", "8500000", ""},
    {UTM, 18, true, "100000", "1000000", ""},
    {UTM, 18, true, "900000", "10500000", ""},
    {UTM, 18, true, "99999.99", "8500000", kEste18S},
    {UTM, 18, true, "900000.01", "8500000", kEste18S},
    {UTM, 18, true, "500000", "999999.99", kNorte18S},
    {UTM, 18, true, "500000", "10500000.01", kNorte18S},
    {UTM, 18, true, "1e999", "8500000", kEste18S},
    {UTM, 18, true, "abc", "8500000", kNotANumber},
    // Ecuador in 17 Sur: north of the equator the northing passes 10,000,000.
    {UTM, 17, true, "780000", "10050000", ""},
    {UTM, 17, true, "780000", "9999800", ""},
    // The same northing in a northern zone lies beyond the north pole of its range.
    {UTM, 17, false, "780000", "10050000", kNorte17N},
    {UTM, 17, false, "780000", "0", ""},
    {UTM, 17, false, "780000", "-0.01", kNorte17N},
    {UTM, 17, false, "950000", "50000", kEste17N},
    {UTM, 17, false, "160000", "4000000", ""},
    // The other systems keep their ranges, the same in every zone.
    {DD, 17, true, "-78.484447", "0.451927", ""},
    {DD, 17, true, "-180.5", "0.451927", "Longitud: Rango válido -180 a 180"},
    {DD, 17, true, "-78.484447", "90.01", "Latitud: Rango válido -90 a 90"},
    {WM, 18, true, "20037508", "-20037508", ""},
    {WM, 18, true, "20037509", "-1522449.54", "Web Mercator: Rango válido -20,037,508 a 20,037,508"},
    {WM, 18, true, "-7996218.18", "-20037508.5", "Web Mercator: Rango válido -20,037,508 a 20,037,508"},
    {DMS, 17, true, "78°29'04.01\"W", "0°27'06.94\"N", ""},
    {DMS, 17, true, "0°27'06.94\"N", "78°29'04.01\"W", "Formato DMS inválido."},
};

// A CSV field, quoted when it holds a quote (a DMS seconds mark).
QString field(const QString& text) {
    if (!text.contains(QLatin1Char('"'))) return text;
    return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString system_option(CoordinateSystemType system) {
    switch (system) {
    case UTM: return QStringLiteral("utm");
    case DD: return QStringLiteral("dd");
    case DMS: return QStringLiteral("dms");
    case WM: return QStringLiteral("webmercator");
    }
    return {};
}

// terravant-cli convert of `rows` (ID, X, Y) to degrees: the IDs written and what it
// said on standard error.
std::pair<QStringList, QString> cli_convert(CoordinateSystemType system, int zone, bool south,
                                            const std::vector<std::tuple<QString, QString, QString>>& rows) {
    QByteArray csv = "id;x;y\n";
    for (const auto& [id, x, y] : rows) csv += (id + ';' + field(x) + ';' + field(y) + '\n').toUtf8();
    QProcess cli;
    cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/terravant-cli"),
              {QStringLiteral("convert"), QStringLiteral("--from"), system_option(system), QStringLiteral("--to"),
               QStringLiteral("dd"), QStringLiteral("--zone"), QString::number(zone), QStringLiteral("--hemisphere"),
               south ? QStringLiteral("sur") : QStringLiteral("norte"), QStringLiteral("-")});
    if (!cli.waitForStarted(20000)) return {{}, QStringLiteral("terravant-cli did not start")};
    cli.write(csv);
    cli.closeWriteChannel();
    cli.waitForFinished(60000);
    QStringList ids;
    const QList<QByteArray> lines = cli.readAllStandardOutput().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty()) ids << QString::fromUtf8(lines[i].split(',').value(0));
    return {ids, QString::fromUtf8(cli.readAllStandardError())};
}

// A row every table of the system accepts, beside the case's row in the imported file.
QString good_row(CoordinateSystemType system, bool south) {
    switch (system) {
    case UTM: return south ? QStringLiteral("500000;8500000") : QStringLiteral("500000;4000000");
    case DD: return QStringLiteral("-78.5;0.5");
    case DMS: return field(QStringLiteral("78°30'00.00\"W")) + ';' + field(QStringLiteral("0°30'00.00\"N"));
    case WM: return QStringLiteral("0;0");
    }
    return {};
}

TEST(CoordinateRule, ValidatorPasteCsvImportAndToolGiveOneVerdict) {
    // One tool run per system and zone, every case of that pair a row with its own ID.
    std::map<std::tuple<int, int, bool>, std::vector<std::tuple<QString, QString, QString>>> runs;
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        const Case& c = kCases[i];
        runs[{int(c.system), c.zone, c.south}].emplace_back(QString::number(i + 1), QString::fromUtf8(c.x),
                                                              QString::fromUtf8(c.y));
    }
    std::map<QString, bool> tool_wrote;
    std::map<QString, QString> tool_said;  // by ID: the tool's line about the row, if any
    for (const auto& [key, rows] : runs) {
        const auto [system, zone, south] = key;
        const auto [ids, err] = cli_convert(CoordinateSystemType(system), zone, south, rows);
        ASSERT_FALSE(err.contains(QStringLiteral("did not start")));
        const QStringList lines = err.split(QLatin1Char('\n'));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const QString& id = std::get<0>(rows[r]);
            tool_wrote[id] = ids.contains(id);
            // The header is line 1.
            const QString prefix = QStringLiteral("<entrada estándar>:%1: ").arg(r + 2);
            for (const QString& line : lines)
                if (line.contains(prefix)) tool_said[id] = line.mid(line.indexOf(prefix) + prefix.size());
        }
    }

    ui::CoordinateValidationDelegate validator;
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        const Case& c = kCases[i];
        const QString x = QString::fromUtf8(c.x);
        const QString y = QString::fromUtf8(c.y);
        const QString refusal = QString::fromUtf8(c.refusal);
        const bool accepted = refusal.isEmpty();
        const bool names_range = refusal.contains(QStringLiteral("Rango válido"));
        const core::UtmZone zone{c.zone, c.south};
        SCOPED_TRACE(QStringLiteral("%1 zona %2 %3: %4 %5")
                         .arg(utils::coordinate_system_name(c.system))
                         .arg(c.zone)
                         .arg(zone.hemisphere(), x, y)
                         .toStdString());

        // The cell check of the table in that system and zone.
        validator.set_coordinate_system(utils::coordinate_system_name(c.system), zone.hemisphere(), c.zone);
        const QString x_tip = validator.validation_message(1, x);
        const QString y_tip = validator.validation_message(2, y);
        EXPECT_EQ(x_tip.isEmpty() && y_tip.isEmpty(), accepted);
        const QString tip = x_tip.isEmpty() ? y_tip : x_tip;
        if (!accepted) {
            EXPECT_TRUE(tip.startsWith(refusal)) << tip.toStdString();
        }
        const QString range = utils::first_line(tip);

        // A line pasted into that table.
        const core::PasteLine pasted = core::parse_paste_line(x + '\t' + y, c.system, zone);
        EXPECT_EQ(pasted.kind == core::PasteLine::Kind::Pair, accepted);
        if (names_range) {
            EXPECT_EQ(pasted.problem, tip);
        }

        // A semicolon CSV file imported into that table: the case's row, then a good one.
        const QByteArray file =
            ("1;" + field(x) + ';' + field(y) + "\n2;" + good_row(c.system, c.south) + '\n').toUtf8();
        const importers::CsvImportResult read =
            importers::CSVImporter::import_bytes(file, QStringLiteral("mem.csv"), 1, 2, 0, QChar(';'));
        const importers::ImportLayout layout = importers::layout_csv_rows(read.rows, c.system, zone);
        EXPECT_EQ(layout.rows.size(), accepted ? 2u : 1u);
        EXPECT_EQ(layout.warnings.size(), accepted ? 0 : 1);
        if (names_range && !layout.warnings.isEmpty()) {
            EXPECT_TRUE(layout.warnings[0].contains(range)) << layout.warnings[0].toStdString();
        }

        // The command-line tool, reading the same row as CSV input.
        const QString id = QString::number(i + 1);
        EXPECT_EQ(tool_wrote[id], accepted);
        // Degrees are refused by the tool's conversion, in words of its own.
        if (names_range && (c.system == UTM || c.system == WM)) {
            EXPECT_TRUE(tool_said[id].startsWith(range)) << tool_said[id].toStdString();
        }
    }
}

}  // namespace
