#pragma once
// The bytes the KML reader parses, streamed from a ".kml" file or from the document
// inside a ".kmz" archive, with the limits that keep a hostile file's memory bounded.
//
// QXmlStreamReader holds a whole text node in memory before it reports it: 250 MB of
// blanks, or one "coordinates" element of millions of tuples, would be held as a
// QString twice the size. So the stream is filtered on its way in: a run of white space
// is cut to MAX_BLANK_RUN characters (white space is never meaningful in KML beyond a
// separator) and a text longer than MAX_TEXT_CHARS between two tags stops the reading.
// Line breaks dropped from long runs are remembered, so messages still name the line of
// the file.
#include <QIODevice>
#include <QString>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

namespace terravant::importers::detail {

class KmlInput : public QIODevice {
public:
    static constexpr qint64 MAX_BLANK_RUN = 1024;
    static constexpr qint64 MAX_TEXT_CHARS = qint64(64) << 20;

    // Reads `raw` (open for reading). UTF-8, Latin-1 and UTF-16 (with or without a
    // byte-order mark) are filtered; UTF-32 stops the reading with a message naming it.
    explicit KmlInput(std::unique_ptr<QIODevice> raw);
    ~KmlInput() override;

    bool isSequential() const override { return true; }

    // Why the reading stopped before the end of the input, in Spanish (a limit, the
    // encoding, the system's text of a failed read); empty when it did not.
    const QString& failure() const { return failure_; }

    // The line of the input for a line counted in the filtered stream.
    qint64 input_line(qint64 filtered_line) const;

protected:
    qint64 readData(char* data, qint64 max_size) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool refill();
    void detect_encoding();
    qint64 stop(const QString& why);

    std::unique_ptr<QIODevice> raw_;
    std::vector<char> in_;
    std::size_t in_pos_ = 0;
    std::size_t in_end_ = 0;
    bool raw_done_ = false;
    bool detected_ = false;
    int unit_ = 1;  // bytes per code unit: 2 for UTF-16
    bool big_endian_ = false;
    qint64 blank_run_ = 0;
    qint64 text_run_ = 0;
    qint64 lines_ = 1;
    // (filtered line, line breaks dropped up to it), in order.
    std::vector<std::pair<qint64, qint64>> dropped_lines_;
    QString failure_;
};

// The KML document of a ".kmz" archive ("doc.kml", else its first ".kml" entry) as a
// device, refusing to inflate past `max_bytes`. Throws core::RuntimeError "No se pudo
// leer el archivo KMZ {filepath}: {reason}" when it is not a ZIP archive or holds no KML.
std::unique_ptr<QIODevice> open_kmz_document(const QString& filepath, qint64 max_bytes);

// Counts the coordinate tuples of KML coordinate texts as they stream past, and notes
// whether any tuple has an altitude other than zero. Text may arrive in pieces; call
// boundary() where a text ends.
class TupleTally {
public:
    void feed(QStringView text);
    void boundary();
    qint64 tuples() const { return tuples_; }
    bool altitude() const { return altitude_; }

private:
    void end_tuple();
    bool in_tuple_ = false;
    int commas_ = 0;
    QString third_;  // the altitude's text, cut short
    qint64 tuples_ = 0;
    bool altitude_ = false;
};

}  // namespace terravant::importers::detail
