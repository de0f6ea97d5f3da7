/*
 * Implements the duty timers with QTimer, either repeating or firing once. Each starts on
 * construction and lasts as long as the object handed to the caller.
 */
#include "app/start/qt_duty_timers.h"

#include <QTimer>

namespace tesvar {

namespace {

class QtDutyTimer : public DutyTimer {
public:
    QtDutyTimer(std::chrono::milliseconds interval, bool periodic, std::function<void()> work) : timer_(new QTimer) {
        timer_->setSingleShot(!periodic);
        timer_->setInterval(interval);
        // The timer is also the connection's context, so the work runs on the timer's thread and
        // is disconnected when the timer is deleted.
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(work));
        timer_->start();
    }
    ~QtDutyTimer() override { delete timer_; }
    void stop() override { timer_->stop(); }

private:
    QTimer* timer_;
};

}  // namespace

std::unique_ptr<DutyTimer> QtDutyTimerFactory::every(std::chrono::milliseconds period, std::function<void()> tick) {
    return std::make_unique<QtDutyTimer>(period, true, std::move(tick));
}

std::unique_ptr<DutyTimer> QtDutyTimerFactory::after(std::chrono::milliseconds delay, std::function<void()> fire) {
    return std::make_unique<QtDutyTimer>(delay, false, std::move(fire));
}

}  // namespace tesvar
