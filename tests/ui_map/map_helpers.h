#pragma once
// Shared by the map tests: readable QString failures and the cs2cs peer.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <ostream>
#include <utility>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace map_test {

// PROJ's own command-line tool between EPSG codes. Points go in and come out x first
// (easting or longitude); EPSG:4326's latitude-first order is swapped here.
inline std::vector<std::pair<double, double>> cs2cs(int from, int to,
                                                    const std::vector<std::pair<double, double>>& points) {
    QProcess process;
    process.start(QStringLiteral("cs2cs"), {QStringLiteral("-f"), QStringLiteral("%.12f"),
                                           QStringLiteral("EPSG:%1").arg(from), QStringLiteral("EPSG:%1").arg(to)});
    if (!process.waitForStarted()) return {};
    QByteArray input;
    for (auto [x, y] : points) {
        if (from == 4326) std::swap(x, y);
        input += QByteArray::number(x, 'g', 17) + ' ' + QByteArray::number(y, 'g', 17) + '\n';
    }
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished();
    std::vector<std::pair<double, double>> out;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        double a = parts[0].toDouble();
        double b = parts[1].toDouble();
        if (to == 4326) std::swap(a, b);
        out.emplace_back(a, b);
    }
    return out;
}

}  // namespace map_test
