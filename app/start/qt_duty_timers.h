#pragma once
// The shell's duty timers on Qt: QTimer objects of the thread that makes them (the UI thread), so every tick
// runs there. The only Qt of the start-up duties.
#include "app/start/startup_tasks.h"

namespace tesvar {

class QtDutyTimerFactory : public DutyTimerFactory {
public:
    std::unique_ptr<DutyTimer> every(std::chrono::milliseconds period, std::function<void()> tick) override;
    std::unique_ptr<DutyTimer> after(std::chrono::milliseconds delay, std::function<void()> fire) override;
};

}  // namespace tesvar
