// Reading files of 1,000 / 10,000 / 100,000 vertices (reading step alone): a CSV of
// points, a KML line and a polygon shapefile, generated in a temporary folder at start.
// Reference measured in the same run: `ogr2ogr -f GeoJSON` on the same file, timed as a
// whole process (start-up included), so the ratio survives a noisy machine.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_common.h"
#include "importers/csv_importer.h"
#include "importers/kml_importer.h"
#include "importers/shapefile_importer.h"
#include "utils/number_text.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QUndoStack>

namespace importers = terravant::importers;
namespace utils = terravant::utils;
namespace ui = terravant::ui;
using terravant::bench::kDd;
using terravant::bench::kUtm;
using terravant::bench::SilentDialogs;

namespace {

// A function-local static, so the folder is made on first call and shared by the file makers and
// the benchmarks. QTemporaryDir removes it with its contents when the program exits.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// Builds names such as path_for("line", 10000, "kml") -> "line_10000.kml" inside the shared
// folder. The makers and the readers must call it with the same kind, count and extension, or the
// benchmark opens a file that was never written.
QString path_for(const char* kind, int64_t n, const char* ext) {
    return folder().filePath(QStringLiteral("%1_%2.%3").arg(kind).arg(n).arg(ext));
}

// Narrows the count to std::size_t and fills xs and ys with n points from the shared bench helper,
// given an origin and an extent on each axis.
void points(int64_t n, double x0, double w, double y0, double h, std::vector<double>& xs, std::vector<double>& ys) {
    terravant::bench::spread_points(static_cast<std::size_t>(n), x0, w, y0, h, xs, ys);
}

void make_csv(int64_t n) {
    std::vector<double> xs, ys;
    points(n, 400000, 200000, 4000000, 200000, xs, ys);
    QByteArray text = "id,x (este),y (norte)\r\n";
    for (int64_t i = 0; i < n; ++i)
        text += QByteArray::number(i + 1) + ',' + utils::format_fixed(xs[i], 2).toLatin1() + ',' +
                utils::format_fixed(ys[i], 2).toLatin1() + "\r\n";
    QFile f(path_for("points", n, "csv"));
    f.open(QIODevice::WriteOnly);
    f.write(text);
}

// Writes one Placemark whose single LineString holds all n vertices, one "lon,lat,0" triple per
// line with seven decimals.
void make_kml(int64_t n) {
    std::vector<double> xs, ys;
    points(n, -76, 2, 3, 2, xs, ys);
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                      "<Document><Placemark><name>1</name><LineString><coordinates>\n";
    for (int64_t i = 0; i < n; ++i)
        text += utils::format_fixed(xs[i], 7).toLatin1() + ',' + utils::format_fixed(ys[i], 7).toLatin1() + ",0\n";
    text += "</coordinates></LineString></Placemark></Document></kml>\n";
    QFile f(path_for("line", n, "kml"));
    f.open(QIODevice::WriteOnly);
    f.write(text);
}

// One polygon ring of n vertices (stored closed) through shapelib, with a .dbf and a .prj.
void make_shapefile(int64_t n) {
    std::vector<double> xs(n), ys(n);
    for (int64_t i = 0; i < n; ++i) {
        // The angle runs from 0 to -2π in n-1 steps, so the last vertex lands where the first one
        // is. For n = 1000 each step is -2π/999. Needs n > 1.
        const double a = -6.283185307179586 * double(i) / double(n - 1);  // clockwise
        xs[i] = 500000 + 1000 * std::cos(a);
        ys[i] = 4000000 + 1000 * std::sin(a);
    }
    // cos and sin of -2π are not exactly 1 and 0 in floating point, so the last vertex is copied
    // from the first to close the ring exactly.
    xs[n - 1] = xs[0];
    ys[n - 1] = ys[0];
    // The base has no extension: SHPCreate adds .shp/.shx and DBFCreate adds .dbf to the same
    // stem.
    const QByteArray base = QFile::encodeName(folder().filePath(QStringLiteral("ring_%1").arg(n)));
    SHPHandle shp = SHPCreate(base.constData(), SHPT_POLYGON);
    SHPObject* obj = SHPCreateSimpleObject(SHPT_POLYGON, int(n), xs.data(), ys.data(), nullptr);
    // Shape id -1 appends the ring as record 0, which the single .dbf record written below pairs
    // with.
    SHPWriteObject(shp, -1, obj);
    SHPDestroyObject(obj);
    SHPClose(shp);
    DBFHandle dbf = DBFCreate(base.constData());
    DBFAddField(dbf, "lote", FTString, 10, 0);
    DBFWriteStringAttribute(dbf, 0, 0, "A");
    DBFClose(dbf);
    // The projection text names UTM zone 18N, the same zone import_into_window selects in the
    // window.
    QFile prj(QString::fromLocal8Bit(base) + ".prj");
    prj.open(QIODevice::WriteOnly);
    prj.write("PROJCS[\"WGS_1984_UTM_Zone_18N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
              "6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
              "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
              "PARAMETER[\"Central_Meridian\",-75.0],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],"
              "UNIT[\"Meter\",1.0]]");
}

void BM_ReadCsv(benchmark::State& state) {
    // The file comes from main, which writes every size before any benchmark runs. Only the
    // reading step sits inside the loop.
    const QString path = path_for("points", state.range(0), "csv");
    for (auto _ : state) {
        const importers::CsvImportResult r = importers::CSVImporter::import_file(path, 1, 2, 0, std::nullopt, 1);
        benchmark::DoNotOptimize(r.features.data());
    }
    // Items are vertices, so throughput is reported per vertex across all three sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadKml(benchmark::State& state) {
    const QString path = path_for("line", state.range(0), "kml");
    for (auto _ : state) {
        const importers::KmlImportResult r = importers::KMLImporter::import_file(path);
        benchmark::DoNotOptimize(r.features.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadShapefile(benchmark::State& state) {
    const QString path = folder().filePath(QStringLiteral("ring_%1.shp").arg(state.range(0)));
    for (auto _ : state) {
        const importers::ShapefileImportResult r = importers::ShapefileImporter::import_file(path);
        benchmark::DoNotOptimize(r.features.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peer: ogr2ogr converting the same file to GeoJSON, as a whole process.
void run_ogr2ogr(benchmark::State& state, const QString& path, const char* extra) {
    // The path is single-quoted for the shell. GeoJSON goes to /vsistdout/ and is discarded along
    // with stderr, so only process time is measured.
    const QByteArray command = QByteArray("ogr2ogr -f GeoJSON /vsistdout/ ") + extra + " '" + QFile::encodeName(path) +
                               "' > /dev/null 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Any nonzero status, including a missing ogr2ogr, stops this benchmark with an error
        // instead of recording a misleading time.
        if (std::system(command.constData()) != 0) {
            state.SkipWithError("ogr2ogr failed");
            return;
        }
        // The steady_clock span is the manual time: the registrations use UseManualTime, so this
        // figure replaces the framework's own timing.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Ogr2ogrCsv(benchmark::State& state) {
    // GDAL's CSV open options let it find "x (este)" and "y (norte)" by prefix and build point
    // geometry from them.
    run_ogr2ogr(state, path_for("points", state.range(0), "csv"), "-oo X_POSSIBLE_NAMES=x* -oo Y_POSSIBLE_NAMES=y*");
}
void BM_Ogr2ogrKml(benchmark::State& state) { run_ogr2ogr(state, path_for("line", state.range(0), "kml"), ""); }
void BM_Ogr2ogrShapefile(benchmark::State& state) {
    run_ogr2ogr(state, folder().filePath(QStringLiteral("ring_%1.shp").arg(state.range(0))), "");
}

// The whole import in the window: read, lay out, one undoable table step, features,
// canvas and the features sent to the map page. The peak RSS after the 100,000 case is
// printed at the end.
ui::MainWindow& window() {
    // Runs once. The silent dialogs are installed before the window is built, and the window is
    // never deleted, so it stays up for every window benchmark.
    static ui::MainWindow* w = [] {
        static SilentDialogs silent;
        ui::set_dialogs(&silent);
        auto* created = new ui::MainWindow();
        created->resize(1100, 700);
        created->show();
        return created;
    }();
    return *w;
}

// Answers every file prompt with the chosen path. Every other dialog returns 0, QDialog::Rejected.
class ImportAnswers : public SilentDialogs {
public:
    QString path;
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return path; }
    int exec(QDialog&) override { return 0; }
};

void import_into_window(benchmark::State& state, const QString& path, bool utm_table) {
    ui::MainWindow& w = window();
    ImportAnswers answers;
    answers.path = path;
    // The answers object lives on this stack frame, so it is unset before returning. Afterwards no
    // dialog handler is installed, not the silent one.
    ui::set_dialogs(&answers);
    {
        // The blockers keep the zone and hemisphere changes from firing the window's slots. They
        // are released at the closing brace, before the coordinate system is set with its signals
        // live.
        const QSignalBlocker a(probe(w).cb_zona()), b(probe(w).cb_hemisferio());
        probe(w).cb_zona()->setCurrentText(QStringLiteral("18"));
        probe(w).cb_hemisferio()->setCurrentText(QStringLiteral("Norte"));
    }
    probe(w).cb_coord_system()->setCurrentText(utm_table ? kUtm : kDd);
    for (auto _ : state) {
        // Clearing the project and marking the undo stack clean stay out of the timing, so each
        // timed import starts from the same empty, unmodified state.
        state.PauseTiming();
        probe(w).new_project();
        probe(w).undo_stack()->setClean();
        state.ResumeTiming();
        probe(w).trigger("Importar");
        // Queued work from the import runs here and is counted in the iteration.
        QCoreApplication::processEvents();
    }
    // The row count comes from the last import only.
    state.counters["rows"] = probe(w).table_model().row_count();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ui::set_dialogs(nullptr);
}

// The same file imported again over the table it made (a corrected file re-imported):
// the table keeps its length and every row takes a new key.
void BM_ImportCsvOverSameLength(benchmark::State& state) {
    ui::MainWindow& w = window();
    ImportAnswers answers;
    answers.path = path_for("points", state.range(0), "csv");
    ui::set_dialogs(&answers);
    probe(w).cb_coord_system()->setCurrentText(kUtm);
    for (auto _ : state) {
        state.PauseTiming();
        probe(w).new_project();
        // The first import builds the table off the clock. Only the second import, over a table of
        // the same length, is timed.
        probe(w).trigger("Importar");
        probe(w).undo_stack()->setClean();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        probe(w).trigger("Importar");
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = probe(w).table_model().row_count();
    ui::set_dialogs(nullptr);
}

void BM_ImportCsvIntoWindow(benchmark::State& state) {
    import_into_window(state, path_for("points", state.range(0), "csv"), true);
}
void BM_ImportKmlIntoWindow(benchmark::State& state) {
    import_into_window(state, path_for("line", state.range(0), "kml"), true);
}
void BM_ImportShapefileIntoWindow(benchmark::State& state) {
    import_into_window(state, folder().filePath(QStringLiteral("ring_%1.shp").arg(state.range(0))), true);
}

// Expands to sizes 1000, 10000 and 100000, a factor of 10 apart, reported in milliseconds.
#define SIZES RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ImportCsvIntoWindow)->SIZES->Iterations(2);
BENCHMARK(BM_ImportKmlIntoWindow)->SIZES->Iterations(2);
BENCHMARK(BM_ImportShapefileIntoWindow)->SIZES->Iterations(2);
BENCHMARK(BM_ImportCsvOverSameLength)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadCsv)->SIZES;
// Three whole-process runs per size, timed by SetIterationTime.
BENCHMARK(BM_Ogr2ogrCsv)->SIZES->UseManualTime()->Iterations(3);
BENCHMARK(BM_ReadKml)->SIZES;
BENCHMARK(BM_Ogr2ogrKml)->SIZES->UseManualTime()->Iterations(3);
BENCHMARK(BM_ReadShapefile)->SIZES;
BENCHMARK(BM_Ogr2ogrShapefile)->SIZES->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is chosen before QApplication exists, since the platform is fixed at
    // construction.
    terravant::bench::use_offscreen_platform();
    QApplication app(argc, argv);
    // All nine files are written before run_benchmarks, which every benchmark depends on.
    for (int64_t n : {1000, 10000, 100000}) {
        make_csv(n);
        make_kml(n);
        make_shapefile(n);
    }
    terravant::bench::run_benchmarks(argc, argv);
    terravant::bench::print_peak_rss();
    return 0;
}
