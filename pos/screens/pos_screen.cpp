/*
 * Runs the cashier's selling screen: it joins the cart state, the line grid, the totals panel, the
 * toolbar and the keys, and leads a sale from the opening load to payment and print. Views do not
 * update one another; they change the state, and its signals redraw what depends on it. A skeleton
 * page covers the content until the state reports its defaults as loaded. A payment goes from
 * payWith to the checkout and on to showPayResult, which may ask a question and start payWith
 * again. Hooks can replace the dialogs, and a line is remembered by its key while one is open.
 */
#include "pos/screens/pos_screen.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPointer>
#include <QStackedLayout>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/state/shortcuts.h"
#include "core/text/translation.h"
#include "inventory/catalogue/item_card_state.h"
#include "pos/cart/pos_hand_over.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/catalogue/unit_barcode.h"
#include "pos/checkout/cashier_checkout.h"
#include "pos/checkout/checkout_figures.h"
#include "trade/bnpl/bnpl_providers.h"
#include "pos/checkout/screens/card_charge_dialog.h"
#include "pos/checkout/screens/line_edit_dialog.h"
#include "pos/checkout/screens/split_payment_dialog.h"
#include "pos/checkout/screens/tailor_fabric_dialog.h"
#include "pos/checkout/screens/totals_panel.h"
#include "pos/screens/pos_controls.h"
#include "pos/screens/pos_dialogs.h"
#include "pos/services/sale_screen_defaults.h"
#include "trade/documents/document_service.h"
#include "trade/editor/editor_lookups.h"
#include "trade/grid/screens/line_grid_view.h"
#include "trade/partners/partner_service.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/state/key_dispatcher.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Runs the cashier's Alt bindings for a key pressed in one of the entry's fields, before the field types it.
class CashierAltKeyTaker : public QObject {
public:
    // Takes a function rather than the dispatcher itself, because the dispatcher is made in
    // bindKeys, which may run after the entry row is set.
    CashierAltKeyTaker(std::function<KeyDispatcher*()> keys, QObject* parent) : QObject(parent), keys_(std::move(keys)) {}

protected:
    // Returning false lets the field handle the key as usual; true means a binding has run and the
    // field must not type it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::AltModifier)) return false;
        KeyDispatcher* keys = keys_ ? keys_() : nullptr;
        // An Alt combination without a binding also goes on to the field.
        if (!keys || !keys->dispatch(*key)) return false;
        event->accept();
        return true;
    }

private:
    std::function<KeyDispatcher*()> keys_;
};

}  // namespace


namespace {
const QColor kAmber(0x9A, 0x7B, 0x0A);
const QColor kRed(0xC0, 0x39, 0x2B);
}  // namespace

// The order matters: the state first, then the checkout and the grid that refer to it, then the
// views and the signal connections. The recovered cart and the opening load come last, so that
// signals they cause find their receivers.
PosScreen::PosScreen(CashierSetup setup, QColor accent, PosScreenHooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), accent_(accent) {
    setObjectName("pos-screen");
    state_ = std::make_unique<CashierScreenState>(std::move(setup));
    // Gives the screen a checkout from the start; a later call with real services replaces it.
    setCheckoutServices({});
    // The grid calls back into this screen as its host, through linesChanged, confirm,
    // askBulkChange and loadPriceFacts.
    grid_ = std::make_unique<LineGridState>(state_->cart(), gridConfig(), state_->gate(), *this);
    grid_->readItemsFrom(state_->itemCache());

    stack_ = new QStackedLayout(this);
    skeleton_ = new PageSkeleton(this);
    stack_->addWidget(skeleton_);
    buildContent();
    stack_->addWidget(content_);
    // The content already exists behind the skeleton, so signals that arrive before the load ends
    // can update it.
    stack_->setCurrentWidget(skeleton_);

    connect(state_.get(), &CashierScreenState::message, this,
            [this](const QString& text, bool error) { showToast(this, text.toStdString(), error); });
    // The cart signal also refreshes the grid; the state signal below leaves the grid alone.
    connect(state_.get(), &CashierScreenState::cartChanged, this, [this] {
        gridView_->refresh();
        refreshToolbar();
        refreshTotals();
    });
    connect(state_.get(), &CashierScreenState::stateChanged, this, [this] {
        refreshToolbar();
        refreshTotals();
        // Read-only while no shift is open: nothing is scanned or typed into the cart.
        if (entryRow_ && entryRow_->isEnabled() == state_->waitsForShift()) {
            entryRow_->setEnabled(!state_->waitsForShift());
            if (entryRow_->isEnabled() && isVisible()) refocusItemEntry();
        }
    });
    // The grid works from a copy of the settings, so it gets a new one here; a price level that
    // follows the customer reaches the lines this way.
    connect(state_.get(), &CashierScreenState::customerChanged, this, [this] { grid_->setConfig(gridConfig()); });
    connect(state_.get(), &CashierScreenState::loadedChanged, this, [this] {
        if (!state_->loaded()) return;
        // The configuration goes in before the grid is rebuilt, so the rebuilt grid uses the
        // loaded settings; the content is shown after everything has been refreshed.
        grid_->setConfig(gridConfig());
        bindKeys();
        gridView_->rebuild();
        refreshToolbar();
        refreshTotals();
        stack_->setCurrentWidget(content_);
        refocusItemEntry();
    });

    // The hand-over signals of other screens.
    connect(&PosHandOver::instance(), &PosHandOver::quoteHandedOver, this, [this] {
        const auto id = PosHandOver::instance().quoteHandOver();
        // A quote that arrives while the screen is hidden or busy stays in the hand-over object.
        if (!id || !isVisible() || state_->busy()) return;
        // Cleared before the load starts, so the same quote is not picked up twice.
        PosHandOver::instance().setQuoteHandOver(std::nullopt);
        loadQuoteIntoCart(*id);
    });

    connect(&PosHandOver::instance(), &PosHandOver::heldOrdersRequested, this, [this] {
        if (isVisible() && !state_->busy() && hooks_.resumeHeldOrder) hooks_.resumeHeldOrder(*this);
    });

    // Comes before the opening load, which asks for the items that are in the cart at that moment.
    state_->restoreRecoveredCart();
    startOpeningLoad();
}

