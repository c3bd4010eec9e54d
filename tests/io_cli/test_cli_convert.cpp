// convert: numbers checked against cs2cs and GeoConvert in every zone, the CSV forms our
// users' files come in, rows that fail among good ones, and output files that are
// replaced only when asked and never left half written.
#include <QDateTime>
#include <QFileInfo>
#include <cmath>
#include <random>

#include "cli_process.h"

namespace {

// The data lines of a CSV output (header dropped), split at commas outside quotes.
std::vector<QStringList> csv_rows(const QByteArray& bytes) {
    // Walks the text one character at a time: inside quotes a doubled quote is one literal quote
    // and commas and newlines are kept; outside, a comma ends a field, a newline ends a row and a
    // carriage return is dropped. Example: the line "a,""b""",1 gives the fields a,"b" and 1. Text
    // after the last newline never becomes a row.
    std::vector<QStringList> rows;
    QStringList fields;
    QString field;
    bool quoted = false;
    const QString text = QString::fromUtf8(bytes);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\r')) {
        } else if (c == QLatin1Char('\n')) {
            fields << field;
            field.clear();
            rows.push_back(fields);
            fields.clear();
        } else {
            field += c;
        }
    }
    // The first row is the header; dropping it leaves data rows only, and an empty input stays
    // empty.
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
}

// Whitespace-separated numbers of each output line of a peer.
std::vector<std::vector<double>> peer_numbers(const QByteArray& bytes) {
    std::vector<std::vector<double>> out;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        std::vector<double> values;
        // simplified collapses runs of whitespace, so splitting at single spaces yields the
        // numbers alone; a part that is not a number becomes 0.
        for (const QByteArray& part : line.simplified().split(' ')) values.push_back(part.toDouble());
        out.push_back(values);
    }
    return out;
}

// One UTM zone, its hemisphere, and five longitude-latitude pairs inside it.
struct ZonePoints {
    int zone = 0;
    bool north = true;
    std::vector<std::pair<double, double>> lonlat;
};

// Random points inside every zone, half of the zones south, from a fixed seed.
std::vector<ZonePoints> random_points() {
    // A fixed seed gives the same points on every run, so a failing row can be reproduced.
    std::mt19937 rng(20261216u);
    std::uniform_real_distribution<double> offset(-2.95, 2.95);
    std::uniform_real_distribution<double> lat(0.2, 79.5);
    std::vector<ZonePoints> zones;
    for (int zone = 1; zone <= 60; ++zone) {
        ZonePoints z;
        z.zone = zone;
        // The low bit of one draw picks the hemisphere for the zone.
        z.north = (rng() & 1u) != 0;
        // The central meridian of zone n is -183 + 6n, for example -75 for zone 18; offsets of at
        // most 2.95 degrees keep points inside the zone's 3-degree half width, and latitudes from
        // 0.2 to 79.5 are negated in the south.
        const double central = -183.0 + 6.0 * zone;
        for (int i = 0; i < 5; ++i) z.lonlat.emplace_back(central + offset(rng), (z.north ? 1 : -1) * lat(rng));
        zones.push_back(z);
    }
    return zones;
}

// Written with the table export's header and CRLF line ends, each coordinate with nine decimals.
QByteArray dd_csv(const ZonePoints& z) {
    QByteArray csv = "id,x (este),y (norte)\r\n";
    int id = 1;
    for (const auto& [lon, lat] : z.lonlat)
        csv += QByteArray::number(id++) + ',' + QByteArray::number(lon, 'f', 9) + ',' + QByteArray::number(lat, 'f', 9) +
               "\r\n";
    return csv;
}

// The Spanish values the --hemisphere option takes.
QString hemisphere(const ZonePoints& z) { return z.north ? QStringLiteral("norte") : QStringLiteral("sur"); }

