// Choices remembered from one run of the window to the next, and what a damaged or
// strange settings file gives.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "scripted_dialogs.h"
#include "ui/canvas_view.h"
#include "ui/coord_table.h"
#include "ui/main_window.h"
#include "ui/window_probe.h"
#include "window_helpers.h"

using terravant::test::ScriptedDialogs;
using terravant::test::select;
using terravant::ui::MainWindow;

namespace {

QSettings stored() { return QSettings(QStringLiteral("Terravant"), QStringLiteral("Terravant")); }

QString settings_file() { return QSettings(QStringLiteral("Terravant"), QStringLiteral("Terravant")).fileName(); }

void write_settings_file(const QByteArray& bytes) {
    const QString path = settings_file();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class Settings : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;

    void TearDown() override {
        // The theme is the application's: leave it light for whatever runs next.
        qApp->setStyleSheet(QString());
    }

    // Everything a window shows as its remembered choices.
    static void expect_defaults(MainWindow& w) {
        EXPECT_EQ(probe(w).cb_zona()->currentText(), QStringLiteral("1"));
        EXPECT_EQ(probe(w).cb_hemisferio()->currentText(), QStringLiteral("Norte"));
        EXPECT_EQ(probe(w).cb_coord_system()->currentText(), QStringLiteral("UTM"));
        EXPECT_EQ(probe(w).cb_units()->currentText(), QStringLiteral("Métricas"));
        EXPECT_FALSE(probe(w).state()._modo_oscuro);
        EXPECT_FALSE(probe(w).action_modo()->isChecked());
        EXPECT_TRUE(probe(w).chk_mapbase()->isChecked());
        EXPECT_EQ(probe(w).stack()->currentWidget(), static_cast<QWidget*>(probe(w).web_view()));
        EXPECT_EQ(probe(w).table_rows()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("X (Este)"));
    }
};

TEST_F(Settings, ChoicesOfOneRunAreTheNextRunsStartAsIfTheUserPickedThem) {
    QSize chosen_size;
    {
        MainWindow first;
        first.show();
        // The offscreen screen is small: only the height has room to be the user's own.
        first.resize(first.width(), 555);
        chosen_size = first.size();
        ASSERT_EQ(chosen_size.height(), 555);
        select(probe(first).cb_hemisferio(), QStringLiteral("Sur"));
        select(probe(first).cb_zona(), QStringLiteral("18"));
        select(probe(first).cb_coord_system(), terravant::test::kDd);
        select(probe(first).cb_units(), QStringLiteral("Imperiales"));
        probe(first).action_modo()->setChecked(true);
        probe(first).chk_mapbase()->setChecked(false);
        ASSERT_TRUE(first.close());
    }
    qApp->setStyleSheet(QString());

    MainWindow next;
    EXPECT_EQ(probe(next).cb_zona()->currentText(), QStringLiteral("18"));
    EXPECT_EQ(probe(next).cb_hemisferio()->currentText(), QStringLiteral("Sur"));
    EXPECT_EQ(probe(next).cb_coord_system()->currentText(), terravant::test::kDd);
    EXPECT_EQ(probe(next).cb_units()->currentText(), QStringLiteral("Imperiales"));
    EXPECT_EQ(next.size(), chosen_size);

    // The handlers ran as for a user's choice: headers, zone boxes hidden, theme
    // installed, canvas in front.
    EXPECT_EQ(probe(next).state()._prev_coord_system, terravant::test::kDd);
    EXPECT_NE(probe(next).table_rows()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("X (Este)"));
    EXPECT_TRUE(probe(next).cb_zona()->isHidden());
    EXPECT_TRUE(probe(next).state()._modo_oscuro);
    EXPECT_TRUE(probe(next).action_modo()->isChecked());
    EXPECT_EQ(probe(next).action_modo()->text(), QStringLiteral("Modo oscuro"));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_FALSE(probe(next).chk_mapbase()->isChecked());
    EXPECT_EQ(probe(next).stack()->currentWidget(), static_cast<QWidget*>(probe(next).canvas()));

    // The table is the empty start of a run, not something converted.
    ASSERT_EQ(probe(next).table()->rowCount(), 1);
    EXPECT_EQ(terravant::test::cell(next, 0, 0), QStringLiteral("1"));
    EXPECT_TRUE(terravant::test::cell(next, 0, 1).isEmpty());
}

// A run that ends without closing (killed, power cut) still leaves its last choices.
TEST_F(Settings, EachChoiceIsWrittenWhenItChanges) {
    MainWindow w;
    select(probe(w).cb_zona(), QStringLiteral("33"));
    EXPECT_EQ(stored().value("zone").toInt(), 33);
    select(probe(w).cb_hemisferio(), QStringLiteral("Sur"));
    EXPECT_EQ(stored().value("hemisphere").toString(), QStringLiteral("Sur"));
    select(probe(w).cb_coord_system(), terravant::test::kWm);
    EXPECT_EQ(stored().value("coordinate_system").toString(), terravant::test::kWm);
    select(probe(w).cb_units(), QStringLiteral("Imperiales"));
    EXPECT_EQ(stored().value("units").toString(), QStringLiteral("Imperiales"));
    probe(w).action_modo()->setChecked(true);
    EXPECT_TRUE(stored().value("dark_mode").toBool());
    probe(w).chk_mapbase()->setChecked(false);
    EXPECT_FALSE(stored().value("base_map").toBool());
    // The settings dialog's theme goes the same way as the toolbar's.
    probe(w).apply_theme(false);
    EXPECT_FALSE(stored().value("dark_mode").toBool());

    MainWindow next;
    EXPECT_EQ(probe(next).cb_zona()->currentText(), QStringLiteral("33"));
    EXPECT_EQ(probe(next).cb_coord_system()->currentText(), terravant::test::kWm);
    EXPECT_FALSE(probe(next).chk_mapbase()->isChecked());
}

// A zone the program puts in the boxes (an undone zone change, a zone taken from imported
// data) is remembered as one the user picked.
TEST_F(Settings, TheZoneTheBoxesShowAfterAnUndoIsRemembered) {
    MainWindow w;
    terravant::test::put_row(w, 0, QStringLiteral("500000"), QStringLiteral("2000000"));
    dialogs.answers.enqueue(QMessageBox::Yes);  // "Reproyectar"
    select(probe(w).cb_zona(), QStringLiteral("2"));
    EXPECT_EQ(stored().value("zone").toInt(), 2);
    probe(w).undo_stack()->undo();
    EXPECT_EQ(probe(w).cb_zona()->currentText(), QStringLiteral("1"));
    EXPECT_EQ(stored().value("zone").toInt(), 1);

    MainWindow next;
    EXPECT_EQ(probe(next).cb_zona()->currentText(), QStringLiteral("1"));
}

TEST_F(Settings, NoFileGivesTheStartUpDefaults) {
    ASSERT_TRUE(stored().allKeys().isEmpty());
    MainWindow w;
    expect_defaults(w);
}

TEST_F(Settings, ValuesOutOfRangeOrUnknownGiveTheDefaults) {
    struct Row {
        const char* key;
        QVariant value;
    };
    const Row rows[] = {
        {"zone", 99},
        {"zone", 0},
        {"zone", "catorce"},
        {"zone", "14.5"},
        {"hemisphere", "Este"},
        {"hemisphere", "norte"},
        {"coordinate_system", "UTM WGS84"},
        {"coordinate_system", ""},
        {"units", "Métricos"},
        {"dark_mode", "banana"},
        {"dark_mode", 2.5},
        {"base_map", "quizás"},
        {"window/geometry", QByteArray("not a geometry")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " = " + row.value.toString().toStdString());
        {
            QSettings settings = stored();
            settings.clear();
            settings.setValue(row.key, row.value);
        }
        MainWindow w;
        expect_defaults(w);
        // The file now holds values the next run can use.
        EXPECT_EQ(stored().value("zone").toInt(), 1);
        EXPECT_EQ(stored().value("coordinate_system").toString(), QStringLiteral("UTM"));
    }
}

TEST_F(Settings, DamagedFileGivesTheDefaultsAndIsReplacedByTheNextChoice) {
    // The length comes from the literal itself: it holds a NUL, and a count typed by
    // hand read past its end.
    static constexpr char binary[] = "\x00\xff\xfe binary \x01\x02 zone=14\n[[[";
    const QByteArray damaged[] = {
        QByteArray(binary, sizeof binary - 1),
        QByteArray("[General]\nzone\ncoordinate_system=Web Mercator\n"),
    };
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        write_settings_file(bytes);
        {
            MainWindow w;
            expect_defaults(w);
            select(probe(w).cb_zona(), QStringLiteral("21"));
        }
        MainWindow next;
        EXPECT_EQ(probe(next).cb_zona()->currentText(), QStringLiteral("21"));
    }
}

