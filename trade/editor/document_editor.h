#pragma once
// DocumentEditor: the state of the one screen on which every trading document is written, viewed and
// corrected (sales and purchases, their returns, quotations and orders, transfers and stock notes). It holds
// the document, the texts the user typed beside it, the choice lists, the caches and the rules of what is
// shown and enabled; it runs every action of the screen and the save. The screen only draws it.
//
// Everything here is synchronous over the open company file. The save runs its checks, asks its questions
// through the host, and then writes the document and its cost-centre distribution in one transaction; the
// steps after the commit (closing the source, the e-invoice hand-over, the audit row, the journal number)
// never make the user save again: their failure is told as what it is and the document stays saved.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/costcenters/cost_center.h"
#include "accounting/posting/trade_document.h"
#include "core/state/shortcuts.h"
#include "core/text/translation.h"
#include "database/gateway/sql_value.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"
#include "inventory/warehouses/warehouse.h"
#include "trade/editor/editor_choices.h"
#include "trade/editor/editor_figures.h"
#include "trade/editor/editor_lines.h"
#include "trade/editor/editor_partner.h"
#include "trade/editor/editor_save.h"
#include "trade/editor/editor_totals.h"
#include "trade/editor/header_texts.h"
#include "trade/editor/editor_lookups.h"

namespace tesvar {

class DataGateway;
class DocumentService;
class EInvoiceQueue;
class ItemService;
class PartnerService;
struct Partner;
struct ReturnSourceChoice;

// What the screen is opened with. A stored document opens by its id; a return against an invoice by the
// invoice's id; a sale or purchase that takes over an order's lines by the order's id.
struct EditorOpening {
    std::string kind;
    std::optional<std::int64_t> documentId;
    std::optional<std::int64_t> returnOfId;
    std::optional<std::int64_t> convertFromId;
};

// What the editor asks of the screen it sits in.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    // The screen is still shown: results that arrive after it closed are dropped.
    virtual bool shown() const { return true; }
    // Runs a step after the commit (the e-invoice hand-over, the provider's capture) off the UI thread: `work`
    // on a worker, then `done` back on the UI thread with the error's text, none when it went well. `done` is
    // dropped when the screen has closed meanwhile; the work itself always runs to its end, so it must hold
    // its own copies of what it reaches. The default runs both at once, here (the editor without a screen).
    virtual void runAfterCommit(std::function<void()> work, std::function<void(std::optional<std::string> error)> done);
    // A yes/no question; false when the user declines.
    virtual bool confirm(const std::string& title, const std::string& message, const std::string& okLabel) = 0;
    virtual void toast(const std::string& text, bool error) = 0;
    // The number dialog of the quantity and price keys; none when closed.
    virtual std::optional<double> askLineValue(const std::string& title, double current, const ItemStockInfo& info) {
        (void)title, (void)current, (void)info;
        return std::nullopt;
    }
    // The serial numbers of a line; none when cancelled.
    virtual std::optional<std::vector<std::string>> askSerials(const std::string& itemName,
                                                               const std::vector<std::string>& current, int count,
                                                               bool forced) {
        (void)itemName, (void)current, (void)count, (void)forced;
        return std::nullopt;
    }
};

// The buy-now-pay-later step of the save (checkout with the provider before the document is written, the
// link and capture after it). Until a provider client is plugged in here the editor offers no provider as a
// payment method and refuses to save a stored document whose method is one.
class BnplSaveStep {
public:
    virtual ~BnplSaveStep() = default;
    // Before the save: the provider's checkout; false stops the save with nothing written (the step has told
    // the user why). It may rebook the document (partner, method, paid amount, notes).
    virtual bool checkout(TradeDocument& document, EditorHost& host) = 0;
    // After the commit; a failure is reported by the step itself and the save goes on.
    virtual void afterSave(std::int64_t documentId, EditorHost& host) = 0;
    // The checkout's changes undone after a failed save.
    virtual void restore(TradeDocument& document) = 0;
};

// Who is working and what the session offers beyond the rights in the context.
struct EditorSession {
    std::optional<std::int64_t> userId;
    bool isAdmin = false;
    double maxDiscount = 0;  // the user's highest document discount in percent; 0: no ceiling
    bool installmentsModuleOn = false;
    // Receives every posted sale and sales return after its commit, on a worker that keeps it alive.
    std::shared_ptr<EInvoiceQueue> einvoiceQueue;
    BnplSaveStep* bnpl = nullptr;
    // The display currency (code and rate), when one is set.
    std::string displayCurrencyCode;
    double displayCurrencyRate = 0;
};

