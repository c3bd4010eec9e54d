#pragma once
// Logging and absorbing failures of commands. Everything here logs through the
// "utils.error_handler" logger and never throws on its own account.
#include "utils/logger.h"

#include <QString>
#include <QVariantMap>

#include <cxxabi.h>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace terravant::utils {

// error_type of handle_errors meaning every failure, standard exception or not.
struct AnyError {};

struct ErrorHandling {
    // Replaces the catalogue message in the map (and in a core exception's user_message)
    // when given and not empty.
    std::optional<QString> user_message = std::nullopt;
    // "DEBUG", "INFO", "WARNING", "ERROR" or "CRITICAL" in any case; anything else is ERROR.
    QString log_level = QStringLiteral("ERROR");
    // Throw the same exception again after logging it and filling in its fields.
    bool reraise = false;
};

LogLevel log_level_from_name(const QString& name);

namespace detail {

// Logs "Error in {command}: {class}: {text}" with the trace and, for a core-family
// failure, stores the chosen message and the catalogue suggestions in the exception.
void handle_failure(const QString& command, const std::exception_ptr& failure,
                    const ErrorHandling& settings);
// Logs "Error executing {callable}: {text}" with the trace.
void log_execute_failure(const QString& callable, const std::exception_ptr& failure);

template <class R>
struct handled_result {
    using type = std::optional<R>;
};
template <class R>
struct handled_result<std::optional<R>> {
    using type = std::optional<R>;
};

}  // namespace detail

// What a handled command returns: nothing for a void command, else the result in an
// optional (an optional result is not wrapped twice).
template <class R>
using HandledResult = std::conditional_t<std::is_void_v<R>, void,
                                         typename detail::handled_result<std::remove_cvref_t<R>>::type>;

// A command wrapped by handle_errors; call it with the command's own arguments.
template <class ErrorType, class F, class Default>
class HandledCommand {
public:
    HandledCommand(QString command, F function, ErrorHandling settings, Default default_return)
        : command_(std::move(command)),
          function_(std::move(function)),
          settings_(std::move(settings)),
          default_return_(std::move(default_return)) {}

    template <class... Args>
    HandledResult<std::invoke_result_t<F&, Args...>> operator()(Args&&... args) {
        using R = std::invoke_result_t<F&, Args...>;
        using Result = HandledResult<R>;
        if constexpr (std::is_same_v<ErrorType, AnyError>) {
            try {
                return call<Result>(std::forward<Args>(args)...);
            } catch (abi::__forced_unwind&) {
                throw;  // thread cancellation must unwind
            } catch (...) {
                detail::handle_failure(command_, std::current_exception(), settings_);
                if (settings_.reraise) throw;
                return fallback<Result>();
            }
        } else {
            try {
                return call<Result>(std::forward<Args>(args)...);
            } catch (ErrorType&) {
                detail::handle_failure(command_, std::current_exception(), settings_);
                if (settings_.reraise) throw;
                return fallback<Result>();
            }
        }
    }

    const QString& command() const { return command_; }

private:
    template <class Result, class... Args>
    Result call(Args&&... args) {
        if constexpr (std::is_void_v<Result>)
            std::invoke(function_, std::forward<Args>(args)...);
        else
            return Result(std::invoke(function_, std::forward<Args>(args)...));
    }

    template <class Result>
    Result fallback() const {
        if constexpr (std::is_void_v<Result>)
            return;
        else if constexpr (std::is_same_v<Default, std::nullopt_t>)
            return Result();
        else
            return Result(default_return_);
    }

    QString command_;
    F function_;
    ErrorHandling settings_;
    Default default_return_;
};

// Wraps `function`, named `command` in the log. A failure of kind ErrorType (by default
// any failure) is logged at settings.log_level with its trace; a core-family exception
// gets user_message and suggestions; then it is thrown again if settings.reraise, else
// the wrapper returns default_return (no value by default). Other failures pass through.
//
//   auto save = handle_errors("_on_guardar", [this] { _on_guardar(); },
//                             {.user_message = QStringLiteral("Error al guardar el proyecto")});
//   save();
template <class ErrorType = AnyError, class F, class Default = std::nullopt_t>
HandledCommand<ErrorType, std::decay_t<F>, Default> handle_errors(QString command, F&& function,
                                                                  ErrorHandling settings = {},
                                                                  Default default_return = std::nullopt) {
    return {std::move(command), std::forward<F>(function), std::move(settings), std::move(default_return)};
}

// Logs the failure at ERROR ("Error in {context}: {class}: {text}", or "{class}: {text}"
// without a context) and its trace at DEBUG; returns its error_info when show_ui is true,
// otherwise no value. Shows nothing itself.
std::optional<QVariantMap> log_and_show_error(const std::exception& exception,
                                              const QString& context = QString(), bool show_ui = true);
std::optional<QVariantMap> log_and_show_error(const std::exception_ptr& exception,
                                              const QString& context = QString(), bool show_ui = true);

// Result of safe_execute: (true, the result) or (false, the failure). A void callable
// gives std::monostate as its result.
template <class R>
using SafeResult = std::pair<bool, std::variant<std::conditional_t<std::is_void_v<R>, std::monostate,
                                                                   std::remove_cvref_t<R>>,
                                                std::exception_ptr>>;

// Calls function(args...); any failure is logged as "Error executing {callable}: {text}"
// with its trace and handed back instead of thrown.
template <class F, class... Args>
SafeResult<std::invoke_result_t<F&, Args...>> safe_execute(const QString& callable, F&& function,
                                                           Args&&... args) {
    using R = std::invoke_result_t<F&, Args...>;
    using Result = SafeResult<R>;
    try {
        if constexpr (std::is_void_v<R>) {
            std::invoke(function, std::forward<Args>(args)...);
            return Result(true, std::monostate{});
        } else {
            return Result(std::piecewise_construct, std::forward_as_tuple(true),
                          std::forward_as_tuple(std::in_place_index<0>,
                                                std::invoke(function, std::forward<Args>(args)...)));
        }
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        detail::log_execute_failure(callable, std::current_exception());
        return Result(false, std::current_exception());
    }
}

}  // namespace terravant::utils
