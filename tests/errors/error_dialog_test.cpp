/*
 * Tests ErrorDialog, which is built from a QVariantMap with optional title, message, suggestions
 * and details keys, and show_error_dialog, which turns an exception into such a map and passes it
 * to a replaceable runner. describe() flattens a box layout into strings so that whole layouts are
 * compared at once. row_at, widget_at and accept_button reach in by index, relying on the header
 * row coming first and the button row last. RunnerTest puts the default runner back after each
 * test so that a capturing runner never leaks into later ones. Dialogs are shown and waited for
 * only where visibility, size or key handling matters.
 */
#include "core/exceptions.h"
#include "ui/error_dialog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace terravant;
using ui::ErrorDialog;

namespace {

// One entry per item of a box layout: "row", "label:{text}", "button:{text}", "details",
// "spacing:{n}" for fixed spacing, "stretch" for an expanding spacer.
QStringList describe(const QLayout* layout) {
    // The checks run in a fixed order: nested layouts first, then spacers, then widget casts.
    // Anything unrecognised becomes "?", so an unexpected widget breaks the comparison instead of
    // being skipped.
    QStringList items;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->layout()) {
            items << QStringLiteral("row");
        } else if (QSpacerItem* spacer = item->spacerItem()) {
            // A spacer with any expanding direction is a stretch. A fixed one reports the larger
            // of its width and height, so a spacing of 10 reads "spacing:10" along whichever axis
            // the box uses.
            const bool expands = spacer->expandingDirections() != Qt::Orientations();
            items << (expands ? QStringLiteral("stretch")
                              : QStringLiteral("spacing:%1").arg(qMax(spacer->sizeHint().width(),
                                                                      spacer->sizeHint().height())));
        } else if (auto* label = qobject_cast<QLabel*>(item->widget())) {
            items << QStringLiteral("label:") + label->text();
        } else if (auto* button = qobject_cast<QPushButton*>(item->widget())) {
            items << QStringLiteral("button:") + button->text();
        } else if (qobject_cast<QTextEdit*>(item->widget())) {
            items << QStringLiteral("details");
        } else {
            items << QStringLiteral("?");
        }
    }
    return items;
}

// Returns null when the item at index is a widget rather than a nested box layout.
QBoxLayout* row_at(const ErrorDialog& dialog, int index) {
    return qobject_cast<QBoxLayout*>(dialog.layout()->itemAt(index)->layout());
}

template <class W>
W* widget_at(const QLayout* layout, int index) {
    return qobject_cast<W*>(layout->itemAt(index)->widget());
}

// The Aceptar button is item 1 of the last row, after the stretch at item 0, as the full-map test
// lays out.
QPushButton* accept_button(const ErrorDialog& dialog) {
    const QLayout* layout = dialog.layout();
    return widget_at<QPushButton>(row_at(dialog, layout->count() - 1), 1);
}

// The suggestions the catalogue gives an InsufficientDataError, in the order they are shown as
// bullets.
const QStringList kInsufficientSuggestions{
    QStringLiteral("Agregue más puntos a la tabla de coordenadas"),
    QStringLiteral("Verifique que los datos ingresados sean válidos"),
    QStringLiteral("Consulte la documentación para los requisitos mínimos")};

// Installs a runner for one test and brings back the default afterwards.
class RunnerTest : public ::testing::Test {
protected:
    // An empty runner restores the default, which runs the dialog modally.
    void TearDown() override { ui::set_error_dialog_runner({}); }
};

}  // namespace

// ---- what is shown when ----

struct SparseCase {
    const char* name;
    QVariantMap info;
};
// Lets gtest print the case name instead of the raw bytes of the struct.
inline void PrintTo(const SparseCase& row, std::ostream* os) { *os << row.name; }

class SparseErrorInfo : public ::testing::TestWithParam<SparseCase> {};

