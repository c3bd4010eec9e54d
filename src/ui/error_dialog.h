#pragma once
// The styled modal dialog for a failure, and show_error_dialog, the entry point that
// turns an exception into an error_info map and shows it.
#include <QDialog>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <optional>

class QPushButton;
class QTextEdit;

namespace terravant::ui {

// error_info keys, all optional: "title" (default "Error"), "message" (default
// "Ocurrió un error."), "suggestions" (list of texts), "details" (any value, shown as
// text). An empty list and empty or false details count as absent.
class ErrorDialog : public QDialog {
    Q_OBJECT
public:
    explicit ErrorDialog(QWidget* parent = nullptr, const QVariantMap& error_info = QVariantMap());

    QVariantMap error_info;
    // Both null when the map has no details.
    QPushButton* details_button = nullptr;
    QTextEdit* details_text = nullptr;

public slots:
    void _toggle_details();
};

// Shows an error_info map and returns the result code. The default builds an
// ErrorDialog and runs it modally.
using ErrorDialogRunner = std::function<int(QWidget*, const QVariantMap&)>;
// An empty runner brings back the default.
void set_error_dialog_runner(ErrorDialogRunner runner);

// Shows `error_info`, or when none is given get_error_message(exception), and returns
// the dialog's result (QDialog::Accepted or QDialog::Rejected).
int show_error_dialog(QWidget* parent, const std::exception& exception,
                      const std::optional<QVariantMap>& error_info = std::nullopt);
// The same for whatever was thrown, standard exception or not.
int show_error_dialog(QWidget* parent, const std::exception_ptr& exception,
                      const std::optional<QVariantMap>& error_info = std::nullopt);

}  // namespace terravant::ui
