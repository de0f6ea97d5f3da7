/*
 * Joins the cashier screen to the shift service and its step logic. plugShiftsIntoPosScreen builds
 * one ShiftParts owned by the screen, gives CashierShiftSteps a set of callbacks into the screen,
 * and then runs the steps from three sources: the screen's loaded signal, the tick of the shared
 * shift clock and the toolbar actions. Lambdas that touch the screen hold it in a QPointer and
 * test it first, since timers, dialogs and prompts can outlast it. The id of the open shift is
 * copied into the screen state after steps that may change it.
 */
#include "pos/shifts/screens/pos_shift_hookup.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "pos/screens/pos_screen.h"
#include "pos/shifts/cashier_shift_steps.h"
#include "pos/shifts/screens/shift_dialogs.h"
#include "pos/shifts/shift_clock.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {

// What the screen keeps for its shifts; deleted with the screen.
struct ShiftParts : QObject {
    // ShiftService gets only the raw gateway pointer, and the steps are built on the service, so
    // the order here matters: members are destroyed from the last to the first, steps before
    // service before gateway.
    std::shared_ptr<DataGateway> gateway;
    std::unique_ptr<ShiftService> service;
    std::unique_ptr<CashierShiftSteps> steps;
    ReportFrameSetup frame;
};

}  // namespace

// A second call for the same screen would add another set of parts and connections beside the
// first.
void plugShiftsIntoPosScreen(PosScreen& screen, PosShiftHookup hookup, QColor accent) {
    // Without a gateway the screen stays as it was: no shift is required and no action is set.
    if (!hookup.gateway) return;
    QPointer<PosScreen> view(&screen);
    auto* parts = new ShiftParts;
    parts->setParent(&screen);
    parts->gateway = hookup.gateway;
    parts->service = std::make_unique<ShiftService>(hookup.gateway.get(), ShiftClock::instance().time(), hookup.hasPermission);
    const std::string terminal = screen.state().setup().terminal;
    CashierShiftHost host;
    host.shown = [view] { return view && view->isVisible(); };
    host.cartHasLines = [view] { return view && view->state().hasLines(); };
    host.settings = [view] { return view ? *view->state().context().ledger.settings : LedgerSettings{}; };
    host.askOpeningCash = [view, accent, terminal, name = hookup.userName](
                              const std::optional<PosShift>& last, std::function<void(std::optional<double>)> done) {
        if (!view) return;
        // An exception from done is caught inside the callback and shown as a toast, and the focus
        // still goes back afterwards.
        askOpeningCashOver(view, accent, last, terminal, name, [view, done](std::optional<double> cash) {
            try {
                done(cash);
            } catch (const std::exception& e) {
                if (view) showToast(view, e.what(), true);
            }
            // The next scan goes to the item field, whatever the answer was.
            if (view) QTimer::singleShot(0, view.data(), [view] {
                if (view && view->isVisible()) view->refocusItemEntry();
            });
        });
    };
    host.toast = [view](const std::string& text, bool error) {
        if (view) showToast(view, text, error);
    };
    host.timeLeft = [view](std::optional<std::chrono::seconds> left) {
        if (view && view->isVisible()) view->state().setShiftTimeLeft(left);
    };
    parts->steps = std::make_unique<CashierShiftSteps>(*parts->service, terminal, screen.state().setup().userId,
                                                       hookup.userName, host);
    parts->frame.accent = accent;
    parts->steps->setShiftChanged([view, parts] {
        if (view) view->state().setOpenShiftId(parts->steps->openShift() ? std::optional(parts->steps->openShift()->id) : std::nullopt);
    });
    parts->frame.terminal = terminal;
    parts->frame.whatsappOn = hookup.whatsappOn;

    const auto follow = [view, parts] {
        if (view) view->state().setOpenShiftId(parts->steps->openShift() ? std::optional(parts->steps->openShift()->id) : std::nullopt);
    };
    // Qt does not support exceptions that leave a slot, so steps run from signals and buttons pass
    // through here and a failure becomes an error toast.
    const auto guarded = [view](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& e) {
            if (view) showToast(view, e.what(), true);
        }
    };
    // Settings are read again for each dialog, so a changed setting counts from the next one
    // opened; accent and terminal stay as they were at the hookup.
    const auto frameSetup = [view, parts] {
        ReportFrameSetup s = parts->frame;
        if (view) s.settings = *view->state().context().ledger.settings;
        return s;
    };

    QObject::connect(&screen.state(), &CashierScreenState::loadedChanged, parts, [view, parts, follow, guarded] {
        if (!view || !view->state().loaded()) return;
        guarded([&] {
            // A shift whose window ran out while no screen was open is closed first, then the next one asked for.
            parts->steps->setOpenShift(parts->service->getOpenShift(view->state().setup().terminal));
            follow();
            parts->steps->checkShift();
        });
        // The prompt waits for the next turn of the event loop, and with parts as its context it
        // is dropped if the screen is gone by then.
        if (!parts->steps->openShift() && !parts->steps->prompting())
            QTimer::singleShot(0, parts, [parts, guarded] { guarded([&] { parts->steps->promptOpenShift(); }); });
    });
    ShiftClock::instance().listen();
    QObject::connect(&ShiftClock::instance(), &ShiftClock::tick, parts, [parts, follow, guarded] {
        guarded([&] { parts->steps->checkShift(); });
        // Outside the guard, so the screen state follows even when checkShift threw halfway.
        follow();
    });

    // After every dialog the focus goes back to the item field, so the next scan is not lost.
    const auto refocus = [view] {
        if (view && view->isVisible()) view->refocusItemEntry();
    };
    PosShiftActions actions;
    actions.dayReport = [view, parts, frameSetup, refocus] {
        if (!view) return;
        DailySalesReportDialog dialog(*parts->service, frameSetup(), todayIsoDate(), view);
        dialog.exec();
        refocus();
    };
    actions.shiftDetails = [view, parts, frameSetup, refocus] {
        // Tested at the click, since a clock tick may have closed the shift after the toolbar was
        // drawn.
        if (!view || !parts->steps->openShift()) return;
        ShiftDetailsDialog dialog(*parts->service, *parts->steps->openShift(), frameSetup(), view);
        dialog.exec();
        refocus();
    };
    actions.endShift = [view, parts, frameSetup, guarded, refocus] {
        if (!view || !parts->steps->openShift()) return;
        ShiftCloseDialog dialog(*parts->service, *parts->steps->openShift(), frameSetup(), view);
        dialog.exec();
        // The close changes the toolbar, which gives its buttons new actions: nothing of this closure is
        // used after the steps run, only copies held here.
        CashierShiftSteps* steps = parts->steps.get();
        const auto keepGuarded = guarded;
        const auto keepRefocus = refocus;
        if (dialog.closedShift()) keepGuarded([steps] { steps->shiftClosedByCashier(); });
        keepRefocus();
    };
    actions.shiftFoundClosed = [parts, guarded, follow] {
        guarded([&] { parts->steps->shiftFoundClosed(); });
        follow();
    };
    actions.openShift = [parts, guarded] {
        if (!parts->steps->openShift() && !parts->steps->prompting())
            guarded([&] { parts->steps->promptOpenShift(); });
    };
    screen.state().setShiftRequired(true);
    screen.setShiftActions(std::move(actions));
}

}  // namespace tesvar
