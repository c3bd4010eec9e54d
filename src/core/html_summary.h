#pragma once
// The HTML summary of the table's vertices: planar perimeter and, for a polygon, area,
// computed from the numbers as they stand in the table (no conversion).
#include <QString>
#include <optional>
#include <vector>

namespace terravant::core {

struct SummaryVertex {
    QString id;  // ID text of the table row
    double x = 0.0;
    double y = 0.0;
};

struct HtmlSummary {
    double perimeter = 0.0;
    std::optional<double> area;  // only for a polygon of 3 or more vertices
    QString html;                // one line, no line breaks
};

// The closing segment and the area are added only when `polygon` is set and there are
// at least 3 vertices. Values are written with 2 decimals, unescaped, no grouping.
HtmlSummary build_html_summary(const std::vector<SummaryVertex>& vertices, bool polygon);

}  // namespace terravant::core
