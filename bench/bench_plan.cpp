// The plan of a 1,000-vertex parcel as PDF (drawing, technical data table over several
// pages, title block); the target is 2 s. Beside it, in the same run, the technical
// table alone and an empty sheet written by QPdfWriter, so the ratio survives a noisy
// machine.
#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench_common.h"
#include "core/geometry_check.h"
#include "core/technical_table.h"
#include "ui/plan_sheet.h"

using terravant::utils::Coord;

namespace {

constexpr std::size_t kVertices = 1000;

std::vector<Coord> parcel(std::size_t n = kVertices) {
    std::vector<Coord> ring(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        ring[i] = {178400.0 + 300.0 * std::cos(t) + 4.0 * std::sin(30 * t), 8503400.0 + 220.0 * std::sin(t)};
    }
    return ring;
}

std::vector<QString> labels(std::size_t n = kVertices) {
    std::vector<QString> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(QStringLiteral("V%1").arg(i + 1));
    return out;
}

void BM_PlanPdf_1000VertexParcel(benchmark::State& state) {
    const std::vector<Coord> ring = parcel();
    const std::vector<QString> names = labels();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plano.pdf"));
    int pages = 0;
    for (auto _ : state) {
        terravant::ui::PlanSheet sheet;
        sheet.project = QStringLiteral("Parcela de prueba");
        sheet.date = QStringLiteral("17/12/2026");
        sheet.system = QStringLiteral("WGS 84 / UTM zona 19 Sur (EPSG:32719)");
        sheet.paper = state.range(0) ? QPageSize::A3 : QPageSize::A4;
        sheet.features.push_back({ring, names, terravant::core::GeometryKind::Polygon});
        sheet.tables.push_back(terravant::core::technical_table(ring, names, true, 32719, false));
        sheet.tables.back().name = QStringLiteral("Polígono 1");
        terravant::ui::write_plan_pdf(sheet, path);
        pages = sheet.tables.front().area ? 1 : 0;
    }
    if (!pages) state.SkipWithError("the parcel has no area");
    state.SetLabel(QFileInfo(path).exists() ? "written" : "missing");
}
BENCHMARK(BM_PlanPdf_1000VertexParcel)->Arg(0)->Arg(1)->ArgName("a3")->Unit(benchmark::kMillisecond);

// The table alone, with the crossing check, on the grid and on the ellipsoid; the target
// is 50 ms at 10,000 vertices. The 1,000-vertex run is the PDF's share.
void BM_TechnicalTable(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<Coord> ring = parcel(n);
    const std::vector<QString> names = labels(n);
    for (auto _ : state) {
        auto table = terravant::core::technical_table(ring, names, true, 32719, state.range(1) != 0);
        benchmark::DoNotOptimize(table.rows.data());
    }
}
BENCHMARK(BM_TechnicalTable)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->ArgNames({"vertices", "geodesic"})
    ->Unit(benchmark::kMillisecond);

// What the panel adds to every refresh: the check of a 1,000,000-vertex ring for repeated
// vertices and crossing sides.
void BM_GeometryCheck_1MVertexRing(benchmark::State& state) {
    constexpr std::size_t n = 1'000'000;
    std::vector<Coord> ring(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * static_cast<double>(i) / n;
        ring[i] = {500000.0 + 5000.0 * std::cos(t), 8500000.0 + 4000.0 * std::sin(t)};
    }
    for (auto _ : state) {
        const auto check = terravant::core::check_vertices(ring, {}, true);
        if (check.crossing) state.SkipWithError("the ring crosses");
        benchmark::DoNotOptimize(check.warnings.size());
    }
}
BENCHMARK(BM_GeometryCheck_1MVertexRing)->Unit(benchmark::kMillisecond);

// Reference: an empty A4 sheet through QPdfWriter at the plan's resolution.
void BM_EmptyPdfSheet(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vacio.pdf"));
    for (auto _ : state) {
        QPdfWriter writer(path);
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
        QPainter painter(&writer);
        painter.drawRect(QRectF(100, 100, 1000, 1000));
    }
}
BENCHMARK(BM_EmptyPdfSheet)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    terravant::bench::use_offscreen_platform();
    QApplication app(argc, argv);
    terravant::bench::run_benchmarks(argc, argv);
    return 0;
}
