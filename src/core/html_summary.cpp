#include "core/html_summary.h"

#include <cmath>

#include "utils/number_text.h"

namespace terravant::core {

HtmlSummary build_html_summary(const std::vector<SummaryVertex>& vertices, bool polygon) {
    const auto distancia = [](const SummaryVertex& a, const SummaryVertex& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    };
    const std::size_t n = vertices.size();
    const bool closed = polygon && n >= 3;

    HtmlSummary summary;
    for (std::size_t i = 0; i + 1 < n; ++i) summary.perimeter += distancia(vertices[i], vertices[i + 1]);
    if (closed) {
        summary.perimeter += distancia(vertices[n - 1], vertices[0]);
        double twice = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const SummaryVertex& a = vertices[(i + n - 1) % n];
            const SummaryVertex& b = vertices[i];
            twice += a.x * b.y - b.x * a.y;
        }
        summary.area = std::abs(twice) / 2.0;
    }

    QString& html = summary.html;
    html = QStringLiteral("<table border='1' cellpadding='4' cellspacing='0'>"
                          "<tr><th>ID</th><th>Este (X)</th><th>Norte (Y)</th></tr>");
    for (const SummaryVertex& v : vertices)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(v.id, utils::format_fixed(v.x, 2), utils::format_fixed(v.y, 2));
    html += QStringLiteral("<tr><td colspan='3'><b>Perímetro:</b> %1 m</td></tr>")
                .arg(utils::format_fixed(summary.perimeter, 2));
    if (summary.area)
        html += QStringLiteral("<tr><td colspan='3'><b>Área:</b> %1 m²</td></tr>")
                    .arg(utils::format_fixed(*summary.area, 2));
    html += QStringLiteral("</table>");
    return summary;
}

}  // namespace terravant::core
