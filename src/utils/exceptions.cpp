/*
 * Builds the Spanish message and the details text of each utility exception when it is
 * constructed. Each subclass constructor composes its message with with_reason and value_text,
 * then passes both to TerravantError, which fixes what() once. The class_chain() of each subclass
 * goes through chain(), so every subclass reports exactly two names: its own class_name() followed
 * by the root name.
 */
#include "utils/exceptions.h"

#include "utils/number_text.h"

#include <QMetaType>

namespace terravant::utils {

namespace {

// The joiner and reason are added only for a non-empty reason. For example, ("Error en operación
// de proyecto: abrir", ". ", "sin permiso") gives "Error en operación de proyecto: abrir. sin
// permiso", and an empty reason returns the text unchanged.
QString with_reason(QString text, const char* joiner, const QString& reason) {
    if (!reason.isEmpty()) text += QLatin1String(joiner) + reason;
    return text;
}

const char* const kDot = ". ";
const char* const kColon = ": ";

QStringList chain(const char* name) {
    return {QString::fromLatin1(name), QStringLiteral("TerravantError")};
}

// An absent type and an empty type both give the untyped wording. The reason follows a colon here,
// not the dot used by most other classes.
QString geometry_message(const std::optional<QString>& geometry_type, const QString& reason) {
    QString text = (geometry_type && !geometry_type->isEmpty())
                       ? QStringLiteral("Geometría '%1' inválida").arg(*geometry_type)
                       : QStringLiteral("Geometría inválida");
    return with_reason(text, kColon, reason);
}

}  // namespace

// An invalid (empty) QVariant prints as "None". Double and float go through format_shortest, with
// a float widened to double first. Everything else, integers and strings included, falls through
// to QVariant::toString.
QString value_text(const QVariant& value) {
    if (!value.isValid()) return QStringLiteral("None");
    switch (value.typeId()) {
    case QMetaType::Double:
        return format_shortest(value.toDouble());
    case QMetaType::Float:
        return format_shortest(static_cast<double>(value.toFloat()));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// what_ is declared after message and details, so both are already set when to_string() runs here.
// The std::string copy is kept so that what() returns a pointer that lives as long as the object.
TerravantError::TerravantError(QString message_, std::optional<QString> details_)
    : message(std::move(message_)), details(std::move(details_)), what_(to_string().toStdString()) {}

QString TerravantError::to_string() const {
    if (details && !details->isEmpty())
        return message + QStringLiteral(" (Detalles: ") + *details + QLatin1Char(')');
    return message;
}

const char* TerravantError::what() const noexcept { return what_.c_str(); }

InvalidCoordinateError::InvalidCoordinateError(const QVariant& coordinate_value, const QString& reason)
    : TerravantError(with_reason(QStringLiteral("Coordenada inválida: ") + value_text(coordinate_value), kDot, reason),
                     value_text(coordinate_value)) {}
QStringList InvalidCoordinateError::class_chain() const { return chain(class_name()); }

InvalidGeometryError::InvalidGeometryError(const std::optional<QString>& geometry_type, const QString& reason)
    : TerravantError(geometry_message(geometry_type, reason), geometry_type) {}
QStringList InvalidGeometryError::class_chain() const { return chain(class_name()); }

// The two-argument arg() substitutes both values in one pass, so a "%1" inside operation is not
// then replaced by filename.
FileOperationError::FileOperationError(const QString& operation, const QString& filename, const QString& reason)
    : TerravantError(with_reason(QStringLiteral("Error en %1: %2").arg(operation, filename), kDot, reason),
                     operation + QStringLiteral(" - ") + filename) {}
QStringList FileOperationError::class_chain() const { return chain(class_name()); }

// value_text is applied twice, once for the message and once for the details, so both show the
// same rendering of the value.
ValidationError::ValidationError(const QString& field_name, const QVariant& value, const QString& reason)
    : TerravantError(with_reason(QStringLiteral("Validación fallida para '%1': %2").arg(field_name, value_text(value)),
                                 kDot, reason),
                     field_name + QLatin1Char('=') + value_text(value)) {}
QStringList ValidationError::class_chain() const { return chain(class_name()); }

ProjectError::ProjectError(const QString& operation, const QString& reason)
    : TerravantError(with_reason(QStringLiteral("Error en operación de proyecto: ") + operation, kDot, reason),
                     operation) {}
QStringList ProjectError::class_chain() const { return chain(class_name()); }

CoordinateTransformError::CoordinateTransformError(const QString& from_crs, const QString& to_crs,
                                                   const QString& reason)
    : TerravantError(with_reason(QStringLiteral("Error transformando coordenadas de %1 a %2").arg(from_crs, to_crs),
                                 kColon, reason),
                     from_crs + QStringLiteral(" -> ") + to_crs) {}
QStringList CoordinateTransformError::class_chain() const { return chain(class_name()); }

}  // namespace terravant::utils
