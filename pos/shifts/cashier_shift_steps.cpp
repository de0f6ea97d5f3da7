/*
 * Keeps open_, the screen's copy of its terminal's shift, in line with the database and leads the
 * cashier from one shift to the next. When a shift ends, open_ is cleared first, then changed_ is
 * told, then the opening question is asked, so a listener already sees that there is no shift. Two
 * flags, autoCloseRunning_ and prompting_, keep a repeated check or call from starting the same
 * work twice. The host's callbacks may be left empty, and each is tested before use.
 */
#include "pos/shifts/cashier_shift_steps.h"

#include "core/text/translation.h"
#include "pos/checkout/pos_sale_commit.h"
#include "pos/shifts/shift_clock.h"

namespace tesvar {

CashierShiftSteps::CashierShiftSteps(ShiftService& service, std::string terminal, std::optional<std::int64_t> userId,
                                     std::string userName, CashierShiftHost host)
    : service_(service), terminal_(std::move(terminal)), userId_(userId), userName_(std::move(userName)),
      host_(std::move(host)) {}

void CashierShiftSteps::checkShift() {
    // A false result has already dropped the shift and asked for the next one, so nothing is left
    // to do here. The test is skipped during an automatic close, whose own result would otherwise
    // look like a close made elsewhere.
    if (open_ && !autoCloseRunning_ && !shiftStillOpen()) return;
    const auto opened = open_ ? parseIsoDateTime(open_->openedAt) : std::nullopt;
    const ShiftSchedule schedule = posShiftWindows(host_.settings ? host_.settings() : LedgerSettings{});
    const DateTime now = service_.time().localNow();
    // Reported before the cart and due tests, so the clock keeps moving while a full cart holds
    // the close back. An opening time that cannot be parsed counts as no time, and such a shift is
    // not closed from here.
    if (host_.timeLeft) host_.timeLeft(opened ? shiftTimeLeft(schedule, now, *opened) : std::nullopt);
    if (!opened || autoCloseRunning_) return;
    if (host_.cartHasLines && host_.cartHasLines()) return;  // the close waits for an empty cart
    if (!isShiftCloseDue(schedule, now, *opened)) return;
    autoCloseShiftOnScreen();
}

std::optional<PosShift> CashierShiftSteps::autoCloseShiftOnScreen() {
    // The claim is per terminal and held in the shared clock. A refused claim returns before the
    // guard below exists, so this call cannot release a claim it does not hold.
    if (!ShiftClock::instance().beginAutoClose(terminal_)) return std::nullopt;
    autoCloseRunning_ = true;
    // Clears the flag and the claim on every way out, including an exception from the service or a
    // callback.
    struct Done {
        CashierShiftSteps* self;
        ~Done() {
            self->autoCloseRunning_ = false;
            ShiftClock::instance().endAutoClose(self->terminal_);
        }
    } done{this};
    const auto closed =
        service_.autoCloseShiftIfDue(terminal_, posShiftWindows(host_.settings ? host_.settings() : LedgerSettings{}));
    if (closed) {
        open_.reset();
        if (changed_) changed_();
        // A hidden screen still loses its shift, but shows neither the message nor the question.
        if (!host_.shown || host_.shown()) {
            if (host_.toast) host_.toast(tr("أُقفلت الوردية تلقائياً بانتهاء وقتها"), false);
            promptOpenShift();
        }
    } else if (open_) {
        // Another screen or the cashier closed it meanwhile: take the terminal's shift as it is now.
        open_ = service_.getOpenShift(terminal_);
        if (changed_) changed_();
    }
    return closed;
}

void CashierShiftSteps::promptOpenShift(std::function<void(const PosShift&)> opened) {
    if ((host_.shown && !host_.shown()) || prompting_) return;
    const auto last = service_.getLastClosedShift(terminal_);
    // Set only after the read above, so a failing read does not leave the prompt blocked.
    prompting_ = true;
    auto done = [this, opened = std::move(opened)](std::optional<double> cash) {
        // Cleared before the shift is opened, so that if openShift throws the question can be
        // asked again. This callback may run after promptOpenShift has returned and uses this
        // object, which must still exist then.
        prompting_ = false;
        // Put away: no shift, and no sale, until the cashier opens one.
        if (!cash) {
            if (changed_) changed_();
            return;
        }
        open_ = service_.openShift(terminal_, userId_, userName_, *cash);
        // The follower of the shift hears first, so it is up to date when `opened` carries on.
        if (changed_) changed_();
        if (opened) opened(*open_);
    };
    if (host_.askOpeningCash) host_.askOpeningCash(last, std::move(done));
    else done(std::nullopt);
}

bool CashierShiftSteps::shiftStillOpen() {
    if (!open_) return false;
    bool closed = false;
    try {
        closed = shiftClosedInFile(service_.gateway(), open_->id);
    } catch (...) {
        // A failed read proves nothing about the shift, so it counts as open and selling can go
        // on.
        return true;
    }
    if (!closed) return true;
    if (host_.toast && (!host_.shown || host_.shown())) host_.toast(tr(std::string(kShiftClosedElsewhere)), true);
    shiftFoundClosed();
    return false;
}

void CashierShiftSteps::shiftFoundClosed() {
    open_.reset();
    if (changed_) changed_();
    promptOpenShift();
}

void CashierShiftSteps::shiftClosedByCashier(std::function<void(const PosShift&)> opened) {
    open_.reset();
    if (changed_) changed_();
    promptOpenShift(std::move(opened));
}

}  // namespace tesvar
