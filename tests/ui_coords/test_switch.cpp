// Switching the table's coordinate system: conversion against cs2cs, the per-system
// caches and when they must be dropped, row and whole failures, the zone warning.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QAbstractButton>
#include <QRegularExpression>
#include <QTest>
#include <QUndoStack>
#include <cmath>

#include "helpers.h"
#include "ui/validation_delegate.h"

using namespace coords_test;
using terravant::test::ScriptedDialogs;

namespace {

class SwitchTest : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    MainWindow w;

    // Converting out of UTM, zone 14 Norte, two full rows and one with X only.
    void fill_utm() {
        select(probe(w).cb_zona(), QStringLiteral("14"));
        put_row(w, 0, QStringLiteral("500000"), QStringLiteral("2000000"));
        put_row(w, 1, QStringLiteral(" 500123.456"), QStringLiteral("2100000.5 "));
        put_row(w, 2, QStringLiteral("500000"), QString());
    }
};

bool hidden_zone_controls(MainWindow& w) {
    return probe(w).lbl_zona()->isHidden() && probe(w).cb_zona()->isHidden() && probe(w).lbl_hemisferio()->isHidden() &&
           probe(w).cb_hemisferio()->isHidden();
}

bool shown_zone_controls(MainWindow& w) {
    return !probe(w).lbl_zona()->isHidden() && !probe(w).cb_zona()->isHidden() && !probe(w).lbl_hemisferio()->isHidden() &&
           !probe(w).cb_hemisferio()->isHidden();
}

// Answers the zone question, run through the dialogs' exec(), with the button whose text
// starts with `prefix` ("" closes the box); `seen` gets each box's text and buttons.
void answer_zone_question(ScriptedDialogs& dialogs, QStringList& seen, const QString& prefix) {
    dialogs.on_exec = [&seen, prefix](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (!box) return int(QDialog::Rejected);
        QStringList buttons;
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        seen << box->windowTitle() + QStringLiteral(" | ") + box->text() + QStringLiteral(" | ") + buttons.join(QLatin1Char('/'));
        for (QAbstractButton* b : box->buttons())
            if (!prefix.isEmpty() && b->text().startsWith(prefix)) {
                b->click();
                break;
            }
        return int(QDialog::Accepted);
    };
}

void expect_number_text(const QString& text, double expected, int decimals, double tolerance) {
    static const QRegularExpression form(QStringLiteral("^-?\\d+\\.(\\d+)$"));
    const auto match = form.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_EQ(match.captured(1).size(), decimals) << text.toStdString();
    EXPECT_NEAR(text.toDouble(), expected, tolerance) << text.toStdString();
}

}  // namespace

TEST_F(SwitchTest, UtmToDegreesAndBackGivesTheTypedTexts) {
    fill_utm();
    const auto before = xy_texts(w);

    testing::internal::CaptureStdout();
    select(probe(w).cb_coord_system(), kDd);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());

    const auto peer = cs2cs(32614, 4326, {{500000, 2000000}, {500123.456, 2100000.5}});
    ASSERT_EQ(peer.size(), 2u);
    for (int r = 0; r < 2; ++r) {
        expect_number_text(cell(w, r, 1), peer[r].first, 6, 1.5e-6);
        expect_number_text(cell(w, r, 2), peer[r].second, 6, 1.5e-6);
    }
    EXPECT_EQ(cell(w, 2, 1), QStringLiteral("500000"));  // X only: neither converted nor cached
    EXPECT_EQ(header_labels(w), QStringList({"ID", "Longitud", "Latitud"}));
    EXPECT_TRUE(hidden_zone_controls(w));
    EXPECT_EQ(probe(w).coord_validator()->current_coord_system, kDd);
    EXPECT_EQ(probe(w).state()._prev_coord_system, kDd);

    const QStringList expected_lines = {
        "[DEBUG] System change: UTM -> Geographic (Decimal Degrees)",
        "[DEBUG] Converting 2 coordinates from 'UTM' to 'Geographic (Decimal Degrees)'"};
    qsizetype at = 0;
    for (const QString& line : expected_lines) {
        at = out.indexOf(line + QLatin1Char('\n'), at);
        EXPECT_GE(at, 0) << line.toStdString() << "\nin:\n" << out.toStdString();
    }

    testing::internal::CaptureStdout();
    select(probe(w).cb_coord_system(), kUtm);
    const QString back = QString::fromStdString(testing::internal::GetCapturedStdout());
    // The rows were typed in UTM: they come back exactly as typed, without PROJ.
    EXPECT_EQ(xy_texts(w), before);
    EXPECT_TRUE(back.contains("[DEBUG] System change: Geographic (Decimal Degrees) -> UTM\n")) << back.toStdString();
    EXPECT_FALSE(back.contains("Converting"));
    EXPECT_EQ(header_labels(w), QStringList({"ID", "Este (X)", "Norte (Y)"}));
    EXPECT_TRUE(shown_zone_controls(w));
}

