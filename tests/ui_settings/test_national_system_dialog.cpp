// The chooser of national systems: the official list by country, a search, the choice.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/national_system_dialog.h"

using terravant::ui::NationalSystemDialog;

namespace {

// Walks every item at any depth, so it finds system rows under their country as well as top-level
// rows, and returns the first whose column 0 is the code written in decimal; nullptr when none
// matches, which callers check with ASSERT before dereferencing.
QTreeWidgetItem* find_code(QTreeWidget* list, int code) {
    for (QTreeWidgetItemIterator it(list); *it; ++it)
        if ((*it)->text(0) == QString::number(code)) return *it;
    return nullptr;
}

}  // namespace

TEST(NationalSystemDialog, OfficialListByCountryWithTheCurrentSelected) {
    // The second argument is the code the dialog opens with selected, so chosen() and the area
    // label reflect 9377 before any click.
    NationalSystemDialog dialog(nullptr, 9377);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Sistema nacional (EPSG)"));
    QStringList countries;
    // Top-level rows are the countries, and column 1 holds their names; the systems are their
    // children.
    for (int i = 0; i < dialog.list->topLevelItemCount(); ++i) countries << dialog.list->topLevelItem(i)->text(1);
    EXPECT_EQ(countries.front(), QStringLiteral("España"));
    EXPECT_TRUE(countries.contains(QStringLiteral("Colombia")));
    EXPECT_TRUE(countries.contains(QStringLiteral("Costa Rica")));
    EXPECT_EQ(dialog.chosen(), 9377);
    EXPECT_TRUE(dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(dialog.area->text().startsWith(QStringLiteral("EPSG:9377 · Colombia")));
    EXPECT_FALSE(dialog.area->text().contains(QStringLiteral("exactitud")));

    QTreeWidgetItem* psad = find_code(dialog.list, 24878);
    ASSERT_NE(psad, nullptr);
    EXPECT_TRUE(psad->text(1).endsWith(QStringLiteral("(planos antiguos)")));
    // Clearing first leaves exactly one selected item, so chosen() reads only the row picked next.
    dialog.list->clearSelection();
    psad->setSelected(true);
    EXPECT_EQ(dialog.chosen(), 24878);
    EXPECT_TRUE(dialog.area->text().contains(QStringLiteral("transformación PSAD56 → WGS 84: exactitud ±")));

    // A country is no choice.
    dialog.list->clearSelection();
    // The first top-level row is a country group, not a system, so selecting it must give no code
    // and disable Ok.
    dialog.list->topLevelItem(0)->setSelected(true);
    EXPECT_FALSE(dialog.chosen().has_value());
    EXPECT_FALSE(dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
}

TEST(NationalSystemDialog, SearchByNameOrCodeAndBackToTheList) {
    NationalSystemDialog dialog;
    dialog.search->setText(QStringLiteral("bogotá"));
    ASSERT_NE(find_code(dialog.list, 3116), nullptr);
    // Changing the search text refilters the tree and selects the first matching system.
    EXPECT_TRUE(dialog.chosen().has_value()) << "the first match is selected";
    dialog.search->setText(QStringLiteral("5367"));
    EXPECT_EQ(dialog.chosen(), 5367);
    dialog.search->setText(QStringLiteral("zzzz"));
    // With nothing matching, the tree holds a single placeholder row that carries no code, so
    // chosen() stays empty.
    ASSERT_EQ(dialog.list->topLevelItemCount(), 1);
    EXPECT_TRUE(dialog.list->topLevelItem(0)->text(1).startsWith(QStringLiteral("Ningún sistema coincide")));
    EXPECT_FALSE(dialog.chosen().has_value());
    // Emptying the search brings back the full list, including systems that no earlier query
    // matched.
    dialog.search->clear();
    EXPECT_NE(find_code(dialog.list, 25830), nullptr);
}
