/*
 * Streams a KML document to the XML reader through KmlInput, a read-only device that pulls raw
 * bytes into a buffer, works out from the first bytes whether a code unit is one or two bytes
 * wide, and passes each unit on unchanged except for blanks past a run limit, which it drops while
 * noting the line breaks among them. Text that runs too long between tags, a UTF-32 input or a
 * failed read stops the stream and leaves its reason in failure_. open_kmz_document hands over the
 * KML entry of a ZIP archive as a ZipEntry device capped in inflated size, and TupleTally counts
 * coordinate tuples fed to it in pieces.
 */
#include "importers/kml_input.h"

#include "core/exceptions.h"
#include "utils/number_text.h"

#include <QFile>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace terravant::importers::detail {

namespace {

// Size of the input buffer in bytes; each raw read asks for at most the space left in it.
constexpr std::size_t kChunk = 1 << 16;

// Compared against a whole decoded code unit, so a UTF-16 space 0x0020 matches, while the bytes of
// a UTF-8 multibyte sequence, all 0x80 or above, never do.
bool blank(unsigned c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

// Whole megabytes, rounded down by the shift: 268435456 bytes gives "256 MB".
QString megabytes(qint64 bytes) { return QStringLiteral("%1 MB").arg(bytes >> 20); }

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// One archive entry, inflated as it is read.
class ZipEntry : public QIODevice {
public:
    // Takes ownership of both handles and opens itself for reading; archive_ is declared before
    // entry_, so the entry is closed before its archive is discarded.
    ZipEntry(std::unique_ptr<zip_t, ZipCloser> archive, std::unique_ptr<zip_file_t, ZipFileCloser> entry,
             qint64 max_bytes)
        : archive_(std::move(archive)), entry_(std::move(entry)), max_bytes_(max_bytes) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max_size) override {
        if (done_) return -1;
        // One byte past the limit tells a document of exactly the limit from a longer one.
        const qint64 want = std::min(max_size, max_bytes_ + 1 - read_);
        const zip_int64_t n = zip_fread(entry_.get(), data, static_cast<zip_uint64_t>(std::max<qint64>(want, 0)));
        if (n < 0) {
            done_ = true;
            setErrorString(QString::fromUtf8(zip_file_strerror(entry_.get())));
            return -1;
        }
        read_ += n;
        // With a 256 MB limit and exactly 256 MB already read, the next call asks for one byte:
        // zip_fread returning 0 ends the entry normally, returning 1 pushes the total past the
        // limit and fails the read.
        if (read_ > max_bytes_) {
            done_ = true;
            setErrorString(QStringLiteral("el documento KML del archivo KMZ ocupa más de %1 sin comprimir, el límite "
                                          "del programa")
                               .arg(megabytes(max_bytes_)));
            return -1;
        }
        // Zero bytes marks the end of the entry; later calls return -1 through done_.
        if (n == 0) done_ = true;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::unique_ptr<zip_t, ZipCloser> archive_;
    std::unique_ptr<zip_file_t, ZipFileCloser> entry_;
    qint64 max_bytes_;
    qint64 read_ = 0;
    bool done_ = false;
};

}  // namespace

// in_ is sized to kChunk bytes up front and never grows.
KmlInput::KmlInput(std::unique_ptr<QIODevice> raw) : raw_(std::move(raw)), in_(kChunk) {
    open(QIODevice::ReadOnly);
}

KmlInput::~KmlInput() = default;

// Only the first reason is kept, so a later read error cannot hide the limit or encoding that
// stopped the stream; raw_done_ stops further reads from raw_, and the -1 lets readData return it
// directly.
qint64 KmlInput::stop(const QString& why) {
    if (failure_.isEmpty()) failure_ = why;
    raw_done_ = true;
    return -1;
}

bool KmlInput::refill() {
    // Keeps a split code unit for the next block.
    const std::size_t left = in_end_ - in_pos_;
    // Fewer than unit_ bytes remain when readData calls this, such as the first byte of a UTF-16
    // unit; moved to the front, they are completed by the next read.
    std::memmove(in_.data(), in_.data() + in_pos_, left);
    in_pos_ = 0;
    in_end_ = left;
    // Reads until the encoding is known and at least one whole unit of new bytes has arrived
    // beyond the carried ones, or the input ends; a read of zero bytes is taken as the end.
    // Detection may switch unit_ to 2 inside this loop, and the condition then waits for two
    // bytes.
    while (!raw_done_ && (!detected_ || in_end_ < static_cast<std::size_t>(unit_) + left)) {
        const qint64 n = raw_->read(in_.data() + in_end_, static_cast<qint64>(in_.size() - in_end_));
        if (n < 0) {
            stop(raw_->errorString());
            break;
        }
        if (n == 0) raw_done_ = true;
        in_end_ += static_cast<std::size_t>(n);
        if (!detected_) detect_encoding();
    }
    return in_end_ - in_pos_ >= static_cast<std::size_t>(unit_);
}

void KmlInput::detect_encoding() {
    const std::size_t n = in_end_ - in_pos_;
    // Four bytes are needed to tell UTF-32 from UTF-16; a shorter input is judged once it has
    // ended.
    if (n < 4 && !raw_done_) return;  // not enough to tell yet
    detected_ = true;
    const auto* b = reinterpret_cast<const unsigned char*>(in_.data() + in_pos_);
    // Tested before UTF-16 because the UTF-32 little-endian mark FF FE 00 00 begins with the
    // UTF-16 little-endian mark FF FE.
    if (n >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                   (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF))) {
        stop(QStringLiteral("el archivo está codificado en UTF-32, que el programa no lee; guárdelo como UTF-8"));
        return;
    }
    // UTF-16 shows by its mark or by the zero byte beside the first "<".
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == '<' && b[1] == 0))) {
        unit_ = 2;
        big_endian_ = false;
    } else if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] == '<'))) {
        unit_ = 2;
        big_endian_ = true;
    }
}