TEST_F(SwitchTest, DegreesToDmsWritesTheWrittenForm) {
    select(probe(w).cb_coord_system(), kDd);  // empty table: nothing to convert
    put_row(w, 0, QStringLiteral("-99.1332"), QStringLiteral("19.4326"));
    put_row(w, 1, QStringLiteral("0"), QStringLiteral("-0.5"));
    select(probe(w).cb_coord_system(), kDms);
    EXPECT_EQ(cell(w, 0, 1), QStringLiteral("99°07'59.52\"W"));
    EXPECT_EQ(cell(w, 0, 2), QStringLiteral("19°25'57.36\"N"));
    EXPECT_EQ(cell(w, 1, 1), QStringLiteral("0°00'00.00\"E"));
    EXPECT_EQ(cell(w, 1, 2), QStringLiteral("0°30'00.00\"S"));
    EXPECT_EQ(header_labels(w), QStringList({"ID", "Longitud (DMS)", "Latitud (DMS)"}));
    EXPECT_TRUE(hidden_zone_controls(w));

    // Back in degrees the rows show what was typed there, not a text made from the DMS.
    select(probe(w).cb_coord_system(), kDd);
    EXPECT_EQ(header_labels(w), QStringList({"ID", "Longitud", "Latitud"}));
    EXPECT_EQ(cell(w, 0, 1), QStringLiteral("-99.1332"));
    EXPECT_EQ(cell(w, 0, 2), QStringLiteral("19.4326"));

    // A row typed in DMS reads into degrees in the six-decimal form.
    select(probe(w).cb_coord_system(), kDms);
    // Committing the text a cell already shows changes nothing: the row is cleared first.
    put_row(w, 0, QString(), QString());
    put_row(w, 0, QStringLiteral("99°07'59.52\"W"), QStringLiteral("19°25'57.36\"N"));
    select(probe(w).cb_coord_system(), kDd);
    EXPECT_EQ(cell(w, 0, 1), QStringLiteral("-99.133200"));
    EXPECT_EQ(cell(w, 0, 2), QStringLiteral("19.432600"));
}

