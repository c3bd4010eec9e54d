// Command lines that cannot run end with exit code 2, a message naming the problem on
// standard error and nothing on standard output; help and version end with 0.
#include "cli_process.h"

namespace {

// Each case is one refused command line. name becomes the test's name, args are passed to the
// tool, and message must appear within standard error.
struct UsageCase {
    const char* name;
    QStringList args;
    const char* message;  // part of the standard-error text
};

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, RefusedWithExitTwo) {
    const UsageCase& c = GetParam();
    QStringList args = c.args;
    // '@IN' in any argument is replaced by the fixture path when the test runs, so the case table
    // can hold a fixed placeholder.
    for (QString& a : args) a.replace(QStringLiteral("@IN"), cli_fixture("utm_18n.csv"));
    const CliRun r = run_cli(args);
    EXPECT_EQ(r.code, 2) << r.err_text().toStdString();
    EXPECT_TRUE(r.err_text().contains(QString::fromUtf8(c.message))) << r.err_text().toStdString();
    // A refused command must write nothing at all to standard output.
    EXPECT_TRUE(r.out.isEmpty()) << r.out_text().toStdString();
}

// This must be defined before the instantiation below, which uses it in its cases.
const QString kIn = QStringLiteral("@IN");

// The cases cover the command itself, options and their values, the system, the zone range (both 0
// and 61 are refused), the hemisphere, missing or extra inputs, and output kinds. Each name
// becomes a test name, so names must stay unique and be made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, CliUsage,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "falta el comando"},
        UsageCase{"UnknownCommand", {"conver", kIn}, "comando desconocido: 'conver'"},
        UsageCase{"UnknownOption", {"convert", "--frm", "utm", "--to", "dd", kIn}, "frm"},
        UsageCase{"MissingOptionValue", {"convert", "--from", "utm", "--to", "dd", kIn, "--zone"}, "zone"},
        UsageCase{"ZoneZero", {"convert", "--from", "utm", "--to", "dd", "--zone", "0", "--hemisphere", "norte", kIn},
                  "zona UTM no válida: '0'"},
        UsageCase{"Zone61", {"convert", "--from", "utm", "--to", "dd", "--zone", "61", "--hemisphere", "norte", kIn},
                  "zona UTM no válida: '61'"},
        UsageCase{"ZoneNotANumber",
                  {"convert", "--from", "utm", "--to", "dd", "--zone", "x", "--hemisphere", "norte", kIn},
                  "zona UTM no válida: 'x'"},
        UsageCase{"UnknownSystem", {"convert", "--from", "latlon", "--to", "dd", kIn}, "sistema desconocido: 'latlon'"},
        UsageCase{"UnknownHemisphere",
                  {"convert", "--from", "utm", "--to", "dd", "--zone", "18", "--hemisphere", "este", kIn},
                  "hemisferio no válido: 'este'"},
        UsageCase{"UtmWithoutZone", {"convert", "--from", "utm", "--to", "dd", kIn}, "necesita --zone y --hemisphere"},
        UsageCase{"UtmWithoutHemisphere", {"convert", "--from", "utm", "--to", "dd", "--zone", "18", kIn},
                  "necesita --zone y --hemisphere"},
        UsageCase{"MissingFrom", {"convert", "--to", "dd", kIn}, "falta --from"},
        UsageCase{"MissingInput", {"convert", "--from", "dd", "--to", "dms"}, "falta el archivo de entrada"},
        UsageCase{"TwoInputs", {"convert", "--from", "dd", "--to", "dms", kIn, kIn}, "sobran argumentos"},
        UsageCase{"ConvertToKml", {"convert", "--from", "dd", "--to", "dms", kIn, "-o", "x.kml"}, ".csv o .txt"},
        UsageCase{"ExportWithoutOutput", {"export", "--zone", "18", "--hemisphere", "norte", kIn}, "falta -o/--output"},
        UsageCase{"ExportToCsv", {"export", "--zone", "18", "--hemisphere", "norte", kIn, "-o", "x.csv"}, "use convert"},
        UsageCase{"ExportUnknownGeometry",
                  {"export", "--zone", "18", "--hemisphere", "norte", "--geometry", "point,circle", kIn, "-o", "x.kml"},
                  "geometría desconocida: 'circle'"},
        UsageCase{"MeasureUnknownUnits", {"measure", "--system", "dd", "--units", "furlongs", kIn},
                  "unidades desconocidas: 'furlongs'"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST(CliHelp, VersionAndHelpGoToStandardOutput) {
    const CliRun version = run_cli({QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0);
    // The --version output starts with the program name followed by a space.
    EXPECT_TRUE(version.out_text().startsWith(QStringLiteral("terravant-cli "))) << version.out_text().toStdString();

    const CliRun general = run_cli({QStringLiteral("--help")});
    EXPECT_EQ(general.code, 0);
    // The general help must mention every command.
    for (const char* command : {"convert", "export", "measure", "info"})
        EXPECT_TRUE(general.out_text().contains(QLatin1String(command))) << command;

    for (const char* command : {"convert", "export", "measure", "info"}) {
        const CliRun r = run_cli({QLatin1String(command), QStringLiteral("--help")});
        EXPECT_EQ(r.code, 0) << command;
        // Each command's own help begins with its usage line, goes to standard output only, and
        // exits with 0.
        EXPECT_TRUE(r.out_text().startsWith(QStringLiteral("Uso: terravant-cli %1 ").arg(QLatin1String(command))))
            << r.out_text().toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << command;
    }
}

}  // namespace
