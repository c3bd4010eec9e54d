// How files read for "Importar" and "Abrir" become a plan of rows, boxes and questions,
// on the real readers and fixtures.
#include "app/import_plan.h"
#include "app_helpers.h"
#include "core/exceptions.h"

using namespace terravant;
using app::CrsAnswer;
using app::ImportPlan;
using app::ZoneAnswer;
using core::UtmZone;
using utils::CoordinateSystemType;
using test::fixture;

namespace {

// Short names for the four systems the cases use, so each row of a case table fits on one line.
constexpr auto UTM = CoordinateSystemType::UTM;
constexpr auto DD = CoordinateSystemType::GEOGRAPHIC_DD;
constexpr auto DMS = CoordinateSystemType::GEOGRAPHIC_DMS;
constexpr auto WM = CoordinateSystemType::WEB_MERCATOR;
// Zone 14 north: the second field is true for the southern hemisphere, as k19S for Santiago and
// the "Norte"/"Sur" check in the KML test show.
const UtmZone k14N{14, false};

// Questions asked, and the answers scripted for them.
struct Asked {
    // Both answers default to Cancel, so a question that a case did not script stops the plan
    // instead of going on.
    ZoneAnswer zone_answer = ZoneAnswer::Cancel;
    CrsAnswer crs_answer = CrsAnswer::Cancel;
    // Each zone question is stored as (zone of the data, zone of the boxes), in the order the
    // callback receives them, so a case can check both.
    std::vector<std::pair<UtmZone, UtmZone>> zones;  // (data, boxes)
    QStringList crs;

    // The callback captures this, so the Asked must outlive the plan call; each test keeps it on
    // the stack until the plan is checked.
    app::AskZone ask_zone() {
        return [this](const UtmZone& data, const UtmZone& boxes) {
            zones.emplace_back(data, boxes);
            return zone_answer;
        };
    }
    // Records each label the CRS question shows and answers with the scripted crs_answer, so a
    // case can count how often the file's system was asked about.
    app::AskCrs ask_crs() {
        return [this](const QString& label) {
            crs << label;
            return crs_answer;
        };
    }
};

}  // namespace

TEST(ImportPlanCsv, RowsInTheTableSystemAndTheFileNamed) {
    const QString path = fixture("csv/export_utm.csv");
    // The table is UTM with boxes at 14N, the system this CSV is written in, so the plan fills
    // rows without asking anything.
    const ImportPlan plan = app::plan_csv(io::read(path), path, UTM, k14N);
    ASSERT_EQ(plan.layout.rows.size(), 3u);
    // X keeps the file's text, here with two decimals, rather than a reformatted number.
    EXPECT_EQ(plan.layout.rows[1].x, QStringLiteral("500100.50"));
    EXPECT_EQ(plan.success_title, QStringLiteral("Importación CSV Exitosa"));
    // The count is the number of rows, and only the base name of the path appears in the text.
    EXPECT_EQ(plan.success_text, QStringLiteral("3 puntos importados desde export_utm.csv."));
    // A CSV read in the table's own system neither switches the table nor moves the boxes, so both
    // optionals stay empty.
    EXPECT_FALSE(plan.switch_to);
    EXPECT_FALSE(plan.zone_boxes);

    // Degrees with signs in a UTM table: nothing usable, and the file is named.
    const QString dms = fixture("csv/export_dms.csv");
    // The DMS file read into a UTM table gives no usable rows, so plan_csv throws
    // InsufficientDataError instead of returning an empty plan, and its text carries the full path
    // after "Archivo: ".
    try {
        app::plan_csv(io::read(dms), dms, UTM, k14N);
        FAIL() << "no rows should fail";
    } catch (const core::InsufficientDataError& e) {
        EXPECT_TRUE(e.to_string().contains(QStringLiteral("Archivo: ") + dms)) << e.to_string().toStdString();
    }
}

