/*
 * Checks the logging facility end to end by reading back the log file it writes and what reaches
 * standard error. The setup tests call setup_logging and shutdown_logging themselves and compare
 * each line, once its time stamp is stripped, against the four root header lines and the records
 * logged. The fixture-based suites rely on LoggingTest having already set up logging at INFO in a
 * temporary folder. Parameter tables drive three things: level routing between file and console,
 * the lines log_exception writes for each kind of exception, and size-based rotation into numbered
 * backups. Both tests that change HOME or TZ put them back before asserting.
 */
#include "log_capture.h"

#include "constants.h"
#include "core/exceptions.h"
#include "utils/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>

using namespace terravant;
using utils::LogLevel;
using test::lines_of;
using test::without_time;

namespace {

// Opens and closes the header block written by every setup_logging call, so it is the first and
// fourth expected header line.
const QString kRule(60, QLatin1Char('='));

// Header lines as they look once the stamp is removed; the third carries the log file's full path,
// so callers must pass the same path that setup_logging was given plus the file name.
QStringList header_messages(const QString& log_file) {
    return {QStringLiteral("root - INFO - ") + kRule,
            QStringLiteral("root - INFO - Terravant logging initialized"),
            QStringLiteral("root - INFO - Log file: ") + log_file,
            QStringLiteral("root - INFO - ") + kRule};
}

// Each line must start with a stamp; without_time records a failure for a line that does not, but
// keeps that line whole, so the list comparison shows the mismatch too.
QStringList strip_times(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) out << without_time(line);
    return out;
}

}  // namespace

// The capture starts before setup so it would catch anything the header sends to standard error;
// the empty console text shows the INFO header goes only to the file.
TEST(LoggerSetup, WritesFourRootHeaderLinesToTheFileOnly) {
    QTemporaryDir dir;
    test::StderrCapture console;
    utils::setup_logging(dir.path());
    const QString log_file = dir.filePath(QStringLiteral("terravant.log"));
    EXPECT_EQ(strip_times(lines_of(QString::fromUtf8(test::read_bytes(log_file)))), header_messages(log_file));
    EXPECT_EQ(console.text(), QString());
    utils::shutdown_logging();
}

// setup_logging must create all three missing folders a, b and c before it can open the file
// inside them.
TEST(LoggerSetup, CreatesMissingParentFolders) {
    QTemporaryDir dir;
    const QString nested = dir.filePath(QStringLiteral("a/b/c"));
    utils::setup_logging(nested);
    EXPECT_TRUE(QFileInfo::exists(nested + QStringLiteral("/terravant.log")));
    utils::shutdown_logging();
}

// HOME is put back right after setup_logging, yet the file is expected under the temporary home,
// so the default folder is resolved from HOME during setup. With nothing logged, the file holds
// exactly the four header lines.
TEST(LoggerSetup, DefaultFolderIsInsideTheHomeFolder) {
    QTemporaryDir home;
    const QByteArray saved_home = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    utils::setup_logging();
    qputenv("HOME", saved_home);
    const QString expected = home.filePath(QStringLiteral(".terravant/logs/terravant.log"));
    const QStringList lines = lines_of(QString::fromUtf8(test::read_bytes(expected)));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(without_time(lines[2]), QStringLiteral("root - INFO - Log file: ") + expected);
    utils::shutdown_logging();
}

