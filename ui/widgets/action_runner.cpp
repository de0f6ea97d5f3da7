/*
 * Turns the outcome of a background action into a toast on its screen, then tells the continuation
 * whether it succeeded.
 */
#include "ui/widgets/action_runner.h"

#include "ui/widgets/feedback.h"

namespace tesvar::runner_detail {

void showOutcomeToast(QWidget* screen, const std::optional<ActionFailure>& failure, const std::string& successMessage) {
    if (!screen) return;
    // A failure is shown whatever the success message is; a success with an empty message shows
    // nothing.
    if (failure) showToast(screen, failure->text, true);
    else if (!successMessage.empty()) showToast(screen, successMessage, false);
}

std::function<void(ActionOutcome<NoValue>)> toastDelivery(QWidget* screen, std::string successMessage,
                                                          std::function<void(bool)> then) {
    // The QPointer becomes null when the screen is destroyed, so showOutcomeToast() gets null, not
    // a dangling pointer.
    return [screen = QPointer<QWidget>(screen), successMessage = std::move(successMessage),
            then = std::move(then)](ActionOutcome<NoValue> outcome) {
        showOutcomeToast(screen, outcome.failure, successMessage);
        if (then) then(outcome.ok());
    };
}

}  // namespace tesvar::runner_detail
