#pragma once
#include <QUndoCommand>
#include <vector>

#include "ui/main_window.h"

namespace terravant::ui {

// One change of the table's rows: typing, paste, Delete, added or deleted rows, an
// import, a vertex added on the map. It keeps the rows it replaces and the rows it writes.
class CommandTableChange : public QUndoCommand {
public:
    CommandTableChange(MainWindow* window, const QString& text, std::vector<MainWindow::RowSplice> splices,
                       bool refresh)
        : window_(window), splices_(std::move(splices)), refresh_(refresh) {
        setText(text);
    }

    void redo() override { apply(true); }
    void undo() override { apply(false); }

private:
    void apply(bool forward);

    MainWindow* window_;
    std::vector<MainWindow::RowSplice> splices_;
    bool refresh_;
    bool first_ = true;
};

}  // namespace terravant::ui