// Degrees written in UTM or Web Mercator match cs2cs; a switch to UTM from a zone far from
// the data asks first, and the zone the user takes is the one the boxes show.
TEST(SwitchTargets, DegreesToProjectedSystemsMatchCs2cs) {
    struct Case {
        const char* name;
        QString system;
        std::vector<std::pair<double, double>> points;
        int epsg;
        QString zone, hemisphere;
        QStringList headers;
    };
    const std::vector<Case> cases = {
        {"Mexico City", kUtm, {{-99.1332, 19.4326}, {-99.12, 19.44}}, 32614, "14", "Norte", {"ID", "Este (X)", "Norte (Y)"}},
        {"Lima", kUtm, {{-77.0428, -12.0464}, {-77.03, -12.05}}, 32718, "18", "Sur", {"ID", "Este (X)", "Norte (Y)"}},
        {"Madrid", kUtm, {{-3.7038, 40.4168}, {-3.70, 40.42}}, 32630, "30", "Norte", {"ID", "Este (X)", "Norte (Y)"}},
        {"Web Mercator", kWm, {{-99.1332, 19.4326}, {-75.5, -10.25}}, 3857, "", "", {"ID", "X (metros)", "Y (metros)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        MainWindow w;
        select(probe(w).cb_zona(), QStringLiteral("1"));  // far from every case: must not be used
        select(probe(w).cb_coord_system(), kDd);
        for (int r = 0; r < 2; ++r)
            put_row(w, r, QString::number(c.points[r].first), QString::number(c.points[r].second));
        // Zone 1 cannot hold these eastings: the user is asked, and takes the data's zone.
        QStringList seen;
        answer_zone_question(dialogs, seen, QStringLiteral("Usar"));
        select(probe(w).cb_coord_system(), c.system);
        const auto peer = cs2cs(4326, c.epsg, c.points);
        ASSERT_EQ(peer.size(), 2u);
        for (int r = 0; r < 2; ++r) {
            expect_number_text(cell(w, r, 1), peer[r].first, 2, 0.0051);
            expect_number_text(cell(w, r, 2), peer[r].second, 2, 0.0051);
        }
        if (!c.zone.isEmpty()) {
            EXPECT_EQ(probe(w).cb_zona()->currentText(), c.zone);
            EXPECT_EQ(probe(w).cb_hemisferio()->currentText(), c.hemisphere);
        }
        EXPECT_EQ(header_labels(w), c.headers);
        EXPECT_EQ(seen.size(), c.system == kUtm ? 1 : 0);
        EXPECT_TRUE(dialogs.messages.isEmpty());
    }
}

TEST_F(SwitchTest, SwitchWithoutAFullRowChangesOnlyTheControls) {
    put_row(w, 0, QStringLiteral("500000"), QString());
    select(probe(w).cb_coord_system(), kWm);
    EXPECT_EQ(header_labels(w), QStringList({"ID", "X (metros)", "Y (metros)"}));
    EXPECT_EQ(cell(w, 0, 1), QStringLiteral("500000"));
    EXPECT_EQ(probe(w).state()._prev_coord_system, kWm);
}

TEST_F(SwitchTest, PasteInDegreesKeepsTheRowsOwnTextsSoTheEditSurvivesTheSwitchBack) {
    fill_utm();
    select(probe(w).cb_coord_system(), kDd);
    probe(w).table()->setCurrentCell(1, 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("-98.5,19.25"));
    probe(w).paste();

    select(probe(w).cb_coord_system(), kUtm);
    const auto peer = cs2cs(4326, 32614, {{-98.5, 19.25}});
    ASSERT_EQ(peer.size(), 1u);
    expect_number_text(cell(w, 1, 1), peer[0].first, 2, 0.0051);
    expect_number_text(cell(w, 1, 2), peer[0].second, 2, 0.0051);
}

TEST_F(SwitchTest, ZoneChangeKeepsTheRowsOwnTextsSoTheNewZoneIsUsed) {
    fill_utm();
    select(probe(w).cb_coord_system(), kDd);
    const QString lon = cell(w, 0, 1);
    const QString lat = cell(w, 0, 2);
    select(probe(w).cb_zona(), QStringLiteral("15"));
    EXPECT_TRUE(dialogs.messages.isEmpty());  // nothing written in UTM: nothing to ask

    // Zone 15 cannot hold these eastings: asked, the user keeps it.
    QStringList seen;
    answer_zone_question(dialogs, seen, QStringLiteral("Mantener"));
    select(probe(w).cb_coord_system(), kUtm);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(probe(w).cb_zona()->currentText(), QStringLiteral("15"));
    const auto peer = cs2cs(4326, 32615, {{lon.toDouble(), lat.toDouble()}});
    ASSERT_EQ(peer.size(), 1u);
    expect_number_text(cell(w, 0, 1), peer[0].first, 2, 0.0051);
    expect_number_text(cell(w, 0, 2), peer[0].second, 2, 0.0051);
}

TEST_F(SwitchTest, TypedEditInDegreesSurvivesTheSwitchBack) {
    fill_utm();
    select(probe(w).cb_coord_system(), kDd);
    const double lon = cell(w, 0, 1).toDouble();
    w.show();
    probe(w).table()->setCurrentCell(0, 2);
    probe(w).table()->edit(probe(w).table()->model()->index(0, 2));
    auto* editor = probe(w).table()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("19.5"));
    QTest::keyClick(editor, Qt::Key_Return);  // the delegate commits on the next event-loop turn
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(w, 0, 2) == QStringLiteral("19.5"); }));

    select(probe(w).cb_coord_system(), kUtm);
    const auto peer = cs2cs(4326, 32614, {{lon, 19.5}});
    ASSERT_EQ(peer.size(), 1u);
    expect_number_text(cell(w, 0, 2), peer[0].second, 2, 0.0051);
}

