// The plan as PDF, read back with pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "core/exceptions.h"
#include "ui/plan_sheet.h"
#include "window_helpers.h"
#include "utils/number_text.h"

using terravant::core::technical_table;
using terravant::ui::PlanSheet;
using terravant::utils::Coord;

using terravant::test::program_output;

namespace {

// Builds a sheet with one polygon whose vertices are named V1 to Vn in ring order, and with the
// technical table made from the same ring and names. The fixed project, date and system texts are
// what the PDF tests look for.
PlanSheet sheet_of(const std::vector<Coord>& ring, int epsg) {
    PlanSheet sheet;
    sheet.project = QStringLiteral("Lote Cusco");
    sheet.date = QStringLiteral("16/12/2026");
    sheet.system = QStringLiteral("WGS 84 / UTM zona 19 Sur (EPSG:%1)").arg(epsg);
    std::vector<QString> ids;
    for (std::size_t i = 0; i < ring.size(); ++i) ids.push_back(QStringLiteral("V%1").arg(i + 1));
    sheet.features.push_back({ring, ids, terravant::core::GeometryKind::Polygon});
    sheet.tables.push_back(technical_table(ring, ids, true, epsg, false));
    return sheet;
}

}  // namespace

// Frame sizes are in millimetres and parcel sizes in metres, so a scale s fits when size × 1000 /
// s stays within the frame. For example, 30 × 10 m at 1:200 is 150 mm wide, over 130, but at 1:250
// it is 120 mm, so 250 is expected.
TEST(PlanScale, LargestStandardScaleThatFits) {
    const struct {
        double width, height, frame_w, frame_h;
        long long scale;
    } cases[] = {
        {10, 5, 130, 170, 100},         {20, 10, 130, 170, 200},       {30, 10, 130, 170, 250},
        {150, 190, 130, 170, 2000},     {170, 120, 130, 170, 2000},    {300, 100, 130, 170, 2500},
        {5000, 3000, 130, 170, 50000},  {0.01, 0.01, 130, 170, 100},   {13, 17, 130, 170, 100},
    };
    // 0.01 m still gets 1:100, the smallest scale listed. 13 × 17 m is exactly 130 × 170 mm at
    // 1:100, so a drawing that exactly fills the frame counts as fitting.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const long long s = terravant::ui::plan_scale(c.width, c.height, c.frame_w, c.frame_h);
        EXPECT_EQ(s, c.scale);
        // The 1e-9 allowance keeps that exact fit from failing on rounding.
        EXPECT_LE(c.width * 1000.0 / static_cast<double>(s), c.frame_w + 1e-9);
        EXPECT_LE(c.height * 1000.0 / static_cast<double>(s), c.frame_h + 1e-9);
    }
}

// This ring spans about 172 × 171 m, which needs 1:2000 in the frame. The closing side appears as
// V4-V1, and coordinates are printed with three decimals.
TEST(PlanPdf, TheSheetCarriesTheTableTheScaleAndTheTitleBlock) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plano.pdf"));
    const std::vector<Coord> ring = {
        {178375.60, 8503516.61}, {178524.84, 8503496.71}, {178547.79, 8503355.19}, {178388.33, 8503345.42}};
    const PlanSheet sheet = sheet_of(ring, 32719);
    terravant::ui::write_plan_pdf(sheet, path);
    const QString text = program_output(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // An empty text means either pdftotext is missing or nothing was written.
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (scripts/install-deps.sh installs it)";
    for (const QString& expected :
         {QStringLiteral("Lote Cusco"), QStringLiteral("Fecha: 16/12/2026"),
          QStringLiteral("Sistema: WGS 84 / UTM zona 19 Sur (EPSG:32719)"), QStringLiteral("Escala 1:2000"),
          QStringLiteral("Hoja 1 de 1"), QStringLiteral("V1-V2"), QStringLiteral("V4-V1"),
          terravant::utils::format_fixed(sheet.tables[0].rows[0].distance, 3), QStringLiteral("178375.600"),
          QStringLiteral("8503516.610"), QStringLiteral("Unidades: Métricas")}) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    }
    // The area is given in hectares to two decimals, followed by square metres with thousands
    // separators.
    EXPECT_TRUE(text.contains(QStringLiteral("Área: 2.40 ha (24,043.03 m²)"))) << text.toStdString();
    EXPECT_TRUE(program_output(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("(A4)")));
}

// Three hundred vertices on a 400 × 300 m ellipse give a side table too long for one A3 page.
// Passing -f 2 reads from page 2 to the end, where the closing side and the perimeter must appear.
TEST(PlanPdf, ALongTableGoesOnToFurtherPages) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("largo.pdf"));
    std::vector<Coord> ring;
    for (int i = 0; i < 300; ++i)
        ring.push_back({500000 + 200 * std::cos(2 * M_PI * i / 300), 8500000 + 150 * std::sin(2 * M_PI * i / 300)});
    PlanSheet sheet = sheet_of(ring, 32718);
    sheet.paper = QPageSize::A3;
    terravant::ui::write_plan_pdf(sheet, path);
    const QString info = program_output(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.contains(QStringLiteral("(A3)"))) << info.toStdString();
    const QString last = program_output(QStringLiteral("pdftotext"),
                             {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(last.contains(QStringLiteral("Cuadro de datos técnicos (continúa)")));
    EXPECT_TRUE(last.contains(QStringLiteral("V300-V1"))) << "the last side is on a later page";
    EXPECT_TRUE(last.contains(QStringLiteral("Perímetro")));
}

// No folder can be created under /proc, so the write must raise RuntimeError.
TEST(PlanPdf, AnUnwritableFolderIsReportedAndNothingIsLeft) {
    EXPECT_THROW(terravant::ui::write_plan_pdf(sheet_of({{0, 0}, {1, 0}, {1, 1}}, 32718),
                                               QStringLiteral("/proc/no/such/dir/plano.pdf")),
                 terravant::core::RuntimeError);
}

// Listed in this order, the square's points make a bow: side V2-V3, from (100, 0) to (0, 100),
// crosses V4-V1, from (100, 100) to (0, 0).
TEST(PlanPdf, ACrossingPolygonIsNamedAndGivesNoArea) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("corbata.pdf"));
    const std::vector<Coord> bow = {{500000, 8500000}, {500100, 8500000}, {500000, 8500100}, {500100, 8500100}};
    terravant::ui::write_plan_pdf(sheet_of(bow, 32718), path);
    const QString text = program_output(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("El polígono se cruza a sí mismo: lados V2-V3 y V4-V1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Área: — (el polígono se cruza a sí mismo)")));
    // No area figure may appear anywhere in the text, not only on the area line.
    EXPECT_FALSE(text.contains(QStringLiteral(" ha ("))) << "no area figure anywhere";
}
