#pragma once
// The UTM zone as the zone box gives it: a whole-number text, 14 when the text is empty.
#include <QString>

namespace terravant::core {

inline constexpr int DEFAULT_ZONE_WHEN_EMPTY = 14;

// Optional sign and ASCII digits, white space around allowed. Throws core::ValueError
// ("invalid literal for int() with base 10: 'abc'") for anything else.
int parse_zone_text(const QString& text);

}  // namespace terravant::core
