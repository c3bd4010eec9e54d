// terravant-cli as a user runs it, whole process each time, beside the peer tool doing
// the same work on the same points in the same run: `convert` UTM -> decimal degrees
// against cs2cs, `export` of a vertex CSV to shapefiles, DXF, GeoJSON and GPX against
// ogr2ogr. Counters give rows per second and the peak resident memory of the child
// process.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Declares the process environment so that posix_spawnp can hand it to each child unchanged.
extern char** environ;

namespace {

// Points at the QTemporaryDir on main's stack, so every path helper needs main to set it before
// any benchmark runs. The generated inputs and outputs disappear when main returns.
QTemporaryDir* g_dir = nullptr;

std::string path_in_dir(const std::string& name) { return (g_dir->path() + QLatin1Char('/')).toStdString() + name; }

// Expects terravant-cli beside this benchmark's executable. applicationDirPath needs the
// QCoreApplication that main creates.
std::string cli() { return (QCoreApplication::applicationDirPath() + QStringLiteral("/terravant-cli")).toStdString(); }

// Writes n UTM points of zone 18 north twice: as the table's CSV and as cs2cs input.
void write_points(std::size_t n) {
    // The CSV stands for all three files: once it exists for a given n, later benchmarks with the
    // same n (the cs2cs, ogr2ogr and terravant-cli ones) reuse all three without rewriting them.
    const std::string csv_path = path_in_dir("utm_" + std::to_string(n) + ".csv");
    if (QFile::exists(QString::fromStdString(csv_path))) return;
    std::FILE* csv = std::fopen(csv_path.c_str(), "w");
    std::FILE* txt = std::fopen(path_in_dir("utm_" + std::to_string(n) + ".txt").c_str(), "w");
    std::FILE* plain = std::fopen(path_in_dir("xy_" + std::to_string(n) + ".csv").c_str(), "w");
    // The table's CSV keeps its own header names and CRLF line ends. The plain copy has bare x and
    // y headers for ogr2ogr's X_POSSIBLE_NAMES and Y_POSSIBLE_NAMES options.
    std::fputs("id,x (este),y (norte)\r\n", csv);
    std::fputs("id,x,y\n", plain);
    // Xorshift64 (shifts 13, 7, 17) from a fixed nonzero seed, so every run writes the same points
    // and the state never collapses to zero.
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < n; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // Centimetre steps from 200,000.00 to 799,999.99 m; for example, s % 60000000 = 12345678
        // gives 323,456.78.
        const double e = 200000.0 + static_cast<double>(s % 60000000) / 100.0;
        // Draws on the bits from 24 up, giving 100,000.00 to 8,899,999.99 m: 100000 + 879999999 /
        // 100.
        const double nn = 100000.0 + static_cast<double>((s >> 24) % 880000000) / 100.0;
        // All three files print each point with %.2f, so every tool reads the same digits, and the
        // ids start at 1.
        std::fprintf(csv, "%zu,%.2f,%.2f\r\n", i + 1, e, nn);
        std::fprintf(txt, "%.2f %.2f\n", e, nn);
        std::fprintf(plain, "%zu,%.2f,%.2f\n", i + 1, e, nn);
    }
    std::fclose(csv);
    std::fclose(txt);
    std::fclose(plain);
}

// The result of one child run. seconds is wall time from spawn to reap, and peak_kb is the child's
// ru_maxrss. A status of -1 means the spawn failed or the child did not exit normally.
struct ChildRun {
    double seconds = 0.0;
    long peak_kb = 0;
    int status = -1;
};

