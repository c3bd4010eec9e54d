// The HTML summary (its text on its own, then the dialog) and "Abrir en Google Maps".
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <QUrlQuery>

#include "constants.h"
#include "core/html_summary.h"
#include "core/measurement_texts.h"
#include "helpers.h"
#include "utils/logger.h"

using namespace coords_test;
using terravant::core::build_html_summary;
using terravant::core::SummaryVertex;
using terravant::test::ScriptedDialogs;

namespace {

// A 100 m square listed counter-clockwise in UTM metres, shared by the summary cases.
const std::vector<SummaryVertex> kSquare = {
    {"1", 500000, 2000000}, {"2", 500100, 2000000}, {"3", 500100, 2000100}, {"4", 500000, 2000100}};

// The table head every summary starts with: the three columns ID, Este (X) and Norte (Y).
const QString kHead = QStringLiteral(
    "<table border='1' cellpadding='4' cellspacing='0'><tr><th>ID</th><th>Este (X)</th><th>Norte (Y)</th></tr>");

// The square's rows as build_html_summary writes them, with every value given two decimals.
QString square_rows() {
    return QStringLiteral(
        "<tr><td>1</td><td>500000.00</td><td>2000000.00</td></tr>"
        "<tr><td>2</td><td>500100.00</td><td>2000000.00</td></tr>"
        "<tr><td>3</td><td>500100.00</td><td>2000100.00</td></tr>"
        "<tr><td>4</td><td>500000.00</td><td>2000100.00</td></tr>");
}

}  // namespace

TEST(HtmlSummaryText, PerimeterAndAreaFollowThePolygonChoice) {
    struct Case {
        const char* name;
        std::vector<SummaryVertex> vertices;
        bool polygon;
        QString html;
    };
    // Worked: as a polygon, the square has four 100 m sides, giving 400 m and 10,000 m². As an
    // open path, the closing side is left out, giving 300 m and no area row. The points (0,0) and
    // (3,4) make one 5 m side and no area even when a polygon is asked for. In the clockwise ring,
    // the sides are 10, 10 and √200 ≈ 14.14, and the repeated vertex adds a zero side, giving
    // 34.14 m. The area is the triangle's 50 m², positive even though the ring runs clockwise.
    const std::vector<Case> cases = {
        {"square polygon", kSquare, true,
         kHead + square_rows() +
             "<tr><td colspan='3'><b>Perímetro:</b> 400.00 m</td></tr>"
             "<tr><td colspan='3'><b>Área:</b> 10000.00 m²</td></tr></table>"},
        {"square open path", kSquare, false,
         kHead + square_rows() + "<tr><td colspan='3'><b>Perímetro:</b> 300.00 m</td></tr></table>"},
        {"two vertices never close", {{"7", 0, 0}, {"9", 3, 4}}, true,
         kHead +
             "<tr><td>7</td><td>0.00</td><td>0.00</td></tr><tr><td>9</td><td>3.00</td><td>4.00</td></tr>"
             "<tr><td colspan='3'><b>Perímetro:</b> 5.00 m</td></tr></table>"},
        {"clockwise ring, repeated closing vertex", {{"a", 0, 0}, {"b", 0, 10}, {"c", 10, 10}, {"d", 0, 0}}, true,
         kHead +
             "<tr><td>a</td><td>0.00</td><td>0.00</td></tr><tr><td>b</td><td>0.00</td><td>10.00</td></tr>"
             "<tr><td>c</td><td>10.00</td><td>10.00</td></tr><tr><td>d</td><td>0.00</td><td>0.00</td></tr>"
             "<tr><td colspan='3'><b>Perímetro:</b> 34.14 m</td></tr>"
             "<tr><td colspan='3'><b>Área:</b> 50.00 m²</td></tr></table>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_html_summary(c.vertices, c.polygon).html, c.html);
    }
}

TEST(HtmlSummaryText, BigValuesHaveNoGroupingAndIdsAreNotEscaped) {
    // The ID "<b>" goes into the cell as raw markup, and 1234567.126 rounds to 1234567.13 with no
    // thousands separator. As an open path, the one side from Y -2.5 to 1.5 gives a perimeter of 4
    // and no area.
    const auto summary = build_html_summary({{"<b>", 1234567.126, -2.5}, {"x", 1234567.126, 1.5}}, false);
    EXPECT_TRUE(summary.html.contains(QStringLiteral("<td><b></td><td>1234567.13</td><td>-2.50</td>")))
        << summary.html.toStdString();
    EXPECT_FALSE(summary.area.has_value());
    EXPECT_DOUBLE_EQ(summary.perimeter, 4.0);
}

namespace {

// A window with scripted dialogs. dialogs is declared first, so it outlives the window.
class HtmlDialogTest : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    MainWindow w;
};

}  // namespace

