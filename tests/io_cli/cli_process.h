/*
 * Runs terravant-cli or another program as a child process, feeds it standard input and gathers
 * its exit code and both output streams into a CliRun; small helpers write and read test files and
 * locate the CLI fixtures. Each run blocks until the program ends.
 */
#pragma once
// Runs the real terravant-cli (and the peer programs) as processes.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

struct CliRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
    QString err_text() const { return QString::fromUtf8(err); }
    QString out_text() const { return QString::fromUtf8(out); }
};

// The test program and terravant-cli are built into the same folder.
inline QString cli_path() { return QCoreApplication::applicationDirPath() + QStringLiteral("/terravant-cli"); }

inline CliRun run_program(const QString& program, const QStringList& args, const QByteArray& input = {},
                       const QString& working_dir = {}) {
    QProcess p;
    if (!working_dir.isEmpty()) p.setWorkingDirectory(working_dir);
    p.start(program, args);
    CliRun r;
    if (!p.waitForStarted(20000)) {
        r.err = "could not start " + program.toUtf8();
        return r;
    }
    if (!input.isEmpty()) p.write(input);
    // Closing standard input even with no input lets a program reading "-" see end of file instead
    // of waiting.
    p.closeWriteChannel();
    p.waitForFinished(600000);
    // A crash leaves code at -1, as a failed start does, so neither is read as exit code 0 or 1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline CliRun run_cli(const QStringList& args, const QByteArray& input = {}) { return run_program(cli_path(), args, input); }

inline bool write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

inline QByteArray read_bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline QString cli_fixture(const char* name) { return QStringLiteral(TERRAVANT_FIXTURES "/cli/") + QLatin1String(name); }

// The peers are installed by scripts/install-deps.sh; without one the test fails.
#define REQUIRE_PROGRAM(name)                                                                  \
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral(name)).isEmpty())               \
        << name << " is not installed (scripts/install-deps.sh installs it)"
