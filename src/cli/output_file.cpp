/*
 * Writes an output either straight to a given stdout descriptor or through a hidden temporary
 * file, made with mkstemp beside the target, that is then moved into place. open() checks the
 * target and creates the temporary file. write() buffers bytes, and flush() drains the buffer
 * through write_all. commit() then syncs, closes and renames or links the temporary file onto the
 * target, while abort() and the destructor remove whatever temporary file is left. Calls go open,
 * any number of writes, then commit or abort, and fd_ < 0 marks an object that takes no more
 * bytes.
 */
#include "cli/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utils/system_errors.h"

namespace terravant::cli {

namespace {

// Bytes held before write() hands them to the system: 1 << 16 = 65536, so eight writes of 8192
// bytes flush on the eighth.
constexpr std::size_t kFlushAt = 1 << 16;

QString errno_text() { return utils::system_reason(errno); }

// Loops because write may take fewer bytes than asked; an EINTR retries the same remaining chunk,
// and any other error stops with errno left for errno_text.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool check_output_target(const QString& path, bool overwrite, QString& error) {
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists() || !folder.isDir()) {
        error = QStringLiteral("La carpeta de salida no existe: %1").arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    if (info.isDir()) {
        error = QStringLiteral("La salida es una carpeta: %1").arg(path);
        return false;
    }
    // isSymLink also catches a link whose target is gone, which exists() reports as absent, so a
    // dangling link is not silently replaced.
    if (!overwrite && (info.exists() || info.isSymLink())) {
        error = QStringLiteral("El archivo de salida ya existe: %1 (use --overwrite para reemplazarlo)").arg(path);
        return false;
    }
    return true;
}

OutputFile::~OutputFile() { abort(); }

bool OutputFile::open(const QString& path, bool overwrite, int stdout_fd) {
    path_ = path;
    overwrite_ = overwrite;
    if (path == QLatin1String("-")) {
        is_stdout_ = true;
        fd_ = stdout_fd;
        return true;
    }
    if (!check_output_target(path, overwrite, error_)) return false;
    const QFileInfo info(path);
    // A hidden name in the target's own folder keeps the later rename or link on one file system;
    // mkstemp replaces the six X with a unique suffix.
    QByteArray templ = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                         QStringLiteral(".tmp-XXXXXX"));
    fd_ = ::mkstemp(templ.data());
    if (fd_ < 0) {
        error_ = QStringLiteral("No se pudo crear el archivo temporal en %1: %2").arg(info.absolutePath(), errno_text());
        return false;
    }
    temp_path_ = QFile::decodeName(templ);
    // mkstemp gives 0600; an output file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    return true;
}

bool OutputFile::flush() {
    if (buffer_.empty()) return true;
    if (!write_all(fd_, buffer_.data(), buffer_.size())) {
        error_ = QStringLiteral("No se pudo escribir %1: %2").arg(path_, errno_text());
        // The buffer is dropped even on failure, so a later flush does not send the same bytes
        // again.
        buffer_.clear();
        return false;
    }
    buffer_.clear();
    return true;
}

bool OutputFile::write(std::string_view bytes) {
    if (fd_ < 0) return false;
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushAt) return flush();
    return true;
}

bool OutputFile::commit() {
    if (fd_ < 0) return false;
    if (!flush()) {
        abort();
        return false;
    }
    if (is_stdout_) {
        // The stdout descriptor is not this object's to close; clearing fd_ makes later writes
        // fail and turns abort into a no-op.
        fd_ = -1;
        return true;
    }
    // EINVAL is what fsync reports for descriptors that cannot be synced, so it is not taken as a
    // write error.
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        error_ = QStringLiteral("No se pudo escribir %1: %2").arg(path_, errno_text());
        abort();
        return false;
    }
    if (::close(fd_) != 0) {
        // fd_ is cleared before abort because the descriptor is already released and must not be
        // closed twice.
        fd_ = -1;
        error_ = QStringLiteral("No se pudo escribir %1: %2").arg(path_, errno_text());
        abort();
        return false;
    }
    fd_ = -1;
    const QByteArray temp = QFile::encodeName(temp_path_);
    const QByteArray target = QFile::encodeName(path_);
    if (overwrite_) {
        if (::rename(temp.constData(), target.constData()) != 0) {
            error_ = QStringLiteral("No se pudo reemplazar %1: %2").arg(path_, errno_text());
            abort();
            return false;
        }
    } else {
        // link() refuses an existing name, so a file that appeared meanwhile survives.
        if (::link(temp.constData(), target.constData()) != 0) {
            if (errno == EEXIST) {
                error_ = QStringLiteral("El archivo de salida ya existe: %1 (use --overwrite para reemplazarlo)")
                             .arg(path_);
                abort();
                return false;
            }
            // File systems without hard links: the check of open() has to do.
            if (QFileInfo::exists(path_) || ::rename(temp.constData(), target.constData()) != 0) {
                error_ = QStringLiteral("No se pudo crear %1: %2").arg(path_, errno_text());
                abort();
                return false;
            }
        } else {
            ::unlink(temp.constData());
        }
    }
    // Cleared so the destructor's abort finds no temporary file to remove.
    temp_path_.clear();
    return true;
}

void OutputFile::abort() {
    if (is_stdout_) {
        fd_ = -1;
        return;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_path_.isEmpty()) {
        ::unlink(QFile::encodeName(temp_path_).constData());
        temp_path_.clear();
    }
}

}  // namespace terravant::cli
