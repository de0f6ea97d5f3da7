/*
 * Builds toast messages and hands them out one at a time in the order they were pushed. The caller
 * shows a toast when push returns true, and calls finishCurrent when it has gone to get the next
 * one.
 */
#include "ui/widgets/state/toast_queue.h"

#include "ui/widgets/state/colors.h"

namespace tesvar {

ToastMessage makeToast(std::string translatedText, bool error) {
    ToastMessage t;
    t.text = std::move(translatedText);
    t.error = error;
    t.durationMs = error ? 5000 : 2000;
    t.background = error ? kToastErrorColor : kToastSuccessColor;
    return t;
}

bool ToastQueue::push(ToastMessage toast) {
    if (!current_) {
        current_ = std::move(toast);
        return true;
    }
    waiting_.push_back(std::move(toast));
    return false;
}

const ToastMessage* ToastQueue::finishCurrent() {
    // Emptied first, so with nothing waiting the next push is shown at once.
    current_.reset();
    if (waiting_.empty()) return nullptr;
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    // Points into current_, so the next finishCurrent call replaces or destroys what it refers to.
    return &*current_;
}

}  // namespace tesvar