// Runs argv with standard input from `in` (or /dev/null) and output to /dev/null.
ChildRun run_child(const std::vector<std::string>& argv, const std::string& in = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from the file in; output and errors go to /dev/null. The child still
    // formats and writes everything it prints, but no pipe or terminal slows it.
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // posix_spawnp takes char* const[]. The strings belong to the caller's argv, which outlives
    // the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ChildRun run;
    // The clock starts before the spawn, so seconds include process creation and start-up: the
    // whole process.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // Searches PATH for cs2cs and ogr2ogr, while cli() gives an absolute path. A failed spawn
    // returns status -1, which measure reports as an error.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    rusage usage{};
    // Blocks until this child ends. The rusage covers that child alone, so the peak is its own,
    // not this benchmark's.
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_kb = usage.ru_maxrss;
    // A child killed by a signal counts as -1, so measure fails it just as it fails a nonzero
    // exit.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Best time and largest peak of each benchmark, for the closing comparison.
struct Best {
    // Starts huge so that the first std::min always takes the measured time.
    double seconds = 1e300;
    long peak_kb = 0;
};
// Keyed "<benchmark key>/<rows>", for example "convert cs2cs/100000". measure fills it;
// print_comparison reads it after all benchmarks.
std::map<std::string, Best> g_best;

// Runs the child once per iteration and reports its wall time as the iteration's manual time. When
// clean_dir is given, it is deleted and recreated outside the timing before each run, so every
// export writes into an empty directory.
void measure(benchmark::State& state, const std::string& key, const std::vector<std::string>& argv,
             const std::string& in = "/dev/null", const std::string& clean_dir = {}) {
    const auto rows = static_cast<double>(state.range(0));
    long peak = 0;
    for (auto _ : state) {
        if (!clean_dir.empty()) {
            state.PauseTiming();
            QDir(QString::fromStdString(clean_dir)).removeRecursively();
            QDir().mkpath(QString::fromStdString(clean_dir));
            state.ResumeTiming();
        }
        const ChildRun run = run_child(argv, in);
        // Ends the benchmark at the first failed run. That run leaves g_best and the counters
        // untouched.
        if (run.status != 0) {
            state.SkipWithError((key + " failed").c_str());
            return;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peak_kb);
        Best& best = g_best[key + "/" + std::to_string(state.range(0))];
        best.seconds = std::min(best.seconds, run.seconds);
        best.peak_kb = std::max(best.peak_kb, run.peak_kb);
    }
    // An iteration-invariant rate multiplies rows by the iteration count and divides by the
    // benchmark's time, giving rows per second of one run.
    state.counters["rows_per_s"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate);
    // Converts ru_maxrss, in KiB, to MiB: the largest peak of all the iterations.
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

void BM_ConvertCli(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    write_points(n);
    measure(state, "convert terravant-cli",
            {cli(), "convert", "--from", "utm", "--to", "dd", "--zone", "18", "--hemisphere", "norte",
             path_in_dir("utm_" + std::to_string(n) + ".csv")});
}

void BM_ConvertCs2cs(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    write_points(n);
    // cs2cs reads the space-separated points on standard input, through run_child's in parameter,
    // and prints six decimals.
    measure(state, "convert cs2cs", {"cs2cs", "-f", "%.6f", "EPSG:32618", "EPSG:4326"},
            path_in_dir("utm_" + std::to_string(n) + ".txt"));
}

void BM_ExportCli(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    write_points(n);
    // Each tool gets its own output directory, emptied before every run, so neither finds the
    // other's files or its own earlier output.
    const std::string dir = path_in_dir("export_cli");
    measure(state, "export terravant-cli",
            {cli(), "export", "--zone", "18", "--hemisphere", "norte", "--geometry", "point",
             path_in_dir("utm_" + std::to_string(n) + ".csv"), "-o", dir + "/puntos.shp"},
            "/dev/null", dir);
}

void BM_ExportOgr2ogr(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    write_points(n);
    const std::string dir = path_in_dir("export_ogr");
    measure(state, "export ogr2ogr",
            {"ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:32618", "-oo", "X_POSSIBLE_NAMES=x", "-oo",
             "Y_POSSIBLE_NAMES=y", dir + "/puntos_points.shp", path_in_dir("xy_" + std::to_string(n) + ".csv")},
            "/dev/null", dir);
}

// Three fixed runs per size with no calibration, since each run is a whole process. Manual time
// makes the child's wall time count rather than this process's idle wait.
BENCHMARK(BM_ConvertCli)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertCs2cs)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// Export runs at 100,000 rows only, the size main's comparison asks for.
BENCHMARK(BM_ExportCli)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportOgr2ogr)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The writers for CAD and the web: n named points from the table's CSV to DXF (the UTM
// grid), GeoJSON and GPX (degrees), beside ogr2ogr writing the same points.
struct VectorFormat {
    const char* extension;
    const char* driver;
    bool degrees;  // the peer reprojects to WGS 84, as the format requires
};
// The template parameter F indexes this array, so VECTOR_BENCHMARKS must only be given 0, 1 and 2.
constexpr VectorFormat kVectorFormats[] = {{"dxf", "DXF", false}, {"geojson", "GeoJSON", true}, {"gpx", "GPX", true}};

