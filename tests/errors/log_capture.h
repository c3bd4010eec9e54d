#pragma once
// Helpers for tests that read what the logging facility wrote: a fixture that sets up
// logging in a temporary folder, and a capture of standard error at the descriptor level.
#include "utils/logger.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace terravant::test {

// Sends file descriptor 2 to a temporary file while alive, so everything written to
// standard error (by any means) can be read back.
class StderrCapture {
public:
    StderrCapture() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    QString text() {
        std::fflush(stderr);
        QFile reader(file_.fileName());
        reader.open(QIODevice::ReadOnly);
        return QString::fromUtf8(reader.readAll());
    }

    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

inline QByteArray read_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Lines of a text without the empty piece after the final line feed.
inline QStringList lines_of(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Logging set up in a fresh temporary folder for each test, removed afterwards.
class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        utils::setup_logging(dir_.path(), setup_level());
    }
    void TearDown() override { utils::shutdown_logging(); }

    virtual utils::LogLevel setup_level() const { return utils::LogLevel::Info; }

    QString log_path() const { return dir_.filePath(QStringLiteral("terravant.log")); }
    QString log_text() const { return QString::fromUtf8(read_bytes(log_path())); }
    QStringList log_lines() const { return lines_of(log_text()); }
    // The log's lines after the four header lines.
    QStringList records() const { return log_lines().mid(4); }

    QTemporaryDir dir_;
};

// Drops "YYYY-mm-dd HH:MM:SS - " from a log line, failing the test when it is not there.
inline QString without_time(const QString& line) {
    static const QRegularExpression stamp(QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} - )"));
    const auto match = stamp.match(line);
    EXPECT_TRUE(match.hasMatch()) << line.toStdString();
    return match.hasMatch() ? line.mid(match.capturedLength()) : line;
}

}  // namespace terravant::test
