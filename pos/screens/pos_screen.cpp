#include "pos/screens/pos_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "inventory/catalogue/item_card_state.h"
#include "pos/cart/pos_hand_over.h"
#include "pos/checkout/cashier_checkout.h"
#include "pos/screens/pos_controls.h"
#include "pos/screens/pos_dialogs.h"
#include "pos/services/sale_screen_defaults.h"
#include "trade/documents/document_service.h"
#include "trade/editor/editor_lookups.h"
#include "trade/grid/screens/line_grid_view.h"
#include "trade/partners/partner_service.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/key_dispatcher.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {
const QColor kAmber(0x9A, 0x7B, 0x0A);
const QColor kRed(0xC0, 0x39, 0x2B);
}  // namespace

PosScreen::PosScreen(CashierSetup setup, QColor accent, PosScreenHooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), accent_(accent) {
    setObjectName("pos-screen");
    state_ = std::make_unique<CashierScreenState>(std::move(setup));
    checkout_ = std::make_unique<CashierCheckout>(*state_);
    grid_ = std::make_unique<LineGridState>(state_->cart(), gridConfig(), state_->gate(), *this);
    grid_->itemCache() = state_->itemCache();

    stack_ = new QStackedLayout(this);
    skeleton_ = new PageSkeleton(this);
    stack_->addWidget(skeleton_);
    buildContent();
    stack_->addWidget(content_);
    stack_->setCurrentWidget(skeleton_);

    connect(state_.get(), &CashierScreenState::message, this,
            [this](const QString& text, bool error) { showToast(this, text.toStdString(), error); });
    connect(state_.get(), &CashierScreenState::cartChanged, this, [this] {
        for (const auto& [id, item] : state_->itemCache()) grid_->cacheItem(item);
        gridView_->refresh();
        refreshToolbar();
        refreshTotals();
    });
    connect(state_.get(), &CashierScreenState::stateChanged, this, [this] {
        refreshToolbar();
        refreshTotals();
    });
    connect(state_.get(), &CashierScreenState::customerChanged, this, [this] { grid_->setConfig(gridConfig()); });
    connect(state_.get(), &CashierScreenState::loadedChanged, this, [this] {
        if (!state_->loaded()) return;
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
        if (!id || !isVisible() || state_->busy()) return;
        PosHandOver::instance().setQuoteHandOver(std::nullopt);
        loadQuoteIntoCart(*id);
    });

    connect(&PosHandOver::instance(), &PosHandOver::heldOrdersRequested, this, [this] {
        if (isVisible() && !state_->busy() && hooks_.resumeHeldOrder) hooks_.resumeHeldOrder(*this);
    });

    state_->restoreRecoveredCart();
    startOpeningLoad();
}

PosScreen::~PosScreen() {
    // The views read the grid and the cart: they go before the state they draw.
    delete content_;
    content_ = nullptr;
}

LineGridConfig PosScreen::gridConfig() const {
    LineGridConfig c;
    c.priceLevel = state_->priceLevel();
    c.pricesIncludeTax = state_->flag("tax.price_includes");
    c.taxEnabled = state_->flag("tax.enabled");
    c.warehouseId = state_->saleWarehouse();
    c.discountDisabled = state_->flag("pos.disable_discount");
    c.hasNoteEditor = state_->flag("pos.enable_line_notes", true);
    c.currencyText = state_->setting("company.currency", "SAR");
    if (const auto& currency = state_->displayCurrency()) {
        c.extraColumnLabel = "السعر (" + currency->symbol + ")";
        const double rate = currency->rate;
        c.extraColumnText = [rate](const DocumentLine& line, const Item*) {
            return formatAmount(rate > 0 ? line.price / rate : 0.0);
        };
    }
    return c;
}

void PosScreen::buildContent() {
    content_ = new QWidget(this);
    content_->setObjectName("pos-content");
    const double plus = parseFontPlus(state_->setting("pos.font_plus"));
    if (plus > 0) {
        QFont f = content_->font();
        f.setPointSizeF(f.pointSizeF() + plus);
        content_->setFont(f);
    }
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(8, 8, 8, 8);
    customerSlot_ = new QVBoxLayout;
    layout->addLayout(customerSlot_);
    gridView_ = new LineGridView(*grid_, accent_, content_);
    gridView_->onEditLine = [](std::size_t) {};
    gridView_->onItemMovement = [this](std::int64_t id) {
        if (hooks_.showItemMovement) hooks_.showItemMovement(this, id);
    };
    layout->addWidget(gridView_, 1);
    auto* bottom = new QHBoxLayout;
    auto* strip = new QWidget(content_);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    buildToolbar(row);
    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName("pos-toolbar");
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(strip->sizeHint().height() + 16);
    bottom->addWidget(scroll, 1);
    total_ = new GrandTotalBox(accent_, content_);
    bottom->addWidget(total_);
    layout->addLayout(bottom);
}

