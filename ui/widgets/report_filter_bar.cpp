/*
 * Builds the small widgets around a report: a date range bar, a payment method badge, a date
 * button, and tiles for amounts and key figures. They receive finished values and callbacks and
 * calculate no figures. Values and dates are wrapped in left-to-right isolates, so that their
 * digits keep their order in an Arabic line. The key figure tile has two layouts, chosen once by
 * the box size in its look, and answers a click only when that look carries an action. Its boxed
 * layout keeps the full title and cuts it anew on each resize.
 */
#include "ui/widgets/report_filter_bar.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {
QLabel* barLabel(const std::string& text) {
    auto* label = new QLabel(trq(text));
    label->setStyleSheet(QStringLiteral("font-size:12.5pt;"));
    return label;
}

// Spacing made as a widget, since the bar is filled through addWidget alone.
QWidget* gap(int width) {
    auto* w = new QWidget();
    w->setFixedWidth(width);
    return w;
}
}  // namespace

// The two dates are put into the fields as given, without a check. onShow receives no arguments,
// so its owner has to read the fields when it runs.
ReportDateRangeBar::ReportDateRangeBar(const QString& from, const QString& to, std::function<void()> onShow, QColor accent,
                                       std::vector<QWidget*> extras, QWidget* parent)
    : QWidget(parent) {
    auto* bar = new ActionBar(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(bar);

    from_ = new AppTextField(AppTextFieldOptions{});
    from_->setFixedWidth(120);
    from_->setText(from);
    to_ = new AppTextField(AppTextFieldOptions{});
    to_->setFixedWidth(120);
    to_->setText(to);
    show_ = new ActionBarButton(style()->standardIcon(QStyle::SP_FileDialogContentsView), "عرض التقرير", std::move(onShow), accent);
    // Lets Tab as well as a click focus the button; without it the tab chain built below would
    // pass the button by.
    show_->setFocusPolicy(Qt::StrongFocus);

    bar->addWidget(barLabel("من "));
    bar->addWidget(from_);
    bar->addWidget(gap(8));
    bar->addWidget(barLabel("إلى "));
    bar->addWidget(to_);
    bar->addWidget(gap(8));
    bar->addWidget(show_);
    // Collects the widgets in tab order: from, to, the button, then the extras as given. They are
    // linked only after the last one has joined the bar, because setTabOrder needs both widgets in
    // the same window.
    order_ = {from_, to_, show_};
    for (QWidget* extra : extras) {
        bar->addWidget(extra);
        order_.push_back(extra);
    }
    // The chain is set explicitly, so it does not follow the (mirrored) layout order.
    for (std::size_t i = 1; i < order_.size(); ++i) QWidget::setTabOrder(order_[i - 1], order_[i]);
}

// The look found for the code supplies both label and colour; the text takes the colour in full
// and the background takes it at 13% opacity.
PaymentMethodBadge::PaymentMethodBadge(const std::string& code, QWidget* parent) : QLabel(parent) {
    const PaymentMethodLook look = paymentMethodLook(code);
    color_ = look.color;
    setText(trq(look.label));
    setStyleSheet(QStringLiteral("QLabel { color:%1; background:%2; border-radius:3px; padding:1px 6px;"
                                 " font-size:11.5pt; font-weight:600; }")
                      .arg(cssColor(look.color), cssColor(withOpacity(look.color, 0.13))));
    // Keeps the badge at the size of its text where a layout would otherwise stretch it across a
    // cell.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

DateChipButton::DateChipButton(const std::string& label, const QDate& date, std::function<void()> onPressed, QWidget* parent)
    : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    setIconSize(QSize(18, 18));
    setAutoRaise(true);
    // The date in isolate marks, so a right-to-left line does not reorder its digits and dashes.
    const std::string day = date.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    // The marks are put in after trq has run, so the text handed to it for translation holds the
    // plain date.
    setText(trq(label + " " + day).replace(QString::fromStdString(day), QString::fromStdString(isolateLeftToRight(day))));
    setStyleSheet(QStringLiteral("font-size:12pt;"));
    // An empty onPressed is allowed and makes a button that does nothing.
    connect(this, &QToolButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed) onPressed();
    });
}

