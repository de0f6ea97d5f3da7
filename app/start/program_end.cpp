#include "app/start/program_end.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {
namespace {

bool onUiThread() { return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(); }

void whenSharedWorkersIdle(std::function<void()> then) {
    UiDelivery::instance();
    WorkerPool::shared().whenIdle([then = std::move(then)]() mutable {
        if (onUiThread()) then();
        else UiDelivery::post(std::move(then));
    });
}

}  // namespace

ProgramEnd::ProgramEnd(AppState& state, ProgramEndHooks hooks)
    : state_(state), hooks_(std::move(hooks)), context_(std::make_unique<QObject>()) {
    if (!hooks_.whenBackgroundIdle) hooks_.whenBackgroundIdle = whenSharedWorkersIdle;
    // Queued also when the last hold goes on the UI thread itself: the end goes on after that job's frame.
    QObject::connect(&state_, &AppState::companyReleased, context_.get(), [this] { onCompanyReleased(); }, Qt::QueuedConnection);
}

ProgramEnd::~ProgramEnd() = default;

bool ProgramEnd::begin() {
    if (begun_) return ended_;
    begun_ = true;
    state_.beginEnd();
    // With a hold left, companyReleased comes once the last one goes.
    if (!state_.companyHeld()) closeCompanyOnce();
    return ended_;
}

void ProgramEnd::onCompanyReleased() {
    if (begun_ && !state_.companyHeld()) closeCompanyOnce();
}

void ProgramEnd::closeCompanyOnce() {
    if (companyClosed_) return;
    companyClosed_ = true;
    // What still runs on the company (a screen's read, the search indexes' upkeep) fails on the closed file
    // and ends.
    closeCompany(state_);
    std::weak_ptr<ProgramEnd*> self = self_;
    hooks_.whenBackgroundIdle([self] {
        if (const auto end = self.lock()) (*end)->afterBackground();
    });
}

void ProgramEnd::afterBackground() {
    if (ended_) return;
    ended_ = true;
    if (hooks_.exitProgram) hooks_.exitProgram();
}

void ProgramEnd::finishNow() {
    if (ended_) return;
    begun_ = true;
    state_.beginEnd();
    state_.waitUntilCompanyReleased();
    if (!companyClosed_) {
        companyClosed_ = true;
        closeCompany(state_);
    }
    WorkerPool::shared().waitIdle();
    ended_ = true;
}

}  // namespace tesvar