// Left to Qt, the child widgets would be deleted in the QWidget destructor, which runs after this
// class's own members are gone.
PosScreen::~PosScreen() {
    // The views read the grid and the cart: they go before the state they draw.
    delete content_;
    content_ = nullptr;
}

// Returns a snapshot of the settings the grid needs. A change in the state does not reach the grid
// until setConfig is called with a new one.
LineGridConfig PosScreen::gridConfig() const {
    LineGridConfig c;
    c.priceLevel = state_->priceLevel();
    c.pricesIncludeTax = state_->flag("tax.price_includes");
    c.taxEnabled = state_->flag("tax.enabled");
    c.warehouseId = state_->saleWarehouse();
    c.discountDisabled = state_->flag("pos.disable_discount");
    c.hasNoteEditor = state_->flag("pos.enable_line_notes", true);
    c.currencyText = shownCurrency(state_->setting("company.currency", "SAR"));
    if (const auto& currency = state_->displayCurrency()) {
        c.extraColumnLabel = "السعر (" + currency->symbol + ")";
        // The rate is copied into the closure, which then does not depend on the state's currency
        // object. A price of 37.50 at a rate of 3.75 shows as 10; a rate of zero or less shows 0
        // instead of dividing.
        const double rate = currency->rate;
        c.extraColumnText = [rate](const DocumentLine& line, const Item*) {
            return formatAmount(rate > 0 ? line.price / rate : 0.0);
        };
    }
    return c;
}

// Lays out the page from top to bottom: customer slot, grid, totals, toolbar. The customer bar is
// handed in later; its slot is made here so that it keeps its place above the grid.
void PosScreen::buildContent() {
    content_ = new QWidget(this);
    content_->setObjectName("pos-content");
    const double plus = parseFontPlus(state_->setting("pos.font_plus"));
    if (plus > 0) {
        QFont f = content_->font();
        // The setting is a number of points added to the normal size, so 10 points with a plus of
        // 2 become 12.
        f.setPointSizeF(f.pointSizeF() + plus);
        content_->setFont(f);
    }
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(8, 8, 8, 8);
    customerSlot_ = new QVBoxLayout;
    layout->addLayout(customerSlot_);
    gridView_ = new LineGridView(*grid_, accent_, content_);
    // The grid reports a line by its position, valid at that moment; openLineEditor turns it into
    // a key at once.
    gridView_->onEditLine = [this](std::size_t line) { openLineEditor(line); };
    gridView_->onItemMovement = [this](std::int64_t id) {
        if (hooks_.showItemMovement) hooks_.showItemMovement(this, id);
    };
    layout->addWidget(gridView_, 1);
    // The totals panel with the pay buttons, the toolbar under it.
    totals_ = new TotalsPanel(accent_, content_);
    // The pay buttons pass through the same payWith as the pay keys, so both meet the same checks.
    totals_->onPay = [this](const std::string& method) { payWith(method); };
    totals_->onSplit = [this] { paySplit(); };
    // The quotation button and the profit tile run what their keys run.
    totals_->onQuote = [this] { runKeyAction(CashierKeyAction::quote); };
    totals_->onProfit = [this] { runKeyAction(CashierKeyAction::profit); };
    totals_->onPaidEdited = [this](const std::string& text) { state_->setPaidText(text); };
    totals_->onDiscountEdited = [this](const std::string& text) {
        // A typed discount clears the rounding; a refused one (no right) is drawn back.
        if (state_->setDocumentDiscount(state_->discountIsAmount(), parseTypedAmount(text).value_or(0))) {
            // The rounding was worked out for the total under the old discount.
            if (state_->roundingAdjustment() != 0) state_->setRoundingAdjustment(0);
        } else {
            refreshTotals();
        }
    };
    // Switches the discount between amount and percent. The value is converted from the figures as
    // they stand before the switch, so they must be computed first. A refused switch is answered
    // by a redraw from the state.
    totals_->onDiscountKind = [this](bool toAmount) {
        if (toAmount == state_->discountIsAmount()) return;
        const CartFigures f = computeCartFigures(state_->lines(), state_->discountIsAmount(), state_->discountValue(),
                                                 state_->roundingAdjustment());
        if (!state_->setDocumentDiscount(toAmount, switchedDiscountValue(f, toAmount))) refreshTotals();
    };
    layout->addWidget(totals_);
    // The toolbar wraps onto another row where the window is too narrow for it: every button stays in
    // sight, none behind a sideways scroll.
    auto* strip = new QWidget(content_);
    strip->setObjectName("pos-toolbar");
    auto* row = new FlowLayout(strip, 6, 6);
    row->setContentsMargins(0, 4, 0, 0);
    buildToolbar(row);
    layout->addWidget(strip);
}