AmountSummaryTile::AmountSummaryTile(const std::string& title, const std::string& subtitle, double amount, QColor color,
                                     bool negative, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("amount-tile"));
    // The rule names this object because QLabel is a QFrame too: a rule for QFrame would draw the
    // border around each label inside as well.
    setStyleSheet(QStringLiteral("#amount-tile { border:1px solid %1; border-radius:5px; }").arg(cssColor(withOpacity(color, 0.45))));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(4);
    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    auto* square = new QWidget(this);
    square->setFixedSize(8, 8);
    square->setStyleSheet(QStringLiteral("background:%1;").arg(cssColor(color)));
    auto* titleLabel = new QLabel(trq(title), this);
    titleLabel->setStyleSheet(QStringLiteral("font-weight:700; font-size:12.5pt;"));
    head->addWidget(square);
    head->addWidget(titleLabel, 1);
    col->addLayout(head);
    // Both the amount and the negative flag go into the text. The colour does not follow the flag,
    // so the caller has to pass one that suits it.
    amount_ = new QLabel(trq(amountSummaryText(amount, negative)), this);
    amount_->setStyleSheet(QStringLiteral("font-weight:700; font-size:18pt; color:%1;").arg(cssColor(color)));
    col->addWidget(amount_);
    auto* sub = new QLabel(trq(subtitle), this);
    sub->setStyleSheet(QStringLiteral("font-size:11pt;"));
    setTextTone(sub, Tone::muted);
    col->addWidget(sub);
}

KpiTile::KpiTile(const std::string& title, const std::string& value, const std::string& icon, QColor color,
                 const std::string& suffix, QWidget* parent)
    : KpiTile(title, value, icon, color, suffix, KpiTileLook{}, parent) {}

KpiTile::KpiTile(const std::string& title, const std::string& value, const std::string& icon, QColor color,
                 const std::string& suffix, KpiTileLook look, QWidget* parent)
    : QFrame(parent), look_(std::move(look)) {
    // The builders read look_, so it is set before they run. Both make title_ and value_, but only
    // the boxed one fills fullTitle_, unit_ and chevron_; code that uses those three must allow
    // for the plain layout.
    if (look_.boxSize > 0)
        buildBoxed(title, value, icon, color, suffix);
    else
        buildPlain(title, value, icon, color, suffix);
    if (look_.action) setCursor(Qt::PointingHandCursor);
}

// Acts on release, and only inside the tile, so a press can be called off by dragging away. The
// action comes last, and nothing touches the tile after it.
void KpiTile::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (look_.action && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) look_.action();
}

void KpiTile::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    elideTitle();
}

// Cuts from fullTitle_ and not from the text on show, so a tile that grows again gets its letters
// back. The plain layout must return early: fullTitle_ is never filled there, and its title would
// be blanked.
void KpiTile::elideTitle() {
    if (look_.boxSize <= 0 || !title_) return;
    const int room = title_->width();
    // A label that has no width yet keeps the whole title until a later resize gives it room.
    title_->setText(room > 0 ? title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, room) : fullTitle_);
}

