/*
 * Builds a settings dialog with two tabs and moves their values in and out as a QVariantMap under
 * the keys of KEYS. General holds the theme, the precision text and the default folder, and
 * Simulación holds the draw scale, the point size and the font size. The constructor first sets
 * every widget to its default and then, given a non-empty map, overwrites them through
 * load_values; get_values reads all six back. OK and Cancel only accept or reject the dialog, so
 * reading the values is left to the caller.
 */
#include "config_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace terravant::ui {

namespace {
// Shared by the constructor and load_values, so a widget shows the same value whether no map is
// given or the map lacks its key.
constexpr bool kDefaultDarkMode = false;
constexpr double kDefaultDrawScale = 0.35;
constexpr int kDefaultPointSize = 6;
constexpr int kDefaultFontSize = 8;
}  // namespace

const QStringList ConfigDialog::KEYS = {
    QStringLiteral("dark_mode"),  QStringLiteral("precision"),  QStringLiteral("default_dir"),
    QStringLiteral("draw_scale"), QStringLiteral("point_size"), QStringLiteral("font_size")};

ConfigDialog::ConfigDialog(QWidget* parent, const QVariantMap& current_values) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Configuraciones"));
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);

    auto* general = new QWidget(tabs);
    auto* general_form = new QFormLayout(general);
    theme_checkbox = new QCheckBox(general);
    theme_checkbox->setChecked(kDefaultDarkMode);
    precision_edit = new QLineEdit(general);
    precision_edit->setPlaceholderText(QStringLiteral("Ej. 2"));
    default_dir_edit = new QLineEdit(general);
    default_dir_edit->setPlaceholderText(QStringLiteral("Ruta por defecto"));
    general_form->addRow(QStringLiteral("Tema oscuro:"), theme_checkbox);
    general_form->addRow(QStringLiteral("Decimales (precisión):"), precision_edit);
    general_form->addRow(QStringLiteral("Carpeta por defecto:"), default_dir_edit);
    tabs->addTab(general, QStringLiteral("General"));

    auto* simulation = new QWidget(tabs);
    auto* simulation_form = new QFormLayout(simulation);
    scale_spin = new QDoubleSpinBox(simulation);
    scale_spin->setDecimals(2);
    // A loaded scale outside 0.05 to 10.0 is clamped by the spin box, so 12.0 shows as 10.0.
    scale_spin->setRange(0.05, 10.0);
    scale_spin->setSingleStep(0.05);
    scale_spin->setValue(kDefaultDrawScale);
    point_size_spin = new QSpinBox(simulation);
    // The same clamping applies here: a stored point size of 30 shows as 20.
    point_size_spin->setRange(1, 20);
    point_size_spin->setValue(kDefaultPointSize);
    font_size_spin = new QSpinBox(simulation);
    font_size_spin->setRange(1, 24);
    font_size_spin->setValue(kDefaultFontSize);
    simulation_form->addRow(QStringLiteral("Escala de dibujo:"), scale_spin);
    simulation_form->addRow(QStringLiteral("Tamaño del punto:"), point_size_spin);
    simulation_form->addRow(QStringLiteral("Tamaño de letra:"), font_size_spin);
    tabs->addTab(simulation, QStringLiteral("Simulación"));

    layout->addWidget(tabs);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                   Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // An empty map keeps the defaults set above; a non-empty one rewrites every widget, and keys
    // it lacks fall back to the defaults in load_values.
    if (!current_values.isEmpty()) load_values(current_values);
}

void ConfigDialog::load_values(const QVariantMap& values) {
    theme_checkbox->setChecked(values.value(QStringLiteral("dark_mode"), kDefaultDarkMode).toBool());
    // Precision and default folder have no default, so a missing key gives an empty text and the
    // placeholder stays visible.
    precision_edit->setText(values.value(QStringLiteral("precision")).toString());
    default_dir_edit->setText(values.value(QStringLiteral("default_dir")).toString());
    scale_spin->setValue(values.value(QStringLiteral("draw_scale"), kDefaultDrawScale).toDouble());
    // A value that does not convert gives 0 from toInt, which the spin box raises to its minimum
    // of 1.
    point_size_spin->setValue(values.value(QStringLiteral("point_size"), kDefaultPointSize).toInt());
    font_size_spin->setValue(values.value(QStringLiteral("font_size"), kDefaultFontSize).toInt());
}

QVariantMap ConfigDialog::get_values() const {
    // Texts come back trimmed, so " 2 " is returned as "2"; the numbers are those the spin boxes
    // hold after clamping.
    return {
        {QStringLiteral("dark_mode"), theme_checkbox->isChecked()},
        {QStringLiteral("precision"), precision_edit->text().trimmed()},
        {QStringLiteral("default_dir"), default_dir_edit->text().trimmed()},
        {QStringLiteral("draw_scale"), scale_spin->value()},
        {QStringLiteral("point_size"), point_size_spin->value()},
        {QStringLiteral("font_size"), font_size_spin->value()},
    };
}

}  // namespace terravant::ui
