/*
 * Writes CSV fields with quoting, and rewrites number and DMS texts typed with Spanish conventions
 * into forms the shared readers accept. The QString overload of append_csv_field copies pure ASCII
 * needing no quotes directly. Otherwise it passes the UTF-8 bytes to the std::string overload,
 * which does the quoting.
 */
#include "cli/csv_records.h"

namespace terravant::cli {

void append_csv_field(std::string& out, const QString& field) {
    // Coordinates are plain ASCII but for DMS marks: no conversion buffer for them.
    bool ascii = true;
    bool quote = false;
    // The scan stops at the first non-ASCII character, so quote is only complete on the pure-ASCII
    // path.
    for (const QChar ch : field) {
        const char16_t u = ch.unicode();
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        if (u == ',' || u == '"' || u == '\r' || u == '\n') quote = true;
    }
    if (ascii && !quote) {
        for (const QChar ch : field) out.push_back(static_cast<char>(ch.unicode()));
        return;
    }
    const QByteArray utf8 = field.toUtf8();
    append_csv_field(out, std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void append_csv_field(std::string& out, const std::string& bytes) {
    const bool quote = bytes.find_first_of(",\"\r\n") != std::string::npos;
    if (!quote) {
        out.append(bytes);
        return;
    }
    out.push_back('"');
    // Inner quotes are doubled, so a"b is written as "a""b".
    for (const char ch : bytes) {
        if (ch == '"') out.push_back('"');
        out.push_back(ch);
    }
    out.push_back('"');
}

QString normalise_number_text(const QString& text) {
    // Every comma becomes a point, e.g. 12,5 becomes 12.5.
    if (!text.contains(QLatin1Char(','))) return text;
    QString out = text;
    out.replace(QLatin1Char(','), QLatin1Char('.'));
    return out;
}

QString normalise_dms_text(const QString& text) {
    QString out = text.trimmed();
    for (QChar& ch : out) {
        switch (ch.unicode()) {
        case 0x00BA:  // º, masculine ordinal: the key beside 1 on Spanish keyboards
        case 0x02DA:  // ˚ ring above
            ch = QChar(0x00B0);
            break;
        case 0x2032:  // ′ prime
        case 0x2019:  // ’
        case 0x00B4:  // ´ acute accent key
            ch = QLatin1Char('\'');
            break;
        case 0x2033:  // ″ double prime
        case 0x201D:  // ”
            ch = QLatin1Char('"');
            break;
        case ',':
            ch = QLatin1Char('.');
            break;
        default:
            break;
        }
    }
    // After trimming, a final O or o becomes W, e.g. 78°30'O becomes 78°30'W. Only the last
    // character is checked.
    if (!out.isEmpty() && (out.back() == QLatin1Char('O') || out.back() == QLatin1Char('o'))) out.back() = QLatin1Char('W');
    return out;
}

}  // namespace terravant::cli
