// Choices remembered between runs: zone, hemisphere, coordinate system, units, theme,
// base map, window geometry and the folders last used.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariantMap>
#include <optional>

#include "ui/main_window.h"
#include "utils/logger.h"

namespace terravant::ui {

namespace {

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("ui.main_window");
    return instance;
}

const QString kZone = QStringLiteral("zone");
const QString kHemisphere = QStringLiteral("hemisphere");
const QString kSystem = QStringLiteral("coordinate_system");
const QString kUnits = QStringLiteral("units");
const QString kDarkMode = QStringLiteral("dark_mode");
const QString kBaseMap = QStringLiteral("base_map");
const QString kGeometry = QStringLiteral("window/geometry");
const QString kZoneChosen = QStringLiteral("zone_chosen");

QString folder_key(const QString& kind) { return QStringLiteral("folders/") + kind; }

// A kind becomes part of a key: letters, digits and underscores only, so no kind can
// reach another key's group.
bool valid_kind(const QString& kind) {
    if (kind.isEmpty()) return false;
    for (const QChar c : kind)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) return false;
    return true;
}

std::optional<bool> read_bool(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // QVariant calls any other text true; only our own two words count.
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return std::nullopt;
}

// Picks the entry whose text is `text` exactly; an unknown text leaves the box alone.
bool choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return false;
    box->setCurrentIndex(index);
    return true;
}

}  // namespace

void MainWindow::_restore_settings() {
    // Before the stored boxes are applied: a zone other than the default, remembered by
    // an earlier version, was a choice too.
    auto chosen = [this] { _mark_zone_chosen(); };
    connect(cb_zona, &QComboBox::currentIndexChanged, this, chosen);
    connect(cb_hemisferio, &QComboBox::currentIndexChanged, this, chosen);
    connect(cb_coord_system, &QComboBox::currentIndexChanged, this, [this] { _update_zone_hint(); });
    _apply_stored_settings();
    _update_zone_hint();
    _settings_restored = true;
    // Connected after the window's own handlers, so the value written is the one they left.
    auto save = [this] { _save_settings(); };
    connect(cb_zona, &QComboBox::currentIndexChanged, this, save);
    connect(cb_hemisferio, &QComboBox::currentIndexChanged, this, save);
    connect(cb_coord_system, &QComboBox::currentIndexChanged, this, save);
    connect(cb_units, &QComboBox::currentIndexChanged, this, save);
    connect(chk_mapbase, &QCheckBox::toggled, this, save);
    // Out-of-range values are replaced now, and a damaged file by a sound one.
    _save_settings();
}

void MainWindow::_apply_stored_settings() {
    QVariantMap stored;
    {
        QSettings settings(QStringLiteral("Terravant"), QStringLiteral("Terravant"));
        // Sections are parsed lazily: read every value before asking whether the file was sound.
        for (const QString& key : settings.allKeys()) stored.insert(key, settings.value(key));
        if (settings.status() != QSettings::NoError) {
            logger().warning(
                QStringLiteral("Settings file unreadable, using defaults: %1").arg(settings.fileName()));
            return;
        }
    }
    auto ignored = [&](const QString& key) {
        logger().warning(QStringLiteral("Setting %1 ignored: %2").arg(key, stored.value(key).toString()));
    };

    // Zone and hemisphere before the system, so a switch away from UTM reads the rows in
    // the remembered zone. The table is empty here: nothing is converted.
    if (stored.contains(kHemisphere) && !choose(cb_hemisferio, stored.value(kHemisphere).toString()))
        ignored(kHemisphere);
    if (stored.contains(kZone)) {
        bool ok = false;
        const int zone = stored.value(kZone).toString().trimmed().toInt(&ok);
        if (!ok || zone < 1 || zone > 60 || !choose(cb_zona, QString::number(zone))) ignored(kZone);
    }
    if (stored.contains(kSystem)) {
        // A national grid is remembered by its entry's text, "... (EPSG:9377)": the box
        // holds no entry for it until it is chosen again.
        const QString text = stored.value(kSystem).toString();
        const std::optional<int> grid = grid_of_entry_text(text);
        if (text == national_entry_text() || (grid ? !_switch_to_grid(*grid) : !choose(cb_coord_system, text)))
            ignored(kSystem);
    }
    if (stored.contains(kUnits) && !choose(cb_units, stored.value(kUnits).toString())) ignored(kUnits);

    if (stored.contains(kDarkMode)) {
        if (const auto dark = read_bool(stored.value(kDarkMode)))
            action_modo->setChecked(*dark);
        else
            ignored(kDarkMode);
    }
    if (stored.contains(kBaseMap)) {
        if (const auto on = read_bool(stored.value(kBaseMap)))
            chk_mapbase->setChecked(*on);
        else
            ignored(kBaseMap);
    }
    if (stored.contains(kZoneChosen)) {
        if (const auto chosen = read_bool(stored.value(kZoneChosen)); chosen && *chosen)
            _zone_chosen = true;
        else if (!chosen)
            ignored(kZoneChosen);
    }
    if (stored.contains(kGeometry) && !restoreGeometry(stored.value(kGeometry).toByteArray()))
        logger().warning(QStringLiteral("Setting %1 ignored").arg(kGeometry));
}

void MainWindow::_save_settings() {
    if (!_settings_restored) return;
    QSettings settings(QStringLiteral("Terravant"), QStringLiteral("Terravant"));
    settings.setValue(kZone, cb_zona->currentText().toInt());
    settings.setValue(kHemisphere, cb_hemisferio->currentText());
    settings.setValue(kSystem, cb_coord_system->currentText());
    settings.setValue(kUnits, cb_units->currentText());
    settings.setValue(kDarkMode, _modo_oscuro);
    settings.setValue(kBaseMap, chk_mapbase->isChecked());
    settings.setValue(kZoneChosen, _zone_chosen);
    // A window never shown has no geometry of its own yet.
    if (isVisible()) settings.setValue(kGeometry, saveGeometry());
    settings.sync();
    if (settings.status() != QSettings::NoError)
        logger().warning(QStringLiteral("Settings not saved: %1").arg(settings.fileName()));
}

QString MainWindow::_last_folder(const QString& kind) const {
    if (!valid_kind(kind)) return {};
    const QSettings settings(QStringLiteral("Terravant"), QStringLiteral("Terravant"));
    const QString folder = settings.value(folder_key(kind)).toString();
    // A folder removed or unmounted since: the dialog's own default is better than an error.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};
    return folder;
}

void MainWindow::_remember_folder(const QString& kind, const QString& path) {
    if (!valid_kind(kind) || path.isEmpty()) return;
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    QSettings settings(QStringLiteral("Terravant"), QStringLiteral("Terravant"));
    settings.setValue(folder_key(kind), QDir::cleanPath(folder));
    settings.sync();
}

}  // namespace terravant::ui