template <int F>
void BM_VectorCli(benchmark::State& state) {
    const VectorFormat& f = kVectorFormats[F];
    const auto n = static_cast<std::size_t>(state.range(0));
    write_points(n);
    const std::string dir = path_in_dir(std::string("vector_cli_") + f.extension);
    measure(state, std::string(f.extension) + " terravant-cli",
            {cli(), "export", "--zone", "18", "--hemisphere", "norte", "--geometry", "point",
             path_in_dir("utm_" + std::to_string(n) + ".csv"), "-o", dir + "/puntos." + f.extension},
            "/dev/null", dir);
}

template <int F>
void BM_VectorOgr2ogr(benchmark::State& state) {
    const VectorFormat& f = kVectorFormats[F];
    const auto n = static_cast<std::size_t>(state.range(0));
    write_points(n);
    const std::string dir = path_in_dir(std::string("vector_ogr_") + f.extension);
    std::vector<std::string> argv{"ogr2ogr", "-f", f.driver};
    // GeoJSON and GPX are reprojected from UTM 18N to EPSG:4326. DXF only gets the CRS assigned
    // and stays on the grid.
    if (f.degrees)
        argv.insert(argv.end(), {"-s_srs", "EPSG:32618", "-t_srs", "EPSG:4326"});
    else
        argv.insert(argv.end(), {"-a_srs", "EPSG:32618"});
    // For GPX, the layer is named waypoints and the SQL renames id to name, so each point carries
    // a name. The table in the query, xy_<n>, is the layer name ogr2ogr gives the CSV from its
    // file name.
    if (std::string(f.extension) == "gpx") argv.insert(argv.end(), {"-nln", "waypoints", "-sql", "SELECT id AS name FROM xy_" + std::to_string(n)});
    // ogr2ogr takes the destination path before the source.
    argv.insert(argv.end(), {"-oo", "X_POSSIBLE_NAMES=x", "-oo", "Y_POSSIBLE_NAMES=y", dir + "/puntos." + f.extension,
                             path_in_dir("xy_" + std::to_string(n) + ".csv")});
    measure(state, std::string(f.extension) + " ogr2ogr", argv, "/dev/null", dir);
}

// Each format gets its pair at 100,000 and 400,000 rows, the sizes main's loop compares.
#define VECTOR_BENCHMARKS(F)                                                                                       \
    BENCHMARK(BM_VectorCli<F>)->Arg(100000)->Arg(400000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK(BM_VectorOgr2ogr<F>)->Arg(100000)->Arg(400000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond)
VECTOR_BENCHMARKS(0);
VECTOR_BENCHMARKS(1);
VECTOR_BENCHMARKS(2);

// Prints nothing when either side has no best time, for instance after a failure or a filter. The
// ratio is the peer's best over ours, so 0.9 s against 0.3 s prints 3.00x. The substr after the
// first space turns "geojson ogr2ogr" into "ogr2ogr".
void print_comparison(const std::string& what, const std::string& ours, const std::string& peer, long n) {
    const auto a = g_best.find(ours + "/" + std::to_string(n));
    const auto b = g_best.find(peer + "/" + std::to_string(n));
    if (a == g_best.end() || b == g_best.end()) return;
    std::printf("%-8s %8ld rows: terravant-cli %.3f s, %.1f MiB | %s %.3f s, %.1f MiB | throughput %.2fx\n",
                what.c_str(), n, a->second.seconds, a->second.peak_kb / 1024.0, peer.substr(peer.find(' ') + 1).c_str(),
                b->second.seconds, b->second.peak_kb / 1024.0, b->second.seconds / a->second.seconds);
}

}  // namespace

int main(int argc, char** argv) {
    // Created first, because cli() needs applicationDirPath.
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after Shutdown, once every benchmark has filled g_best.
    std::printf("\nBest of each, whole process:\n");
    print_comparison("convert", "convert terravant-cli", "convert cs2cs", 100000);
    print_comparison("convert", "convert terravant-cli", "convert cs2cs", 1000000);
    print_comparison("export", "export terravant-cli", "export ogr2ogr", 100000);
    for (const VectorFormat& f : kVectorFormats)
        for (long n : {100000L, 400000L})
            print_comparison(f.extension, std::string(f.extension) + " terravant-cli", std::string(f.extension) + " ogr2ogr", n);
    return 0;
}
