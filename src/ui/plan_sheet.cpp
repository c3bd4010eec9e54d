/*
 * Paints a plan sheet onto a paged device, laying it out in millimetres that Mm converts using the
 * device's logical DPI. Inside a border, a drawing frame on the left holds the features at a
 * standard scale, with a coordinate grid, vertex labels, a north arrow and a scale bar. A
 * right-hand column holds the technical table above a title block. table_lines flattens every
 * table into headings, rows, totals and warnings. The first page takes as many of these lines as
 * fit above the title, and the rest go to continuation pages that carry only a border, a heading
 * and the table. write_plan_pdf runs paint_plan on a QPdfWriter backed by a QSaveFile.
 */
#include "ui/plan_sheet.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "core/exceptions.h"
#include "core/measurement_texts.h"
#include "core/technical_table.h"
#include "utils/number_text.h"

namespace terravant::ui {

namespace {

constexpr double kMargin = 10.0;      // mm around the border
constexpr double kRowHeight = 3.6;    // mm a table row
constexpr double kTitleHeight = 42.0; // mm of the title block

// Millimetres to device units.
struct Mm {
    // Device units per millimetre. paint_plan sets it to logicalDpiX / 25.4, which is about 23.6
    // at the PDF's 600 dpi.
    double per_mm;
    double operator()(double mm) const { return mm * per_mm; }
    QPointF at(double x, double y) const { return {x * per_mm, y * per_mm}; }
    QRectF rect(double x, double y, double w, double h) const { return {x * per_mm, y * per_mm, w * per_mm, h * per_mm}; }
};

QFont font(double points, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// 1, 2, 5 × 10^k at or above `value`.
double nice_step(double value) {
    // p is the power of ten at or below value. For example, 340 gives p = 100; 100 and 200 fall
    // short, so the step is 500.
    const double p = std::pow(10.0, std::floor(std::log10(value)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= value) return m * p;
    return 10.0 * p;
}

struct Extent {
    // The bounds start inverted at plus and minus infinity, so the first add sets all four from
    // that coordinate.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    void add(const utils::Coord& c) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    // Written as !(x0 <= x1) so that a fresh extent, and one holding NaN, both count as empty.
    bool empty() const { return !(x0 <= x1); }
};

// One line of the technical table on the sheet: the table it belongs to and the row,
// or a heading (row < 0).
struct TableLine {
    std::size_t table;
    // -1 is the table's heading, -2 its perimeter and area line, and -3 - w its warning w.
    int row;
};

// Each table yields its heading, then its rows, then its totals, then its warnings. A table with
// three rows and one warning gives the rows -1, 0, 1, 2, -2, -3.
std::vector<TableLine> table_lines(const PlanSheet& sheet) {
    std::vector<TableLine> out;
    for (std::size_t t = 0; t < sheet.tables.size(); ++t) {
        out.push_back({t, -1});
        for (std::size_t r = 0; r < sheet.tables[t].rows.size(); ++r) out.push_back({t, static_cast<int>(r)});
        out.push_back({t, -2});  // perimeter and area
        for (int w = 0; w < sheet.tables[t].warnings.size(); ++w) out.push_back({t, -3 - w});
    }
    return out;
}

// paint_table_lines measures the real widths from the text. This array supplies the column count,
// and its first two entries set the least room the name columns get.
const double kColumns[] = {10, 14, 16, 17, 22, 16, 19, 21};  // mm: Vért., Lado, Dist., Azimut, Rumbo, Áng., Este, Norte

// A cell's text in its column: long vertex names ("Lote Cañaveral 12.1") are set
// smaller rather than run into the next column, and cut only below a readable size.
void draw_fitted(QPainter& p, const QRectF& cell, const QString& text) {
    const QFont normal = p.font();
    const double wide = QFontMetricsF(normal, p.device()).horizontalAdvance(text);
    // The 5% slack keeps text off the next column's edge.
    if (wide <= cell.width() * 0.95) {
        p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    QFont small = normal;
    // The font shrinks in proportion to the overflow, but never below 60% of its size. For
    // example, 30 mm of 5.5 pt text in a 10 mm cell would need 1.74 pt, so 3.3 pt is used and the
    // text is then elided in the middle.
    small.setPointSizeF(std::max(normal.pointSizeF() * 0.6, normal.pointSizeF() * cell.width() * 0.95 / wide));
    p.setFont(small);
    const QString shown = QFontMetricsF(small, p.device()).elidedText(text, Qt::ElideMiddle, cell.width());
    p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, shown);
    // The caller's font is restored, so each cell starts from the same size.
    p.setFont(normal);
}

void paint_table_lines(QPainter& p, const Mm& mm, const PlanSheet& sheet, const std::vector<TableLine>& lines,
                       std::size_t first, std::size_t count, double x, double y, double width) {
    p.setFont(font(5.5, true));
    const QStringList header = {QStringLiteral("Vért."), QStringLiteral("Lado"),
                                sheet.units == core::Units::Metric ? QStringLiteral("Dist. (m)") : QStringLiteral("Dist. (ft)"),
                                QStringLiteral("Azimut"), QStringLiteral("Rumbo"), QStringLiteral("Áng. int."),
                                QStringLiteral("Este"), QStringLiteral("Norte")};
    // Each column as wide as its widest text on this page; the names give way first
    // when the page is too narrow, and spare room is shared out.
    constexpr int kCount = static_cast<int>(std::size(kColumns));
    // Widths are measured only over the lines in this call's slice, so columns may differ from
    // page to page.
    double columns[kCount];
    {
        const QFontMetricsF bold(font(5.5, true), p.device()), plain(font(5.5), p.device());
        const double gap = 1.5;
        // Each column starts at its bold header width in millimetres plus a 1.5 mm gap.
        for (int c = 0; c < kCount; ++c) columns[c] = bold.horizontalAdvance(header[c]) / mm.per_mm + gap;
        for (std::size_t i = first; i < first + count && i < lines.size(); ++i) {
            if (lines[i].row < 0) continue;
            const core::TechnicalTable& t = sheet.tables[lines[i].table];
            QStringList cells = core::technical_row_cells(t, t.rows[static_cast<std::size_t>(lines[i].row)], sheet.units);
            // The empty interior-angle cell keeps an open line's cells aligned with the eight
            // headers while measuring.
            if (!t.closed) cells.insert(5, QString());
            for (int c = 0; c < kCount && c < cells.size(); ++c)
                columns[c] = std::max(columns[c], plain.horizontalAdvance(cells[c]) / mm.per_mm + gap);
        }
        // Columns 2 to 7 hold the figures: distance, bearings, angle and coordinates.
        const double figures = std::accumulate(columns + 2, columns + kCount, 0.0);
        const double names = columns[0] + columns[1];
        if (figures + names > width) {
            // The figures keep their room; the names share what is left.
            const double room = std::max(width - figures, kColumns[0] + kColumns[1]);
            columns[0] = room * columns[0] / names;
            columns[1] = room - columns[0];
        } else {
            // When everything fits, the leftover width is split equally over all eight columns.
            const double spare = (width - figures - names) / kCount;
            for (double& c : columns) c += spare;
        }
    }
    double cx = x;
    for (int c = 0; c < header.size(); ++c) {
        p.drawText(mm.rect(cx, y, columns[c], kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, header[c]);
        cx += columns[c];
    }
    p.drawLine(mm.at(x, y + kRowHeight), mm.at(x + width, y + kRowHeight));
    y += kRowHeight;
    // The loop step advances y even on the continue branches, so headings, totals and warnings
    // each take one row.
    for (std::size_t i = first; i < first + count && i < lines.size(); ++i, y += kRowHeight) {
        const core::TechnicalTable& t = sheet.tables[lines[i].table];
        // An unnamed table is titled by its kind and its 1-based position, such as "Polígono 2".
        if (lines[i].row == -1) {
            p.setFont(font(5.5, true));
            p.drawText(mm.rect(x, y, width, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       !t.name.isEmpty() ? t.name
                                         : QStringLiteral("%1 %2")
                                               .arg(t.closed ? QStringLiteral("Polígono") : QStringLiteral("Línea"))
                                               .arg(lines[i].table + 1));
            continue;
        }
        p.setFont(font(5.5));
        // Closed tables print a perimeter and open ones a length. A closed table without an area
        // prints "—", and a line prints no area at all.
        if (lines[i].row == -2) {
            QString text = QStringLiteral("%1: %2")
                               .arg(t.closed ? QStringLiteral("Perímetro") : QStringLiteral("Longitud"),
                                    core::distance_figure_text(t.perimeter, sheet.units));
            if (t.area) text += QStringLiteral("   Área: %1").arg(core::area_figure_text(*t.area, sheet.units));
            else if (t.closed) text += QStringLiteral("   Área: —");
            p.drawText(mm.rect(x, y, width, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
            continue;
        }
        if (lines[i].row <= -3) {
            p.setPen(QColor(QString::fromLatin1(core::kWarningColour)));
            // The warning index is recovered as -3 - row, reversing table_lines.
            p.drawText(mm.rect(x, y, width, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, t.warnings[-3 - lines[i].row]);
            p.setPen(Qt::black);
            continue;
        }
        const core::TechnicalRow& r = t.rows[static_cast<std::size_t>(lines[i].row)];
        QStringList cells = core::technical_row_cells(t, r, sheet.units);
        if (!t.closed) cells.insert(5, QString());  // a line has no interior angles
        // Flagged rows are drawn in the warning colour, and the pen is reset to black after the
        // row.
        if (r.flagged) p.setPen(QColor(QString::fromLatin1(core::kWarningColour)));
        cx = x;
        for (int c = 0; c < cells.size(); ++c) {
            draw_fitted(p, mm.rect(cx, y, columns[c], kRowHeight), cells[c]);
            cx += columns[c];
        }
        p.setPen(Qt::black);
    }
}

// One label per place: a corner two parcels share, or a boundary mark on a corner, is
// named once with every name it has ("Lote 1.2 / Lote 2.1"), not printed twice over.
std::vector<std::pair<utils::Coord, QString>> vertex_labels(const std::vector<PlanFeature>& features) {
    // Places keep the order in which they are first seen, so labels are painted in feature order.
    std::vector<std::pair<utils::Coord, QStringList>> places;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> at_place;  // a hash of the place
    for (const PlanFeature& f : features)
        for (std::size_t i = 0; i < f.vertices.size() && i < f.labels.size(); ++i) {
            const utils::Coord& c = f.vertices[i];
            if (f.labels[i].isEmpty()) continue;
            // Equal coordinates give equal keys. Keys that collide are told apart by the exact
            // comparison below, so points even slightly apart get separate labels.
            const std::uint64_t key = std::hash<double>{}(c.x) * 31 ^ std::hash<double>{}(c.y);
            std::vector<std::size_t>& same = at_place[key];
            const auto found = std::find_if(same.begin(), same.end(), [&](std::size_t k) { return places[k].first == c; });
            if (found == same.end()) {
                same.push_back(places.size());
                places.emplace_back(c, QStringList{f.labels[i]});
            } else if (!places[*found].second.contains(f.labels[i])) {
                places[*found].second << f.labels[i];
            }
        }
    std::vector<std::pair<utils::Coord, QString>> out;
    out.reserve(places.size());
    for (const auto& [c, names] : places) out.emplace_back(c, names.join(QStringLiteral(" / ")));
    return out;
}

// Features are centred on the frame's centre at k mm per metre. Scale 500 gives k = 2, so 10 m
// becomes 20 mm, and northing is flipped because page y grows downward.
void paint_drawing(QPainter& p, const Mm& mm, const PlanSheet& sheet, const QRectF& frame, long long scale) {
    Extent e;
    for (const PlanFeature& f : sheet.features)
        for (const utils::Coord& c : f.vertices) e.add(c);
    p.drawRect(mm.rect(frame.x(), frame.y(), frame.width(), frame.height()));
    // With no vertices only the frame is drawn: no grid, features, arrow or scale bar.
    if (e.empty()) return;
    const double cx = (e.x0 + e.x1) / 2.0, cy = (e.y0 + e.y1) / 2.0;
    const double fx = frame.center().x(), fy = frame.center().y();
    const double k = 1000.0 / static_cast<double>(scale);  // mm on paper per metre
    const auto at = [&](const utils::Coord& c) { return mm.at(fx + (c.x - cx) * k, fy - (c.y - cy) * k); };

    // Coordinate grid with its values on the frame's edges.
    p.save();
    // Clipping keeps the grid, shapes and labels inside the frame. The restore after the labels
    // lifts it before the arrow and scale bar.
    p.setClipRect(mm.rect(frame.x(), frame.y(), frame.width(), frame.height()));
    const double half_w = frame.width() / 2.0 / k, half_h = frame.height() / 2.0 / k;
    // For example, a 200 × 150 mm frame at 1:500 spans 50 m by 37.5 m each side of centre. 50 / 3
    // is about 16.7, so grid lines fall every 20 m.
    const double step = nice_step(std::max(half_w, half_h) / 3.0);
    p.setPen(QPen(QColor(180, 180, 180), mm(0.1)));
    p.setFont(font(5));
    // The first line falls on the first multiple of step at or past the frame's left edge, so
    // values are round.
    for (double x = std::ceil((cx - half_w) / step) * step; x <= cx + half_w; x += step) {
        p.drawLine(at({x, cy - half_h}), at({x, cy + half_h}));
        p.setPen(Qt::darkGray);
        // cy - half_h maps to the frame's bottom edge, so easting values sit just above the
        // bottom, and northing values sit along the left edge.
        p.drawText(QPointF(at({x, cy - half_h}).x() + mm(0.5), at({x, cy - half_h}).y() - mm(1)),
                   QStringLiteral("E %1").arg(utils::format_fixed(x, 0)));
        p.setPen(QPen(QColor(180, 180, 180), mm(0.1)));
    }
    for (double y = std::ceil((cy - half_h) / step) * step; y <= cy + half_h; y += step) {
        p.drawLine(at({cx - half_w, y}), at({cx + half_w, y}));
        p.setPen(Qt::darkGray);
        p.drawText(QPointF(at({cx - half_w, y}).x() + mm(1), at({cx - half_w, y}).y() - mm(0.5)),
                   QStringLiteral("N %1").arg(utils::format_fixed(y, 0)));
        p.setPen(QPen(QColor(180, 180, 180), mm(0.1)));
    }

    // The features, then their vertex labels.
    for (const PlanFeature& f : sheet.features) {
        if (f.vertices.empty()) continue;
        if (f.kind == core::GeometryKind::Point) {
            p.setPen(QPen(Qt::black, mm(0.2)));
            p.setBrush(Qt::black);
            for (const utils::Coord& c : f.vertices) p.drawEllipse(at(c), mm(0.6), mm(0.6));
            continue;
        }
        QPainterPath path(at(f.vertices.front()));
        for (std::size_t i = 1; i < f.vertices.size(); ++i) path.lineTo(at(f.vertices[i]));
        // Shapes are painted in vector order. A hole paints white over fill that is already drawn,
        // so it must come after its outer ring in features.
        if (f.kind == core::GeometryKind::Polygon) path.closeSubpath();
        p.setPen(QPen(Qt::black, mm(0.35)));
        p.setBrush(f.kind != core::GeometryKind::Polygon ? QBrush(Qt::NoBrush)
                   : f.hole                              ? QBrush(Qt::white)
                                                         : QBrush(QColor(46, 139, 87, 40)));
        p.drawPath(path);
    }
    p.setFont(font(6));
    p.setPen(Qt::black);
    // Labels are painted after every shape so fills cannot cover them. Each sits 1 mm right of and
    // above its point.
    for (const auto& [place, label] : vertex_labels(sheet.features))
        p.drawText(at(place) + QPointF(mm(1.0), -mm(1.0)), label);
    p.restore();

    // North arrow, top right of the frame.
    const double nx = frame.right() - 12, ny = frame.top() + 6;
    QPainterPath arrow(mm.at(nx, ny));
    arrow.lineTo(mm.at(nx + 3, ny + 10));
    arrow.lineTo(mm.at(nx, ny + 7.5));
    arrow.lineTo(mm.at(nx - 3, ny + 10));
    arrow.closeSubpath();
    p.setPen(QPen(Qt::black, mm(0.25)));
    p.setBrush(Qt::black);
    p.drawPath(arrow);
    p.setFont(font(9, true));
    p.drawText(mm.rect(nx - 5, ny + 10.5, 10, 5), Qt::AlignCenter, QStringLiteral("N"));

    // Scale bar, bottom left, four segments of a round length.
    const double bar_metres = nice_step(frame.width() / 5.0 / k / 4.0) * 4.0;
    const double seg = bar_metres / 4.0 * k;
    const double bx = frame.left() + 6, by = frame.bottom() - 10;
    p.setPen(QPen(Qt::black, mm(0.2)));
    for (int i = 0; i < 4; ++i) {
        // Segments alternate black and white, starting with black.
        p.setBrush(i % 2 ? Qt::white : Qt::black);
        p.drawRect(mm.rect(bx + i * seg, by, seg, 1.5));
    }
    p.setFont(font(5.5));
    p.drawText(mm.at(bx - 0.8, by - 0.8), QStringLiteral("0"));
    p.drawText(mm.at(bx + 4 * seg - 2, by - 0.8),
               QStringLiteral("%1 m").arg(utils::format_shortest(bar_metres).remove(QStringLiteral(".0"))));
    p.setFont(font(7, true));
    p.drawText(mm.at(bx, by + 5.5), QStringLiteral("Escala 1:%1").arg(scale));
}

// The title block totals all tables. A closed table with rows but no area is taken as
// self-crossing and named in the area line.
void paint_title(QPainter& p, const Mm& mm, const PlanSheet& sheet, const QRectF& box, int page, int pages) {
    p.setPen(QPen(Qt::black, mm(0.3)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(mm.rect(box.x(), box.y(), box.width(), box.height()));
    const std::optional<double> area = core::tables_area(sheet.tables);
    const double perimeter = core::tables_perimeter(sheet.tables);
    const bool crossing = std::any_of(sheet.tables.begin(), sheet.tables.end(),
                                      [](const core::TechnicalTable& t) { return t.closed && !t.area && !t.rows.empty(); });
    double y = box.y() + 2;
    p.setFont(font(10, true));
    p.drawText(mm.rect(box.x() + 2, y, box.width() - 4, 6), Qt::AlignLeft | Qt::AlignVCenter,
               sheet.project.isEmpty() ? QStringLiteral("Plano") : sheet.project);
    y += 7;
    p.setFont(font(6.5));
    const QStringList lines = {
        QStringLiteral("Fecha: %1").arg(sheet.date),
        QStringLiteral("Sistema: %1").arg(sheet.system),
        area ? QStringLiteral("Área: %1").arg(core::area_figure_text(*area, sheet.units))
             : crossing ? QStringLiteral("Área: — (el polígono se cruza a sí mismo)") : QStringLiteral("Área: —"),
        QStringLiteral("%1: %2")
            .arg(std::any_of(sheet.tables.begin(), sheet.tables.end(), [](const auto& t) { return t.closed; }) ||
                         sheet.tables.empty()
                     ? QStringLiteral("Perímetro")
                     : QStringLiteral("Longitud"),
                 core::distance_figure_text(perimeter, sheet.units)),
        QStringLiteral("Unidades: %1").arg(core::units_name(sheet.units)),
        QStringLiteral("Hoja %1 de %2").arg(page).arg(pages),
    };
    for (const QString& line : lines) {
        p.drawText(mm.rect(box.x() + 2, y, box.width() - 4, 4.5), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += 4.8;
    }
}

}  // namespace

// need is the scale denominator that exactly fits: metres of ground per metre of paper in the
// tighter direction. For example, 80 m into 176 mm gives about 455, and 50 m into 160 mm gives
// 312.5. The first candidate at or above 455 is 500.
long long plan_scale(double width, double height, double frame_width, double frame_height) {
    const double need = std::max(width / frame_width, height / frame_height) * 1000.0;  // metres per metre of paper
    for (long long decade = 100;; decade *= 10) {
        // Each decade offers 1, 2, 2.5 and 5 times itself.
        for (const long long s : {decade, decade * 2, decade * 5 / 2, decade * 5})
            if (static_cast<double>(s) >= need) return s;
        // The search stops after the 10^10 decade, returning 10^11 when nothing smaller fits.
        if (decade > 1'000'000'000LL) return decade * 10;
    }
}

int paint_plan(QPagedPaintDevice& device, const PlanSheet& sheet) {
    QPainter p(&device);
    // 0 pages means the painter could not start on the device.
    if (!p.isActive()) return 0;
    // The full page rect in millimetres equals the paper size when the page margins are zero, as
    // write_plan_pdf sets them.
    const QSizeF page = device.pageLayout().fullRect(QPageLayout::Millimeter).size();
    const Mm mm{device.logicalDpiX() / 25.4};
    const double column = sheet.paper == QPageSize::A3 ? 140.0 : 138.0;
    const QRectF border(kMargin, kMargin, page.width() - 2 * kMargin, page.height() - 2 * kMargin);
    // The frame takes the border's width minus the table column and 6 mm of gaps.
    const QRectF frame(border.x() + 2, border.y() + 2, border.width() - column - 6, border.height() - 4);
    const QRectF title(border.right() - column - 2, border.bottom() - kTitleHeight - 2, column, kTitleHeight);
    const double table_x = border.right() - column - 2, table_y = border.y() + 2;

    const std::vector<TableLine> lines = table_lines(sheet);
    // This is the space between the table top and the title block, less one row for the header. On
    // A4 landscape, (156 - 12 - 2) / 3.6 truncates to 39, leaving 38 lines.
    const auto first_page_rows = static_cast<std::size_t>((title.top() - table_y - 2) / kRowHeight) - 1;
    // Continuation pages lose two rows, one to the page heading and one to the column header. On
    // A4 that is 51 - 2 = 49 lines.
    const auto more_rows = static_cast<std::size_t>((border.height() - 4) / kRowHeight) - 2;
    std::size_t rest = lines.size() > first_page_rows ? lines.size() - first_page_rows : 0;
    // Ceiling division. For example, 100 lines on A4 leave 62 after the first page, which fills 2
    // more pages, so 3 in all.
    const int pages = 1 + static_cast<int>((rest + more_rows - 1) / more_rows);

    Extent e;
    for (const PlanFeature& f : sheet.features)
        for (const utils::Coord& c : f.vertices) e.add(c);
    // A 0.01 m floor on each side keeps a single point or a straight line from giving a zero span.
    // The frame less 24 mm leaves 12 mm of room on each side, and an empty sheet gets 1:100.
    const long long scale = e.empty() ? 100 : plan_scale(std::max(e.x1 - e.x0, 0.01), std::max(e.y1 - e.y0, 0.01),
                                                         frame.width() - 24, frame.height() - 24);
    p.setPen(QPen(Qt::black, mm(0.5)));
    p.drawRect(mm.rect(border.x(), border.y(), border.width(), border.height()));
    p.setPen(QPen(Qt::black, mm(0.25)));
    paint_drawing(p, mm, sheet, frame, scale);
    // paint_drawing leaves its own pen behind, so the table starts from plain black.
    p.setPen(Qt::black);
    paint_table_lines(p, mm, sheet, lines, 0, first_page_rows, table_x, table_y, column);
    paint_title(p, mm, sheet, title, 1, pages);

    std::size_t next = first_page_rows;
    for (int page_number = 2; page_number <= pages; ++page_number) {
        device.newPage();
        p.setPen(QPen(Qt::black, mm(0.5)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(mm.rect(border.x(), border.y(), border.width(), border.height()));
        p.setFont(font(8, true));
        p.drawText(mm.rect(border.x() + 4, border.y() + 2, 200, 6), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Cuadro de datos técnicos (continúa) · Hoja %1 de %2").arg(page_number).arg(pages));
        p.setPen(Qt::black);
        // Each continuation page starts its table 4 mm inside the border and below the heading.
        // The slice for the last page is cut off at lines.size().
        paint_table_lines(p, mm, sheet, lines, next, more_rows, border.x() + 4, border.y() + 9, column);
        next += more_rows;
    }
    return pages;
}

void write_plan_pdf(const PlanSheet& sheet, const QString& path) {
    // QSaveFile writes to a temporary file and replaces path only on commit. If an exception
    // leaves before commit, the old file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw core::RuntimeError(QStringLiteral("No se pudo escribir el plano '%1': %2").arg(path, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setTitle(sheet.project);
        writer.setCreator(QStringLiteral("Terravant"));
        // Zero margins make the page's full rect the whole paper, which the millimetre layout in
        // paint_plan relies on.
        writer.setPageLayout(QPageLayout(QPageSize(sheet.paper), QPageLayout::Landscape, QMarginsF()));
        if (paint_plan(writer, sheet) == 0)
            throw core::RuntimeError(QStringLiteral("No se pudo dibujar el plano '%1'").arg(path));
    }
    if (!file.flush() || !file.commit())
        throw core::RuntimeError(QStringLiteral("No se pudo escribir el plano '%1': %2").arg(path, file.errorString()));
}

}  // namespace terravant::ui
