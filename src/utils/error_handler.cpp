/*
 * Implements the logging behind handle_errors, safe_execute and log_and_show_error. Each failure
 * is written through one shared logger as a class-and-text line, together with its trace.
 * handle_failure also builds the catalogue map from get_error_message and, when the failure is a
 * core exception, copies the map's message and suggestions into it. The two overloads of
 * log_and_show_error log the same way, put the trace at DEBUG, and return the catalogue map only
 * when show_ui is true.
 */
#include "utils/error_handler.h"

#include "core/exceptions.h"
#include "utils/error_messages.h"

namespace terravant::utils {

namespace {

const Logger& handler_logger() {
    // A function-local static, so the logger is looked up once, on first use, and every later call
    // reuses the same reference.
    static const Logger& logger = get_logger("utils.error_handler");
    return logger;
}

QString class_and_text(const std::exception_ptr& failure) {
    return exception_class_name(failure) + QStringLiteral(": ") + exception_text(failure);
}

}  // namespace

// The match ignores case because of toUpper. An empty name, "error" or any unknown text falls to
// Error; for example, "warning" gives Warning and "verbose" gives Error.
LogLevel log_level_from_name(const QString& name) {
    const QString upper = name.toUpper();
    if (upper == QLatin1String("DEBUG")) return LogLevel::Debug;
    if (upper == QLatin1String("INFO")) return LogLevel::Info;
    if (upper == QLatin1String("WARNING")) return LogLevel::Warning;
    if (upper == QLatin1String("CRITICAL")) return LogLevel::Critical;
    return LogLevel::Error;
}

namespace detail {

void handle_failure(const QString& command, const std::exception_ptr& failure, const ErrorHandling& settings) {
    handler_logger().log(log_level_from_name(settings.log_level),
                         QStringLiteral("Error in ") + command + QStringLiteral(": ") + class_and_text(failure),
                         exception_trace(failure));

    // The map starts from the catalogue entry for the failure's class. A non-empty user_message
    // replaces only its "message" key, so title, details and suggestions still come from the
    // catalogue.
    QVariantMap info = get_error_message(failure);
    if (settings.user_message && !settings.user_message->isEmpty())
        info.insert(QStringLiteral("message"), *settings.user_message);

    // Rethrowing an exception_ptr throws the very same object, so the fields set here are
    // what a re-raise (or anyone holding the pointer) sees.
    try {
        std::rethrow_exception(failure);
    } catch (core::TerravantError& error) {
        error.user_message = info.value(QStringLiteral("message")).toString();
        error.suggestions = info.value(QStringLiteral("suggestions")).toStringList();
    } catch (...) {
    }
}

void log_execute_failure(const QString& callable, const std::exception_ptr& failure) {
    handler_logger().log(LogLevel::Error,
                         QStringLiteral("Error executing ") + callable + QStringLiteral(": ") +
                             exception_text(failure),
                         exception_trace(failure));
}

}  // namespace detail

std::optional<QVariantMap> log_and_show_error(const std::exception_ptr& exception, const QString& context,
                                              bool show_ui) {
    const Logger& logger = handler_logger();
    if (!context.isEmpty())
        logger.error(QStringLiteral("Error in ") + context + QStringLiteral(": ") + class_and_text(exception));
    else
        logger.error(class_and_text(exception));
    logger.debug(exception_trace(exception));
    // Logging happens either way; show_ui only decides whether the catalogue map is built and
    // returned.
    if (!show_ui) return std::nullopt;
    return get_error_message(exception);
}

std::optional<QVariantMap> log_and_show_error(const std::exception& exception, const QString& context,
                                              bool show_ui) {
    const Logger& logger = handler_logger();
    // The text comes from what() of the reference itself, since this overload has no exception_ptr
    // to pass to exception_text.
    const QString what = exception_class_name(exception) + QStringLiteral(": ") + QString::fromUtf8(exception.what());
    if (!context.isEmpty())
        logger.error(QStringLiteral("Error in ") + context + QStringLiteral(": ") + what);
    else
        logger.error(what);
    logger.debug(exception_trace(exception));
    if (!show_ui) return std::nullopt;
    return get_error_message(exception);
}

}  // namespace terravant::utils
