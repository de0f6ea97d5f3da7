/*
 * Builds the whole banner in its constructor: a tinted frame with an icon, a text holding the
 * count, and a button that forwards clicks to the caller's function. The count is taken once;
 * nothing here refreshes it or shows the frame again. A count below 1 still builds every part, so
 * both accessors return valid widgets, but the frame is hidden.
 */
#include "einvoice/screens/backlog_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {

EinvoiceBacklogBanner::EinvoiceBacklogBanner(std::int64_t pendingCount, bool withIcon, std::function<void()> onSend,
                                             QWidget* parent)
    : QFrame(parent), text_(new QLabel(this)), send_(new QPushButton(this)) {
    setObjectName(QStringLiteral("einvoice-backlog-banner"));
    // The warning colour on a tenth of itself, with a border at half.
    const QColor color(0x8A, 0x6A, 0x1F);
    const QString rgb = QStringLiteral("%1,%2,%3").arg(color.red()).arg(color.green()).arg(color.blue());
    // One arg call fills both places marked %1, so background and border share the triple
    // 138,106,31. The selector must match the object name set above, or the style no longer
    // applies.
    setStyleSheet(QStringLiteral("QFrame#einvoice-backlog-banner { background: rgba(%1,0.10); border: 1px solid rgba(%1,0.50);"
                                 " border-radius: 6px; }")
                      .arg(rgb));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(space(3), space(2), space(3), space(2));
    row->setSpacing(space(2));
    auto* icon = new QLabel(this);
    // Multiplying first keeps the ratio in integers: a height of 17 gives 340 / 13 = 26, whereas
    // 20 / 13 taken first would be 1 and leave the icon at 17.
    const int side = QFontMetrics(font()).height() * 20 / 13;
    icon->setPixmap(kitIcon("cloud-off", color).pixmap(side, side));
    row->addWidget(icon);
    text_->setText(QString::number(pendingCount) + trq(" فاتورة بانتظار الإرسال إلى هيئة الزكاة والضريبة والدخل"));
    text_->setWordWrap(true);
    text_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(color.name()));
    row->addWidget(text_, 1);
    send_->setObjectName(QStringLiteral("einvoice-backlog-send"));
    send_->setText(trq("إرسالها الآن"));
    if (withIcon) send_->setIcon(kitIcon("cloud-upload", QColor(Qt::white)));
    setButtonRole(send_, ButtonRole::primary);
    connect(send_, &QPushButton::clicked, this, [onSend = std::move(onSend)] {
        if (onSend) onSend();
    });
    row->addWidget(send_);
    if (pendingCount < 1) hide();
}

}  // namespace tesvar
