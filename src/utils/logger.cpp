/*
 * Runs the process-wide logging behind named Logger objects. Every Logger::log call takes the
 * shared root mutex, filters by the root level, formats one record and hands it to each handler
 * whose own level it reaches. setup_logging installs a size-rotating file handler and a stderr
 * handler fixed at WARNING. Before setup_logging runs, and after shutdown_logging, records at
 * WARNING and above go to stderr unformatted. The exception helpers turn a std::exception or an
 * exception_ptr, including std::nested_exception chains, into class names, texts and the trace
 * lines written after a record.
 */
#include "utils/logger.h"

#include "constants.h"
#include "core/exceptions.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace terravant::utils {

namespace {

// LOG_FORMAT uses the %(field)s notation; it is split once into literal text and fields.
struct FormatPiece {
    enum Kind { Literal, Time, Name, Level, Message } kind;
    std::string text;
};

// Splits a %(field)s template into pieces once. For example, "%(asctime)s - %(name)s" gives Time,
// Literal " - ", Name. A "%(" with no closing ")s", or with an unknown field such as %(foo)s, is
// copied into the literal text one character at a time.
std::vector<FormatPiece> parse_format(const std::string& format) {
    static const std::map<std::string, FormatPiece::Kind> fields = {
        {"asctime", FormatPiece::Time},
        {"name", FormatPiece::Name},
        {"levelname", FormatPiece::Level},
        {"message", FormatPiece::Message},
    };
    std::vector<FormatPiece> pieces;
    std::string literal;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format.compare(i, 2, "%(") == 0) {
            const std::size_t close = format.find(")s", i + 2);
            if (close != std::string::npos) {
                auto field = fields.find(format.substr(i + 2, close - i - 2));
                if (field != fields.end()) {
                    if (!literal.empty()) pieces.push_back({FormatPiece::Literal, literal});
                    literal.clear();
                    pieces.push_back({field->second, {}});
                    i = close + 2;
                    continue;
                }
            }
        }
        literal += format[i++];
    }
    if (!literal.empty()) pieces.push_back({FormatPiece::Literal, literal});
    return pieces;
}

// localtime_r is the reentrant form of localtime. strftime returns 0 when the text does not fit
// the 64-byte buffer, which gives an empty time field.
std::string local_time_text() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, constants::LOG_DATE_FORMAT, &parts);
    return std::string(buffer, n);
}

// One complete record: the formatted line, the trace lines if any, and a line feed.
QByteArray format_record(const std::string& name, LogLevel level, const QString& message,
                         const QString& trace) {
    static const std::vector<FormatPiece> pieces = parse_format(constants::LOG_FORMAT);
    QByteArray line;
    for (const FormatPiece& piece : pieces) {
        switch (piece.kind) {
        case FormatPiece::Literal: line += piece.text; break;
        case FormatPiece::Time: line += local_time_text(); break;
        case FormatPiece::Name: line += name; break;
        case FormatPiece::Level: line += level_name(level); break;
        case FormatPiece::Message: line += message.toUtf8(); break;
        }
    }
    // Trailing line feeds are dropped from the trace so the record ends with exactly one line
    // feed.
    if (!trace.isEmpty()) {
        QByteArray extra = trace.toUtf8();
        while (extra.endsWith('\n')) extra.chop(1);
        line += '\n';
        line += extra;
    }
    line += '\n';
    return line;
}

