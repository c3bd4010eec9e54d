#pragma once
// The plan a surveyor hands over: the parcel drawn to a standard scale with a north
// arrow, a scale bar and a labelled coordinate grid, the technical data table and a
// title block, on an A4 or A3 landscape sheet; a table too long for the sheet goes on
// to further pages.
#include <QPageSize>
#include <QString>
#include <vector>

#include "core/reference_system.h"
#include "core/technical_table.h"
#include "utils/coordinate_systems.h"

class QPainter;
class QPagedPaintDevice;

namespace terravant::ui {

struct PlanFeature {
    std::vector<utils::Coord> vertices;  // grid metres
    std::vector<QString> labels;         // one per vertex
    core::GeometryKind kind = core::GeometryKind::Polygon;
    bool hole = false;                   // a polygon's inner ring, left unfilled
};

struct PlanSheet {
    QString project;
    QString date;         // as it is to be printed
    QString system;       // "WGS 84 / UTM zona 18 Sur (EPSG:32718)"
    core::Units units = core::Units::Metric;
    std::vector<PlanFeature> features;
    std::vector<core::TechnicalTable> tables;  // one per polygon or line
    QPageSize::PageSizeId paper = QPageSize::A4;
};

// The largest standard scale (smallest denominator of 100, 200, 250, 500, 1000, 2000,
// 2500, 5000, 10000, ...) at which `width` × `height` metres fit in a frame of
// `frame_width` × `frame_height` millimetres.
long long plan_scale(double width, double height, double frame_width, double frame_height);

// Paints every page on `device` (a QPdfWriter or a QPrinter, landscape); the number of
// pages painted.
int paint_plan(QPagedPaintDevice& device, const PlanSheet& sheet);

// Writes the plan as a PDF to `path`, replacing it only once complete. Throws
// core::RuntimeError with the reason when the file cannot be written.
void write_plan_pdf(const PlanSheet& sheet, const QString& path);

}  // namespace terravant::ui