TEST(LoggerSetup, TimeIsLocalTime) {
    // The value is copied into a string because the pointer getenv returns may not stay valid once
    // setenv changes the environment.
    const char* saved = std::getenv("TZ");
    const std::optional<std::string> saved_tz = saved ? std::optional<std::string>(saved) : std::nullopt;
    // UTC+05:45 shows up in the stamp whatever zone the machine is in.
    setenv("TZ", "XYZ-05:45", 1);
    // tzset makes the C library reread TZ so local-time stamps use the new zone; the second tzset
    // after the restore reloads the machine's own zone.
    tzset();
    QTemporaryDir dir;
    utils::setup_logging(dir.path());
    // POSIX TZ offsets count west of Greenwich as positive, so the minus sign means ahead of UTC:
    // the expected wall time is UTC plus 20,700 seconds.
    const QDateTime expected = QDateTime::currentDateTimeUtc().addSecs(5 * 3600 + 45 * 60);
    const QString line = QString::fromUtf8(test::read_bytes(dir.filePath(QStringLiteral("terravant.log"))));
    utils::shutdown_logging();
    if (saved_tz)
        setenv("TZ", saved_tz->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    // The first 19 characters are read as a bare wall time and then labelled UTC, so they can be
    // compared with the shifted UTC time; the 120-second margin absorbs the gap between the write
    // and the comparison time.
    QDateTime stamp = QDateTime::fromString(line.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(stamp.isValid()) << line.toStdString();
    stamp.setTimeSpec(Qt::UTC);
    EXPECT_LE(std::abs(stamp.secsTo(expected.toTimeSpec(Qt::UTC))), 120);
}

// The second setup on the same folder must append its header rather than truncate the file. A
// single warning in the capture shows there is only one console handler after re-setup, and each
// record appearing once in the file shows there is only one file handler.
TEST(LoggerSetup, SecondRunAppendsItsHeaderAndKeepsOneHandlerOfEachKind) {
    QTemporaryDir dir;
    utils::setup_logging(dir.path());
    utils::get_logger("ui.main_window").info(QStringLiteral("primera ejecución"));

    test::StderrCapture console;
    utils::setup_logging(dir.path());
    utils::get_logger("ui.main_window").warning(QStringLiteral("aviso"));
    const QString console_text = console.text();
    console.restore();
    utils::shutdown_logging();

    const QString log_file = dir.filePath(QStringLiteral("terravant.log"));
    QStringList expected = header_messages(log_file);
    expected << QStringLiteral("ui.main_window - INFO - primera ejecución") << header_messages(log_file)
             << QStringLiteral("ui.main_window - WARNING - aviso");
    EXPECT_EQ(strip_times(lines_of(QString::fromUtf8(test::read_bytes(log_file)))), expected);
    EXPECT_EQ(strip_times(lines_of(console_text)), QStringList{QStringLiteral("ui.main_window - WARNING - aviso")});
}

// Four header lines come first, so the DEBUG record that the Debug level admits is the fifth line.
TEST(LoggerSetup, LevelArgumentLetsDebugIntoTheFile) {
    QTemporaryDir dir;
    utils::setup_logging(dir.path(), LogLevel::Debug);
    utils::get_logger("t").debug(QStringLiteral("detalle"));
    utils::shutdown_logging();
    const QStringList lines = lines_of(QString::fromUtf8(test::read_bytes(dir.filePath(QStringLiteral("terravant.log")))));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(without_time(lines[4]), QStringLiteral("t - DEBUG - detalle"));
}

class LoggerFailure : public test::LoggingTest {};

// A regular file named "archivo" sits where a folder is needed, so creating "archivo/logs" must
// fail. Afterwards a warning still lands in the fixture's file, which shows the failed call left
// the earlier handlers working.
TEST_F(LoggerFailure, FolderThatCannotBeCreatedThrowsAndKeepsThePreviousSetup) {
    QTemporaryDir other;
    const QString blocker = other.filePath(QStringLiteral("archivo"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    try {
        utils::setup_logging(blocker + QStringLiteral("/logs"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Cannot create log folder ") + blocker + QStringLiteral("/logs"));
    }
    utils::get_logger("t").warning(QStringLiteral("sigue"));
    EXPECT_EQ(without_time(records().value(0)), QStringLiteral("t - WARNING - sigue"));
}

// Only the start of the message is checked, because more text may follow the path.
TEST_F(LoggerFailure, FileThatCannotBeOpenedThrowsAndKeepsThePreviousSetup) {
    QTemporaryDir other;
    // A folder where the log file should be cannot be opened for writing.
    ASSERT_TRUE(QDir(other.path()).mkdir(QStringLiteral("terravant.log")));

    try {
        utils::setup_logging(other.path());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QStringLiteral("Cannot open log file ") + other.filePath(QStringLiteral("terravant.log"))))
            << e.what();
    }
    utils::get_logger("t").warning(QStringLiteral("sigue"));
    EXPECT_EQ(without_time(records().value(0)), QStringLiteral("t - WARNING - sigue"));
}

// ---- where records go ----

struct Routing {
    // Instance name, shown by PrintTo and by the name generator of the table.
    const char* name;
    std::optional<LogLevel> set_level;  // set_log_level after setup, if any
    LogLevel record;
    bool in_file;
    bool on_console;
};
inline void PrintTo(const Routing& row, std::ostream* os) { *os << row.name; }

class LoggerRouting : public test::LoggingTest, public ::testing::WithParamInterface<Routing> {};

// The capture starts after set_log_level so that only the logged record can reach it. Because
// records() skips the four header lines, in_file false means the file holds nothing past the
// header.
TEST_P(LoggerRouting, RecordReachesTheExpectedHandlers) {
    const Routing& row = GetParam();
    if (row.set_level) utils::set_log_level(*row.set_level);
    test::StderrCapture console;
    utils::get_logger("importers.csv_importer").log(row.record, QStringLiteral("mensaje ñ"));
    const QString console_text = console.text();
    console.restore();

    const QString expected =
        QStringLiteral("importers.csv_importer - ") + utils::level_name(row.record) + QStringLiteral(" - mensaje ñ");
    EXPECT_EQ(strip_times(records()), row.in_file ? QStringList{expected} : QStringList{});
    EXPECT_EQ(strip_times(lines_of(console_text)), row.on_console ? QStringList{expected} : QStringList{});
}

// With no set_log_level, the fixture's INFO level drops DEBUG, and INFO goes only to the file,
// because the console shows only WARNING and above. set_log_level moves the threshold that a
// record must pass to reach either handler: after Debug, DEBUG reaches the file but still not the
// console; after Error, WARNING reaches neither.
INSTANTIATE_TEST_SUITE_P(
    Levels, LoggerRouting,
    ::testing::Values(Routing{"debug_dropped", std::nullopt, LogLevel::Debug, false, false},
                      Routing{"info_file_only", std::nullopt, LogLevel::Info, true, false},
                      Routing{"warning_both", std::nullopt, LogLevel::Warning, true, true},
                      Routing{"error_both", std::nullopt, LogLevel::Error, true, true},
                      Routing{"critical_both", std::nullopt, LogLevel::Critical, true, true},
                      Routing{"set_debug_debug_file_only", LogLevel::Debug, LogLevel::Debug, true, false},
                      Routing{"set_debug_warning_both", LogLevel::Debug, LogLevel::Warning, true, true},
                      Routing{"set_error_warning_dropped", LogLevel::Error, LogLevel::Warning, false, false},
                      Routing{"set_error_error_both", LogLevel::Error, LogLevel::Error, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Not a fixture test, so it clears any handlers first. With none left, INFO is dropped and WARNING
// prints as only the message and a line feed, with no stamp, name or level.
TEST(LoggerRouting, WithoutHandlersOnlyWarningsReachTheConsoleAsBareMessages) {
    utils::shutdown_logging();
    test::StderrCapture console;
    utils::get_logger("t").info(QStringLiteral("informe"));
    utils::get_logger("t").warning(QStringLiteral("aviso"));
    EXPECT_EQ(console.text(), QStringLiteral("aviso\n"));
}

// Addresses are compared: get_logger hands back the same object for a name on every call and
// distinct objects for distinct names.
TEST(LoggerRegistry, SameNameGivesTheSameLogger) {
    EXPECT_EQ(&utils::get_logger("ui.main_window"), &utils::get_logger("ui.main_window"));
    EXPECT_NE(&utils::get_logger("ui.main_window"), &utils::get_logger("importers.csv_importer"));
    EXPECT_EQ(utils::get_logger("importers.csv_importer").name(), "importers.csv_importer");
}

// ---- log_exception ----

struct ExceptionCase {
    const char* name;
    QString context;
    // Runs inside the test's try block, so the thrown object reaches log_exception as a
    // std::exception.
    std::function<void()> raise;
    QStringList expected;  // the record's lines without the time stamp of the first
};
inline void PrintTo(const ExceptionCase& row, std::ostream* os) { *os << row.name; }

class LogException : public test::LoggingTest, public ::testing::WithParamInterface<ExceptionCase> {};

// Only the first record line carries a stamp; the message and trace lines after it are bare, so
// only lines[0] is stripped before comparing.
TEST_P(LogException, WritesMessageAndTraceAtError) {
    const ExceptionCase& row = GetParam();
    try {
        row.raise();
        FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
        utils::log_exception(utils::get_logger("importers.csv_importer"), e, row.context);
    }
    QStringList lines = records();
    ASSERT_FALSE(lines.isEmpty());
    lines[0] = without_time(lines[0]);
    EXPECT_EQ(lines, row.expected);
}

// The context shows as "during <context>" when given and is omitted when empty; class names come
// without a namespace. A core exception with details adds a "Detalles:" line both after the
// message and after the trace. A cause attached with std::throw_with_nested adds a "Caused by:"
// line with the inner type and text.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogException,
    ::testing::Values(
        ExceptionCase{"core_with_context", QStringLiteral("import"),
                      [] { throw core::FileImportError(QStringLiteral("x")); },
                      {QStringLiteral("importers.csv_importer - ERROR - Exception occurred during import: FileImportError: x"),
                       QStringLiteral("Traceback: FileImportError: x")}},
        ExceptionCase{"standard_kind_without_context", QString(),
                      [] { throw core::ValueError(QStringLiteral("Valor inválido")); },
                      {QStringLiteral("importers.csv_importer - ERROR - Exception occurred: ValueError: Valor inválido"),
                       QStringLiteral("Traceback: ValueError: Valor inválido")}},
        ExceptionCase{"core_with_details", QStringLiteral("guardar"),
                      [] { throw core::FileExportError(QStringLiteral("No se pudo"), QStringLiteral("disco lleno")); },
                      {QStringLiteral("importers.csv_importer - ERROR - Exception occurred during guardar: FileExportError: No se pudo"),
                       QStringLiteral("Detalles: disco lleno"), QStringLiteral("Traceback: FileExportError: No se pudo"),
                       QStringLiteral("Detalles: disco lleno")}},
        ExceptionCase{"plain_std", QString(), [] { throw std::out_of_range("fuera"); },
                      {QStringLiteral("importers.csv_importer - ERROR - Exception occurred: out_of_range: fuera"),
                       QStringLiteral("Traceback: out_of_range: fuera")}},
        ExceptionCase{"nested_cause", QStringLiteral("import"),
                      [] {
                          // The runtime_error is the exception being handled when
                          // throw_with_nested runs, so it becomes the nested cause.
                          try {
                              throw std::runtime_error("disco");
                          } catch (...) {
                              std::throw_with_nested(core::FileImportError(QStringLiteral("lectura")));
                          }
                      },
                      {QStringLiteral("importers.csv_importer - ERROR - Exception occurred during import: FileImportError: lectura"),
                       QStringLiteral("Traceback: FileImportError: lectura"),
                       QStringLiteral("Caused by: runtime_error: disco")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Throws of non-std types still get names: an int yields its type name and empty text, and a C
// string yields its own contents as text. For a std::string throw, the trace begins with the type
// name as the standard library spells it, so the checked first 26 characters depend on that
// library's inline namespace.
TEST(ExceptionNames, ThrowsThatAreNotStandardExceptions) {
    EXPECT_EQ(utils::exception_class_name(std::make_exception_ptr(42)), QStringLiteral("int"));
    EXPECT_EQ(utils::exception_text(std::make_exception_ptr(42)), QString());
    EXPECT_EQ(utils::exception_text(std::make_exception_ptr("texto")), QStringLiteral("texto"));
    EXPECT_EQ(utils::exception_class_name(std::make_exception_ptr("texto")), QStringLiteral("char const*"));
    EXPECT_EQ(utils::exception_trace(std::make_exception_ptr(std::string("algo"))).left(26),
              QStringLiteral("Traceback: std::__cxx11::b"));
    EXPECT_TRUE(utils::exception_trace(std::make_exception_ptr(std::string("algo"))).endsWith(QStringLiteral(": algo")));
}

// ---- rotation ----

namespace {

constexpr qint64 kMax = constants::LOG_MAX_BYTES;

// Logs through logger "t" at INFO one record whose line (line feed included) is exactly
// `line_bytes` long; `fill` is repeated to make up the message.
void log_line_of(qint64 line_bytes, const QString& marker, const QString& fill = QStringLiteral("x")) {
    // The 19 bytes are "YYYY-mm-dd HH:MM:SS" and the rest is 14 bytes, so every line costs 33
    // bytes before the message plus 1 for the line feed. For example, line_bytes 100 with marker
    // "registro " (9 bytes) leaves 57 bytes of room; with fill "é" (2 bytes) that is 28 repeats
    // plus one "x".
    const qint64 prefix = 19 + QByteArray(" - t - INFO - ").size();
    qint64 room = line_bytes - prefix - 1 - marker.toUtf8().size();
    ASSERT_GE(room, 0);
    const qint64 fill_bytes = fill.toUtf8().size();
    QString message = marker + fill.repeated(room / fill_bytes) + QString(room % fill_bytes, QLatin1Char('x'));
    // Guards the arithmetic: without it, a wrong size would make the rotation checks measure
    // something other than the intended byte count.
    ASSERT_EQ(prefix + message.toUtf8().size() + 1, line_bytes);
    utils::get_logger("t").info(message);
}

}  // namespace

struct RotationCase {
    const char* name;
    qint64 offset;  // size the record leaves the file at, relative to the limit
    QString fill;
    // Whether writing this record first moves the header, unchanged, into the .1 backup.
    bool rotates;
};
inline void PrintTo(const RotationCase& row, std::ostream* os) { *os << row.name; }

class LogRotation : public test::LoggingTest, public ::testing::WithParamInterface<RotationCase> {};

// The record is sized so that the file would end exactly at kMax + offset. In a rotating case the
// header alone ends up in .1 and the record alone in the main file; in a non-rotating case both
// stay in one file until the next record arrives.
TEST_P(LogRotation, RotatesBeforeARecordThatWouldReachTheLimit) {
    const RotationCase& row = GetParam();
    const QByteArray header = test::read_bytes(log_path());
    log_line_of(kMax + row.offset - header.size(), QStringLiteral("registro "), row.fill);

    const QString backup = log_path() + QStringLiteral(".1");
    if (row.rotates) {
        EXPECT_EQ(test::read_bytes(backup), header);
        EXPECT_EQ(QFileInfo(log_path()).size(), kMax + row.offset - header.size());
    } else {
        EXPECT_FALSE(QFileInfo::exists(backup));
        // After "siguiente", the full file moves intact to .1, and the new file holds only that
        // one line.
        EXPECT_EQ(QFileInfo(log_path()).size(), kMax + row.offset);
        // Any further record now reaches the limit.
        utils::get_logger("t").info(QStringLiteral("siguiente"));
        EXPECT_EQ(QFileInfo(backup).size(), kMax + row.offset);
        EXPECT_EQ(strip_times(log_lines()), QStringList{QStringLiteral("t - INFO - siguiente")});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Threshold, LogRotation,
    ::testing::Values(RotationCase{"one_byte_short", -1, QStringLiteral("x"), false},
                      RotationCase{"exactly_at_limit", 0, QStringLiteral("x"), true},
                      RotationCase{"past_limit", 5, QStringLiteral("x"), true},
                      // Bytes count, not characters: "é" is two bytes in UTF-8.
                      RotationCase{"exactly_at_limit_multibyte", 0, QStringLiteral("é"), true},
                      RotationCase{"one_byte_short_multibyte", -1, QStringLiteral("é"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first record is kMax minus the header size, which pushes the header into .1; each later
// record matches the file's current size, so it rotates too. Four rotations move generation 1 to
// .3 and push the header past the three-backup limit.
TEST_F(LogRotation, KeepsThreeNumberedBackupsAndDropsTheOldest) {
    // Each record fills the file exactly to the limit, so each one rotates.
    for (int generation = 1; generation <= 4; ++generation)
        log_line_of(kMax - QFileInfo(log_path()).size(), QStringLiteral("generación %1 ").arg(generation));

    // "generación N" is 12 characters, so mid reads the marker together with its digit.
    auto generation_in = [](const QString& path) {
        const QString text = QString::fromUtf8(test::read_bytes(path));
        return text.mid(text.indexOf(QStringLiteral("generación")), 12);
    };
    EXPECT_EQ(generation_in(log_path()), QStringLiteral("generación 4"));
    EXPECT_EQ(generation_in(log_path() + QStringLiteral(".1")), QStringLiteral("generación 3"));
    EXPECT_EQ(generation_in(log_path() + QStringLiteral(".2")), QStringLiteral("generación 2"));
    EXPECT_EQ(generation_in(log_path() + QStringLiteral(".3")), QStringLiteral("generación 1"));
    EXPECT_FALSE(QFileInfo::exists(log_path() + QStringLiteral(".4")));
    // The header lines were in the oldest file, now gone.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 4);
}
