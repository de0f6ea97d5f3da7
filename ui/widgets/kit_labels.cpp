/*
 * Builds a QLabel for a role by picking one of a few private builders and adding what sets the
 * role apart, such as bold, a tone or an alignment. The builders differ in where they put colour
 * and weight: the palette, the font or a style sheet. A role that takes no colour ignores the one
 * passed. inertLabel, selectableLabel and tonedLabel change a label the caller already has and
 * return the same pointer, so they can wrap a call to kitLabel. As usual in Qt, a label with a
 * parent is deleted with it.
 */
#include "ui/widgets/kit_labels.h"

#include <QGuiApplication>
#include <QLabel>
#include <QStringList>

#include "ui/widgets/icons.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

QLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default, so a typed value such as <b>x</b> would be shown as
    // markup without this.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    alignByInterface(label);
    return label;
}

// Changes a copy of the label's present font and sets it back, so family and size stay as they
// were.
void setBold(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
}

// The base of most roles. It leaves alignment alone, so a role that must start at the reading edge
// calls alignByInterface on the result.
QLabel* plainTextLabel(const QString& text, bool wraps, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (wraps) label->setWordWrap(true);
    return label;
}

QLabel* colouredTextLabel(const QString& text, const std::optional<QColor>& colour, QWidget* parent) {
    QLabel* label = plainTextLabel(text, true, parent);
    if (colour) {
        // Only the WindowText colour changes; the rest of the palette is kept. Without a colour
        // the palette is not touched at all, so the label goes on inheriting its text colour.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *colour);
        label->setPalette(palette);
    }
    return label;
}

// A weight of 0 means none is asked for. Red with weight 600 gives
// "color:#ff0000;font-weight:600;", while no colour and weight 0 set no style sheet.
QLabel* rowTextLabel(const QString& text, const std::optional<QColor>& colour, int weight, QWidget* parent,
                     bool wraps = false) {
    auto* label = new QLabel(text, parent);
    if (wraps) label->setWordWrap(true);
    QString style;
    if (colour) style += QStringLiteral("color:%1;").arg(colour->name());
    if (weight > 0) style += QStringLiteral("font-weight:%1;").arg(weight);
    if (!style.isEmpty()) label->setStyleSheet(style);
    return label;
}

// A wrapped plain text of the weight, `size` (a style sheet's font size) when one is given, in the colour
// when one is given.
QLabel* weightedTextLabel(const QString& text, QFont::Weight weight, const std::optional<QColor>& colour, QWidget* parent,
                          const QString& size = {}) {
    QLabel* label = plainTextLabel(text, true, parent);
    QFont font = label->font();
    font.setWeight(weight);
    // The weight goes through the font, and only size and colour go through the style sheet. With
    // neither of them given, the label gets no style sheet.
    label->setFont(font);
    QStringList style;
    if (!size.isEmpty()) style << QStringLiteral("font-size: %1;").arg(size);
    if (colour) style << QStringLiteral("color: %1;").arg(colour->name());
    if (!style.isEmpty()) label->setStyleSheet(style.join(QLatin1Char(' ')));
    return label;
}

}  // namespace

