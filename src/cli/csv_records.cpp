#include "cli/csv_records.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace terravant::cli {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

bool valid_utf8(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        unsigned int code = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

QString decode_field(const std::string& s) {
    if (valid_utf8(s)) return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QString CsvRecordReader::Record::text(std::size_t i) const { return decode_field(fields[i]); }

QString CsvRecordReader::Record::trimmed_text(std::size_t i, bool decimal_comma) const {
    const std::string& f = fields[i];
    std::size_t b = 0;
    std::size_t e = f.size();
    while (b < e && is_space(f[b])) ++b;
    while (e > b && is_space(f[e - 1])) --e;
    bool ascii = true;
    bool comma = false;
    for (std::size_t k = b; k < e; ++k) {
        const unsigned char c = static_cast<unsigned char>(f[k]);
        ascii = ascii && c < 0x80;
        comma = comma || c == ',';
    }
    if (!ascii) {
        QString text = decode_field(f.substr(b, e - b)).trimmed();
        if (decimal_comma) text.replace(QLatin1Char(','), QLatin1Char('.'));
        return text;
    }
    QString text = QString::fromLatin1(f.data() + b, static_cast<qsizetype>(e - b));
    if (decimal_comma && comma) text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

std::string CsvRecordReader::Record::utf8_trimmed(std::size_t i) const {
    const std::string& f = fields[i];
    std::size_t b = 0;
    std::size_t e = f.size();
    while (b < e && is_space(f[b])) ++b;
    while (e > b && is_space(f[e - 1])) --e;
    std::string out = f.substr(b, e - b);
    if (valid_utf8(out)) return out;
    const QByteArray utf8 = QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size())).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

char detect_separator(const std::string& head) {
    // The readers' rule: only commas outside quotes count, up to the end of the first record.
    bool quoted = false;
    bool semicolon = false;
    bool tab = false;
    for (const char ch : head) {
        if (ch == '"') quoted = !quoted;
        else if (quoted) continue;
        else if (ch == ',') return ',';
        else if (ch == ';') semicolon = true;
        else if (ch == '\t') tab = true;
        else if (ch == '\r' || ch == '\n') break;
    }
    if (semicolon) return ';';
    if (tab) return '\t';
    return ',';
}

CsvRecordReader::CsvRecordReader(int fd) : fd_(fd), buffer_(kBufferSize) {
    fill();
    // A byte-order mark is not part of the first field.
    if (end_ - pos_ >= 3 && static_cast<unsigned char>(buffer_[pos_]) == 0xEF &&
        static_cast<unsigned char>(buffer_[pos_ + 1]) == 0xBB && static_cast<unsigned char>(buffer_[pos_ + 2]) == 0xBF)
        pos_ += 3;
    separator_ = detect_separator(std::string(buffer_.data() + pos_, end_ - pos_));
}

bool CsvRecordReader::fill() {
    if (eof_) return false;
    if (pos_ < end_) return true;
    pos_ = 0;
    end_ = 0;
    // The first fill tries to hold a whole first line for the separator rule.
    while (end_ < buffer_.size()) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0) {
            if (errno == EINTR) continue;
            read_error_ = QString::fromLocal8Bit(std::strerror(errno));
            eof_ = true;
            break;
        }
        if (n == 0) {
            eof_ = true;
            break;
        }
        end_ += static_cast<std::size_t>(n);
        if (std::memchr(buffer_.data() + end_ - n, '\n', static_cast<std::size_t>(n))) break;
    }
    return end_ > 0;
}

int CsvRecordReader::slow_peek() {
    if (pos_ >= end_ && !fill()) return -1;
    if (pos_ >= end_) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
}

std::string& CsvRecordReader::new_field(Record& record) {
    if (record.count == record.fields.size()) record.fields.emplace_back();
    std::string& field = record.fields[record.count++];
    field.clear();
    return field;
}

bool CsvRecordReader::next(Record& record) {
    record.count = 0;
    int c = peek();
    if (c < 0) return false;
    record.line = line_;

    auto end_of_line = [&](int ch) {
        // CR LF counts as one line break.
        if (ch == '\r' && peek() == '\n') get();
        ++line_;
    };

    bool after_separator = false;
    for (;;) {
        c = peek();
        if (c < 0 || c == '\n' || c == '\r') {
            // A blank line has no fields; a trailing separator leaves an empty last field.
            if (after_separator) new_field(record);
            if (c >= 0) end_of_line(get());
            return true;
        }
        std::string& field = new_field(record);
        if (c == '"') {
            get();
            for (;;) {
                c = get();
                if (c < 0) {
                    unterminated_line_ = record.line;
                    record.count = 0;
                    return false;
                }
                if (c == '"') {
                    if (peek() != '"') break;
                    get();
                } else if (c == '\n' || (c == '\r' && peek() != '\n')) {
                    ++line_;
                }
                field.push_back(static_cast<char>(c));
            }
            // Text after the closing quote belongs to the same field.
        }
        // Unquoted text: whole runs straight from the buffer.
        for (;;) {
            if (pos_ >= end_ && slow_peek() < 0) break;
            std::size_t stop = pos_;
            const char sep = separator_;
            while (stop < end_) {
                const char ch = buffer_[stop];
                if (ch == sep || ch == '\n' || ch == '\r') break;
                ++stop;
            }
            field.append(buffer_.data() + pos_, stop - pos_);
            pos_ = stop;
            if (stop < end_) break;
        }
        c = peek();
        if (c == separator_) {
            get();
            after_separator = true;
            continue;
        }
        if (c >= 0) end_of_line(get());
        return true;
    }
}

void append_csv_field(std::string& out, const QString& field) {
    // Coordinates are plain ASCII but for DMS marks: no conversion buffer for them.
    bool ascii = true;
    bool quote = false;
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
    for (const char ch : bytes) {
        if (ch == '"') out.push_back('"');
        out.push_back(ch);
    }
    out.push_back('"');
}

QString normalise_number_text(const QString& text) {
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
    if (!out.isEmpty() && (out.back() == QLatin1Char('O') || out.back() == QLatin1Char('o'))) out.back() = QLatin1Char('W');
    return out;
}

}  // namespace terravant::cli
