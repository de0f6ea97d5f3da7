/*
 * Builds small caption-and-value tiles and fixed-width captions whose text sits at the start edge
 * of the reading direction. A tile given no colour takes a shared accent, which is fetched from a
 * replaceable source on first need and then kept. Tiles read that accent only in their
 * constructor, so setting a new source changes tiles built afterwards, not existing ones.
 */
#include "ui/widgets/value_tiles.h"

#include <QEvent>
#include <QSizePolicy>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {

const QColor kValueTileLabelGrey(91, 102, 114);

struct InstallmentsAccentHolder {
    std::mutex lock;
    std::function<QColor()> source;
    std::optional<QColor> kept;
};

InstallmentsAccentHolder& installmentsAccentHolder() {
    static InstallmentsAccentHolder holder;
    return holder;
}

QFont valueTileFont(const QFont& base, double points, int weight) {
    QFont font = base;
    font.setPointSizeF(points);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

}  // namespace

// Dropping the kept colour makes the next installmentsAccentColor() call ask the new source; an
// empty function brings back the built-in fallback.
void setInstallmentsAccentSource(std::function<QColor()> source) {
    InstallmentsAccentHolder& h = installmentsAccentHolder();
    const std::lock_guard guard(h.lock);
    h.source = std::move(source);
    h.kept.reset();
}

QColor installmentsAccentColor() {
    InstallmentsAccentHolder& h = installmentsAccentHolder();
    // The source runs while this non-recursive lock is held, so it must not call
    // installmentsAccentColor() or setInstallmentsAccentSource() itself.
    const std::lock_guard guard(h.lock);
    if (!h.kept) h.kept = h.source ? h.source() : QColor(0x00, 0x79, 0x6B);
    return *h.kept;
}

LabelValueTile::LabelValueTile(const std::string& label, const std::string& value, std::optional<QColor> colour, QWidget* parent)
    : QWidget(parent), colour_(colour ? *colour : installmentsAccentColor()) {
    // One equal share of the row: the texts' lengths never widen a tile.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // With equal stretch, three tiles in a 300-pixel row without spacing get 100 pixels each.
    policy.setHorizontalStretch(1);
    setSizePolicy(policy);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    label_ = new QLabel(trq(label), this);
    label_->setObjectName(QStringLiteral("tile-label"));
    label_->setWordWrap(true);
    label_->setFont(valueTileFont(font(), 11, 400));
    label_->setStyleSheet(QStringLiteral("color:%1;").arg(kValueTileLabelGrey.name()));
    value_ = new QLabel(qs(value), this);
    value_->setObjectName(QStringLiteral("tile-value"));
    value_->setWordWrap(true);
    value_->setFont(valueTileFont(font(), 14, 700));
    value_->setStyleSheet(QStringLiteral("color:%1;").arg(colour_.name()));
    column->addWidget(label_);
    column->addWidget(value_);
    alignToStart();
}

// An Arabic caption would otherwise take its own paragraph's start edge and a number its own: both follow the
// tile's direction instead, so caption and value line up.
void LabelValueTile::alignToStart() {
    // Without AlignAbsolute, Qt would mirror left and right in a right-to-left layout, turning the
    // AlignRight chosen here back into left.
    const Qt::Alignment start = (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignTop;
    label_->setAlignment(start);
    value_->setAlignment(start);
}

// The absolute alignment does not follow a later direction change by itself, so it is computed
// again here.
void LabelValueTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) alignToStart();
    QWidget::changeEvent(event);
}

FixedWidthCaption::FixedWidthCaption(const std::string& label, double width, QWidget* parent) : QLabel(trq(label), parent) {
    setWordWrap(true);
    alignToStart();
    setFont(valueTileFont(font(), 12, 700));
    // Rounds to whole pixels, halves away from zero: 89.5 becomes 90.
    setFixedWidth(static_cast<int>(std::lround(width)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
}

}  // namespace tesvar

namespace tesvar {

void FixedWidthCaption::alignToStart() {
    setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignTop);
}

void FixedWidthCaption::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) alignToStart();
    QLabel::changeEvent(event);
}

}  // namespace tesvar
