#include "ui/validation_delegate.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <exception>

#include "utils/coordinate_systems.h"
#include "utils/number_text.h"

namespace terravant::ui {

namespace {

const QString kUtm = QStringLiteral("UTM");
const QString kDecimal = QStringLiteral("Geographic (Decimal Degrees)");
const QString kDms = QStringLiteral("Geographic (DMS)");
const QString kMercator = QStringLiteral("Web Mercator");

// The examples, then the letters the column takes, with an example of its own.
QString dms_tooltip(bool is_longitude) {
    return QStringLiteral("Formato DMS inválido.\nEjemplos válidos:\n"
                          "• 19°25'57.36\"N\n• 19 25 57.36 N\n• 19d 25m 57.36s N\n") +
           (is_longitude ? QStringLiteral("Longitud (hasta 180°): E, W u O (Este, Oeste), p. ej. 99°07'59.52\"W")
                         : QStringLiteral("Latitud (hasta 90°): N o S (Norte, Sur), p. ej. 19°25'57.36\"S"));
}

// A number text whose value is out of reach of a double (1e999) is still a number, and
// an infinite one fails every range.
bool is_overflowing_number(const QString& text) {
    static const QRegularExpression grammar(
        QStringLiteral(R"(^\s*[+-]?([0-9]+[.,]?[0-9]*|[.,][0-9]+)([eE][+-]?[0-9]+)?\s*$)"));
    return grammar.match(text).hasMatch();
}

enum class NumberCheck { Valid, OutOfRange, NotANumber };

NumberCheck check_number(const QString& text, double low, double high) {
    const auto value = utils::parse_coordinate_number(text);
    if (!value) return is_overflowing_number(text) ? NumberCheck::OutOfRange : NumberCheck::NotANumber;
    return (*value >= low && *value <= high) ? NumberCheck::Valid : NumberCheck::OutOfRange;
}

QString number_message(const QString& text, double low, double high, const QString& out_of_range,
                       const QString& not_a_number) {
    switch (check_number(text, low, high)) {
    case NumberCheck::Valid: return QString();
    case NumberCheck::OutOfRange: return out_of_range;
    case NumberCheck::NotANumber: return not_a_number;
    }
    return QString();
}

}  // namespace

CoordinateValidationDelegate::CoordinateValidationDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    if (auto* view = qobject_cast<QAbstractItemView*>(parent); view && view->model())
        follow_model(view->model());
}

void CoordinateValidationDelegate::set_dark_mode(bool is_dark) { is_dark_mode = is_dark; }

void CoordinateValidationDelegate::set_coordinate_system(const QString& coord_system, const QString& hemisphere) {
    current_coord_system = coord_system;
    current_hemisphere = hemisphere;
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
    auto* self = const_cast<CoordinateValidationDelegate*>(this);
    connect(editor, &QLineEdit::textChanged, self,
            [self, editor, cell](const QString& text) { self->_validate_cell(editor, cell, text); });
    return editor;
}

QString CoordinateValidationDelegate::validation_message(int column, const QString& text) const {
    if (text.trimmed().isEmpty() || column == 0) return QString();
    const QString not_a_number = QStringLiteral("Debe ser un número válido");
    if (current_coord_system == kUtm) {
        if (column == 1)
            return number_message(text, 160000, 840000,
                                  QStringLiteral("UTM Este (X): Rango válido 160,000 - 840,000"), not_a_number);
        if (column == 2)
            return number_message(text, 0, 10000000, QStringLiteral("UTM Norte (Y): Rango válido 0 - 10,000,000"),
                                  not_a_number);
    } else if (current_coord_system == kDecimal) {
        const QString not_a_decimal = QStringLiteral("Debe ser un número decimal válido");
        if (column == 1)
            return number_message(text, -180, 180,
                                  QStringLiteral("Longitud: Rango válido -180 a 180\nEjemplo: -99.133200"),
                                  not_a_decimal);
        if (column == 2)
            return number_message(text, -90, 90, QStringLiteral("Latitud: Rango válido -90 a 90\nEjemplo: 19.432600"),
                                  not_a_decimal);
    } else if (current_coord_system == kDms) {
        if (column == 1 || column == 2)
            return utils::validate_dms_coordinate(text, column == 1).first ? QString() : dms_tooltip(column == 1);
    } else if (current_coord_system == kMercator) {
        if (column == 1 || column == 2)
            return number_message(text, -20037508, 20037508,
                                  QStringLiteral("Web Mercator: Rango válido -20,037,508 a 20,037,508"),
                                  not_a_number);
    }
    return QString();
}

void CoordinateValidationDelegate::_validate_cell(QLineEdit* editor, const QModelIndex& index, const QString& text) {
    QString message;
    try {
        message = validation_message(index.column(), text);
    } catch (const std::exception& e) {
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
    painter->fillRect(option.rect, QColor(255, 245, 245, 100));
    painter->restore();
    painter->save();
    painter->setPen(QPen(QColor(0xff, 0x44, 0x44), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
}

void CoordinateValidationDelegate::repaint_owner(QWidget* editor) const {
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
    if (!view || invalid_cells.isEmpty()) return;
    QSet<std::pair<int, int>> kept;
    bool dropped = false;
    for (const auto& cell : std::as_const(invalid_cells)) {
        if (drop(cell))
            dropped = true;
        else
            kept.insert(shift(cell));
    }
    if (kept == invalid_cells) return;
    invalid_cells = kept;
    if (dropped) emit validationChanged(invalid_cells.isEmpty());
    view->viewport()->update();
}

void CoordinateValidationDelegate::follow_model(QAbstractItemModel* model) {
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        const int count = last - first + 1;
        rekey([](const auto&) { return false; },
              [=](const auto& c) { return c.first >= first ? std::pair{c.first + count, c.second} : c; });
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        const int count = last - first + 1;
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
                        return validation_message(c.second, text).isEmpty();
                    },
                    [](const auto& c) { return c; });
            });
}

}  // namespace terravant::ui
