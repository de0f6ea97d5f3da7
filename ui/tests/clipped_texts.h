#pragma once
// A test helper: the labels and buttons of a window whose text does not fit the room they were given (a
// translated label cut at its end, a button narrower than its caption).

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace tesvar::testing {

struct ClippedText {
    QString widget;  // class and object name
    QString text;
    int needed = 0;     // pixels the text needs
    int available = 0;  // pixels it has
};

// The text a user reads: rich text stripped of its markup, mnemonics of buttons taken out.
inline QString readableText(const QString& text, bool rich, bool button) {
    QString t = rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    if (button) t.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return t;
}

// Every visible label and button under `root` whose text does not fit the room it has: a one-line label or
// a button narrower than its text, a wrapped label lower than its lines or with a word wider than itself.
// Labels that elide on purpose (their text already ends in "…") and labels without text are left out.
// `slack` pixels of difference count as fitting (rounding of the font's advances).
inline std::vector<ClippedText> clippedTexts(QWidget* root, int slack = 2) {
    std::vector<ClippedText> out;
    auto name = [](const QWidget* w) {
        return QString::fromLatin1(w->metaObject()->className()) +
               (w->objectName().isEmpty() ? QString() : QStringLiteral("#") + w->objectName());
    };
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || label->width() <= 0) continue;
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        const QString text = readableText(label->text(), rich, false);
        if (text.trimmed().isEmpty() || text.contains(QChar(0x2026))) continue;
        const int available = label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
        int needed = 0;
        // A wrapped label breaks between words: only its longest word must fit across.
        const QStringList pieces = label->wordWrap() ? text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                                                     : text.split(QLatin1Char('\n'));
        for (const QString& piece : pieces) needed = std::max(needed, label->fontMetrics().horizontalAdvance(piece));
        if (needed > available + slack) {
            out.push_back({name(label), text, needed, available});
            continue;
        }
        if (label->wordWrap() && label->heightForWidth(label->width()) > label->height() + slack)
            out.push_back({name(label) + QStringLiteral(" (height)"), text, label->heightForWidth(label->width()), label->height()});
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty() || button->width() <= 0) continue;
        const QString text = readableText(button->text(), false, true);
        if (text.contains(QChar(0x2026))) continue;
        // A button's size hint is exactly the room its caption, icon and padding need.
        const int needed = button->sizeHint().width();
        if (needed > button->width() + slack) out.push_back({name(button), text, needed, button->width()});
    }
    return out;
}

}  // namespace tesvar::testing
