#pragma once
// Numbers as text: the one place that reads and writes numbers for the program.
// Point as decimal separator, comma as thousands separator, never the system locale.
#include <QString>
#include <QStringView>
#include <optional>

namespace terravant::utils {

// Strict reading of a number text: optional sign, ASCII digits with an optional point
// ("5", "5.", ".5", "-5.25"), optional exponent ("1e5", "2.5E-3"); surrounding white
// space ignored. No decimal comma, no inf/nan, nothing trailing, no value that
// overflows to infinity (1e999). Values below the smallest double read as ±0.
// Never throws; returns no value for anything else.
std::optional<double> parse_number(QStringView text);

// A coordinate number as people type, paste or import it: parse_number with a comma
// also taken as the decimal separator ("500000,5", "-77,042793"). Every comma is read
// as a point, so a text with two separators ("1,234.5", "1,2,3") is refused rather than
// guessed at. Cells, pasted lines, imported fields and the rows features are built from
// all read numbers through this one function.
std::optional<double> parse_coordinate_number(QStringView text);

// Fixed notation with `decimals` (0..17) decimals, correctly rounded from the binary
// value ("500000.00"); thousands=true puts a comma between groups of three integer
// digits ("1,523,456.00"). A non-finite value gives "inf", "-inf" or "nan".
QString format_fixed(double value, int decimals, bool thousands = false);

// Shortest text that reads back to the same double: fixed form with a point and ".0"
// for whole numbers when 1e-4 <= |value| < 1e16 ("500000.0", "19.0", "0.0001"),
// exponent form otherwise ("1e+16", "5e-05", "1.2345678901234568e+17"); 0 gives
// "0.0" ("-0.0"). A non-finite value gives "inf", "-inf" or "nan".
QString format_shortest(double value);

// Commas between groups of three digits of the integer part of a plain number text
// ("-1234567.5" -> "-1,234,567.5"). Texts without digits are returned unchanged.
QString group_thousands(const QString& number_text);

}  // namespace terravant::utils
