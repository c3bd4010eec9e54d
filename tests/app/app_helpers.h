/*
 * Helpers shared by the application tests. PrintTo lets gtest show QString values readably in
 * failure messages, fixture builds paths under the fixtures' io folder, and write_file creates a
 * file or fails the test. load fills a TableModel from text rows, giving each row a fresh key.
 */
#pragma once
// Shared helpers of the decision tests: readable QString output and small tables.
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "core/table_model.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace terravant::test {

inline QString fixture(const QString& relative) { return QStringLiteral(TERRAVANT_FIXTURES "/io/") + relative; }

inline void write_file(const QString& path, const QByteArray& bytes = "x") {
    QFile f(path);
    // An ASSERT inside a void helper returns only from the helper; the calling test carries on
    // unless it checks HasFatalFailure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct Row {
    const char* id;
    const char* x;
    const char* y;
};

// A UTM table of zone 14 Norte holding `rows`.
inline void load(core::TableModel& model, const std::vector<Row>& rows,
                 utils::CoordinateSystemType system = utils::CoordinateSystemType::UTM,
                 const core::UtmZone& zone = {14, false}) {
    std::vector<core::TableRow> table;
    for (const Row& r : rows)
        table.push_back({model.new_key(), QString::fromUtf8(r.id),
                         {system, QString::fromUtf8(r.x), QString::fromUtf8(r.y), zone}});
    model.reset(std::move(table), system, zone);
}

inline QStringList ids_of(const std::vector<core::TableRow>& rows) {
    QStringList ids;
    for (const core::TableRow& r : rows) ids << r.id;
    return ids;
}

}  // namespace terravant::test
