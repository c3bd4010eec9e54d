// terravant-cli: see cli.h. No widgets, no display, no log file: messages go to standard
// error.
#include <QCoreApplication>
#include <clocale>
#include <cstdio>
#include <unistd.h>

#include "cli/cli.h"
#include "importers/text_input.h"
#include "utils/logger.h"

int main(int argc, char** argv) {
    // Data written to "-" goes to the real standard output; anything else printed on
    // standard output (the readers' and writers' notices) lands on standard error.
    std::fflush(stdout);
    const int data_fd = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("terravant-cli"));
    // Numbers are read and written by our own code, never through the C locale.
    std::setlocale(LC_NUMERIC, "C");

    // The readers' notes are printed by the subcommands, in Spanish and naming the file;
    // their echo on standard output and their English log lines would repeat them.
    terravant::importers::detail::set_warning_echo(false);
    terravant::utils::set_log_level(terravant::utils::LogLevel::Error);

    terravant::cli::Console console;
    console.stdout_fd = data_fd >= 0 ? data_fd : STDERR_FILENO;
    console.progress = ::isatty(STDERR_FILENO) != 0;
    const int code = terravant::cli::run_cli(QCoreApplication::arguments(), console);
    std::fflush(stdout);
    return code;
}
