#include "importers/text_input.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace terravant::importers::detail {

PathProblem check_input_path(const QString& path) {
    const QFileInfo info(path);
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
    if (ascii) return QString::fromLatin1(data, size);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(data, size));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace terravant::importers::detail