// Creates the buttons without actions and files them by name in buttons_, where refreshToolbar
// finds them. Some are left out by a setting or a missing right, so a lookup by name can come back
// null. The ledger settings pointer must be set.
void PosScreen::buildToolbar(QLayout* row) {
    const LedgerSettings& settings = *state_->context().ledger.settings;
    const auto key = [&settings](const char* setting) { return posKeyCaption(settings, setting); };
    const auto add = [this, row](const QString& name, PosToolbarButton* b) {
        b->setObjectName(name);
        buttons_[name] = b;
        row->addWidget(b);
    };
    // The buttons whose dialogs come with the held orders, checkout, shifts and recent invoices stay
    // without action (grey) until those land.
    if (!state_->flag("pos.hide_recent"))
        add("pos-recent", new PosToolbarButton("receipt", "الفواتير الأخيرة", accent_, {}, this));
    add("pos-stock", new PosToggleButton("building-warehouse", "أرصدة المستودعات", key("pos.key_stock_inquiry"), false, accent_, {}, this));
    if (state_->flag("pos.enable_preview"))
        add("pos-preview", new PosToggleButton("file-description", "معاينة", key("pos.key_preview"), false, accent_, {}, this));
    add("pos-hold", new PosToggleButton("clock-hour-4", "تعليق", key("pos.key_hold"), false, accent_, {}, this));
    add("pos-note", new PosToggleButton("notebook", "ملاحظة", key("pos.key_note"), false, accent_, {}, this));
    add("pos-rounding", new PosToggleButton("coins", "تقريب", key("pos.key_rounding"), false, accent_, {}, this));
    // The profit button needs the right to see costs; refreshTotals tests the same right again
    // before it works out the figure.
    if (state_->context().allowed("cost.view"))
        add("pos-profit", new PosToggleButton("trending-up", "الربح", key("pos.key_profit"), false, accent_, {}, this));
    add("pos-cancel", new PosToggleButton("x", "إلغاء الفاتورة", key("pos.key_cancel"), false, kRed, {}, this));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    // Takes its height from the cancel button, which must therefore have been added before the
    // divider.
    divider->setFixedHeight(toolbarButton("pos-cancel")->sizeHint().height());
    row->addWidget(divider);
    add("pos-held", new PosToolbarButton("list-details", "الطلبات المعلّقة", accent_, {}, this));
    add("pos-day-report", new PosToggleButton("report", "يومية المنشأة", key("pos.key_day_report"), false, accent_, {}, this));
    add("pos-shift", new PosToggleButton("clock-check", "تفاصيل الوردية", key("pos.key_shift_details"), false, accent_, {}, this));
    add("pos-end-shift", new PosToggleButton("player-stop", "إنهاء الوردية", key("pos.key_end_shift"), false, kAmber, {}, this));
}

// The stored actions reach the buttons through the refresh; one that is left empty turns its
// button grey.
void PosScreen::setShiftActions(PosShiftActions actions) {
    shiftActions_ = std::move(actions);
    refreshToolbar();
}

