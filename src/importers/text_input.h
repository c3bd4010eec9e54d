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

// The bytes as UTF-8, or no value when they are not valid UTF-8. A leading U+FEFF is
// kept: inside a file it is text, and only the file's own first bytes can be a mark.
std::optional<QString> decode_utf8(const char* data, qsizetype size);
inline std::optional<QString> decode_utf8(const QByteArray& bytes) {
    return decode_utf8(bytes.constData(), bytes.size());
}

// The same, for bytes known to be valid UTF-8.
QString utf8_text(const char* data, qsizetype size);

// Whether the KML reader writes its warnings to standard output as well (the console
// has always shown them; on by default). A caller that shows the warnings itself turns it off.
void set_warning_echo(bool on);
bool warning_echo();

// A text from a file as a message may quote it: at most MAX_EXCERPT_CHARS characters,
// control characters shown as blanks, and when cut an ellipsis with the full length, so
// a field of megabytes never floods a dialog or the console.
inline constexpr qsizetype MAX_EXCERPT_CHARS = 80;
QString excerpt(QStringView text);

}  // namespace terravant::importers::detail
