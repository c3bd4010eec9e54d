#pragma once
// "Sistema nacional (EPSG)": the official grids by country first, then a search over
// every projected system PROJ knows, by name or code.
#include <QDialog>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace terravant::ui {

class NationalSystemDialog : public QDialog {
    Q_OBJECT
public:
    // `current`: the system to show selected, when the list holds it.
    explicit NationalSystemDialog(QWidget* parent = nullptr, std::optional<int> current = std::nullopt);

    // The EPSG code of the selected row; none while a country or nothing is selected.
    std::optional<int> chosen() const;
    // Shows the official list for an empty text, else what the search finds.
    void set_filter(const QString& text);

    QLineEdit* search = nullptr;
    QTreeWidget* list = nullptr;
    QLabel* area = nullptr;
    QDialogButtonBox* buttons = nullptr;

private:
    void show_official(std::optional<int> current);
    void show_found(const QString& text);
    void selection_changed();
};

}  // namespace terravant::ui