// Null when no button was added under this name.
PosToolbarButton* PosScreen::toolbarButton(const QString& name) const {
    const auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

// Brings the captions, lit states and actions in line with the state and may be called at any
// time. It can replace the action of the very button whose click is still running, which is why
// the button runs a copy.
void PosScreen::refreshToolbar() {
    const bool lines = state_->hasLines();
    if (auto* note = qobject_cast<PosToggleButton*>(toolbarButton("pos-note")))
        note->setState("ملاحظة", state_->orderNote().has_value(), [this] { showOrderNote(); });
    // Without lines the button gets an empty action and turns grey, as the rounding button does
    // below.
    if (auto* cancel = qobject_cast<PosToggleButton*>(toolbarButton("pos-cancel")))
        cancel->setState("إلغاء الفاتورة", false,
                         lines ? std::function<void()>([this] { runKeyAction(CashierKeyAction::cancel); }) : nullptr);
    // An active rounding turns the button into its own undo: another caption, and the border in
    // colour.
    if (auto* rounding = qobject_cast<PosToggleButton*>(toolbarButton("pos-rounding")))
        rounding->setState(state_->roundingAdjustment() != 0 ? "إلغاء التقريب" : "تقريب", state_->roundingAdjustment() != 0,
                           lines ? std::function<void()>([this] { runKeyAction(CashierKeyAction::rounding); }) : nullptr);
    if (auto* shift = qobject_cast<PosToggleButton*>(toolbarButton("pos-shift"))) {
        shift->setState(state_->shiftButtonCaption(), false, shiftActions_.shiftDetails);
        // Has to follow setState, which writes the style sheet afresh. The added rule comes later
        // in the sheet and so wins over the colour before it, and repeated refreshes do not pile
        // it up.
        if (state_->shiftButtonAmber()) shift->setStyleSheet(shift->styleSheet() + QString(" QToolButton { color: %1; }").arg(kAmber.name()));
    }
    if (auto* day = qobject_cast<PosToggleButton*>(toolbarButton("pos-day-report")))
        day->setState("يومية المنشأة", false, shiftActions_.dayReport);
    if (auto* end = qobject_cast<PosToggleButton*>(toolbarButton("pos-end-shift"))) {
        // While the screen waits for a shift, this same button opens one.
        if (state_->waitsForShift()) end->setState("فتح وردية", true, shiftActions_.openShift);
        else end->setState("إنهاء الوردية", false, shiftActions_.endShift);
    }
    if (auto* held = toolbarButton("pos-held"))
        held->setText(trq("الطلبات المعلّقة") +
                      (state_->heldOrdersCount() ? " (" + QString::number(state_->heldOrdersCount()) + ")" : QString()));
}

// Builds a complete view from the state each time and hands it over in one piece, so no earlier
// value of the panel has to be kept in step.
void PosScreen::refreshTotals() {
    const LedgerSettings& settings = *state_->context().ledger.settings;
    TotalsPanelView v;
    v.figures = computeCartFigures(state_->lines(), state_->discountIsAmount(), state_->discountValue(),
                                   state_->roundingAdjustment());
    v.taxEnabled = state_->flag("tax.enabled");
    v.paidText = state_->paidText();
    v.methods = enabledPosPaymentMethods(settings);
    // The providers switched on follow the methods (they have no key and are not offered in a split).
    BnplTextMap switches;
    // Only switches present in the settings are copied; a provider without a setting is left out
    // of the map.
    for (const char* key : {"tabby.enabled", "tamara.enabled"})
        if (const auto it = settings.find(key); it != settings.end()) switches[key] = it->second;
    for (const std::string& provider : enabledBnplProviders(switches)) v.methods.push_back(provider);
    for (const auto& [method, key] : payMethodKeySettings()) v.keyCaptions[method] = posKeyCaption(settings, key.first);
    // Paying needs lines, an open shift and an idle screen; the quotation button follows the same
    // condition.
    v.mayPay = !state_->busy() && state_->hasLines() && !state_->waitsForShift();
    v.offerSplit = offersSplitPayment(settings);
    v.mayQuote = v.mayPay;
    // Needs both the display switched on and the right to see costs; otherwise the view carries no
    // profit.
    if (state_->showProfit() && state_->context().allowed("cost.view"))
        v.profit = cartProfit(state_->lines(), state_->itemCostCache(), v.figures.discountShareBeforeTax);
    v.discountIsAmount = state_->discountIsAmount();
    v.discountValue = state_->discountValue();
    v.discountDisabled = state_->flag("pos.disable_discount");
    v.currency = state_->setting("company.currency", "SAR");
    if (const auto& currency = state_->displayCurrency()) {
        v.displayCode = currency->code;
        v.displaySymbol = currency->symbol;
        v.displayRate = currency->rate;
    }
    totals_->display(v);
}

// May be called again: the dispatcher is made once, then emptied and filled, so no key is bound
// twice.
void PosScreen::bindKeys() {
    const LedgerSettings& settings = *state_->context().ledger.settings;
    gridView_->bindKeys(settings);
    if (!keys_) {
        keys_ = new KeyDispatcher(this);
        keys_->attachTo(this);
    }
    keys_->clear();
    // The action is captured by an initialiser because a structured binding cannot be captured by
    // name in every C++ standard.
    for (const auto& [combo, action] : buildCashierKeyBindings(settings, state_->nonTransitWarehouseCount()))
        keys_->add(KeyCombo{combo.key, combo.control, combo.shift, combo.alt, false},
                   [this, action = action] { runKeyAction(action); });
}

// The one way into an action, shared by the keys, several toolbar buttons and the totals panel.
// Afterwards the focus returns to the item entry, so the cashier can go on scanning.
void PosScreen::runKeyAction(CashierKeyAction action) {
    const LedgerSettings& settings = *state_->context().ledger.settings;
    switch (action) {
        case CashierKeyAction::lastLineQuantity: editLastLineQuantity(); break;
        case CashierKeyAction::lastLinePrice: editLastLinePrice(); break;
        case CashierKeyAction::payCash:
        case CashierKeyAction::payCard:
        case CashierKeyAction::payCredit:
        case CashierKeyAction::payCheck:
        case CashierKeyAction::payTransfer:
        case CashierKeyAction::pay:
        case CashierKeyAction::quick: {
            // The settings decide what a pay key means: a refusal to show, the word "split", or a
            // payment method. With none of these nothing happens.
            const PayKeyDecision d = decidePayKey(settings, action);
            if (d.refusal) showToast(this, *d.refusal, true);
            else if (d.method && *d.method == "split") paySplit();
            else if (d.method) payWith(*d.method);
            break;
        }
        case CashierKeyAction::cancel:
            // A card charge on the cart is settled first; if the cashier backs out of that
            // question, the cart stays.
            if (state_->hasLines() && settleCartChargeBeforeLeaving()) state_->clearCart();
            break;
        case CashierKeyAction::note: showOrderNote(); break;
        case CashierKeyAction::rounding:
            // Barred while a payment runs, because rounding would change the total under a charge
            // already sent.
            if (state_->hasLines() && !state_->busy() && !state_->paying())
                state_->setRoundingAdjustment(toggledRounding(state_->lines(), state_->discountIsAmount(),
                                                              state_->discountValue(), state_->roundingAdjustment()));
            break;
        case CashierKeyAction::dayReport:
            // Runs a copy, as the action may lead to setShiftActions and so replace the function
            // while it is still running. The next two cases do the same.
            if (const auto run = shiftActions_.dayReport) run();
            break;
        case CashierKeyAction::shiftDetails:
            if (const auto run = shiftActions_.shiftDetails) run();
            break;
        case CashierKeyAction::endShift:
            if (const auto run = shiftActions_.endShift) run();
            break;
        case CashierKeyAction::newItem: refocusItemEntry(); break;
        default:
            // Reaches the actions registered through setKeyAction; one without a registered
            // function does nothing.
            if (const auto it = keyActions_.find(action); it != keyActions_.end() && it->second) it->second();
            break;
    }
    // Skipped when the entry already has the focus, so that its cursor and selection are left
    // alone.
    if (isVisible() && !(entryHasFocus_ && entryHasFocus_()) && focusEntry_) focusEntry_();
}

// Takes effect for actions without a case of their own in runKeyAction. A second call replaces the
// first, and an empty function switches the action off.
void PosScreen::setKeyAction(CashierKeyAction action, std::function<void()> run) { keyActions_[action] = std::move(run); }

// Replaces the checkout and the print function together, so a caller who changes one must pass the
// other again. The hook for instalment payments fills in only where the services bring none of
// their own.
void PosScreen::setCheckoutServices(PosCheckoutServices services,
                                    std::function<void(QWidget*, std::int64_t, bool)> printInvoice) {
    if (!services.runBnplPayment && hooks_.runBnplPayment) {
        // The guarded pointer turns null when the screen is destroyed, so a service that outlives
        // the screen does not call into it.
        QPointer<PosScreen> self(this);
        services.runBnplPayment = [self, run = hooks_.runBnplPayment](const BnplPaymentRequest& request)
            -> std::optional<std::int64_t> {
            if (!self) return std::nullopt;
            const auto id = run(self, request);
            if (!self) return std::nullopt;  // the screen went while the dialog was open: nothing is sold
            return id;
        };
    }
    checkout_ = std::make_unique<CashierCheckout>(*state_, std::move(services));
    printInvoice_ = std::move(printInvoice);
    QPointer<PosScreen> self(this);
    // A card charge is answered after payWith has returned, so the method, split and print choice
    // come from the pending members.
    checkout_->setLateResult([self](const CashierPayResult& result) {
        if (self) self->showPayResult(result, self->pendingMethod_, self->pendingSplit_, self->pendingPrintAtOnce_);
    });
}

// Starts a payment, and is also the way back in once a question has been answered. A second call
// during a payment is dropped without a message; a missing shift is reported.
void PosScreen::payWith(const std::string& method, const std::vector<DocumentPayment>& split, bool printAtOnce) {
    if (state_->paying()) return;  // a payment already runs
    if (state_->waitsForShift()) {
        showToast(this, std::string(kNoOpenShift), true);
        return;
    }
    // Kept for the answer of a card charge, which comes later.
    pendingMethod_ = method;
    pendingSplit_ = split;
    pendingPrintAtOnce_ = printAtOnce;
    const std::optional<CashierPayResult> result = checkout_->pay(method, split);
    // An empty result has nothing to show. A charge that waits for the terminal comes back later
    // through setLateResult.
    if (!result || result->waitingForTerminal) return;  // the outcome of a charge comes when the terminal answers
    showPayResult(*result, method, split, printAtOnce);
}

// Handles one outcome, in this order: a question about a card charge, an error, then success. On a
// late answer, method and split refer to the pending members themselves, so payWith assigns them
// to themselves; copying allows this, but moving from them would lose the values.
void PosScreen::showPayResult(const CashierPayResult& result, const std::string& method,
                              const std::vector<DocumentPayment>& split, bool printAtOnce) {
    // The old charge must be voided successfully before the sale is tried again, otherwise the
    // customer could be charged twice.
    if (result.question == CardQuestion::chargedCartChanged) {
        if (confirm(std::string(kCardChargeTitle), std::string(kChargedCartChanged), std::string(kCardChargeVoided)) &&
            checkout_->voidCartCharge())
            payWith(method, split, printAtOnce);
        return;
    }
    if (result.question == CardQuestion::unknownCharge) {
        const std::string message = result.error.value_or(std::string(kTerminalTimedOut));
        // The hook and the built-in dialog are both reduced to one pair: whether the terminal
        // showed an approval, and its code.
        std::optional<std::pair<bool, std::string>> answer;
        if (hooks_.askUnknownCharge) {
            answer = hooks_.askUnknownCharge(this, message);
        } else if (auto a = askUnknownCardCharge(this, message, accent_)) {
            answer = std::make_pair(a->showedApproval, a->authCode);
        }
        // Without an answer the charge stays unresolved and the sale does not go on.
        if (!answer || !checkout_->answerUnknownCharge(answer->first, answer->second)) return;
        // The terminal showed the approval: the sale goes on with it, nothing is sent again.
        if (answer->first) payWith(method, split, printAtOnce);
        return;
    }
    if (result.error) {
        showToast(this, *result.error, true);
        // A closed shift ends the matter here: the owner of the shift actions is told, and no
        // customer is asked for.
        if (result.shiftClosed) {
            if (const auto drop = shiftActions_.shiftFoundClosed) drop();
            return;
        }
        // A credit sale without a buyer: the picker, and the sale goes on only for a registered customer.
        if (result.pickCustomer && pickCustomer_) {
            // The picker may run its own event loop, during which the screen can be destroyed;
            // state_ may be read only if it is still there.
            QPointer<PosScreen> alive(this);
            pickCustomer_();
            if (alive && !state_->isWalkIn()) payWith(method, split, printAtOnce);
        }
        return;
    }
    showToast(this, result.success, false);
    // Warnings use the error look although the sale itself has succeeded.
    for (const std::string& warning : result.warnings) showToast(this, warning, true);
    // A sale that was already saved is not printed again from here.
    if (!result.saved || result.alreadySaved || !printInvoice_) return;
    // The print after the sale: at once, or after the question; a failure is the print's own.
    try {
        // Printing follows the settings and the caller's choice; if neither asks for it at once,
        // the cashier is asked.
        if (printsAtOnceAfterSale(*state_->context().ledger.settings, printAtOnce)) {
            printInvoice_(this, result.invoiceId, true);
        } else if (confirm("طباعة الفاتورة", "هل تريد طباعة الفاتورة رقم " + result.docNo + "؟", "طباعة")) {
            printInvoice_(this, result.invoiceId, false);
        }
    } catch (...) {
        // The invoice is already saved, so a failed print must not look like a failed sale: the
        // message names the invoice and says what went wrong with the print.
        showToast(this, savedButFailedText(result.docNo, "طباعتها", currentErrorText()), true);
    }
}

// Returns true when the cart may be given up, which is at once the case without a charge. The
// charge is a reference into the state, so it must not be read after the calls that void or answer
// it, as they may clear it.
bool PosScreen::settleCartChargeBeforeLeaving() {
    const auto& charge = state_->cardCharge();
    if (!charge) return true;
    // An approved charge has to be voided, and both the cashier's refusal and a failed void keep
    // the cart.
    if (charge->state == "approved") {
        if (!confirm(std::string(kCardChargeTitle), std::string(kChargedCartChanged), std::string(kCardChargeVoided)))
            return false;
        return checkout_->voidCartCharge();
    }
    // In any other state the outcome is open, so the cashier is asked what the terminal showed.
    std::optional<std::pair<bool, std::string>> answer;
    if (hooks_.askUnknownCharge) {
        answer = hooks_.askUnknownCharge(this, charge->message);
    } else if (auto a = askUnknownCardCharge(this, charge->message, accent_)) {
        answer = std::make_pair(a->showedApproval, a->authCode);
    }
    // Closing the question without an answer, or an answer that is not accepted, keeps the cart
    // too.
    if (!answer || !checkout_->answerUnknownCharge(answer->first, answer->second)) return false;
    // An approval the terminal showed stays with the cart: it is sold, not given up.
    return !answer->first;
}

// Collects the parts of a split payment and passes them to payWith. An empty cart is reported,
// while a busy screen is ignored without a message.
void PosScreen::paySplit() {
    if (!state_->hasLines()) {
        showToast(this, std::string(kEmptyCart), true);
        return;
    }
    if (state_->busy() || state_->paying()) return;
    const LedgerSettings& settings = *state_->context().ledger.settings;
    const CartFigures f = computeCartFigures(state_->lines(), state_->discountIsAmount(), state_->discountValue(),
                                             state_->roundingAdjustment());
    // The customer's name and ledger balance; the walk-in customer counts as none.
    std::optional<std::string> customer;
    // Stays 0 for a walk-in customer, for one without an account and when there is no gateway to
    // read from.
    double balance = 0;
    if (const auto& c = state_->customer(); c && !c->is_retail) {
        customer = c->name;
        if (c->account_id && state_->setup().gateway) {
            try {
                balance = state_->customerLedgerBalance();
            } catch (...) {
                // Stops here, since going on would show the customer a balance of 0 that was never
                // read.
                showToast(this, currentErrorText(), true);
                return;
            }
        }
    }
    const std::vector<std::string> methods = enabledPosPaymentMethods(settings);
    QPointer<PosScreen> alive(this);
    const auto payments = hooks_.askSplit ? hooks_.askSplit(this, f.netDue, methods, customer, balance)
                                          : showSplitPaymentDialog(this, f.netDue, methods, customer, balance, accent_);
    // The screen may have gone while the dialog was open, and an empty list counts as a cancel.
    if (!alive || !payments || payments->empty()) return;
    // The method is given as "cash" for every split; how the sum is divided is in the payments.
    payWith("cash", *payments);
}

// Both writers may be empty. Without the first, the line editor offers no saving of the item card;
// without the second, barcodes are saved through the gateway.
void PosScreen::setLineWriters(ItemCardWriter itemCard, UnitBarcodeWriter barcode) {
    itemCardWriter_ = std::move(itemCard);
    barcodeWriter_ = std::move(barcode);
}

// Works in two steps: load reads the facts about the item, then open shows the editor and writes
// the result back. An index past the end is ignored.
void PosScreen::openLineEditor(std::size_t index) {
    if (index >= state_->lines().size() || state_->busy()) return;
    // Lines can be added or removed while the facts load or the editor is open, so the position is
    // looked up again from the key each time.
    const LineKey key = state_->cart().keyAt(index);
    const DocumentLine line = state_->lines()[index];
    struct Loaded {
        std::optional<Item> item;
        double stock = 0;
        std::optional<LineFabric> fabric;
        std::optional<std::vector<WarehouseBalance>> balances;
    };
    DataGateway* gateway = state_->setup().gateway;
    const InventoryContext context = state_->context();
    const auto warehouse = state_->saleWarehouse();
    // Works only on copies and the gateway, not on the screen or the cart, because it may run in
    // the background while both change.
    const auto load = [gateway, context, warehouse, line] {
        Loaded l;
        // A line without an item, or a screen without a gateway, still opens the editor, just
        // without facts.
        if (!gateway || !line.item_id) return l;
        l.item = ItemService(gateway, context).getItemById(*line.item_id);
        l.stock = loadItemStockInfo(*gateway, *line.item_id, warehouse, context.warehouses).stockQuantity;
        // A service has no stock, so its balances stay unset, which differs from an empty list of
        // warehouses.
        if (l.item && l.item->item_type != "service") {
            std::vector<WarehouseBalance> balances;
            for (const Row& r : ItemService(gateway, context).itemStockByWarehouse(*line.item_id))
                balances.push_back({r.integer("warehouse_id"), r.text("warehouse"), r.number("qty")});
            l.balances = std::move(balances);
        }
        if (context.ledger.settings) l.fabric = loadLineFabric(*gateway, *context.ledger.settings, line);
        return l;
    };
    const auto open = [this, key, gateway, context, warehouse](Loaded l) {
        const auto at = state_->cart().indexOf(key);
        if (!at) return;  // the line went while its facts were read
        // The editor changes a copy taken from the cart as it is now, so cancelling leaves the
        // cart line untouched.
        auto working = std::make_shared<DocumentLine>(state_->lines()[*at]);
        LineEditInput in;
        in.item = std::move(l.item);
        in.stock = l.stock;
        in.fabric = std::move(l.fabric);
        in.balances = std::move(l.balances);
        in.warehouseId = warehouse;
        in.discountDisabled = state_->flag("pos.disable_discount");
        // Prices count as including tax only while tax is switched on at all.
        in.pricesIncludeTax = state_->flag("tax.enabled") && state_->flag("tax.price_includes");
        in.gate = &state_->gate();
        // Saving the item card needs both a writer and the right to edit items.
        if (itemCardWriter_ && context.allowed("items.edit")) in.itemCardSave = itemCardWriter_;
        // A barcode can be changed only on a line with an item, with a gateway and with the right
        // to do so.
        if (working->item_id && gateway && context.allowed("pos.barcode_edit")) {
            const std::int64_t itemId = *working->item_id;
            in.barcodeChange = [this, gateway, context, itemId](int unit, const std::string& barcode) {
                return barcodeWriter_ ? barcodeWriter_(itemId, unit, barcode)
                                      : saveLineUnitBarcode(*gateway, context, itemId, unit, barcode);
            };
        }
        bool saved = false;
        // A hook takes the place of the dialog and then receives no editor actions, since those
        // are built only for the dialog.
        if (hooks_.editLine) {
            saved = hooks_.editLine(this, *working, in);
        } else {
            LineEditActions actions;
            if (hooks_.showItemMovement)
                actions.showItemMovement = [this](std::int64_t id) { hooks_.showItemMovement(this, id); };
            const LedgerSettings& settings = *state_->context().ledger.settings;
            // Turns the configured shortcut into a Qt key sequence; text that cannot be parsed
            // leaves the action without a key.
            if (const auto k = parseShortcut(posKeyText(settings, "pos.key_item_moves"), "ctrl+e")) {
                Qt::KeyboardModifiers mods;
                if (k->control) mods |= Qt::ControlModifier;
                if (k->shift) mods |= Qt::ShiftModifier;
                if (k->alt) mods |= Qt::AltModifier;
                actions.itemMovementKey = QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(k->key)));
            }
            // Changing the fabric reads from the gateway and is offered only with one. Cancelling,
            // choosing no item and a fabric that cannot be loaded all return none.
            if (gateway)
                actions.changeFabric = [this, gateway, context, warehouse, name = working->item_name](
                                           std::optional<std::int64_t> current, double metres,
                                           double garments) -> std::optional<std::pair<LineFabric, double>> {
                    const auto chosen = showFabricDialog(this, accent_, *gateway, context, current, name, metres, garments, warehouse);
                    if (!chosen || !chosen->first) return std::nullopt;
                    auto fabric = loadFabricItem(*gateway, *chosen->first);
                    if (!fabric) return std::nullopt;
                    return std::pair<LineFabric, double>{*fabric, chosen->second};
                };
            saved = showLineEditDialog(this, *working, std::move(in), accent_, std::move(actions));
        }
        if (!saved) return;
        // The editor may have been open for a while, so the line is looked up once more; if it has
        // gone, the edit is dropped.
        const auto now = state_->cart().indexOf(key);
        if (!now) return;
        state_->cart().at(*now) = *working;
        // The line was assigned straight into the cart, so the grid has to be refreshed and the
        // state told by hand.
        gridView_->refresh();
        state_->linesEdited();
    };
    // Without background loading both steps run here in turn, and an error from either becomes a
    // message.
    if (!hooks_.loadInBackground || !gateway) {
        try {
            open(load());
        } catch (...) {
            showToast(this, currentErrorText(), true);
        }
        return;
    }
    runWithFeedback(this, load, {}, std::function<void(std::optional<Loaded>)>([open](std::optional<Loaded> l) {
                        // A failed load delivers none, and then the editor does not open.
                        if (l) open(std::move(*l));
                    }));
}

