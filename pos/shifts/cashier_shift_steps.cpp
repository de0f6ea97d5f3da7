#include "pos/shifts/cashier_shift_steps.h"

#include "core/text/translation.h"
#include "pos/shifts/shift_clock.h"

namespace tesvar {

CashierShiftSteps::CashierShiftSteps(ShiftService& service, std::string terminal, std::optional<std::int64_t> userId,
                                     std::string userName, CashierShiftHost host)
    : service_(service), terminal_(std::move(terminal)), userId_(userId), userName_(std::move(userName)),
      host_(std::move(host)) {}

void CashierShiftSteps::checkShift() {
    if (!open_ || autoCloseRunning_) return;
    const auto opened = parseIsoDateTime(open_->openedAt);
    if (!opened) return;
    if (host_.cartHasLines && host_.cartHasLines()) return;  // the close waits for an empty cart
    const ShiftSchedule schedule = posShiftWindows(host_.settings ? host_.settings() : LedgerSettings{});
    if (!isShiftCloseDue(schedule, service_.time().localNow(), *opened)) return;
    autoCloseShiftOnScreen();
}

std::optional<PosShift> CashierShiftSteps::autoCloseShiftOnScreen() {
    if (!ShiftClock::instance().beginAutoClose(terminal_)) return std::nullopt;
    autoCloseRunning_ = true;
    struct Done {
        CashierShiftSteps* self;
        ~Done() {
            self->autoCloseRunning_ = false;
            ShiftClock::instance().endAutoClose(self->terminal_);
        }
    } done{this};
    const auto closed =
        service_.autoCloseShiftIfDue(terminal_, posShiftWindows(host_.settings ? host_.settings() : LedgerSettings{}));
    if (closed && (!host_.shown || host_.shown())) {
        if (host_.toast) host_.toast(tr("أُقفلت الوردية تلقائياً بانتهاء وقتها"), false);
        open_.reset();
        open_ = promptOpenShift();
    } else if (!closed && open_) {
        // Another screen or the cashier closed it meanwhile: take the terminal's shift as it is now.
        open_ = service_.getOpenShift(terminal_);
    }
    return closed;
}

std::optional<PosShift> CashierShiftSteps::promptOpenShift() {
    if (host_.shown && !host_.shown()) return std::nullopt;
    const auto last = service_.getLastClosedShift(terminal_);
    const std::optional<double> cash = host_.askOpeningCash ? host_.askOpeningCash(last) : std::nullopt;
    open_ = service_.openShift(terminal_, userId_, userName_, cash.value_or(0));
    return open_;
}

void CashierShiftSteps::shiftClosedByCashier() {
    open_.reset();
    promptOpenShift();
}

}  // namespace tesvar
