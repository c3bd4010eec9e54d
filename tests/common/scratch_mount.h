#pragma once
// Small file systems for tests of full disks and read-only folders: a tmpfs mounted in a
// mount namespace of this process alone, so it disappears with the process and nobody
// else sees it. Needs CAP_SYS_ADMIN (root in a container); elsewhere make() says why not
// and the test skips.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <sys/mount.h>

namespace terravant::test {

class ScratchMount {
public:
    // A fresh tmpfs of `kib` KiB; on failure path() is empty and why() says what failed.
    explicit ScratchMount(int kib) {
        if (!private_namespace()) {
            why_ = QStringLiteral("no private mount namespace: ") + QString::fromUtf8(std::strerror(errno));
            return;
        }
        holder_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("terravant-mnt-XXXXXX")));
        const QByteArray where = QFile::encodeName(holder_->path());
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            why_ = QStringLiteral("cannot mount tmpfs: ") + QString::fromUtf8(std::strerror(errno));
            return;
        }
        path_ = holder_->path();
    }
    ~ScratchMount() {
        if (!path_.isEmpty()) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool ok() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    const QString& why() const { return why_; }
    QString file(const QString& name) const { return QDir(path_).filePath(name); }

    // Takes every free byte with the file "filler", so that the next write of any size,
    // even one byte into a new file, finds the disk full. False when that did not happen.
    bool fill() {
        const QByteArray name = QFile::encodeName(file(QStringLiteral("filler")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0) return false;
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), block.size()) > 0) {
        }
        while (::write(fd, block.constData(), 1) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

    // From now on nothing can be created, changed or removed in it, not even by root.
    bool make_read_only() {
        return ::mount(nullptr, QFile::encodeName(path_).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    static bool private_namespace() {
        static const bool done = [] {
            if (::unshare(CLONE_NEWNS) != 0) return false;
            // Mounts made here must not travel back to the parent namespace.
            return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        return done;
    }

    std::unique_ptr<QTemporaryDir> holder_;
    QString path_;
    QString why_;
};

}  // namespace terravant::test