// Asks for a new price or quantity of the last line. Prices are asked for with tax included when
// the line is taxed, and converted back before they are stored.
void PosScreen::askLineNumber(bool price) {
    if (!state_->hasLines()) {
        showToast(this, "لا أسطر في الفاتورة", true);
        return;
    }
    if (price && !state_->gate().mayEditPrice()) {
        showToast(this, std::string(kNoPriceEditRight), true);
        return;
    }
    const std::size_t index = state_->lines().size() - 1;
    const DocumentLine line = state_->lines()[index];
    const LineKey key = state_->cart().keyAt(index);
    const bool taxed = line.tax_rate != 0 || line.tax2_rate != 0;
    // The second tax is applied first and the first tax on top of it. With tax2 at 100 and tax at
    // 15 the factor is 2 × 1.15 = 2.3, so a price of 10 is shown as 23.
    const double factor = (1 + line.tax2_rate / 100) * (1 + line.tax_rate / 100);
    std::string title = (price ? "سعر " : "كمية ") + line.item_name;
    if (price && taxed) title += " (شامل الضريبة)";
    // Rounded to four places for the dialog, so the number shown can differ slightly from the
    // exact price with tax.
    const double start = price ? (taxed ? roundTo(line.price * factor, 4) : line.price) : line.qty;
    const auto open = [this, title, start, key, price, taxed, factor](std::optional<ItemPriceInfo> info) {
        const auto answer = hooks_.askNumber ? hooks_.askNumber(this, title, start, info)
                                             : showNumberStepperDialog(this, title, start, accent_, info);
        const auto at = state_->cart().indexOf(key);
        // The comparison with start also protects the stored price. At 15% tax, 3.3333 is shown as
        // 3.8333; accepting that unchanged would otherwise store 3.8333 / 1.15, about 3.333304.
        if (!answer || !at || *answer == start) return;  // nothing typed: nothing changes
        if (price) {
            // Takes the tax out again: a typed 23 at 15% is stored as 20.
            grid_->setPrice(*at, taxed ? *answer / factor : *answer);
        } else {
            grid_->setQuantity(*at, *answer);
        }
    };
    // With no item or no way to load in the background, the question comes at once, without price
    // facts.
    if (!line.item_id || !state_->setup().gateway || !hooks_.loadInBackground) {
        open(std::nullopt);
        return;
    }
    DataGateway* gateway = state_->setup().gateway;
    const auto warehouse = state_->saleWarehouse();
    const IdScope scope = state_->context().warehouses;
    const std::int64_t id = *line.item_id;
    // If the facts fail to load the number is still asked, just without the panel; the line editor
    // does not open in that case.
    runWithFeedback(
        this, [gateway, id, warehouse, scope] { return loadItemStockInfo(*gateway, id, warehouse, scope); }, {},
        std::function<void(std::optional<ItemStockInfo>)>([open](std::optional<ItemStockInfo> info) { open(info); }));
}

