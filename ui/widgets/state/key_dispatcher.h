#pragma once
// Key bindings of the home shell and of pages. Unlike QShortcut (which fires before the focused control
// and runs nothing when two shortcuts share a key), a dispatcher sees a key only after the focused control
// ignored it, and runs every binding that matches, in the order they were added.
//
// Matching: the trigger key plus the exact state of Ctrl, Shift, Alt and Meta (a modifier not named must be
// up); the keypad flag (Num Lock) is ignored; auto-repeat fires again; a key release never matches. The
// trigger key is compared in its unshifted Latin form, so Ctrl+Shift+4 matches although the key reports "$",
// and Ctrl+E still works while an Arabic keyboard layout is active (the key reports "ث").

#include <QObject>
#include <Qt>

#include <functional>
#include <vector>

class QKeyEvent;

namespace tesvar {

struct KeyCombo {
    int key = 0;  // a Qt::Key
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
};

// The key as the binding tables name it: shifted symbols of the main keyboard become their digit or
// "=" / "-" key, Backtab becomes Tab, Arabic-Indic digits become digits, and the letters of the standard
// Arabic keyboard layout become the Latin letter on the same key.
int unshiftedLatinKey(int qtKey);

bool keyComboMatches(const KeyCombo& combo, int qtKey, Qt::KeyboardModifiers modifiers);

class KeyDispatcher : public QObject {
    Q_OBJECT
public:
    explicit KeyDispatcher(QObject* parent = nullptr);

    void clear();
    void add(KeyCombo combo, std::function<void()> action);
    std::size_t size() const { return bindings_.size(); }

    // Runs every matching binding; true (the event counts as handled) when at least one ran.
    bool dispatch(const QKeyEvent& event);

    // Watches key presses that reach `target` (a shell or a page): a key the focused child ignores bubbles
    // up to it, and this dispatcher then runs its bindings.
    void attachTo(QObject* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding {
        KeyCombo combo;
        std::function<void()> action;
    };
    std::vector<Binding> bindings_;
};

// Ctrl+S on a screen: `save` runs when the key reaches `screen` unused by the focused field, with the same
// rules as the screen's save button (the caller checks that saving is allowed now). The dispatcher belongs
// to the screen.
KeyDispatcher* bindSaveKey(QObject* screen, std::function<void()> save);

}  // namespace tesvar
