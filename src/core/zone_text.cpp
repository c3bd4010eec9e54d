/*
 * Turns the zone box's text into a zone number: empty text gives the default, otherwise trimmed
 * text must be an optional sign and ASCII digits.
 */
#include "core/zone_text.h"

#include "core/exceptions.h"

namespace terravant::core {

int parse_zone_text(const QString& text) {
    // Tested before trimming, so text of only spaces reaches the checks below and throws.
    if (text.isEmpty()) return DEFAULT_ZONE_WHEN_EMPTY;
    const QString trimmed = text.trimmed();
    qsizetype i = (trimmed.startsWith(QLatin1Char('-')) || trimmed.startsWith(QLatin1Char('+'))) ? 1 : 0;
    bool digits = i < trimmed.size();
    for (; i < trimmed.size() && digits; ++i)
        digits = trimmed.at(i) >= QLatin1Char('0') && trimmed.at(i) <= QLatin1Char('9');
    bool ok = false;
    // toInt leaves ok false for digits beyond int's range, so such text throws too.
    const int zone = digits ? trimmed.toInt(&ok) : 0;
    if (!ok)
        throw ValueError(QStringLiteral("invalid literal for int() with base 10: '%1'").arg(text));
    return zone;
}

}  // namespace terravant::core