// For each zone, degrees go to UTM through the CLI and are compared with cs2cs; those UTM texts
// then go back to degrees through the CLI, and after all zones they are compared with GeoConvert
// reading the same texts in one run.
TEST(CliConvertPeers, DecimalDegreesToUtmAndBackAgreeWithCs2csAndGeoConvertInEveryZone) {
    REQUIRE_PROGRAM("cs2cs");
    REQUIRE_PROGRAM("GeoConvert");
    QByteArray geo_input;
    std::vector<QStringList> utm_rows_all;
    std::vector<QStringList> dd_back_all;
    for (const ZonePoints& z : random_points()) {
        const QString zone = QString::number(z.zone);
        const CliRun utm = run_cli({"convert", "--from", "dd", "--to", "utm", "--zone", zone, "--hemisphere", hemisphere(z), "-"},
                                dd_csv(z));
        ASSERT_EQ(utm.code, 0) << utm.err_text().toStdString();
        const std::vector<QStringList> rows = csv_rows(utm.out);
        ASSERT_EQ(rows.size(), z.lonlat.size());

        QByteArray peer_in;
        for (const auto& [lon, lat] : z.lonlat)
            peer_in += QByteArray::number(lat, 'f', 9) + ' ' + QByteArray::number(lon, 'f', 9) + '\n';
        // 32600 plus the zone in the north, 32700 plus the zone in the south; zone 18 south gives
        // EPSG:32718.
        const QString epsg = QStringLiteral("EPSG:%1").arg((z.north ? 32600 : 32700) + z.zone);
        // The peer input puts latitude first, following EPSG:4326's axis order, and cs2cs prints
        // easting and northing with five decimals.
        const CliRun peer = run_program(QStringLiteral("cs2cs"), {"-f", "%.5f", "EPSG:4326", epsg}, peer_in);
        ASSERT_EQ(peer.code, 0) << peer.err_text().toStdString();
        const auto expected = peer_numbers(peer.out);
        ASSERT_EQ(expected.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Two decimals, correctly rounded from the same transformation.
            EXPECT_NEAR(rows[i][1].toDouble(), expected[i][0], 0.0051) << "zone " << z.zone << " row " << i;
            EXPECT_NEAR(rows[i][2].toDouble(), expected[i][1], 0.0051) << "zone " << z.zone << " row " << i;
            // Each GeoConvert input line is the zone with n or s, then easting and northing taken
            // from our output text, so both return trips start from the same rounded numbers.
            geo_input += QByteArray::number(z.zone) + (z.north ? "n " : "s ") + rows[i][1].toUtf8() + ' ' +
                         rows[i][2].toUtf8() + '\n';
        }

        // And back, from the written texts.
        QByteArray utm_csv = "id,x (este),y (norte)\r\n";
        for (const QStringList& r : rows) utm_csv += r.join(QLatin1Char(',')).toUtf8() + "\r\n";
        const CliRun back = run_cli({"convert", "--from", "utm", "--to", "dd", "--zone", zone, "--hemisphere", hemisphere(z), "-"},
                                 utm_csv);
        ASSERT_EQ(back.code, 0) << back.err_text().toStdString();
        for (const QStringList& r : csv_rows(back.out)) dd_back_all.push_back(r);
    }
    // -g asks GeoConvert for geographic output, printed latitude first.
    const CliRun geo = run_program(QStringLiteral("GeoConvert"), {"-g", "-p", "4"}, geo_input);
    ASSERT_EQ(geo.code, 0) << geo.err_text().toStdString();
    const auto expected = peer_numbers(geo.out);
    ASSERT_EQ(expected.size(), dd_back_all.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // GeoConvert prints latitude first.
        EXPECT_NEAR(dd_back_all[i][1].toDouble(), expected[i][1], 0.51e-6) << "row " << i;
        EXPECT_NEAR(dd_back_all[i][2].toDouble(), expected[i][0], 0.51e-6) << "row " << i;
    }
}

// The first point of each zone goes into one 60-row file; Web Mercator takes no zone or
// hemisphere.
TEST(CliConvertPeers, WebMercatorAgreesWithCs2cs) {
    REQUIRE_PROGRAM("cs2cs");
    QByteArray csv = "id,x (este),y (norte)\r\n";
    QByteArray peer_in;
    int id = 1;
    for (const ZonePoints& z : random_points()) {
        const auto& [lon, lat] = z.lonlat.front();
        csv += QByteArray::number(id++) + ',' + QByteArray::number(lon, 'f', 9) + ',' + QByteArray::number(lat, 'f', 9) + "\n";
        peer_in += QByteArray::number(lat, 'f', 9) + ' ' + QByteArray::number(lon, 'f', 9) + '\n';
    }
    const CliRun ours = run_cli({"convert", "--from", "dd", "--to", "webmercator", "-"}, csv);
    ASSERT_EQ(ours.code, 0) << ours.err_text().toStdString();
    const CliRun peer = run_program(QStringLiteral("cs2cs"), {"-f", "%.5f", "EPSG:4326", "EPSG:3857"}, peer_in);
    const auto rows = csv_rows(ours.out);
    const auto expected = peer_numbers(peer.out);
    ASSERT_EQ(rows.size(), 60u);
    ASSERT_EQ(expected.size(), 60u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i][1].toDouble(), expected[i][0], 0.0051) << i;
        EXPECT_NEAR(rows[i][2].toDouble(), expected[i][1], 0.0051) << i;
    }
}