void write_stderr(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

class Handler {
public:
    explicit Handler(LogLevel level) : level(level) {}
    virtual ~Handler() = default;
    virtual void write_record(const QByteArray& record) = 0;
    LogLevel level;
};

class ConsoleHandler : public Handler {
public:
    ConsoleHandler() : Handler(LogLevel::Warning) {}
    void write_record(const QByteArray& record) override { write_stderr(record); }
};

class RotatingFileHandler : public Handler {
public:
    RotatingFileHandler(const QString& path, LogLevel level) : Handler(level), file_(path) {}

    // Append mode keeps earlier records across runs. On failure, the Qt error string is passed
    // back through error when that pointer is non-null.
    bool open(QString* error) {
        if (file_.open(QIODevice::WriteOnly | QIODevice::Append)) return true;
        if (error) *error = file_.errorString();
        return false;
    }

    void write_record(const QByteArray& record) override {
        // Size counts bytes, so a record of multi-byte characters cannot push the file past
        // the limit. An empty file is never rotated: a record too big for any file would
        // otherwise leave a trail of empty backups.
        const qint64 size = file_.isOpen() ? file_.size() : 0;
        // Rotation happens before the write whenever the record would bring the file to
        // LOG_MAX_BYTES or more.
        if (size > 0 && size + record.size() >= constants::LOG_MAX_BYTES) rotate();
        // If rotate() could not reopen the file, the record is dropped.
        if (!file_.isOpen()) return;
        file_.write(record);
        file_.flush();
    }

private:
    // Shifts backups up starting from the highest. With LOG_BACKUP_COUNT 3 and backups .1 and .2
    // present, .2 replaces .3, .1 becomes .2, then the live file becomes .1 and a new file is
    // opened under the original path.
    void rotate() {
        const QString path = file_.fileName();
        file_.close();
        auto backup = [&path](int n) { return path + QLatin1Char('.') + QString::number(n); };
        if (constants::LOG_BACKUP_COUNT > 0) {
            for (int n = constants::LOG_BACKUP_COUNT - 1; n >= 1; --n) {
                if (!QFile::exists(backup(n))) continue;
                QFile::remove(backup(n + 1));
                QFile::rename(backup(n), backup(n + 1));
            }
            QFile::remove(backup(1));
            QFile::rename(path, backup(1));
        }
        // A failed reopen is reported with write_stderr, not through a Logger, because the caller
        // in Logger::log already holds the root mutex.
        QString error;
        if (!open(&error))
            write_stderr(QStringLiteral("Cannot reopen log file %1 after rotation: %2\n")
                             .arg(path, error)
                             .toUtf8());
    }

    QFile file_;
};

// Shared by all loggers. The mutex guards both the level and the handlers and is held through
// every write.
struct RootState {
    std::mutex mutex;
    // Before setup_logging only WARNING and above get through, as bare messages on stderr.
    LogLevel level = LogLevel::Warning;
    std::vector<std::unique_ptr<Handler>> handlers;
};

RootState& root() {
    static RootState state;
    return state;
}

// __cxa_demangle allocates with malloc, hence std::free as the deleter. On any failure the mangled
// name is returned as it is.
QString demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

// One "{class}: {text}" per exception, outermost first, following std::nested_exception.
void describe_chain(const std::exception_ptr& exc, QStringList& out) {
    // Each step rethrows the current exception to inspect it. rethrow_if_nested throws the cause
    // only from a std::exception that also derives from std::nested_exception; any other throw
    // leaves next empty and ends the walk. At most 32 lines are added.
    std::exception_ptr current = exc;
    for (int depth = 0; current && depth < 32; ++depth) {
        out << exception_class_name(current) + QStringLiteral(": ") + exception_text(current);
        std::exception_ptr next;
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            try {
                std::rethrow_if_nested(e);
            } catch (...) {
                next = std::current_exception();
            }
        } catch (...) {
        }
        current = next;
    }
}

// The first line gets "Traceback: " and the rest get "Caused by: ", joined by single line feeds
// with none at the end. An empty list gives an empty trace.
QString trace_from_lines(const QStringList& lines) {
    QString trace;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) trace += QLatin1Char('\n');
        trace += (i == 0 ? QStringLiteral("Traceback: ") : QStringLiteral("Caused by: ")) + lines[i];
    }
    return trace;
}

}  // namespace

const char* level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARNING";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Critical: return "CRITICAL";
    }
    return "NOTSET";
}

Logger::Logger(std::string name) : name_(std::move(name)) {}

void Logger::log(LogLevel level, const QString& message) const { log(level, message, QString()); }

void Logger::log(LogLevel level, const QString& message, const QString& trace) const {
    RootState& state = root();
    std::lock_guard lock(state.mutex);
    // The root level is checked first, so a record below it is dropped whether or not handlers
    // exist.
    if (level < state.level) return;
    // With no handlers, anything below WARNING is dropped. The rest is written as message and
    // trace only, without time, name or level.
    if (state.handlers.empty()) {
        if (level < LogLevel::Warning) return;
        QByteArray bare = message.toUtf8();
        if (!trace.isEmpty()) bare += '\n' + trace.toUtf8();
        write_stderr(bare + '\n');
        return;
    }
    // The record is formatted once and shared by all handlers. The console handler sits at
    // WARNING, so INFO records reach only the file.
    const QByteArray record = format_record(name_, level, message, trace);
    for (const auto& handler : state.handlers)
        if (level >= handler->level) handler->write_record(record);
}