void KpiTile::buildBoxed(const std::string& title, const std::string& value, const std::string& icon, QColor color,
                         const std::string& suffix) {
    setObjectName(QStringLiteral("kpi-tile"));
    // The selector keeps the border on the tile itself and off the labels inside it, which are
    // frames too.
    setStyleSheet(QStringLiteral("#kpi-tile { border:1px solid %1; border-radius:8px; }").arg(cssColor(dividerColor(isDarkTheme(this)))));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto* box = new QLabel(this);
    box->setObjectName(QStringLiteral("kpi-box"));
    box->setFixedSize(look_.boxSize, look_.boxSize);
    box->setAlignment(Qt::AlignCenter);
    box->setPixmap(kitIcon(icon, color).pixmap(look_.iconSize, look_.iconSize));
    // The icon's colour fills the box at 25% opacity in the dark theme and 10% in the light one.
    box->setStyleSheet(QStringLiteral("background:%1; border-radius:8px;").arg(cssColor(withOpacity(color, isDarkTheme(this) ? 0.25 : 0.10))));
    row->addWidget(box, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("kpi-title"));
    title_->setStyleSheet(QStringLiteral("font-size:11.5pt;"));
    setTextTone(title_, Tone::muted);
    // One line: a label longer than the tile is cut with an ellipsis, the whole of it in the tooltip.
    fullTitle_ = trq(title);
    title_->setText(fullTitle_);
    title_->setToolTip(fullTitle_);
    title_->setMinimumWidth(10);
    // The title's length is left out of the width the layout asks for. Otherwise a long title
    // would widen the tile instead of being cut to it.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title_);
    auto* valueRow = new QHBoxLayout();
    valueRow->setSpacing(4);
    value_ = new QLabel(QString::fromStdString(isolateLeftToRight(value)), this);
    value_->setObjectName(QStringLiteral("kpi-value"));
    value_->setStyleSheet(QStringLiteral("font-weight:700; font-size:16pt;"));
    valueRow->addWidget(value_);
    // The unit is a label of its own, so the layout places it after the value in the reading
    // direction and it can have a smaller, muted font. An empty suffix leaves unit_ null.
    if (!suffix.empty()) {
        unit_ = new QLabel(trq(suffix), this);
        unit_->setObjectName(QStringLiteral("kpi-unit"));
        unit_->setStyleSheet(QStringLiteral("font-size:11pt;"));
        setTextTone(unit_, Tone::muted);
        valueRow->addWidget(unit_);
    }
    // The stretch takes the spare width, so the unit stays next to its value.
    valueRow->addStretch(1);
    texts->addLayout(valueRow);
    row->addLayout(texts, 1);
    // The look has to ask for the arrow and also carry an action, so a tile that cannot be clicked
    // never shows one.
    if (look_.action && look_.chevron) {
        chevron_ = new QLabel(this);
        chevron_->setObjectName(QStringLiteral("kpi-chevron"));
        // Towards the reading direction's start: left in English, right in Arabic.
        const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        chevron_->setPixmap(kitIcon(rtl ? "chevron-right" : "chevron-left", withOpacity(color, 0.6)).pixmap(16, 16));
        row->addWidget(chevron_, 0, Qt::AlignVCenter);
    }
}

// Stacks the icon and title above the value. Here the title is not cut, and the suffix is part of
// the value's own text instead of a separate label.
void KpiTile::buildPlain(const std::string& title, const std::string& value, const std::string& icon, QColor color,
                         const std::string& suffix) {
    setObjectName(QStringLiteral("kpi-tile"));
    setStyleSheet(QStringLiteral("#kpi-tile { border:1px solid %1; border-radius:8px; background:%2; }")
                      .arg(cssColor(withOpacity(color, 0.45)), cssColor(withOpacity(color, 0.06))));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(6);
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    auto* badge = new QLabel(this);
    badge->setPixmap(kitIcon(icon, color).pixmap(22, 22));
    title_ = new QLabel(trq(title), this);
    title_->setObjectName(QStringLiteral("kpi-title"));
    title_->setStyleSheet(QStringLiteral("font-weight:600;"));
    head->addWidget(badge);
    head->addWidget(title_, 1);
    col->addLayout(head);
    // The value reads left to right, its currency after it in the reading direction: a Latin code inside the
    // value's isolate, an Arabic sign («ر.س») outside it, where it follows the figure from the right.
    const std::string shown = suffix.empty()                  ? isolateLeftToRight(value)
                              : hasRightToLeftLetter(suffix) ? isolateLeftToRight(value) + " " + suffix
                                                             : isolateLeftToRight(value + " " + suffix);
    // For the value 1,250.00, the suffix USD gives one isolate around "1,250.00 USD", while an
    // Arabic suffix gives an isolate around the figure alone, then a space and the suffix. The
    // string is final, so it does not go through trq.
    value_ = new QLabel(QString::fromStdString(shown), this);
    value_->setObjectName(QStringLiteral("kpi-value"));
    value_->setStyleSheet(QStringLiteral("font-weight:700; font-size:16pt; color:%1;").arg(cssColor(color)));
    col->addWidget(value_);
    // In a tile taller than its content, the spare height goes below the value and the lines stay
    // together at the top.
    col->addStretch(1);
}

}  // namespace tesvar
