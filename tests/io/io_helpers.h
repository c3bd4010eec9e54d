#pragma once
// Shared helpers of the reader tests: fixture paths, readable QString output, and a
// check that a call fails with a given kind of exception whose text holds some words.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace terravant::test {

inline QString fixture(const QString& relative) {
    return QStringLiteral(TERRAVANT_FIXTURES "/io/") + relative;
}

inline void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The exception's full text (core family: message and details).
template <typename E>
QString error_text(const E& e) {
    if constexpr (requires { e.to_string(); }) return e.to_string();
    else return QString::fromUtf8(e.what());
}

// The peer: PROJ's cs2cs from `source` (anything cs2cs takes: "EPSG:24878", a WKT text) to
// longitude/latitude, x first in and out.
inline std::vector<std::pair<double, double>> cs2cs_to_lonlat(const QString& source,
                                                              const std::vector<std::pair<double, double>>& points) {
    QProcess process;
    process.start(QStringLiteral("cs2cs"), {QStringLiteral("-f"), QStringLiteral("%.10f"), source, QStringLiteral("EPSG:4326")});
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "cs2cs is not installed (scripts/install-deps.sh installs it)";
        return {};
    }
    QByteArray input;
    for (auto [x, y] : points) {
        if (source == QLatin1String("EPSG:4326")) std::swap(x, y);
        input += QByteArray::number(x, 'g', 17) + ' ' + QByteArray::number(y, 'g', 17) + '\n';
    }
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    std::vector<std::pair<double, double>> out;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2) out.emplace_back(parts[1].toDouble(), parts[0].toDouble());  // lat lon -> lon, lat
    }
    return out;
}

inline QString file_text(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

}  // namespace terravant::test

// Runs `statement`, expecting exception type E whose text contains every given word.
#define EXPECT_FAILS_WITH(statement, E, ...)                                                   \
    do {                                                                                        \
        bool thrown_ = false;                                                                   \
        try {                                                                                   \
            statement;                                                                          \
        } catch (const E& e_) {                                                                 \
            thrown_ = true;                                                                     \
            const QString text_ = terravant::test::error_text(e_);                              \
            for (const QString& w_ : QStringList(__VA_ARGS__))                                        \
                EXPECT_TRUE(text_.contains(w_)) << "missing '" << w_.toStdString() << "' in: "  \
                                                << text_.toStdString();                         \
        }                                                                                       \
        EXPECT_TRUE(thrown_) << "expected " #E " from " #statement;                             \
    } while (0)
