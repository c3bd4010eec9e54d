#pragma once
// The operating system's reasons for a failed file operation, as a Spanish-speaking user
// reads them. Qt and the C library give them in English.
#include <QString>

namespace terravant::utils {

// The Spanish text of errno `code`; the system's own text for codes without one.
QString system_reason(int code);

// `reason` as given by Qt (QFileDevice::errorString) or strerror, in Spanish when it is
// one of the reasons a user meets writing files; any other text comes back unchanged.
QString spanish_reason(const QString& reason);

// The reason of a failed write into `folder` that gave no usable reason of its own (a
// library that only says the write failed): a full or read-only file system is named,
// otherwise `fallback` comes back.
QString write_failure_reason(const QString& folder, const QString& fallback);

}  // namespace terravant::utils
