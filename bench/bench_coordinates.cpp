// Coordinate library timings for n = 100,000 points, each beside a reference measured
// in the same run: raw proj_trans_generic for the text conversions, transformer
// creation for the cached look-up. The ratios are printed at the end.
#include "bench_common.h"
#include "core/technical_table.h"
#include "utils/coordinate_systems.h"
#include "utils/measurements.h"
#include "utils/number_text.h"
#include "utils/proj.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace terravant::utils;

namespace {

using terravant::bench::kDd;
using terravant::bench::kDms;
using terravant::bench::kUtm;

constexpr std::size_t kPoints = 100000;

// Deterministic spread of UTM 18N points (about 3° × 4° around the central meridian),
// to the centimetre.
void utm_points(std::vector<double>& xs, std::vector<double>& ys) {
    terravant::bench::spread_points(kPoints, 330000.0, 340000.0, 100000.0, 4400000.0, xs, ys);
    for (double& x : xs) x = std::round(x * 100) / 100;
    for (double& y : ys) y = std::round(y * 100) / 100;
}

const std::vector<RowTexts>& utm_rows() {
    static const std::vector<RowTexts> rows = [] {
        std::vector<double> xs, ys;
        utm_points(xs, ys);
        std::vector<RowTexts> out(kPoints);
        for (std::size_t i = 0; i < kPoints; ++i) out[i] = {format_fixed(xs[i], 2), format_fixed(ys[i], 2)};
        return out;
    }();
    return rows;
}

const std::vector<RowTexts>& dd_rows() {
    static const std::vector<RowTexts> rows = [] {
        const auto converted = convert_rows(kUtm, kDd, 18, QStringLiteral("Norte"), utm_rows());
        std::vector<RowTexts> out(converted.size());
        for (std::size_t i = 0; i < converted.size(); ++i) out[i] = {converted[i].x_text, converted[i].y_text};
        return out;
    }();
    return rows;
}

// Reference: raw PROJ on the same points, with its own transformer (x first).
void BM_RawProjTransGeneric_Utm18nTo4326(benchmark::State& state) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = terravant::bench::raw_transformer(ctx, "EPSG:32618", "EPSG:4326");
    std::vector<double> x0, y0;
    utm_points(x0, y0);
    std::vector<double> xs(kPoints), ys(kPoints);
    for (auto _ : state) {
        state.PauseTiming();
        xs = x0;
        ys = y0;
        state.ResumeTiming();
        proj_trans_generic(pj, PJ_FWD, xs.data(), sizeof(double), kPoints, ys.data(), sizeof(double), kPoints,
                           nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(xs.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
    proj_destroy(pj);
    proj_context_destroy(ctx);
}

// Ours: all rows converted as texts, zone 18 north.
void convert_all_rows(benchmark::State& state, const std::vector<RowTexts>& rows, const QString& from,
                      const QString& to) {
    for (auto _ : state) {
        auto out = convert_rows(from, to, 18, QStringLiteral("Norte"), rows);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

// UTM texts in, 6-decimal degree texts out.
void BM_ConvertRows_UtmTextsToDegreeTexts(benchmark::State& state) { convert_all_rows(state, utm_rows(), kUtm, kDd); }

// Degree texts in, DMS texts out (no PROJ step).
void BM_ConvertRows_DegreeTextsToDmsTexts(benchmark::State& state) { convert_all_rows(state, dd_rows(), kDd, kDms); }

// Reference for the cache: creating a transformer (database look-ups).
void BM_TransformerCreation(benchmark::State& state) {
    int zone = 1;
    for (auto _ : state) {
        Transformer t(4326, 32600 + zone);
        benchmark::DoNotOptimize(&t);
        zone = zone % 60 + 1;
    }
}

void BM_TransformerCachedLookup(benchmark::State& state) {
    get_transformer(4326, 32618);
    for (auto _ : state) benchmark::DoNotOptimize(&get_transformer(4326, 32618));
}

void BM_GeodesicArea_100kVertexRing(benchmark::State& state) {
    std::vector<Coord> ring(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
        const double t = 2 * M_PI * static_cast<double>(i) / kPoints;
        ring[i] = {-75.0 + 2.0 * std::cos(t), 10.0 + 1.5 * std::sin(t)};
    }
    for (auto _ : state) benchmark::DoNotOptimize(calculate_area_geographic(ring));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

// The technical data table of a 10,000-vertex parcel (crossing check included), on the
// grid and on the ellipsoid; the target is 50 ms.
void BM_TechnicalTable_10kVertexParcel(benchmark::State& state) {
    constexpr std::size_t n = 10000;
    std::vector<Coord> ring(n);
    std::vector<QString> ids(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2 * M_PI * static_cast<double>(i) / n;
        ring[i] = {500000.0 + 800.0 * std::cos(t) + 3.0 * std::sin(40 * t), 8500000.0 + 600.0 * std::sin(t)};
        ids[i] = QString::number(i + 1);
    }
    const bool geodesic = state.range(0) != 0;
    for (auto _ : state) {
        auto table = terravant::core::technical_table(ring, ids, true, 32718, geodesic);
        if (!table.area) state.SkipWithError("the ring has no area");
        benchmark::DoNotOptimize(table.rows.data());
    }
    state.SetLabel(geodesic ? "geodesic" : "grid");
}

BENCHMARK(BM_TechnicalTable_10kVertexParcel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawProjTransGeneric_Utm18nTo4326)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRows_UtmTextsToDegreeTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRows_DegreeTextsToDmsTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformerCreation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransformerCachedLookup)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GeodesicArea_100kVertexRing)->Unit(benchmark::kMillisecond);

// Console output as usual, plus the ratios against the references of the same run
// (CPU time, which a busy machine disturbs less than wall time).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    double first_creation = 0.0;  // seconds, the process's first transformer
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds_[run.benchmark_name()] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto get = [this](const char* name) {
            const auto it = seconds_.find(name);
            return it == seconds_.end() ? 0.0 : it->second;
        };
        const double raw = get("BM_RawProjTransGeneric_Utm18nTo4326");
        const double text = get("BM_ConvertRows_UtmTextsToDegreeTexts");
        const double dms = get("BM_ConvertRows_DegreeTextsToDmsTexts");
        const double create = get("BM_TransformerCreation");
        const double lookup = get("BM_TransformerCachedLookup");
        const double area = get("BM_GeodesicArea_100kVertexRing");
        std::printf("\nCPU time per point (n = %zu):\n", kPoints);
        if (raw > 0) std::printf("  raw proj_trans_generic UTM 18N -> 4326  %8.1f ns\n", raw / kPoints * 1e9);
        if (text > 0) std::printf("  text -> text UTM -> degrees (6 dec.)    %8.1f ns\n", text / kPoints * 1e9);
        if (dms > 0) std::printf("  text -> text degrees -> DMS             %8.1f ns\n", dms / kPoints * 1e9);
        if (area > 0) std::printf("  geodesic area, 100k-vertex ring         %8.1f ns\n", area / kPoints * 1e9);
        if (raw > 0 && text > 0) std::printf("Text conversion / raw transform: %.2fx (goal: at most 3x)\n", text / raw);
        if (create > 0 && lookup > 0)
            std::printf("Transformer re-creation / cached look-up: %.0fx (goal: at least 1000x)\n", create / lookup);
        if (first_creation > 0 && lookup > 0)
            std::printf("First creation (%.2f ms) / cached look-up: %.0fx\n", first_creation * 1e3,
                        first_creation / lookup);
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    {
        // The very first creation in the process, database opening included.
        const auto start = std::chrono::steady_clock::now();
        Transformer first(4326, 32717);
        reporter.first_creation = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
