#include "ui/widgets/score_slider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "core/text/translation.h"

namespace tesvar {

namespace {
// The slider moves in tenths of a score so that a position between two steps can be rounded.
constexpr int kScoreSliderTenths = 10;
}  // namespace

int scoreSliderRound(double position) { return std::clamp(static_cast<int>(std::lround(position)), 0, 10); }

QColor scoreSliderColour(std::optional<int> score) {
    const QColor green(0x43, 0xA0, 0x47), red(0xD3, 0x2F, 0x2F);
    const double t = std::clamp(score.value_or(0), 0, 10) / 10.0;
    return QColor::fromRgbF(static_cast<float>(green.redF() + (red.redF() - green.redF()) * t),
                            static_cast<float>(green.greenF() + (red.greenF() - green.greenF()) * t),
                            static_cast<float>(green.blueF() + (red.blueF() - green.blueF()) * t));
}

std::string scoreSliderText(std::optional<int> score) { return score ? std::to_string(*score) : "—"; }

ScoreSlider::ScoreSlider(const std::string& label, std::optional<int> score, std::function<void(int)> onChanged, QWidget* parent)
    : QWidget(parent), score_(score), onChanged_(std::move(onChanged)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(QString::fromStdString(tesvar::tr(label)), this);
    label_->setFixedWidth(110);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, 10 * kScoreSliderTenths);
    slider_->setSingleStep(kScoreSliderTenths);
    slider_->setPageStep(kScoreSliderTenths);
    slider_->setTickInterval(kScoreSliderTenths);
    slider_->setTickPosition(QSlider::TicksBelow);
    value_ = new QLabel(this);
    value_->setFixedWidth(34);
    value_->setAlignment(Qt::AlignCenter);
    row->addWidget(label_);
    row->addWidget(slider_, 1);
    row->addWidget(value_);
    connect(slider_, &QSlider::valueChanged, this, [this](int tenths) {
        if (!settingSlider_) moveTo(tenths / static_cast<double>(kScoreSliderTenths));
    });
    paintScore();
}

void ScoreSlider::moveTo(double position) {
    if (onChanged_) onChanged_(scoreSliderRound(position));
}

void ScoreSlider::setScore(std::optional<int> score) {
    score_ = score;
    paintScore();
}

void ScoreSlider::paintScore() {
    settingSlider_ = true;
    slider_->setValue(std::clamp(score_.value_or(0), 0, 10) * kScoreSliderTenths);
    settingSlider_ = false;
    const QString colour = scoreSliderColour(score_).name();
    slider_->setToolTip(QString::fromStdString(std::to_string(score_.value_or(0))));
    slider_->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: %1; } QSlider::handle:horizontal { background: %1; }")
                               .arg(colour));
    value_->setText(QString::fromStdString(scoreSliderText(score_)));
    value_->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(colour));
}

}  // namespace tesvar