TEST_F(HtmlDialogTest, ShowsTheSummaryAndCopiesTheMarkup) {
    put_row(w, 0, QStringLiteral("500000"), QStringLiteral("2000000"));
    put_row(w, 1, QStringLiteral("500100"), QStringLiteral("abc"));  // left out, IDs stay with rows
    put_row(w, 2, QStringLiteral(" 500100 "), QStringLiteral("2000100"));
    put_row(w, 3, QStringLiteral("500000"), QStringLiteral("2000100"));
    probe(w).chk_poligono()->setChecked(true);
    QString copied;
    // Checks the dialog, clicks the copy button while the dialog is shown, then closes it with a
    // real click.
    dialogs.on_exec = [&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Resumen de Coordenadas"));
        EXPECT_GE(dialog.minimumWidth(), 600);
        EXPECT_GE(dialog.minimumHeight(), 400);
        auto* view = dialog.findChild<QTextBrowser*>();
        EXPECT_TRUE(view && view->isReadOnly());
        if (view) {
            EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Perímetro (parcial):")));
            EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("1 fila excluida: fila 2")));
        }
        QPushButton* copy = nullptr;
        QPushButton* close = nullptr;
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Copiar código HTML")) copy = b;
            if (b->text() == QStringLiteral("Cerrar")) close = b;
        }
        EXPECT_TRUE(copy && close);
        // Without both buttons, the dialog returns at once instead of clicking a null button.
        if (!copy || !close) return int(QDialog::Rejected);
        dialog.show();
        // A known text is put on the clipboard first, so reading it after the click proves the
        // copy replaced it.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(copy, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        copied = QGuiApplication::clipboard()->text();
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    };
    toolbar_action(w, QStringLiteral("HTML"))->trigger();
    EXPECT_EQ(dialogs.dialog_titles, QStringList({"Resumen de Coordenadas"}));
    // The rows as the table shows them; the figures as the panel writes them.
    EXPECT_TRUE(copied.startsWith(kHead + "<tr><td>1</td><td>500000</td>")) << copied.toStdString();
    // Unlike build_html_summary used alone, the dialog's rows keep the table's texts: "500000",
    // not "500000.00". Row 3's X, typed with spaces around it, appears as "500100".
    EXPECT_TRUE(copied.contains(QStringLiteral("<tr><td>3</td><td>500100</td><td>2000100</td></tr>")));
    // Row 2 is absent, so the area comes from rows 1, 3 and 4. These are (500000, 2000000),
    // (500100, 2000100) and (500000, 2000100), a right triangle with 100 m legs, which gives 5,000
    // m² or 0.5000 ha.
    EXPECT_FALSE(copied.contains(QStringLiteral("<td>2</td>")));
    // The row left out is named, and the figures say they lack it.
    EXPECT_TRUE(copied.contains(QStringLiteral("<b>Área (parcial):</b> 0.5000 ha (5,000.00 m²)"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("<b>Perímetro (parcial):</b> ")));
    EXPECT_TRUE(copied.contains(
        QStringLiteral("<tr><td colspan='3' style='color: #b35c00'><b>1 fila excluida: fila 2</b></td></tr>")));
    EXPECT_TRUE(copied.contains(QStringLiteral("<b>Cálculo:</b> Cuadrícula UTM zona")));
}