// An empty suggestion list and details that are an empty string, false, 0 or null all count as
// absent. The dialog then falls back to the title "Error" and the message "Ocurrió un error.", and
// keeps the map it was given unchanged in error_info.
TEST_P(SparseErrorInfo, ShowsDefaultsWithoutSuggestionsOrDetails) {
    ErrorDialog dialog(nullptr, GetParam().info);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(describe(dialog.layout()),
              (QStringList{QStringLiteral("row"), QStringLiteral("label:Ocurrió un error."),
                           QStringLiteral("spacing:10"), QStringLiteral("row")}));
    EXPECT_EQ(describe(row_at(dialog, 0)),
              (QStringList{QStringLiteral("label:⚠️"), QStringLiteral("label:Error"), QStringLiteral("stretch")}));
    EXPECT_EQ(dialog.details_button, nullptr);
    EXPECT_EQ(dialog.details_text, nullptr);
    // The Aceptar button is the only one; no details button is created.
    EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 1);
    EXPECT_EQ(dialog.error_info, GetParam().info);
}

// The name generator uses each case's name, so names must be valid test identifiers, hence the
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Absent, SparseErrorInfo,
    ::testing::Values(SparseCase{"empty_map", {}},
                      SparseCase{"empty_suggestions", {{QStringLiteral("suggestions"), QStringList()}}},
                      SparseCase{"empty_details", {{QStringLiteral("details"), QString()}}},
                      SparseCase{"false_details", {{QStringLiteral("details"), false}}},
                      SparseCase{"zero_details", {{QStringLiteral("details"), 0}}},
                      SparseCase{"null_details", {{QStringLiteral("details"), QVariant()}}}),
    [](const auto& info) { return std::string(info.param.name); });

