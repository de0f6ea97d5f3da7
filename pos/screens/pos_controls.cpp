#include "pos/screens/pos_controls.h"

#include <QFontMetrics>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"

namespace tesvar {

namespace {
const QColor kGrey(0x8A, 0x8F, 0x98);
}

PosToolbarButton::PosToolbarButton(const std::string& icon, const std::string& caption, QColor color,
                                   std::function<void()> action, QWidget* parent)
    : QToolButton(parent), icon_(icon), color_(color), action_(std::move(action)) {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setText(trq(caption));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] {
        if (action_) action_();
    });
    restyle();
}

void PosToolbarButton::setAction(std::function<void()> action) {
    action_ = std::move(action);
    restyle();
}

void PosToolbarButton::restyle() {
    const QColor c = action_ ? color_ : kGrey;
    setIcon(kitIcon(icon_, c));
    setEnabled(static_cast<bool>(action_));
    setStyleSheet(QString("QToolButton { border: 1px solid %1; border-radius: 6px; padding: 4px 8px; color: %2; }")
                      .arg(action_ ? c.name() : QString("palette(mid)"), c.name()));
}

PosToggleButton::PosToggleButton(const std::string& icon, const std::string& caption, const std::string& shortcutText,
                                 bool active, QColor color, std::function<void()> action, QWidget* parent)
    : PosToolbarButton(icon, caption, color, std::move(action), parent),
      active_(active),
      badge_(QString::fromStdString(shortcutText)) {
    restyleToggle();
}

void PosToggleButton::setState(const std::string& caption, bool active, std::function<void()> action) {
    active_ = active;
    action_ = std::move(action);
    QString text = trq(caption);
    setText(text);
    restyleToggle();
}

void PosToggleButton::restyleToggle() {
    const bool lit = active_ || action_;
    const QColor c = lit ? color_ : kGrey;
    setIcon(kitIcon(icon_, c));
    setEnabled(static_cast<bool>(action_));
    QString caption = text();
    const int at = caption.indexOf("  [");
    if (at >= 0) caption.truncate(at);
    // The key shows after the caption as its badge; an empty key leaves no gap.
    if (!badge_.isEmpty()) caption += "  [" + badge_ + "]";
    setText(caption);
    setStyleSheet(QString("QToolButton { border: %1px solid %2; border-radius: 6px; padding: 4px 8px; color: %3; }")
                      .arg(active_ ? 2 : 1)
                      .arg(active_ ? c.name() : QString("palette(mid)"), c.name()));
}

CountBadge::CountBadge(const QString& text, QColor color, QWidget* parent) : QLabel(parent) {
    QFont f = font();
    f.setBold(true);
    setFont(f);
    setStyleSheet(QString("QLabel { color: %1; border: 1px solid %1; border-radius: 4px; padding: 0 4px; }").arg(color.name()));
    setBadgeText(text);
}

void CountBadge::setBadgeText(const QString& text) {
    setText(text);
    setVisible(!text.isEmpty());
}

GrandTotalBox::GrandTotalBox(QColor color, QWidget* parent) : QFrame(parent) {
    setObjectName("grand-total-box");
    setFixedWidth(280);
    setStyleSheet(QString("#grand-total-box { background: %1; border-radius: 8px; } QLabel { color: white; }").arg(color.name()));
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(trq("المجموع الكلي"), this);
    amount_ = new QLabel(this);
    amount_->setObjectName("grand-total-amount");
    second_ = new QLabel(this);
    QFont big = amount_->font();
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    amount_->setFont(big);
    layout->addWidget(title_);
    layout->addWidget(amount_);
    layout->addWidget(second_);
    second_->hide();
    setAmount(0);
}

void GrandTotalBox::setAmount(double amount, const QString& secondLine) {
    amount_->setText(QString::fromStdString(formatAmount(amount)));
    second_->setText(secondLine);
    second_->setVisible(!secondLine.isEmpty());
    fit();
}

void GrandTotalBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    fit();
}

void GrandTotalBox::fit() {
    // Shrink rather than wrap: the largest size at which the amount fits the box.
    QFont f = amount_->font();
    double size = font().pointSizeF() * 2.2;
    const int room = width() - 24;
    f.setPointSizeF(size);
    while (size > 6 && QFontMetrics(f).horizontalAdvance(amount_->text()) > room) {
        size -= 0.5;
        f.setPointSizeF(size);
    }
    amount_->setFont(f);
}

}  // namespace tesvar
