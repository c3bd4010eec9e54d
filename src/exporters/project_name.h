#pragma once
// The project name the save command turns into file names.
#include <QString>
#include <optional>

namespace terravant::exporters {

// Longest name accepted, in characters and in UTF-8 bytes: with "_linestrings.shp" and
// the temporary suffixes of an atomic write it stays inside the 255 bytes most file
// systems allow for one name.
inline constexpr int PROJECT_NAME_MAX_CHARS = 100;
inline constexpr int PROJECT_NAME_MAX_BYTES = 200;

// Why `name` (already trimmed, not empty) cannot name the project's files, as a Spanish
// sentence for the user; no value when it can. Refused: "/", "\", "..", control
// characters, the characters Windows and memory-card file systems refuse (< > : " | ? *),
// a final point or blank, the reserved device names (CON, NUL, COM1, ...), and names
// longer than the limits above.
std::optional<QString> project_name_problem(const QString& name);

}  // namespace terravant::exporters
