#pragma once
// What is wrong with the shape of the features a table makes: polygons whose sides
// cross, repeated consecutive vertices, sides of no length. Named by the rows' IDs, for
// the panel, the summary and the command-line tool.
#include <QString>
#include <QStringList>
#include <span>
#include <vector>

#include "core/coordinate_manager.h"
#include "core/measurement_texts.h"

namespace terravant::core {

struct GeometryCheck {
    QStringList warnings;
    bool crossing = false;  // some polygon's sides cross: its area means nothing
    QStringList crossing_names;  // those polygons, by name (their number when unnamed)
};

// One list of vertices (`ids` run with them; blank or missing IDs are numbered), a ring
// when `closed`.
GeometryCheck check_vertices(std::span<const Coord> vertices, std::span<const QString> ids, bool closed);

// Every polygon ring and line part of `features`, vertices named by their rows' IDs
// (`keys` and `ids` run together). With several features each warning begins with the
// feature's name.
GeometryCheck check_features(const std::vector<Feature>& features, std::span<const RowKey> keys,
                             std::span<const QString> ids);

// The panel's texts after the check: a crossing polygon's area is not given as a figure,
// and the warnings are kept in `texts.geometry`.
void apply_geometry_check(MeasurementTexts& texts, const GeometryCheck& check);

// The area text shown instead of a figure for a polygon whose sides cross.
inline const QString kCrossingAreaText = QStringLiteral("Área: -- (el polígono se cruza a sí mismo)");

}  // namespace terravant::core
