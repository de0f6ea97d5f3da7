#pragma once
// What of a window a user cannot read whole: a shown part reaching outside the window or outside the part
// that shows it (a scroll area's viewport), a field, drop-down, date or button narrower than what it shows
// (its text, else its hint), a one-line label cut short, a wrapped one given fewer lines than it needs. Each
// finding names the part by its object name or class and what it shows, for the test's failure message.

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <QWidget>

#include <string>
#include <vector>

namespace tesvar::testing {

inline std::string partName(const QWidget* w, const QString& shown) {
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return (name + QStringLiteral(" «") + shown + QStringLiteral("»")).toStdString();
}

inline std::vector<std::string> cutParts(QWidget* window) {
    std::vector<std::string> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow()) continue;
        // Inside every part above it, up to the window.
        // A part whose own parent is cut is reported once, by that parent.
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        QWidget* parent = w->parentWidget();
        const QRect outer = parent == window ? window->rect() : QRect(parent->mapTo(window, QPoint(0, 0)), parent->size());
        if (!outer.contains(at)) {
            found.push_back(partName(w, QStringLiteral("outside ")) + " " + partName(parent, {}));
            continue;
        }
        const QFontMetrics fm(w->font());
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            const QString shown = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
            const QMargins m = edit->textMargins();
            // The text's room as the style lays it out: its frame, and a style sheet's padding and border.
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.rect = edit->rect();
            option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
            const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
            int room = contents.width() - 4 - m.left() - m.right();
            for (QAction* a : edit->actions()) room -= a->isVisible() ? 22 : 0;
            if (fm.horizontalAdvance(shown) > room) found.push_back(partName(w, shown));
        } else if (auto* box = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.editable = box->isEditable();
            option.frame = box->hasFrame();
            option.currentText = box->currentText();
            const QRect text = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            if (fm.horizontalAdvance(box->currentText()) > text.width()) found.push_back(partName(w, box->currentText()));
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            option.frame = spin->hasFrame();
            option.buttonSymbols = spin->buttonSymbols();
            const QRect text = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, spin);
            if (fm.horizontalAdvance(spin->text()) + 4 > text.width()) found.push_back(partName(w, spin->text()));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (!button->text().isEmpty() && button->width() < button->sizeHint().width())
                found.push_back(partName(w, button->text()));
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull() &&
                label->width() < label->sizeHint().width())
                found.push_back(partName(w, label->text()));
            // A wrapped text given fewer lines than it needs at its width loses its last lines.
            else if (label->wordWrap() && !label->text().isEmpty() && label->height() < label->heightForWidth(label->width()))
                found.push_back(partName(w, label->text()));
        }
    }
    return found;
}

}  // namespace tesvar::testing
