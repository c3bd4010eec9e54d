#pragma once
// Reading X/Y pairs from clipboard text, one pair per line. Pure text work: no widgets.
#include <QString>
#include <QStringList>

#include "core/reference_system.h"
#include "utils/coordinate_systems.h"

namespace terravant::core {

// The clipboard text cut at every LF, CR and CR LF.
QStringList split_clipboard_lines(const QString& text);

struct PasteLine {
    enum class Kind {
        Blank,         // empty or only white space: skipped
        TooFewFields,  // fewer than two fields: refused with a warning, as NotNumeric
        NotNumeric,    // the fields do not read as X and Y: refused with a warning
        Pair,          // x and y hold the trimmed texts of the first two fields
    };
    Kind kind = Kind::Blank;
    QString x;
    QString y;
    QString id;  // the ID field of an ID, X, Y line (trimmed); empty otherwise
    QString problem;  // NotNumeric with fields that read but lie out of range: the range message
};

// Fields are cut at commas first; with fewer than two, at TABs. Fields after the
// second are not looked at, so a line of many fields costs no more than its length.
PasteLine parse_paste_line(const QString& line);

// A line read for a table in `system`. Fields are cut at TABs when the line has one,
// else at semicolons, else at commas, else at runs of blanks ("7  500200.5 4000000.25");
// a comma line that does not read is tried once more cut at blanks. Trailing empty
// fields are dropped. Numbers are read by parse_coordinate_number, so a decimal comma
// is read wherever the comma is not the separator ("500000,5"). A field reads as X or Y
// when it holds what the cell validator accepts in that column (check_coordinate_text;
// the UTM ranges of `zone`'s hemisphere), DMS by axis (so a latitude-first pair is
// refused, not swapped).
//   two fields:   X and Y;
//   three fields: the last two when they read and the first is an ID (a text that is
//                 no X, or plain digits: "P1", "7"), else the first two when they read
//                 (X, Y, elevation);
//   more fields, or nothing that reads: NotNumeric. With four or more fields an ID,
//                 X, Y, Z line and an X, Y, Z, W line cannot be told apart.
// The texts returned are those the table reads in `system`: numbers with a point,
// DMS texts as typed (trimmed).
PasteLine parse_paste_line(const QString& line, utils::CoordinateSystemType system, const UtmZone& zone);

}  // namespace terravant::core
