#pragma once
// The utility family: failures of the coordinate-notation functions and the input
// validators. Its root is unrelated to terravant::core::TerravantError (both derive
// from std::exception only), so a handler for one family never catches the other.
//
// Run-time class names: class_name() gives the class's own name ("ValidationError");
// class_chain() the names from the class itself up to "TerravantError".
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <optional>
#include <string>

namespace terravant::utils {

// Ordinary text form of a value inside these messages: texts as they are, integers in
// decimal, floating-point numbers in shortest round-trip form (61.0 -> "61.0"),
// booleans "True"/"False", no value "None".
QString value_text(const QVariant& value);

class TerravantError : public std::exception {
public:
    explicit TerravantError(QString message, std::optional<QString> details = std::nullopt);

    const QString message;                 // user-facing message
    const std::optional<QString> details;  // technical detail, or no value

    // "{message} (Detalles: {details})" when details is non-empty, else message.
    QString to_string() const;
    // to_string() in UTF-8.
    const char* what() const noexcept override;

    virtual const char* class_name() const noexcept { return "TerravantError"; }
    virtual QStringList class_chain() const { return {QStringLiteral("TerravantError")}; }

private:
    std::string what_;
};

// In every subclass an empty reason adds nothing.

// "Coordenada inválida: {coordinate_value}[. {reason}]"; details: value's text form.
class InvalidCoordinateError : public TerravantError {
public:
    explicit InvalidCoordinateError(const QVariant& coordinate_value, const QString& reason = QString());
    const char* class_name() const noexcept override { return "InvalidCoordinateError"; }
    QStringList class_chain() const override;
};

// "Geometría '{geometry_type}' inválida" (or "Geometría inválida" without a type),
// then ": {reason}"; details: geometry_type as given.
class InvalidGeometryError : public TerravantError {
public:
    explicit InvalidGeometryError(const std::optional<QString>& geometry_type = std::nullopt,
                                  const QString& reason = QString());
    const char* class_name() const noexcept override { return "InvalidGeometryError"; }
    QStringList class_chain() const override;
};

// "Error en {operation}: {filename}[. {reason}]"; details "{operation} - {filename}".
class FileOperationError : public TerravantError {
public:
    FileOperationError(const QString& operation, const QString& filename, const QString& reason = QString());
    const char* class_name() const noexcept override { return "FileOperationError"; }
    QStringList class_chain() const override;
};

// "Validación fallida para '{field_name}': {value}[. {reason}]"; details "{field_name}={value}".
class ValidationError : public TerravantError {
public:
    ValidationError(const QString& field_name, const QVariant& value, const QString& reason = QString());
    const char* class_name() const noexcept override { return "ValidationError"; }
    QStringList class_chain() const override;
};

// "Error en operación de proyecto: {operation}[. {reason}]"; details: operation.
class ProjectError : public TerravantError {
public:
    explicit ProjectError(const QString& operation, const QString& reason = QString());
    const char* class_name() const noexcept override { return "ProjectError"; }
    QStringList class_chain() const override;
};

// "Error transformando coordenadas de {from_crs} a {to_crs}[: {reason}]";
// details "{from_crs} -> {to_crs}".
class CoordinateTransformError : public TerravantError {
public:
    CoordinateTransformError(const QString& from_crs, const QString& to_crs, const QString& reason = QString());
    const char* class_name() const noexcept override { return "CoordinateTransformError"; }
    QStringList class_chain() const override;
};

}  // namespace terravant::utils
