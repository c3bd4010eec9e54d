// The HTML summary of what the table shows and the panel measured.
#include "core/html_summary.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "qstring_printer.h"

using terravant::core::build_summary_html;
using terravant::core::SummaryReport;
using terravant::utils::CoordinateSystemType;

namespace {

// Every expected document opens with this exact tag. If build_summary_html changes the table
// attributes, this constant must change too, or the full-text comparison in UtmSquareInFull fails.
const QString kTable = QStringLiteral("<table border='1' cellpadding='4' cellspacing='0'>");

// Builds the baseline report, a 100 m by 100 m square whose rows are already formatted text. Its
// figures match the vertices: perimeter 4 × 100 = 400 and area 100 × 100 = 10000. Other tests
// start from this report and overwrite only the fields they vary.
SummaryReport utm_square() {
    SummaryReport r;
    r.rows = {{"1", "500000.00", "2000000.00"}, {"2", "500100.00", "2000000.00"},
              {"3", "500100.00", "2000100.00"}, {"4", "500000.00", "2000100.00"}};
    r.system = CoordinateSystemType::UTM;
    r.perimeter = 400.0;
    r.area = 10000.0;
    r.units = terravant::core::Units::Metric;
    // The expected system line reads "UTM zona 14 Norte", so false here gives the northern
    // hemisphere.
    r.zone = {14, false};
    r.basis = QStringLiteral("Cuadrícula UTM zona 14 Norte");
    return r;
}

}  // namespace

// The whole document is compared, which pins the row order, the footer order (Sistema, Perímetro,
// Área, Cálculo) and every number format. With metric units the area shows first in hectares
// (10000 m² → 1.00 ha) and then in square metres in brackets.
TEST(SummaryHtml, UtmSquareInFull) {
    EXPECT_EQ(build_summary_html(utm_square()),
              kTable + QStringLiteral(
                           "<tr><th>ID</th><th>Este (X)</th><th>Norte (Y)</th></tr>"
                           "<tr><td>1</td><td>500000.00</td><td>2000000.00</td></tr>"
                           "<tr><td>2</td><td>500100.00</td><td>2000000.00</td></tr>"
                           "<tr><td>3</td><td>500100.00</td><td>2000100.00</td></tr>"
                           "<tr><td>4</td><td>500000.00</td><td>2000100.00</td></tr>"
                           "<tr><td colspan='3'><b>Sistema:</b> UTM zona 14 Norte</td></tr>"
                           "<tr><td colspan='3'><b>Perímetro:</b> 400.00 m (400.00 m)</td></tr>"
                           "<tr><td colspan='3'><b>Área:</b> 1.00 ha (10,000.00 m²)</td></tr>"
                           "<tr><td colspan='3'><b>Cálculo:</b> Cuadrícula UTM zona 14 Norte</td></tr>"
                           "</table>"));
}

// Each case takes the baseline and replaces its system, figures and units. It then checks text
// that must appear and text that must not, and SCOPED_TRACE names the failing case.
TEST(SummaryHtml, HeadersSystemLineAndFiguresFollowTheInput) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        CoordinateSystemType system;
        std::optional<double> perimeter, area;
        QString units;
        // Substrings the output must contain.
        std::vector<QString> present;
        // Substrings the output must not contain, such as a UTM header or system line left from
        // the baseline.
        std::vector<QString> absent;
    };
    // Traced from the cases: a missing area drops the Área line entirely, but a missing perimeter
    // still prints its line with a dash. Infinite or NaN figures print the dash instead of "inf"
    // or "nan". Imperial units show 400 m as 0.2485 mi (400 × 0.000621371) and 10000 m² as 2.47
    // acres, with the metric value still in brackets.
    const std::vector<Case> cases = {
        {"degrees", CoordinateSystemType::GEOGRAPHIC_DD, 400.0, 10000.0, "Métricas",
         {"<th>Longitud</th><th>Latitud</th>", "<b>Sistema:</b> Geographic (Decimal Degrees)</td>"},
         {"Este (X)", "<b>Sistema:</b> UTM"}},
        {"dms", CoordinateSystemType::GEOGRAPHIC_DMS, 400.0, std::nullopt, "Métricas",
         {"<th>Longitud (DMS)</th><th>Latitud (DMS)</th>", "<b>Sistema:</b> Geographic (DMS)</td>"},
         {"<b>Área:</b>"}},
        {"web mercator, imperial", CoordinateSystemType::WEB_MERCATOR, 400.0, 10000.0, "Imperiales",
         {"<th>X (metros)</th><th>Y (metros)</th>", "<b>Perímetro:</b> 0.2485 mi (400.00 m)",
          "<b>Área:</b> 2.47 acres (10,000.00 m²)"},
         {}},
        {"infinite figures", CoordinateSystemType::UTM, inf, inf, "Métricas",
         {QString::fromUtf8("<b>Perímetro:</b> —</td>"), QString::fromUtf8("<b>Área:</b> —</td>")},
         {"inf", "nan"}},
        {"undefined figures", CoordinateSystemType::UTM, nan, -nan, "Imperiales",
         {QString::fromUtf8("<b>Perímetro:</b> —</td>"), QString::fromUtf8("<b>Área:</b> —</td>")},
         {"inf", "nan"}},
        {"no perimeter yet", CoordinateSystemType::UTM, std::nullopt, std::nullopt, "Métricas",
         {QString::fromUtf8("<b>Perímetro:</b> —</td>")},
         {"<b>Área:</b>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SummaryReport r = utm_square();
        r.system = c.system;
        r.perimeter = c.perimeter;
        r.area = c.area;
        // Units are set from their Spanish display names through units_from_name, so the name
        // lookup is exercised as well.
        r.units = terravant::core::units_from_name(c.units);
        const QString html = build_summary_html(r);
        for (const QString& text : c.present)
            EXPECT_TRUE(html.contains(text)) << text.toStdString() << "\n" << html.toStdString();
        for (const QString& text : c.absent) EXPECT_FALSE(html.contains(text)) << text.toStdString();
    }
}

// Cell texts and the basis text must be escaped: <, >, & and the double quote become entities. The
// degree sign and the apostrophe in DMS text pass through unchanged.
TEST(SummaryHtml, TableTextsAreEscaped) {
    SummaryReport r = utm_square();
    r.system = CoordinateSystemType::GEOGRAPHIC_DMS;
    r.rows = {{"<b>P&1</b>", "99°07'59.52\"W", "19°25'57.36\"N"}, {"<script>", "a<b", "c>d"}};
    r.basis = QStringLiteral("Elipsoide <WGS 84>");
    const QString html = build_summary_html(r);
    EXPECT_TRUE(html.contains(QString::fromUtf8(
        "<tr><td>&lt;b&gt;P&amp;1&lt;/b&gt;</td><td>99°07'59.52&quot;W</td><td>19°25'57.36&quot;N</td></tr>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><td>&lt;script&gt;</td><td>a&lt;b</td><td>c&gt;d</td></tr>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Cálculo:</b> Elipsoide &lt;WGS 84&gt;</td>")));
    // Last guard that the literal script tag from the second row never reaches the markup.
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
}
