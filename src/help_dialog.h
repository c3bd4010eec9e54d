#pragma once
// The "Ayuda" dialog: a static page describing every toolbar command.
#include <QDialog>

class QDialogButtonBox;
class QTextBrowser;

namespace terravant::ui {

class HelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit HelpDialog(QWidget* parent = nullptr);

    // The markup shown in `text`.
    static QString help_html();

    QTextBrowser* text = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

}  // namespace terravant::ui