// The last point of each zone is written as DMS by the CLI, read back by GeoConvert, then read by
// our own dms to dd conversion.
TEST(CliConvertPeers, DmsTextsReadTheSameByGeoConvert) {
    REQUIRE_PROGRAM("GeoConvert");
    QByteArray csv = "id,x (este),y (norte)\r\n";
    std::vector<std::pair<double, double>> points;
    int id = 1;
    for (const ZonePoints& z : random_points()) {
        const auto& [lon, lat] = z.lonlat.back();
        points.emplace_back(lon, lat);
        csv += QByteArray::number(id++) + ',' + QByteArray::number(lon, 'f', 9) + ',' + QByteArray::number(lat, 'f', 9) + "\n";
    }
    const CliRun dms = run_cli({"convert", "--from", "dd", "--to", "dms", "-"}, csv);
    ASSERT_EQ(dms.code, 0) << dms.err_text().toStdString();
    const auto rows = csv_rows(dms.out);
    ASSERT_EQ(rows.size(), points.size());
    QByteArray geo_in;
    // Latitude text first, then longitude, the order GeoConvert expects.
    for (const QStringList& r : rows) geo_in += r[2].toUtf8() + ' ' + r[1].toUtf8() + '\n';
    const CliRun geo = run_program(QStringLiteral("GeoConvert"), {"-g", "-p", "4"}, geo_in);
    ASSERT_EQ(geo.code, 0) << geo.err_text().toStdString();
    const auto read_back = peer_numbers(geo.out);
    ASSERT_EQ(read_back.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Seconds with two decimals: within 0.005" of the position.
        EXPECT_NEAR(read_back[i][1], points[i].first, 0.0051 / 3600) << rows[i][1].toStdString();
        EXPECT_NEAR(read_back[i][0], points[i].second, 0.0051 / 3600) << rows[i][2].toStdString();
    }

    // Our own reading of those texts agrees with GeoConvert's.
    QByteArray dms_csv = "id,x (este),y (norte)\r\n";
    for (const QStringList& r : rows) {
        QStringList quoted;
        // Each field is quoted with its inner quotes doubled, since a DMS text holds the seconds
        // mark and would otherwise break the CSV.
        for (QString f : r) quoted << QLatin1Char('"') + f.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        dms_csv += quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    const CliRun dd = run_cli({"convert", "--from", "dms", "--to", "dd", "-"}, dms_csv);
    ASSERT_EQ(dd.code, 0) << dd.err_text().toStdString();
    const auto dd_rows = csv_rows(dd.out);
    ASSERT_EQ(dd_rows.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Compared with GeoConvert's reading rather than the original points, to six decimals.
        EXPECT_NEAR(dd_rows[i][1].toDouble(), read_back[i][1], 0.51e-6);
        EXPECT_NEAR(dd_rows[i][2].toDouble(), read_back[i][0], 0.51e-6);
    }
}

// ---- the forms input files come in ----

struct FormCase {
    const char* name;
    const char* from;
    const char* to;
    QByteArray input;
    QByteArray expected;  // the whole output
};

class CliConvertForms : public ::testing::TestWithParam<FormCase> {};

// Every form is converted in zone 18 north; standard output must equal the expected bytes exactly
// and standard error must stay empty.
TEST_P(CliConvertForms, WritesTheTablesCsvExport) {
    const FormCase& c = GetParam();
    const CliRun r = run_cli({"convert", "--from", c.from, "--to", c.to, "--zone", "18", "--hemisphere", "norte", "-"}, c.input);
    EXPECT_EQ(r.code, 0) << r.err_text().toStdString();
    EXPECT_EQ(r.out, c.expected) << r.out.toStdString();
    // Standard error is no terminal here: no progress, and nothing went wrong.
    EXPECT_TRUE(r.err.isEmpty()) << r.err_text().toStdString();
}

// The output header, always with CRLF, whatever the input's header or line ends.
const QByteArray kHeader = "id,x (este),y (norte)\r\n";

// Worked case: easting 500000 and northing 4000000 in zone 18 north lie on the central meridian,
// giving -75.000000 and 36.144718; a row with only an ID passes through as "2,,". In DdToDms,
// 0.1332 degrees is 7.992 minutes, so 7 minutes and 0.992 × 60 = 59.52 seconds; 0.4326 degrees
// gives 25 minutes and 57.36 seconds. Quoted fields keep their line breaks and are quoted again on
// output.
INSTANTIATE_TEST_SUITE_P(
    InputForms, CliConvertForms,
    ::testing::Values(
        FormCase{"WindowExportUtmToDd", "utm", "dd", "id,x (este),y (norte)\r\n1,500000.00,4000000.00\r\n2,,\r\n",
                 kHeader + "1,-75.000000,36.144718\r\n2,,\r\n"},
        FormCase{"SemicolonsAndDecimalCommas", "dd", "dd", "ID;X;Y\n1;-75,5;10,25\n2; -74,000001 ; 9,5\n",
                 kHeader + "1,-75.500000,10.250000\r\n2,-74.000001,9.500000\r\n"},
        FormCase{"SemicolonHeaderWithAQuotedComma", "dd", "dd", "\"id, n\";x;y\n1;-75,5;10\n",
                 kHeader + "1,-75.500000,10.000000\r\n"},
        FormCase{"TabSeparated", "dd", "dd", "ID\tX\tY\n7\t-75.5\t10.25\n", kHeader + "7,-75.500000,10.250000\r\n"},
        FormCase{"ByteOrderMarkAndCrOnly", "dd", "dd", "\xEF\xBB\xBFid,x,y\r1,-75.5,10.25\r2,-75,10\r",
                 kHeader + "1,-75.500000,10.250000\r\n2,-75.000000,10.000000\r\n"},
        FormCase{"QuotedIdSpanningLines", "dd", "dd", "id,x,y\n\"P\n1\",-75.5,10.25\n\"a,\"\"b\"\"\",-75,10\n",
                 kHeader + "\"P\n1\",-75.500000,10.250000\r\n\"a,\"\"b\"\"\",-75.000000,10.000000\r\n"},
        FormCase{"QuotedDecimalComma", "dd", "dd", "id,x,y\n1,\"-75,5\",\"10,25\"\n", kHeader + "1,-75.500000,10.250000\r\n"},
        FormCase{"DmsAsTheWindowWritesIt", "dms", "dd",
                 "id,x (este),y (norte)\r\n1,\"75\xC2\xB0" "30'00.00\"\"W\",\"10\xC2\xB0" "15'00.00\"\"N\"\r\n",
                 kHeader + "1,-75.500000,10.250000\r\n"},
        FormCase{"DmsFromSpanishKeyboards", "dms", "dd",
                 "id;x;y\n1;75\xC2\xBA" "30'0,00\"O;10\xC2\xBA" "15'00\"N\n2;75 30 0 o;10 15 0 N\n",
                 kHeader + "1,-75.500000,10.250000\r\n2,-75.500000,10.250000\r\n"},
        FormCase{"DdToDmsQuotesTheSecondsMark", "dd", "dms", "id,x,y\n1,-99.1332,19.4326\n",
                 kHeader + "1,\"99\xC2\xB0" "07'59.52\"\"W\",\"19\xC2\xB0" "25'57.36\"\"N\"\r\n"},
        // A Spanish spreadsheet's Latin-1 "º", and a Latin-1 header.
        FormCase{"Latin1DmsFromASpreadsheet", "dms", "dd", "id;x;y\n1;75\xBA" "30'00\"W;10\xBA" "15'00\"S\n",
                 kHeader + "1,-75.500000,-10.250000\r\n"},
        FormCase{"Latin1InTheHeader", "dms", "dd", "id;x;y;descripci\xF3n\n1;75 30 0 W;10 15 0 S;a\n",
                 kHeader + "1,-75.500000,-10.250000\r\n"},
        FormCase{"HeaderOnly", "dd", "utm", "id,x (este),y (norte)\r\n", kHeader},
        FormCase{"BlankLinesPassedOver", "dd", "dd", "id,x,y\n\n1,-75,10\n\n", kHeader + "1,-75.000000,10.000000\r\n"}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// ---- rows that fail among good ones ----

struct BadRowsCase {
    const char* name;
    const char* from;
    QByteArray input;
    QByteArray expected_rows;      // written after the header
    QStringList expected_messages;  // one standard-error line each, in this order
};

class CliConvertBadRows : public ::testing::TestWithParam<BadRowsCase> {};

TEST_P(CliConvertBadRows, ReportsEachByLineAndWritesTheRest) {
    const BadRowsCase& c = GetParam();
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("puntos.csv"));
    ASSERT_TRUE(write_bytes(in, c.input));
    const CliRun r = run_cli({"convert", "--from", c.from, "--to", "dd", "--zone", "18", "--hemisphere", "norte", in});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, kHeader + c.expected_rows);
    const QStringList lines = r.err_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Only the first lines are checked, in order; more may follow them.
    ASSERT_GE(lines.size(), c.expected_messages.size()) << r.err_text().toStdString();
    for (qsizetype i = 0; i < c.expected_messages.size(); ++i)
        EXPECT_TRUE(lines[i].contains(in + c.expected_messages[i])) << lines[i].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    BadRows, CliConvertBadRows,
    ::testing::Values(
        BadRowsCase{"BadNumbers", "utm", "id,x,y\n1,500000,4000000\n2,abc,4000000\n3,500000,4e6x\n4,500000,4000000\n",
                    "1,-75.000000,36.144718\r\n4,-75.000000,36.144718\r\n",
                    {":3: no es un número: 'abc'", ":4: no es un número: '4e6x'"}},
        BadRowsCase{"BadDms", "dms",
                    "id,x,y\n1,75 0 0 W,36 0 0 N\n2,75 0 0 N,36 0 0 N\n3,75 0 0 W,95 0 0 N\n4,75 61 0 W,36 0 0 N\n",
                    "1,-75.000000,36.000000\r\n",
                    {":3: longitud DMS no válida: '75 0 0 N'", ":4: Latitud fuera de rango (-90 a 90): 95 0 0 N",
                     ":5: longitud DMS no válida: '75 61 0 W'"}},
        BadRowsCase{"MissingValues", "utm", "id,x,y\n1,500000\n2,,4000000\n,500000,4000000\n3,500000,4000000\n",
                    "3,-75.000000,36.144718\r\n",
                    {":2: fila incompleta", ":3: falta la coordenada X", ":4: fila sin ID"}},
        BadRowsCase{"EndsInsideAQuotedField", "utm", "id,x,y\n1,500000,4000000\n2,\"500000,4000000\n",
                    "1,-75.000000,36.144718\r\n", {":3: la entrada termina dentro de un campo entre comillas"}},
        BadRowsCase{"EndsInTheMiddleOfARow", "utm", "id,x,y\n1,500000,4000000\n2,500000", "1,-75.000000,36.144718\r\n",
                    {":3: fila incompleta"}},
        BadRowsCase{"DecimalCommasWithACommaSeparator", "utm",
                    "id,x,y\n1,500000,5,4000000,25\n2,500000,4000000,,\n",
                    "2,-75.000000,36.144718\r\n", {":2: la fila tiene 5 campos y se esperan 3 (ID, X, Y)"}},
        BadRowsCase{"LineNumbersCountLinesInsideQuotes", "utm", "id,x,y\n\"a\nb\",500000,4000000\n2,x,4000000\n",
                    "\"a\nb\",-75.000000,36.144718\r\n", {":4: no es un número: 'x'"}}),
    [](const ::testing::TestParamInfo<BadRowsCase>& info) { return std::string(info.param.name); });

// --quiet silences every message but keeps exit code 1, and the good row is still written.
TEST(CliConvertBadRows, QuietKeepsTheExitCodeButSaysNothing) {
    const CliRun r = run_cli({"convert", "--quiet", "--from", "dd", "--to", "dms", "-"}, "id,x,y\n1,abc,2\n2,-75,10\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.isEmpty()) << r.err_text().toStdString();
    EXPECT_EQ(csv_rows(r.out).size(), 1u);
}

// ---- inputs the window's import refuses are refused here too ----

struct RefusedCase {
    const char* name;
    QByteArray input;
    const char* message;  // after "no se pudo leer <file>: "
};

class CliConvertRefused : public ::testing::TestWithParam<RefusedCase> {};

// A refused file gives exit code 1 and the message "no se pudo leer <path>: " with the reason, and
// the -o file is never created.
TEST_P(CliConvertRefused, FailsWithTheLineAndLeavesNoOutput) {
    const RefusedCase& c = GetParam();
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("puntos.csv"));
    const QString out = dir.filePath(QStringLiteral("salida.csv"));
    ASSERT_TRUE(write_bytes(in, c.input));
    const CliRun r = run_cli({"convert", "--from", "dms", "--to", "dd", in, "-o", out});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("no se pudo leer %1: %2").arg(in, QString::fromUtf8(c.message))))
        << r.err_text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    NotText, CliConvertRefused,
    ::testing::Values(
        // After UTF-8 text ("ó" in the header), a Latin-1 byte leaves the encoding unknown.
        RefusedCase{"Latin1AfterUtf8", "id;x;y;descripci\xC3\xB3n\n1;75\xBA" "30'00\"W;10\xBA" "15'00\"S;a\n",
                    "línea 2: el texto no es UTF-8 válido"},
        RefusedCase{"NulByte", QByteArray("id,x,y\n1,75 30 0 W,10 15 0 S\n2,75 30 0 W\0,10 15 0 S\n", 52),
                    "línea 3: contiene un byte nulo (¿archivo binario, o texto UTF-16 sin marca de orden de bytes?)"},
        RefusedCase{"RecordLongerThanAMebibyte", "id,x,y\n1,75 30 0 W," + QByteArray(1 << 20, '1') + "\n",
                    "línea 2: registro de más de 1048576 bytes"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// ---- input and output files ----

TEST(CliConvertFiles, MissingInputFails) {
    // A missing input fails before anything is written: nothing reaches standard output, not even
    // the header.
    QTemporaryDir dir;
    const CliRun r = run_cli({"convert", "--from", "dd", "--to", "dms", dir.filePath(QStringLiteral("no.csv"))});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("no existe el archivo de entrada"))) << r.err_text().toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

// The folder must stay empty, hidden entries included, so no partial or temporary file is left
// behind either.
TEST(CliConvertFiles, OutputInAMissingFolderFailsAndCreatesNothing) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("falta/salida.csv"));
    const CliRun r = run_cli({"convert", "--from", "utm", "--to", "dd", "--zone", "18", "--hemisphere", "norte",
                           cli_fixture("utm_18n.csv"), "-o", out});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err_text().contains(QStringLiteral("La carpeta de salida no existe"))) << r.err_text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);
}

