/*
 * Runs bound actions for key presses that reach a watched object. The event filter passes each
 * press to dispatch, which compares it with the bindings in the order they were added, both keys
 * first reduced to one unshifted Latin form. A press that matches is consumed; other events go on
 * to the watched object.
 */
#include "ui/widgets/state/key_dispatcher.h"

#include <QEvent>
#include <QKeyEvent>

namespace tesvar {

int unshiftedLatinKey(int k) {
    switch (k) {
        case Qt::Key_Exclam: return Qt::Key_1;
        case Qt::Key_At: return Qt::Key_2;
        case Qt::Key_NumberSign: return Qt::Key_3;
        case Qt::Key_Dollar: return Qt::Key_4;
        case Qt::Key_Percent: return Qt::Key_5;
        case Qt::Key_AsciiCircum: return Qt::Key_6;
        case Qt::Key_Ampersand: return Qt::Key_7;
        case Qt::Key_Asterisk: return Qt::Key_8;
        case Qt::Key_ParenLeft: return Qt::Key_9;
        case Qt::Key_ParenRight: return Qt::Key_0;
        case Qt::Key_Plus: return Qt::Key_Equal;
        case Qt::Key_Underscore: return Qt::Key_Minus;
        // Qt reports Shift+Tab as Backtab, so a combo of Tab with shift set matches only through
        // this mapping.
        case Qt::Key_Backtab: return Qt::Key_Tab;
        default: break;
    }
    // Qt gives the code point as the key for these digits, so U+0664 becomes Key_0 + 4, which is
    // Key_4.
    if (k >= 0x0660 && k <= 0x0669) return Qt::Key_0 + (k - 0x0660);
    if (k >= 0x06F0 && k <= 0x06F9) return Qt::Key_0 + (k - 0x06F0);
    if (k >= 'a' && k <= 'z') return k - 'a' + 'A';
    // The standard Arabic (101) layout: the letter on each Latin key.
    struct Pair {
        char16_t arabic;
        char latin;
    };
    static constexpr Pair arabicLayout[] = {
        {u'ض', 'Q'}, {u'ص', 'W'}, {u'ث', 'E'}, {u'ق', 'R'}, {u'ف', 'T'}, {u'غ', 'Y'}, {u'ع', 'U'},
        {u'ه', 'I'}, {u'خ', 'O'}, {u'ح', 'P'}, {u'ش', 'A'}, {u'س', 'S'}, {u'ي', 'D'}, {u'ب', 'F'},
        {u'ل', 'G'}, {u'ا', 'H'}, {u'ت', 'J'}, {u'ن', 'K'}, {u'م', 'L'}, {u'ئ', 'Z'}, {u'ء', 'X'},
        {u'ؤ', 'C'}, {u'ر', 'V'}, {u'ى', 'N'}, {u'ة', 'M'}, {u'ﻻ', 'B'},
    };
    for (const Pair& p : arabicLayout)
        if (k == p.arabic) return p.latin;
    return k;
}

bool keyComboMatches(const KeyCombo& combo, int qtKey, Qt::KeyboardModifiers modifiers) {
    // Both sides are reduced, so a combo may name either Key_Dollar or Key_4; the shift flag still
    // has to agree with the modifiers.
    if (unshiftedLatinKey(qtKey) != unshiftedLatinKey(combo.key)) return false;
    return modifiers.testFlag(Qt::ControlModifier) == combo.ctrl && modifiers.testFlag(Qt::ShiftModifier) == combo.shift &&
           modifiers.testFlag(Qt::AltModifier) == combo.alt && modifiers.testFlag(Qt::MetaModifier) == combo.meta;
}

KeyDispatcher::KeyDispatcher(QObject* parent) : QObject(parent) {}

void KeyDispatcher::clear() { bindings_.clear(); }

void KeyDispatcher::add(KeyCombo combo, std::function<void()> action) {
    bindings_.push_back({combo, std::move(action)});
}

bool KeyDispatcher::dispatch(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) return false;
    // The actions may rebuild the bindings (a shell rebuilds on every change), so run over a copy.
    std::vector<std::function<void()>> matching;
    // Actions are copied before the first one runs, so an action that calls clear() or add()
    // cannot invalidate this loop, and the remaining matches still run.
    for (const Binding& b : bindings_)
        if (keyComboMatches(b.combo, event.key(), event.modifiers())) matching.push_back(b.action);
    for (auto& action : matching)
        if (action) action();
    return !matching.empty();
}

void KeyDispatcher::attachTo(QObject* target) { target->installEventFilter(this); }

bool KeyDispatcher::eventFilter(QObject* watched, QEvent* event) {
    // The type test must come before the cast, because only key events may be read as QKeyEvent.
    if (event->type() == QEvent::KeyPress && dispatch(*static_cast<QKeyEvent*>(event))) {
        // Accepting stops the press from bubbling on to the parent widget, and returning true
        // keeps it from the watched object's own handler.
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

KeyDispatcher* bindSaveKey(QObject* screen, std::function<void()> save) {
    // The screen is the QObject parent and deletes the dispatcher, so callers must not delete the
    // returned pointer after the screen is gone.
    auto* keys = new KeyDispatcher(screen);
    keys->add(KeyCombo{Qt::Key_S, true, false, false, false}, std::move(save));
    keys->attachTo(screen);
    return keys;
}

}  // namespace tesvar
