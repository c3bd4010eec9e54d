// The real box implementation, closed from a timer: title, text, icon, buttons, default.
#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "ui/dialogs.h"

namespace ui = terravant::ui;

namespace {

// Fields copied from the live QMessageBox just before the timer closes it, so each check compares
// what the box really showed rather than what was asked for.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextInteractionFlags label_flags;
    bool modal = false;
};

// Waits for the next modal box, records it and presses `press`.
void answer_next_box(SeenBox* seen, QMessageBox::StandardButton press) {
    // A zero-delay single shot fires on the next turn of the event loop, which is inside the box's
    // own modal loop once the dialog call blocks; so the call must come before the call that opens
    // the box.
    QTimer::singleShot(0, [seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer can fire before the box is open: it reschedules itself and looks again on the
        // next turn.
        if (!box) {
            answer_next_box(seen, press);
            return;
        }
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        // defaultButton() gives a button pointer or null; standardButton() maps it back to the
        // enum, so it compares with BoxCase::default_button.
        seen->default_button = box->defaultButton() ? box->standardButton(box->defaultButton())
                                                    : QMessageBox::NoButton;
        seen->format = box->textFormat();
        seen->label_flags = box->textInteractionFlags();
        seen->modal = box->isModal();
        // The click ends the modal loop, and the blocking dialog call then returns this button as
        // its answer.
        box->button(press)->click();
    });
}

// One row of the table-driven test: show opens a box and returns the answer; the rest is what the
// box must look like and which button the timer presses.
struct BoxCase {
    const char* name;
    std::function<QMessageBox::StandardButton()> show;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button;
    QMessageBox::StandardButton press;
};

TEST(RealDialogs, EachKindOfBoxIsBuiltAsAsked) {
    const std::vector<BoxCase> cases = {
        {"information", [] { return ui::information(nullptr, "Abrir Proyecto", "Funcionalidad"); },
         QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
        {"warning", [] { return ui::warning(nullptr, "Error de Pegado", "Línea 'x'"); },
         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
        {"critical", [] { return ui::critical(nullptr, "Error de Conversión", "Error al convertir"); },
         QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
        {"question yes default",
         [] {
             // Yes is the default but the timer presses No, so the answer being No shows it comes
             // from the click, not from the default.
             return ui::question(nullptr, "Aceptar Cambios", "¿Confirmar?", QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes);
         },
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No},
        {"warning question no default",
         [] {
             // The extra argument replaces the question icon with Warning, and No is the default
             // here.
             return ui::question(nullptr, "Cancelar Cambios", "¿Descartar?", QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No, QMessageBox::Warning);
         },
         QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Yes},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        // Armed before show(), because show() does not return until the box is closed.
        answer_next_box(&seen, c.press);
        const QMessageBox::StandardButton answer = c.show();
        EXPECT_EQ(answer, c.press);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.default_button, c.default_button);
        EXPECT_TRUE(seen.modal);
        // Title and text are only checked non-empty, so the texts in the cases can change without
        // breaking the test.
        EXPECT_FALSE(seen.title.isEmpty());
        EXPECT_FALSE(seen.text.isEmpty());
    }
}

TEST(RealDialogs, RichTextBoxHasClickableLinks) {
    SeenBox seen;
    answer_next_box(&seen, QMessageBox::Ok);
    // The message takes icon, title, text, buttons, default button and text format in that order;
    // Qt::RichText is what makes the anchor a link.
    ui::dialogs().message(nullptr, {QMessageBox::Information, QStringLiteral("Gracias por usar Terravant"),
                                    QStringLiteral("<p><a href=\"mailto:a@b.example\">a@b.example</a></p>"),
                                    QMessageBox::Ok, QMessageBox::Ok, Qt::RichText});
    EXPECT_EQ(seen.title, QStringLiteral("Gracias por usar Terravant"));
    EXPECT_EQ(seen.format, Qt::RichText);
    // Mouse-accessible links in the label flags are what let the mailto anchor be clicked.
    EXPECT_TRUE(seen.label_flags.testFlag(Qt::LinksAccessibleByMouse));
}

}  // namespace
