#include "ui/widgets/star_rating_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "core/text/translation.h"

namespace tesvar {

std::optional<int> starRatingAfterPress(std::optional<int> current, int star) {
    if (current && *current == star) return std::nullopt;
    return star;
}

StarRatingRow::StarRatingRow(const std::string& label, std::optional<int> rating,
                             std::function<void(std::optional<int>)> onChanged, QWidget* parent)
    : QWidget(parent), rating_(rating), onChanged_(std::move(onChanged)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    label_ = new QLabel(QString::fromStdString(tesvar::tr(label)), this);
    label_->setFixedWidth(110);
    row->addWidget(label_);
    for (int n = 1; n <= 5; ++n) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFixedSize(30, 30);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(QString::fromStdString(tesvar::tr(label)) + QLatin1Char(' ') + QString::number(n));
        button->setToolTip(QString::number(n));
        connect(button, &QToolButton::clicked, this, [this, n] {
            if (onChanged_) onChanged_(starRatingAfterPress(rating_, n));
        });
        stars_[static_cast<std::size_t>(n - 1)] = button;
        row->addWidget(button);
    }
    row->addStretch(1);
    paintStars();
}

void StarRatingRow::setRating(std::optional<int> rating) {
    rating_ = rating;
    paintStars();
}

void StarRatingRow::paintStars() {
    for (int n = 1; n <= 5; ++n) {
        QToolButton* button = star(n);
        const bool filled = rating_ && *rating_ >= n;
        button->setText(filled ? QStringLiteral("★") : QStringLiteral("☆"));
        button->setStyleSheet(QStringLiteral("QToolButton { color: #FFA000; font-size: 20px; padding: 0; }"));
    }
}

}  // namespace tesvar
