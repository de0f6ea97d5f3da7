/*
 * Connects the cashier screen's keys and toolbar buttons to holding, resuming, quoting,
 * previewing, the profit breakdown and the recent documents. Plugging in first finishes an
 * interrupted hold or resume, then sets the key actions and refreshes the buttons on each change
 * of the cart or state. Each action reads the screen's state, asks or shows through a hook when
 * one is given and through the built-in dialog otherwise, and reports failures as a toast. Dialogs
 * run their own event loop, so the screen may be gone when they return; guarded pointers are
 * checked for that before the screen is used again.
 */
#include "pos/recent/screens/pos_documents_hookup.h"

#include <QPointer>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "pos/cart/pos_hand_over.h"
#include "pos/checkout/checkout_figures.h"
#include "pos/dialogs/profit_breakdown_dialog.h"
#include "pos/entry/screens/entry_row_view.h"
#include "pos/held/screens/held_dialogs.h"
#include "pos/recent/cart_documents.h"
#include "pos/recent/screens/recent_invoices_dialog.h"
#include "pos/screens/pos_controls.h"
#include "pos/screens/pos_screen.h"
#include "printing/templates/template_store.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {

// Everything except "a4" counts as thermal, a missing or unknown setting included.
bool usesThermalPosLayout(const CashierScreenState& state) { return state.setting("print.pos_layout", "thermal") != "a4"; }

// Uses the same computation and inputs as the quote's discount, so the profit breakdown deducts
// the share a document of this cart would carry.
double documentDiscountShare(const CashierScreenState& state) {
    return computeCartFigures(state.lines(), state.discountIsAmount(), state.discountValue(), state.roundingAdjustment())
        .discountShareBeforeTax;
}

// Without a print opening hook nothing happens, not even a message. The hook is called for each
// print, so every dialog gets a newly made opening, and only the paper choice is overridden here.
void openPrint(QWidget* over, const PosDocumentsHooks& hooks, std::int64_t id, bool thermal) {
    if (!hooks.printOpening) return;
    try {
        DocumentPrintOpening opening = hooks.printOpening();
        opening.thermal = thermal;
        openDocumentPrintDialog(over, id, opening);
    } catch (const std::exception& e) {
        showToast(over, e.what(), true);
    }
}

// The callbacks hold their own copies of the hooks, so they do not depend on the lifetime of the
// reference passed in.
void showRecentInvoices(PosScreen& screen, const PosDocumentsHooks& hooks, QColor accent) {
    CashierScreenState& state = screen.state();
    DataGateway* gateway = state.setup().gateway;
    RecentInvoicesHooks h;
    h.may = state.setup().rights.may;
    h.whatsappDisabled = state.flag("pos.whatsapp_disabled");
    h.thermal = usesThermalPosLayout(state);
    h.quoteIntoCart = true;
    h.reprint = [hooks](QWidget* over, std::int64_t id, bool thermal) { openPrint(over, hooks, id, thermal); };
    // The paper flag is ignored here. The recipient question starts with the document's phone;
    // cancelling it or leaving no recipient ends quietly, while a send that was not queued shows
    // an error toast.
    h.sendWhatsApp = [hooks, gateway](QWidget* over, const RecentInvoiceRow& row, bool) {
        if (!hooks.printOpening) return;
        const auto recipients = askWhatsAppRecipients(over, "إرسال الفاتورة عبر واتساب", recentInvoicePhone(gateway, row.id));
        if (!recipients || recipients->empty()) return;
        try {
            const bool queued = sendInvoiceAfterSale(row.id, hooks.printOpening(), *recipients, true);
            showToast(over, queued ? "أُضيفت الفاتورة إلى صادر واتساب" : "تعذّر إرسال الفاتورة بواتساب", !queued);
        } catch (const std::exception& e) {
            showToast(over, e.what(), true);
        }
    };
    // A guarded pointer turns null when the screen is destroyed, which a plain reference in the
    // callback could not show.
    QPointer<PosScreen> opener(&screen);
    h.returnFromInvoice = [hooks, opener](const RecentInvoiceRow& row, bool thermal) {
        if (opener && hooks.returnFromInvoice) hooks.returnFromInvoice(opener, row, thermal);
    };
    // The cashier takes the quotation into its own cart through the hand-over it already answers.
    h.convertQuote = [](const RecentInvoiceRow& row) { PosHandOver::instance().setQuoteHandOver(row.id); };
    // The list is limited to the data scopes and the shift as they are at opening. The call to
    // exec returns only once the dialog is closed, so the dialog can live on the stack.
    RecentInvoicesDialog dialog(gateway, state.context().dataScopes(), state.openShiftId(), accent, std::move(h), &screen);
    dialog.exec();
}