TEST_F(SwitchTest, DeletedRowKeepsTheRowsOwnTexts) {
    fill_utm();
    select(probe(w).cb_coord_system(), kDd);
    probe(w).table()->setCurrentCell(0, 1);
    probe(w).delete_row();
    select(probe(w).cb_coord_system(), kUtm);
    // The row that was 1 is now 0 and holds its own coordinates, not row 0's cache
    // (six-decimal degrees carry about 0.1 m).
    EXPECT_NEAR(cell(w, 0, 2).toDouble(), 2100000.5, 0.15);
}

TEST_F(SwitchTest, NewProjectKeepsTheRowsOwnTexts) {
    fill_utm();
    select(probe(w).cb_coord_system(), kDd);
    probe(w).new_project();
    EXPECT_EQ(probe(w).cb_coord_system()->currentText(), kDd);
    put_row(w, 0, QStringLiteral("-99"), QStringLiteral("19"));
    select(probe(w).cb_coord_system(), kUtm);
    // Converted (lon -99 is zone 14's central meridian), not the old cache's "500000".
    EXPECT_EQ(cell(w, 0, 1), QStringLiteral("500000.00"));
}

TEST_F(SwitchTest, BadRowsKeepTheirTextsAndTheRestConverts) {
    select(probe(w).cb_coord_system(), kDd);
    select(probe(w).cb_zona(), QStringLiteral("14"));
    put_row(w, 0, QStringLiteral("-99.1332"), QStringLiteral("19.4326"));
    put_row(w, 1, QStringLiteral("-99"), QStringLiteral("95"));  // PROJ refuses the latitude
    put_row(w, 2, QStringLiteral("abc"), QStringLiteral("19"));
    put_row(w, 3, QStringLiteral("-98"), QStringLiteral("18"));
    probe(w).chk_punto()->setChecked(true);
    probe(w).chk_poligono()->setChecked(true);
    dialogs.errors.clear();

    testing::internal::CaptureStdout();
    select(probe(w).cb_coord_system(), kUtm);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());

    EXPECT_EQ(cell(w, 1, 1), QStringLiteral("-99"));
    EXPECT_EQ(cell(w, 1, 2), QStringLiteral("95"));
    EXPECT_EQ(cell(w, 2, 1), QStringLiteral("abc"));
    const auto peer = cs2cs(4326, 32614, {{-99.1332, 19.4326}, {-98, 18}});
    ASSERT_EQ(peer.size(), 2u);
    expect_number_text(cell(w, 0, 1), peer[0].first, 2, 0.0051);
    expect_number_text(cell(w, 3, 2), peer[1].second, 2, 0.0051);
    EXPECT_TRUE(out.contains(QStringLiteral("Error converting row 1: "))) << out.toStdString();
    EXPECT_TRUE(out.contains(
        QStringLiteral("Error converting row 2: no es un número: 'abc'\n")))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Error converting row 0")));
    EXPECT_TRUE(probe(w).chk_punto()->isChecked());
    EXPECT_FALSE(probe(w).chk_polilinea()->isChecked());
    EXPECT_TRUE(probe(w).chk_poligono()->isChecked());
    EXPECT_FALSE(probe(w).state()._is_converting);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(SwitchTest, InvalidDmsRowStaysAsTypedWithoutMessage) {
    select(probe(w).cb_coord_system(), kDms);
    put_row(w, 0, QStringLiteral("99°07'59.52\"W"), QStringLiteral("19°25'57.36\"N"));
    put_row(w, 1, QStringLiteral("19°25'57.36\"N"), QStringLiteral("19°25'57.36\"N"));  // wrong letter
    testing::internal::CaptureStdout();
    select(probe(w).cb_coord_system(), kDd);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(cell(w, 0, 1), QStringLiteral("-99.133200"));
    EXPECT_EQ(cell(w, 1, 1), QStringLiteral("19°25'57.36\"N"));
    EXPECT_FALSE(out.contains(QStringLiteral("Error converting")));
}

