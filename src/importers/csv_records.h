#pragma once
// Record-at-a-time reading of delimited text, shared by the window's CSV import and the
// command-line tool, so both take a file alike. Exact about quoting: doubled quotes,
// separators and line breaks inside quotes, text after a closing quote kept in its
// field, CR/LF/CRLF, a UTF-8 byte-order mark. Memory stays bounded by the longest record.
//
// A UTF-16 or UTF-32 input with its byte-order mark is decoded as it is read.
//
// Strict: every field must be valid UTF-8, a NUL byte or a record longer than
// MAX_RECORD_BYTES stops the reading, and so does an input that ends inside quotes.
#include <QIODevice>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace terravant::importers {

class CsvRecordReader {
public:
    static constexpr qint64 MAX_RECORD_BYTES = 1 << 20;

    // Reads from `fd` (not closed here) or from an open device. No separator means the
    // one of the first record: ';' or TAB when it has one of them and no comma outside
    // quotes, else ','.
    explicit CsvRecordReader(int fd, std::optional<char> separator = std::nullopt);
    explicit CsvRecordReader(QIODevice& device, std::optional<char> separator = std::nullopt);
    // Its source may refer back to it.
    CsvRecordReader(const CsvRecordReader&) = delete;
    CsvRecordReader& operator=(const CsvRecordReader&) = delete;

    // Field bytes as they stand in the input (quotes removed), valid UTF-8. The strings
    // are reused from record to record, so reading allocates nothing once warmed up.
    struct Record {
        std::vector<std::string> fields;  // only the first `count` are this record's
        std::size_t count = 0;
        long line = 0;  // physical line (1-based) where the record starts
        char separator = ',';  // the reader's

        std::size_t size() const { return count; }
        QString text(std::size_t i) const;
        // Field i trimmed of ASCII white space.
        std::string utf8_trimmed(std::size_t i) const;
        // Field i trimmed of ASCII white space and decoded; commas become points when
        // `decimal_comma`. Plain ASCII (every number) takes no detour through UTF-8.
        QString trimmed_text(std::size_t i, bool decimal_comma) const;
        // Fields up to the last one that is not blank: trailing empty columns, as
        // spreadsheets leave them, do not count.
        std::size_t filled_size() const;
        // True when the record has more than `columns` filled fields and a comma
        // separates them: "1,500000,5,8800000" may be decimal commas, and no column of it
        // can be trusted. With ';' or TAB further columns are only notes.
        bool may_split_decimals(std::size_t columns) const { return separator == ',' && filled_size() > columns; }
    };

    // The next record; false at the end of the input or at a failure. A blank line is a
    // record with no fields; a trailing separator leaves an empty last field.
    bool next(Record& record);

    enum class Failure { None, UnclosedQuote, NulByte, RecordTooLong, NotUtf8, ReadError };
    Failure failure() const { return failure_; }
    // Where the failure lies and why, in the words of the window's import messages.
    long failure_line() const { return failure_line_; }
    QString failure_reason() const;
    // The system's text of a failed read, empty otherwise.
    const QString& read_error() const { return read_error_; }

    char separator() const { return separator_; }

private:
    using Source = std::function<qint64(char* data, qint64 size, QString& error)>;
    CsvRecordReader(Source source, std::optional<char> separator);

    bool fill();
    void fill_first_record();
    void transcode_by_bom();
    int peek() {
        if (pos_ < end_) return static_cast<unsigned char>(buffer_[pos_]);
        return slow_peek();
    }
    int slow_peek();
    int get();
    std::string& new_field(Record& record);
    [[noreturn]] void fail(Failure failure, long line);
    void count_bytes(std::size_t n);

    Source source_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    char separator_ = ',';
    long line_ = 1;
    qint64 record_bytes_ = 0;
    Failure failure_ = Failure::None;
    long failure_line_ = 0;
    // Spreadsheets in Spanish save Latin-1 ("º", "ó"): a file whose first non-ASCII
    // text is no UTF-8 is read as Latin-1 from there on. One that had UTF-8 text before
    // is refused, since its encoding cannot be told.
    bool latin1_ = false;
    bool saw_utf8_ = false;
    QString read_error_;
    // Input in another Unicode form, named after its byte-order mark; empty for UTF-8.
    QString encoding_;
    bool undecodable_ = false;
};

// Whether the bytes are valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(const char* data, std::size_t size);

}  // namespace terravant::importers