// With every key present, the vertical order is: header row, message, suggestions heading and
// bullets, spacing, details button, details box, spacing, button row.
TEST(ErrorDialogLayout, FullMapInOrderWithItsStyles) {
    const QVariantMap info{{QStringLiteral("title"), QStringLiteral("Datos Insuficientes")},
                           {QStringLiteral("message"), QStringLiteral("No hay <b>suficientes</b> datos.")},
                           {QStringLiteral("suggestions"), QStringList{QStringLiteral("Uno"), QStringLiteral("Dos")}},
                           {QStringLiteral("details"), QStringLiteral("línea 1\nlínea 2")}};
    ErrorDialog dialog(nullptr, info);

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Datos Insuficientes"));
    EXPECT_EQ(dialog.minimumWidth(), 500);
    EXPECT_TRUE(dialog.isModal());
    auto* layout = qobject_cast<QVBoxLayout*>(dialog.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->spacing(), 15);
    EXPECT_EQ(layout->contentsMargins(), QMargins(20, 20, 20, 20));
    EXPECT_EQ(describe(layout),
              (QStringList{QStringLiteral("row"), QStringLiteral("label:No hay <b>suficientes</b> datos."),
                           QStringLiteral("label:<b>Sugerencias:</b>"), QStringLiteral("label:• Uno"),
                           QStringLiteral("label:• Dos"), QStringLiteral("spacing:10"),
                           QStringLiteral("button:Mostrar detalles técnicos"), QStringLiteral("details"),
                           QStringLiteral("spacing:10"), QStringLiteral("row")}));

    QBoxLayout* header = row_at(dialog, 0);
    EXPECT_EQ(header->direction(), QBoxLayout::LeftToRight);
    EXPECT_EQ(widget_at<QLabel>(header, 0)->styleSheet(), QStringLiteral("font-size: 32px;"));
    const QFont title_font = widget_at<QLabel>(header, 1)->font();
    EXPECT_EQ(title_font.pointSize(), 14);
    EXPECT_TRUE(title_font.bold());
    EXPECT_EQ(widget_at<QLabel>(header, 1)->text(), QStringLiteral("Datos Insuficientes"));

    auto* message = widget_at<QLabel>(layout, 1);
    EXPECT_TRUE(message->wordWrap());
    EXPECT_EQ(message->styleSheet(), QStringLiteral("font-size: 11pt; margin: 10px 0;"));
    // Messages are shown as written, never as markup.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);

    auto* heading = widget_at<QLabel>(layout, 2);
    // The heading is rich text so its <b> renders, unlike the message, which stays plain.
    EXPECT_EQ(heading->textFormat(), Qt::RichText);
    EXPECT_EQ(heading->styleSheet(), QStringLiteral("font-size: 10pt; margin-top: 10px;"));
    for (int i : {3, 4}) {
        EXPECT_TRUE(widget_at<QLabel>(layout, i)->wordWrap());
        EXPECT_EQ(widget_at<QLabel>(layout, i)->styleSheet(), QStringLiteral("font-size: 10pt; margin-left: 20px;"));
    }

    ASSERT_NE(dialog.details_button, nullptr);
    EXPECT_TRUE(dialog.details_button->isCheckable());
    ASSERT_NE(dialog.details_text, nullptr);
    EXPECT_TRUE(dialog.details_text->isReadOnly());
    // The details box starts hidden even though its button exists.
    EXPECT_TRUE(dialog.details_text->isHidden());
    EXPECT_EQ(dialog.details_text->toPlainText(), QStringLiteral("línea 1\nlínea 2"));
    EXPECT_EQ(dialog.details_text->maximumHeight(), 150);
    const QString details_style = dialog.details_text->styleSheet();
    // Rules are checked with contains, so their order and separators inside the stylesheet do not
    // matter.
    for (const char* rule : {"background-color: #f5f5f5", "border: 1px solid #ccc", "border-radius: 3px",
                             "padding: 5px", "font-family: monospace", "font-size: 9pt"})
        EXPECT_TRUE(details_style.contains(QLatin1String(rule))) << rule;

    QBoxLayout* buttons = row_at(dialog, layout->count() - 1);
    EXPECT_EQ(describe(buttons), (QStringList{QStringLiteral("stretch"), QStringLiteral("button:Aceptar")}));
    QPushButton* ok = accept_button(dialog);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->minimumWidth(), 100);
    const QString ok_style = ok->styleSheet();
    for (const char* rule : {"background-color: #0078d4", "color: white", "border: none", "border-radius: 3px",
                             "padding: 8px 16px", "font-size: 10pt", ":hover { background-color: #106ebe; }",
                             ":pressed { background-color: #005a9e; }"})
        EXPECT_TRUE(ok_style.contains(QLatin1String(rule))) << rule;
}

// Details that are not strings are converted: a number to its decimal text, a string list joined
// with newlines.
TEST(ErrorDialogLayout, DetailsOfAnyKindAreShownAsText) {
    ErrorDialog number(nullptr, {{QStringLiteral("details"), 61}});
    ASSERT_NE(number.details_text, nullptr);
    EXPECT_EQ(number.details_text->toPlainText(), QStringLiteral("61"));
    ErrorDialog list(nullptr, {{QStringLiteral("details"), QStringList{QStringLiteral("a"), QStringLiteral("b")}}});
    ASSERT_NE(list.details_text, nullptr);
    EXPECT_EQ(list.details_text->toPlainText(), QStringLiteral("a\nb"));
}

// The dialog must be shown for layout to settle. 300 words on one line would be far wider than the
// dialog, so wrapping is proved by the dialog being under a quarter of that width and the message
// label being taller than three lines.
TEST(ErrorDialogLayout, LongTextsWrapInsteadOfWidening) {
    const QString long_text = QStringLiteral("palabra ").repeated(300).trimmed();
    ErrorDialog dialog(nullptr, {{QStringLiteral("message"), long_text},
                                 {QStringLiteral("suggestions"), QStringList{long_text}}});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QFontMetrics metrics(widget_at<QLabel>(dialog.layout(), 1)->font());
    EXPECT_LT(dialog.width(), metrics.horizontalAdvance(long_text) / 4);
    EXPECT_GT(widget_at<QLabel>(dialog.layout(), 1)->height(), 3 * metrics.height());
}

