// One reading of coordinate numbers for every way a number enters the table: the cell
// check, the rows features are built from (both readers), a pasted line, an imported CSV
// field and the import layout. Each text below must read the same in all of them.
#include <gtest/gtest.h>

#include <optional>

#include "core/clipboard_rows.h"
#include "core/table_features.h"
#include "core/table_model.h"
#include "importers/csv_importer.h"
#include "importers/import_layout.h"
#include "qstring_printer.h"
#include "ui/validation_delegate.h"
#include "utils/number_text.h"

namespace {

using namespace terravant;

struct Reading {
    const char* text;             // typed as the northing of a UTM row
    std::optional<double> value;  // no value: refused
};

const std::vector<Reading> kReadings = {
    {"500000,5", 500000.5},
    {"500000.5", 500000.5},
    {" 1,5 ", 1.5},
    {"0,0", 0.0},
    {",5", 0.5},
    {"5,", 5.0},
    {"1e3", 1000.0},
    {"1,5e3", 1500.0},
    {"4000000", 4000000.0},
    // Two separators are never guessed at: neither English nor Spanish grouping.
    {"1,234.5", std::nullopt},
    {"1.234,5", std::nullopt},
    {"1,2,3", std::nullopt},
    {"1 000,5", std::nullopt},
    {"abc", std::nullopt},
    {"1,5abc", std::nullopt},
    {",", std::nullopt},
    {"nan", std::nullopt},
};

const QString kX = QStringLiteral("500000");

TEST(DecimalComma, EveryReaderReadsTheSameNumber) {
    ui::CoordinateValidationDelegate validator;
    validator.set_coordinate_system(QStringLiteral("UTM"));
    for (const Reading& r : kReadings) {
        const QString text = QString::fromUtf8(r.text);
        SCOPED_TRACE(text.toStdString());
        const bool reads = r.value.has_value();

        EXPECT_EQ(utils::parse_coordinate_number(text), r.value);

        // The cell check: every value here lies in the northing range.
        EXPECT_EQ(validator.validation_message(2, text).isEmpty(), reads);

        // The rows features are built from, on plain texts and in the table model.
        const std::vector<utils::RowTexts> rows = {{kX, text}};
        const core::TableCoordinates coords = core::table_rows_to_utm(rows, QStringLiteral("UTM"), terravant::core::UtmZone{14, false});
        ASSERT_EQ(coords.coords.size(), reads ? 1u : 0u);
        if (reads) {
            EXPECT_EQ(coords.coords[0].y, *r.value);
        } else {
            EXPECT_EQ(coords.warnings.size(), 1u);
        }

        core::TableModel model;
        std::vector<core::TableRow> model_rows;
        model_rows.push_back(model.make_row(model.new_key(), QStringLiteral("1"), kX, text));
        model.reset(std::move(model_rows), core::CoordinateSystemType::UTM, {14, false});
        const core::KeyedUtm keyed = model.utm_coordinates({14, false});
        ASSERT_EQ(keyed.coords.size(), reads ? 1u : 0u);
        if (reads) {
            EXPECT_EQ(keyed.coords[0].y, *r.value);
        }
        EXPECT_EQ(keyed.excluded, reads ? std::vector<int>{} : std::vector<int>{0});

        // A pasted line, cut at a TAB and at a semicolon: the text given back reads alike.
        for (const QString& line : {kX + '\t' + text, kX + ';' + text}) {
            const core::PasteLine pasted = core::parse_paste_line(line, utils::CoordinateSystemType::UTM, {14, false});
            ASSERT_EQ(pasted.kind, reads ? core::PasteLine::Kind::Pair : core::PasteLine::Kind::NotNumeric)
                << line.toStdString();
            if (reads) {
                EXPECT_EQ(utils::parse_number(pasted.y), r.value);
            }
        }

        // A CSV field of a semicolon file, and the text the import puts in the table.
        const QByteArray csv = "1;500000;" + QByteArray(r.text) + "\n";
        const importers::CsvImportResult imported =
            importers::CSVImporter::import_bytes(csv, QStringLiteral("mem.csv"), 1, 2, 0, QChar(';'));
        ASSERT_EQ(imported.features.size(), reads ? 1u : 0u);
        if (reads) {
            EXPECT_EQ(imported.features[0].points()[0].y, *r.value);
        }
        const std::vector<importers::CsvRow> csv_rows = {{1, QStringLiteral("1"), kX, text.trimmed()}};
        if (reads) {
            const importers::ImportLayout layout =
                importers::layout_csv_rows(csv_rows, utils::CoordinateSystemType::UTM, {14, false});
            ASSERT_EQ(layout.rows.size(), 1u);
            EXPECT_EQ(utils::parse_coordinate_number(layout.rows[0].y), r.value);
        } else {
            EXPECT_ANY_THROW(importers::layout_csv_rows(csv_rows, utils::CoordinateSystemType::UTM, {14, false}));
        }
    }
}

// A comma file is cut at its commas before anything is read as a number.
TEST(DecimalComma, CommaFilesAreCutAtCommasFirst) {
    const importers::CsvImportResult imported =
        importers::CSVImporter::import_bytes("500000,4000000,5\n", QStringLiteral("mem.csv"), 0, 1);
    ASSERT_EQ(imported.features.size(), 1u);
    EXPECT_EQ(imported.features[0].points()[0].x, 500000.0);
    EXPECT_EQ(imported.features[0].points()[0].y, 4000000.0);
    const core::PasteLine pasted = core::parse_paste_line(QStringLiteral("500000,5"), utils::CoordinateSystemType::UTM, {14, false});
    EXPECT_EQ(pasted.kind, core::PasteLine::Kind::Pair);
    EXPECT_EQ(pasted.x, QStringLiteral("500000"));
    EXPECT_EQ(pasted.y, QStringLiteral("5"));
}

// Degrees and Web Mercator read the same way; DMS keeps its own reading of seconds.
TEST(DecimalComma, OtherSystemsReadTheCommaToo) {
    ui::CoordinateValidationDelegate validator;
    validator.set_coordinate_system(QStringLiteral("Geographic (Decimal Degrees)"));
    EXPECT_EQ(validator.validation_message(1, QStringLiteral("-77,042793")), QString());
    EXPECT_EQ(validator.validation_message(2, QStringLiteral("38,897")), QString());
    EXPECT_FALSE(validator.validation_message(1, QStringLiteral("-1,077.5")).isEmpty());
    validator.set_coordinate_system(QStringLiteral("Web Mercator"));
    EXPECT_EQ(validator.validation_message(1, QStringLiteral("-8576523,25")), QString());
    // Out of range stays out of range with a comma.
    EXPECT_EQ(validator.validation_message(1, QStringLiteral("20037509,5")),
              QStringLiteral("Web Mercator: Rango válido -20,037,508 a 20,037,508"));

    const std::vector<utils::RowTexts> dd = {{QStringLiteral("-77,042793"), QStringLiteral("38,897")}};
    const std::vector<utils::RowTexts> dd_point = {{QStringLiteral("-77.042793"), QStringLiteral("38.897")}};
    const auto a = core::table_rows_to_utm(dd, QStringLiteral("Geographic (Decimal Degrees)"), terravant::core::UtmZone{18, false});
    const auto b = core::table_rows_to_utm(dd_point, QStringLiteral("Geographic (Decimal Degrees)"), terravant::core::UtmZone{18, false});
    ASSERT_EQ(a.coords.size(), 1u);
    ASSERT_EQ(b.coords.size(), 1u);
    EXPECT_EQ(a.coords[0], b.coords[0]);

    const std::vector<utils::RowTexts> wm = {{QStringLiteral("-8576523,25"), QStringLiteral("4705316,5")}};
    const std::vector<utils::RowTexts> wm_point = {{QStringLiteral("-8576523.25"), QStringLiteral("4705316.5")}};
    const auto c = core::table_rows_to_utm(wm, QStringLiteral("Web Mercator"), terravant::core::UtmZone{18, false});
    const auto d = core::table_rows_to_utm(wm_point, QStringLiteral("Web Mercator"), terravant::core::UtmZone{18, false});
    ASSERT_EQ(c.coords.size(), 1u);
    ASSERT_EQ(d.coords.size(), 1u);
    EXPECT_EQ(c.coords[0], d.coords[0]);

    validator.set_coordinate_system(QStringLiteral("Geographic (DMS)"));
    EXPECT_EQ(validator.validation_message(2, QStringLiteral("19°25'57,36\"N")), QString());
    EXPECT_FALSE(validator.validation_message(2, QStringLiteral("19,4326")).isEmpty());
}

}  // namespace
