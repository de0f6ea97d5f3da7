/*
 * Builds a strip whose colour, icon and wording follow one online flag, and which has a button
 * only when that flag is set. The flags and the count are read once, in the constructor, so a
 * change of state calls for a new banner. While a send runs, the button stays visible but is
 * disabled and shows the progress text.
 */
#include "einvoice/screens/banner_waiting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/text/translation.h"
#include "einvoice/queue/queue_screen_state.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {

EinvoiceQueueBanner::EinvoiceQueueBanner(std::int64_t waitingCount, bool online, bool busy, std::function<void()> onSend,
                                         QWidget* parent)
    : QFrame(parent), text_(new QLabel(this)) {
    setObjectName(QStringLiteral("einvoice-queue-banner"));
    // Amber while the authority can be reached, grey while it cannot.
    const QColor color = online ? QColor(0x8A, 0x6A, 0x1F) : QColor(0x5B, 0x66, 0x72);
    // The triple is 138,106,31 online and 91,102,114 offline; the style below uses it at two
    // opacities.
    const QString rgb = QStringLiteral("%1,%2,%3").arg(color.red()).arg(color.green()).arg(color.blue());
    setStyleSheet(QStringLiteral("QFrame#einvoice-queue-banner { background: rgba(%1,0.10); border: 1px solid rgba(%1,0.50);"
                                 " border-radius: 6px; }")
                      .arg(rgb));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(space(3), space(2), space(3), space(2));
    row->setSpacing(space(2));
    auto* icon = new QLabel(this);
    const int side = QFontMetrics(font()).height() * 20 / 13;
    icon->setPixmap(kitIcon(online ? "cloud-upload" : "cloud-off", color).pixmap(side, side));
    row->addWidget(icon);
    text_->setText(trq(waitingBannerText(waitingCount, online)));
    text_->setWordWrap(true);
    text_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; font-size: 13pt;").arg(color.name()));
    row->addWidget(text_, 1);
    // Offline, send_ keeps its null initial value, so callers must test sendButton() before using
    // it.
    if (online) {
        send_ = new QPushButton(kitIcon("send"), trq(busy ? "جارٍ الإرسال…" : "أرسل المنتظر"), this);
        setButtonRole(send_, ButtonRole::primary);
        send_->setEnabled(!busy);
        // With the banner as context object the connection ends with it, and an empty onSend makes
        // a click do nothing instead of throwing.
        connect(send_, &QPushButton::clicked, this, [onSend = std::move(onSend)] {
            if (onSend) onSend();
        });
        row->addWidget(send_);
    }
}

}  // namespace tesvar