void setup_logging(const std::optional<QString>& log_dir, LogLevel level) {
    // An empty log_dir string counts as absent and selects the folder under the home directory.
    const QString folder = (log_dir && !log_dir->isEmpty())
                               ? *log_dir
                               : QDir(QDir::homePath()).filePath(QStringLiteral(".terravant/logs"));
    if (!QDir().mkpath(folder))
        throw std::runtime_error(
            QStringLiteral("Cannot create log folder %1").arg(QDir::toNativeSeparators(folder)).toStdString());
    const QString log_file =
        QFileInfo(QDir(folder).filePath(QString::fromLatin1(constants::LOG_FILE_NAME))).absoluteFilePath();

    // The file is opened before the old handlers go, so a failed call leaves logging as it was.
    auto file_handler = std::make_unique<RotatingFileHandler>(log_file, level);
    QString error;
    if (!file_handler->open(&error))
        throw std::runtime_error(QStringLiteral("Cannot open log file %1: %2")
                                     .arg(QDir::toNativeSeparators(log_file), error)
                                     .toStdString());
    {
        // This block is scoped so the mutex is released before the header below, because info()
        // locks the same non-recursive mutex.
        RootState& state = root();
        std::lock_guard lock(state.mutex);
        state.level = level;
        state.handlers.clear();
        state.handlers.push_back(std::move(file_handler));
        state.handlers.push_back(std::make_unique<ConsoleHandler>());
    }

    // The header is logged at INFO, so none of it is written when the chosen level is above INFO.
    const Logger& root_logger = get_logger("root");
    const QString rule(60, QLatin1Char('='));
    root_logger.info(rule);
    root_logger.info(QStringLiteral("Terravant logging initialized"));
    root_logger.info(QStringLiteral("Log file: ") + QDir::toNativeSeparators(log_file));
    root_logger.info(rule);
}

Logger& get_logger(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Logger>> loggers;
    std::lock_guard lock(mutex);
    // operator[] adds an empty slot for a new name. Loggers are never removed, so the returned
    // reference stays valid.
    auto& slot = loggers[name];
    if (!slot) slot = std::make_unique<Logger>(name);
    return *slot;
}

void log_exception(const Logger& logger, const std::exception& exc, const QString& context) {
    QString message = QStringLiteral("Exception occurred");
    if (!context.isEmpty()) message += QStringLiteral(" during ") + context;
    message += QStringLiteral(": ") + exception_class_name(exc) + QStringLiteral(": ") +
               QString::fromUtf8(exc.what());
    logger.log(LogLevel::Error, message, exception_trace(exc));
}

void set_log_level(LogLevel level) {
    RootState& state = root();
    std::lock_guard lock(state.mutex);
    state.level = level;
    // Only the file handler follows the new level; the console handler stays at WARNING.
    for (const auto& handler : state.handlers)
        if (dynamic_cast<RotatingFileHandler*>(handler.get())) handler->level = level;
}

void shutdown_logging() {
    RootState& state = root();
    std::lock_guard lock(state.mutex);
    state.handlers.clear();
    // Destroying the handlers closes the QFile. Resetting the level to WARNING restores the
    // behaviour from before setup_logging.
    state.level = LogLevel::Warning;
}

QString exception_class_name(const std::exception& exc) { return core::exception_class_name(exc); }

QString exception_class_name(const std::exception_ptr& exc) {
    if (!exc) return QString();
    try {
        std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        return core::exception_class_name(e);
    } catch (...) {
        // For a throw that is not a std::exception, the type comes from the C++ ABI and is
        // demangled; a thrown int gives "int".
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? demangle(type->name()) : QStringLiteral("unknown");
    }
}

QString exception_text(const std::exception_ptr& exc) {
    if (!exc) return QString();
    // Rethrowing recovers the dynamic type. Only a std::exception or a thrown QString, std::string
    // or C string yields text; any other throw gives an empty text.
    try {
        std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& text) {
        return text;
    } catch (const std::string& text) {
        return QString::fromStdString(text);
    } catch (const char* text) {
        return QString::fromUtf8(text);
    } catch (...) {
        return QString();
    }
}

QString exception_trace(const std::exception& exc) {
    QStringList lines{exception_class_name(exc) + QStringLiteral(": ") + QString::fromUtf8(exc.what())};
    try {
        // The exception itself supplies the first line. rethrow_if_nested throws its cause only
        // when exc also derives from std::nested_exception, and describe_chain follows the chain
        // from there. A throw_with_nested around a runtime_error gives a Traceback line and one
        // Caused by line.
        std::rethrow_if_nested(exc);
    } catch (...) {
        QStringList causes;
        describe_chain(std::current_exception(), causes);
        lines << causes;
    }
    return trace_from_lines(lines);
}

// Here describe_chain handles the outer exception too, so a throw that is not a std::exception
// still gives a one-line trace.
QString exception_trace(const std::exception_ptr& exc) {
    QStringList lines;
    describe_chain(exc, lines);
    return trace_from_lines(lines);
}

}  // namespace terravant::utils