// The editor's buttons, in the action bar's order.
enum class EditorAction {
    save,
    saveAndPrint,
    saveAsDraft,
    addItem,
    print,
    whatsApp,
    collect,
    fromSource,
    returnOfThis,
    importFromDocument,
    round,
    instalments,
};
struct EditorActionState {
    EditorAction action;
    std::string label;
    bool shown = false;
    bool enabled = false;
};

// The figures of the totals section.
struct EditorTotals {
    double subtotal = 0;
    double discount = 0;
    double excise = 0;
    double vat = 0;
    double net = 0;
    double paid = 0;
    double remaining = 0;
    double quantityTotal = 0;
    int itemLines = 0;
    std::optional<double> profit;  // only for users who may see costs, on a document with lines
};

enum class EditorShortcut { lineQuantity, linePrice };

class DocumentEditor {
public:
    // The gateway may be null (no company open): every action that needs the database then fails with
    // DbException "لا يوجد اتصال بقاعدة البيانات".
    DocumentEditor(DataGateway* gateway, InventoryContext context, EditorSession session, EditorOpening opening,
                   EditorHost& host);
    ~DocumentEditor();
    DocumentEditor(const DocumentEditor&) = delete;
    DocumentEditor& operator=(const DocumentEditor&) = delete;

    // ---- Opening ----
    // The lists, then the stored document or the defaults of a new one, then the number previews, then the
    // conversion or the return source. Failures are told through the host.
    void load();
    bool loaded() const { return loaded_; }
    void initEditorDefaults();
    void applyBaseCurrency();
    void loadDocumentNumberPreview();

    const std::string& kind() const { return document_.kind; }
    const EditorOpening& opening() const { return opening_; }
    const TradeDocument& document() const { return document_; }
    // For the lines grid and tests that edit a line in place; call syncLineEditors after.
    TradeDocument& mutableDocument() { return document_; }
    const std::vector<Warehouse>& warehouses() const { return choices_.warehouses(); }
    const std::vector<Warehouse>& receivingWarehouses() const { return choices_.receivingWarehouses(); }
    const std::vector<CostCenter>& costCenters() const { return choices_.costCenters(); }
    const Rows& currencies() const { return choices_.currencies(); }
    const std::vector<CostCenterSplitLine>& costSplit() const { return choices_.costSplit(); }

    // ---- Read-only decision ----
    std::optional<std::string> editorLockReason() const;
    bool canEdit() const;
    bool canSeeCost() const;
    bool saving() const { return save_.saving(); }

    // ---- Action bar ----
    std::vector<EditorActionState> actions() const;
    EditorActionState action(EditorAction which) const;
    bool canSaveAsDraft() const;

    // ---- Texts the user types (the setters run the field's change rule) ----
    std::string itemSearchText;
    const std::string& dateText() const { return texts_.date(); }
    const std::string& discountRateText() const { return texts_.discountRate(); }
    const std::string& discountAmountText() const { return texts_.discountAmount(); }
    const std::string& extrasText() const { return texts_.extras(); }
    const std::string& paidText() const { return texts_.paid(); }
    const std::string& exchangeRateText() const { return texts_.exchangeRate(); }
    const std::string& notesText() const { return texts_.notes(); }
    void setDateText(std::string text);
    void setDiscountRateText(std::string text);
    void setDiscountAmountText(std::string text);
    void setExtrasText(std::string text);
    void setPaidText(std::string text);
    void setExchangeRateText(std::string text);
    void setNotesText(std::string text);
    // A sale paid in two methods: the paid field takes the document's method, this second amount another
    // one (card, transfer or cash); both become the sale's payments.
    const std::string& secondPaidText() const { return texts_.secondPaid(); }
    const std::string& secondPaymentMethod() const { return texts_.secondPaymentMethod(); }
    void setSecondPayment(std::string method, std::string amountText);
    bool offersSecondPayment() const;
    bool discountAsAmount() const { return discountAsAmount_; }
    void setDiscountAsAmount(bool asAmount);
    bool taxOn() const { return taxOn_; }
    void setTaxOn(bool on);

    // ---- Header ----
    // The stored number, else the preview, else "مسودّة".
    std::string documentNumberText() const;
    // The journal number line and whether it is a real number (green) or a preview (grey).
    struct JournalText {
        std::string text;
        bool isNumber = false;
        bool isPreview = false;
    };
    JournalText journalNumberText() const;
    bool dateEnabled() const;
    std::string partyNameText() const;
    // "عليه 120.00" / "له 5.00", empty when the balance is within half a halala of 0.
    std::string partnerBalanceText() const;
    double partnerBalance() const { return partner_.partnerBalance(); }
    std::optional<std::int64_t> partnerAccountId() const { return partner_.partnerAccountId(); }
    // "ضريبية" / "مبسّطة" for a sale with tax on and a known partner flag; empty otherwise.
    std::string taxKindText() const;
    bool canOpenPartnerCard() const;
    std::vector<EditorPaymentChoice> paymentMethodChoices() const;
    // The tax switch of stock notes, offered when tax is on in the settings.
    bool showsTaxSwitch() const;
    bool showsCurrency() const { return currencies().size() > 1; }
    bool showsCostCenter() const { return !costCenters().empty(); }
    bool showsCostSplit() const { return costCenters().size() > 1; }
    std::string costSplitButtonText() const;

