#pragma once
// Reading X/Y pairs from clipboard text, one pair per line. Pure text work: no widgets.
#include <QString>
#include <QStringList>

namespace terravant::core {

// The clipboard text cut at every LF, CR and CR LF.
QStringList split_clipboard_lines(const QString& text);

struct PasteLine {
    enum class Kind {
        Blank,         // empty or only white space: skipped
        TooFewFields,  // fewer than two fields by comma and by TAB: ignored silently
        NotNumeric,    // the first or the second field is not a number: refused with a warning
        Pair,          // x and y hold the trimmed texts of the first two fields
    };
    Kind kind = Kind::Blank;
    QString x;
    QString y;
};

// Fields are cut at commas first; with fewer than two, at TABs. Fields after the
// second are not looked at, so a line of many fields costs no more than its length.
PasteLine parse_paste_line(const QString& line);

}  // namespace terravant::core
