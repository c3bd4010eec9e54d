/*
 * Builds a framed panel of Qt labels: a bold title and three selectable, wrapping figure labels in
 * one row, then a warning line that starts hidden, then a grey basis line. show_texts copies a
 * MeasurementTexts and a basis string into those labels, and lines() reads their current text back
 * in a fixed order. Until the first show_texts the figure labels show "--" placeholders, while the
 * warning and basis labels are empty.
 */
#include "ui/measurement_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/measurement_texts.h"

namespace terravant::ui {

MeasurementPanel::MeasurementPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("measurement_panel"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    auto* figures = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Mediciones"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    figures->addWidget(title);
    distance_ = new QLabel(QStringLiteral("Distancia: --"), this);
    area_ = new QLabel(QStringLiteral("Área: --"), this);
    perimeter_ = new QLabel(QStringLiteral("Perímetro: --"), this);
    for (QLabel* label : {distance_, area_, perimeter_}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);  // a surveyor copies the figures
        // Long figures wrap instead of widening the window.
        label->setWordWrap(true);
        // A stretch of 1 on each figure label makes the three share the row's spare width equally,
        // while the title keeps only its own width.
        figures->addWidget(label, 1);
    }
    layout->addLayout(figures);
    excluded_ = new QLabel(this);
    excluded_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(core::kWarningColour)));
    excluded_->setWordWrap(true);
    // The warning line stays hidden until show_texts has at least one notice, so an empty warning
    // never takes up a row.
    excluded_->hide();
    layout->addWidget(excluded_);
    basis_ = new QLabel(this);
    basis_->setStyleSheet(QStringLiteral("color: #666;"));
    basis_->setWordWrap(true);
    layout->addWidget(basis_);
}

void MeasurementPanel::show_texts(const core::MeasurementTexts& texts, const QString& basis) {
    distance_->setText(texts.distance);
    area_->setText(texts.area);
    perimeter_->setText(texts.perimeter);
    // Rows left out and faults of shape share the warning line.
    QStringList notices;
    // Notices keep this order, excluded rows before geometry faults, and empty ones are skipped,
    // so two non-empty notices become two lines.
    for (const QString& notice : {texts.excluded, texts.geometry})
        if (!notice.isEmpty()) notices << notice;
    excluded_->setText(notices.join(QLatin1Char('\n')));
    // When both notices are empty the joined text is empty and the line is hidden again, so a
    // warning from an earlier call disappears.
    excluded_->setVisible(!notices.isEmpty());
    basis_->setText(basis);
}

QStringList MeasurementPanel::lines() const {
    // The order matches the header comment. A hidden warning line still returns its text, which is
    // empty after show_texts hides it.
    return {distance_->text(), area_->text(), perimeter_->text(), excluded_->text(), basis_->text()};
}

}  // namespace terravant::ui
