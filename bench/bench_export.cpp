// Writing n vertices as KML, KMZ, shapefiles and CSV, as one polygon and as n points,
// beside the reference: ogr2ogr writing the same data from a GeoJSON file (the whole
// process, started in the same run).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <streambuf>
#include <map>
#include <memory>
#include <vector>

#include "bench_common.h"
#include "core/coordinate_manager.h"
#include "exporters/csv_writer.h"
#include "exporters/kml_exporter.h"
#include "exporters/kmz_exporter.h"
#include "exporters/shapefile_exporter.h"
#include "utils/number_text.h"

namespace {

using terravant::core::Coord;
using terravant::core::CoordList;
using terravant::core::Feature;
namespace ex = terravant::exporters;

// Zone 18 with kHemisphere "Sur" for every writer, the same grid as EPSG:32718 given to ogr2ogr.
constexpr int kZone = 18;
const QString kHemisphere = QStringLiteral("Sur");

// Created on first use, after main's QCoreApplication, and removed at exit. Every input and output
// file lives here.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// A ring of n vertices around a survey site in zone 18 south.
CoordList ring(std::size_t n) {
    // n vertices on a 1,000 m circle around (281000, 8663000), with the first vertex not repeated.
    // For n = 4 the first two are (282000, 8663000) and (281000, 8664000).
    CoordList out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        out[i] = {281000.0 + 1000.0 * std::cos(a), 8663000.0 + 1000.0 * std::sin(a)};
    }
    return out;
}

CoordList spread(std::size_t n) {
    std::vector<double> xs, ys;
    // Fixed xorshift points over a 5 km square whose corner is (280000, 8660000).
    terravant::bench::spread_points(n, 280000.0, 5000.0, 8660000.0, 5000.0, xs, ys);
    CoordList out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = {xs[i], ys[i]};
    return out;
}

// shape 0: one polygon of n vertices; shape 1: n points.
const std::vector<Feature>& features(int shape, std::size_t n) {
    // Builds each (shape, n) once, so building features stays out of the timed loops. Elements of
    // a std::map never move, so the returned reference stays valid.
    static std::map<std::pair<int, std::size_t>, std::vector<Feature>> cache;
    auto& slot = cache[{shape, n}];
    if (slot.empty()) {
        if (shape == 0) {
            slot.push_back({1, terravant::core::GeometryKind::Polygon, std::make_shared<const CoordList>(ring(n)), {}, {}});
        } else {
            const CoordList pts = spread(n);
            for (std::size_t i = 0; i < n; ++i)
                slot.push_back({static_cast<int>(i + 1), terravant::core::GeometryKind::Point,
                                std::make_shared<const CoordList>(CoordList{pts[i]}), {}, {}});
        }
    }
    return slot;
}

std::vector<ex::CsvRow> csv_rows(int shape, std::size_t n) {
    // The same coordinates as features() for that shape, as id, x and y texts with two decimals.
    const CoordList pts = shape == 0 ? ring(n) : spread(n);
    std::vector<ex::CsvRow> rows(n);
    for (std::size_t i = 0; i < n; ++i)
        rows[i] = {QString::number(i + 1), terravant::utils::format_fixed(pts[i].x, 2),
                   terravant::utils::format_fixed(pts[i].y, 2)};
    return rows;
}

// The same data as GeoJSON in UTM metres, for ogr2ogr.
QString geojson(int shape, std::size_t n) {
    const QString path = scratch().filePath(QStringLiteral("in_%1_%2.geojson").arg(shape).arg(n));
    // The file for each (shape, n) is written once and reused by later reference runs.
    if (QFile::exists(path)) return path;
    QByteArray text = "{\"type\":\"FeatureCollection\",\"features\":[";
    auto xy = [](const Coord& c) {
        return "[" + terravant::utils::format_fixed(c.x, 2).toUtf8() + "," + terravant::utils::format_fixed(c.y, 2).toUtf8() + "]";
    };
    if (shape == 0) {
        const CoordList pts = ring(n);
        text += "{\"type\":\"Feature\",\"properties\":{\"id\":1},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
        // Runs to i == n, which writes pts[0] again and closes the GeoJSON ring: n = 3 writes four
        // positions.
        for (std::size_t i = 0; i <= n; ++i) text += (i ? "," : "") + xy(pts[i % n]);
        text += "]]}}";
    } else {
        const CoordList pts = spread(n);
        for (std::size_t i = 0; i < n; ++i)
            text += (i ? "," : "") + QByteArray("{\"type\":\"Feature\",\"properties\":{\"id\":") +
                    QByteArray::number(static_cast<qulonglong>(i + 1)) + "},\"geometry\":{\"type\":\"Point\",\"coordinates\":" +
                    xy(pts[i]) + "}}";
    }
    text += "]}";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

void set_counters(benchmark::State& state, std::size_t n) {
    // Items are vertices: iterations × n. The label follows range(0), the shape.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
    state.SetLabel(state.range(0) == 0 ? "polygon" : "points");
}

void BM_Kml(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(1));
    const auto& f = features(static_cast<int>(state.range(0)), n);
    const QString out = scratch().filePath(QStringLiteral("out.kml"));
    // The timed loop covers writing the whole file, overwriting the same path each iteration.
    for (auto _ : state) ex::KMLExporter::export_file(f, out, kHemisphere, kZone);
    set_counters(state, n);
}