// Safe to run any number of times, since it sets each action anew instead of adding to it. A
// button the toolbar lacks is skipped: the lookup gives null, and qobject_cast passes null on.
void refreshButtons(PosScreen& screen, const PosDocumentsHooks& hooks, QColor accent) {
    const bool lines = screen.state().hasLines();
    QPointer<PosScreen> self(&screen);
    // Turns an action on the screen into one without arguments that does nothing once the screen
    // is gone.
    const auto run = [self](std::function<void(PosScreen&)> f) {
        return std::function<void()>([self, f] {
            if (self) f(*self);
        });
    };
    // Held orders and recent documents keep their action with an empty cart, as neither needs
    // lines.
    if (auto* held = screen.toolbarButton("pos-held"))
        held->setAction(run([hooks, accent](PosScreen& s) { resumeFromHeldList(s, hooks, accent); }));
    if (auto* recent = screen.toolbarButton("pos-recent"))
        recent->setAction(run([hooks, accent](PosScreen& s) {
            if (hooks.showRecent) hooks.showRecent(&s);
            else showRecentInvoices(s, hooks, accent);
        }));
    // With an empty cart hold, preview and profit get a null action instead of one that would
    // refuse.
    if (auto* hold = qobject_cast<PosToggleButton*>(screen.toolbarButton("pos-hold")))
        hold->setState("تعليق", false, lines ? run([hooks, accent](PosScreen& s) { holdCurrentOrder(s, hooks, accent); }) : nullptr);
    if (auto* preview = qobject_cast<PosToggleButton*>(screen.toolbarButton("pos-preview")))
        preview->setState("معاينة", false, lines ? run([hooks](PosScreen& s) { previewCart(s, hooks); }) : nullptr);
    // The toggle shows the state's profit switch, so it follows the switch at the next refresh.
    if (auto* profit = qobject_cast<PosToggleButton*>(screen.toolbarButton("pos-profit")))
        profit->setState("الربح", screen.state().showProfit(),
                         lines ? run([hooks, accent](PosScreen& s) { showCartProfit(s, hooks, accent); }) : nullptr);
}

}  // namespace

void holdCurrentOrder(PosScreen& screen, const PosDocumentsHooks& hooks, QColor accent) {
    CashierScreenState& state = screen.state();
    // The button has no action for an empty cart, but the hold key arrives here regardless and
    // gets the message.
    if (!state.hasLines()) {
        showToast(&screen, std::string(kEmptyCart), true);
        return;
    }
    QPointer<PosScreen> self(&screen);
    const auto answer = hooks.askHold ? hooks.askHold(&screen, state.orderNote())
                                      : showHoldOrderDialog(&screen, accent, state.orderNote());
    // No answer means the cashier cancelled. The guard has to be tested before the state is used,
    // because the state is reached through the screen.
    if (!answer || !self) return;
    try {
        // The service is made only after the answer, and inside the try, so a failure to create it
        // is shown like a failure to hold.
        HeldOrderService service(state.setup().gateway);
        holdCart(state, service, answer->first, answer->second);
        showToast(&screen, std::string(kHeldToast), false);
    } catch (const std::exception& e) {
        showToast(&screen, e.what(), true);
    }
}

// The order of steps matters: finish an earlier removal, ask about the present cart, let the
// cashier choose, refresh the count, read the order anew and only then take it into the cart.
void resumeFromHeldList(PosScreen& screen, const PosDocumentsHooks& hooks, QColor accent) {
    CashierScreenState& state = screen.state();
    if (state.busy()) return;
    // A removal that failed earlier is tried again first, so the order in the cart is not offered as held.
    if (state.pendingHeldOrder()) {
        // A failure of this second attempt is ignored, so the cashier can still open the list.
        try {
            HeldOrderService service(state.setup().gateway);
            finishInterruptedResume(state, service);
        } catch (...) {
        }
    }
    // Asked before the list opens, and only when there are lines that resuming would affect.
    // Declining leaves both the cart and the held orders as they are.
    if (state.hasLines() &&
        !screen.confirm(std::string(kResumeTitle), std::string(kResumeQuestion), std::string(kResumeConfirm)))
        return;
    QPointer<PosScreen> self(&screen);
    try {
        HeldOrderService service(state.setup().gateway);
        std::optional<std::int64_t> chosen;
        if (hooks.pickHeldOrder) {
            chosen = hooks.pickHeldOrder(&screen, service);
        } else {
            // The dialog asks its questions through the screen; if the screen is gone the answer
            // counts as no.
            HeldOrdersDialog dialog(service, state.setup().terminal, accent,
                                    [self](const std::string& t, const std::string& m, const std::string& ok) {
                                        return self && self->confirm(t, m, ok);
                                    },
                                    &screen);
            dialog.exec();
            if (dialog.chosen()) chosen = dialog.chosen()->id;
        }
        if (!self) return;
        // Comes before the test for a choice, so closing the list without picking still brings the
        // count up to date.
        state.setHeldOrdersCount(service.countHeldOrders(state.setup().terminal));
        if (!chosen) return;
        // The order is read again by id because it may have left the list since it was shown, for
        // example when another terminal took it.
        const auto order = service.readHeldOrder(*chosen);
        if (!order) {
            showToast(&screen, std::string(kNoLongerHeld), true);
            return;
        }
        // Taking the order can still fail after a successful read, so the result is checked too
        // and gives the same message as a missing order.
        const bool taken = resumeHeldOrder(state, service, *order);
        showToast(&screen, std::string(taken ? kResumedToast : kNoLongerHeld), !taken);
    } catch (const std::exception& e) {
        if (self) showToast(&screen, e.what(), true);
    }
}