// Without --overwrite the existing file keeps its bytes; with it the file is replaced, standard
// output stays empty as the result goes to -o, and only salida.csv remains in the folder.
TEST(CliConvertFiles, ExistingOutputIsReplacedOnlyWithOverwrite) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("salida.csv"));
    ASSERT_TRUE(write_bytes(out, "mine\n"));
    const QStringList args = {"convert", "--from", "utm", "--to", "dd", "--zone", "18", "--hemisphere", "norte",
                              cli_fixture("utm_18n.csv"), "-o", out};
    const CliRun refused = run_cli(args);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err_text().contains(QStringLiteral("--overwrite"))) << refused.err_text().toStdString();
    EXPECT_EQ(read_bytes(out), QByteArray("mine\n"));

    const CliRun replaced = run_cli(args + QStringList{"--overwrite"});
    EXPECT_EQ(replaced.code, 0) << replaced.err_text().toStdString();
    // An easting of 500000 in zone 18 lies on the central meridian, so the first row's longitude
    // is exactly -75.
    EXPECT_TRUE(read_bytes(out).startsWith(kHeader + "1,-75.000000,18.088"));
    EXPECT_TRUE(replaced.out.isEmpty());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("salida.csv")});
}

// The new file must be readable by others, and it holds the fixture's four data rows.
TEST(CliConvertFiles, NewOutputFileGetsTheUsualPermissions) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("nuevo.csv"));
    const CliRun r = run_cli({"convert", "--from", "utm", "--to", "dms", "--zone", "18", "--hemisphere", "norte",
                           cli_fixture("utm_18n.csv"), "-o", out});
    EXPECT_EQ(r.code, 0) << r.err_text().toStdString();
    EXPECT_TRUE(QFileInfo(out).permissions() & QFileDevice::ReadOther);
    EXPECT_EQ(csv_rows(read_bytes(out)).size(), 4u);
}

}  // namespace
