/*
 * Reads delimited text one record at a time from a byte source, either a file descriptor or a Qt
 * device, through a buffer that fill() refills only once every byte in it is used. The constructor
 * reads the first block, then either drops a UTF-8 byte-order mark or swaps the source for a
 * UTF-16/UTF-32 decoder, and finally settles the separator. next() parses one record into reused
 * strings and checks its encoding. Any failure, whether in the constructor or in next(), goes
 * through fail(), which stores the reason and the line and throws Stopped, so every later next()
 * returns false.
 */
#include "importers/csv_records.h"

#include "importers/text_input.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace terravant::importers {

namespace {

// 64 KiB per read. fill_first_record may double it for a long first record, and the buffer keeps
// the larger size afterwards.
constexpr std::size_t kBufferSize = 1 << 16;

// Thrown inside the reader to stop at a failure; next() turns it into false.
struct Stopped {};

// Only ASCII white space, so trimming never cuts into a byte of 0x80 or above, which may belong to
// a multi-byte character.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Lets pure ASCII fields skip the UTF-8 check and the decoding entirely.
bool ascii_only(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80) return false;
    return true;
}

// The separator rule over the start of the input. True when `data` holds the whole of
// what the rule looks at: a comma or a line break outside quotes.
bool scan_first_record(const char* data, std::size_t size, char& separator) {
    bool quoted = false;
    bool semicolon = false;
    bool tab = false;
    // Example: 'x;y<TAB>z' then a line break gives ';', since a semicolon wins over TAB; '"1;2",3'
    // gives ',' at the comma, because the ';' lies inside quotes.
    separator = ',';
    for (std::size_t i = 0; i < size; ++i) {
        const char ch = data[i];
        // A quote toggles the state, so a doubled quote inside a quoted field toggles twice and
        // leaves the field quoted.
        if (ch == '"') quoted = !quoted;
        else if (quoted) continue;
        else if (ch == ',') return true;
        else if (ch == ';') semicolon = true;
        else if (ch == '\t') tab = true;
        else if (ch == '\r' || ch == '\n') {
            if (semicolon) separator = ';';
            else if (tab) separator = '\t';
            return true;
        }
    }
    // The data ran out before the record ended: the separator reflects what was seen so far, and
    // the false return tells the caller to read more.
    if (semicolon) separator = ';';
    else if (tab) separator = '\t';
    return false;
}

}  // namespace

