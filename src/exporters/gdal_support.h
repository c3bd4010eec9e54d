#pragma once
// GDAL for the writers that go through its drivers: registered once, its messages in
// our log instead of on standard error.
#include <QString>

namespace terravant::exporters {

// While alive, GDAL's messages go to the log; the last failure is kept as the text of
// the error the writer reports.
class GdalMessages {
public:
    GdalMessages();
    ~GdalMessages();
    GdalMessages(const GdalMessages&) = delete;
    GdalMessages& operator=(const GdalMessages&) = delete;

    bool failed() const { return failed_; }
    QString last_failure() const { return last_failure_; }
    void reset() {
        failed_ = false;
        last_failure_.clear();
    }

private:
    static void handle(int level, int number, const char* text);
    bool failed_ = false;
    QString last_failure_;
};

// GDALAllRegister, once per process.
void register_gdal();

}  // namespace terravant::exporters
