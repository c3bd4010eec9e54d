/*
 * Checks a project name against a fixed series of rules and returns the message for the first rule
 * it breaks, or no value. Because of this order, a name with several problems gets the message of
 * the earliest check.
 */
#include "exporters/project_name.h"

#include <QRegularExpression>

namespace terravant::exporters {

std::optional<QString> project_name_problem(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("El nombre del proyecto está vacío.");
    // Both limits apply. Eighty copies of a character that takes three UTF-8 bytes make 80
    // characters but 240 bytes, so the name is refused, yet the message still quotes the character
    // count.
    if (name.size() > PROJECT_NAME_MAX_CHARS || name.toUtf8().size() > PROJECT_NAME_MAX_BYTES)
        return QStringLiteral("El nombre del proyecto es demasiado largo (%1 caracteres); use como máximo %2.")
            .arg(name.size())
            .arg(PROJECT_NAME_MAX_CHARS);
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("El nombre del proyecto no puede contener barras (/ o \\): "
                              "escriba solo el nombre y elija la carpeta al guardar.");
    if (name.contains(QLatin1String("..")))
        return QStringLiteral("El nombre del proyecto no puede contener dos puntos seguidos (..).");
    if (!name.isValidUtf16()) return QStringLiteral("El nombre del proyecto contiene caracteres no válidos.");
    // Walks UTF-16 code units. Values below 0x20 include tab and newline, and 0x7F..0x9F covers
    // DEL and the C1 controls.
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        // Format characters include the invisible ones that reorder text (U+202E).
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || ch.category() == QChar::Other_Format)
            return QStringLiteral("El nombre del proyecto contiene caracteres de control o invisibles.");
        if (QStringLiteral("<>:\"|?*").contains(ch))
            return QStringLiteral("El nombre del proyecto no puede contener ninguno de estos caracteres: < > : \" | ? *");
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("El nombre del proyecto no puede terminar en punto ni en espacio.");
    // Matches the whole name, with or without any extension, ignoring case. "nul" and
    // "Com1.tar.gz" are refused, while "CONSOLA" and "COM0" pass.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (reserved.match(name).hasMatch())
        return QStringLiteral("«%1» es un nombre reservado del sistema; elija otro nombre de proyecto.").arg(name);
    return std::nullopt;
}

}  // namespace terravant::exporters
