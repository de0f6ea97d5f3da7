#include "ui/widgets/theme.h"

#include <QVariant>
#include <QWidget>
#include <atomic>

#include "ui/widgets/state/colors.h"

namespace tesvar {

namespace {
std::atomic<bool> gDarkDefault{false};
constexpr const char* kDarkProperty = "tesvarDarkTheme";
}  // namespace

void setDarkThemeDefault(bool dark) { gDarkDefault = dark; }
bool darkThemeDefault() { return gDarkDefault; }

void setDarkTheme(QWidget* root, bool dark) {
    if (root) root->setProperty(kDarkProperty, dark);
}

bool isDarkTheme(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        const QVariant v = w->property(kDarkProperty);
        if (v.isValid()) return v.toBool();
    }
    return gDarkDefault;
}

QColor dividerColor(bool dark) { return dark ? kDarkDivider : kLightDivider; }
QColor cardColor(bool dark) { return dark ? kDarkSurface : QColor(255, 255, 255); }
QColor pageColor(bool dark) { return dark ? QColor(0x14, 0x18, 0x1D) : QColor(0xF6, 0xF7, 0xF9); }
QColor textColor(bool dark) { return dark ? QColor(0xE6, 0xE9, 0xED) : QColor(0x1F, 0x29, 0x33); }
QColor mutedTextColor(bool dark) { return dark ? QColor(0x9A, 0xA3, 0xAD) : QColor(0x6B, 0x72, 0x80); }

QPalette applicationPalette(bool dark) {
    QPalette p;
    const QColor page = pageColor(dark), card = cardColor(dark), text = textColor(dark);
    const QColor input = dark ? QColor(0x23, 0x29, 0x32) : QColor(255, 255, 255);
    p.setColor(QPalette::Window, page);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, input);
    p.setColor(QPalette::AlternateBase, card);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x5B, 0x66, 0x72));
    p.setColor(QPalette::Mid, dividerColor(dark));
    p.setColor(QPalette::Highlight, QColor(0x1D, 0x5F, 0xA8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

QColor themedTint(const QWidget* context, const QColor& color, double opacity) {
    return tintColor(color, opacity, isDarkTheme(context));
}

QString cssColor(const QColor& c) {
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QString filledButtonStyle(const QColor& color, std::optional<QMargins> padding) {
    const QMargins p = padding.value_or(QMargins(14, 6, 14, 6));
    return QStringLiteral(
               "QPushButton, QToolButton { background:%1; color:white; border:none; border-radius:6px;"
               " padding:%2px %3px %4px %5px; font-weight:600; }"
               "QPushButton:hover, QToolButton:hover { background:%6; }"
               "QPushButton:disabled, QToolButton:disabled { background:#C9CDD2; color:#F4F5F6; }")
        .arg(cssColor(color))
        .arg(p.top())
        .arg(p.right())
        .arg(p.bottom())
        .arg(p.left())
        .arg(cssColor(color.darker(112)));
}

}  // namespace tesvar
