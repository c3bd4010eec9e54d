/*
 * Provides a dialog for picking a projected system by EPSG code, built from a search field, a
 * three-column tree, an info label and OK/Cancel buttons. With an empty search it lists
 * core::national_systems as bold country groups, each with its systems as children. With search
 * text it lists utils::search_projected_crs results as flat rows. Only system rows carry a code.
 * chosen() reads that code from the selection, and selection_changed uses it to enable OK and to
 * fill the info label with the area of use and any accuracy notice.
 */
#include "ui/national_system_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/national_systems.h"
#include "utils/proj_catalogue.h"

namespace terravant::ui {

namespace {

// Only rows made by system_item store a code under this role. Country groups and the "no match"
// row have none, so chosen() returns nullopt for them.
constexpr int kCodeRole = Qt::UserRole + 1;

// The columns are code, name and area of use. Legacy systems get " (planos antiguos)" appended to
// the name, and the tooltip shows the full area when the column cuts it off.
QTreeWidgetItem* system_item(const utils::CrsEntry& e, bool legacy) {
    auto* item = new QTreeWidgetItem(
        {QString::number(e.code), legacy ? e.name + QStringLiteral(" (planos antiguos)") : e.name, e.area});
    item->setData(0, kCodeRole, e.code);
    item->setToolTip(2, e.area);
    return item;
}

}  // namespace

NationalSystemDialog::NationalSystemDialog(QWidget* parent, std::optional<int> current) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Sistema nacional (EPSG)"));
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);
    search = new QLineEdit(this);
    search->setPlaceholderText(QStringLiteral("Buscar por nombre o código EPSG (p. ej. «MAGNA», «9377»)"));
    search->setClearButtonEnabled(true);
    layout->addWidget(search);
    list = new QTreeWidget(this);
    list->setHeaderLabels({QStringLiteral("EPSG"), QStringLiteral("Sistema"), QStringLiteral("Área de uso")});
    list->setRootIsDecorated(true);
    list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(list, 1);
    area = new QLabel(this);
    area->setWordWrap(true);
    layout->addWidget(area);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    layout->addWidget(buttons);

    connect(search, &QLineEdit::textChanged, this, &NationalSystemDialog::set_filter);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &NationalSystemDialog::selection_changed);
    // Double-clicking a country group or the "no match" row does nothing, because chosen() is
    // empty there.
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (chosen()) accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    show_official(current);
    // This direct call sets the OK button and info label for the initial state, including the case
    // where no row was selected.
    selection_changed();
}

std::optional<int> NationalSystemDialog::chosen() const {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    const QVariant code = selected.front()->data(0, kCodeRole);
    // Rows without the code role give an invalid QVariant, which counts as no choice.
    if (!code.isValid()) return std::nullopt;
    return code.toInt();
}

void NationalSystemDialog::set_filter(const QString& text) {
    // chosen() is read before show_official clears the list. Clearing the search therefore
    // reselects the system that was picked among the results, if the official list contains it.
    if (text.trimmed().isEmpty()) show_official(chosen());
    else show_found(text);
    // Rebuilding the list replaces every row, so the OK state and info label are recomputed from
    // the new selection.
    selection_changed();
}

void NationalSystemDialog::show_official(std::optional<int> current) {
    list->clear();
    QTreeWidgetItem* selected = nullptr;
    for (const core::CountrySystems& country : core::national_systems()) {
        auto* group = new QTreeWidgetItem({QString(), country.country, country.note});
        // Only enabled, not selectable, so a country row can never become the chosen one.
        group->setFlags(Qt::ItemIsEnabled);
        QFont bold = group->font(1);
        bold.setBold(true);
        group->setFont(1, bold);
        for (const core::NationalSystem& s : country.systems) {
            const std::optional<utils::CrsEntry> e = utils::crs_entry(s.code);
            // Codes that utils::crs_entry cannot resolve are skipped. A country whose codes all
            // fail still appears, as an empty group.
            if (!e) continue;
            QTreeWidgetItem* item = system_item(*e, s.legacy);
            group->addChild(item);
            // When current is nullopt it never compares equal, so nothing is selected.
            if (current == s.code) selected = item;
        }
        list->addTopLevelItem(group);
    }
    list->expandAll();
    list->resizeColumnToContents(0);
    if (selected) {
        selected->setSelected(true);
        list->scrollToItem(selected);
    }
}

void NationalSystemDialog::show_found(const QString& text) {
    list->clear();
    const std::vector<utils::CrsEntry> found = utils::search_projected_crs(text);
    // Search results are never marked legacy, even when the system is also in the official list.
    for (const utils::CrsEntry& e : found) list->addTopLevelItem(system_item(e, false));
    if (found.empty()) {
        auto* none = new QTreeWidgetItem({QString(), QStringLiteral("Ningún sistema coincide con «%1»").arg(text.trimmed())});
        // Enabled but not selectable, so the message cannot be chosen and OK stays disabled.
        none->setFlags(Qt::ItemIsEnabled);
        list->addTopLevelItem(none);
    } else {
        // Preselecting the first match lets OK accept it at once.
        list->topLevelItem(0)->setSelected(true);
    }
}

void NationalSystemDialog::selection_changed() {
    const std::optional<int> code = chosen();
    buttons->button(QDialogButtonBox::Ok)->setEnabled(code.has_value());
    if (!code) {
        area->clear();
        return;
    }
    const std::optional<utils::CrsEntry> e = utils::crs_entry(*code);
    // This gives "EPSG:<code> · <area>" when crs_entry knows the code, and just "EPSG:<code>"
    // otherwise.
    QString text = e ? QStringLiteral("EPSG:%1 · %2").arg(*code).arg(e->area) : QStringLiteral("EPSG:%1").arg(*code);
    // Finding the operation to WGS 84 or its notice may throw. The message is appended to the
    // label so the slot does not propagate the exception.
    try {
        const QString notice = utils::accuracy_notice(utils::operation_to_wgs84(*code));
        if (!notice.isEmpty()) text += QStringLiteral("\n") + notice;
    } catch (const std::exception& ex) {
        text += QStringLiteral("\n") + QString::fromUtf8(ex.what());
    }
    area->setText(text);
}

}  // namespace terravant::ui
