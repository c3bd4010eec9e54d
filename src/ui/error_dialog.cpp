/*
 * Builds the modal error dialog from an error_info map and sends every show_error_dialog call
 * through one replaceable runner. The constructor lays out a header, the message, optional
 * suggestions and an optional collapsible details box, and is_present decides which of those
 * optional parts appear. Both show_error_dialog overloads take the given map, or one made by
 * get_error_message, and hand it to the runner. By default the runner constructs an ErrorDialog
 * and execs it. set_error_dialog_runner swaps that runner for any callable with the same
 * signature.
 */
#include "ui/error_dialog.h"

#include "utils/error_messages.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>
#include <QVBoxLayout>

namespace terravant::ui {

namespace {

// _toggle_details puts one of these two texts on the details button, depending on the box's
// visibility.
const QString kShowDetails = QStringLiteral("Mostrar detalles técnicos");
const QString kHideDetails = QStringLiteral("Ocultar detalles técnicos");

// Empty texts, lists and maps, false and zero count as absent.
bool is_present(const QVariant& value) {
    // An invalid or null variant is absent whatever its type.
    if (!value.isValid() || value.isNull()) return false;
    switch (value.typeId()) {
    case QMetaType::QString: return !value.toString().isEmpty();
    case QMetaType::QByteArray: return !value.toByteArray().isEmpty();
    case QMetaType::QStringList: return !value.toStringList().isEmpty();
    case QMetaType::QVariantList: return !value.toList().isEmpty();
    case QMetaType::QVariantMap: return !value.toMap().isEmpty();
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble() != 0.0;
    // Any other type, such as a date or a custom value, counts as present.
    default: return true;
    }
}

QString as_text(const QVariant& value) {
    // Lists become one line per element, so a list of two texts shows as two lines in the details
    // box.
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        return value.toStringList().join(QLatin1Char('\n'));
    return value.toString();
}

// Texts come from exceptions and file names, so they are never read as markup.
QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

int run_error_dialog(QWidget* parent, const QVariantMap& error_info) {
    ErrorDialog dialog(parent, error_info);
    return dialog.exec();
}

// The function-local static is set to the default on first use. Returning a reference lets
// set_error_dialog_runner overwrite it in place.
ErrorDialogRunner& runner() {
    static ErrorDialogRunner current = run_error_dialog;
    return current;
}

}  // namespace

ErrorDialog::ErrorDialog(QWidget* parent, const QVariantMap& info) : QDialog(parent), error_info(info) {
    // The same title text names the window and fills the bold header label.
    const QString title = error_info.value(QStringLiteral("title"), QStringLiteral("Error")).toString();
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(500);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* header = new QHBoxLayout();
    auto* icon_label = plain_label(QStringLiteral("⚠️"), this);
    icon_label->setStyleSheet(QStringLiteral("font-size: 32px;"));
    header->addWidget(icon_label);
    auto* title_label = plain_label(title, this);
    QFont title_font = title_label->font();
    title_font.setPointSize(14);
    title_font.setBold(true);
    title_label->setFont(title_font);
    header->addWidget(title_label);
    header->addStretch();
    layout->addLayout(header);

    auto* message_label = plain_label(
        error_info.value(QStringLiteral("message"), QStringLiteral("Ocurrió un error.")).toString(), this);
    message_label->setWordWrap(true);
    message_label->setStyleSheet(QStringLiteral("font-size: 11pt; margin: 10px 0;"));
    layout->addWidget(message_label);

    const QVariant suggestions = error_info.value(QStringLiteral("suggestions"));
    if (is_present(suggestions)) {
        // Only this fixed heading is read as rich text; every suggestion goes through plain_label.
        auto* heading = new QLabel(QStringLiteral("<b>Sugerencias:</b>"), this);
        heading->setTextFormat(Qt::RichText);
        heading->setStyleSheet(QStringLiteral("font-size: 10pt; margin-top: 10px;"));
        layout->addWidget(heading);
        // A single text converts to a one-element list, so "suggestions" given as one string shows
        // one bullet.
        for (const QString& suggestion : suggestions.toStringList()) {
            auto* item = plain_label(QStringLiteral("• ") + suggestion, this);
            item->setWordWrap(true);
            item->setStyleSheet(QStringLiteral("font-size: 10pt; margin-left: 20px;"));
            layout->addWidget(item);
        }
    }

    const QVariant details = error_info.value(QStringLiteral("details"));
    if (is_present(details)) {
        layout->addSpacing(10);
        details_button = new QPushButton(kShowDetails, this);
        details_button->setCheckable(true);
        // Turning off auto-default keeps this button from becoming the dialog's default when it
        // has focus, so Enter still goes to Aceptar.
        details_button->setAutoDefault(false);
        connect(details_button, &QPushButton::clicked, this, &ErrorDialog::_toggle_details);
        layout->addWidget(details_button);

        details_text = new QTextEdit(this);
        details_text->setReadOnly(true);
        details_text->setPlainText(as_text(details));
        details_text->setMaximumHeight(150);
        details_text->setStyleSheet(QStringLiteral(
            "QTextEdit { background-color: #f5f5f5; border: 1px solid #ccc; border-radius: 3px;"
            " padding: 5px; font-family: monospace; font-size: 9pt; }"));
        // The box starts hidden, so the first click shows it and changes the button text to
        // kHideDetails.
        details_text->hide();
        layout->addWidget(details_text);
    }

    layout->addSpacing(10);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* ok_button = new QPushButton(QStringLiteral("Aceptar"), this);
    ok_button->setDefault(true);
    ok_button->setMinimumWidth(100);
    ok_button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #0078d4; color: white; border: none; border-radius: 3px;"
        " padding: 8px 16px; font-size: 10pt; }"
        " QPushButton:hover { background-color: #106ebe; }"
        " QPushButton:pressed { background-color: #005a9e; }"));
    // Accepting makes exec return QDialog::Accepted; closing the window or pressing Escape returns
    // Rejected.
    connect(ok_button, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok_button);
    layout->addLayout(buttons);
}

void ErrorDialog::_toggle_details() {
    // Without details both pointers are null and a call does nothing.
    if (!details_text || !details_button) return;
    // Only the box's own visibility decides (not the button's checked state, nor whether
    // the dialog itself is on screen yet).
    if (!details_text->isHidden()) {
        details_text->hide();
        details_button->setText(kShowDetails);
    } else {
        details_text->show();
        details_button->setText(kHideDetails);
    }
}

void set_error_dialog_runner(ErrorDialogRunner replacement) {
    // An empty std::function puts back run_error_dialog; any other callable is moved in as the new
    // runner.
    runner() = replacement ? std::move(replacement) : ErrorDialogRunner(run_error_dialog);
}

int show_error_dialog(QWidget* parent, const std::exception& exception,
                      const std::optional<QVariantMap>& error_info) {
    // A given map wins even when it is empty. An empty map shows the defaults "Error" and "Ocurrió
    // un error." and ignores the exception.
    return runner()(parent, error_info ? *error_info : utils::get_error_message(exception));
}

int show_error_dialog(QWidget* parent, const std::exception_ptr& exception,
                      const std::optional<QVariantMap>& error_info) {
    // Same choice for an exception_ptr, with get_error_message working from the pointer instead.
    return runner()(parent, error_info ? *error_info : utils::get_error_message(exception));
}

}  // namespace terravant::ui