void PosScreen::buildToolbar(QHBoxLayout* row) {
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
    if (state_->context().allowed("cost.view"))
        add("pos-profit", new PosToggleButton("trending-up", "الربح", key("pos.key_profit"), false, accent_, {}, this));
    add("pos-cancel", new PosToggleButton("x", "إلغاء الفاتورة", key("pos.key_cancel"), false, kRed, {}, this));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    row->addWidget(divider);
    add("pos-held", new PosToolbarButton("list-details", "الطلبات المعلّقة", accent_, {}, this));
    add("pos-day-report", new PosToggleButton("report", "تقرير اليومية", key("pos.key_day_report"), false, accent_, {}, this));
    add("pos-shift", new PosToggleButton("clock-check", "تفاصيل الشفت", key("pos.key_shift_details"), false, accent_, {}, this));
    add("pos-end-shift", new PosToggleButton("player-stop", "إنهاء الشفت", key("pos.key_end_shift"), false, kAmber, {}, this));
    row->addStretch(1);
}

void PosScreen::setShiftActions(PosShiftActions actions) {
    shiftActions_ = std::move(actions);
    refreshToolbar();
}

PosToolbarButton* PosScreen::toolbarButton(const QString& name) const {
    const auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

void PosScreen::refreshToolbar() {
    const bool lines = state_->hasLines();
    if (auto* note = qobject_cast<PosToggleButton*>(toolbarButton("pos-note")))
        note->setState(state_->orderNote() ? "ملاحظة ✓" : "ملاحظة", state_->orderNote().has_value(), [this] { showOrderNote(); });
    if (auto* cancel = qobject_cast<PosToggleButton*>(toolbarButton("pos-cancel")))
        cancel->setState("إلغاء الفاتورة", false, lines ? std::function<void()>([this] { state_->clearCart(); }) : nullptr);
    if (auto* rounding = qobject_cast<PosToggleButton*>(toolbarButton("pos-rounding")))
        rounding->setState(state_->roundingAdjustment() != 0 ? "إلغاء التقريب" : "تقريب", state_->roundingAdjustment() != 0, {});
    if (auto* shift = qobject_cast<PosToggleButton*>(toolbarButton("pos-shift"))) {
        shift->setState(state_->shiftButtonCaption(), false, shiftActions_.shiftDetails);
        if (state_->shiftButtonAmber()) shift->setStyleSheet(shift->styleSheet() + QString(" QToolButton { color: %1; }").arg(kAmber.name()));
    }
    if (auto* day = qobject_cast<PosToggleButton*>(toolbarButton("pos-day-report")))
        day->setState("تقرير اليومية", false, shiftActions_.dayReport);
    if (auto* end = qobject_cast<PosToggleButton*>(toolbarButton("pos-end-shift")))
        end->setState("إنهاء الشفت", false, shiftActions_.endShift);
    if (auto* held = toolbarButton("pos-held"))
        held->setText(trq("الطلبات المعلّقة") +
                      (state_->heldOrdersCount() ? " (" + QString::number(state_->heldOrdersCount()) + ")" : QString()));
}

void PosScreen::refreshTotals() { total_->setAmount(state_->cartGross()); }

void PosScreen::bindKeys() {
    const LedgerSettings& settings = *state_->context().ledger.settings;
    gridView_->bindKeys(settings);
    if (!keys_) {
        keys_ = new KeyDispatcher(this);
        keys_->attachTo(this);
    }
    keys_->clear();
    for (const auto& [combo, action] : buildCashierKeyBindings(settings, state_->nonTransitWarehouseCount()))
        keys_->add(KeyCombo{combo.key, combo.control, combo.shift, combo.alt, false},
                   [this, action = action] { runKeyAction(action); });
}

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
            const PayKeyDecision d = decidePayKey(settings, action);
            if (d.refusal) showToast(this, *d.refusal, true);
            // The split key opens the split payment, which comes with its dialog.
            else if (d.method && *d.method != "split") payWith(*d.method);
            break;
        }
        case CashierKeyAction::cancel:
            if (state_->hasLines()) state_->clearCart();
            break;
        case CashierKeyAction::note: showOrderNote(); break;
        case CashierKeyAction::dayReport:
            if (shiftActions_.dayReport) shiftActions_.dayReport();
            break;
        case CashierKeyAction::shiftDetails:
            if (shiftActions_.shiftDetails) shiftActions_.shiftDetails();
            break;
        case CashierKeyAction::endShift:
            if (shiftActions_.endShift) shiftActions_.endShift();
            break;
        case CashierKeyAction::newItem: refocusItemEntry(); break;
        default: break;
    }
    if (isVisible() && !(entryHasFocus_ && entryHasFocus_()) && focusEntry_) focusEntry_();
}