bool valid_utf8(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        unsigned int code = 0;
        // The lead byte gives the count of continuation bytes and its payload bits; a stray
        // continuation byte (10xxxxxx) or 0xF8 and above lands in the else branch and fails.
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
        // The sequence needs `extra` bytes after the lead, that is end - p >= extra + 1, so a
        // sequence cut off at the end of the field fails.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below 0x80), code points past U+10FFFF (such
        // as a lead byte of F5 to F7) and UTF-16 surrogates.
        if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

QString CsvRecordReader::Record::text(std::size_t i) const {
    // Decodes the field untrimmed; by now next() has made every field UTF-8, converting Latin-1
    // where needed.
    return detail::utf8_text(fields[i].data(), static_cast<qsizetype>(fields[i].size()));
}

std::string CsvRecordReader::Record::utf8_trimmed(std::size_t i) const {
    const std::string& f = fields[i];
    std::size_t b = 0;
    std::size_t e = f.size();
    while (b < e && is_space(f[b])) ++b;
    while (e > b && is_space(f[e - 1])) --e;
    return f.substr(b, e - b);
}

QString CsvRecordReader::Record::trimmed_text(std::size_t i, bool decimal_comma) const {
    const std::string& f = fields[i];
    std::size_t b = 0;
    std::size_t e = f.size();
    while (b < e && is_space(f[b])) ++b;
    while (e > b && is_space(f[e - 1])) --e;
    // The ASCII path is exact through fromLatin1; the other path decodes and trims again with
    // QString::trimmed, which also drops any non-ASCII white space the byte trim left.
    QString text = ascii_only(f.data() + b, e - b)
                       ? QString::fromLatin1(f.data() + b, static_cast<qsizetype>(e - b))
                       : detail::utf8_text(f.data() + b, static_cast<qsizetype>(e - b)).trimmed();
    // Every comma becomes a point, e.g. ' 1,5 ' gives '1.5'.
    if (decimal_comma && text.contains(QLatin1Char(','))) text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

std::size_t CsvRecordReader::Record::filled_size() const {
    // A field is blank when it is empty or holds only ASCII white space; e.g. the fields 'a', 'b',
    // '', ' ' give 2, and a record of only blanks gives 0.
    std::size_t n = count;
    while (n > 0) {
        const std::string& f = fields[n - 1];
        if (std::any_of(f.begin(), f.end(), [](char c) { return !is_space(c); })) break;
        --n;
    }
    return n;
}

CsvRecordReader::CsvRecordReader(int fd, std::optional<char> separator)
    : CsvRecordReader(
          [fd](char* data, qint64 size, QString& error) -> qint64 {
              // Retries a read interrupted by a signal; any other error stores the system's text
              // and returns -1, which fill() turns into ReadError.
              for (;;) {
                  const ssize_t n = ::read(fd, data, static_cast<std::size_t>(size));
                  if (n >= 0) return n;
                  if (errno == EINTR) continue;
                  error = QString::fromLocal8Bit(std::strerror(errno));
                  return -1;
              }
          },
          separator) {}

CsvRecordReader::CsvRecordReader(QIODevice& device, std::optional<char> separator)
    : CsvRecordReader(
          [&device](char* data, qint64 size, QString& error) -> qint64 {
              // A negative count is a device error, and its message is kept for failure_reason().
              const qint64 n = device.read(data, size);
              if (n < 0) error = device.errorString();
              return n;
          },
          separator) {}

CsvRecordReader::CsvRecordReader(Source source, std::optional<char> separator)
    : source_(std::move(source)), buffer_(kBufferSize) {
    // fill() and fill_first_record() stop through fail(), so a read error here leaves failure_ set
    // and the first next() returns false.
    try {
        fill();
        // A byte-order mark is not part of the first field.
        if (end_ - pos_ >= 3 && static_cast<unsigned char>(buffer_[pos_]) == 0xEF &&
            static_cast<unsigned char>(buffer_[pos_ + 1]) == 0xBB && static_cast<unsigned char>(buffer_[pos_ + 2]) == 0xBF)
            pos_ += 3;
        else
            transcode_by_bom();
        // A given separator skips the scan; otherwise the whole first record must be in the buffer
        // before it is scanned.
        if (separator) separator_ = *separator;
        else fill_first_record();
    } catch (const Stopped&) {
    }
}

// Notepad saves "Unicode" as UTF-16 with a byte-order mark. Such input is turned into
// UTF-8 as it is read, a block at a time, so everything after works on UTF-8 alone.
void CsvRecordReader::transcode_by_bom() {
    const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data() + pos_);
    const std::size_t n = end_ - pos_;
    std::optional<QStringConverter::Encoding> encoding;
    std::size_t mark = 0;
    // FF FE 00 00 is tested before FF FE, since a UTF-32LE mark begins with the UTF-16LE one.
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
        encoding = QStringConverter::Utf32LE, mark = 4, encoding_ = QStringLiteral("UTF-32");
    } else if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
        encoding = QStringConverter::Utf32BE, mark = 4, encoding_ = QStringLiteral("UTF-32");
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        encoding = QStringConverter::Utf16LE, mark = 2, encoding_ = QStringLiteral("UTF-16");
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        encoding = QStringConverter::Utf16BE, mark = 2, encoding_ = QStringLiteral("UTF-16");
    }
    if (!encoding) return;
    struct Transcoder {
        Source raw;
        QStringDecoder decoder;
        QByteArray first;  // what the first read brought, mark left out
        QByteArray out;
        qsizetype out_pos = 0;
        bool raw_done = false;
    };
    // The lambda holds its state through a shared pointer, which keeps it copyable as
    // std::function needs; that state is the old source plus whatever the first read brought
    // beyond the mark.
    auto t = std::make_shared<Transcoder>();
    t->raw = std::move(source_);
    t->decoder = QStringDecoder(*encoding, QStringDecoder::Flag::Default);
    t->first = QByteArray(buffer_.data() + pos_ + mark, static_cast<qsizetype>(n - mark));
    // The buffer is emptied and eof_ cleared, so the fill() below reads through the decoder,
    // starting with the bytes already read.
    pos_ = end_ = 0;
    eof_ = false;
    source_ = [t, this](char* data, qint64 size, QString& error) -> qint64 {
        // Decodes block after block until some UTF-8 output is pending or the raw source is
        // exhausted; the decoder carries a code unit split between blocks over to the next call.
        while (t->out_pos >= t->out.size() && !t->raw_done) {
            QByteArray chunk;
            if (!t->first.isEmpty()) {
                chunk.swap(t->first);
            } else {
                chunk.resize(static_cast<qsizetype>(kBufferSize));
                const qint64 got = t->raw(chunk.data(), chunk.size(), error);
                if (got < 0) return got;
                chunk.resize(static_cast<qsizetype>(got));
                // A zero-byte read decodes nothing and ends the loop, so this source returns 0 and
                // the reader sees the end of input.
                if (got == 0) t->raw_done = true;
            }
            const QString text = t->decoder.decode(chunk);
            if (t->decoder.hasError()) {
                // Marks the failure as a decoding one, so failure_reason() gives this message
                // without the read-error prefix.
                undecodable_ = true;
                error = QStringLiteral("el texto no es %1 válido").arg(encoding_);
                return -1;
            }
            t->out = text.toUtf8();
            t->out_pos = 0;
        }
        // Hands out at most `size` bytes, and the rest of `out` waits for the next call.
        const qint64 n = std::min<qint64>(size, t->out.size() - t->out_pos);
        std::memcpy(data, t->out.constData() + t->out_pos, static_cast<std::size_t>(n));
        t->out_pos += n;
        return n;
    };
    fill();
}