// A zone text that is not a number fails the whole conversion. The table keeps its
// texts and, since nothing was converted, its system: the selector returns to UTM.
TEST_F(SwitchTest, ZoneThatIsNotANumberShowsTheConversionErrorAndKeepsTheTable) {
    put_row(w, 0, QStringLiteral("500000"), QStringLiteral("2000000"));
    probe(w).cb_zona()->addItem(QStringLiteral("abc"));
    select(probe(w).cb_zona(), QStringLiteral("abc"));
    probe(w).chk_polilinea()->setChecked(true);
    const auto before = xy_texts(w);

    select(probe(w).cb_coord_system(), kDd);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Error de Conversión"));
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("Error al convertir coordenadas: invalid literal for int() with base 10: 'abc'"));
    EXPECT_EQ(xy_texts(w), before);
    EXPECT_EQ(probe(w).cb_coord_system()->currentText(), kUtm);
    EXPECT_EQ(probe(w).state()._prev_coord_system, kUtm);
    EXPECT_TRUE(probe(w).chk_polilinea()->isChecked());
    EXPECT_FALSE(probe(w).state()._is_converting);

    // The numbers were typed for zone 14: the zone changes and the texts stay.
    dialogs.answers.enqueue(QMessageBox::No);
    select(probe(w).cb_zona(), QStringLiteral("14"));
    select(probe(w).cb_coord_system(), kDd);
    EXPECT_NEAR(cell(w, 0, 1).toDouble(), -99.0, 1e-6);
}