void PosScreen::editLastLineQuantity() { askLineNumber(false); }
void PosScreen::editLastLinePrice() { askLineNumber(true); }

// No answer means cancelled and keeps the note. An empty answer removes it and is stored as none,
// so that has_value() can light the toolbar button.
void PosScreen::showOrderNote() {
    const auto note = hooks_.askNote ? hooks_.askNote(this, state_->orderNote())
                                     : showOrderNoteDialog(this, state_->orderNote(), accent_);
    if (note) state_->setOrderNote(note->empty() ? std::nullopt : note);
}

// Goes into the slot above the grid, which buildContent leaves empty.
void PosScreen::setCustomerBar(QWidget* bar) { customerSlot_->addWidget(bar); }
// The filter object is a child of the row and also the context of the focus connection, so both
// end with the row.
void PosScreen::setEntryRow(QWidget* row) {
    entryRow_ = row;
    gridView_->entrySlot()->addWidget(row);
    // The stateChanged handler acts on later changes; the state at this moment has to be applied
    // here.
    row->setEnabled(!state_->waitsForShift());
    // The entry's fields type every key they get, but the screen's Alt keys (shown on its buttons) belong to
    // the screen: they are taken before a field sees them.
    auto* altKeys = new CashierAltKeyTaker([this] { return keys_; }, row);
    // findChildren does not include the row itself, so it is added by hand.
    QList<QWidget*> fields = row->findChildren<QWidget*>();
    fields.push_front(row);
    for (QWidget* field : fields)
        if (field->focusPolicy() != Qt::NoFocus) field->installEventFilter(altKeys);
    // A field the row makes later gets the same filter when it takes the focus (installing twice keeps one).
    connect(qApp, &QApplication::focusChanged, altKeys, [row, altKeys](QWidget*, QWidget* now) {
        if (now && row->isAncestorOf(now)) now->installEventFilter(altKeys);
    });
}

