// A table large enough that the panel's shape check waits until the edits pause: the
// warning and the area follow every edit once it runs, undo included.
#include <QTest>
#include <QTimer>
#include <cmath>

#include "core/geometry_check.h"
#include "table_window.h"
#include "ui/measurement_panel.h"
#include "utils/number_text.h"

namespace terravant::test {
namespace {

class LargeTableShape : public TableWindowTest {
protected:
    // Waits for the deferred check; false when it never ran.
    bool checked() {
        ui::MainWindow& w = win();
        return QTest::qWaitFor([&] { return !w._shape_check_timer || !w._shape_check_timer->isActive(); }, 10000);
    }
};

TEST_F(LargeTableShape, TheWarningAndTheAreaFollowEditsOnceTheyPause) {
    ui::MainWindow& w = win();
    const int n = int(ui::MainWindow::kDeferredCheckVertices) + 2000;
    QList<std::pair<QString, QString>> rows;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        rows.append({utils::format_fixed(500000 + 500 * std::cos(a), 2),
                     utils::format_fixed(2000000 + 500 * std::sin(a), 2)});
    }
    set_rows(rows);
    w._update_measurements_display();
    ASSERT_TRUE(checked());
    const QStringList clean = w.measurement_panel->lines();
    EXPECT_TRUE(clean[1].startsWith(QStringLiteral("Área: "))) << clean[1].toStdString();
    EXPECT_NE(clean[1], core::kCrossingAreaText);
    EXPECT_TRUE(clean[3].isEmpty()) << clean[3].toStdString();

    // The top vertex pulled below the ring: its sides cross the bottom of the ring.
    const int top = n / 4;
    w.commit_cell(top, 2, QStringLiteral("1999000.00"));
    ASSERT_TRUE(w._shape_check_timer && w._shape_check_timer->isActive()) << "the check ran within the commit";
    ASSERT_TRUE(checked());
    const QStringList crossed = w.measurement_panel->lines();
    EXPECT_EQ(crossed[1], core::kCrossingAreaText);
    EXPECT_TRUE(crossed[3].contains(QStringLiteral("El polígono se cruza a sí mismo: lados "))) << crossed[3].toStdString();
    // The figures that need no check are there at once and stay.
    EXPECT_NE(crossed[2], clean[2]);

    w._undo();
    ASSERT_TRUE(checked());
    EXPECT_EQ(w.measurement_panel->lines(), clean);

    // A repeated vertex is named once the check has run.
    w.commit_cell(top, 1, w.cell_text(top - 1, 1));
    w.commit_cell(top, 2, w.cell_text(top - 1, 2));
    ASSERT_TRUE(checked());
    EXPECT_TRUE(w.measurement_panel->lines()[3].contains(
        QStringLiteral("Vértice repetido: %1 repite a %2").arg(top + 1).arg(top)))
        << w.measurement_panel->lines()[3].toStdString();
}

// A small table is checked with the edit itself, as before.
TEST_F(LargeTableShape, ASmallTableIsCheckedAtOnce) {
    ui::MainWindow& w = win();
    set_rows({{"500000.00", "2000000.00"}, {"500100.00", "2000100.00"}, {"500100.00", "2000000.00"},
              {"500000.00", "2000100.00"}});
    w._update_measurements_display();
    EXPECT_TRUE(!w._shape_check_timer || !w._shape_check_timer->isActive());
    EXPECT_EQ(w.measurement_panel->lines()[1], core::kCrossingAreaText);
}

}  // namespace
}  // namespace terravant::test
