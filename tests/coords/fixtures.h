#pragma once
// Reads the committed reference data of tests/fixtures/coords.
#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

inline QString coords_fixture_path(const char* name) {
    return QStringLiteral(TERRAVANT_FIXTURES "/coords/") + QString::fromLatin1(name);
}

// The lines of a fixture file split at `separator`, header line dropped.
inline std::vector<QStringList> read_fixture_rows(const char* name, QChar separator) {
    QFile file(coords_fixture_path(name));
    std::vector<QStringList> rows;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return rows;
    bool header = true;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (header) {
            header = false;
            continue;
        }
        if (!line.isEmpty()) rows.push_back(line.split(separator));
    }
    return rows;
}
