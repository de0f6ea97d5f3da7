#pragma once
// The shift steps a sale screen runs on its own state: the periodic check, the automatic close as the
// screen performs it (then at once the question for the next shift), and the opening prompt. A screen
// gives the parts it owns (is it shown, has its cart lines, the settings now, the opening question); the
// steps never touch a widget.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pos/shifts/shift_service.h"

namespace tesvar {

inline constexpr std::string_view kShiftClosedElsewhere = "أُقفلت الوردية من شاشة أو جهاز آخر — افتح وردية جديدة للبيع";

struct CashierShiftHost {
    std::function<bool()> shown;                    // the screen is still shown
    std::function<bool()> cartHasLines;
    std::function<LedgerSettings()> settings;       // the current settings map
    // Opens the open-shift dialog for the last closed shift (or none) without waiting; `done` gets the cash
    // typed, or none when the dialog ended without one.
    std::function<void(const std::optional<PosShift>& last, std::function<void(std::optional<double>)> done)> askOpeningCash;
    std::function<void(const std::string& text, bool error)> toast;
    // The time left in the open shift's window, at every check (none: windows off or not known).
    std::function<void(std::optional<std::chrono::seconds>)> timeLeft;
};

class CashierShiftSteps {
public:
    CashierShiftSteps(ShiftService& service, std::string terminal, std::optional<std::int64_t> userId,
                      std::string userName, CashierShiftHost host);

    const std::optional<PosShift>& openShift() const { return open_; }
    void setOpenShift(std::optional<PosShift> shift) { open_ = std::move(shift); }
    bool autoCloseRunning() const { return autoCloseRunning_; }

    // The 30-second check: a shift closed elsewhere is followed; then the time left, then an automatic close
    // only with an empty cart, none running, and the close due.
    void checkShift();
    // Closes the open shift when due; then drops it and asks for the next one. The flag is cleared in every
    // case; errors go on to the caller.
    std::optional<PosShift> autoCloseShiftOnScreen();
    // Asks for the opening cash, then opens the shift and hands it to `opened`. A question put away opens
    // nothing (the screen waits for a shift). Nothing while the screen is not shown or a question is open.
    void promptOpenShift(std::function<void(const PosShift&)> opened = {});
    bool prompting() const { return prompting_; }
    // After the cashier's close in the close dialog: the next shift is asked for at once.
    void shiftClosedByCashier(std::function<void(const PosShift&)> opened = {});
    // The shift as the file holds it now. One closed elsewhere (another tab or screen of this terminal, or
    // another device) is dropped, said, and the next one asked for, as after the cashier's own close; false
    // then, and false with no shift. A file that cannot be read leaves the shift as it is.
    bool shiftStillOpen();
    // A sale refused for its closed shift (the refusal says so): the shift is dropped and the next one asked for.
    void shiftFoundClosed();
    // Whoever follows the screen's shift (the cart's shift id): told after every change.
    void setShiftChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    ShiftService& service_;
    std::string terminal_;
    std::optional<std::int64_t> userId_;
    std::string userName_;
    CashierShiftHost host_;
    std::optional<PosShift> open_;
    bool autoCloseRunning_ = false;
    bool prompting_ = false;
    std::function<void()> changed_;
};

}  // namespace tesvar