// Until a zone is chosen once the window asks for one; afterwards never again.
TEST_F(Settings, FirstRunAsksForTheZoneUntilOneIsChosen) {
    const QString kml = QStringLiteral(TERRAVANT_FIXTURES "/io/kml/cusco_parcel.kml");
    struct Choice {
        const char* how;
        std::function<void(MainWindow&, ScriptedDialogs&)> choose;
    };
    const Choice choices[] = {
        {"zone picked", [](MainWindow& w, ScriptedDialogs&) { select(probe(w).cb_zona(), QStringLiteral("18")); }},
        {"hemisphere picked", [](MainWindow& w, ScriptedDialogs&) { select(probe(w).cb_hemisferio(), QStringLiteral("Sur")); }},
        {"zone set from imported data",
         [&](MainWindow& w, ScriptedDialogs& d) {
             d.file_answers.enqueue(kml);
             probe(w).trigger("Importar");
             EXPECT_NE(probe(w).cb_zona()->currentText(), QStringLiteral("1"));
         }},
    };
    auto hint_shown = [](MainWindow& w) {
        const bool shown = !probe(w).lbl_zone_hint()->isHidden();
        // The boxes are marked exactly while the hint is there.
        EXPECT_EQ(!probe(w).cb_zona()->styleSheet().isEmpty(), shown);
        EXPECT_EQ(!probe(w).cb_hemisferio()->styleSheet().isEmpty(), shown);
        return shown;
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.how);
        stored().clear();
        {
            MainWindow first;
            EXPECT_TRUE(hint_shown(first));
            EXPECT_EQ(probe(first).lbl_zone_hint()->text(), QStringLiteral("Elija la zona UTM y el hemisferio de sus datos"));
            // A window closed without a choice asks again next time.
            { MainWindow again; EXPECT_TRUE(hint_shown(again)); }

            // Hidden with the boxes outside UTM, back with them.
            select(probe(first).cb_coord_system(), terravant::test::kDd);
            EXPECT_FALSE(hint_shown(first));
            select(probe(first).cb_coord_system(), terravant::test::kUtm);
            EXPECT_TRUE(hint_shown(first));

            choice.choose(first, dialogs);
            EXPECT_FALSE(hint_shown(first));
            // Choosing back the start-up zone does not bring it back.
            select(probe(first).cb_zona(), QStringLiteral("1"));
            EXPECT_FALSE(hint_shown(first));
        }
        MainWindow next;
        EXPECT_FALSE(hint_shown(next));
    }

    // A zone remembered by a version without the hint was a choice too.
    stored().clear();
    stored().setValue("zone", 19);
    MainWindow upgraded;
    EXPECT_FALSE(hint_shown(upgraded));
}

