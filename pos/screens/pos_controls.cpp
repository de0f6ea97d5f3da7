/*
 * Builds the small widgets of the selling screens from captions, colours and callbacks handed in
 * by their owner, and draws them with kit icons and style sheets. The two toolbar buttons store
 * their action, and whether one is set decides both the grey look and the enabled state, so their
 * setters end in a restyle that derives both again. The toggle button reuses the icon, colour and
 * action kept by its base but draws itself by its own rules. The smaller buttons and the input
 * connect their callbacks once, at construction, and keep no copy to replace later.
 */
#include "pos/screens/pos_controls.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"

namespace tesvar {

namespace {
// Replaces a toolbar button's own colour while it has no action; the mini step buttons draw their
// icon in it whatever their action.
const QColor kGrey(0x8A, 0x8F, 0x98);
}

// The click is connected once and reads action_ at the moment of the click, so a later setAction
// needs no new connection.
PosToolbarButton::PosToolbarButton(const std::string& icon, const std::string& caption, QColor color,
                                   std::function<void()> action, QWidget* parent)
    : QToolButton(parent), icon_(icon), color_(color), action_(std::move(action)) {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setText(trq(caption));
    // A click must not take the keyboard away from the field the cashier is typing in.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] {
        // The action may give this button a new action while it runs (ending a shift refreshes the toolbar):
        // it runs from a copy, so the closure that runs is not the one replaced.
        const std::function<void()> run = action_;
        // Calling an empty std::function throws, hence the test.
        if (run) run();
    });
    restyle();
}

// An empty function is a valid argument: it turns the button grey and disables it.
void PosToolbarButton::setAction(std::function<void()> action) {
    action_ = std::move(action);
    restyle();
}

// Not virtual: a toggle button has to call restyleToggle for its own look, since this one knows
// neither the active state nor the badge.
void PosToolbarButton::restyle() {
    const QColor c = action_ ? color_ : kGrey;
    setIcon(kitIcon(icon_, c));
    setEnabled(static_cast<bool>(action_));
    setStyleSheet(QString("QToolButton { border: 1px solid %1; border-radius: 6px; padding: 4px 8px; color: %2; }")
                      .arg(action_ ? c.name() : QString("palette(mid)"), c.name()));
}

// The base constructor has already drawn the plain look; restyleToggle then draws over it once
// active_ and badge_ are set.
PosToggleButton::PosToggleButton(const std::string& icon, const std::string& caption, const std::string& shortcutText,
                                 bool active, QColor color, std::function<void()> action, QWidget* parent)
    : PosToolbarButton(icon, caption, color, std::move(action), parent),
      active_(active),
      badge_(QString::fromStdString(shortcutText)) {
    restyleToggle();
}

// Sets the bare caption and leaves the badge to restyleToggle. The action is assigned directly,
// not through setAction, which would draw the base look first.
void PosToggleButton::setState(const std::string& caption, bool active, std::function<void()> action) {
    active_ = active;
    action_ = std::move(action);
    QString text = trq(caption);
    setText(text);
    restyleToggle();
}

void PosToggleButton::restyleToggle() {
    // Active without an action gives a coloured button that still cannot be pressed, because
    // enabling depends on the action alone.
    const bool lit = active_ || action_;
    const QColor c = lit ? color_ : kGrey;
    setIcon(kitIcon(icon_, c));
    setEnabled(static_cast<bool>(action_));
    QString caption = text();
    // The text may still carry the badge of an earlier call. Cutting it first keeps repeated
    // restyles from piling up: "Hold  [F4]" becomes "Hold" and then "Hold  [F4]" again, not "Hold
    // [F4]  [F4]". A caption must therefore not contain two spaces and a bracket itself.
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
    // Layouts give a hidden widget no space, so the border does not remain as an empty frame.
    setVisible(!text.isEmpty());
}

GrandTotalBox::GrandTotalBox(QColor color, QWidget* parent) : QFrame(parent) {
    setObjectName("grand-total-box");
    setFixedWidth(280);
    // The id selector keeps the background on the box, while the QLabel rule reaches the three
    // labels inside it.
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
    // Comes last because setAmount writes to the labels and measures the amount, so they must
    // exist by then.
    setAmount(0);
}

// A new amount has a new width, so the font is fitted again; leaving out the second line clears
// and hides the one shown before.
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

