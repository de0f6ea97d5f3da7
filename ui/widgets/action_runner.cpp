#include "ui/widgets/action_runner.h"

#include "ui/widgets/feedback.h"

namespace tesvar::runner_detail {

void showOutcomeToast(QWidget* screen, const std::optional<ActionFailure>& failure, const std::string& successMessage) {
    if (!screen) return;
    if (failure) showToast(screen, failure->text, true);
    else if (!successMessage.empty()) showToast(screen, successMessage, false);
}

}  // namespace tesvar::runner_detail
