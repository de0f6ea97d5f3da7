#pragma once
// The two runners that screens hand their actions to. The action runs on a worker thread (services are
// synchronous); its success or its error becomes a toast on the UI thread. Screens never catch errors one
// by one. A screen closed while its action runs shows nothing and its continuation is not called; the
// action itself is never cancelled. Two runners started one after the other run at the same time, and
// their toasts queue.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

namespace runner_detail {
// Shows the toast of an outcome in `screen`: the success message (when given), or the error's text form —
// for a ValidationError its bare message, which is also its text form.
void showOutcomeToast(QWidget* screen, const std::optional<ActionFailure>& failure, const std::string& successMessage);

template <class R>
using FeedbackResult = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;
template <class R>
using Stored = std::conditional_t<std::is_void_v<R>, NoValue, R>;

// The UI half of a runner: the toast, then `then`. It depends on the result type alone, so it is compiled once
// for each type a screen's actions return rather than once for every action.
std::function<void(ActionOutcome<NoValue>)> toastDelivery(QWidget* screen, std::string successMessage,
                                                          std::function<void(bool)> then);
template <class R>
std::function<void(ActionOutcome<Stored<R>>)> feedbackDelivery(QWidget* screen, std::string successMessage,
                                                               std::function<void(FeedbackResult<R>)> then) {
    if constexpr (std::is_void_v<R>) {
        return toastDelivery(screen, std::move(successMessage), std::move(then));
    } else {
        return [screen = QPointer<QWidget>(screen), successMessage = std::move(successMessage),
                then = std::move(then)](ActionOutcome<R> outcome) {
            showOutcomeToast(screen, outcome.failure, successMessage);
            if (then) then(outcome.ok() ? std::move(outcome.value) : std::nullopt);
        };
    }
}
}  // namespace runner_detail

// Runs `action` and calls `then` on the UI thread with its value, or with none when it failed (for an action
// without a value: true / false). Errors never reach the caller.
template <class F, class R = std::invoke_result_t<F&>>
void runWithFeedback(QWidget* screen, F action, std::string successMessage = {},
                     std::function<void(runner_detail::FeedbackResult<R>)> then = {}) {
    using Stored = runner_detail::Stored<R>;
    std::function<Stored()> work = [action = std::move(action)]() mutable -> Stored {
        if constexpr (std::is_void_v<R>) {
            action();
            return NoValue{};
        } else {
            return action();
        }
    };
    runInBackground<Stored>(screen, std::move(work),
                            runner_detail::feedbackDelivery<R>(screen, std::move(successMessage), std::move(then)));
}

// Runs `action` and calls `then` on the UI thread with true on success and false on failure.
template <class F>
void runActionWithToast(QWidget* screen, F action, std::string successMessage = {}, std::function<void(bool)> then = {}) {
    std::function<NoValue()> work = [action = std::move(action)]() mutable -> NoValue {
        action();
        return NoValue{};
    };
    runInBackground<NoValue>(screen, std::move(work),
                             runner_detail::toastDelivery(screen, std::move(successMessage), std::move(then)));
}

}  // namespace tesvar
