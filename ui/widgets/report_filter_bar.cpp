#include "ui/widgets/report_filter_bar.h"

#include <QHBoxLayout>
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

QWidget* gap(int width) {
    auto* w = new QWidget();
    w->setFixedWidth(width);
    return w;
}
}  // namespace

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
    show_->setFocusPolicy(Qt::StrongFocus);

    bar->addWidget(barLabel("من "));
    bar->addWidget(from_);
    bar->addWidget(gap(8));
    bar->addWidget(barLabel("إلى "));
    bar->addWidget(to_);
    bar->addWidget(gap(8));
    bar->addWidget(show_);
    order_ = {from_, to_, show_};
    for (QWidget* extra : extras) {
        bar->addWidget(extra);
        order_.push_back(extra);
    }
    // The chain is set explicitly, so it does not follow the (mirrored) layout order.
    for (std::size_t i = 1; i < order_.size(); ++i) QWidget::setTabOrder(order_[i - 1], order_[i]);
}

PaymentMethodBadge::PaymentMethodBadge(const std::string& code, QWidget* parent) : QLabel(parent) {
    const PaymentMethodLook look = paymentMethodLook(code);
    color_ = look.color;
    setText(trq(look.label));
    setStyleSheet(QStringLiteral("QLabel { color:%1; background:%2; border-radius:3px; padding:1px 6px;"
                                 " font-size:11.5pt; font-weight:600; }")
                      .arg(cssColor(look.color), cssColor(withOpacity(look.color, 0.13))));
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
    setText(trq(label + " " + day).replace(QString::fromStdString(day), QString::fromStdString(isolateLeftToRight(day))));
    setStyleSheet(QStringLiteral("font-size:12pt;"));
    connect(this, &QToolButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed) onPressed();
    });
}

AmountSummaryTile::AmountSummaryTile(const std::string& title, const std::string& subtitle, double amount, QColor color,
                                     bool negative, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("amount-tile"));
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
    : QFrame(parent) {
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
    // The value reads left to right, its currency after it.
    const std::string shown = suffix.empty() ? value : value + " " + suffix;
    value_ = new QLabel(QString::fromStdString(isolateLeftToRight(shown)), this);
    value_->setObjectName(QStringLiteral("kpi-value"));
    value_->setStyleSheet(QStringLiteral("font-weight:700; font-size:16pt; color:%1;").arg(cssColor(color)));
    col->addWidget(value_);
    col->addStretch(1);
}

}  // namespace tesvar
