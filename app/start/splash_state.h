#pragma once
// What the splash screen shows for the boot stage, computed from the application state and the time: the
// progress view while a step runs, the error view when the boot stopped, and the program's end while it waits
// for what still runs on the company. Every text is already translated.

#include <chrono>
#include <string>

namespace tesvar {

class AppState;

struct SplashView {
    // Shown above both views: the program's name (the edition's brand title) and "الإصدار 0.1".
    std::string title;
    std::string version;
    bool failed = false;
    // Progress view.
    std::string preparing;    // "جارٍ تحضير النظام…"
    std::string step;         // the step under way, empty when none
    std::string elapsed;      // "منذ N ثانية" from the fifth second of a step, else empty
    std::string upgradeNote;  // only while the schema is being upgraded
    // Error view.
    std::string heading;  // "تعذّر تحضير النظام"
    std::string atStep;   // "عند خطوة: …", empty when no step was recorded
    std::string reason;
    std::string advice;
    std::string retryLabel;
    std::string setupLabel;
};

SplashView splashView(const AppState& state, std::chrono::system_clock::time_point now);

// "إعداد الاتصال": the error is cleared and the first-run wizard comes up; the stored connection stays.
void splashGoToSetup(AppState& state);

}  // namespace tesvar
