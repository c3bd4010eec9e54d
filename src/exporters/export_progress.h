#pragma once
// Progress reporting and cancellation shared by the writers.
#include <cstddef>
#include <exception>
#include <functional>

namespace terravant::exporters {

// Called now and then while a writer works: `done` of `total` units (vertices or rows).
// Returning false cancels the write; the writer then throws ExportCancelled and leaves
// no new file behind (an earlier file of the same name stays as it was).
using ExportProgress = std::function<bool(std::size_t done, std::size_t total)>;

class ExportCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Exportación cancelada por el usuario."; }
    const char* class_name() const noexcept { return "ExportCancelled"; }
};

// Calls `progress` every `step` units and at the end; throws ExportCancelled when it
// says stop. Cheap to call once per unit.
class ProgressTicker {
public:
    ProgressTicker(const ExportProgress& progress, std::size_t total, std::size_t step = 4096)
        : progress_(progress), total_(total), step_(step ? step : 1) {}

    void advance(std::size_t units = 1) {
        done_ += units;
        if (!progress_ || done_ < next_) return;
        next_ = done_ + step_;
        report();
    }
    void finish() {
        done_ = total_;
        if (progress_) report();
    }
    void start() {
        if (progress_) report();
        next_ = step_;
    }

private:
    void report() {
        if (!progress_(done_, total_)) throw ExportCancelled();
    }

    const ExportProgress& progress_;
    std::size_t total_;
    std::size_t step_;
    std::size_t done_ = 0;
    std::size_t next_ = 0;
};

}  // namespace terravant::exporters
