/*
 * Classifies input paths and words their problems in Spanish, decodes bytes as strict UTF-8 that
 * keeps a leading mark, holds one process-wide atomic switch for echoing reader warnings, and
 * shortens file text for quoting in messages. Callers pair check_input_path with
 * path_problem_text: the first picks the class, the second its message.
 */
#include "importers/text_input.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>

namespace terravant::importers::detail {

PathProblem check_input_path(const QString& path) {
    const QFileInfo info(path);
    // Order matters: a missing path is Missing first, and a folder is reported as Directory even
    // when it is also unreadable.
    if (!info.exists()) return PathProblem::Missing;
    if (info.isDir()) return PathProblem::Directory;
    if (!info.isReadable()) return PathProblem::NotReadable;
    return PathProblem::None;
}

QString path_problem_text(PathProblem problem) {
    switch (problem) {
    case PathProblem::Missing: return QStringLiteral("el archivo no existe");
    case PathProblem::Directory: return QStringLiteral("la ruta es una carpeta, no un archivo");
    case PathProblem::NotReadable: return QStringLiteral("sin permiso de lectura");
    case PathProblem::None: break;
    }
    return QString();
}

std::optional<QString> decode_utf8(const char* data, qsizetype size) {
    bool ascii = true;
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Bytes below 0x80 read the same in Latin-1 and UTF-8, so this faster path gives the same
    // text; an empty input ends here as an empty string.
    if (ascii) return QString::fromLatin1(data, size);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(data, size));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

namespace {
std::atomic<bool> echo{true};
}  // namespace

void set_warning_echo(bool on) { echo = on; }
bool warning_echo() { return echo; }

QString utf8_text(const char* data, qsizetype size) {
    // QString::fromUtf8 drops a leading byte-order mark; a field keeps it.
    if (size >= 3 && static_cast<unsigned char>(data[0]) == 0xEF && static_cast<unsigned char>(data[1]) == 0xBB &&
        static_cast<unsigned char>(data[2]) == 0xBF)
        return QChar(0xFEFF) + QString::fromUtf8(data + 3, size - 3);
    return QString::fromUtf8(data, size);
}

QString excerpt(QStringView text) {
    const qsizetype n = text.size();
    // Sizes are UTF-16 units: a 100-unit text keeps units 0 to 79 and gets "… (100 caracteres)";
    // when unit 79 is a high surrogate, only 79 are kept.
    qsizetype cut = std::min(n, MAX_EXCERPT_CHARS);
    // Never split a surrogate pair.
    if (cut < n && cut > 0 && text[cut - 1].isHighSurrogate()) --cut;
    QString out = text.left(cut).toString();
    for (QChar& ch : out)
        if (ch.category() == QChar::Other_Control) ch = QLatin1Char(' ');
    if (cut < n) out += QStringLiteral("… (%1 caracteres)").arg(n);
    return out;
}

}  // namespace terravant::importers::detail
