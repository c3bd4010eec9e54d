/*
 * Reads and writes number text with fixed ASCII rules that do not depend on the system locale.
 * parse_number first checks the whole text against its own grammar on an ASCII copy, and only then
 * lets std::from_chars convert the mantissa and exponent. During that scan it computes the decimal
 * exponent of the leading digit, which read_checked uses to tell overflow from underflow.
 * parse_coordinate_number only turns commas into points and defers to parse_number. format_fixed
 * and format_shortest build text with std::to_chars, and group_thousands inserts commas into the
 * integer digits of such text.
 */
#include "utils/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace terravant::utils {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only called for non-finite values, so a value that is neither NaN nor positive is negative
// infinity.
QString non_finite_text(double value) {
    if (std::isnan(value)) return QStringLiteral("nan");
    return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
}

// Reads the ASCII text [begin, end) after the grammar check; handles out-of-range
// results: overflow gives no value, underflow gives a signed zero.
std::optional<double> read_checked(const char* begin, const char* end, bool negative,
                                   long long decimal_exponent_hint) {
    double value = 0.0;
    // The caller passes the text after any sign and applies the sign itself, so from_chars only
    // ever sees an unsigned mantissa.
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // The grammar check has already accepted the whole text, so a read that stops early is refused
    // rather than returned as a partial value.
    if (ptr != end) return std::nullopt;
    // A negative hint puts the leading digit below 10^0, so an out-of-range result can only be
    // underflow: "1e-400" gives hint -400 and reads as a signed zero. A hint of zero or more means
    // overflow ("1e999", hint 999), which gives no value.
    if (ec == std::errc::result_out_of_range) {
        if (decimal_exponent_hint < 0) return negative ? -0.0 : 0.0;
        return std::nullopt;
    }
    // Any other error, or an infinity reported without out_of_range, is refused, so no non-finite
    // value is ever returned.
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

std::optional<double> parse_number(QStringView text) {
    text = text.trimmed();
    const qsizetype n = text.size();
    if (n == 0) return std::nullopt;

    // Copy to ASCII; any other character (NUL and non-ASCII digits included) refuses.
    std::array<char, 128> small;  // filled below, no need to clear
    std::string large;
    char* buf = small.data();
    // Texts of 128 characters or more use the heap string; shorter ones are copied into the stack
    // array.
    if (n >= static_cast<qsizetype>(small.size())) {
        large.resize(static_cast<size_t>(n));
        buf = large.data();
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // Each UTF-16 unit must be 1..0x7f, so non-ASCII digits are refused and the single-byte
        // copy never truncates a character.
        if (c == 0 || c > 0x7f) return std::nullopt;
        buf[i] = static_cast<char>(c);
    }

    // Grammar: [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?
    qsizetype i = 0;
    bool negative = false;
    if (buf[i] == '+' || buf[i] == '-') {
        negative = buf[i] == '-';
        ++i;
    }
    const qsizetype mantissa_start = i;
    qsizetype int_digits = 0, frac_digits = 0;
    // Example "00.0123e2": the integer digits are 0,0; the digits 1,2,3 follow "0." at positions
    // 3..5, so first_nonzero is 3 and point_index is 2. The hint is 2 - 1 - 3 + 2 = 0, which
    // matches the value 1.23.
    qsizetype first_nonzero = -1;  // position among mantissa digits of the first non-zero
    qsizetype point_index = -1;    // number of integer digits (before the point)
    qsizetype digit_count = 0;
    while (i < n && is_digit(buf[i])) {
        if (first_nonzero < 0 && buf[i] != '0') first_nonzero = digit_count;
        ++int_digits, ++digit_count, ++i;
    }
    point_index = int_digits;
    if (i < n && buf[i] == '.') {
        ++i;
        while (i < n && is_digit(buf[i])) {
            if (first_nonzero < 0 && buf[i] != '0') first_nonzero = digit_count;
            ++frac_digits, ++digit_count, ++i;
        }
    }
    // A bare sign or point ("-", ".", "+.") has no mantissa digit and is refused.
    if (int_digits + frac_digits == 0) return std::nullopt;
    long long exponent = 0;
    if (i < n && (buf[i] == 'e' || buf[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < n && (buf[i] == '+' || buf[i] == '-')) {
            exp_negative = buf[i] == '-';
            ++i;
        }
        // An 'e' must be followed by at least one digit, so "1e" and "1e+" are refused.
        if (i >= n || !is_digit(buf[i])) return std::nullopt;
        while (i < n && is_digit(buf[i])) {
            // Accumulation stops once the exponent reaches 10^9, so a long run of exponent digits
            // cannot overflow long long; the remaining digits are still consumed.
            if (exponent < 1000000000LL) exponent = exponent * 10 + (buf[i] - '0');
            ++i;
        }
        if (exp_negative) exponent = -exponent;
    }
    // Anything left after the exponent, such as a second point, a letter or an inner space,
    // refuses the whole text.
    if (i != n) return std::nullopt;
    // An all-zero mantissa never reaches from_chars, so "-0e999" reads as -0.0 instead of being
    // judged by its exponent.
    if (first_nonzero < 0) return negative ? -0.0 : 0.0;

    // Decimal exponent of the leading digit, to tell overflow from underflow.
    const long long hint = static_cast<long long>(point_index) - 1 - first_nonzero + exponent;
    return read_checked(buf + mantissa_start, buf + n, negative, hint);
}

std::optional<double> parse_coordinate_number(QStringView text) {
    // A text without a comma goes straight through with no copy.
    if (!text.contains(QLatin1Char(','))) return parse_number(text);
    QString dotted = text.toString();
    // "1,234.5" becomes "1.234.5", which the grammar then refuses at the second point.
    dotted.replace(QLatin1Char(','), QLatin1Char('.'));
    return parse_number(dotted);
}

QString format_fixed(double value, int decimals, bool thousands) {
    if (!std::isfinite(value)) return non_finite_text(value);
    // Decimals are clamped to 0..17 before formatting.
    if (decimals < 0) decimals = 0;
    if (decimals > 17) decimals = 17;
    std::array<char, 400> buf;  // |double| < 1.8e308: at most 309 integer digits
    const auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                         std::chars_format::fixed, decimals);
    // The call fails only when the text does not fit the buffer; the result is then an empty
    // QString.
    if (ec != std::errc()) return QString();
    QString text = QString::fromLatin1(buf.data(), ptr - buf.data());
    return thousands ? group_thousands(text) : text;
}

QString format_shortest(double value) {
    if (!std::isfinite(value)) return non_finite_text(value);
    std::array<char, 64> buf;
    // Scientific form first: its exponent decides the layout.
    auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::scientific);
    if (ec != std::errc()) return QString();
    std::string sci(buf.data(), ptr);
    const auto e_pos = sci.find('e');
    // The exponent is read from the text after 'e', so "5e-05" gives -5.
    const int exp10 = std::stoi(sci.substr(e_pos + 1));
    // 1e16 has exponent 16 and stays "1e+16"; 0.0001 has exponent -4 and falls through to fixed
    // form. Zero always takes the fixed path.
    if (value != 0.0 && (exp10 < -4 || exp10 >= 16)) return QString::fromLatin1(sci.data(), static_cast<qsizetype>(sci.size()));

    // Fixed format without a precision gives the shortest digits that read back to the same
    // double.
    auto [ptr2, ec2] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    if (ec2 != std::errc()) return QString();
    QString text = QString::fromLatin1(buf.data(), ptr2 - buf.data());
    // A whole number such as 19 comes out as "19"; the appended ".0" marks it as a floating value.
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

QString group_thousands(const QString& number_text) {
    qsizetype start = 0;
    const qsizetype n = number_text.size();
    while (start < n && !number_text[start].isDigit()) ++start;
    qsizetype end = start;
    while (end < n && number_text[end].isDigit()) ++end;
    const qsizetype digits = end - start;
    if (digits <= 3) return number_text;
    QString out;
    out.reserve(n + digits / 3);
    out += QStringView(number_text).left(start);
    for (qsizetype k = 0; k < digits; ++k) {
        // A comma goes before digit k when the count of digits left is a multiple of three. With 7
        // digits that is before k=1 and k=4: "1,234,567".
        if (k > 0 && (digits - k) % 3 == 0) out += QLatin1Char(',');
        out += number_text[start + k];
    }
    out += QStringView(number_text).mid(end);
    return out;
}

}  // namespace terravant::utils
