#pragma once
// One fuzz input through one reader, shared by the libFuzzer targets and by the test
// that replays saved inputs. The readers take paths, so inputs are written to a
// temporary folder first. Readers' exceptions pass through to the caller.
//
// A shapefile input is a bundle: three little-endian 32-bit lengths (.shp, .shx, .dbf),
// those bytes, and whatever follows as the .prj. make_seeds.py builds bundles from the
// fixtures.
#include "importers/csv_importer.h"
#include "importers/kml_importer.h"
#include "importers/shapefile_importer.h"
#include "importers/text_input.h"
#include "utils/logger.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace terravant::fuzz {

// The readers' warnings are their normal work: echoed to standard output and logged to
// standard error, they cost the fuzzer half its rate. Failures still abort loudly.
inline void quiet() {
    importers::detail::set_warning_echo(false);
    utils::set_log_level(utils::LogLevel::Critical);
}

inline bool write_file(const QString& path, const char* data, qint64 size) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data, size) == size;
}

inline void read_csv(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    importers::CSVImporter::import_bytes(bytes, QStringLiteral("fuzz.csv"), 1, 2, 0, std::nullopt, 1);
}

inline void read_kml(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith("PK")) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fuzz.kmz"));
        if (!write_file(path, bytes.constData(), bytes.size())) return;
        importers::KMLImporter::import_file(path);
        return;
    }
    importers::KMLImporter::import_bytes(bytes, QStringLiteral("fuzz.kml"));
}

inline void read_shapefile(const uint8_t* data, size_t size) {
    QTemporaryDir dir;
    const char* p = reinterpret_cast<const char*>(data);
    qint64 lengths[3] = {qint64(size), 0, 0};
    qint64 offset = 0;
    if (size >= 12) {
        qint64 total = 12;
        for (int i = 0; i < 3; ++i) {
            lengths[i] = qint64(data[4 * i]) | qint64(data[4 * i + 1]) << 8 | qint64(data[4 * i + 2]) << 16 |
                         qint64(data[4 * i + 3]) << 24;
            total += lengths[i];
        }
        if (total <= qint64(size)) offset = 12;
        else lengths[0] = qint64(size), lengths[1] = lengths[2] = 0;
    }
    const char* names[3] = {"f.shp", "f.shx", "f.dbf"};
    for (int i = 0; i < 3; ++i) {
        if (i == 0 || lengths[i] > 0)
            if (!write_file(dir.filePath(QString::fromLatin1(names[i])), p + offset, lengths[i])) return;
        offset += lengths[i];
    }
    if (offset < qint64(size) && !write_file(dir.filePath(QStringLiteral("f.prj")), p + offset, qint64(size) - offset))
        return;
    importers::ShapefileImporter::import_file(dir.filePath(QStringLiteral("f.shp")));
}

}  // namespace terravant::fuzz