    void choosePriceLevel(std::optional<int> level);
    void chooseCurrency(std::int64_t currencyId);
    void chooseCostCenter(std::optional<std::int64_t> costCenterId);
    void setCostSplit(std::vector<CostCenterSplitLine> split);
    void choosePaymentMethod(std::optional<std::string> method);
    void chooseReason(std::string reason);
    void chooseWarehouse(std::optional<std::int64_t> id);
    void chooseReceivingWarehouse(std::optional<std::int64_t> id);

    // ---- Partner ----
    // A partner picked from the list (fromPick: its discount rate reaches the discount text) or just created.
    void applyPartner(const Partner& partner, bool fromPick);
    void loadPartnerBalance();
    PartnerService& partners();
    // The partner kind searched by the picker: "" (any) for stock notes in and out, "customer" on the sales
    // side, "vendor" otherwise; and the picker's title and new-entry caption.
    std::string partnerSearchKind() const;
    std::string partnerPickerTitle() const;
    std::string partnerNewCaption() const;

    // ---- Lines ----
    const std::vector<LineEditors>& lineEditors() const { return lines_.editors(); }
    // A scanned or typed code: a weighing-scale label, else an exact barcode or code. True when it was
    // handled (a line added or a refusal told); false leaves the text to the item search.
    bool addScannedCode(std::string_view text);
    // Adds the item in its default unit (or the unit given) with the quantity; runs the follow-ups.
    void addItem(const Item& item, std::optional<int> unit = std::nullopt, double qty = 1);
    // Typed into a line's fields: a text that does not read as a number counts as 0.
    void setLineQuantity(std::size_t line, std::string_view text);
    void setLinePrice(std::size_t line, std::string_view text);
    void setLinePriceWithTax(std::size_t line, std::string_view text);
    void setLineDiscountRate(std::size_t line, std::string_view text);
    void setLineDiscountValue(std::size_t line, std::string_view text);
    void removeLine(std::size_t line);
    // A line's note; an empty text removes it.
    void setLineNote(std::size_t line, std::string note);
    // A 0 % line's own exemption reason, for an invoice that mixes zero-rated and exempt supplies: offered on
    // an editable sales-side document with tax on, for an item line at 0 %. The code is one of
    // lineExemptionReasons(); none clears it, and the line follows the document's reason, else the company's.
    // False, with the reason told through the host, when the line may not carry one or the code is unknown.
    bool offersLineExemption(std::size_t line) const;
    bool setLineExemption(std::size_t line, std::optional<std::string> code);
    // Writes the line's name and price back into its item card: the sale price of the document's level (the
    // unit's price for another unit, with tax added when prices include tax) on the sales side, the unit's
    // cost otherwise. None when saved, else the message to show. Offered for every kind but transfers, to
    // users who may edit items (the item service tests the right again).
    std::optional<std::string> saveLineToItemCard(std::size_t line);
    bool offersSaveToItemCard() const;
    std::string saveToItemCardCaption() const;
    void syncLineEditors();
    void refreshLineCosts();
    // The lines grid changed lines in place (or added and removed them): the form counts as typed work and
    // the line editors follow.
    void linesEditedInGrid();
    // The one way the price key changes a price when the screen gives one (the grid's gate: the right
    // tested at the change, the audit row); false leaves the line as it was. Without one the key sets it.
    std::function<bool(DocumentLine& line, double price)> linePriceGate;
    ItemService& items();
    const std::map<std::int64_t, Item>& itemCache() const { return lines_.itemCache(); }

    // The extra column of last prices: its title, or none when the document shows no such column.
    std::optional<std::string> lastPriceColumnTitle() const;
    // The cell of a line: "—" without an item or a price, else the amount.
    std::string lastPriceText(std::size_t line);
    // The same cell for a line of the document's list.
    std::string lastPriceTextOf(const DocumentLine& line);

