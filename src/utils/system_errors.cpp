/*
 * Turns errno codes, and the English error texts Qt and the C library give, into Spanish through
 * one table of the reasons met when saving or exporting. Codes outside the table keep the system's
 * own text, and a write that failed without a reason is explained from the state of the folder's
 * storage.
 */
#include "utils/system_errors.h"

#include <QStorageInfo>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <utility>

namespace terravant::utils {

namespace {

// One errno value and its Spanish text; both look-ups scan kReasons in order, so the first entry
// for a code is the one used.
struct Reason {
    int code;
    const char* text;
};

// The reasons a save or an export meets in practice.
constexpr Reason kReasons[] = {
    {ENOSPC, "No queda espacio en el disco"},
    {EDQUOT, "Se superó la cuota de disco del usuario"},
    {EROFS, "El sistema de archivos es de solo lectura"},
    {EACCES, "Permiso denegado"},
    {EPERM, "Operación no permitida"},
    {ENOENT, "No existe el archivo o la carpeta"},
    {ENOTDIR, "Una parte de la ruta no es una carpeta"},
    {EISDIR, "Es una carpeta"},
    {EEXIST, "El archivo ya existe"},
    {EIO, "Error de entrada/salida del disco"},
    {EFBIG, "El archivo es demasiado grande"},
    {ENAMETOOLONG, "El nombre del archivo es demasiado largo"},
    {EMFILE, "Demasiados archivos abiertos"},
    {EBUSY, "El archivo o el dispositivo está ocupado"},
    {ETXTBSY, "El archivo está en uso"},
    {EXDEV, "No se puede mover entre sistemas de archivos distintos"},
};

}  // namespace

QString system_reason(int code) {
    for (const Reason& r : kReasons)
        if (r.code == code) return QString::fromUtf8(r.text);
    // A code outside the table gets the platform's own wording from Qt, untranslated.
    return qt_error_string(code);
}

QString spanish_reason(const QString& reason) {
    const QString trimmed = reason.trimmed();
    // For each code both wordings are tried against the trimmed text, ignoring case: "No space
    // left on device" becomes "No queda espacio en el disco" whichever library produced it.
    for (const Reason& r : kReasons) {
        // Qt words some reasons itself; the rest come from strerror.
        if (trimmed.compare(qt_error_string(r.code), Qt::CaseInsensitive) == 0 ||
            trimmed.compare(QString::fromLocal8Bit(std::strerror(r.code)), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(r.text);
    }
    // No entry matched: the text comes back as passed, untrimmed.
    return reason;
}

QString write_failure_reason(const QString& folder, const QString& fallback) {
    const QStorageInfo storage(folder);
    // Storage that is invalid or not ready skips both checks, and `fallback` comes back.
    if (storage.isValid() && storage.isReady()) {
        if (storage.isReadOnly()) return system_reason(EROFS);
        // Zero or fewer bytes available counts as a full disk.
        if (storage.bytesAvailable() <= 0) return system_reason(ENOSPC);
    }
    return fallback;
}

}  // namespace terravant::utils
