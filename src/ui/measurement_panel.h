#pragma once
// The figures of what the table draws, under the canvas and the map alike: distance,
// area and perimeter, the rows they leave out, and what the figures are measured on.
#include <QFrame>

class QLabel;

namespace terravant::core {
struct MeasurementTexts;
}

namespace terravant::ui {

class MeasurementPanel : public QFrame {
    Q_OBJECT
public:
    explicit MeasurementPanel(QWidget* parent = nullptr);

    void show_texts(const core::MeasurementTexts& texts, const QString& basis);

    // What each line shows now: distance, area, perimeter, excluded rows, basis.
    QStringList lines() const;

private:
    QLabel* distance_;
    QLabel* area_;
    QLabel* perimeter_;
    QLabel* excluded_;
    QLabel* basis_;
};

}  // namespace terravant::ui