// Each enumerator has its own case and returns from it, so a new role needs a case here; otherwise
// it falls through to the bare label at the end.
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
        // With a colour, weight and colour travel together in one style sheet; without one, the
        // bold font alone is enough and the text colour stays inherited.
        if (colour) label->setStyleSheet(QStringLiteral("font-weight:700; color:%1;").arg(colour->name()));
        else setBold(label);
        return label;
    }
    case LabelRole::cell: {
        auto* label = new QLabel(text, parent);
        // Lets the column become narrower than the text; a one-line label would otherwise hold it
        // at the width of its text.
        label->setMinimumWidth(0);
        // AlignAbsolute stops Qt from mirroring the side again in a right-to-left layout, where a
        // plain AlignRight would end up on the left.
        label->setAlignment((QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                            Qt::AlignVCenter);
        label->setContentsMargins(6, 0, 6, 0);
        return label;
    }
    case LabelRole::rowText:
        return rowTextLabel(text, colour, 0, parent);
    case LabelRole::strongRowText:
        return rowTextLabel(text, colour, 600, parent);
    case LabelRole::boldRowText:
        return rowTextLabel(text, colour, 700, parent);
    case LabelRole::text:
        return plainTextLabel(text, true, parent);
    case LabelRole::strongText: {
        QLabel* label = plainTextLabel(text, true, parent);
        setBold(label);
        return label;
    }
    case LabelRole::line:
        return plainTextLabel(text, false, parent);
    case LabelRole::valueLine: {
        QLabel* label = plainTextLabel(text, false, parent);
        alignByInterface(label);
        return label;
    }
    case LabelRole::mutedText: {
        QLabel* label = plainTextLabel(text, true, parent);
        setTextTone(label, Tone::muted);
        return label;
    }
    case LabelRole::smallMutedText: {
        QLabel* label = plainTextLabel(text, true, parent);
        label->setStyleSheet(QStringLiteral("font-size: 11px;"));
        setTextTone(label, Tone::muted);
        return label;
    }
    case LabelRole::mutedLine: {
        QLabel* label = plainTextLabel(text, false, parent);
        setTextTone(label, Tone::muted);
        return label;
    }
    case LabelRole::boldToneText: {
        auto* label = new QLabel(text, parent);
        // Bold is asked for through the tone call rather than setBold, so weight and colour are
        // set in one place.
        setTextTone(label, Tone::normal, true);
        return label;
    }
    case LabelRole::centredText: {
        QLabel* label = plainTextLabel(text, true, parent);
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
    case LabelRole::smallGreyNote: {
        QLabel* label = plainTextLabel(text, true, parent);
        label->setStyleSheet(QStringLiteral("color: grey; font-size: 11px;"));
        return label;
    }
    case LabelRole::tonedText:
    case LabelRole::strongTonedText:
    case LabelRole::boldTonedText: {
        // boldTonedText gives 700, strongTonedText 600 and tonedText 0, which rowTextLabel takes
        // as no weight.
        const int weight = role == LabelRole::boldTonedText ? 700 : role == LabelRole::strongTonedText ? 600 : 0;
        QLabel* label = rowTextLabel(text, colour, weight, parent, true);
        // rowTextLabel sets no text format, so the plain text these roles promise is set here.
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case LabelRole::selectableText: {
        QLabel* label = plainTextLabel(text, true, parent);
        // This replaces the whole set of interaction flags, so following links is not among them.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        return label;
    }
    case LabelRole::colouredText:
        return colouredTextLabel(text, colour, parent);
    case LabelRole::boldColouredText: {
        QLabel* label = colouredTextLabel(text, colour, parent);
        setBold(label);
        return label;
    }
    case LabelRole::shrinkingLine: {
        QLabel* label = plainTextLabel(text, false, parent);
        label->setToolTip(text);
        label->setMinimumWidth(10);
        // Ignored makes the layout disregard the width the text would like, leaving the 10 px
        // minimum as the floor. A long line is therefore cut instead of widening its column, and
        // the tooltip carries the full text.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return label;
    }
    case LabelRole::titleText:
        return weightedTextLabel(text, QFont::Bold, colour, parent, QStringLiteral("15px"));
    case LabelRole::semiBoldText:
        return weightedTextLabel(text, QFont::DemiBold, colour, parent);
    case LabelRole::colouredStrongText:
        return weightedTextLabel(text, QFont::Bold, colour, parent);
    case LabelRole::titleValue: {
        // Same look as titleText; the difference is the alignment added below.
        QLabel* label = weightedTextLabel(text, QFont::Bold, colour, parent, QStringLiteral("15px"));
        alignByInterface(label);
        return label;
    }
    case LabelRole::semiBoldValue: {
        QLabel* label = weightedTextLabel(text, QFont::DemiBold, colour, parent);
        alignByInterface(label);
        return label;
    }
    }
    // Reached only when role holds a number that is no enumerator.
    return new QLabel(text, parent);
}

QLabel* kitIconLabel(std::string_view name, const QColor& colour, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The icon is rendered once into a pixmap, so its colour stays as given here even when the
    // theme changes. An unknown name gives a null pixmap and so an empty label.
    label->setPixmap(kitIcon(name, colour).pixmap(size, size));
    return label;
}

// The label must not be null. Clearing all flags also removes link handling, which QLabel has on
// by default.
QLabel* inertLabel(QLabel* label) {
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Mouse selection becomes the only interaction; selectableText in kitLabel allows the keyboard as
// well.
QLabel* selectableLabel(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* tonedLabel(QLabel* label, Tone tone, bool strong) {
    setTextTone(label, tone, strong);
    return label;
}

}  // namespace tesvar
