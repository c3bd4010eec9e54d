#pragma once
// Shared by the writer tests: features from plain lists, files as bytes, and the
// independent peers (ogrinfo, gdalsrsinfo, cs2cs) reading what the writers wrote.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "core/coordinate_manager.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }

namespace terravant::test {

using core::Coord;
using core::CoordList;
using core::Feature;

// The kind by its Spanish or GeoJSON name.
inline core::GeometryKind kind_named(const QString& type) {
    if (type == QLatin1String("Point")) return core::GeometryKind::Point;
    if (type == QLatin1String("LineString")) return core::GeometryKind::Polyline;
    if (type == QLatin1String("Polygon")) return core::GeometryKind::Polygon;
    return core::geometry_kind_from_name(type).value();
}

inline Feature feature(int id, const QString& type, CoordList coords) {
    Feature f;
    f.id = id;
    f.type = kind_named(type);
    f.coords = std::make_shared<const CoordList>(std::move(coords));
    return f;
}

inline const QString kPunto = QStringLiteral("Punto");
inline const QString kPolilinea = QStringLiteral("Polilínea");
inline const QString kPoligono = QStringLiteral("Polígono");

// What the window builds from a table of these vertices with every box ticked: points
// 1..n, then the polyline n+1 and the polygon n+2 over all of them.
inline std::vector<Feature> table_features(const CoordList& vertices) {
    std::vector<Feature> out;
    int id = 1;
    for (const Coord& c : vertices) out.push_back(feature(id++, kPunto, {c}));
    out.push_back(feature(id++, kPolilinea, vertices));
    out.push_back(feature(id++, kPoligono, vertices));
    return out;
}

inline QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Every file name in `dir`, hidden ones too, sorted.
inline QStringList files_in(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct ToolResult {
    int exit_code = -1;
    QString out;
    QString err;
};

inline ToolResult run_tool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    ToolResult result;
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        result.err = program + QStringLiteral(" did not run");
        return result;
    }
    result.exit_code = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// One feature as `ogrinfo -al` prints it.
struct OgrFeature {
    std::map<QString, QString> fields;  // name -> value text
    QString geometry_type;              // "POINT", "LINESTRING", "POLYGON"
    std::vector<std::pair<double, double>> xy;  // every vertex, x first, Z dropped
};

struct OgrLayer {
    QString name;
    QString geometry;  // the "Geometry:" line
    long feature_count = -1;
    std::vector<OgrFeature> features;
};

// Runs `ogrinfo -al` on `path` and reads its layers back; an empty list when GDAL could
// not open the file (the output is then in `raw`).
inline std::vector<OgrLayer> ogrinfo(const QString& path, QString* raw = nullptr) {
    const ToolResult r = run_tool(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), path});
    if (raw) *raw = r.out + r.err;
    std::vector<OgrLayer> layers;
    if (r.exit_code != 0) return layers;
    static const QRegularExpression geometry_line(
        QStringLiteral(R"(^\s+(POINT|LINESTRING|POLYGON|MULTIPOINT|MULTILINESTRING|MULTIPOLYGON)( Z| M| ZM)? (.*)$)"));
    static const QRegularExpression field_line(QStringLiteral(R"(^  (\S[^(]*?) \((\w+)\) = (.*)$)"));
    static const QRegularExpression number(QStringLiteral(R"([-+]?\d+(\.\d+)?([eE][-+]?\d+)?)"));
    for (const QString& line : r.out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Layer name: "))) {
            layers.push_back({line.mid(12).trimmed(), {}, -1, {}});
        } else if (layers.empty()) {
            continue;
        } else if (line.startsWith(QLatin1String("Geometry: "))) {
            layers.back().geometry = line.mid(10).trimmed();
        } else if (line.startsWith(QLatin1String("Feature Count: "))) {
            layers.back().feature_count = line.mid(15).trimmed().toLong();
        } else if (line.startsWith(QLatin1String("OGRFeature("))) {
            layers.back().features.emplace_back();
        } else if (!layers.back().features.empty()) {
            OgrFeature& f = layers.back().features.back();
            if (const auto g = geometry_line.match(line); g.hasMatch()) {
                f.geometry_type = g.captured(1);
                const int dims = g.captured(2).isEmpty() ? 2 : (g.captured(2) == QLatin1String(" ZM") ? 4 : 3);
                std::vector<double> values;
                for (auto it = number.globalMatch(g.captured(3)); it.hasNext();) values.push_back(it.next().captured(0).toDouble());
                for (std::size_t i = 0; i + 1 < values.size(); i += static_cast<std::size_t>(dims))
                    f.xy.emplace_back(values[i], values[i + 1]);
            } else if (const auto m = field_line.match(line); m.hasMatch()) {
                f.fields[m.captured(1)] = m.captured(3);
            }
        }
    }
    return layers;
}

// The EPSG code gdalsrsinfo identifies for a .prj file ("EPSG:32618"), or what it said.
inline QString gdalsrsinfo_epsg(const QString& prj_path) {
    return run_tool(QStringLiteral("gdalsrsinfo"), {QStringLiteral("-e"), prj_path}).out.trimmed().section(QLatin1Char('\n'), 0, 0);
}

// UTM (x, y) of EPSG `from` to (lon, lat) through PROJ's own command-line tool.
inline std::vector<std::pair<double, double>> cs2cs_to_lonlat(int from, const CoordList& points) {
    QProcess process;
    process.start(QStringLiteral("cs2cs"),
                  {QStringLiteral("-f"), QStringLiteral("%.10f"), QStringLiteral("EPSG:%1").arg(from),
                   QStringLiteral("EPSG:4326")});
    if (!process.waitForStarted()) return {};
    QByteArray input;
    for (const Coord& c : points) input += QByteArray::number(c.x, 'g', 17) + ' ' + QByteArray::number(c.y, 'g', 17) + '\n';
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    std::vector<std::pair<double, double>> out;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        out.emplace_back(parts[1].toDouble(), parts[0].toDouble());  // lat lon -> lon, lat
    }
    return out;
}

// Standard output of `body` (the writers print their warnings there).
template <class F>
std::string captured_stdout(F&& body) {
    ::testing::internal::CaptureStdout();
    try {
        body();
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace terravant::test