TEST(ImportPlanKml, ZoneOfTheDataByTableStateAndAnswer) {
    const QString path = fixture("kml/plain.kml");  // Santiago: 19 Sur
    const io::ReadResult read = io::read(path);
    const UtmZone k19S{19, true};
    // planned: a plan comes back; asked: one zone question is put; boxes: the zone the boxes move
    // to, if any; import_zone: the zone the rows are written in.
    struct Case {
        const char* name;
        app::TableState table;
        ZoneAnswer answer;
        bool planned;
        bool asked;
        std::optional<UtmZone> boxes;
        bool zone_of_the_data;
        int import_zone;
    };
    // Traced: an empty UTM table takes 19S silently; with rows, UseData moves the boxes to 19S,
    // Keep writes in 14N, Cancel gives no plan; boxes already on 19S or a degrees table ask
    // nothing.
    const std::vector<Case> cases = {
        {"empty UTM table", {UTM, k14N, false}, ZoneAnswer::Cancel, true, false, k19S, true, 19},
        {"rows present, use the data's", {UTM, k14N, true}, ZoneAnswer::UseData, true, true, k19S, false, 19},
        {"rows present, keep the boxes", {UTM, k14N, true}, ZoneAnswer::Keep, true, true, std::nullopt, false, 14},
        {"rows present, cancel", {UTM, k14N, true}, ZoneAnswer::Cancel, false, true, std::nullopt, false, 0},
        {"boxes already in the data's zone", {UTM, k19S, true}, ZoneAnswer::Cancel, true, false, std::nullopt, false, 19},
        {"degrees need no zone", {DD, k14N, true}, ZoneAnswer::Cancel, true, false, std::nullopt, false, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asked asked;
        asked.zone_answer = c.answer;
        // plan_kml returns nullopt only when the answer cancels, so planned is false in the Cancel
        // case alone.
        const std::optional<ImportPlan> plan = app::plan_kml(read, path, c.table, asked.ask_zone());
        EXPECT_EQ(asked.zones.size(), c.asked ? 1u : 0u);
        if (c.asked && !asked.zones.empty()) {
            // The question offers the data's zone first and the table's current boxes second.
            EXPECT_EQ(asked.zones[0], std::make_pair(k19S, c.table.boxes));
        }
        ASSERT_EQ(plan.has_value(), c.planned);
        if (!plan) continue;
        EXPECT_EQ(plan->zone_boxes, c.boxes);
        EXPECT_EQ(plan->zone_of_the_data, c.zone_of_the_data);
        EXPECT_EQ(plan->import_zone, c.import_zone);
        // Only the Keep case imports in zone 14, so it alone expects "Norte"; all others import in
        // 19 south.
        EXPECT_EQ(plan->import_hemisphere, c.import_zone == 14 ? QStringLiteral("Norte") : QStringLiteral("Sur"));
        // plain.kml gives two rows while the success text counts one geometry, so rows and
        // geometries are counted apart.
        ASSERT_EQ(plan->layout.rows.size(), 2u);
        EXPECT_EQ(plan->success_title, QStringLiteral("Importación KML Exitosa"));
        EXPECT_TRUE(plan->success_text.startsWith(QStringLiteral("1 geometrías importadas desde plain.kml.\n")));
    }
}

TEST(ImportPlanShapefile, AnotherSystemAsksAndCambiarSwitchesTheTable) {
    struct Case {
        const char* file;
        app::TableState table;
        CrsAnswer answer;
        bool crs_asked;
        bool planned;
        std::optional<CoordinateSystemType> switch_to;
        std::optional<UtmZone> boxes;
    };
    const UtmZone k18S{18, true};
    // The cases: same zone writes as stored; another zone plus Cancel gives no plan; Switch moves
    // the boxes to 18S, and from a degrees table also switches to UTM; Convert in an empty UTM
    // table takes 18S; Switch on EPSG 3857 and 4326 files switches to WM and DD.
    const std::vector<Case> cases = {
        // Stored in the very zone the table shows: written as stored, nothing asked.
        {"shp/lote_32718.shp", {UTM, k18S, true}, CrsAnswer::Cancel, false, true, std::nullopt, std::nullopt},
        {"shp/lote_32718.shp", {UTM, k14N, true}, CrsAnswer::Cancel, true, false, std::nullopt, std::nullopt},
        // "Cambiar" to a UTM file: the boxes take its zone, the table stays UTM.
        {"shp/lote_32718.shp", {UTM, k14N, true}, CrsAnswer::Switch, true, true, std::nullopt, k18S},
        {"shp/lote_32718.shp", {DD, k14N, true}, CrsAnswer::Switch, true, true, UTM, k18S},
        // "Convertir" in an empty UTM table: the data's zone without a second question.
        {"shp/lote_32718.shp", {UTM, k14N, false}, CrsAnswer::Convert, true, true, std::nullopt, k18S},
        {"shp/lines_3857.shp", {UTM, k14N, false}, CrsAnswer::Switch, true, true, WM, std::nullopt},
        {"shp/points_4326.shp", {WM, k14N, false}, CrsAnswer::Switch, true, true, DD, std::nullopt},
    };
    for (const Case& c : cases) {
        // The same file appears in several cases, so the trace adds the answer as its integer
        // value and the table's system name to tell them apart.
        SCOPED_TRACE(std::string(c.file) + " answer " + std::to_string(int(c.answer)) + " system " +
                     utils::coordinate_system_name(c.table.system).toStdString());
        const QString path = fixture(c.file);
        const io::ReadResult read = io::read(path);
        Asked asked;
        asked.crs_answer = c.answer;
        asked.zone_answer = ZoneAnswer::Cancel;  // a zone question would cancel
        const std::optional<ImportPlan> plan =
            app::plan_shapefile(read, path, c.table, QStringLiteral("la tabla"), asked.ask_crs(), asked.ask_zone());
        EXPECT_EQ(asked.crs.size(), c.crs_asked ? 1 : 0);
        EXPECT_TRUE(asked.zones.empty());
        ASSERT_EQ(plan.has_value(), c.planned);
        if (!plan) continue;
        EXPECT_EQ(plan->switch_to, c.switch_to);
        EXPECT_EQ(plan->zone_boxes, c.boxes);
        EXPECT_FALSE(plan->layout.rows.empty());
        EXPECT_EQ(plan->success_title, QStringLiteral("Importación Shapefile Exitosa"));
    }
}

TEST(ImportPlanProject, TheSavedTableComesBackOrIsRefused) {
    core::ProjectData project;
    // The system is kept as its display text and read back as DD; text that names no known system,
    // like "Lambert", throws InvalidCoordinateSystemError.
    project.system = QStringLiteral("Geographic (Decimal Degrees)");
    project.zone = 18;
    project.hemisphere = QStringLiteral("Sur");
    project.poligono = true;
    project.rows = {{QStringLiteral("1"), QStringLiteral("-77.03"), QStringLiteral("-12.05")}};
    // The folder of the path plays no part; only its base name appears in the success text.
    const ImportPlan plan = app::plan_from_project(project, QStringLiteral("/datos/lote.kml"));
    EXPECT_EQ(plan.switch_to, DD);
    EXPECT_EQ(plan.zone_boxes, (UtmZone{18, true}));
    EXPECT_EQ(plan.import_hemisphere, QStringLiteral("Sur"));
    // poligono = true comes back as the third check, and the other two checks are false.
    EXPECT_EQ(plan.layout.checks, (importers::GeometryChecks{false, false, true}));
    ASSERT_EQ(plan.layout.rows.size(), 1u);
    EXPECT_EQ(plan.layout.rows[0].y, QStringLiteral("-12.05"));
    EXPECT_EQ(plan.success_text, QStringLiteral("Proyecto abierto: 1 filas desde lote.kml."));

    // Each bad copy differs from the good project in one field only, so each throw can come only
    // from that field: zone 61 and hemisphere "Este" throw ZoneHemisphereError.
    core::ProjectData bad_zone = project;
    bad_zone.zone = 61;
    EXPECT_THROW(app::plan_from_project(bad_zone, QStringLiteral("x.kml")), core::ZoneHemisphereError);
    core::ProjectData bad_hemisphere = project;
    bad_hemisphere.hemisphere = QStringLiteral("Este");
    EXPECT_THROW(app::plan_from_project(bad_hemisphere, QStringLiteral("x.kml")), core::ZoneHemisphereError);
    core::ProjectData bad_system = project;
    bad_system.system = QStringLiteral("Lambert");
    EXPECT_THROW(app::plan_from_project(bad_system, QStringLiteral("x.kml")), core::InvalidCoordinateSystemError);
}

TEST(ImportPlanCsvSystem, TheTextsSayTheirSystem) {
    struct Case {
        const char* name;
        std::vector<importers::CsvRow> rows;
        CoordinateSystemType current;
        CoordinateSystemType expected;
    };
    auto row = [](const char* x, const char* y) {
        importers::CsvRow r;
        r.x_text = QString::fromUtf8(x);
        r.y_text = QString::fromUtf8(y);
        return r;
    };
    // Degree signs give DMS; numbers within ±180/±90 give DD even beside an unreadable row; metres
    // keep a UTM or WM table's system but give UTM in a degrees table; nothing readable falls back
    // to UTM.
    const std::vector<Case> cases = {
        {"degree signs", {row("99°07'59.52\"W", "19°25'57.36\"N")}, UTM, DMS},
        {"within ±180 and ±90", {row("-99.13", "19.43"), row("abc", "1")}, UTM, DD},
        {"metres", {row("500000", "2000000")}, UTM, UTM},
        {"metres in a Web Mercator table", {row("-8245000", "524000")}, WM, WM},
        {"metres in a degrees table", {row("500000", "2000000")}, DD, UTM},
        {"nothing readable", {row("abc", "def")}, DD, UTM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::csv_system(c.rows, c.current), c.expected);
    }
}

TEST(ImportPlanNames, TheProjectNameAfterImportAndOpen) {
    // Not yet named: the file's base name replaces "viejo", and the space in "lote 3" stays.
    EXPECT_EQ(app::name_after_import(QStringLiteral("/d/lote 3.kml"), false, QStringLiteral("viejo")),
              QStringLiteral("lote 3"));
    // A name already chosen ("mío") is kept, so nullopt means leave it; a blank name counts as no
    // name, and only the last extension is dropped ("lote.tar").
    EXPECT_EQ(app::name_after_import(QStringLiteral("/d/lote.kml"), true, QStringLiteral("mío")), std::nullopt);
    EXPECT_EQ(app::name_after_import(QStringLiteral("/d/lote.kml"), true, QStringLiteral("  ")), QStringLiteral("lote"));
    EXPECT_EQ(app::name_after_import(QStringLiteral("/d/lote.tar.csv"), false, {}), QStringLiteral("lote.tar"));

    // For a shapefile the "_polygons" ending is dropped from the name as well as the extension.
    EXPECT_EQ(app::name_of_opened(QStringLiteral("/d/obra_polygons.shp"), io::FormatId::Shapefile),
              QStringLiteral("obra"));
    EXPECT_EQ(app::name_of_opened(QStringLiteral("/d/obra.kmz"), io::FormatId::Kmz), QStringLiteral("obra"));
}
