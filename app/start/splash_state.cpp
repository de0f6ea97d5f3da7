/*
 * Turns the application state and a given time into the start screen's texts, and moves the state
 * on to setup on request. splashView() tries three cases in a fixed order: the program is ending,
 * a boot step is under way, or the boot stopped with an error. It only reads the state, so calling
 * it again with a later time is enough to refresh the elapsed text.
 */
#include "app/start/splash_state.h"

#include "app/start/edition.h"
#include "app/state/app_state.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

// Rethrows the stored error to learn its type. The pointer must not be null; splashView() has
// already returned when there is no error.
std::string reasonOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const StepTimeoutException& e) {
        return tr("لم تنتهِ خلال " + std::to_string(e.limitSeconds()) + " ثانية.");
    } catch (...) {
        return currentErrorText();
    }
}

}  // namespace

SplashView splashView(const AppState& state, std::chrono::system_clock::time_point now) {
    SplashView v;
    const std::optional<std::string>& edition = currentEdition();
    const std::optional<std::string> brand = edition ? editionBrandTitle(*edition) : std::nullopt;
    v.title = tr(brand.value_or("تسفار"));
    v.version = tr("الإصدار " + programVersion());
    // Tested before the error, so a boot failure still held in the state is not shown while the
    // program closes.
    if (state.stage() == AppStage::ending) {
        // The window was closed: what still runs on the company stops at its next step, then the program ends.
        v.preparing = tr("يُغلق البرنامج…");
        v.step = tr("يُنهي ما يجري على ملف الشركة ثم يُغلقه");
        return v;
    }
    const std::string step = state.bootStepText();
    const std::exception_ptr error = state.bootError();
    if (!error) {
        v.preparing = tr("جارٍ تحضير النظام…");
        if (!step.empty()) v.step = tr(step);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - state.bootStepStartedAt()).count();
        // Seconds are cut to whole numbers: 4.9 s counts as 4 and shows nothing, 5.0 s shows 5.
        if (seconds >= 5) v.elapsed = tr("منذ " + std::to_string(seconds) + " ثانية");
        if (step.rfind("ترقية قاعدة البيانات", 0) == 0) {  // also with the upgrade step it has reached
            v.upgradeNote = tr("تجري مرّةً واحدةً بعد التحديث، وقد تستغرق دقائق في القواعد الكبيرة أو على الخادم. لا تُغلق البرنامج.");
        }
        return v;
    }
    v.failed = true;
    v.heading = tr("تعذّر تحضير النظام");
    if (!step.empty()) v.atStep = tr("عند خطوة: " + tr(step));
    v.reason = reasonOf(error);
    v.advice = tr("تأكّد من الاتصال بالشبكة أو بالخادم إن كانت القاعدةُ عليه، ومن أنّ البرنامج غيرُ مفتوحٍ في نافذةٍ أخرى، ثمّ أعد المحاولة.");
    v.retryLabel = tr("إعادة المحاولة");
    v.setupLabel = tr("إعداد الاتصال");
    return v;
}

void splashGoToSetup(AppState& state) {
    state.setBootError(nullptr);
    state.setStage(AppStage::setup);
}

}  // namespace tesvar
