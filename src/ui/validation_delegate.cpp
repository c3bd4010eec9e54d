/*
 * Edits coordinate cells with a line edit, checks each keystroke against the current national grid
 * or UTM system, and keeps the failing cells as (row, column) pairs. Marked cells get a red
 * editor, a tooltip, and a red frame when painted; validationChanged reports whether any marks
 * remain. follow_model moves or drops marks as the model inserts, removes or resets rows or
 * rewrites marked cells. Changing the system or grid drops every mark.
 */
#include "ui/validation_delegate.h"

#include "core/system_conversion.h"
#include "utils/exceptions.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <exception>

#include "utils/coordinate_rules.h"
#include "utils/coordinate_systems.h"

namespace terravant::ui {

namespace {

// As the UTM codes are chosen: south unless the text says north.
bool is_south(const QString& hemisphere) { return utils::parse_hemisphere_is_south(hemisphere).value_or(true); }

}  // namespace

// Model signals are followed here only when the parent is a view that already has a model.
CoordinateValidationDelegate::CoordinateValidationDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    if (auto* view = qobject_cast<QAbstractItemView*>(parent); view && view->model())
        follow_model(view->model());
}

void CoordinateValidationDelegate::set_dark_mode(bool is_dark) { is_dark_mode = is_dark; }

// Sets UTM mode and resets the grid to 0, so a grid has to be set again after this call.
void CoordinateValidationDelegate::set_coordinate_system(const QString& coord_system, const QString& hemisphere,
                                                         int zone) {
    current_coord_system = coord_system;
    current_hemisphere = hemisphere;
    current_zone = zone;
    current_grid = 0;
    invalid_cells.clear();
}

void CoordinateValidationDelegate::set_grid(int code) {
    current_grid = code;
    invalid_cells.clear();
}

QWidget* CoordinateValidationDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                    const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setStyleSheet(is_dark_mode
                              ? QStringLiteral("background-color: #3b3b3b; color: #ffffff; border: 1px solid #555;")
                              : QStringLiteral("background-color: white; color: black; border: 1px solid #cccccc;"));
    // The editor may outlive row moves; a persistent index keeps pointing at its cell.
    const QPersistentModelIndex cell(index);
    // createEditor is const, but validating changes the marks.
    auto* self = const_cast<CoordinateValidationDelegate*>(this);
    connect(editor, &QLineEdit::textChanged, self,
            [self, editor, cell](const QString& text) { self->_validate_cell(editor, cell, text); });
    return editor;
}

QString CoordinateValidationDelegate::validation_message(int column, const QString& text) const {
    // Only columns 1 and 2 hold coordinates; other columns always pass, and column 1 is checked as
    // the first coordinate.
    if (column != 1 && column != 2) return QString();
    if (current_grid != 0) {
        try {
            return core::check_grid_text(core::system_step(current_grid), column == 1, text).message;
        } catch (const utils::CoordinateTransformError& e) {
            // A grid the conversion cannot handle reports its message as the cell's error.
            return e.message;
        }
    }
    const auto system = utils::coordinate_system_from_name(current_coord_system);
    // An unrecognised system name checks nothing, so the cell passes.
    if (!system) return QString();
    // zone_source, when set, overrides the stored zone and hemisphere; unreadable hemisphere text
    // counts as south.
    const core::UtmZone zone = zone_source ? zone_source() : core::UtmZone{current_zone, is_south(current_hemisphere)};
    return utils::check_coordinate_text(*system, column == 1, text, zone.zone, zone.south).message;
}

void CoordinateValidationDelegate::_validate_cell(QLineEdit* editor, const QModelIndex& index, const QString& text) {
    QString message;
    try {
        message = validation_message(index.column(), text);
    } catch (const std::exception& e) {
        // Any other failure becomes the cell's message, marking it invalid instead of letting the
        // exception leave the signal handler.
        message = QStringLiteral("Error de validación: %1").arg(QString::fromUtf8(e.what()));
    }
    if (message.isEmpty())
        _mark_valid(editor, index);
    else
        _mark_invalid(editor, index, message);
}