// The zone boxes are the user's. Changing them under UTM rows asks what is meant: the
// vertices stay where they are (reproject), or the numbers stay and are read in the new
// zone (they were typed under the wrong one). Either is one undoable step.
TEST_F(SwitchTest, ZoneChangeUnderUtmRowsAsksToReprojectOrRelabel) {
    fill_utm();
    const auto typed = xy_texts(w);
    const auto reprojected = cs2cs(32614, 32615, {{500000, 2000000}, {500123.456, 2100000.5}});

    dialogs.answers.enqueue(QMessageBox::Cancel);
    select(probe(w).cb_zona(), QStringLiteral("15"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    const auto& box = dialogs.messages[0];
    EXPECT_EQ(box.title, QStringLiteral("Cambio de zona UTM"));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Las coordenadas de la tabla están en la zona 14 Norte."))) << box.text.toStdString();
    EXPECT_EQ(box.button_texts.value(QMessageBox::Yes), QStringLiteral("Reproyectar"));
    EXPECT_EQ(box.button_texts.value(QMessageBox::No), QStringLiteral("Solo cambiar la zona"));
    EXPECT_EQ(box.default_button, QMessageBox::Cancel);
    EXPECT_EQ(probe(w).cb_zona()->currentText(), QStringLiteral("14")) << "cancelled: the box goes back";
    EXPECT_EQ(xy_texts(w), typed);

    const int steps = probe(w).undo_stack()->count();
    dialogs.answers.enqueue(QMessageBox::Yes);
    select(probe(w).cb_zona(), QStringLiteral("15"));
    EXPECT_EQ(probe(w).cb_zona()->currentText(), QStringLiteral("15"));
    expect_number_text(cell(w, 0, 1), reprojected[0].first, 2, 0.0051);
    expect_number_text(cell(w, 0, 2), reprojected[0].second, 2, 0.0051);
    expect_number_text(cell(w, 1, 1), reprojected[1].first, 2, 0.0051);
    EXPECT_EQ(cell(w, 2, 1), QStringLiteral("500000")) << "a row without a position keeps its text";
    EXPECT_EQ(probe(w).undo_stack()->count(), steps + 1);
    probe(w).undo_stack()->undo();
    EXPECT_EQ(probe(w).cb_zona()->currentText(), QStringLiteral("14"));
    EXPECT_EQ(xy_texts(w), typed) << "back in the typed zone, the typed texts";

    // Relabel: the numbers stay and are read in zone 15.
    dialogs.answers.enqueue(QMessageBox::No);
    select(probe(w).cb_zona(), QStringLiteral("15"));
    EXPECT_EQ(xy_texts(w), typed);
    select(probe(w).cb_coord_system(), kDd);
    const auto placed = cs2cs(32615, 4326, {{500000, 2000000}});
    EXPECT_NEAR(cell(w, 0, 1).toDouble(), placed[0].first, 1e-6);
    EXPECT_NEAR(cell(w, 0, 2).toDouble(), placed[0].second, 1e-6);
    select(probe(w).cb_coord_system(), kUtm);
    probe(w).undo_stack()->undo();  // the switch is no step: this undoes the relabel
    EXPECT_EQ(probe(w).cb_zona()->currentText(), QStringLiteral("14"));
    EXPECT_EQ(xy_texts(w), typed);

    // The hemisphere asks the same.
    dialogs.messages.clear();
    dialogs.answers.enqueue(QMessageBox::Yes);
    select(probe(w).cb_hemisferio(), QStringLiteral("Sur"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    const auto south = cs2cs(32614, 32714, {{500000, 2000000}});
    expect_number_text(cell(w, 0, 2), south[0].second, 2, 0.0051);
}

// Rows typed in 18 Sur near the zone's eastern edge have their centre in zone 19: going
// through every other system and back leaves the boxes and the texts as typed.
TEST_F(SwitchTest, AroundTheSystemsAndBackKeepsTheUsersZone) {
    select(probe(w).cb_hemisferio(), QStringLiteral("Sur"));
    select(probe(w).cb_zona(), QStringLiteral("18"));
    const std::vector<std::pair<QString, QString>> rows = {{"826000.25", "8505000.75"}, {"838000.50", "8505100.00"},
                                                           {"839500.00", "8506900.10"}, {"828000.00", "8507000.00"},
                                                           {"832000.00", "8506000.00"}};
    for (int i = 0; i < int(rows.size()); ++i) put_row(w, i, rows[i].first, rows[i].second);
    const auto typed = xy_texts(w);
    dialogs.messages.clear();
    for (const QString& system : {kDd, kDms, kWm, kUtm}) select(probe(w).cb_coord_system(), system);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "eastings of zone 18 fit: nothing to ask";
    EXPECT_EQ(probe(w).cb_zona()->currentText(), QStringLiteral("18"));
    EXPECT_EQ(probe(w).cb_hemisferio()->currentText(), QStringLiteral("Sur"));
    EXPECT_EQ(xy_texts(w), typed);
}

// Degrees far from the boxes' zone (a first run's zone 1 Norte, a parcel near Cusco): UTM
// texts are written only after the user says in which zone.
TEST_F(SwitchTest, SwitchToUtmOfDataFarFromTheBoxesAsks) {
    select(probe(w).cb_zona(), QStringLiteral("1"));
    select(probe(w).cb_hemisferio(), QStringLiteral("Norte"));
    select(probe(w).cb_coord_system(), kDd);
    put_row(w, 0, QStringLiteral("-71.972000"), QStringLiteral("-13.522000"));
    put_row(w, 1, QStringLiteral("-71.968000"), QStringLiteral("-13.522000"));
    put_row(w, 2, QStringLiteral("-71.968000"), QStringLiteral("-13.518000"));
    const auto degrees = xy_texts(w);
    QStringList seen;

    answer_zone_question(dialogs, seen, QString());  // closed: cancelled
    select(probe(w).cb_coord_system(), kUtm);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], QStringLiteral("Zona UTM de los datos | Los datos están en la zona 19 Sur. ¿Usar la zona 19 Sur "
                                      "/ Mantener la zona 1 Norte / Cancelar? | Usar la zona 19 Sur/Mantener la zona 1 "
                                      "Norte/Cancelar"));
    EXPECT_EQ(probe(w).cb_coord_system()->currentText(), kDd);
    EXPECT_EQ(xy_texts(w), degrees);

    answer_zone_question(dialogs, seen, QStringLiteral("Usar"));
    select(probe(w).cb_coord_system(), kUtm);
    EXPECT_EQ(probe(w).cb_zona()->currentText(), QStringLiteral("19"));
    EXPECT_EQ(probe(w).cb_hemisferio()->currentText(), QStringLiteral("Sur"));
    const auto peer = cs2cs(4326, 32719, {{-71.972, -13.522}});
    expect_number_text(cell(w, 0, 1), peer[0].first, 2, 0.0051);
    expect_number_text(cell(w, 0, 2), peer[0].second, 2, 0.0051);
}
