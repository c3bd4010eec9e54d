/*
 * Turns one cell text into a CoordinateCheck for a given column and coordinate system. For UTM,
 * decimal degrees and Web Mercator, check_number reads the number with parse_coordinate_number and
 * tests it against an inclusive NumberRange. DMS texts go through read_dms_coordinate instead.
 * Range messages are built by callables that run only when a text fails. first_line cuts any
 * resulting message down to its opening line.
 */
#include "utils/coordinate_rules.h"

#include <QRegularExpression>

#include "utils/number_text.h"

namespace terravant::utils {

namespace {

// A number text whose value is out of reach of a double (1e999) is still a number, and
// an infinite one fails every range.
bool is_overflowing_number(QStringView text) {
    // Matches an optional sign, then digits with an optional point or comma (or a separator
    // followed by digits), an optional exponent and surrounding blanks. check_number calls this
    // only after parse_coordinate_number has failed, so a match means a well-formed number with no
    // finite value, such as 1e999.
    static const QRegularExpression grammar(
        QStringLiteral(R"(^\s*[+-]?([0-9]+[.,]?[0-9]*|[.,][0-9]+)([eE][+-]?[0-9]+)?\s*$)"));
    return grammar.match(text.toString()).hasMatch();
}

// The examples come first and the line for the axis last, so first_line keeps only "Formato DMS
// inválido.".
QString dms_tooltip(bool is_longitude) {
    return QStringLiteral("Formato DMS inválido.\nEjemplos válidos:\n"
                          "• 19°25'57.36\"N\n• 19 25 57.36 N\n• 19d 25m 57.36s N\n") +
           (is_longitude ? QStringLiteral("Longitud (hasta 180°): E, W u O (Este, Oeste), p. ej. 99°07'59.52\"W")
                         : QStringLiteral("Latitud (hasta 90°): N o S (Norte, Sur), p. ej. 19°25'57.36\"S"));
}

QString metres(double v) { return format_fixed(v, 0, true); }

// The messages are made only for a text that needs one: an import checks millions.
template <class OutOfRange>
CoordinateCheck check_number(QStringView text, NumberRange range, const OutOfRange& out_of_range,
                             const QString& not_a_number) {
    CoordinateCheck out;
    const auto value = parse_coordinate_number(text);
    // When no value is read, "1e999" matches the grammar and gets OutOfRange with the range
    // message, while "abc" gets NotReadable with not_a_number.
    if (!value) {
        const bool overflow = is_overflowing_number(text);
        out.verdict = overflow ? CoordinateCheck::Verdict::OutOfRange : CoordinateCheck::Verdict::NotReadable;
        out.message = overflow ? QString(out_of_range()) : not_a_number;
        return out;
    }
    // The value is kept even when it is out of range, so the caller still sees what was read.
    out.value = *value;
    if (!range.contains(*value)) {
        out.verdict = CoordinateCheck::Verdict::OutOfRange;
        out.message = out_of_range();
    }
    return out;
}

// Wraps a ready message as a callable, so every system hands check_number the same kind of
// argument.
auto fixed_text(const QString& text) {
    return [text] { return text; };
}

}  // namespace

NumberRange utm_easting_range() { return {100000.0, 900000.0}; }

NumberRange utm_northing_range(bool south) { return south ? NumberRange{1000000.0, 10500000.0} : NumberRange{0.0, 10000000.0}; }

CoordinateCheck check_coordinate_text(CoordinateSystemType system, bool is_x, QStringView text, int zone, bool south) {
    // A blank or white-space-only text gives the default check: Valid, value 0 and no message.
    if (text.trimmed().isEmpty()) return {};
    const QString not_a_number = QStringLiteral("Debe ser un número válido");
    switch (system) {
    case CoordinateSystemType::UTM: {
        const NumberRange range = is_x ? utm_easting_range() : utm_northing_range(south);
        // Captures range, zone and south by reference, and runs only when check_number finds the
        // text out of range.
        const auto message = [&] {
            return QStringLiteral("%1: Rango válido %2 - %3 (zona %4 %5)")
                .arg(is_x ? QStringLiteral("UTM Este (X)") : QStringLiteral("UTM Norte (Y)"), metres(range.low),
                     metres(range.high))
                .arg(zone)
                .arg(south ? QStringLiteral("Sur") : QStringLiteral("Norte"));
        };
        return check_number(text, range, message, not_a_number);
    }
    case CoordinateSystemType::GEOGRAPHIC_DD: {
        const QString not_a_decimal = QStringLiteral("Debe ser un número decimal válido");
        if (is_x)
            return check_number(text, {-180.0, 180.0},
                                fixed_text(QStringLiteral("Longitud: Rango válido -180 a 180\nEjemplo: -99.133200")),
                                not_a_decimal);
        return check_number(text, {-90.0, 90.0},
                            fixed_text(QStringLiteral("Latitud: Rango válido -90 a 90\nEjemplo: 19.432600")),
                            not_a_decimal);
    }
    case CoordinateSystemType::GEOGRAPHIC_DMS: {
        CoordinateCheck out;
        const DmsReading reading = read_dms_coordinate(text.toString(), is_x);
        // Copied before the status test, so an OutOfRange reading keeps the value
        // read_dms_coordinate gave it.
        out.value = reading.value;
        if (reading.status == DmsReading::Status::Valid) return out;
        out.verdict = reading.status == DmsReading::Status::OutOfRange ? CoordinateCheck::Verdict::OutOfRange
                                                                       : CoordinateCheck::Verdict::NotReadable;
        // Both failure kinds get the same tool tip, with examples for this axis.
        out.message = dms_tooltip(is_x);
        return out;
    }
    case CoordinateSystemType::WEB_MERCATOR:
        return check_number(text, {-20037508.0, 20037508.0},
                            fixed_text(QStringLiteral("Web Mercator: Rango válido -20,037,508 a 20,037,508")),
                            not_a_number);
    }
    // Reached only for an enumerator that is not listed, and gives the default Valid check.
    return {};
}

// Returns everything before the first line break; a message without one comes back whole.
QString first_line(const QString& message) {
    const qsizetype end = message.indexOf(QLatin1Char('\n'));
    return end < 0 ? message : message.left(end);
}

}  // namespace terravant::utils
