/*
 * Builds two HTML table summaries of a coordinate table. build_html_summary measures the raw
 * vertex numbers in the plane itself and writes them with two decimals. build_summary_html takes
 * figures already measured into a SummaryReport and only formats them: it escapes every text cell
 * and writes a missing or non-finite figure as a dash. Both write one table of ID/X/Y rows
 * followed by full-width rows for the figures. The second then adds one table for each technical
 * block.
 */
#include "core/html_summary.h"

#include <tuple>

#include "core/system_conversion.h"

#include <cmath>

#include "core/measurement_texts.h"
#include "utils/number_text.h"

namespace terravant::core {

HtmlSummary build_html_summary(const std::vector<SummaryVertex>& vertices, bool polygon) {
    const auto distancia = [](const SummaryVertex& a, const SummaryVertex& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    };
    const std::size_t n = vertices.size();
    // Two vertices with `polygon` set still give only the one open segment and no area, since a
    // ring needs at least three.
    const bool closed = polygon && n >= 3;

    HtmlSummary summary;
    // The `i + 1 < n` test keeps the unsigned index from wrapping when n is 0, so an empty list
    // gives perimeter 0.
    for (std::size_t i = 0; i + 1 < n; ++i) summary.perimeter += distancia(vertices[i], vertices[i + 1]);
    if (closed) {
        summary.perimeter += distancia(vertices[n - 1], vertices[0]);
        double twice = 0.0;
        // Shoelace sum: (i + n - 1) % n pairs vertex 0 with the last one. Square
        // (0,0),(2,0),(2,2),(0,2) gives terms 0, 0, 4, 4, so twice = 8 and area = 4.
        for (std::size_t i = 0; i < n; ++i) {
            const SummaryVertex& a = vertices[(i + n - 1) % n];
            const SummaryVertex& b = vertices[i];
            twice += a.x * b.y - b.x * a.y;
        }
        // The sign of the sum follows the winding (counter-clockwise is positive), so abs makes
        // both orders give the same area.
        summary.area = std::abs(twice) / 2.0;
    }

    QString& html = summary.html;
    html = QStringLiteral("<table border='1' cellpadding='4' cellspacing='0'>"
                          "<tr><th>ID</th><th>Este (X)</th><th>Norte (Y)</th></tr>");
    // A multi-argument arg fills all placeholders in one pass, so a "%" inside an ID is not
    // substituted again.
    for (const SummaryVertex& v : vertices)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(v.id, utils::format_fixed(v.x, 2), utils::format_fixed(v.y, 2));
    html += QStringLiteral("<tr><td colspan='3'><b>Perímetro:</b> %1 m</td></tr>")
                .arg(utils::format_fixed(summary.perimeter, 2));
    // Tests for presence, not size: a closed ring of zero area still gets its row.
    if (summary.area)
        html += QStringLiteral("<tr><td colspan='3'><b>Área:</b> %1 m²</td></tr>")
                    .arg(utils::format_fixed(*summary.area, 2));
    html += QStringLiteral("</table>");
    return summary;
}

QString build_summary_html(const SummaryReport& report) {
    const utils::CoordinateSystem& cs = utils::get_coordinate_system_info(report.system);
    const auto cell = [](const QString& text) { return text.toHtmlEscaped(); };
    const QString no_value(QChar(0x2014));
    // `writer` is distance_figure_text or area_figure_text; an absent or non-finite value is
    // written as the em dash instead.
    const auto figure = [&](const std::optional<double>& value, auto writer) {
        return value && std::isfinite(*value) ? writer(*value, report.units) : no_value;
    };

    auto [x_label, y_label] = std::pair{cs.x_label, cs.y_label};
    // A nonzero EPSG grid replaces the system's default X/Y headers with that grid's column
    // labels.
    if (report.grid != 0) std::tie(x_label, y_label) = column_labels(RowSystem::epsg(report.grid));
    QString html = QStringLiteral("<table border='1' cellpadding='4' cellspacing='0'>"
                                  "<tr><th>ID</th><th>%1</th><th>%2</th></tr>")
                       .arg(cell(x_label), cell(y_label));
    for (const SummaryRow& row : report.rows)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(cell(row.id), cell(row.x), cell(row.y));

    // The system line prefers the grid's label, and only a plain UTM system gets " zona" and the
    // zone text appended.
    QString system = cs.name;
    if (report.grid != 0)
        system = RowSystem::epsg(report.grid).label();
    else if (report.system == utils::CoordinateSystemType::UTM)
        system += QStringLiteral(" zona %1").arg(report.zone.text());
    html += QStringLiteral("<tr><td colspan='3'><b>Sistema:</b> %1</td></tr>").arg(cell(system));
    const bool partial = !report.excluded.empty();
    const bool several = report.polygons.size() > 1;
    // The loop exits at once unless there are two or more polygons, so a single polygon gets no
    // line of its own.
    for (const PolygonMeasure& p : report.polygons) {
        if (!several) break;
        html += QStringLiteral("<tr><td colspan='3'><b>Polígono %1:</b> Área %2; Perímetro %3</td></tr>")
                    .arg(cell(p.name), cell(figure(std::optional<double>(p.area), area_figure_text)),
                         cell(figure(std::optional<double>(p.perimeter), distance_figure_text)));
    }
    const QString total = several ? QStringLiteral(" total") : QString();
    // The perimeter row is always written, as a dash when report.perimeter is empty; the label
    // from figure_label is inserted unescaped.
    html += QStringLiteral("<tr><td colspan='3'><b>%1:</b> %2</td></tr>")
                .arg(figure_label(QStringLiteral("Perímetro") + total, partial),
                     cell(figure(report.perimeter, distance_figure_text)));
    if (report.area)
        html += QStringLiteral("<tr><td colspan='3'><b>%1:</b> %2</td></tr>")
                    .arg(figure_label(QStringLiteral("Área") + total, partial), cell(figure(report.area, area_figure_text)));
    if (partial)
        html += QStringLiteral("<tr><td colspan='3' style='color: %1'><b>%2</b></td></tr>")
                    .arg(QLatin1String(kWarningColour), cell(excluded_rows_text(report.excluded)));
    for (const QString& w : report.geometry)
        html += QStringLiteral("<tr><td colspan='3' style='color: %1'><b>%2</b></td></tr>")
                    .arg(QLatin1String(kWarningColour), cell(w));
    if (!report.basis.isEmpty())
        html += QStringLiteral("<tr><td colspan='3'><b>Cálculo:</b> %1</td></tr>").arg(cell(report.basis));
    html += QStringLiteral("</table>");
    for (const TechnicalTable& t : report.tables) {
        // `columns` is the header count and sets the colspan of the block's totals and warnings,
        // so those rows span the full table.
        const TechnicalCells cells = technical_table_cells(t, report.units);
        const auto columns = cells.header.size();
        html += QStringLiteral("<p><b>Cuadro de datos técnicos: %1</b></p>"
                               "<table border='1' cellpadding='4' cellspacing='0'><tr>")
                    .arg(cell(t.name));
        for (const QString& h : cells.header) html += QStringLiteral("<th>%1</th>").arg(cell(h));
        html += QStringLiteral("</tr>");
        // t.rows and cells.rows are read in parallel, so cells.rows must hold at least as many
        // entries as t.rows.
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            html += t.rows[r].flagged ? QStringLiteral("<tr style='color: %1'>").arg(QLatin1String(kWarningColour))
                                      : QStringLiteral("<tr>");
            for (const QString& f : cells.rows[static_cast<qsizetype>(r)]) html += QStringLiteral("<td>%1</td>").arg(cell(f));
            html += QStringLiteral("</tr>");
        }
        for (const auto& [label, value] : cells.totals)
            html += QStringLiteral("<tr><td colspan='%1'><b>%2:</b> %3</td></tr>").arg(columns).arg(cell(label), cell(value));
        for (const QString& w : cells.warnings)
            html += QStringLiteral("<tr><td colspan='%1' style='color: %2'><b>%3</b></td></tr>")
                        .arg(columns)
                        .arg(QLatin1String(kWarningColour), cell(w));
        html += QStringLiteral("</table>");
    }
    return html;
}

}  // namespace terravant::core