    // ---- Totals ----
    EditorTotals totals() const;
    std::vector<TotalsTile> totalsBarTiles() const;
    std::vector<TotalsTile> totalsBarTiles(const EditorTotals& totals) const;
    bool paymentApplies() const;
    std::string infoNote() const;
    // The currency text after the totals: setting company.currency ("SAR" when unset) as the interface shows it.
    std::string currencyText() const { return shownCurrency(setting("company.currency", "SAR")); }
    void roundDocumentTotal();

    // ---- Keys ----
    // The quantity key (pos.key_qty, default "f2") and the price key (pos.key_price, default "f3"); a key
    // text that does not read is left out.
    std::vector<std::pair<ShortcutActivator, EditorShortcut>> editorShortcuts() const;
    void editLastLineQuantity();
    void editLastLinePrice();

    // ---- Imports and returns ----
    Rows importableDocuments();
    // Copies every item line of the source (with its discounts) and links the document to it.
    void importLinesFromDocument(std::int64_t sourceId, const std::string& partyLabel, const std::string& sourceNumber);
    // Writes a return picker's choice into the document.
    void copyLinesFromSelection(const ReturnSourceChoice& choice);

    // ---- Saving ----
    // The save of the editor: checks, questions, the save with its distribution in one transaction, the
    // follow-ups, the message and the reset for the next document. The id, or none when refused, declined,
    // failed (the user has been told) or called while a save runs.
    std::optional<std::int64_t> saveDocumentFromEditor(bool asDraft = false);
    // Typed work that a save would keep and leaving would lose.
    bool hasUnsavedChanges() const { return dirty_; }

    DocumentService& documents();

private:
    DataGateway& gateway() const;
    std::string setting(std::string_view key, std::string_view fallback = {}) const;
    bool flag(std::string_view key) const;
    void resetForNextDocument();
    void afterLineItemAdded(std::size_t index);
    // Typed work: the form counts as changed, and a refund the editor worked out follows the new figures.
    void touch();
    void loadStoredDocument(std::int64_t id);
    void editLastLine(bool quantity);

    DataGateway* gateway_;
    InventoryContext context_;
    EditorSession session_;
    EditorOpening opening_;
    EditorHost& host_;
    TradeDocument document_;

    // The warehouses, cost centres, distribution and currencies, and what choosing from them does.
    EditorChoices choices_{*this};

    // The line texts, the item cards and costs read for the lines, the partner's last prices.
    EditorLines lines_;

    // The texts typed beside the header and the totals.
    HeaderTexts texts_;
    bool loaded_ = false, discountAsAmount_ = false, taxOn_ = false;
    bool dirty_ = false;
    // The paid amount of a return is the editor's own (its net when the lines came in), not typed: it
    // follows every change of the figures until the user types one.
    bool paidFollowsNet_ = false;

    std::string numberPreview_, journalPreview_, journalNumber_;

    std::unique_ptr<DocumentService> documents_;
    std::unique_ptr<ItemService> items_;

    // The partner with its balance and card, the totals section and the save, which work on the state above.
    EditorPartner partner_{*this};
    EditorTotalsSection totals_{*this};
    EditorSaveFlow save_{*this};
    friend class EditorChoices;
    friend class EditorPartner;
    friend class EditorTotalsSection;
    friend class EditorSaveFlow;
};

// The texts the editor shows that do not depend on a document.
inline constexpr std::string_view kNoLinesToSave = "أضف سطراً واحداً على الأقل";
inline constexpr std::string_view kNoItemLines = "لا أسطر في الفاتورة";
inline constexpr std::string_view kAlreadyRounded = "المبلغ مقرّب أصلاً";
inline constexpr std::string_view kSplitDropped = "أُلغي التوزيع — المستند على مركز واحد";
inline constexpr std::string_view kNoImportableDocuments = "لا توجد مستندات مفتوحة قابلة للاستيراد";
inline constexpr std::string_view kLockedDateSave = "التاريخ ضمن فترة مثبّتة (تاريخ تثبيت العمليات) — لا يمكن الحفظ";
inline constexpr std::string_view kBnplNotAvailable = "الدفع بالتقسيط غير متاح بعد على هذا الجهاز — غيّر طريقة الدفع";
inline constexpr std::string_view kDiscardDocumentTitle = "تنبيه";
inline constexpr std::string_view kDiscardDocumentMessage = "في المستند تعديلٌ لم يُحفظ — أتتركه؟";
inline constexpr std::string_view kDiscardDocumentConfirm = "اتركه";
inline constexpr std::string_view kLineExemptionZeroOnly = "سبب الإعفاء لسطرٍ نسبة ضريبته صفر في مستند بيع يُعدَّل";
inline constexpr std::string_view kLineExemptionUnknown = "سبب الإعفاء غير معروف — اختر من القائمة";

}  // namespace tesvar