// ---- the details toggle and closing ----

TEST(ErrorDialogToggle, DetailsButtonSitsBelowTheMessageAndTogglesTheBox) {
    ErrorDialog dialog(nullptr, {{QStringLiteral("message"), QStringLiteral("m")},
                                 {QStringLiteral("details"), QStringLiteral("traza")}});
    EXPECT_EQ(describe(dialog.layout()),
              (QStringList{QStringLiteral("row"), QStringLiteral("label:m"), QStringLiteral("spacing:10"),
                           QStringLiteral("button:Mostrar detalles técnicos"), QStringLiteral("details"),
                           QStringLiteral("spacing:10"), QStringLiteral("row")}));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.details_text->isVisible());

    // Each click flips both the box's visibility and the button text, and the dialog stays open
    // throughout.
    QTest::mouseClick(dialog.details_button, Qt::LeftButton);
    EXPECT_TRUE(dialog.details_text->isVisible());
    EXPECT_EQ(dialog.details_button->text(), QStringLiteral("Ocultar detalles técnicos"));

    QTest::mouseClick(dialog.details_button, Qt::LeftButton);
    EXPECT_FALSE(dialog.details_text->isVisible());
    EXPECT_EQ(dialog.details_button->text(), QStringLiteral("Mostrar detalles técnicos"));
    EXPECT_TRUE(dialog.isVisible());
}

// Toggling goes by the box's visibility, not the button's checked state: the button is checked but
// the box is hidden, so the call shows it. The dialog is never shown, which is why isHidden is
// checked rather than isVisible.
TEST(ErrorDialogToggle, VisibilityDecidesNotTheCheckedState) {
    ErrorDialog dialog(nullptr, {{QStringLiteral("details"), QStringLiteral("traza")}});
    dialog.details_button->setChecked(true);
    dialog._toggle_details();
    EXPECT_FALSE(dialog.details_text->isHidden());
    EXPECT_EQ(dialog.details_button->text(), QStringLiteral("Ocultar detalles técnicos"));
}

struct CloseCase {
    const char* name;
    std::function<void(ErrorDialog&)> act;
    int result;
};
inline void PrintTo(const CloseCase& row, std::ostream* os) { *os << row.name; }

class ErrorDialogClose : public ::testing::TestWithParam<CloseCase> {};

// Focus is moved to the details button so the Enter case proves that Aceptar, the default button,
// receives Return even while another button has focus.
TEST_P(ErrorDialogClose, EndsWithTheExpectedResult) {
    ErrorDialog dialog(nullptr, {{QStringLiteral("details"), QStringLiteral("traza")}});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.details_button->setFocus();
    GetParam().act(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), GetParam().result);
}