void CoordinateValidationDelegate::_mark_valid(QLineEdit* editor, const QModelIndex& index) {
    editor->setStyleSheet(is_dark_mode
                              ? QStringLiteral("border: 1px solid #555; background-color: #3b3b3b; color: #ffffff;")
                              : QStringLiteral("border: 1px solid #cccccc; background-color: white; color: black;"));
    // The signal fires only when a mark was actually removed, reporting true once none remain.
    if (invalid_cells.remove({index.row(), index.column()})) {
        emit validationChanged(invalid_cells.isEmpty());
        repaint_owner(editor);
    }
    editor->setToolTip(QString());
}

void CoordinateValidationDelegate::_mark_invalid(QLineEdit* editor, const QModelIndex& index,
                                                 const QString& tooltip_msg) {
    editor->setStyleSheet(is_dark_mode
                              ? QStringLiteral("border: 2px solid #ff4444; background-color: #4a2a2a; color: #ffffff;")
                              : QStringLiteral("border: 2px solid #ff4444; background-color: #fff5f5; color: black;"));
    editor->setToolTip(tooltip_msg);
    const std::pair<int, int> cell{index.row(), index.column()};
    // Only a newly marked cell emits, always false; retyping in a marked cell only updates the
    // tooltip and repaint.
    if (!invalid_cells.contains(cell)) {
        invalid_cells.insert(cell);
        emit validationChanged(false);
    }
    repaint_owner(editor);
}

void CoordinateValidationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    if (!invalid_cells.contains({index.row(), index.column()})) return;
    painter->save();
    // A translucent tint first, then a 2 px red frame inset by one pixel so the stroke stays
    // inside the cell.
    painter->fillRect(option.rect, QColor(255, 245, 245, 100));
    painter->restore();
    painter->save();
    painter->setPen(QPen(QColor(0xff, 0x44, 0x44), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
}

void CoordinateValidationDelegate::repaint_owner(QWidget* editor) const {
    // Walks up from the editor to the view that holds it; the delegate's parent is the fallback.
    for (QWidget* w = editor; w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            view->viewport()->update();
            return;
        }
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(parent())) view->viewport()->update();
}

template <typename Drop, typename Shift>
void CoordinateValidationDelegate::rekey(Drop drop, Shift shift) {
    // While the table is being torn down it is no longer a view (its model resets from
    // inside ~QWidget): nobody is left to tell.
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    // Nothing to do without a live view or without marks.
    if (!view || invalid_cells.isEmpty()) return;
    QSet<std::pair<int, int>> kept;
    bool dropped = false;
    for (const auto& cell : std::as_const(invalid_cells)) {
        if (drop(cell))
            dropped = true;
        else
            kept.insert(shift(cell));
    }
    // An unchanged set neither signals nor repaints.
    if (kept == invalid_cells) return;
    invalid_cells = kept;
    // Only drops can change whether marks remain; shifts merely renumber rows.
    if (dropped) emit validationChanged(invalid_cells.isEmpty());
    view->viewport()->update();
}

void CoordinateValidationDelegate::follow_model(QAbstractItemModel* model) {
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        const int count = last - first + 1;
        // Marks at or below the insertion move down. Example: inserting rows 3–4 turns (5,1) into
        // (7,1) and leaves (2,2).
        rekey([](const auto&) { return false; },
              [=](const auto& c) { return c.first >= first ? std::pair{c.first + count, c.second} : c; });
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        const int count = last - first + 1;
        // Removing rows 3–4 drops (3,1) and (4,2), moves (6,2) to (4,2) and keeps (2,1).
        rekey([=](const auto& c) { return c.first >= first && c.first <= last; },
              [=](const auto& c) { return c.first > last ? std::pair{c.first - count, c.second} : c; });
    });
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { rekey([](const auto&) { return true; }, [](const auto& c) { return c; }); });
    // A mark belongs to the text that was typed: when the program rewrites or clears a
    // marked cell, the mark follows the new text.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this, model](const QModelIndex& top_left, const QModelIndex& bottom_right) {
                if (invalid_cells.isEmpty()) return;
                rekey(
                    [&](const auto& c) {
                        if (c.first < top_left.row() || c.first > bottom_right.row() ||
                            c.second < top_left.column() || c.second > bottom_right.column())
                            return false;
                        const QString text = model->index(c.first, c.second).data(Qt::EditRole).toString();
                        // Inside the changed range a mark is dropped once the new edit text
                        // passes; if it still fails the mark stays.
                        return validation_message(c.second, text).isEmpty();
                    },
                    [](const auto& c) { return c; });
            });
}

}  // namespace terravant::ui