bool CsvRecordReader::fill() {
    // Refills only when every buffered byte is used, then reads from the start of the buffer, so
    // callers must take what they need from the old contents first.
    if (pos_ < end_) return true;
    if (eof_) return false;
    pos_ = 0;
    end_ = 0;
    const qint64 n = source_(buffer_.data(), static_cast<qint64>(buffer_.size()), read_error_);
    // fail() throws, so the lines below run only after a successful read.
    if (n < 0) {
        eof_ = true;
        fail(Failure::ReadError, line_);
    }
    if (n == 0) eof_ = true;
    end_ = static_cast<std::size_t>(n);
    return end_ > 0;
}

// The separator rule needs the whole first record, which may be longer than one read.
void CsvRecordReader::fill_first_record() {
    for (;;) {
        // Rescans from pos_ after every read. It stops once the rule is settled, the input ends or
        // MAX_RECORD_BYTES are buffered, keeping the separator as far as the scan got.
        if (scan_first_record(buffer_.data() + pos_, end_ - pos_, separator_) || eof_ ||
            end_ - pos_ >= static_cast<std::size_t>(MAX_RECORD_BYTES))
            return;
        // Only a full buffer doubles; new bytes go after end_, so nothing already read is lost.
        if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
        const qint64 n = source_(buffer_.data() + end_, static_cast<qint64>(buffer_.size() - end_), read_error_);
        if (n < 0) {
            eof_ = true;
            fail(Failure::ReadError, line_);
        }
        if (n == 0) eof_ = true;
        end_ += static_cast<std::size_t>(n);
    }
}

