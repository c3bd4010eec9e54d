#pragma once
// An output that appears whole or not at all: the bytes go to a temporary file in the
// target's folder, which is renamed over the target only when everything was written.
// Without overwrite an existing target is never replaced, even one that appears while
// we write.
#include <QString>
#include <string_view>

namespace terravant::cli {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes an uncommitted temporary file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // "-" writes to `stdout_fd` directly. Otherwise checks that the folder exists and
    // that the target does not (unless `overwrite`), and creates the temporary file.
    // False with error() set on failure.
    bool open(const QString& path, bool overwrite, int stdout_fd);

    // Buffered; false with error() set when the system refuses the bytes.
    bool write(std::string_view bytes);
    // Flushes, syncs and puts the file in place. False with error() set on failure; the
    // temporary file is then removed and the target left as it was.
    bool commit();
    void abort();

    const QString& error() const { return error_; }

private:
    bool flush();

    QString path_;
    QString temp_path_;
    int fd_ = -1;
    bool is_stdout_ = false;
    bool overwrite_ = false;
    std::string buffer_;
    QString error_;
};

// The checks of OutputFile::open for a target written by someone else (the readers'
// and writers' own files): the folder exists, and the file does not unless `overwrite`.
// False with `error` set otherwise.
bool check_output_target(const QString& path, bool overwrite, QString& error);

}  // namespace terravant::cli
