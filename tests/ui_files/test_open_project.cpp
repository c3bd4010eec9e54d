// "Abrir": a file saved by the program opens back to the very table it was saved from,
// and becomes the project that "Guardar" writes back to.
#include <QApplication>
#include <QToolBar>
#include <map>

#include "io/registry.h"

#include "files_window.h"

namespace terravant::test {
namespace {

using OpenCommand = FilesWindowTest;

struct TableState {
    QList<QStringList> rows;  // ID, X, Y of every row, the trailing one included
    QString system, zone, hemisphere;
    bool punto = false, polilinea = false, poligono = false;
    friend bool operator==(const TableState&, const TableState&) = default;
};

std::ostream& operator<<(std::ostream& os, const TableState& t) {
    os << t.system.toStdString() << " " << t.zone.toStdString() << " " << t.hemisphere.toStdString() << " boxes "
       << t.punto << t.polilinea << t.poligono << "\n";
    for (const QStringList& r : t.rows) os << r.join(QStringLiteral(" | ")).toStdString() << "\n";
    return os;
}

TableState state_of(ui::MainWindow& w) {
    TableState t;
    for (int r = 0; r < probe(w).table()->rowCount(); ++r) t.rows.append({cell(w, r, 0), cell(w, r, 1), cell(w, r, 2)});
    t.system = probe(w).cb_coord_system()->currentText();
    t.zone = probe(w).cb_zona()->currentText();
    t.hemisphere = probe(w).cb_hemisferio()->currentText();
    t.punto = probe(w).chk_punto()->isChecked();
    t.polilinea = probe(w).chk_polilinea()->isChecked();
    t.poligono = probe(w).chk_poligono()->isChecked();
    return t;
}

void set_state(ui::MainWindow& w, const TableState& t) {
    {
        const QSignalBlocker a(probe(w).cb_coord_system()), b(probe(w).cb_zona()), c(probe(w).cb_hemisferio());
        probe(w).cb_coord_system()->setCurrentText(t.system);
        probe(w).cb_zona()->setCurrentText(t.zone);
        probe(w).cb_hemisferio()->setCurrentText(t.hemisphere);
    }
    probe(w).chk_punto()->setChecked(t.punto);
    probe(w).chk_polilinea()->setChecked(t.polilinea);
    probe(w).chk_poligono()->setChecked(t.poligono);
    probe(w).load_rows(t.rows);
}

// A parcel of seven named vertices typed in UTM 18 Sur, and one typed in DMS.
const TableState kNamedUtm{
    {{"V-01", "281234.56", "8663210.12"}, {"V-02", "281300.01", "8663250.99"}, {"V-03", "281410.50", "8663100.25"},
     {"V-04", "281395", "8663020.7"},     {"V-05", "281320.33", "8662990.00"}, {"V-06", "281250.12", "8663050.48"},
     {"V-07", "281201.90", "8663120.31"}, {"8", "", ""}},
    "UTM", "18", "Sur", true, false, true};
const TableState kDms{{{"1", "77°02'34.05\"W", "12°02'46.95\"S"},
                       {"2", "77°02'30.11\"W", "12°02'45.02\"S"},
                       {"3", "77°02'28.90\"W", "12°02'49.73\"S"},
                       {"4", "", ""}},
                      "Geographic (DMS)", "18", "Sur", false, false, true};

QString opened_path(const QString& dir, const QString& format) {
    if (format == QLatin1String(".shp")) return QDir(dir).filePath(QStringLiteral("parcela_polygons.shp"));
    return QDir(dir).filePath(QStringLiteral("parcela") + format);
}

TEST_F(OpenCommand, ASavedTableOpensBackAsItWasTyped) {
    for (const TableState& typed : {kNamedUtm, kDms}) {
        for (const QString format : {".kml", ".kmz", ".shp", ".csv"}) {
            SCOPED_TRACE(typed.system.toStdString() + " " + format.toStdString());
            QTemporaryDir dir;
            set_state(win(), typed);
            ASSERT_EQ(state_of(win()), typed);
            probe(win()).le_nombre()->setText(QStringLiteral("parcela"));
            probe(win()).cb_format()->setCurrentText(format);
            save_into(dir.path());
            ASSERT_TRUE(said_success()) << dialogs.titles().join(QLatin1Char(',')).toStdString();

            // Another project in between, in other boxes.
            probe(win()).new_project();
            const TableState other{{{"1", "", ""}}, QStringLiteral("Geographic (Decimal Degrees)"), "17", "Norte", false, true, false};
            set_state(win(), other);
            probe(win()).undo_stack()->clear();

            dialogs.messages.clear();
            dialogs.file_answers.enqueue(opened_path(dir.path(), format));
            probe(win()).trigger("Abrir");
            EXPECT_TRUE(dialogs.errors.isEmpty());
            EXPECT_EQ(state_of(win()), typed);
            EXPECT_EQ(probe(win()).le_nombre()->text(), QStringLiteral("parcela"));
            EXPECT_EQ(probe(win()).cb_format()->currentText(), format);
            EXPECT_EQ(probe(win()).undo_stack()->count(), 0);
            EXPECT_TRUE(probe(win()).undo_stack()->isClean());

            // "Guardar" writes back beside the opened file, asking before it replaces it.
            const QString main_file = format == QLatin1String(".shp") ? QStringLiteral("parcela_polygons.shp")
                                                                      : QStringLiteral("parcela") + format;
            const QByteArray before = read_bytes(QDir(dir.path()).filePath(main_file));
            const qsizetype requests = dialogs.file_requests.size();
            dialogs.messages.clear();
            dialogs.answers.enqueue(QMessageBox::Yes);
            probe(win()).trigger("Guardar");
            EXPECT_EQ(dialogs.file_requests.size(), requests) << "no folder is asked for";
            ASSERT_GE(dialogs.messages.size(), 2);
            EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Reemplazar archivo"));
            EXPECT_TRUE(said_success());
            if (format != QLatin1String(".kmz")) {  // a zip holds its time of writing
                EXPECT_EQ(read_bytes(QDir(dir.path()).filePath(main_file)), before);
            }
        }
    }
}

TEST_F(OpenCommand, AFileChangedByAnotherProgramOpensAsAnImport) {
    set_state(win(), kNamedUtm);
    probe(win()).le_nombre()->setText(QStringLiteral("parcela"));
    save_into(folder.path());
    // Another program moves a vertex: the table carried in the file no longer describes it.
    QByteArray kml = read_bytes(path(QStringLiteral("parcela.kml")));
    const qsizetype at = kml.indexOf("<coordinates>", kml.indexOf("<Polygon>")) + 13;
    ASSERT_GT(at, 13);
    kml.replace(at, 3, "-78");
    write_bytes(path(QStringLiteral("parcela.kml")), kml);

    probe(win()).new_project();
    dialogs.file_answers.enqueue(path(QStringLiteral("parcela.kml")));
    probe(win()).trigger("Abrir");
    EXPECT_TRUE(dialogs.errors.isEmpty());
    // Read as an import: the named points are rows of their own, the polygon a feature.
    const TableState opened = state_of(win());
    ASSERT_GE(opened.rows.size(), 15);
    EXPECT_EQ(opened.rows[0][0], QStringLiteral("V-01"));
    EXPECT_EQ(opened.rows[7][0], QStringLiteral("8.1"));
    EXPECT_EQ(opened.rows[13][0], QStringLiteral("8.7"));
}

// A Google Earth file with a lot, a path and a boundary mark: each feature keeps its kind
// through open and save, however many boxes that ticks.
TEST_F(OpenCommand, LinesAndPolygonsKeepTheirKindThroughOpenAndSave) {
    const QByteArray kml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
        "<Placemark><name>Lote A</name><Polygon><outerBoundaryIs><LinearRing><coordinates>"
        "-77.0430,-12.0460,0 -77.0420,-12.0460,0 -77.0420,-12.0450,0 -77.0430,-12.0450,0 -77.0430,-12.0460,0"
        "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>"
        "<Placemark><name>Camino</name><LineString><coordinates>"
        "-77.0440,-12.0470 -77.0435,-12.0455 -77.0425,-12.0445</coordinates></LineString></Placemark>"
        "<Placemark><name>Hito 1</name><Point><coordinates>-77.0430,-12.0460</coordinates></Point></Placemark>"
        "</Document></kml>\n";
    write_bytes(path(QStringLiteral("campo.kml")), kml);
    probe(win()).new_project();
    dialogs.file_answers.enqueue(path(QStringLiteral("campo.kml")));
    probe(win()).trigger("Abrir");
    ASSERT_TRUE(dialogs.errors.isEmpty());
    EXPECT_TRUE(probe(win()).chk_punto()->isChecked() && probe(win()).chk_polilinea()->isChecked() && probe(win()).chk_poligono()->isChecked());

    auto kinds_of = [](const std::vector<core::Feature>& features) {
        std::map<QString, std::vector<core::GeometryKind>> out;
        for (const core::Feature& f : features) out[f.name].push_back(f.type);
        return out;
    };
    const std::map<QString, std::vector<core::GeometryKind>> expected{
        {QStringLiteral("Lote A"), {core::GeometryKind::Polygon}},
        {QStringLiteral("Camino"), {core::GeometryKind::Polyline}},
        {QStringLiteral("Hito 1"), {core::GeometryKind::Point}}};
    ASSERT_TRUE(probe(win()).shown_features().has_value());
    EXPECT_EQ(kinds_of(probe(win()).shown_features()->get_features()), expected);

    // Saved under another name beside it and opened again: still one feature of each kind.
    probe(win()).le_nombre()->setText(QStringLiteral("campo2"));
    probe(win()).trigger("Guardar");
    ASSERT_TRUE(said_success());
    EXPECT_EQ(kinds_of(io::read(path(QStringLiteral("campo2.kml"))).features), expected);
    probe(win()).new_project();
    dialogs.file_answers.enqueue(path(QStringLiteral("campo2.kml")));
    probe(win()).trigger("Abrir");
    EXPECT_EQ(kinds_of(probe(win()).shown_features()->get_features()), expected);

    // The kinds are part of the import's undo step.
    probe(win()).new_project();
    dialogs.file_answers.enqueue(path(QStringLiteral("campo.kml")));
    probe(win()).trigger("Importar");
    EXPECT_EQ(kinds_of(probe(win()).shown_features()->get_features()), expected);
    probe(win()).undo_stack()->undo();
    EXPECT_TRUE(probe(win()).state()._feature_kinds.empty());
    probe(win()).undo_stack()->redo();
    EXPECT_EQ(kinds_of(probe(win()).shown_features()->get_features()), expected);

    // A feature whose box is unticked is drawn as the ticked boxes say.
    probe(win()).chk_polilinea()->setChecked(false);
    EXPECT_EQ(kinds_of(probe(win()).shown_features()->get_features())[QStringLiteral("Camino")],
              std::vector<core::GeometryKind>{core::GeometryKind::Polygon});
}

// A CSV whose rows another program changed opens as an import: the text beside it no
// longer describes it.
TEST_F(OpenCommand, ACsvChangedByAnotherProgramOpensAsAnImport) {
    set_state(win(), kNamedUtm);
    probe(win()).le_nombre()->setText(QStringLiteral("parcela"));
    probe(win()).cb_format()->setCurrentText(QStringLiteral(".csv"));
    save_into(folder.path());
    ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("parcela.csv.terravant.json"))));
    QByteArray csv = read_bytes(path(QStringLiteral("parcela.csv")));
    csv.replace("281300.01", "281300.02");
    write_bytes(path(QStringLiteral("parcela.csv")), csv);

    probe(win()).new_project();
    set_state(win(), {{{"1", "", ""}}, QStringLiteral("UTM"), "17", "Norte", false, true, false});
    dialogs.file_answers.enqueue(path(QStringLiteral("parcela.csv")));
    probe(win()).trigger("Abrir");
    EXPECT_TRUE(dialogs.errors.isEmpty());
    const TableState opened = state_of(win());
    EXPECT_EQ(opened.zone, QStringLiteral("17"));  // not the boxes it was saved with
    ASSERT_GE(opened.rows.size(), 7);
    EXPECT_EQ(opened.rows[1][1], QStringLiteral("281300.02"));
}

}  // namespace
}  // namespace terravant::test