qint64 KmlInput::readData(char* data, qint64 max_size) {
    if (!failure_.isEmpty()) return -1;
    qint64 produced = 0;
    const qint64 max_text = MAX_TEXT_CHARS;
    while (produced + unit_ <= max_size) {
        if (in_end_ - in_pos_ < static_cast<std::size_t>(unit_) && !refill()) break;
        if (!failure_.isEmpty()) return produced > 0 ? produced : -1;
        // The encoding is known once the first bytes are in; the unit may have changed.
        if (in_end_ - in_pos_ < static_cast<std::size_t>(unit_)) continue;
        const auto* b = reinterpret_cast<const unsigned char*>(in_.data() + in_pos_);
        // Little-endian bytes 3C 00 give 0x003C, '<'; in one-byte mode c is the byte itself.
        const unsigned c = unit_ == 1 ? b[0] : big_endian_ ? (unsigned(b[0]) << 8 | b[1]) : (unsigned(b[1]) << 8 | b[0]);
        in_pos_ += static_cast<std::size_t>(unit_);
        if (blank(c)) {
            if (++blank_run_ > MAX_BLANK_RUN) {
                if (c == '\n') {
                    if (!dropped_lines_.empty() && dropped_lines_.back().first == lines_) ++dropped_lines_.back().second;
                    else dropped_lines_.emplace_back(lines_, (dropped_lines_.empty() ? 0 : dropped_lines_.back().second) + 1);
                }
                continue;
            }
        } else {
            blank_run_ = 0;
        }
        // text_run_ counts every unit passed on since the last '<', kept blanks included, so the
        // limit is in code units (bytes for UTF-8) between two tags.
        if (c == '<') {
            text_run_ = 0;
        } else if (++text_run_ > max_text) {
            stop(QStringLiteral("la línea %1 empieza un texto de más de %2 caracteres sin etiquetas, el límite del "
                                "programa")
                     .arg(input_line(lines_))
                     .arg(max_text));
            return produced > 0 ? produced : -1;
        }
        if (c == '\n') ++lines_;
        std::memcpy(data + produced, b, static_cast<std::size_t>(unit_));
        produced += unit_;
    }
    if (produced == 0 && !failure_.isEmpty()) return -1;
    return produced;
}

