#pragma once
// The message area's queue of toasts: one bar at a time, the next one waits until the current one has gone,
// bars are never merged.

#include <QColor>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace tesvar {

struct ToastMessage {
    std::string text;  // already translated
    bool error = false;
    int durationMs = 2000;
    QColor background;
    int widthPx = 520;
};

// The bar for a text: red for 5 seconds when `error`, green for 2 seconds otherwise.
ToastMessage makeToast(std::string translatedText, bool error);

class ToastQueue {
public:
    // Adds a bar; true when it is shown at once (nothing was showing).
    bool push(ToastMessage toast);
    // The bar on screen, if any.
    const ToastMessage* current() const { return current_ ? &*current_ : nullptr; }
    // The current bar has gone: the next waiting one (if any) becomes current and is returned.
    const ToastMessage* finishCurrent();
    std::size_t waiting() const { return waiting_.size(); }

private:
    std::optional<ToastMessage> current_;
    std::deque<ToastMessage> waiting_;
};

}  // namespace tesvar
