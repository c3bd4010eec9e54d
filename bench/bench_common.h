#pragma once
// Pieces every benchmark program repeats. Header-only: each benchmark is its own program.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <proj.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "ui/dialogs.h"

namespace terravant::bench {

// The entries of the window's coordinate-system box.
inline const QString kUtm = QStringLiteral("UTM");
inline const QString kDd = QStringLiteral("Geographic (Decimal Degrees)");
inline const QString kDms = QStringLiteral("Geographic (DMS)");
inline const QString kWm = QStringLiteral("Web Mercator");

// Answers every box at once, so no run waits on a modal dialog.
class SilentDialogs : public ui::QtDialogs {
public:
    QMessageBox::StandardButton message(QWidget*, const ui::MessageSpec& request) override {
        return request.default_button != QMessageBox::NoButton ? request.default_button : QMessageBox::Ok;
    }
    int error(QWidget*, const QVariantMap&) override { return 0; }
    int exec(QDialog&) override { return 0; }
};

// Before the QApplication: the offscreen platform, and Qt WebEngine able to start as
// root and without a GPU.
inline void use_offscreen_platform() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Settings a run or the user left behind (base map off, window size) would change
    // what a run measures: each run starts from the defaults.
    static QTemporaryDir settings;
    for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
        QSettings::setPath(QSettings::NativeFormat, scope, settings.path());
}

inline void run_benchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// Peak resident memory of the process so far, in KiB.
inline long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"), -1 where it cannot be read.
inline long proc_status_kb(const char* field) {
    long kb = -1;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        char format[32];
        std::snprintf(format, sizeof format, "%s: %%ld kB", field);
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, format, &kb) == 1) break;
        std::fclose(f);
    }
    return kb;
}

// The kernel's own high-water mark of resident memory, in KiB; getrusage's figure where
// /proc is not there.
inline long vm_hwm_kb() {
    const long kb = proc_status_kb("VmHWM");
    return kb >= 0 ? kb : peak_rss_kb();
}

// Runs the event loop until `done` holds; false after `timeout_ms`.
template <class Condition>
bool wait_until(Condition done, int timeout_ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline void print_peak_rss() { std::printf("peak RSS: %.1f MiB\n", vm_hwm_kb() / 1024.0); }

// n points spread over [x0, x0 + width) × [y0, y0 + height) by a fixed xorshift
// sequence, so every run measures the same points.
inline void spread_points(std::size_t n, double x0, double width, double y0, double height, std::vector<double>& xs,
                          std::vector<double>& ys) {
    xs.resize(n);
    ys.resize(n);
    std::uint64_t s = 0x9E3779B97F4A7C15ULL;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<double>(s % 1000000007ULL) / 1000000007.0;
    };
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = x0 + next() * width;
        ys[i] = y0 + next() * height;
    }
}

// A PROJ transformer between two CRS, x first (easting or longitude) on both sides.
inline PJ* raw_transformer(PJ_CONTEXT* ctx, const char* from, const char* to) {
    PJ* raw = proj_create_crs_to_crs(ctx, from, to, nullptr);
    PJ* pj = proj_normalize_for_visualization(ctx, raw);
    proj_destroy(raw);
    return pj;
}

}  // namespace terravant::bench
