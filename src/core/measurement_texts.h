#pragma once
// The three measurement texts the map page shows (path length, area, perimeter) for
// the vertices of the coordinate table, measured in the plane of the selected UTM zone.
#include <QList>
#include <QString>
#include <span>
#include <utility>

#include "utils/coordinate_systems.h"
#include "utils/logger.h"

namespace terravant::core {

struct MeasurementTexts {
    QString distance;
    QString area;
    QString perimeter;
    // Diagnostic lines for the window's logger, in order, and the line for standard
    // output when the measuring failed (empty otherwise).
    QList<std::pair<utils::LogLevel, QString>> log;
    QString stdout_line;
};

// At most this many "  Point n: (x, y)" lines are logged; live drags refresh the texts
// up to 60 times a second, and one line per vertex of a large table would flood the log.
inline constexpr int kLoggedPointLines = 50;

// `rows`: the X and Y texts of the table rows whose two cells exist, in row order.
// `system`: the table's system name; `units`: the units box text ("Métricas" gives km
// and ha, anything else mi and acres); `zone_text` (14 when empty) and `hemisphere` pick
// the UTM zone. Never throws: a failure gives the three "Error" texts.
MeasurementTexts measurement_texts(std::span<const utils::RowTexts> rows, const QString& system,
                                   const QString& units, const QString& zone_text,
                                   const QString& hemisphere);

// "updateMeasurements('{distance}', '{area}', '{perimeter}');" with every single quote
// (and backslash) escaped by a backslash.
QString measurement_script(const QString& distance, const QString& area, const QString& perimeter);

}  // namespace terravant::core