TEST_F(Settings, LastFoldersAreRememberedPerKindWhileTheyExist) {
    QTemporaryDir saves;
    QTemporaryDir imports;
    ASSERT_TRUE(saves.isValid() && imports.isValid());
    {
        MainWindow w;
        EXPECT_TRUE(probe(w).last_folder("save").isEmpty());
        // A chosen file stands for its folder; a chosen folder for itself.
        probe(w).remember_folder("save", saves.filePath("obra.kml"));
        probe(w).remember_folder("import", imports.path());
        EXPECT_EQ(probe(w).last_folder("save"), QDir(saves.path()).absolutePath());
        EXPECT_EQ(probe(w).last_folder("import"), QDir(imports.path()).absolutePath());
        // Kinds are plain words: none reaches another key.
        probe(w).remember_folder("../zone", imports.path());
        probe(w).remember_folder("", imports.path());
        EXPECT_TRUE(probe(w).last_folder("../zone").isEmpty());
        EXPECT_TRUE(probe(w).last_folder("").isEmpty());
        EXPECT_TRUE(probe(w).last_folder("export").isEmpty());
    }
    MainWindow next;
    EXPECT_EQ(probe(next).cb_zona()->currentText(), QStringLiteral("1"));
    EXPECT_EQ(probe(next).last_folder("save"), QDir(saves.path()).absolutePath());

    // A folder gone since gives the dialog's own default.
    const QString gone = imports.path();
    imports.remove();
    ASSERT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(probe(next).last_folder("import").isEmpty());
}

}  // namespace