// Starts from the full size on each call rather than from the current one, so a shorter amount
// grows back. With a 10 point box font it tries 22, 21.5, 21 and so on, and stops at 6 even if the
// text is still too wide.
void GrandTotalBox::fit() {
    // Shrink rather than wrap: the largest size at which the amount fits the box.
    QFont f = amount_->font();
    double size = font().pointSizeF() * 2.2;
    // Holds back 24 pixels: at the fixed width of 280 the amount may take 256.
    const int room = width() - 24;
    f.setPointSizeF(size);
    while (size > 6 && QFontMetrics(f).horizontalAdvance(amount_->text()) > room) {
        size -= 0.5;
        f.setPointSizeF(size);
    }
    amount_->setFont(f);
}

FigureTile::FigureTile(const std::string& caption, const QString& value, const std::string& note, QColor color,
                       QWidget* parent)
    : QFrame(parent) {
    setObjectName("figure-tile");
    // QLabel is itself a QFrame, so a rule written for QFrame would put a border round the labels
    // too; the id limits it to the tile.
    setStyleSheet("#figure-tile { border: 1px solid palette(mid); border-radius: 6px; }");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(trq(caption), this));
    value_ = new QLabel(value, this);
    QFont f = value_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    value_->setFont(f);
    value_->setStyleSheet(QString("color: %1;").arg(color.name()));
    layout->addWidget(value_);
    auto* n = new QLabel(trq(note), this);
    n->setStyleSheet("color: palette(mid);");
    layout->addWidget(n);
}

void FigureTile::setValue(const QString& value) { value_->setText(value); }

SummaryPairsBox::SummaryPairsBox(const std::vector<std::pair<std::string, std::string>>& pairs, QWidget* parent)
    : QFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    // Read once while the rows are built; a later change of language does not reach them.
    const bool english = uiLanguage() == "en";
    for (const auto& [label, value] : pairs) {
        auto* row = new QHBoxLayout;
        auto* l = new QLabel(QString::fromStdString(english ? translateToEnglish(label) : label), this);
        auto* v = new QLabel(QString::fromStdString(english ? translateToEnglish(value) : value), this);
        QFont bold = v->font();
        bold.setBold(true);
        v->setFont(bold);
        row->addWidget(l, 1);
        row->addWidget(v);
        layout->addLayout(row);
    }
}

CompactInputField::CompactInputField(const std::string& caption, const std::string& icon, QColor iconColor, bool masked,
                                     std::function<void(const QString&)> onChange, std::function<void()> onSubmit,
                                     QWidget* parent)
    : QLineEdit(parent) {
    setPlaceholderText(trq(caption));
    setToolTip(trq(caption));
    addAction(kitIcon(icon, iconColor), QLineEdit::LeadingPosition);
    if (masked) setEchoMode(QLineEdit::Password);
    // textEdited reports typing by the user but not setText, so code that fills the field does not
    // trigger onChange.
    if (onChange) connect(this, &QLineEdit::textEdited, this, [onChange](const QString& t) { onChange(t); });
    if (onSubmit) connect(this, &QLineEdit::returnPressed, this, [onSubmit] { onSubmit(); });
}

// The tooltip is shown as it comes, without trq, so the caller passes text already in the right
// language.
PosRowButton::PosRowButton(const std::string& icon, const QString& tooltip, QColor color,
                                 std::function<void()> action, QWidget* parent)
    : QToolButton(parent) {
    setIcon(kitIcon(icon, color));
    setToolTip(tooltip);
    setAutoRaise(true);
    // Without an action the button stays enabled and a click does nothing here, unlike the toolbar
    // buttons, which turn grey.
    if (action) connect(this, &QToolButton::clicked, this, [action] { action(); });
}

MiniStepButton::MiniStepButton(const std::string& icon, std::function<void()> action, QWidget* parent)
    : QToolButton(parent) {
    setIcon(kitIcon(icon, kGrey));
    setFixedSize(24, 24);
    setStyleSheet("QToolButton { border: 1px solid palette(mid); border-radius: 4px; }");
    if (action) connect(this, &QToolButton::clicked, this, [action] { action(); });
}

ArrowStepButton::ArrowStepButton(const std::string& icon, QColor color, std::function<void()> action, QWidget* parent)
    : QToolButton(parent) {
    setIcon(kitIcon(icon, color));
    setAutoRaise(true);
    // An empty action leaves the click for the owner to connect, as the number stepper does with
    // its two arrows.
    if (action) connect(this, &QToolButton::clicked, this, [action] { action(); });
}

TranslatedLabel::TranslatedLabel(const std::string& text, QWidget* parent) : QLabel(trq(text), parent) {}

}  // namespace tesvar
