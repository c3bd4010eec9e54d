#pragma once
// The program's own failures (core family) and the four standard error kinds used by
// the feature model and the file readers and writers.
//
// Run-time class names: every class here answers class_name() with its own name
// ("FileImportError"); core-family classes also answer class_chain(), the names from
// the class itself up to "TerravantError" (nearest ancestor first), for catalogue
// look-ups with ancestor fallback. exception_class_name() names any std::exception.
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace terravant::core {

// Root of the core family. Derives from std::exception only (unrelated to
// terravant::utils::TerravantError).
class TerravantError : public std::exception {
public:
    // details: technical detail; no value and the empty text count alike.
    explicit TerravantError(QString message, std::optional<QString> details = std::nullopt);

    const QString message;                     // user-facing message
    const std::optional<QString> details;      // technical detail, or no value
    std::optional<QString> user_message;       // filled in by handle_errors
    std::optional<QStringList> suggestions;    // filled in by handle_errors

    // "{message}\nDetalles: {details}" when details is non-empty, else message.
    QString to_string() const;
    // to_string() in UTF-8.
    const char* what() const noexcept override;

    virtual const char* class_name() const noexcept { return "TerravantError"; }
    // Names from this class up to "TerravantError", e.g. {"FileImportError", "TerravantError"}.
    virtual QStringList class_chain() const { return {QStringLiteral("TerravantError")}; }

private:
    std::string what_;
};

#define TERRAVANT_CORE_ERROR(Name)                                                    \
    class Name : public TerravantError {                                              \
    public:                                                                           \
        using TerravantError::TerravantError;                                         \
        const char* class_name() const noexcept override { return #Name; }            \
        QStringList class_chain() const override {                                    \
            return {QStringLiteral(#Name), QStringLiteral("TerravantError")};         \
        }                                                                             \
    };

TERRAVANT_CORE_ERROR(CoordinateValidationError)     // coordinate values failed validation
TERRAVANT_CORE_ERROR(CoordinateConversionError)     // conversion between systems failed
TERRAVANT_CORE_ERROR(GeometryBuildError)            // a feature cannot be built from the data
TERRAVANT_CORE_ERROR(FileImportError)               // reading an input file failed
TERRAVANT_CORE_ERROR(FileExportError)               // writing an output file failed
TERRAVANT_CORE_ERROR(InsufficientDataError)         // too few coordinates or features
TERRAVANT_CORE_ERROR(InvalidCoordinateSystemError)  // a system outside the supported four
TERRAVANT_CORE_ERROR(ZoneHemisphereError)           // invalid UTM zone or hemisphere

#undef TERRAVANT_CORE_ERROR

// The four standard error kinds. Each carries a Spanish message as what() (UTF-8);
// message() gives it back as QString. ValueError and TypeError both derive from
// std::invalid_argument, so `catch (const std::invalid_argument&)` takes both.
class ValueError : public std::invalid_argument {
public:
    explicit ValueError(const QString& message) : std::invalid_argument(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
    const char* class_name() const noexcept { return "ValueError"; }
};

class TypeError : public std::invalid_argument {
public:
    explicit TypeError(const QString& message) : std::invalid_argument(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
    const char* class_name() const noexcept { return "TypeError"; }
};

// A failure while working; the message wraps the underlying text.
class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
    const char* class_name() const noexcept { return "RuntimeError"; }
};

class FileNotFoundError : public std::runtime_error {
public:
    explicit FileNotFoundError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
    const char* class_name() const noexcept { return "FileNotFoundError"; }
};

// Class name of any exception: the class_name() of both Terravant families and of the
// four standard kinds; otherwise the unqualified C++ type name ("invalid_argument").
QString exception_class_name(const std::exception& exc);

}  // namespace terravant::core