qint64 KmlInput::input_line(qint64 filtered_line) const {
    const auto after = std::upper_bound(dropped_lines_.begin(), dropped_lines_.end(), filtered_line,
                                        [](qint64 line, const std::pair<qint64, qint64>& d) { return line < d.first; });
    if (after == dropped_lines_.begin()) return filtered_line;
    return filtered_line + std::prev(after)->second;
}

std::unique_ptr<QIODevice> open_kmz_document(const QString& filepath, qint64 max_bytes) {
    auto fail = [&](const QString& reason) {
        return core::RuntimeError(QStringLiteral("No se pudo leer el archivo KMZ %1: %2").arg(filepath, reason));
    };
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(QFile::encodeName(filepath).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        // A file that is not a ZIP, or whose structure is inconsistent, gets a fixed message;
        // other codes are turned into libzip's own text.
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) throw fail(QStringLiteral("no es un archivo ZIP válido"));
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw fail(text);
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    zip_int64_t chosen = -1;
    // An entry named exactly doc.kml (any case) wins and ends the scan, so only one at the
    // archive's root matches; otherwise the first name ending in .kml is kept. Entries without a
    // name are skipped.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        const QString name = QString::fromUtf8(raw);
        if (name.compare(QLatin1String("doc.kml"), Qt::CaseInsensitive) == 0) {
            chosen = i;
            break;
        }
        if (chosen < 0 && name.endsWith(QLatin1String(".kml"), Qt::CaseInsensitive)) chosen = i;
    }
    if (chosen < 0) throw fail(QStringLiteral("el archivo no contiene ningún documento .kml"));
    const zip_uint64_t index = static_cast<zip_uint64_t>(chosen);
    zip_stat_t st;
    zip_stat_init(&st);
    // The declared size may lie; ZipEntry holds the limit for what actually comes out.
    if (zip_stat_index(archive.get(), index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        st.size > static_cast<zip_uint64_t>(max_bytes))
        throw fail(QStringLiteral("el documento KML ocupa %1 bytes sin comprimir, más que el límite de %2")
                       .arg(st.size)
                       .arg(megabytes(max_bytes)));
    std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive.get(), index, 0));
    if (!entry) throw fail(QString::fromUtf8(zip_strerror(archive.get())));
    return std::make_unique<ZipEntry>(std::move(archive), std::move(entry), max_bytes);
}

// State persists across calls, so a tuple split between two pieces of text is counted once. A
// tuple is any run of non-blank characters; up to 64 characters after its second comma, and before
// any third, are kept as the altitude text.
void TupleTally::feed(QStringView text) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (in_tuple_) end_tuple();
            continue;
        }
        if (!in_tuple_) {
            in_tuple_ = true;
            commas_ = 0;
            third_.clear();
        }
        if (c == ',') {
            ++commas_;
        } else if (commas_ == 2 && third_.size() < 64) {
            third_.append(ch);
        }
    }
}

void TupleTally::boundary() {
    if (in_tuple_) end_tuple();
}

// Every tuple is counted, malformed ones too. Once a finite nonzero altitude is seen no further
// altitude text is parsed: "1,2,0 3,4,15" gives two tuples and altitude true.
void TupleTally::end_tuple() {
    in_tuple_ = false;
    ++tuples_;
    if (commas_ >= 2 && !altitude_) {
        const std::optional<double> z = utils::parse_number(third_);
        if (z && std::isfinite(*z) && *z != 0.0) altitude_ = true;
    }
}

}  // namespace terravant::importers::detail
