#pragma once
// Shared helpers of the reader tests: fixture paths, readable QString output, and a
// check that a call fails with a given kind of exception whose text holds some words.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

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
