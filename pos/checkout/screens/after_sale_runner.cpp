/*
 * Wraps a follow-up's work as a background job and, when it fails, shows the text from warningOf
 * as an error toast on the given screen.
 */
#include "pos/checkout/screens/after_sale_runner.h"

#include <QPointer>
#include <QWidget>

#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

std::function<void(std::function<void()>, std::function<std::string(const std::string&)>)>
afterSaleWorkerRunner(QWidget* screen) {
    // Becomes null once the screen is destroyed, so a failure arriving late shows nothing.
    QPointer<QWidget> guard(screen);
    return [guard](std::function<void()> work, std::function<std::string(const std::string&)> warningOf) {
        std::function<NoValue()> job = [work = std::move(work)] {
            work();
            return NoValue{};
        };
        runInBackground<NoValue>(guard, std::move(job), [guard, warningOf = std::move(warningOf)](ActionOutcome<NoValue> outcome) {
            if (guard && outcome.failure && warningOf) showToast(guard, warningOf(outcome.failure->text), true);
        });
    };
}

}  // namespace tesvar
