#pragma once
// Fixed values of the program. Nothing here is read from disk or the environment.
#include <QString>
#include <QStringList>
#include <array>

namespace terravant::constants {

// Logging
inline constexpr const char* LOG_FORMAT = "%(asctime)s - %(name)s - %(levelname)s - %(message)s";
inline constexpr const char* LOG_DATE_FORMAT = "%Y-%m-%d %H:%M:%S";
inline constexpr const char* LOG_FILE_NAME = "terravant.log";
inline constexpr qint64 LOG_MAX_BYTES = 10485760;
inline constexpr int LOG_BACKUP_COUNT = 3;

// Input patterns and reference values
inline constexpr const char* COORDINATE_PATTERN = R"(^-?\d+(\.\d+)?$)";
inline constexpr const char* ID_PATTERN = R"(^\d+$)";
std::array<int, 60> utm_zones();
inline const std::array<int, 60> UTM_ZONES = utm_zones();
inline const QStringList HEMISPHERES = {QStringLiteral("Norte"), QStringLiteral("Sur")};
inline constexpr int DEFAULT_EPSG_NORTH_BASE = 32600;
inline constexpr int DEFAULT_EPSG_SOUTH_BASE = 32700;

// Canvas
inline constexpr double CANVAS_ZOOM_FACTOR = 1.15;

// The maker's contact points, shown in the close message and the help dialog.
inline const QString CONTACT_EMAIL = QStringLiteral("contacto@norvale.example");
inline const QString FACEBOOK_URL = QStringLiteral("https://www.facebook.com/norvale.example");
inline const QString DOCUMENTATION_URL = QStringLiteral("https://docs.norvale.example/terravant");
inline const QString GOOGLE_MAPS_HOST = QStringLiteral("www.google.com");

}  // namespace terravant::constants