void PosScreen::payWith(const std::string& method) {
    const std::optional<CashierPayResult> result = checkout_->pay(method);
    if (!result) return;  // a payment already runs
    if (result->error) {
        showToast(this, *result->error, true);
        return;
    }
    showToast(this, result->success, false);
    for (const std::string& warning : result->warnings) showToast(this, warning, true);
}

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
    const double factor = (1 + line.tax2_rate / 100) * (1 + line.tax_rate / 100);
    std::string title = (price ? "سعر " : "كمية ") + line.item_name;
    if (price && taxed) title += " (شامل الضريبة)";
    const double start = price ? (taxed ? roundTo(line.price * factor, 4) : line.price) : line.qty;
    const auto open = [this, title, start, key, price, taxed, factor](std::optional<ItemPriceInfo> info) {
        const auto answer = hooks_.askNumber ? hooks_.askNumber(this, title, start, info)
                                             : showNumberStepperDialog(this, title, start, accent_, info);
        const auto at = state_->cart().indexOf(key);
        if (!answer || !at || *answer == start) return;  // nothing typed: nothing changes
        if (price) {
            grid_->setPrice(*at, taxed ? *answer / factor : *answer);
        } else {
            grid_->setQuantity(*at, *answer);
        }
    };
    if (!line.item_id || !state_->setup().gateway || !hooks_.loadInBackground) {
        open(std::nullopt);
        return;
    }
    DataGateway* gateway = state_->setup().gateway;
    const auto warehouse = state_->saleWarehouse();
    const IdScope scope = state_->context().warehouses;
    const std::int64_t id = *line.item_id;
    runWithFeedback(
        this, [gateway, id, warehouse, scope] { return loadItemStockInfo(*gateway, id, warehouse, scope); }, {},
        std::function<void(std::optional<ItemStockInfo>)>([open](std::optional<ItemStockInfo> info) { open(info); }));
}

void PosScreen::editLastLineQuantity() { askLineNumber(false); }
void PosScreen::editLastLinePrice() { askLineNumber(true); }

void PosScreen::showOrderNote() {
    const auto note = hooks_.askNote ? hooks_.askNote(this, state_->orderNote())
                                     : showOrderNoteDialog(this, state_->orderNote(), accent_);
    if (note) state_->setOrderNote(note->empty() ? std::nullopt : note);
}

void PosScreen::setCustomerBar(QWidget* bar) { customerSlot_->addWidget(bar); }
void PosScreen::setEntryRow(QWidget* row) { gridView_->entrySlot()->addWidget(row); }

void PosScreen::setItemEntryFocus(std::function<void()> focus, std::function<bool()> entryHasFocus) {
    focusEntry_ = std::move(focus);
    entryHasFocus_ = std::move(entryHasFocus);
}

void PosScreen::refocusItemEntry() {
    if (focusEntry_) focusEntry_();
    else gridView_->table()->setFocus();
}

bool PosScreen::confirmLeave() {
    if (!state_->hasLines()) return true;
    if (!confirm(std::string(kLeaveCartTitle), std::string(kLeaveCartMessage), std::string(kLeaveCartConfirm)))
        return false;
    // Left on purpose: the cart is given up, so it is not offered again at the next start.
    state_->clearCart();
    return true;
}

// ---- LineGridHost ----

void PosScreen::linesChanged() { state_->linesEdited(); }

bool PosScreen::confirm(const std::string& title, const std::string& message, const std::string& okLabel) {
    if (hooks_.confirm) return hooks_.confirm(this, title, message, okLabel);
    return confirmDialog(this, message, title, okLabel);
}

std::optional<std::map<std::size_t, double>> PosScreen::askBulkChange(const BulkChangeRequest& request) {
    if (hooks_.askBulk) return hooks_.askBulk(this, request);
    BulkChangeDialog dialog(request, accent_, this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.result();
}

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
    if (!hooks_.loadInBackground) return;
    DataGateway* gateway = state_->setup().gateway;
    const InventoryContext context = state_->context();
    const std::string terminal = state_->setup().terminal;
    runWithFeedback(
        this, [gateway, context, terminal] { return loadSaleScreenDefaults(gateway, context, terminal); }, {},
        std::function<void(std::optional<SaleScreenDefaults>)>([this](std::optional<SaleScreenDefaults> d) {
            // A failed load leaves the skeleton.
            if (d) state_->applyDefaults(*d);
        }));
}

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
            if (l.doc && l.doc->partner_id) l.partner = PartnerService(gateway, context.ledger).getPartnerById(*l.doc->partner_id);
            return l;
        },
        {}, std::function<void(std::optional<Loaded>)>([this](std::optional<Loaded> l) {
            if (!l || !l->doc || l->doc->kind != "quote") return;
            if (l->doc->status == "closed") {
                showToast(this, "حُوّل عرض السعر " + l->doc->doc_no + " إلى فاتورة من قبل", true);
                return;
            }
            if (state_->hasLines() &&
                !confirm("تحويل عرض سعر",
                         "السلة الحالية ستُستبدل بعرض السعر " + l->doc->doc_no + ". علّقها أولاً إن أردت الاحتفاظ بها.",
                         "متابعة"))
                return;
            state_->applyQuoteToCart(*l->doc, l->partner);
        }));
}

}  // namespace tesvar