// The second function lets runKeyAction see that the entry already has the focus; without it the
// focus is set after each action while the screen is visible.
void PosScreen::setItemEntryFocus(std::function<void()> focus, std::function<bool()> entryHasFocus) {
    focusEntry_ = std::move(focus);
    entryHasFocus_ = std::move(entryHasFocus);
}

// Until an entry has registered its focus function, the grid's table takes the keyboard.
void PosScreen::refocusItemEntry() {
    if (focusEntry_) focusEntry_();
    else gridView_->table()->setFocus();
}

// True means the screen may be left and its cart is already cleared. The question comes first,
// then the card charge, then the clearing, so a refusal at either step keeps the cart as it is.
bool PosScreen::confirmLeave() {
    if (!state_->hasLines()) return true;
    // With a hook the question goes through confirm; otherwise the shared leave question is shown.
    const bool leave = hooks_.confirm ? confirm(std::string(kLeaveCartTitle), std::string(kLeaveCartMessage),
                                                std::string(kLeaveCartConfirm))
                                      : confirmLeaveWork(this, std::string(kLeaveCartMessage), std::string(kLeaveCartConfirm));
    if (!leave) return false;
    // Left on purpose: the cart is given up, so it is not offered again at the next start.
    if (!settleCartChargeBeforeLeaving()) return false;
    state_->clearCart();
    return true;
}