int CsvRecordReader::slow_peek() {
    if (pos_ >= end_ && !fill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
}

int CsvRecordReader::get() {
    const int c = peek();
    if (c < 0) return c;
    ++pos_;
    // The NUL is consumed before failing, and the failure names the line being read.
    if (c == 0) fail(Failure::NulByte, line_);
    count_bytes(1);
    return c;
}

void CsvRecordReader::fail(Failure failure, long line) {
    failure_ = failure;
    failure_line_ = line;
    throw Stopped{};
}

void CsvRecordReader::count_bytes(std::size_t n) {
    // Counted per record and reset by next(); e.g. a record of 1,048,577 bytes (2^20 + 1) fails
    // with RecordTooLong.
    record_bytes_ += static_cast<qint64>(n);
    if (record_bytes_ > MAX_RECORD_BYTES) fail(Failure::RecordTooLong, line_);
}

QString CsvRecordReader::failure_reason() const {
    switch (failure_) {
    case Failure::None: return QString();
    case Failure::UnclosedQuote:
        return QStringLiteral("comillas sin cerrar (el campo empieza en la línea %1 y el archivo termina dentro de él)")
            .arg(failure_line_);
    case Failure::NulByte:
        return QStringLiteral("contiene un byte nulo (¿archivo binario, o texto UTF-16 sin marca de orden de bytes?)");
    case Failure::RecordTooLong:
        return QStringLiteral("registro de más de %1 bytes; el archivo no parece un CSV de coordenadas").arg(MAX_RECORD_BYTES);
    case Failure::NotUtf8: return QStringLiteral("el texto no es UTF-8 válido");
    case Failure::ReadError:
        // A decoder error is already a full reason on its own.
        if (undecodable_) return read_error_;
        return QStringLiteral("error de lectura: %1").arg(read_error_);
    }
    return QString();
}

std::string& CsvRecordReader::new_field(Record& record) {
    // Strings past `count` stay from earlier records and are reused, so their capacity carries
    // over.
    if (record.count == record.fields.size()) record.fields.emplace_back();
    std::string& field = record.fields[record.count++];
    field.clear();
    return field;
}

bool CsvRecordReader::next(Record& record) {
    record.count = 0;
    record.separator = separator_;
    // After a failure the reader stays stopped.
    if (failure_ != Failure::None) return false;
    record_bytes_ = 0;
    try {
        int c = peek();
        if (c < 0) return false;
        // Set before reading, so a record spanning quoted line breaks keeps the line where it
        // starts.
        record.line = line_;

        auto end_of_line = [&](int ch) {
            // CR LF counts as one line break.
            if (ch == '\r' && peek() == '\n') get();
            ++line_;
        };
        auto finish = [&] {
            for (std::size_t i = 0; i < record.count; ++i) {
                std::string& f = record.fields[i];
                if (ascii_only(f.data(), f.size())) continue;
                // The first non-ASCII field decides the encoding: if it is valid UTF-8, the input
                // is marked as UTF-8.
                if (!latin1_ && valid_utf8(f.data(), f.size())) {
                    saw_utf8_ = true;
                    continue;
                }
                // A field that is not UTF-8 after UTF-8 was already seen stops the reading.
                if (!latin1_ && saw_utf8_) fail(Failure::NotUtf8, record.line);
                // From here on every non-ASCII field is converted from Latin-1, even one that
                // would pass as UTF-8; e.g. a lone byte 0xF3 becomes C3 B3.
                latin1_ = true;
                const QByteArray utf8 = QString::fromLatin1(f.data(), static_cast<qsizetype>(f.size())).toUtf8();
                f.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            }
            return true;
        };

        bool after_separator = false;
        for (;;) {
            c = peek();
            if (c < 0 || c == '\n' || c == '\r') {
                // A line that ends right after a separator gets an empty last field, so 'a,b,'
                // gives 'a', 'b', ''. A blank line reaches here with no field at all.
                if (after_separator) new_field(record);
                if (c >= 0) end_of_line(get());
                return finish();
            }
            std::string& field = new_field(record);
            if (c == '"') {
                get();
                for (;;) {
                    c = get();
                    // The input ended inside quotes; the failure is reported at the line where the
                    // record starts.
                    if (c < 0) fail(Failure::UnclosedQuote, record.line);
                    if (c == '"') {
                        // A doubled quote stores one quote, and a single quote closes the field.
                        if (peek() != '"') break;
                        get();
                    } else if (c == '\n' || (c == '\r' && peek() != '\n')) {
                        ++line_;
                    }
                    field.push_back(static_cast<char>(c));
                }
                // Text after the closing quote belongs to the same field, as spreadsheets read it.
            }
            // Unquoted text: whole runs straight from the buffer.
            for (;;) {
                // Takes runs straight from the buffer up to the separator or line break, refilling
                // when a run reaches the buffer's end. This loop also takes text after a closing
                // quote, e.g. '"ab"c' gives 'abc'.
                if (pos_ >= end_ && slow_peek() < 0) break;
                std::size_t stop = pos_;
                const char sep = separator_;
                while (stop < end_) {
                    const char ch = buffer_[stop];
                    if (ch == sep || ch == '\n' || ch == '\r') break;
                    if (ch == '\0') {
                        pos_ = stop;
                        // Stops at the NUL with the same failure get() raises.
                        fail(Failure::NulByte, line_);
                    }
                    ++stop;
                }
                // The run is counted before it is appended, so no field grows past
                // MAX_RECORD_BYTES.
                count_bytes(stop - pos_);
                field.append(buffer_.data() + pos_, stop - pos_);
                pos_ = stop;
                // stop < end_ means a separator or line break was found; otherwise the buffer ran
                // out mid-field and the loop refills.
                if (stop < end_) break;
            }
            c = peek();
            // After a separator the loop starts the next field.
            if (c == separator_) {
                get();
                after_separator = true;
                continue;
            }
            if (c >= 0) end_of_line(get());
            return finish();
        }
    } catch (const Stopped&) {
        // A failed record yields no fields, and failure() and failure_line() tell why.
        record.count = 0;
        return false;
    }
}

}  // namespace terravant::importers
