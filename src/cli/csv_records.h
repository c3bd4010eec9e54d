#pragma once
// Texts of the tool's CSV files: fields as the table's export writes them, and inputs as
// Spanish keyboards type them. Records are read by importers::CsvRecordReader, the
// window's own reader.
#include <QString>
#include <string>

namespace terravant::cli {

// Field text of one CSV record as the table's CSV export writes it: quoted when it holds
// the separator ',', a double quote, CR or LF, inner quotes doubled.
void append_csv_field(std::string& out, const QString& field);
void append_csv_field(std::string& out, const std::string& utf8_field);

// Input texts as Spanish keyboards and locales produce them, made readable by the shared
// number and DMS readers: decimal commas become points; in DMS, "º" and "˚" become "°",
// typographic quotes become plain ones and a final O (Oeste) becomes W.
QString normalise_number_text(const QString& text);
QString normalise_dms_text(const QString& text);

}  // namespace terravant::cli
