#pragma once
// The Spanish error vocabulary: a title, a message and suggestions for each kind of the
// program's own failures, and the error_info maps built from it.
//
// error_info is a QVariantMap with "title" (QString), "message" (QString), "suggestions"
// (QStringList) and, when known, "details" (QString).
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <exception>
#include <map>
#include <typeindex>

namespace terravant::utils {

struct ErrorEntry {
    QString title;
    QString message;
    QStringList suggestions;
};

// Keyed by core exception class; typeid(std::exception) holds the generic entry that
// every other failure falls back to.
using ErrorCatalogue = std::map<std::type_index, ErrorEntry>;
const ErrorCatalogue& error_catalogue();
inline const ErrorCatalogue& ERROR_MESSAGES = error_catalogue();

// A new map: the entry of the exception's class or of its nearest catalogued ancestor
// (the generic entry for anything else), with "details" from the exception's details
// field, else from its text form, else left out.
QVariantMap get_error_message(const std::exception& exception);
// The same for whatever was thrown; a throw that is not a std::exception gets the
// generic entry.
QVariantMap get_error_message(const std::exception_ptr& exception);

// Message, then "Detalles: ..." and a bulleted "Sugerencias:" list, separated by empty
// lines; no leading or trailing white space.
QString format_error_message(const std::exception& exception);
QString format_error_message(const std::exception_ptr& exception);
QString format_error_message(const QVariantMap& error_info);

}  // namespace terravant::utils
