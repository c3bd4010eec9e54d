#pragma once
// What a coordinate text must hold in a table column: the one rule behind the cell
// check, paste, the CSV import and the command-line tool, so a text accepted in one of
// them is accepted in all. Numbers are read by parse_coordinate_number (a decimal comma
// reads), DMS texts by validate_dms_coordinate; bounds are inclusive.
#include <QString>

#include "utils/coordinate_systems.h"

namespace terravant::utils {

struct NumberRange {
    double low = 0.0;
    double high = 0.0;
    bool contains(double v) const { return v >= low && v <= high; }
};

// Eastings 100,000..900,000 m: a zone is 6° wide, and at the equator its edges lie
// about 166 km from the central meridian, so eastings near 840,000 are everyday ones.
NumberRange utm_easting_range();
// North: 0..10,000,000 m. South: 1,000,000..10,500,000 m, since a country in one
// southern zone (Ecuador in 17 Sur) writes its points north of the equator with
// northings above the false northing.
NumberRange utm_northing_range(bool south);

struct CoordinateCheck {
    enum class Verdict {
        Valid,       // also a blank text: nothing to check
        NotReadable, // no number (or no DMS text of this axis)
        OutOfRange,  // reads, but beyond the column's range
    };
    Verdict verdict = Verdict::Valid;
    double value = 0.0;  // the number read (degrees for DMS), when it reads
    QString message;     // the cell's tool tip; empty when valid

    bool valid() const { return verdict == Verdict::Valid; }
};

// The text `text` of column X (`is_x`) or Y in `system`; the UTM range depends on the
// hemisphere and its message names the zone: "UTM Este (X): Rango válido 100,000 -
// 900,000 (zona 18 Sur)". Never throws.
CoordinateCheck check_coordinate_text(CoordinateSystemType system, bool is_x, QStringView text, int zone, bool south);

// The message alone, on one line (the DMS and degree tool tips carry examples on
// further lines): for warnings of readers and the command-line tool.
QString first_line(const QString& message);

}  // namespace terravant::utils
