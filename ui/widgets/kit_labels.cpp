#include "ui/widgets/kit_labels.h"

#include <QGuiApplication>
#include <QLabel>

#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

QLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    alignByInterface(label);
    return label;
}

void setBold(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
}

QLabel* rowTextLabel(const QString& text, const std::optional<QColor>& colour, bool strong, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QString style;
    if (colour) style += QStringLiteral("color:%1;").arg(colour->name());
    if (strong) style += QStringLiteral("font-weight:600;");
    if (!style.isEmpty()) label->setStyleSheet(style);
    return label;
}

}  // namespace

QLabel* kitLabel(LabelRole role, const QString& text, std::optional<QColor> colour, QWidget* parent) {
    switch (role) {
    case LabelRole::value:
        return valueLabel(text, parent);
    case LabelRole::caption: {
        QLabel* label = valueLabel(text, parent);
        setTextTone(label, Tone::muted);
        return label;
    }
    case LabelRole::strongValue: {
        QLabel* label = valueLabel(text, parent);
        setBold(label);
        return label;
    }
    case LabelRole::heading: {
        auto* label = new QLabel(text, parent);
        if (colour) label->setStyleSheet(QStringLiteral("font-weight:700; color:%1;").arg(colour->name()));
        else setBold(label);
        return label;
    }
    case LabelRole::cell: {
        auto* label = new QLabel(text, parent);
        label->setMinimumWidth(0);
        label->setAlignment((QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                            Qt::AlignVCenter);
        label->setContentsMargins(6, 0, 6, 0);
        return label;
    }
    case LabelRole::rowText:
        return rowTextLabel(text, colour, false, parent);
    case LabelRole::strongRowText:
        return rowTextLabel(text, colour, true, parent);
    }
    return new QLabel(text, parent);
}

QLabel* inertLabel(QLabel* label) {
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

}  // namespace tesvar
