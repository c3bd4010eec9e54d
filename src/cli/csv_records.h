#pragma once
// Record-at-a-time reading of ID, X, Y text files, so a conversion of any length runs in
// flat memory. Exact about quoting: doubled quotes, separators and line breaks inside
// quotes, CR/LF/CRLF, a UTF-8 byte-order mark. A field that is not valid UTF-8 is read as
// Windows Latin-1, as spreadsheets on Spanish systems save it.
#include <QString>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

namespace terravant::cli {

// The separator of a file from its first record (as far as `head` holds it): ';' or TAB
// when it has one of them and no comma outside quotes, else ','.
char detect_separator(const std::string& head);

class CsvRecordReader {
public:
    // Reads from `fd` (not closed here). The separator is detected from the first line.
    explicit CsvRecordReader(int fd);

    // Field bytes as they stand in the file (quotes removed). The strings are reused from
    // record to record, so reading allocates nothing once warmed up.
    struct Record {
        std::vector<std::string> fields;  // only the first `count` are this record's
        std::size_t count = 0;
        long line = 0;  // physical line (1-based) where the record starts

        std::size_t size() const { return count; }
        // Field i decoded (UTF-8, or Windows Latin-1 when it is not valid UTF-8).
        QString text(std::size_t i) const;
        // Field i trimmed of ASCII white space, as UTF-8 bytes.
        std::string utf8_trimmed(std::size_t i) const;
        // Field i trimmed of ASCII white space and decoded; commas become points when
        // `decimal_comma`. Plain ASCII (every number) takes no detour through UTF-8.
        QString trimmed_text(std::size_t i, bool decimal_comma) const;
    };

    // The next record; false at the end of the input. A blank line is a record with no
    // fields. When the input ends inside a quoted field, that record is dropped,
    // `unterminated_line` says where it began and false is returned.
    bool next(Record& record);

    char separator() const { return separator_; }
    long unterminated_line() const { return unterminated_line_; }
    // errno text of a failed read, empty otherwise.
    const QString& read_error() const { return read_error_; }

private:
    bool fill();
    int peek() {
        if (pos_ < end_) return static_cast<unsigned char>(buffer_[pos_]);
        return slow_peek();
    }
    int get() {
        const int c = peek();
        if (c >= 0) ++pos_;
        return c;
    }
    int slow_peek();
    std::string& new_field(Record& record);

    int fd_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    char separator_ = ',';
    long line_ = 1;
    long unterminated_line_ = 0;
    QString read_error_;
};

// Field text of one CSV record as the table's CSV export writes it: quoted when it holds
// the separator ',', a double quote, CR or LF, inner quotes doubled.
void append_csv_field(std::string& out, const QString& field);
void append_csv_field(std::string& out, const std::string& utf8_field);

// Bytes as text: UTF-8 when valid, otherwise Windows Latin-1.
QString decode_field(const std::string& bytes);

// Input texts as Spanish keyboards and locales produce them, made readable by the shared
// number and DMS readers: decimal commas become points; in DMS, "º" and "˚" become "°",
// typographic quotes become plain ones and a final O (Oeste) becomes W.
QString normalise_number_text(const QString& text);
QString normalise_dms_text(const QString& text);

}  // namespace terravant::cli