TEST_F(HtmlDialogTest, AParcelWhoseHoleRunsOutHasNoAreaAndTheOtherKeepsIts) {
    // P's outer ring is the square from X 500000 to 500100. Its ring 2 runs from X 500020 to
    // 500120, so it sticks out east of that square. Q has only three corners and forms a right
    // triangle.
    probe(w).load_rows({{"P.1", "500000", "8500000"}, {"P.2", "500100", "8500000"}, {"P.3", "500100", "8500100"},
                  {"P.4", "500000", "8500100"}, {"P.2.1", "500020", "8500020"}, {"P.2.2", "500120", "8500020"},
                  {"P.2.3", "500120", "8500080"}, {"P.2.4", "500020", "8500080"}, {"Q.1", "500200", "8500000"},
                  {"Q.2", "500300", "8500000"}, {"Q.3", "500300", "8500100"}});
    probe(w).chk_poligono()->setChecked(true);
    probe(w).refresh();
    QString text;
    dialogs.on_exec = [&](QDialog& dialog) {
        if (auto* view = dialog.findChild<QTextBrowser*>()) text = view->toPlainText();
        return int(QDialog::Rejected);
    };
    toolbar_action(w, QStringLiteral("HTML"))->trigger();
    EXPECT_TRUE(text.contains(QStringLiteral("Polígono P: Área —"))) << text.toStdString();
    // Q's area is half of 100 m by 100 m, which is 5,000 m².
    EXPECT_TRUE(text.contains(QStringLiteral("Polígono Q: Área 0.5000 ha (5,000.00 m²)"))) << text.toStdString();
    // Side P.2-P.3 lies at X 500100, and side P.2.1-P.2.2 runs along Y 8500020 from X 500020 to
    // 500120, so the two cross at (500100, 8500020).
    EXPECT_TRUE(text.contains(QStringLiteral("Polígono P: Los anillos del polígono se cruzan: lados P.2-P.3 y P.2.1-P.2.2")))
        << text.toStdString();
}

// The summary and the panel name the same rows, from the rows the features are built
// from: a corner typed with a decimal comma counts, a half-typed row and a grouped
// number do not, the empty row at the end never does.
TEST_F(HtmlDialogTest, NamesTheRowsLeftOutAsThePanelDoes) {
    put_row(w, 0, QStringLiteral("500000"), QStringLiteral("2000000"));
    put_row(w, 1, QStringLiteral("500100,5"), QStringLiteral("2000000"));
    put_row(w, 2, QStringLiteral("500100"), QString());
    put_row(w, 3, QStringLiteral("500100"), QStringLiteral("2000100"));
    put_row(w, 4, QStringLiteral("500,000.5"), QStringLiteral("2000100"));
    put_row(w, 5, QStringLiteral("500000"), QStringLiteral("2000100"));
    // Six typed rows, plus the empty row the table keeps after them.
    ASSERT_EQ(probe(w).table()->rowCount(), 7);
    probe(w).chk_poligono()->setChecked(true);
    QString copied;
    dialogs.on_exec = [&](QDialog& dialog) {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Copiar código HTML")) b->click();
        copied = QGuiApplication::clipboard()->text();
        return int(QDialog::Accepted);
    };
    probe(w).trigger("HTML");
    EXPECT_TRUE(copied.contains(
        QStringLiteral("<tr><td colspan='3' style='color: #b35c00'><b>2 filas excluidas: filas 3, 5</b></td></tr>")))
        << copied.toStdString();
    // The row typed with a decimal comma is shown exactly as typed.
    EXPECT_TRUE(copied.contains(QStringLiteral("<tr><td>2</td><td>500100,5</td><td>2000000</td></tr>")));
    // Four corners of the 100.5 m by 100 m trapezoid: (100.5 + 100) / 2 * 100.
    EXPECT_TRUE(copied.contains(QStringLiteral("<b>Área (parcial):</b> 1.00 ha (10,025.00 m²)"))) << copied.toStdString();

    // The panel's texts of the same rows.
    const terravant::core::KeyedUtm rows = probe(w).table_model().utm_coordinates(probe(w).feature_zone());
    const terravant::core::FeatureMeasurement measured =
        terravant::core::measure_utm_vertices(rows.coords, terravant::core::UtmZone{14, false}, terravant::core::Units::Metric, false, rows.excluded);
    EXPECT_EQ(measured.texts.excluded, QStringLiteral("2 filas excluidas: filas 3, 5"));
    EXPECT_EQ(measured.texts.area, QStringLiteral("Área (parcial): 1.00 ha (10,025.00 m²)"));
}

