/*
 * Routes the program's dialogs through a replaceable Dialogs object. dialogs() returns the one
 * given to set_dialogs, or else a function-local QtDialogs that runs real Qt boxes. The short
 * forms and ask_choice all go through dialogs(), so a replacement sees every one. ask_choice
 * builds its own QMessageBox but runs it through exec(). build_message_box is shared by the real
 * message() and by callers that need the box without running it.
 */
#include "ui/dialogs.h"

#include <QAbstractButton>
#include <QPushButton>

#include <QDialog>
#include <QFileDialog>

#include "ui/error_dialog.h"

namespace terravant::ui {

namespace {
// A function-local static, so set_dialogs() and dialogs() share one pointer that starts out null.
Dialogs*& active() {
    static Dialogs* current = nullptr;
    return current;
}
}  // namespace

QMessageBox* build_message_box(QWidget* parent, const MessageSpec& request) {
    auto* box = new QMessageBox(parent);
    box->setIcon(request.icon);
    box->setWindowTitle(request.title);
    box->setTextFormat(request.format);
    box->setText(request.text);
    box->setStandardButtons(request.buttons);
    if (request.default_button != QMessageBox::NoButton) box->setDefaultButton(request.default_button);
    // Texts for buttons not among `buttons` are skipped, because button() finds no button for
    // them.
    for (auto it = request.button_texts.cbegin(); it != request.button_texts.cend(); ++it)
        if (QAbstractButton* button = box->button(it.key())) button->setText(it.value());
    if (request.format == Qt::RichText) box->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return box;
}

QMessageBox::StandardButton QtDialogs::message(QWidget* parent, const MessageSpec& request) {
    QMessageBox* box = build_message_box(parent, request);
    // The box is deleted here once exec() returns, so delete-on-close stays off.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    const int result = box->exec();
    delete box;
    return static_cast<QMessageBox::StandardButton>(result);
}

QString QtDialogs::open_file(QWidget* parent, const QString& title, const QString& dir,
                             const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, dir, filter);
}

QString QtDialogs::save_file(QWidget* parent, const QString& title, const QString& dir,
                             const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, dir, filter);
}

QString QtDialogs::existing_directory(QWidget* parent, const QString& title, const QString& dir) {
    return QFileDialog::getExistingDirectory(parent, title, dir);
}

int QtDialogs::error(QWidget* parent, const QVariantMap& error_info) {
    ErrorDialog dialog(parent, error_info);
    return dialog.exec();
}

int QtDialogs::exec(QDialog& dialog) { return dialog.exec(); }

Dialogs& dialogs() {
    static QtDialogs real;
    return active() ? *active() : real;
}

// The replacement is not owned; it must outlive its use until set_dialogs(nullptr) restores the
// real one.
void set_dialogs(Dialogs* replacement) { active() = replacement; }

QString notes_paragraph(const QStringList& notes, const QString& heading) {
    if (notes.isEmpty()) return QString();
    // For example, 11 notes give 8 bullet lines followed by "… y 3 avisos más".
    constexpr qsizetype kShown = 8;
    QString out = QStringLiteral("\n\n") + heading;
    for (qsizetype i = 0; i < notes.size() && i < kShown; ++i) out += QStringLiteral("\n• ") + notes[i];
    if (notes.size() > kShown)
        out += QStringLiteral("\n… y %1 avisos más, en el registro del programa.").arg(notes.size() - kShown);
    return out;
}

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text) {
    return dialogs().message(parent, {QMessageBox::Information, title, text, QMessageBox::Ok,
                                      QMessageBox::Ok, Qt::AutoText});
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text) {
    return dialogs().message(parent, {QMessageBox::Warning, title, text, QMessageBox::Ok,
                                      QMessageBox::Ok, Qt::AutoText});
}

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text) {
    return dialogs().message(parent, {QMessageBox::Critical, title, text, QMessageBox::Ok,
                                      QMessageBox::Ok, Qt::AutoText});
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button,
                                     QMessageBox::Icon icon) {
    return dialogs().message(parent, {icon, title, text, buttons, default_button, Qt::AutoText});
}

int ask_choice(QWidget* parent, const QString& title, const QString& text, const QString& informative,
               const QList<Choice>& choices) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(title);
    box.setText(text);
    if (!informative.isEmpty()) box.setInformativeText(informative);
    QList<QAbstractButton*> buttons;
    for (const Choice& c : choices) buttons << box.addButton(c.text, c.role);
    // With no choices, nothing is shown and -1 is returned.
    if (buttons.isEmpty()) return -1;
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    box.setEscapeButton(buttons.last());
    dialogs().exec(box);
    const qsizetype clicked = buttons.indexOf(box.clickedButton());
    // When closing leaves no clicked button, the last index is returned. For example, three
    // choices closed this way give 2.
    return clicked >= 0 ? static_cast<int>(clicked) : static_cast<int>(buttons.size()) - 1;
}

}  // namespace terravant::ui