// The quote is saved before the print question, so declining to print leaves it saved. No
// e-invoice queue is passed, which means the default null one is used.
void saveQuoteFromCart(PosScreen& screen, const PosDocumentsHooks& hooks) {
    CashierScreenState& state = screen.state();
    if (state.busy()) return;
    QPointer<PosScreen> self(&screen);
    try {
        const SavedQuote saved = saveCartAsQuote(state);
        showToast(&screen, quoteSavedText(saved.docNo), false);
        // The confirmation has to come first and the guard second: the screen can disappear while
        // the question is open, and the guard is only meaningful after the answer.
        if (screen.confirm("طباعة عرض السعر", quotePrintQuestion(saved.docNo), "طباعة") && self) {
            // A quote is offered on page paper, whatever the receipt layout.
            if (hooks.printQuote) hooks.printQuote(&screen, saved.id);
            else openPrint(&screen, hooks, saved.id, false);
        }
    } catch (const std::exception& e) {
        if (self) showToast(&screen, e.what(), true);
    }
}

void previewCart(PosScreen& screen, const PosDocumentsHooks& hooks) {
    CashierScreenState& state = screen.state();
    // An item chosen in the entry row but not yet added joins the cart first, and stays in it afterwards.
    if (auto* row = screen.findChild<EntryRowView*>()) {
        // Done before the test for lines, so an item that stands only in the entry row can be
        // previewed with the key. The sync then brings the row's fields into line with its changed
        // state.
        row->state().addSelectedItemFromInputs();
        row->sync();
    }
    if (!state.hasLines()) return;
    try {
        const TradeDocument preview = previewFromCart(state, state.context().ledger.currentBranchId());
        PrintContext context;
        if (hooks.printOpening) context = hooks.printOpening().context;
        // What the print hook supplied wins, and the screen's own gateway and ledger fill the
        // gaps. The ledger is replaced as a whole when it has no settings, so its settings and
        // permissions come from one source.
        if (!context.gateway) context.gateway = state.setup().gateway;
        if (!context.ledger.settings) context.ledger = state.context().ledger;
        if (hooks.userFullName) context.signedInFullName = hooks.userFullName;
        const DocumentPrintData data = buildUnsavedPrintData(context, preview);
        const bool thermal = usesThermalPosLayout(state);
        if (hooks.showPreview) {
            // A preview hook receives the finished data and the paper choice; no template is read
            // or created in that case.
            hooks.showPreview(&screen, data, thermal);
            return;
        }
        PrintTemplateStore store(context.gateway, context.ledger.hasPermission);
        // Runs before the default template is read, so a database without templates has the
        // starter ones to choose from.
        store.ensureStarterPrintTemplates();
        PrintTemplate shown = store.defaultPrintTemplate("invoice", thermal);
        PrintDialogOptions options;
        options.templateKind = "invoice";
        options.previewBeforeSale = true;
        // The hook is called a second time, now for the dialog's environment and outputs. Without
        // it both keep their defaults, and the gateway and permissions are filled in below.
        DocumentPrintOpening opening = hooks.printOpening ? hooks.printOpening() : DocumentPrintOpening{};
        PrintDialogEnv env = opening.env;
        if (!env.gateway) env.gateway = context.gateway;
        if (!env.hasPermission) env.hasPermission = context.ledger.hasPermission;
        // The dialog is on the heap because open() returns at once, unlike exec(). It deletes
        // itself on closing, and its parent is the window.
        auto* dialog = new DocumentPrintDialog(data, std::move(shown), options, env, opening.outputs, screen.window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    } catch (const std::exception& e) {
        showToast(&screen, e.what(), true);
    }
}

void showCartProfit(PosScreen& screen, const PosDocumentsHooks& hooks, QColor accent) {
    CashierScreenState& state = screen.state();
    if (!state.showProfit()) {
        // The switch is turned on for this screen first and stored second. If storing fails, the
        // cashier sees the error and the breakdown still opens; later calls skip this block while
        // the switch stays on.
        state.setShowProfit(true);
        try {
            if (hooks.saveSetting) hooks.saveSetting("pos.show_profit", "1");
            else state.saveShowProfitOn();
        } catch (const std::exception& e) {
            showToast(&screen, e.what(), true);
        }
    }
    // Worked out at the moment of asking, so it reflects the present lines, discount and rounding.
    const double share = documentDiscountShare(state);
    if (hooks.showProfit) {
        hooks.showProfit(&screen, share);
        return;
    }
    ProfitBreakdownDialog dialog(state.lines(), state.itemCostCache(), share, accent, &screen);
    dialog.exec();
}

void plugDocumentsIntoPosScreen(PosScreen& screen, PosDocumentsHooks hooks, QColor accent) {
    CashierScreenState& state = screen.state();
    // A cart restored from a hold or a resume the program did not finish: a committed hold takes the cart,
    // a resumed order leaves the file now.
    if ((state.pendingHeldOrder() || state.pendingHold()) && state.setup().gateway) {
        // The hold is finished before the resume, because a committed hold takes the cart that the
        // resume would otherwise look at. A failure is shown, and the screen is still plugged in.
        try {
            HeldOrderService service(state.setup().gateway);
            finishInterruptedHold(state, service);
            finishInterruptedResume(state, service);
        } catch (const std::exception& e) {
            showToast(&screen, e.what(), true);
        }
    }
    QPointer<PosScreen> self(&screen);
    // The result takes no arguments, so the same wrapper fits key actions and signal connections
    // alike.
    const auto wrap = [self](std::function<void(PosScreen&)> f) {
        return [self, f] {
            if (self) f(*self);
        };
    };
    screen.setKeyAction(CashierKeyAction::hold, wrap([hooks, accent](PosScreen& s) { holdCurrentOrder(s, hooks, accent); }));
    screen.setKeyAction(CashierKeyAction::quote, wrap([hooks](PosScreen& s) {
                            if (!s.state().hasLines()) showToast(&s, std::string(kEmptyCart), true);
                            else saveQuoteFromCart(s, hooks);
                        }));
    // The flag is read at each key press, so a changed setting counts without plugging in again.
    screen.setKeyAction(CashierKeyAction::preview, wrap([hooks](PosScreen& s) {
                            if (s.state().flag("pos.enable_preview")) previewCart(s, hooks);
                        }));
    // Needs both lines and the right to see costs, and does nothing when either is lacking.
    screen.setKeyAction(CashierKeyAction::profit, wrap([hooks, accent](PosScreen& s) {
                            if (s.state().hasLines() && s.state().context().allowed("cost.view")) showCartProfit(s, hooks, accent);
                        }));
    // The print key opens the list of recent documents, where a reprint can be chosen; it does not
    // print the cart. Hiding the recent list turns the key off as well.
    screen.setKeyAction(CashierKeyAction::print, wrap([hooks, accent](PosScreen& s) {
                            if (s.state().flag("pos.hide_recent")) return;
                            if (hooks.showRecent) hooks.showRecent(&s);
                            else showRecentInvoices(s, hooks, accent);
                        }));
    const auto refresh = wrap([hooks, accent](PosScreen& s) { refreshButtons(s, hooks, accent); });
    // With the screen as context object, Qt drops these connections when the screen is destroyed.
    QObject::connect(&state, &CashierScreenState::cartChanged, &screen, refresh);
    QObject::connect(&state, &CashierScreenState::stateChanged, &screen, refresh);
    QObject::connect(&PosHandOver::instance(), &PosHandOver::heldOrdersRequested, &screen,
                     wrap([hooks, accent](PosScreen& s) {
                         // The hand-over is one shared object, so its signal reaches each plugged
                         // screen. Only a visible one that is not busy answers, which keeps a
                         // hidden cashier from opening its list.
                         if (s.isVisible() && !s.state().busy()) resumeFromHeldList(s, hooks, accent);
                     }));
    // Gives the buttons their first actions; otherwise they would have none until the cart or
    // state changes.
    refresh();
}

}  // namespace tesvar
