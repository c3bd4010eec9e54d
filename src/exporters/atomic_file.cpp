#include "exporters/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "utils/system_errors.h"

namespace terravant::exporters {

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw core::RuntimeError(QStringLiteral("%1: '%2'").arg(utils::spanish_reason(reason), path));
}

std::filesystem::path fs_path(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

// rename(2): replaces an existing file in one step.
bool move_file(const QString& from, const QString& to, QString* reason) {
    std::error_code ec;
    std::filesystem::rename(fs_path(from), fs_path(to), ec);
    if (ec && reason) *reason = utils::system_reason(ec.value());
    return !ec;
}

}  // namespace

void write_all(QIODevice& device, const QByteArray& bytes) {
    // A full disk first shows as a short write; the next one reports the reason.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = device.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) throw core::RuntimeError(utils::spanish_reason(device.errorString()));
        done += static_cast<qsizetype>(n);
    }
}

void write_atomically(const QString& path, const std::function<void(QIODevice&)>& writer, bool text_mode) {
    QSaveFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (text_mode) mode |= QIODevice::Text;
    if (!file.open(mode)) fail(path, file.errorString());
    try {
        writer(file);
    } catch (const core::RuntimeError&) {
        // A failure of the device itself reads better with the path.
        const bool device_failed = file.error() != QFileDevice::NoError;
        const QString reason = file.errorString();
        file.cancelWriting();
        if (device_failed) fail(path, reason);
        throw;
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    // Qt 6.4's commit() flushes its buffer without looking at the result, and a small
    // file lies entirely in that buffer: on a full disk it would put an empty file in
    // place and report success. Every byte must have reached the file before the commit.
    if (!file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(path, reason);
    }
    if (!file.commit()) fail(path, file.errorString());
}

void write_bytes_atomically(const QString& path, const QByteArray& bytes, bool text_mode) {
    write_atomically(path, [&](QIODevice& device) { write_all(device, bytes); }, text_mode);
}

// ---- StagedFolder ----

StagedFolder::StagedFolder(const QString& target_dir) : target_dir_(target_dir) {
    const QFileInfo info(target_dir);
    if (!info.isDir()) fail(target_dir, QStringLiteral("La carpeta no existe"));
    dir_ = std::make_unique<QTemporaryDir>(QDir(target_dir).filePath(QStringLiteral(".terravant-XXXXXX")));
    if (!dir_->isValid()) fail(target_dir, dir_->errorString());
}

StagedFolder::~StagedFolder() = default;  // QTemporaryDir removes what is left

QString StagedFolder::staged_path(const QString& file_name) const { return dir_->filePath(file_name); }

QString StagedFolder::target_path(const QString& file_name) const { return QDir(target_dir_).filePath(file_name); }

void StagedFolder::discard(const QString& base_name) {
    const QDir dir(dir_->path());
    for (const QString& name : dir.entryList({base_name + QStringLiteral(".*")}, QDir::Files)) QFile::remove(dir.filePath(name));
}

void StagedFolder::publish(const QString& base_name, const QStringList& companion_extensions) {
    QStringList extensions;
    for (const QString& ext : companion_extensions)
        if (!extensions.contains(ext)) extensions << ext;
    QStringList fresh;  // staged file names of this set
    for (const QString& ext : QStringList(extensions)) {
        const QString name = base_name + QLatin1Char('.') + ext;
        if (QFileInfo::exists(staged_path(name))) fresh << name;
    }
    // Staged files with an extension outside the list still belong to the set.
    const QStringList staged = QDir(dir_->path()).entryList({base_name + QStringLiteral(".*")}, QDir::Files);
    for (const QString& name : staged) {
        if (fresh.contains(name)) continue;
        fresh << name;
        extensions << name.mid(base_name.size() + 1);
    }
    if (fresh.isEmpty()) fail(target_path(base_name), QStringLiteral("No se generó ningún archivo"));

    // The old set goes aside into a folder of its own inside the private folder.
    const QString aside = dir_->filePath(QStringLiteral("old-%1").arg(published_++));
    if (!QDir().mkpath(aside)) fail(target_path(base_name), QStringLiteral("No se pudo preparar el reemplazo"));

    std::vector<QString> moved_aside;  // names
    std::vector<QString> moved_in;     // names
    auto roll_back = [&] {
        for (const QString& name : moved_in) move_file(target_path(name), staged_path(name), nullptr);
        for (const QString& name : moved_aside) move_file(QDir(aside).filePath(name), target_path(name), nullptr);
    };

    QString reason;
    for (const QString& ext : std::as_const(extensions)) {
        const QString name = base_name + QLatin1Char('.') + ext;
        const QFileInfo old(target_path(name));
        if (!old.exists() && !old.isSymLink()) continue;
        if (old.isDir()) {
            roll_back();
            fail(target_path(name), QStringLiteral("Existe una carpeta con ese nombre"));
        }
        if (!old.isWritable()) {
            roll_back();
            fail(target_path(name), QStringLiteral("El archivo existente es de solo lectura"));
        }
        if (!move_file(target_path(name), QDir(aside).filePath(name), &reason)) {
            roll_back();
            fail(target_path(name), reason);
        }
        moved_aside.push_back(name);
    }
    for (const QString& name : std::as_const(fresh)) {
        if (!move_file(staged_path(name), target_path(name), &reason)) {
            roll_back();
            fail(target_path(name), reason);
        }
        moved_in.push_back(name);
    }
}

}  // namespace terravant::exporters
