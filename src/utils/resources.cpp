/*
 * Finds the resource folder: a test override first, then the executable's folder when it holds
 * map_base.html or icons, then the share folder installed beside it, and the executable's folder
 * when none of these exists.
 */
#include "utils/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace terravant::utils {

namespace {
QString& override_dir() {
    static QString dir;
    return dir;
}
}  // namespace

void set_resource_dir_override(const QString& dir) { override_dir() = dir; }

QString resource_dir() {
    if (!override_dir().isEmpty()) return override_dir();
    const QString app_dir = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(app_dir + QStringLiteral("/map_base.html")) ||
        QFileInfo::exists(app_dir + QStringLiteral("/icons")))
        return app_dir;
    // From `<prefix>/bin` this cleans to `<prefix>/share/terravant`.
    const QString installed =
        QDir::cleanPath(app_dir + QStringLiteral("/../share/terravant"));
    if (QFileInfo::exists(installed)) return installed;
    return app_dir;
}

}  // namespace terravant::utils