// DMS rows are measured like any others; one readable row is too few.
TEST_F(HtmlDialogTest, TooFewReadableRowsWarnsInsteadOfShowing) {
    // Row 1 reads as DMS, but row 2's "abc" does not. That leaves one point, so a warning appears
    // and the summary dialog never opens.
    select(probe(w).cb_coord_system(), kDms);
    put_row(w, 0, QStringLiteral("99°07'59.52\"W"), QStringLiteral("19°25'57.36\"N"));
    put_row(w, 1, QStringLiteral("abc"), QStringLiteral("19°26'00.00\"N"));
    probe(w).trigger("HTML");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Geometría insuficiente"));
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Se necesitan al menos 2 puntos para calcular perímetro."));
    EXPECT_TRUE(dialogs.dialog_titles.isEmpty());
}

// ---- Google Maps ----

namespace {

// Receives the URLs that QDesktopServices::openUrl would give a browser, once it is registered as
// the https handler.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class MapsTest : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    UrlCatcher catcher;
    MainWindow w;
    // A temporary folder for the log, removed together with the fixture.
    QTemporaryDir log_dir;

    // https URLs go to catcher instead of a browser, and logging writes into the temporary folder
    // so that log_text can read it.
    void SetUp() override {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        terravant::utils::setup_logging(log_dir.path());
    }
    // catcher is destroyed with the fixture, so the handler is unset first. Logging is shut down
    // before log_dir removes its folder.
    void TearDown() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        terravant::utils::shutdown_logging();
    }
    // Reads the whole log file; a missing or unreadable file gives an empty string.
    QString log_text() {
        QFile file(QDir(log_dir.path()).filePath(QStringLiteral("terravant.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The q parameter of the first caught URL. With no URL caught, value(0) gives an empty URL and
    // so an empty string.
    QString q() const { return QUrlQuery(catcher.urls.value(0)).queryItemValue(QStringLiteral("q")); }
};

}  // namespace

TEST_F(MapsTest, OpensTheMeanPositionOfDegreeRows) {
    select(probe(w).cb_coord_system(), kDd);
    // Worked: the two full rows average to lat (19.4326 + 19.4426) / 2 = 19.4376 and lon (-99.1332
    // - 99.1432) / 2 = -99.1382. The half row is left out, so the count is 2.
    put_row(w, 0, QStringLiteral("-99.1332"), QStringLiteral("19.4326"));
    put_row(w, 1, QStringLiteral("-99.1432"), QStringLiteral("19.4426"));
    put_row(w, 2, QStringLiteral("-50"), QString());  // one coordinate: ignored
    probe(w).action_google_maps()->trigger();
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toString(),
              QStringLiteral("https://%1/maps?q=19.4376,-99.1382").arg(terravant::constants::GOOGLE_MAPS_HOST));
    EXPECT_TRUE(log_text().contains(QStringLiteral(
        "INFO - Opened Google Maps at centroid: lat=19.437600, lon=-99.138200 (from 2 points)")))
        << log_text().toStdString();
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("Abriendo centroid en Google Maps (2 puntos)"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A parcel across the antimeridian (Fiji) opens beside it, not at the mean longitude 0°.
TEST_F(MapsTest, DataAcrossTheAntimeridianOpenWhereTheyAre) {
    select(probe(w).cb_coord_system(), kDd);
    put_row(w, 0, QStringLiteral("179.9"), QStringLiteral("-16.0"));
    put_row(w, 1, QStringLiteral("-179.7"), QStringLiteral("-16.2"));
    // Worked: a plain mean of 179.9 and -179.7 would be 0.1. Read as 179.9 and 180.3, the mean is
    // 180.1, which wraps to -179.9. The latitude is (-16.0 - 16.2) / 2 = -16.1.
    probe(w).action_google_maps()->trigger();
    ASSERT_EQ(catcher.urls.size(), 1);
    const QStringList latlon = q().split(QLatin1Char(','));
    ASSERT_EQ(latlon.size(), 2);
    EXPECT_NEAR(latlon[0].toDouble(), -16.1, 1e-9);
    EXPECT_NEAR(latlon[1].toDouble(), -179.9, 1e-9);
}

TEST_F(MapsTest, NumberTextsAreTheShortestThatReadBack) {
    struct Case {
        QString system;
        QString x, y;
        QString q;
    };
    // Each coordinate is written latitude first, as the shortest text that reads back: -99 becomes
    // "-99.0" and 0.00005 becomes "5e-05". The DMS row is checked by value. 99°07'59.52" is 99 +
    // 7/60 + 59.52/3600 = 99.1332, negative because it is west. 19°25'57.36" is 19 + 25/60 +
    // 57.36/3600 = 19.4326.
    for (const Case& c : {Case{kDd, "-99", "19", "19.0,-99.0"}, Case{kDd, "0.00005", "-0.00001", "-1e-05,5e-05"},
                          Case{kDms, "99°07'59.52\"W", "19°25'57.36\"N", ""}}) {
        SCOPED_TRACE(c.x.toStdString());
        ScriptedDialogs d;
        MainWindow fresh;
        // catcher is shared by every loop turn, so URLs caught in earlier turns are cleared first.
        catcher.urls.clear();
        select(probe(fresh).cb_coord_system(), c.system);
        put_row(fresh, 0, c.x, c.y);
        probe(fresh).trigger("Abrir en Google Maps");
        ASSERT_EQ(catcher.urls.size(), 1);
        const QString value = QUrlQuery(catcher.urls[0]).queryItemValue(QStringLiteral("q"));
        if (!c.q.isEmpty()) {
            EXPECT_EQ(value, c.q);
        } else {
            const QStringList parts = value.split(QLatin1Char(','));
            ASSERT_EQ(parts.size(), 2);
            EXPECT_NEAR(parts[0].toDouble(), 19.4326, 1e-12);
            EXPECT_NEAR(parts[1].toDouble(), -99.1332, 1e-12);
        }
    }
}

TEST_F(MapsTest, UtmAndWebMercatorRowsUseTheSelectedSystemAgainstCs2cs) {
    // Zone 18 South is EPSG 32718. The peer returns (longitude, latitude), so the query's first
    // part is compared with the peer's second value.
    select(probe(w).cb_zona(), QStringLiteral("18"));
    select(probe(w).cb_hemisferio(), QStringLiteral("Sur"));
    put_row(w, 0, QStringLiteral("300000"), QStringLiteral("8800000"));
    probe(w).trigger("Abrir en Google Maps");
    auto peer = cs2cs(32718, 4326, {{300000, 8800000}});
    ASSERT_EQ(catcher.urls.size(), 1);
    ASSERT_EQ(peer.size(), 1u);
    QStringList parts = q().split(QLatin1Char(','));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_NEAR(parts[0].toDouble(), peer[0].second, 1e-9);
    EXPECT_NEAR(parts[1].toDouble(), peer[0].first, 1e-9);

    ScriptedDialogs d;
    MainWindow wm;
    // A second window in Web Mercator, checked against the peer converting from EPSG 3857 to 4326.
    select(probe(wm).cb_coord_system(), kWm);
    put_row(wm, 0, QStringLiteral("-11035000"), QStringLiteral("2206000"));
    catcher.urls.clear();
    probe(wm).trigger("Abrir en Google Maps");
    peer = cs2cs(3857, 4326, {{-11035000, 2206000}});
    ASSERT_EQ(catcher.urls.size(), 1);
    parts = q().split(QLatin1Char(','));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_NEAR(parts[0].toDouble(), peer[0].second, 1e-9);
    EXPECT_NEAR(parts[1].toDouble(), peer[0].first, 1e-9);
}

TEST_F(MapsTest, WarningsAndErrorsOpenNothing) {
    struct Case {
        const char* name;
        QString system;
        std::vector<std::pair<QString, QString>> rows;  // none: the table has no rows at all
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };
    // Three ways to open nothing: an empty table, rows none of which read, and a non-number among
    // readable rows. The last is an error instead of a warning.
    const std::vector<Case> cases = {
        {"no rows", kUtm, {}, QMessageBox::Warning, "Sin Coordenadas",
         "No hay coordenadas en la tabla para abrir en Google Maps."},
        {"only invalid dms and half rows", kDms, {{"abc", "19°25'57.36\"N"}, {"99°07'59.52\"W", ""}},
         QMessageBox::Warning, "Sin Coordenadas Válidas",
         "No se encontraron coordenadas válidas para abrir en Google Maps."},
        {"abc among valid degree rows", kDd, {{"-99.1", "19.4"}, {"abc", "19.4"}, {"-99.2", "19.5"}},
         QMessageBox::Critical, "Error",
         "No se pudo abrir Google Maps.\n\nAsegúrese de que las coordenadas sean válidas.\n\n"
         "Error: no es un número: 'abc'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs d;
        MainWindow fresh;
        catcher.urls.clear();
        select(probe(fresh).cb_coord_system(), c.system);
        // Resets the model to no rows at all, not even the empty row the table normally keeps,
        // while keeping the current system and zone.
        if (c.rows.empty()) probe(fresh).table_rows()->reset({}, probe(fresh).table_model().system(), probe(fresh).table_model().zone());
        for (std::size_t r = 0; r < c.rows.size(); ++r) put_row(fresh, int(r), c.rows[r].first, c.rows[r].second);
        probe(fresh).trigger("Abrir en Google Maps");
        EXPECT_TRUE(catcher.urls.isEmpty());
        ASSERT_EQ(d.messages.size(), 1);
        EXPECT_EQ(d.messages[0].icon, c.icon);
        EXPECT_EQ(d.messages[0].title, c.title);
        EXPECT_EQ(d.messages[0].text, c.text);
    }
    // Only the third case logs an error, and the log line carries the reading error's text.
    EXPECT_TRUE(log_text().contains(
        QStringLiteral("ERROR - Error opening Google Maps: no es un número: 'abc'")));
}

// Without a browser for the address (the offscreen platform opens none), the user is
// told and given the address, and the log does not claim it was opened.
TEST_F(MapsTest, NoBrowserShowsTheAddressAndLogsTheFailure) {
    // With the fixture's handler gone, catcher receives nothing and the open fails.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    select(probe(w).cb_coord_system(), kDd);
    put_row(w, 0, QStringLiteral("-99.1332"), QStringLiteral("19.4326"));
    probe(w).trigger("Abrir en Google Maps");
    // The query keeps the four typed decimals, with latitude first.
    const QString address =
        QStringLiteral("https://%1/maps?q=19.4326,-99.1332").arg(terravant::constants::GOOGLE_MAPS_HOST);
    ASSERT_EQ(dialogs.messages.size(), 1) << log_text().toStdString();
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Google Maps"));
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("No se pudo abrir el navegador del sistema.<br><br>"
                                                       "Copie esta dirección en su navegador:<br>") +
                                            address);
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("No se pudo abrir Google Maps"));
    EXPECT_TRUE(
        log_text().contains(QStringLiteral("ERROR - Could not open Google Maps: no browser accepted ") + address))
        << log_text().toStdString();
    // No success line is logged next to the error.
    EXPECT_FALSE(log_text().contains(QStringLiteral("Opened Google Maps")));
    EXPECT_TRUE(catcher.urls.isEmpty());
}

#include "test_reports.moc"