// ---- LineGridHost ----

void PosScreen::linesChanged() { state_->linesEdited(); }

bool PosScreen::confirm(const std::string& title, const std::string& message, const std::string& okLabel) {
    if (hooks_.confirm) return hooks_.confirm(this, title, message, okLabel);
    // confirmDialog takes the message before the title, the reverse of this function and its hook.
    return confirmDialog(this, message, title, okLabel);
}

// None means the change was cancelled, and the hook follows the same rule.
std::optional<std::map<std::size_t, double>> PosScreen::askBulkChange(const BulkChangeRequest& request) {
    if (hooks_.askBulk) return hooks_.askBulk(this, request);
    BulkChangeDialog dialog(request, accent_, this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.result();
}

// Called by the grid and answered directly, not in the background. A failure shows a message and
// gives an empty map, so the grid can carry on without the facts.
std::map<std::int64_t, ItemStockInfo> PosScreen::loadPriceFacts(const std::vector<std::int64_t>& itemIds) {
    DataGateway* gateway = state_->setup().gateway;
    if (!gateway) return {};
    try {
        return loadItemsStockInfo(*gateway, itemIds, state_->saleWarehouse(), state_->context().warehouses);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
        return {};
    }
}

// ---- Loading ----

void PosScreen::startOpeningLoad() {
    // Without background loading nothing is read here, and the skeleton stays until the state
    // reports itself loaded by another way.
    if (!hooks_.loadInBackground) return;
    DataGateway* gateway = state_->setup().gateway;
    // The context, terminal and item list are copied, because the load works apart from the screen
    // while the state may change.
    const InventoryContext context = state_->context();
    const std::string terminal = state_->setup().terminal;
    const std::vector<std::int64_t> cartItems = state_->cartItemIds();
    runWithFeedback(
        this, [gateway, context, terminal, cartItems] { return loadSaleScreenDefaults(gateway, context, terminal, cartItems); }, {},
        std::function<void(std::optional<SaleScreenDefaults>)>([this](std::optional<SaleScreenDefaults> d) {
            // A failed load leaves the skeleton.
            if (d) state_->applyDefaults(*d);
        }));
}

// Reads the quote and its customer in the background, then checks on return whether it may replace
// the cart.
void PosScreen::loadQuoteIntoCart(std::int64_t id) {
    DataGateway* gateway = state_->setup().gateway;
    const InventoryContext context = state_->context();
    struct Loaded {
        std::optional<TradeDocument> doc;
        std::optional<Partner> partner;
        std::map<std::int64_t, Item> items;
    };
    runWithFeedback(
        this,
        [gateway, context, id] {
            Loaded l;
            DocumentService documents(gateway, context);
            l.doc = documents.loadTradeDocument(id);
            // A quote without a customer leaves partner empty, and it is passed on that way.
            if (l.doc && l.doc->partner_id) l.partner = PartnerService(gateway, context.ledger).getPartnerById(*l.doc->partner_id);
            return l;
        },
        {}, std::function<void(std::optional<Loaded>)>([this](std::optional<Loaded> l) {
            // A failed load, a missing document and one of another kind end here without a
            // message.
            if (!l || !l->doc || l->doc->kind != "quote") return;
            // A closed quote has already become an invoice, so loading it again would sell it
            // twice.
            if (l->doc->status == "closed") {
                showToast(this, "حُوّل عرض السعر " + l->doc->doc_no + " إلى فاتورة من قبل", true);
                return;
            }
            // The cart is checked after the load, not before, so lines added in the meantime are
            // not replaced without a question.
            if (state_->hasLines() &&
                !confirm("تحويل عرض سعر",
                         "السلة الحالية ستُستبدل بعرض السعر " + l->doc->doc_no + ". علّقها أولاً إن أردت الاحتفاظ بها.",
                         "متابعة"))
                return;
            state_->applyQuoteToCart(*l->doc, l->partner);
        }));
}

}  // namespace tesvar
