#include "company/screens/whatsapp_button.h"

#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"

namespace tesvar {

namespace {
const QColor kWhatsAppGreen(0x12, 0x8C, 0x7E);
}

WhatsAppButton::WhatsAppButton(std::function<void()> onPressed, bool onColouredBar, QWidget* parent)
    : QPushButton(parent), onBar_(onColouredBar) {
    setText(trq("واتساب"));
    setIcon(kitIcon("brand-whatsapp", onColouredBar ? QColor(Qt::white) : kWhatsAppGreen));
    setIconSize(QSize(onColouredBar ? 18 : 17, onColouredBar ? 18 : 17));
    if (onColouredBar) {
        setFlat(true);
        setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; padding: 4px 8px; }"));
    } else {
        setStyleSheet(QStringLiteral("QPushButton { color: #128C7E; border: 1px solid #128C7E; border-radius: 6px; "
                                     "padding: 4px 10px; background: transparent; }"
                                     "QPushButton:disabled { color: #9E9E9E; border-color: #BDBDBD; }"));
    }
    setEnabled(static_cast<bool>(onPressed));
    if (onPressed) connect(this, &QPushButton::clicked, this, [onPressed] { onPressed(); });
}

}  // namespace tesvar
