/*
 * Tests utils::handle_errors, log_and_show_error and safe_execute by comparing the log records
 * that the capture fixture collects at Debug level. Each test builds a command that throws, then
 * wraps or runs it. It then checks the log lines with time stamps removed and, for core
 * exceptions, the user_message and suggestions written back into the thrown object. Parameterised
 * suites cover each kind of throw and each log level name. The other tests cover re-raising,
 * narrowing the caught type to the core family, and passing arguments and results through.
 */
#include "log_capture.h"

#include "core/exceptions.h"
#include "utils/error_handler.h"
#include "utils/error_messages.h"
#include "utils/exceptions.h"

#include <functional>
#include <stdexcept>
#include <string>

using namespace terravant;
using test::without_time;

namespace {

// The catalogue suggestions for FileExportError, which the handler copies into the exception; both
// annotation tests compare against this list.
const QStringList kExportSuggestions{QStringLiteral("Verifique que tenga permisos de escritura en la carpeta destino"),
                                     QStringLiteral("Asegúrese de que haya espacio suficiente en el disco"),
                                     QStringLiteral("Intente exportar a una ubicación diferente")};

// Reads the core exception held by `failure` back (the very object that was thrown).
const core::TerravantError& core_error(const std::exception_ptr& failure) {
    // Catching the rethrown exception by const reference reads the exception object held by
    // `failure`, so fields the handler set on that object can be inspected here.
    try {
        std::rethrow_exception(failure);
    } catch (const core::TerravantError& e) {
        return e;
    } catch (...) {
    }
    // Reached only when the held exception is not in the core::TerravantError family; throwing
    // makes the calling test fail instead of returning a reference to nothing.
    throw std::logic_error("not a core-family exception");
}

class HandlerTest : public test::LoggingTest {
protected:
    // Debug is needed so that the DEBUG traceback record written by log_and_show_error is captured
    // as well.
    utils::LogLevel setup_level() const override { return utils::LogLevel::Debug; }
    // Records after the header, time stamps removed from lines that carry one.
    QStringList logged() const {
        // A line counts as time-stamped when it is longer than 19 characters and has the shape of
        // a "YYYY-MM-DD hh:mm:ss" prefix ('-' at index 4, space at index 10). Continuation lines
        // such as "Detalles: ..." or "Traceback: ..." do not match and are kept verbatim.
        QStringList out;
        for (const QString& line : records())
            out << (line.size() > 19 && line[4] == QLatin1Char('-') && line[10] == QLatin1Char(' ')
                        ? without_time(line)
                        : line);
        return out;
    }
};

}  // namespace

// A core exception from a void command is logged and absorbed. The handler also stores the
// configured user_message and the catalogue suggestions in the thrown object itself.
TEST_F(HandlerTest, CoreFailureIsLoggedAbsorbedAndAnnotated) {
    const std::exception_ptr failure = std::make_exception_ptr(
        core::FileExportError(QStringLiteral("No se pudo escribir"), QStringLiteral("disco lleno")));
    bool ran = false;
    auto save = utils::handle_errors(
        QStringLiteral("_on_guardar"),
        [&] {
            ran = true;
            std::rethrow_exception(failure);
        },
        {.user_message = QStringLiteral("Error al guardar el proyecto")});
    // A void command yields a void wrapper, not an optional, because there is no result to make
    // empty.
    static_assert(std::is_void_v<decltype(save())>);
    save();

    EXPECT_TRUE(ran);
    // The handler writes four records: the ERROR header, its details line, then the traceback
    // header and its details line. Only the first record carries the logger prefix.
    EXPECT_EQ(logged(), (QStringList{
                            QStringLiteral("utils.error_handler - ERROR - Error in _on_guardar: FileExportError: "
                                           "No se pudo escribir"),
                            QStringLiteral("Detalles: disco lleno"),
                            QStringLiteral("Traceback: FileExportError: No se pudo escribir"),
                            QStringLiteral("Detalles: disco lleno"),
                        }));
    EXPECT_EQ(core_error(failure).user_message, QStringLiteral("Error al guardar el proyecto"));
    EXPECT_EQ(core_error(failure).suggestions, kExportSuggestions);
}

// An empty user_message makes the handler store the catalogue message for FileExportError in place
// of its own.
TEST_F(HandlerTest, WithoutUserMessageTheCatalogueMessageIsStored) {
    const std::exception_ptr failure = std::make_exception_ptr(core::FileExportError(QStringLiteral("m")));
    utils::handle_errors(QStringLiteral("cmd"), [&] { std::rethrow_exception(failure); },
                         {.user_message = QString()})();
    EXPECT_EQ(core_error(failure).user_message, QStringLiteral("No se pudo exportar el archivo."));
}

// ---- every kind of throw is absorbed and logged ----

struct ThrowCase {
    // Used as the test-name suffix and by PrintTo.
    const char* name;
    // Returns int so that the wrapper's result is std::optional<int>.
    std::function<int()> command;
    // The expected "Class: text" tail that follows the log prefix on both the header and the
    // traceback line.
    QString logged_class_and_text;
};
// Prints only the name, so gtest never tries to print the std::function member.
inline void PrintTo(const ThrowCase& row, std::ostream* os) { *os << row.name; }

