#pragma once
// Small helpers shared by the readers: opening an input file with the program's
// messages, and strict UTF-8 decoding.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

namespace terravant::importers::detail {

// Why a path cannot be read as a file, in Spanish ("no existe", "es una carpeta",
// "sin permiso de lectura"), or no value when it looks readable.
enum class PathProblem { None, Missing, Directory, NotReadable };
PathProblem check_input_path(const QString& path);
QString path_problem_text(PathProblem problem);

// The bytes as UTF-8, or no value when they are not valid UTF-8.
std::optional<QString> decode_utf8(const char* data, qsizetype size);
inline std::optional<QString> decode_utf8(const QByteArray& bytes) {
    return decode_utf8(bytes.constData(), bytes.size());
}

}  // namespace terravant::importers::detail
