#pragma once
// Process-wide logging: named loggers whose records all go to the root handlers
// (a rotating UTF-8 file and standard error from WARNING up).
#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace terravant::utils {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// Upper-case name of a level ("DEBUG" ... "CRITICAL").
const char* level_name(LogLevel level);

class Logger {
public:
    explicit Logger(std::string name);
    const std::string& name() const { return name_; }

    void log(LogLevel level, const QString& message) const;
    // The trace is written on the lines after the record.
    void log(LogLevel level, const QString& message, const QString& trace) const;
    void debug(const QString& message) const { log(LogLevel::Debug, message); }
    void info(const QString& message) const { log(LogLevel::Info, message); }
    void warning(const QString& message) const { log(LogLevel::Warning, message); }
    void error(const QString& message) const { log(LogLevel::Error, message); }
    void critical(const QString& message) const { log(LogLevel::Critical, message); }

private:
    std::string name_;
};

// Creates the log folder (default ~/.terravant/logs), replaces the root handlers and
// writes the four header lines. Throws std::runtime_error when the folder cannot be
// created or the file cannot be opened.
void setup_logging(const std::optional<QString>& log_dir = std::nullopt,
                   LogLevel level = LogLevel::Info);

// The same object for the same name, for the life of the process.
Logger& get_logger(const std::string& name);

// "Exception occurred[ during {context}]: {type}: {text}" at ERROR, with a trace.
void log_exception(const Logger& logger, const std::exception& exc,
                   const QString& context = QString());

void set_log_level(LogLevel level);

// Closes the log file and removes the root handlers. Afterwards, as before the first
// setup_logging, records at WARNING and above reach standard error as bare messages.
void shutdown_logging();

// Class name of any exception: class_name() of the program's own classes, else the
// unqualified C++ type name.
QString exception_class_name(const std::exception& exc);
// The same for whatever was thrown, standard or not ("int", "char const*").
QString exception_class_name(const std::exception_ptr& exc);
// what() of a standard exception, a thrown text as it is, otherwise empty.
QString exception_text(const std::exception_ptr& exc);

// Trace written after a record that reports an exception: "Traceback: {class}: {text}",
// then "Caused by: {class}: {text}" for each exception nested inside it.
QString exception_trace(const std::exception& exc);
QString exception_trace(const std::exception_ptr& exc);

}  // namespace terravant::utils