class HandleEveryThrow : public HandlerTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(HandleEveryThrow, LogsAndReturnsTheDefault) {
    const ThrowCase& row = GetParam();
    // The fourth argument, -1, is the value returned when the command throws. The second wrapper,
    // built without a default, must return nullopt.
    auto wrapped = utils::handle_errors(QStringLiteral("_on_import"), row.command, {}, -1);
    std::optional<int> result;
    EXPECT_NO_THROW(result = wrapped());
    EXPECT_EQ(result, -1);

    auto without_default = utils::handle_errors(QStringLiteral("_on_import"), row.command);
    EXPECT_EQ(without_default(), std::nullopt);

    // Both wrapped calls log, and the first call's records come first, so only its header and
    // traceback lines are checked.
    const QStringList lines = logged();
    ASSERT_FALSE(lines.isEmpty());
    const QString expected = QStringLiteral("utils.error_handler - ERROR - Error in _on_import: ") + row.logged_class_and_text;
    EXPECT_EQ(lines[0], expected);
    EXPECT_EQ(lines[1], QStringLiteral("Traceback: ") + row.logged_class_and_text);
}

// Each row gives the class name and the text as they are logged. Throws not derived from
// std::exception are logged by type name: an int with empty text, a C string with the string as
// its text.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HandleEveryThrow,
    ::testing::Values(
        ThrowCase{"core", []() -> int { throw core::InsufficientDataError(QStringLiteral("pocos puntos")); },
                  QStringLiteral("InsufficientDataError: pocos puntos")},
        ThrowCase{"utility",
                  []() -> int { throw utils::ValidationError(QStringLiteral("zona"), QVariant(61)); },
                  QStringLiteral("ValidationError: Validación fallida para 'zona': 61 (Detalles: zona=61)")},
        ThrowCase{"number_conversion", []() -> int { return std::stoi("abc"); },
                  QStringLiteral("invalid_argument: stoi")},
        ThrowCase{"standard_kind", []() -> int { throw core::ValueError(QStringLiteral("Valor inválido")); },
                  QStringLiteral("ValueError: Valor inválido")},
        ThrowCase{"not_an_exception", []() -> int { throw 42; }, QStringLiteral("int: ")},
        ThrowCase{"thrown_text", []() -> int { throw "texto suelto"; },
                  QStringLiteral("char const*: texto suelto")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- log level names ----

struct LevelCase {
    const char* name;
    // The level name passed to handle_errors.
    QString setting;
    // The level name expected in the written record.
    QString written;
};
inline void PrintTo(const LevelCase& row, std::ostream* os) { *os << row.name; }

class HandlerLogLevel : public HandlerTest, public ::testing::WithParamInterface<LevelCase> {};

// The rows show that names match without regard to case ("Info", "debug"), and that an unknown
// name ("WARN") or an empty one falls back to ERROR.
TEST_P(HandlerLogLevel, NameChoosesTheLevel) {
    const LevelCase& row = GetParam();
    utils::handle_errors(QStringLiteral("cmd"), [] { throw std::runtime_error("x"); },
                         {.log_level = row.setting})();
    EXPECT_EQ(logged().value(0),
              QStringLiteral("utils.error_handler - ") + row.written + QStringLiteral(" - Error in cmd: runtime_error: x"));
}

INSTANTIATE_TEST_SUITE_P(Names, HandlerLogLevel,
                         ::testing::Values(LevelCase{"debug", QStringLiteral("debug"), QStringLiteral("DEBUG")},
                                           LevelCase{"info", QStringLiteral("Info"), QStringLiteral("INFO")},
                                           LevelCase{"warning", QStringLiteral("WARNING"), QStringLiteral("WARNING")},
                                           LevelCase{"critical", QStringLiteral("critical"), QStringLiteral("CRITICAL")},
                                           LevelCase{"unknown", QStringLiteral("WARN"), QStringLiteral("ERROR")},
                                           LevelCase{"empty", QString(), QStringLiteral("ERROR")}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- re-raising, filtering, pass-through ----

TEST_F(HandlerTest, ReraiseThrowsTheSameObjectWithItsFieldsFilled) {
    // With reraise set, the exception is still annotated and logged, and then it propagates to the
    // caller.
    const std::exception_ptr failure = std::make_exception_ptr(core::FileExportError(QStringLiteral("m")));
    auto wrapped = utils::handle_errors(QStringLiteral("cmd"), [&] { std::rethrow_exception(failure); },
                                        {.user_message = QStringLiteral("Error al exportar CSV"), .reraise = true});
    try {
        wrapped();
        FAIL() << "not re-raised";
    } catch (const core::FileExportError& e) {
        // Compares addresses to check that the caught object is the one held by `failure`.
        EXPECT_EQ(&e, &core_error(failure));
        EXPECT_EQ(e.user_message, QStringLiteral("Error al exportar CSV"));
        EXPECT_EQ(e.suggestions, kExportSuggestions);
    }
    EXPECT_EQ(logged().value(0), QStringLiteral("utils.error_handler - ERROR - Error in cmd: FileExportError: m"));
}

// The template argument narrows the caught family to core::TerravantError. Anything else
// propagates unlogged, while core exceptions are still absorbed.
TEST_F(HandlerTest, FailuresOfAnotherKindPassThroughUntouched) {
    auto only_core = [](std::function<void()> command) {
        return utils::handle_errors<core::TerravantError>(QStringLiteral("cmd"), std::move(command));
    };
    EXPECT_THROW(only_core([] { throw utils::ValidationError(QStringLiteral("zona"), QVariant(0)); })(),
                 utils::ValidationError);
    EXPECT_THROW(only_core([] { throw 5; })(), int);
    // Neither of the two failures that passed through wrote a record.
    EXPECT_TRUE(logged().isEmpty());

    EXPECT_NO_THROW(only_core([] { throw core::GeometryBuildError(QStringLiteral("g")); })());
    EXPECT_EQ(logged().value(0), QStringLiteral("utils.error_handler - ERROR - Error in cmd: GeometryBuildError: g"));
}

TEST_F(HandlerTest, ArgumentsAndResultPassThrough) {
    // Arguments are forwarded to the command, and a non-void result comes back wrapped in
    // std::optional.
    auto join = utils::handle_errors(QStringLiteral("join"),
                                     [](int n, const QString& text) { return text.repeated(n); });
    EXPECT_EQ(join(3, QStringLiteral("ab")), std::optional<QString>(QStringLiteral("ababab")));

    auto maybe = utils::handle_errors(QStringLiteral("maybe"), [](bool fail) -> std::optional<int> {
        if (fail) throw std::runtime_error("no");
        return 4;
    });
    // A command that already returns std::optional is not wrapped a second time, so a failure
    // yields the same nullopt shape.
    static_assert(std::is_same_v<decltype(maybe(true)), std::optional<int>>);
    EXPECT_EQ(maybe(false), 4);
    EXPECT_EQ(maybe(true), std::nullopt);
}

// ---- log_and_show_error ----

TEST_F(HandlerTest, LogAndShowErrorWithContext) {
    const core::InsufficientDataError error(QStringLiteral("pocos"));
    // Returns the same map that get_error_message builds. Unlike handle_errors, its traceback is a
    // full DEBUG record with the logger prefix.
    const std::optional<QVariantMap> info = utils::log_and_show_error(error, QStringLiteral("simular"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(*info, utils::get_error_message(error));
    EXPECT_EQ(logged(), (QStringList{
                            QStringLiteral("utils.error_handler - ERROR - Error in simular: InsufficientDataError: pocos"),
                            QStringLiteral("utils.error_handler - DEBUG - Traceback: InsufficientDataError: pocos"),
                        }));
}

TEST_F(HandlerTest, LogAndShowErrorWithoutContextOrUi) {
    // With an empty context, the "Error in" prefix is left out. Passing false for the last
    // argument returns nullopt instead of a map.
    EXPECT_EQ(utils::log_and_show_error(std::make_exception_ptr(std::out_of_range("fuera")), QString(), false),
              std::nullopt);
    EXPECT_EQ(logged().value(0), QStringLiteral("utils.error_handler - ERROR - out_of_range: fuera"));
}

// ---- safe_execute ----

TEST_F(HandlerTest, SafeExecuteReturnsTheResult) {
    // safe_execute returns a pair of a success flag and a variant. Alternative 0 holds the result.
    const auto [ok, result] = utils::safe_execute(QStringLiteral("sum"), [](int a, int b) { return a + b; }, 2, 3);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::get<0>(result), 5);
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(HandlerTest, SafeExecuteHandsBackTheFailure) {
    int calls = 0;
    // The callable runs once. On failure, alternative 1 holds the exception_ptr so the caller can
    // rethrow it.
    const auto [ok, result] = utils::safe_execute(QStringLiteral("parse"), [&](const std::string& text) {
        ++calls;
        return std::stod(text);
    }, std::string("x"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(std::rethrow_exception(std::get<1>(result)), std::invalid_argument);
    // The header logs only what() after "Error executing", while the traceback line adds the class
    // name.
    EXPECT_EQ(logged(), (QStringList{QStringLiteral("utils.error_handler - ERROR - Error executing parse: stod"),
                                     QStringLiteral("Traceback: invalid_argument: stod")}));
}

TEST_F(HandlerTest, SafeExecuteOfAVoidCallable) {
    // A void callable gives monostate on success and still hands back the exception_ptr when it
    // throws a non-standard value.
    const auto [ok, result] = utils::safe_execute(QStringLiteral("nada"), [] { throw 1; });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(std::holds_alternative<std::exception_ptr>(result));
    const auto [ok2, result2] = utils::safe_execute(QStringLiteral("nada"), [] {});
    EXPECT_TRUE(ok2);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(result2));
}
