#pragma once
// Which file a save or an export writes, and with which writer.
#include <QString>
#include <optional>

namespace terravant::app {

// The table's own CSV writer (texts as shown) or the registry's writer of features
// chosen by the extension.
enum class Writer { TableCsv, Features };

// The writer of `path`: a ".csv" (any case) is the table's CSV; anything else goes to
// the registry's writers, which refuse the extensions they do not write.
Writer writer_for(const QString& path);

struct SaveTarget {
    QString path;        // the file to write; empty when refused
    QString problem;     // why the name was refused, for the user; empty otherwise
    bool named = false;  // the user chose this very file in a dialog that asked about replacing it
};

// "Guardar": `name` (the project box, trimmed; blank is "proyecto") plus `extension`
// (the format box) in `folder`. A name that cannot name files is refused.
SaveTarget save_target(const QString& folder, const QString& name, const QString& extension);

// The folder "Guardar" writes in without asking: the folder of the project opened, when
// it still is a folder. Empty: ask for one.
QString save_folder(const QString& project_folder);

// "Exportar proyecto": the path the dialog gave, when its extension is one the writers
// write; else that path with the format box's extension appended, which the dialog did
// not ask about.
SaveTarget export_target(const QString& chosen, const QString& extension);

// "Exportar tabla a CSV": the path the dialog gave, with ".csv" appended when it lacks
// it (then `named` is false: the dialog asked about another name).
SaveTarget csv_export_target(const QString& chosen);

}  // namespace terravant::app
