#pragma once
#include <QPersistentModelIndex>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>
#include <utility>

#include "core/reference_system.h"

class QLineEdit;

namespace terravant::ui {

// Checks X and Y texts while they are typed, against the current coordinate system.
// An invalid text is still committed; its cell keeps a red overlay and the
// validationChanged signal tells whether any invalid cell remains.
class CoordinateValidationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // With a table view as parent, marks follow rows that are inserted or removed and
    // go when their cell is cleared or rewritten with a valid text.
    explicit CoordinateValidationDelegate(QObject* parent = nullptr);

    void set_dark_mode(bool is_dark);
    // Records them and forgets every mark, without a signal or a repaint. The zone and
    // hemisphere set the UTM ranges and name the zone in their messages, unless
    // `zone_source` is set.
    void set_coordinate_system(const QString& coord_system, const QString& hemisphere = QStringLiteral("Norte"),
                               int zone = 14);
    // Typed texts are held to the projected bounds of EPSG system `code` (a national
    // grid: core::check_grid_text) until the next set_coordinate_system. Forgets every mark.
    void set_grid(int code);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The tool tip for `text` in `column` under the current system; empty when valid.
    QString validation_message(int column, const QString& text) const;

    void _validate_cell(QLineEdit* editor, const QModelIndex& index, const QString& text);
    void _mark_valid(QLineEdit* editor, const QModelIndex& index);
    void _mark_invalid(QLineEdit* editor, const QModelIndex& index, const QString& tooltip_msg);

    QString current_coord_system = QStringLiteral("UTM");
    QString current_hemisphere = QStringLiteral("Norte");
    int current_zone = 14;
    int current_grid = 0;  // EPSG code of the national grid, 0 for the four systems
    // The zone UTM texts are read in, asked at every check: the window's table model
    // follows every change of the zone boxes, so the rule never lags behind them.
    std::function<core::UtmZone()> zone_source;
    QSet<std::pair<int, int>> invalid_cells;
    bool is_dark_mode = false;

signals:
    void validationChanged(bool is_valid);

private:
    void repaint_owner(QWidget* editor) const;
    void follow_model(QAbstractItemModel* model);
    // Drops marks for which `drop` is true and moves the rest by `shift`; emits true
    // when the last mark goes.
    template <typename Drop, typename Shift>
    void rekey(Drop drop, Shift shift);
};

}  // namespace terravant::ui
