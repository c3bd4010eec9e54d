#pragma once
// The "Configuraciones" dialog. Values travel as a map from key to value; absent keys
// take the defaults below.
#include <QDialog>
#include <QStringList>
#include <QVariantMap>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QDialogButtonBox;

namespace terravant::ui {

class ConfigDialog : public QDialog {
    Q_OBJECT
public:
    // Keys in display order: dark_mode (bool, false), precision (text, ""),
    // default_dir (text, ""), draw_scale (double, 0.35), point_size (int, 6),
    // font_size (int, 8).
    static const QStringList KEYS;

    explicit ConfigDialog(QWidget* parent = nullptr, const QVariantMap& current_values = {});

    void load_values(const QVariantMap& values);
    // All six keys, texts trimmed.
    QVariantMap get_values() const;

    QTabWidget* tabs = nullptr;
    QCheckBox* theme_checkbox = nullptr;
    QLineEdit* precision_edit = nullptr;
    QLineEdit* default_dir_edit = nullptr;
    QDoubleSpinBox* scale_spin = nullptr;
    QSpinBox* point_size_spin = nullptr;
    QSpinBox* font_size_spin = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

}  // namespace terravant::ui
