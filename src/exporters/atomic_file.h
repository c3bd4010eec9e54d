#pragma once
// Writing files so that a failure never leaves a partial file: the earlier file of the
// same name stays intact until a complete new one replaces it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class QIODevice;

namespace terravant::exporters {

// Writes `path` through QSaveFile: `writer` fills a temporary file in the same folder,
// which replaces `path` only once everything was written and flushed. When the file
// cannot be created, a write fails, `writer` throws or the commit fails, the temporary
// is discarded and `path` is left as it was. I/O failures throw core::RuntimeError
// ("No se pudo escribir el archivo '{path}': {reason}"); what `writer` throws passes
// through unchanged. text_mode writes the platform's line breaks for "\n".
void write_atomically(const QString& path, const std::function<void(QIODevice&)>& writer,
                      bool text_mode = false);
void write_bytes_atomically(const QString& path, const QByteArray& bytes, bool text_mode = false);

// Throws core::RuntimeError when a write to `device` did not take all of `bytes`.
void write_all(QIODevice& device, const QByteArray& bytes);

// Files that belong together (a shapefile with its companions) are written into a
// private folder beside their target folder and moved into place one set at a time.
class StagedFolder {
public:
    // Throws core::RuntimeError when the private folder cannot be made in target_dir
    // (missing or read-only folder, full disk).
    explicit StagedFolder(const QString& target_dir);
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // Where to write `file_name` before publishing.
    QString staged_path(const QString& file_name) const;
    QString target_path(const QString& file_name) const;

    // Removes the staged files of `base_name` (a set that failed), freeing their space.
    void discard(const QString& base_name);

    // Moves every staged file named `base_name` + "." + extension into the target folder.
    // Files there of that base name with any of `companion_extensions` (and with the
    // staged extensions) are moved aside first, so the folder never holds a set that
    // mixes old and new files; if any move fails, everything is put back as it was and
    // core::RuntimeError is thrown.
    void publish(const QString& base_name, const QStringList& companion_extensions);

private:
    QString target_dir_;
    std::unique_ptr<QTemporaryDir> dir_;
    int published_ = 0;
};

}  // namespace terravant::exporters