// Clicking Aceptar or pressing Enter accepts; Escape or close() rejects.
INSTANTIATE_TEST_SUITE_P(
    Ways, ErrorDialogClose,
    ::testing::Values(
        CloseCase{"click_aceptar", [](ErrorDialog& d) { QTest::mouseClick(accept_button(d), Qt::LeftButton); },
                  QDialog::Accepted},
        CloseCase{"enter_presses_aceptar", [](ErrorDialog& d) { QTest::keyClick(&d, Qt::Key_Return); },
                  QDialog::Accepted},
        CloseCase{"escape_rejects", [](ErrorDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected},
        CloseCase{"close_rejects", [](ErrorDialog& d) { d.close(); }, QDialog::Rejected}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- show_error_dialog ----

class ShowErrorDialog : public RunnerTest {};

// The runner receives the parent unchanged, builds a dialog to inspect it, and returns 7, which
// show_error_dialog passes back as its result. The catalogue supplies the title, message and
// suggestions, and the exception's own message becomes the details.
TEST_F(ShowErrorDialog, CoreFailureShowsTheCatalogueEntryWithItsMessageAsDetails) {
    QWidget parent;
    QStringList seen;
    ui::set_error_dialog_runner([&](QWidget* p, const QVariantMap& info) {
        EXPECT_EQ(p, &parent);
        ErrorDialog dialog(p, info);
        seen << dialog.windowTitle() << describe(dialog.layout()) << dialog.details_text->toPlainText();
        return 7;
    });
    const core::InsufficientDataError error(QStringLiteral("Se necesitan al menos 3 coordenadas para un Polígono"));
    EXPECT_EQ(ui::show_error_dialog(&parent, error), 7);
    QStringList expected{QStringLiteral("Datos Insuficientes"), QStringLiteral("row"),
                         QStringLiteral("label:No hay suficientes datos para realizar esta operación."),
                         QStringLiteral("label:<b>Sugerencias:</b>")};
    for (const QString& s : kInsufficientSuggestions) expected << QStringLiteral("label:• ") + s;
    expected << QStringLiteral("spacing:10") << QStringLiteral("button:Mostrar detalles técnicos")
             << QStringLiteral("details") << QStringLiteral("spacing:10") << QStringLiteral("row")
             << QStringLiteral("Se necesitan al menos 3 coordenadas para un Polígono");
    EXPECT_EQ(seen, expected);
}

// A std::invalid_argument gets the generic "Error Inesperado" entry with its what() text as
// details. An exception_ptr holding an int carries no message, so the map has no details key at
// all.
TEST_F(ShowErrorDialog, FailureOutsideBothFamiliesGetsTheGenericEntry) {
    QVariantMap shown;
    ui::set_error_dialog_runner([&](QWidget*, const QVariantMap& info) {
        shown = info;
        return 0;
    });
    ui::show_error_dialog(nullptr, std::invalid_argument("no es un número: 'abc'"));
    EXPECT_EQ(shown.value(QStringLiteral("title")).toString(), QStringLiteral("Error Inesperado"));
    EXPECT_EQ(shown.value(QStringLiteral("details")).toString(), QStringLiteral("no es un número: 'abc'"));

    ui::show_error_dialog(nullptr, std::make_exception_ptr(3));
    EXPECT_EQ(shown.value(QStringLiteral("title")).toString(), QStringLiteral("Error Inesperado"));
    EXPECT_FALSE(shown.contains(QStringLiteral("details")));
}

// A given map replaces the catalogue entry wholesale, with nothing merged from the exception.
TEST_F(ShowErrorDialog, GivenMapIsShownInsteadOfTheCatalogue) {
    QVariantMap shown;
    ui::set_error_dialog_runner([&](QWidget*, const QVariantMap& info) {
        shown = info;
        return 0;
    });
    const QVariantMap given{{QStringLiteral("title"), QStringLiteral("Propio")}};
    ui::show_error_dialog(nullptr, core::FileImportError(QStringLiteral("x")), given);
    EXPECT_EQ(shown, given);
}

// The default runner blocks in the dialog's event loop, so a 10 ms timer polls for the active
// modal widget. It returns early until the dialog appears, then stops itself, records the title
// and modality, and clicks Aceptar. Afterwards no modal widget may remain.
TEST_F(ShowErrorDialog, DefaultRunnerRunsTheDialogModally) {
    QString title;
    bool was_modal = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<ErrorDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        closer.stop();
        title = dialog->windowTitle();
        was_modal = dialog->isModal() && dialog->isVisible();
        QTest::mouseClick(accept_button(*dialog), Qt::LeftButton);
    });
    closer.start();
    const int result = ui::show_error_dialog(nullptr, core::FileExportError(QStringLiteral("m")));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(title, QStringLiteral("Error al Exportar Archivo"));
    EXPECT_TRUE(was_modal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
