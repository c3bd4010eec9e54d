#pragma once
// Every message box, question, file or folder dialog and modal dialog of the main window
// goes through here, so tests can script the answers and record what was shown.
#include <QMap>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDialog;
class QWidget;

namespace terravant::ui {

struct MessageSpec {
    QMessageBox::Icon icon = QMessageBox::Information;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    Qt::TextFormat format = Qt::AutoText;  // Qt::RichText makes links clickable too
    // Texts of their own for some of the buttons, when "Sí" and "No" would not say
    // what each choice does.
    QMap<QMessageBox::StandardButton, QString> button_texts = {};
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Returns the button the user pressed.
    virtual QMessageBox::StandardButton message(QWidget* parent, const MessageSpec& request) = 0;
    // Empty text when cancelled.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& dir,
                              const QString& filter) = 0;
    virtual QString save_file(QWidget* parent, const QString& title, const QString& dir,
                              const QString& filter) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& title,
                                       const QString& dir) = 0;
    // The styled error dialog; returns its result code.
    virtual int error(QWidget* parent, const QVariantMap& error_info) = 0;
    // Runs one of the program's own modal dialogs; returns its result code.
    virtual int exec(QDialog& dialog) = 0;
};

// The real implementation: builds the boxes exactly as given and runs them modally.
class QtDialogs : public Dialogs {
public:
    QMessageBox::StandardButton message(QWidget* parent, const MessageSpec& request) override;
    QString open_file(QWidget* parent, const QString& title, const QString& dir,
                      const QString& filter) override;
    QString save_file(QWidget* parent, const QString& title, const QString& dir,
                      const QString& filter) override;
    QString existing_directory(QWidget* parent, const QString& title, const QString& dir) override;
    int error(QWidget* parent, const QVariantMap& error_info) override;
    int exec(QDialog& dialog) override;
};

// The active implementation; set_dialogs(nullptr) brings back the real one.
Dialogs& dialogs();
void set_dialogs(Dialogs* replacement);

// A message box's closing paragraph listing `notes` (what a reader or writer left out or
// changed) under `heading`: the first few, then how many more the log holds. Empty for
// no notes.
QString notes_paragraph(const QStringList& notes, const QString& heading = QStringLiteral("Avisos:"));

// Short forms for the common boxes.
QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button,
                                     QMessageBox::Icon icon = QMessageBox::Question);

// A question whose buttons name what each choice does, run through dialogs().exec(): the
// first choice is the default, the last ("Cancelar") answers Escape. Returns the index
// of the choice clicked; closing the box counts as the last one.
struct Choice {
    QString text;
    QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
};
int ask_choice(QWidget* parent, const QString& title, const QString& text, const QString& informative,
               const QList<Choice>& choices);

// Builds (without running) the QMessageBox the real implementation would show.
QMessageBox* build_message_box(QWidget* parent, const MessageSpec& request);

}  // namespace terravant::ui