void BM_Kmz(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(1));
    const auto& f = features(static_cast<int>(state.range(0)), n);
    const QString out = scratch().filePath(QStringLiteral("out.kmz"));
    for (auto _ : state) ex::KMZExporter::export_file(f, out, kHemisphere, kZone);
    set_counters(state, n);
}

void BM_Shapefile(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(1));
    const auto& f = features(static_cast<int>(state.range(0)), n);
    const QString out = scratch().filePath(QStringLiteral("out.shp"));
    for (auto _ : state) {
        ex::ShapefileExporter::export_file(f, out, kHemisphere, kZone);
    }
    set_counters(state, n);
}

void BM_Csv(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(1));
    // The rows are built once, outside the timing, so only write_csv is measured.
    const auto rows = csv_rows(static_cast<int>(state.range(0)), n);
    const QString out = scratch().filePath(QStringLiteral("out.csv"));
    for (auto _ : state) ex::write_csv(out, rows);
    set_counters(state, n);
}

// Reference: the ogr2ogr process writing the same features; KML reprojected to
// EPSG:4326 as ours is.
void run_ogr2ogr(benchmark::State& state, const char* driver, const char* out_name, bool to_wgs84) {
    const auto n = static_cast<std::size_t>(state.range(1));
    const QString in = geojson(static_cast<int>(state.range(0)), n);
    const QString out = scratch().filePath(QString::fromLatin1(out_name));
    QStringList args = {QStringLiteral("-f"), QString::fromLatin1(driver)};
    if (to_wgs84)
        args << QStringLiteral("-s_srs") << QStringLiteral("EPSG:32718") << QStringLiteral("-t_srs") << QStringLiteral("EPSG:4326");
    else
        args << QStringLiteral("-a_srs") << QStringLiteral("EPSG:32718") << QStringLiteral("-lco") << QStringLiteral("ENCODING=UTF-8");
    args << out << in;
    for (auto _ : state) {
        // A fresh target each time: updating an existing KML is far slower than writing one.
        state.PauseTiming();
        // Removes every ref.* file, shapefile sidecars included, outside the timing.
        for (const QString& name : QDir(scratch().path()).entryList({QStringLiteral("ref.*")}, QDir::Files))
            QFile::remove(scratch().filePath(name));
        state.ResumeTiming();
        QProcess p;
        p.start(QStringLiteral("ogr2ogr"), args);
        // Waits up to ten minutes. A timeout or a nonzero exit ends the benchmark with ogr2ogr's
        // error text in the message.
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError(("ogr2ogr failed: " + p.readAllStandardError()).constData());
            break;
        }
    }
    set_counters(state, n);
}

void BM_Ogr2ogrShapefile(benchmark::State& state) { run_ogr2ogr(state, "ESRI Shapefile", "ref.shp", false); }
void BM_Ogr2ogrKml(benchmark::State& state) { run_ogr2ogr(state, "KML", "ref.kml", true); }

void sizes(benchmark::internal::Benchmark* b) {
    // Six cases, shapes 0 and 1 each at 1,000, 10,000 and 100,000. The first argument's name,
    // "points", is 0 for the polygon and 1 for points.
    for (int shape : {0, 1})
        for (int n : {1000, 10000, 100000}) b->Args({shape, n});
    b->ArgNames({"points", "n"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Kml)->Apply(sizes);
BENCHMARK(BM_Kmz)->Apply(sizes);
BENCHMARK(BM_Shapefile)->Apply(sizes);
BENCHMARK(BM_Csv)->Apply(sizes);
// A child process spends no CPU time of ours: wall time it is, for everything compared.
BENCHMARK(BM_Ogr2ogrShapefile)->Apply(sizes)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Ogr2ogrKml)->Apply(sizes)->UseRealTime()->Iterations(2);

}  // namespace

// Swallows what the writers print.
class NullBuffer : public std::streambuf {
protected:
    // Returns c rather than EOF, so the stream never goes bad and everything written is dropped.
    int overflow(int c) override { return c; }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The shapefile writer reports each file it writes on std::cout; the table goes to
    // standard output through a stream of its own.
    std::ostream table(std::cout.rdbuf());
    NullBuffer null;
    // Must come before any benchmark runs; from here on, whatever is printed on std::cout is
    // dropped.
    std::cout.rdbuf(&null);
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&table);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
