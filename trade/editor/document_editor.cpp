/*
 * Keeps one trade document in document_ and turns what the user types, scans or picks into changes
 * of that record. The constructor makes an empty record of the requested kind; load() must run
 * before the editor is used, as it reads the lists and then the stored document or the defaults.
 * Texts, choices, partner, line editors, totals and saving are delegated to member helpers. A
 * change writes its field first, then calls touch(), which marks the document dirty and may
 * rewrite the paid amount from the net, and then syncLineEditors() when lines were affected. Items
 * seen so far stay in the cache of lines_, where the gift and serial steps look them up.
 */
#include "trade/editor/document_editor.h"

#include <algorithm>
#include <cmath>

#include "accounting/common/amounts.h"
#include "accounting/ledger/account_service.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/fill_clock.h"
#include "inventory/catalogue/drug_movements.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/stock/stock_settings.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/documents/invoice_figures.h"
#include "trade/documents/line_rules.h"
#include "trade/documents/return_source.h"
#include "trade/documents/seller_vat.h"
#include "trade/documents/trading_document.h"
#include "trade/editor/editor_kinds.h"
#include "trade/editor/line_taxes.h"

namespace tesvar {

namespace {

double num(std::string_view text) { return toDoubleOrZero(LooseValue(text)); }

// A number as a field shows it when the editor writes it: no grouping, no trailing zeros.
std::string plainNumber(double x) { return formatCompactNumber(x); }

// Joins with a comma and a space, so A1 and A2 become "A1, A2" and an empty list gives an empty
// text. The separator depends on what is already in out, not on the position, so empty serials at
// the start leave no leading comma.
std::string joinSerials(const std::vector<std::string>& serials) {
    std::string out;
    for (const auto& s : serials) {
        if (!out.empty()) out += ", ";
        out += s;
    }
    return out;
}

}  // namespace

// The gateway may be null here: the date then comes from the machine's clock instead of the fill
// clock. document_ is built from opening_.kind, and members are initialised in declaration order,
// so opening_ has to stay declared ahead of document_.
DocumentEditor::DocumentEditor(DataGateway* gateway, InventoryContext context, EditorSession session,
                               EditorOpening opening, EditorHost& host)
    : gateway_(gateway),
      context_(std::move(context)),
      session_(std::move(session)),
      opening_(std::move(opening)),
      host_(host),
      document_(newTradeDocument(opening_.kind)),
      texts_(gateway ? localIsoDate(fillNow(*gateway)) : todayIsoDate()) {
    // A new document's date is the day on the clock dates are filled from, not typed by anyone.
    document_.doc_date = texts_.date();
    // Stock notes start with tax off even where tax is enabled. For a stored note,
    // loadStoredDocument() later derives the switch from its lines, and setTaxOn() can change it
    // for the open document.
    taxOn_ = flag("tax.enabled") && !isStockNoteKind(opening_.kind);
}

// Defined here, where the included service headers make DocumentService and ItemService complete
// types, because the pointers owning them must be able to delete them.
DocumentEditor::~DocumentEditor() = default;

DataGateway& DocumentEditor::gateway() const { return requireGateway(gateway_); }

std::string DocumentEditor::setting(std::string_view key, std::string_view fallback) const {
    return context_.ledger.settingOr(key, fallback);
}

// The comparison is exact: "1" and "true" are on, while "True", "yes" or a padded " 1" are off.
bool DocumentEditor::flag(std::string_view key) const {
    const std::string v = setting(key);
    return v == "1" || v == "true";
}

// This implementation runs the work at once on the calling thread, so done has been called by the
// time it returns. An exception from the work, of whatever type, becomes the text handed to done,
// and success hands over nullopt. done runs outside the try block, so what it throws reaches the
// caller.
void EditorHost::runAfterCommit(std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
    std::optional<std::string> error;
    try {
        work();
    } catch (...) {
        error = currentErrorText();
    }
    if (done) done(std::move(error));
}

// The service is built on the first call and reused afterwards, also across
// resetForNextDocument(), so callers may use the reference freely but must not keep it longer than
// the editor.
DocumentService& DocumentEditor::documents() {
    // The save hands posted sales to the e-invoice queue itself, after its own transaction has committed.
    if (!documents_) documents_ = std::make_unique<DocumentService>(&gateway(), context_, nullptr);
    return *documents_;
}

ItemService& DocumentEditor::items() {
    if (!items_) items_ = std::make_unique<ItemService>(&gateway(), context_);
    return *items_;
}

PartnerService& DocumentEditor::partners() { return partner_.partners(); }


// ---- Opening ---------------------------------------------------------------------------------------------

void DocumentEditor::load() {
    // The order matters: the lists come first, then the record, and dirty_ is cleared once the
    // record is filled, so that filling it does not count as a user's change. A failure at any
    // step ends in one toast, and whatever was loaded before it stays.
    try {
        DataGateway& db = gateway();
        choices_.loadLists(db);
        // A stored document replaces the whole record on the next step, so this currency remains
        // on a new document, or on the empty one left when the stored document is gone.
        if (!document_.currency_id) applyBaseCurrency();
        if (opening_.documentId) loadStoredDocument(*opening_.documentId);
        else initEditorDefaults();
        loaded_ = true;
        dirty_ = false;
        if (!opening_.documentId) loadDocumentNumberPreview();
        // The conversion runs after dirty_ was cleared on purpose of order: importing calls
        // touch(), so a document filled from another one opens as unsaved work.
        if (opening_.convertFromId && !opening_.documentId) {
            // NULLIF turns an empty text into NULL so that COALESCE moves on: an empty buyer name
            // with a phone present yields the phone, and with both empty the partner's name. The
            // LEFT JOIN keeps documents that have no partner.
            const Rows src = db.query(
                "SELECT i.doc_no, COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), p.name) AS partner_name "
                "FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id WHERE i.id = ?",
                {*opening_.convertFromId});
            const std::string number = src.empty() ? std::string() : src.front().text("doc_no");
            const std::string party = src.empty() ? std::string() : src.front().text("partner_name");
            importLinesFromDocument(*opening_.convertFromId, party, number);
        }
    } catch (...) {
        // Set here too, so a failed load still counts as finished and the editor does not stay in
        // its loading state.
        loaded_ = true;
        host_.toast(currentErrorText(), true);
    }
}

// The record is replaced first because the cache, texts, tax switch, partner name and totals that
// follow are all derived from it. The texts are filled through the show functions and not through
// the setters, which would call touch() and, for the paid amount, stop it from following the net.
void DocumentEditor::loadStoredDocument(std::int64_t id) {
    auto stored = documents().loadTradeDocument(id);
    if (!stored) return;  // gone meanwhile: the empty record of the kind stays, without defaults
    document_ = std::move(*stored);
    std::vector<std::int64_t> ids;
    for (const auto& l : document_.lines)
        if (l.item_id) ids.push_back(*l.item_id);
    // Filled before the line editors are synced and before any edit, since syncGiftFor() and
    // afterLineItemAdded() look items up here and do not query the database. Two lines with the
    // same item simply share one entry.
    for (auto& [itemId, item] : items().getItemsByIds(ids)) lines_.itemCache()[itemId] = item;
    texts_.showDate(document_.doc_date);
    // Its own warehouses and cost centre are shown even when inactive or outside the user's scope.
    choices_.keepStoredDocumentsOwn();
    // The save stores the discount's amount beside its rate; a document discounted by rate opens in rate
    // mode, so editing its lines keeps the percentage rather than a stale amount.
    if (document_.discount_rate > 0) document_.discount_value = 0;
    texts_.showDiscount(plainNumber(document_.discount_rate), plainNumber(document_.discount_value));
    // Read after the amount was zeroed above: a rate of 10 stored with an amount of 50 opens in
    // rate mode, while a rate of 0 with an amount of 50 opens in amount mode.
    discountAsAmount_ = document_.discount_value > 0;
    texts_.showExtras(plainNumber(document_.extra_value));
    texts_.showPaid(plainNumber(document_.paid_amount));
    // With a split payment the paid field shows the first part and not the sum: a sale paid 60 in
    // one way and 40 in another shows 60 there and 40 beside the second method. This has to follow
    // the showPaid() call above, which it overrides.
    if (document_.kind == "sale" && document_.payments.size() == 2) {
        texts_.showPaid(plainNumber(document_.payments[0].amount));
        texts_.showSecondPayment(document_.payments[1].method, plainNumber(document_.payments[1].amount));
    }
    // A rate of zero or below is shown as 1; the record itself is not changed by this.
    texts_.showExchangeRate(document_.rate > 0 ? document_.rate : 1);
    texts_.showNotes(document_.notes.value_or(""));
    // A stock note's switch is read back from its lines: one line with a rate above zero is enough
    // to turn it on. Other kinds keep the value the constructor took from the settings.
    if (isStockNoteKind(document_.kind))
        taxOn_ = std::any_of(document_.lines.begin(), document_.lines.end(), [](const DocumentLine& l) { return l.tax_rate > 0; });
    partner_.showName(trimmed(document_.buyer_name));
    syncLineEditors();
    // A stored document paid (or refunded) its whole amount due at once goes on paying it as it is corrected,
    // as its save takes it.
    paidFollowsNet_ = paymentApplies() && document_.payment_method != "credit" && document_.payments.size() != 2 &&
                      toHalalas(document_.paid_amount) == toHalalas(totals_.totals().net);
    loadPartnerBalance();
    if (showsJournalNumber(document_.kind)) journalNumber_ = documentJournalNumber(gateway(), id);
}

void DocumentEditor::initEditorDefaults() {
    choices_.initEditorDefaults();
    // A new return refunds its amount due as the save stores it until the clerk types another amount, with a
    // sale picked or without one (a return typed item by item): what it shows is what it pays out.
    paidFollowsNet_ = isReturnKind(document_.kind);
}

void DocumentEditor::applyBaseCurrency() { choices_.applyBaseCurrency(); }

void DocumentEditor::loadDocumentNumberPreview() {
    if (opening_.documentId) return;
    try {
        // Both previews share one try block, so when the journal preview fails the document's own
        // preview is cleared as well and documentNumberText() falls back to the draft caption.
        numberPreview_ = documents().numbering().previewDocumentNumber(document_.kind);
        journalPreview_ = showsJournalNumber(document_.kind) ? documents().numbering().previewDocumentNumber("journal")
                                                             : std::string();
    } catch (...) {
        // A preview is only a hint: the save draws the real number.
        numberPreview_.clear();
        journalPreview_.clear();
    }
}

// ---- Read-only decision ----------------------------------------------------------------------------------

std::optional<std::string> DocumentEditor::editorLockReason() const {
    // An empty result means the document is not locked. Unsaved documents and drafts leave here
    // before the policy is asked, as do all kinds other than sales and sale returns; the text
    // returned for a locked one is the message for the user.
    if (!document_.id || document_.status == "draft" || !gateway_) return std::nullopt;
    if (document_.kind != "sale" && document_.kind != "sale_return") return std::nullopt;
    return EInvoicingPolicy(gateway_, *context_.ledger.settings).postedInvoiceEditBlockMessage(document_.kind);
}

// The answer is worked out afresh on each call, through the policy and then the permission, and is
// not cached. Code that needs it several times should keep the result, as action() does.
bool DocumentEditor::canEdit() const {
    if (editorLockReason()) return false;
    return context_.allowed(documentEditPermission(document_.kind));
}

bool DocumentEditor::canSeeCost() const { return isSalesSideKind(document_.kind) && context_.allowed("cost.view"); }

// A sale that has been posted cannot go back to being a draft: only one without an id, or one
// still in draft status, qualifies.
bool DocumentEditor::canSaveAsDraft() const {
    return document_.kind == "sale" && (!document_.id || document_.status == "draft");
}

// In the states built here the third value says whether the action belongs to this document at
// all, and the fourth whether it can be used right now. The saving() tests keep a second save from
// starting while one is running.
EditorActionState DocumentEditor::action(EditorAction which) const {
    const std::string& k = document_.kind;
    const bool edit = canEdit();
    const bool saved = document_.id.has_value();
    const bool draft = document_.status == "draft";
    switch (which) {
        case EditorAction::save: return {which, saveButtonLabel(k), true, edit && !saving()};
        case EditorAction::saveAndPrint: return {which, "حفظ وطباعة", true, edit && !saving()};
        case EditorAction::saveAsDraft: return {which, "حفظ كمسودّة", canSaveAsDraft(), edit && !saving()};
        case EditorAction::addItem: return {which, "إضافة مادة", true, edit};
        case EditorAction::print: return {which, "طباعة", true, saved};
        case EditorAction::whatsApp:
            // An unsaved or draft sale has to be saved before it can be sent, so it needs the
            // right to edit. A posted sale is merely sent, which stays possible when editing is
            // locked.
            return {which, (!saved || draft) ? "حفظ وواتساب" : "واتساب", k == "sale" && !flag("pos.whatsapp_disabled"),
                    !saving() && ((!saved || draft) ? edit : true)};
        case EditorAction::collect:
            // Every condition, the voucher permission included, sits in the third value, so the
            // fourth can be a plain true: if the action is offered, it works.
            return {which, "سداد",
                    (k == "sale" || k == "purchase") && saved && !draft && isCreditDocument(document_) &&
                        context_.allowed("vouchers.edit"),
                    true};
        case EditorAction::fromSource:
            return {which, isReturnKind(k) ? "من فاتورة" : "من مستند", isReturnKind(k) || isStockNoteKind(k), edit};
        case EditorAction::returnOfThis:
            // The permission asked for is that of the return to be made, not the right to edit
            // this document, so a sale locked against editing can still be returned.
            return {which, "مرتجع هذه الفاتورة", (k == "sale" || k == "purchase") && saved,
                    context_.allowed(k == "sale" ? "inv.sale_return" : "inv.return")};
        case EditorAction::importFromDocument:
            return {which, "استيراد من مستند", k == "sale" || k == "purchase", edit};
        case EditorAction::round: return {which, "تقريب", isSalesSideKind(k), edit && !document_.lines.empty()};
        case EditorAction::instalments:
            return {which, "تقسيط الفاتورة", k == "sale" && session_.installmentsModuleOn, saved};
    }
    return {which, {}, false, false};
}

std::vector<EditorActionState> DocumentEditor::actions() const {
    std::vector<EditorActionState> out;
    // The list is in this fixed order and includes actions that do not apply; the caller filters
    // by the state of each.
    for (EditorAction a : {EditorAction::save, EditorAction::saveAndPrint, EditorAction::saveAsDraft, EditorAction::addItem,
                           EditorAction::print, EditorAction::whatsApp, EditorAction::collect, EditorAction::fromSource,
                           EditorAction::returnOfThis, EditorAction::importFromDocument, EditorAction::round,
                           EditorAction::instalments})
        out.push_back(action(a));
    return out;
}

// ---- Texts -----------------------------------------------------------------------------------------------

void DocumentEditor::setDateText(std::string text) {
    if (texts_.typeDate(std::move(text))) touch();
}

void DocumentEditor::setDiscountRateText(std::string text) {
    texts_.typeDiscountRate(std::move(text), document_);
    touch();
}

void DocumentEditor::setDiscountAmountText(std::string text) {
    texts_.typeDiscountAmount(std::move(text), document_);
    touch();
}

void DocumentEditor::setExtrasText(std::string text) {
    texts_.typeExtras(std::move(text), document_);
    touch();
}

void DocumentEditor::setPaidText(std::string text) {
    // When the helper reports no change the method stops, so the paid amount goes on following the
    // net. Otherwise following must be switched off before touch(), which would overwrite the
    // typed amount with the net.
    if (!texts_.typePaid(std::move(text))) return;
    paidFollowsNet_ = false;
    touch();
}

// Call this after the field has been written, because it reads the totals of the record as it
// stands. It shows the net through showPaid() and not setPaidText(), so following stays on: a cash
// return whose net moves from 115 to 92 shows 92 paid. Credit and instalment methods are left
// alone, as their paid amount is not the net.
void DocumentEditor::touch() {
    dirty_ = true;
    // The footer's net is what the save stores (a return against its source takes the source's figures),
    // so the refund shown is the one posted, to the halala.
    if (paidFollowsNet_ && paymentApplies() && document_.payment_method != "credit" && !isBnplProviderKey(document_.payment_method))
        texts_.showPaid(plainNumber(roundToHalalas(totals_.totals().net)));
}

void DocumentEditor::setExchangeRateText(std::string text) {
    texts_.typeExchangeRate(std::move(text), document_);
    touch();
}

void DocumentEditor::setNotesText(std::string text) {
    if (texts_.typeNotes(std::move(text))) touch();
}

bool DocumentEditor::showsTaxSwitch() const { return isStockNoteKind(document_.kind) && flag("tax.enabled"); }

bool DocumentEditor::offersSecondPayment() const {
    return document_.kind == "sale" && document_.payment_method != "credit" && !isBnplProviderKey(document_.payment_method);
}

void DocumentEditor::setSecondPayment(std::string method, std::string amountText) {
    if (texts_.typeSecondPayment(std::move(method), std::move(amountText))) touch();
}

void DocumentEditor::setDiscountAsAmount(bool asAmount) {
    // Choosing the current mode again does nothing, so it neither converts the discount nor marks
    // the document dirty.
    if (asAmount == discountAsAmount_ || !canEdit()) return;
    // Both new figures are computed from the untouched record before either field is overwritten;
    // writing one first would change the input of the conversion. The field of the mode that is
    // not in use is then shown as 0.
    const DiscountSwitch s = switchDiscountMode(document_, asAmount);
    document_.discount_rate = s.rate;
    document_.discount_value = s.value;
    texts_.showDiscount(asAmount ? "0" : plainNumber(s.rate), asAmount ? plainNumber(s.value) : "0");
    discountAsAmount_ = asAmount;
    touch();
}

void DocumentEditor::setTaxOn(bool on) {
    taxOn_ = on;
    // An unreadable rate setting counts as 15. Switching overwrites the rate of every line,
    // including rates that differed before, and switching off and on again does not bring those
    // back. syncLineEditors() then removes exemption reasons from lines whose rate is no longer 0.
    const auto rate = parseAmountText(setting("tax.rate"));
    for (auto& l : document_.lines) l.tax_rate = on ? rate.value_or(15) : 0;
    syncLineEditors();
    touch();
}

// ---- Header ----------------------------------------------------------------------------------------------

std::string DocumentEditor::documentNumberText() const {
    // The real number wins, then the preview, and the draft caption is left for when neither
    // exists.
    if (!document_.doc_no.empty()) return document_.doc_no;
    if (!numberPreview_.empty()) return numberPreview_;
    return "مسودّة";
}

// The first flag marks a number really posted, the second a preview. A posted number is shown even
// if the kind and partner as they stand now would expect no journal. The empty result at the end
// is left for a new document that expects a journal but has no preview.
DocumentEditor::JournalText DocumentEditor::journalNumberText() const {
    const bool expects = expectsJournal(document_.kind, document_.partner_id.has_value());
    if (document_.id && !journalNumber_.empty()) return {journalNumber_, true, false};
    if (!document_.id && expects && !journalPreview_.empty()) return {journalPreview_, false, true};
    if (!expects) return {"بلا قيد", false, false};
    if (document_.id) return {"لم يُرحَّل", false, false};
    return {};
}

bool DocumentEditor::dateEnabled() const {
    return canEdit() && (isPurchaseSideKind(document_.kind) || flag("pos.allow_date_pick"));
}

std::string DocumentEditor::partyNameText() const { return partner_.partyNameText(); }

std::string DocumentEditor::partnerBalanceText() const { return partner_.partnerBalanceText(); }

std::string DocumentEditor::taxKindText() const { return partner_.taxKindText(); }

bool DocumentEditor::canOpenPartnerCard() const { return partner_.canOpenPartnerCard(); }





std::vector<EditorPaymentChoice> DocumentEditor::paymentMethodChoices() const { return choices_.paymentMethodChoices(); }

std::string DocumentEditor::costSplitButtonText() const { return choices_.costSplitButtonText(); }

void DocumentEditor::choosePriceLevel(std::optional<int> level) { choices_.choosePriceLevel(level); }

void DocumentEditor::chooseCurrency(std::int64_t currencyId) { choices_.chooseCurrency(currencyId); }

void DocumentEditor::chooseCostCenter(std::optional<std::int64_t> costCenterId) { choices_.chooseCostCenter(costCenterId); }

void DocumentEditor::setCostSplit(std::vector<CostCenterSplitLine> split) { choices_.setCostSplit(std::move(split)); }

void DocumentEditor::choosePaymentMethod(std::optional<std::string> method) { choices_.choosePaymentMethod(std::move(method)); }

void DocumentEditor::chooseReason(std::string reason) { choices_.chooseReason(std::move(reason)); }

void DocumentEditor::chooseWarehouse(std::optional<std::int64_t> id) { choices_.chooseWarehouse(id); }

void DocumentEditor::chooseReceivingWarehouse(std::optional<std::int64_t> id) { choices_.chooseReceivingWarehouse(id); }

// ---- Partner ---------------------------------------------------------------------------------------------

void DocumentEditor::applyPartner(const Partner& partner, bool fromPick) { partner_.applyPartner(partner, fromPick); }

void DocumentEditor::loadPartnerBalance() { partner_.loadPartnerBalance(); }

std::string DocumentEditor::partnerSearchKind() const { return partner_.partnerSearchKind(); }

std::string DocumentEditor::partnerPickerTitle() const { return partner_.partnerPickerTitle(); }

std::string DocumentEditor::partnerNewCaption() const { return partner_.partnerNewCaption(); }






// ---- Lines -----------------------------------------------------------------------------------------------

void DocumentEditor::syncLineEditors() {
    // A line whose rate moved away from 0 keeps no reason of its own.
    for (DocumentLine& l : document_.lines) dropExemptionOffZeroRate(l);
    // The editors are matched to the record after the reasons were dropped, so they show its final
    // state. Costs come last, once the lines are settled. Code that adds or removes lines, or
    // changes their quantity, price, discount or tax, has to end with this method.
    lines_.syncEditors(document_);
    refreshLineCosts();
}

// Takes no values because the grid has already written to document_.lines; this is the follow-up
// that the single-field setters do for themselves.
void DocumentEditor::linesEditedInGrid() {
    touch();
    syncLineEditors();
}

// Without the right to see costs nothing is fetched, so they do not reach the record through here.
// lines_ decides which items lack a cost and passes their ids to the lambda, which values them by
// the company's method, weighted unless set otherwise, for the document's warehouse.
void DocumentEditor::refreshLineCosts() {
    if (!canSeeCost()) return;
    lines_.loadMissingCosts(document_, [&](const std::vector<std::int64_t>& missing) {
        return items().itemCostsForMethod(missing, setting("company.cost_method", "weighted"), document_.warehouse_id);
    });
}

// True means the code has been dealt with, even if only by an error message; false tells the
// caller to go on with a search. A registered barcode is tried first, and the text is read as a
// scale label only when no item matches it, so a full barcode wins over a label of the same shape.
bool DocumentEditor::addScannedCode(std::string_view typed) {
    const std::string text = trimmed(typed);
    if (text.empty() || !canEdit()) return false;
    const BarcodeMatches matches = items().findItemsByBarcode(text);
    if (!matches.items.empty()) {
        const auto single = singleBarcodeMatch(matches);
        if (!single) return false;  // several items: the search shows them for a choice
        // The code scanned also selects the unit, so the line is added in the unit that carries
        // this barcode.
        addItem(*single, unitForBarcode(*single, text));
        return true;
    }
    // A missing or unreadable length falls back to the default given beside it, while a readable
    // value is passed on as it is, zero included.
    const auto length = [this](std::string_view key, int fallback) {
        const auto n = parseIntOrNull(setting(key));
        return n ? static_cast<int>(*n) : fallback;
    };
    const auto label = parseScaleBarcode(text, length("pos.scale_frac_len", 3), setting("pos.scale_prefix"),
                                         length("pos.scale_qty_len", 6), length("pos.scale_sku_len", 5));
    if (!label) return false;
    const BarcodeMatches byCode = items().findItemsByBarcode(label->code);
    const auto single = singleBarcodeMatch(byCode);
    // A label was recognised but its item code matches none or several. The toast tells the two
    // cases apart, and true is returned so that the caller does not search for the whole label as
    // if it were a text.
    if (!single) {
        if (host_.shown())
            host_.toast(byCode.items.empty()
                            ? "ملصق ميزان: الصنف «" + label->code +
                                  "» غير مسجّل. إن كانت علبةً عاديةً فسجّل باركودها كاملاً في بطاقة الصنف."
                            : "رمز الميزان «" + label->code + "» يحمله أكثر من صنف — صحّحه في دليل المواد",
                        true);
        return true;
    }
    // The item is read again by its id before use; if that finds nothing, the match itself is
    // added. The unit is left open and the quantity comes from the label.
    std::optional<Item> item = single->id ? items().getItemById(*single->id) : std::nullopt;
    addItem(item ? *item : *single, std::nullopt, label->quantity);
    return true;
}

// The cache entry must exist before afterLineItemAdded(), which finds the item there and otherwise
// asks for no serials. The editors are synced last so that they include the serials entered.
// entry.settings is a borrowed pointer into the context and is valid for this call.
void DocumentEditor::addItem(const Item& item, std::optional<int> unit, double qty) {
    LineEntry entry;
    entry.settings = context_.ledger.settings.get();
    entry.taxOn = taxOn_;
    entry.qty = qty;
    entry.unit = unit;
    const std::size_t index = addItemAsDocumentLine(document_, item, entry);
    if (item.id) lines_.itemCache()[*item.id] = item;
    touch();
    afterLineItemAdded(index);
    syncLineEditors();
}

// Asks for serial numbers where the item requires them, by a different card flag for each
// direction: force_serial_out for kinds that take stock out, force_serial_in for the others.
// Nothing is asked while the host is not shown, and giving up leaves the line in place with the
// serial it had.
void DocumentEditor::afterLineItemAdded(std::size_t index) {
    if (index >= document_.lines.size()) return;
    DocumentLine& line = document_.lines[index];
    if (!line.item_id) return;
    const auto it = lines_.itemCache().find(*line.item_id);
    if (it == lines_.itemCache().end()) return;
    const Item& item = it->second;
    const bool forced = isStockOutwardKind(document_.kind) ? item.force_serial_out : item.force_serial_in;
    if (item.has_serial && forced && host_.shown()) {
        // The number of serials to enter is derived from the line's base quantity and not from the
        // quantity in its chosen unit. The line is then addressed by index again for writing,
        // since the reference taken above would dangle if lines were added while the dialog was
        // open.
        const auto serials = host_.askSerials(item.name, lineSerialNumbers(line), serialEntryCount(lineBaseQuantity(line)), true);
        if (serials) document_.lines[index].serial = joinSerials(*serials);
    }
}

namespace {
// Brings the gift that belongs to line i into step with its quantity, so the new quantity must
// already be in the record. Gift lines are skipped, or a gift could earn a gift of its own. An
// item missing from the cache is passed on as none. The whole list is handed over, so do not hold
// references into it across this call.
void syncGiftFor(TradeDocument& d, std::size_t i, const std::map<std::int64_t, Item>& cache) {
    if (d.kind != "sale" && d.kind != "quote" && d.kind != "sale_order") return;
    if (i >= d.lines.size() || isGiftLine(d.lines[i])) return;
    std::optional<Item> item;
    if (d.lines[i].item_id)
        if (auto it = cache.find(*d.lines[i].item_id); it != cache.end()) item = it->second;
    syncGiftLine(d.lines, i, item);
}
}  // namespace

void DocumentEditor::setLineQuantity(std::size_t line, std::string_view text) {
    if (line >= document_.lines.size()) return;
    document_.lines[line].qty = num(text);
    // Done before touch() so that the net it may copy into the paid amount already reflects the
    // gift line.
    syncGiftFor(document_, line, lines_.itemCache());
    touch();
    syncLineEditors();
}

void DocumentEditor::setLinePrice(std::size_t line, std::string_view text) {
    if (line >= document_.lines.size()) return;
    document_.lines[line].price = num(text);
    touch();
    syncLineEditors();
}

void DocumentEditor::setLinePriceWithTax(std::size_t line, std::string_view text) {
    if (line >= document_.lines.size()) return;
    DocumentLine& l = document_.lines[line];
    const double gross = num(text);
    // The record keeps prices without tax, so the tax is taken out of the typed price: 115 at 15
    // percent becomes 100, and 10 becomes 8.6957. Four decimals, not two, keep the total with tax
    // close to what was typed. A line without tax takes the price unchanged.
    l.price = l.tax_rate > 0 ? roundTo(gross / (1 + l.tax_rate / 100), 4) : gross;
    touch();
    syncLineEditors();
}

void DocumentEditor::setLineDiscountRate(std::size_t line, std::string_view text) {
    if (line >= document_.lines.size()) return;
    document_.lines[line].discount_rate = num(text);
    // A line has either a rate or an amount, so the one typed last clears the other: a line at 5
    // percent that is given an amount of 20 keeps just the 20. setLineDiscountValue() does the
    // same in reverse.
    document_.lines[line].discount_value = 0;
    touch();
    syncLineEditors();
}

void DocumentEditor::setLineDiscountValue(std::size_t line, std::string_view text) {
    if (line >= document_.lines.size()) return;
    document_.lines[line].discount_value = num(text);
    document_.lines[line].discount_rate = 0;
    touch();
    syncLineEditors();
}

void DocumentEditor::setLineNote(std::size_t line, std::string note) {
    if (line >= document_.lines.size()) return;
    const std::string text = trimmed(note);
    // A note of blanks is stored as none, not as an empty text.
    document_.lines[line].note = text.empty() ? std::nullopt : std::optional<std::string>(text);
    touch();
}

// The tax switch is tested besides the rate because setTaxOn(false) puts every line at 0, where a
// zero does not mean that the goods are exempt.
bool DocumentEditor::offersLineExemption(std::size_t line) const {
    if (line >= document_.lines.size() || !taxOn_ || !isSalesSideKind(document_.kind) || !canEdit()) return false;
    const DocumentLine& l = document_.lines[line];
    return l.item_id.has_value() && isZeroRate(l.tax_rate);
}

// Returns true when the record holds the wanted reason afterwards. None or a blank text clears the
// reason, and an unknown code is refused with a toast. The first test also covers a line index out
// of range, so the access further down is valid.
bool DocumentEditor::setLineExemption(std::size_t line, std::optional<std::string> code) {
    if (!offersLineExemption(line)) {
        host_.toast(std::string(kLineExemptionZeroOnly), true);
        return false;
    }
    if (code) {
        *code = trimmed(*code);
        if (code->empty()) code.reset();
    }
    if (code && !isLineExemptionReason(*code)) {
        host_.toast(std::string(kLineExemptionUnknown), true);
        return false;
    }
    DocumentLine& l = document_.lines[line];
    // Choosing the same reason again succeeds without marking the document dirty.
    if (l.vat_exempt_code == code) return true;
    l.vat_exempt_code = std::move(code);
    touch();
    return true;
}

void DocumentEditor::removeLine(std::size_t line) {
    if (line >= document_.lines.size()) return;
    // The lines after this one move down by one, so indices held by callers are stale from here
    // on.
    document_.lines.erase(document_.lines.begin() + static_cast<std::ptrdiff_t>(line));
    touch();
    syncLineEditors();
}

bool DocumentEditor::offersSaveToItemCard() const {
    return hasPartyField(document_.kind) && context_.allowed("items.edit");
}

std::string DocumentEditor::saveToItemCardCaption() const {
    return isSalesSideKind(document_.kind) ? "احفظ الاسم وسعر البيع في بطاقة الصنف" : "احفظ الاسم وسعر الشراء في بطاقة الصنف";
}

// The result is an error text, and nullopt means the card was saved. Exceptions are turned into
// such a text too, so nothing thrown by the reading or saving reaches the caller.
std::optional<std::string> DocumentEditor::saveLineToItemCard(std::size_t index) {
    if (index >= document_.lines.size()) return std::string("الصنف غير موجود");
    const DocumentLine& line = document_.lines[index];
    try {
        // Read from the database and not from the cache, because the whole card is written back
        // below and a stale copy would undo changes made to it meanwhile.
        std::optional<Item> item = line.item_id ? items().getItemById(*line.item_id) : std::nullopt;
        if (!item) return std::string("الصنف غير موجود");
        const int unit = itemUnitIndexByName(*item, line.unit_name);
        item->name = line.item_name;
        if (isSalesSideKind(document_.kind)) {
            // A document without a price level, or with one below 1, updates level 1.
            const int level = document_.price_level >= 1 ? document_.price_level : 1;
            double price = line.price;
            // The line holds its price without tax, so where cards are kept with tax it is added
            // back: 100 on an item taxed at 15 percent is stored as 115. The card's own rate is
            // used, not the line's, because the card will be read with it.
            if (pricesCountTaxInclusive(flag("tax.price_includes"), taxOn()) && item->tax_rate > 0) price = priceWithTax(price, item->tax_rate);
            // Unit 1 keeps its prices in levelPrices, and the other units keep theirs in
            // unitPrices by unit and level.
            if (unit == 1) item->levelPrices[level] = price;
            else item->unitPrices[unit][level] = price;
        } else {
            item->unitCosts[unit] = line.price;
        }
        items().saveItem(*item);
        // Refreshed after the save, so a failed save leaves the cached item as it was.
        lines_.itemCache()[*item->id] = *item;
        return std::nullopt;
    } catch (...) {
        return "تعذّر الحفظ في بطاقة الصنف: " + currentErrorText();
    }
}

// Nullopt means the column has no title to show: a sales document without a partner has no
// customer whose last price could be given. A purchase without a supplier falls back to the
// general last purchase price.
std::optional<std::string> DocumentEditor::lastPriceColumnTitle() const {
    const bool sales = isSalesSideKind(document_.kind);
    if (document_.partner_id) return sales ? "آخر بيع للعميل" : "آخر شراء من المورّد";
    if (sales) return std::nullopt;
    return "آخر سعر شراء";
}

std::string DocumentEditor::lastPriceText(std::size_t index) {
    if (index >= document_.lines.size()) return "—";
    return lastPriceTextOf(document_.lines[index]);
}

std::string DocumentEditor::lastPriceTextOf(const DocumentLine& l) {
    // The lambda dereferences the document's partner, so it may run only while one is set. The
    // prices found belong to that partner, which is why the import and the return call
    // forgetLastPrices() when they replace it.
    return lines_.lastPriceTextOf(l, document_, [&](const std::vector<std::int64_t>& missing) {
        return lastPartnerItemPrices(gateway(), missing, *document_.partner_id, !isSalesSideKind(document_.kind));
    });
}

// ---- Totals ----------------------------------------------------------------------------------------------

bool DocumentEditor::paymentApplies() const { return totals_.paymentApplies(); }

EditorTotals DocumentEditor::totals() const { return totals_.totals(); }

std::vector<TotalsTile> DocumentEditor::totalsBarTiles() const { return totals_.totalsBarTiles(); }

std::vector<TotalsTile> DocumentEditor::totalsBarTiles(const EditorTotals& totals) const { return totals_.totalsBarTiles(totals); }

std::string DocumentEditor::infoNote() const { return totals_.infoNote(); }

void DocumentEditor::roundDocumentTotal() { totals_.roundDocumentTotal(); }






// ---- Keys ------------------------------------------------------------------------------------------------

std::vector<std::pair<ShortcutActivator, EditorShortcut>> DocumentEditor::editorShortcuts() const {
    std::vector<std::pair<ShortcutActivator, EditorShortcut>> out;
    // A setting that cannot be parsed as a shortcut leaves that key out of the list instead of
    // failing; F2 and F3 apply where nothing is set.
    if (auto k = parseShortcut(setting("pos.key_qty"), "f2")) out.emplace_back(*k, EditorShortcut::lineQuantity);
    if (auto k = parseShortcut(setting("pos.key_price"), "f3")) out.emplace_back(*k, EditorShortcut::linePrice);
    return out;
}

void DocumentEditor::editLastLineQuantity() { editLastLine(true); }
void DocumentEditor::editLastLinePrice() { editLastLine(false); }

void DocumentEditor::editLastLine(bool quantity) {
    std::optional<std::size_t> last;
    // Scans forward and keeps overwriting, so the last line with an item and a quantity other than
    // 0 wins; empty lines at the end are passed over.
    for (std::size_t i = 0; i < document_.lines.size(); ++i)
        if (document_.lines[i].item_id && document_.lines[i].qty != 0) last = i;
    if (!last) {
        host_.toast(std::string(kNoItemLines), true);
        return;
    }
    // A copy, so the name and figures for the dialog stay valid whatever happens to the list while
    // the user types.
    const DocumentLine line = document_.lines[*last];
    const ItemStockInfo info = loadItemStockInfo(gateway(), *line.item_id, document_.warehouse_id, context_.warehouses);
    if (!host_.shown()) return;
    const auto value = host_.askLineValue((quantity ? "كمية " : "سعر ") + line.item_name, quantity ? line.qty : line.price, info);
    if (!value) return;
    if (quantity) {
        // Zero or less becomes 1, so this shortcut cannot empty a line: 0 gives 1, while 2.5 stays
        // 2.5.
        document_.lines[*last].qty = *value > 0 ? *value : 1;
        syncGiftFor(document_, *last, lines_.itemCache());
    } else if (linePriceGate) {
        // Where a gate is set, this method does not write the price itself but hands it the line
        // and the typed value. A false answer ends the edit before touch(), so the document is not
        // marked dirty.
        if (!linePriceGate(document_.lines[*last], *value)) return;
    } else {
        document_.lines[*last].price = *value;
    }
    touch();
    syncLineEditors();
}

// ---- Imports and returns ---------------------------------------------------------------------------------

Rows DocumentEditor::importableDocuments() {
    return listImportableOpenDocuments(gateway(), importableKindsFor(document_.kind), document_.partner_id);
}

// Appends the source's lines to those already here. The partner, source link and party name are
// replaced, so after a second import they are those of the later source, even if it has no
// partner.
void DocumentEditor::importLinesFromDocument(std::int64_t sourceId, const std::string& partyLabel,
                                             const std::string& sourceNumber) {
    const auto source = documents().loadTradeDocument(sourceId);
    if (!source || !host_.shown()) return;
    std::vector<std::int64_t> ids;
    for (const auto& l : source->lines)
        if (l.item_id) ids.push_back(*l.item_id);
    for (auto& [id, item] : items().getItemsByIds(ids)) lines_.itemCache()[id] = item;
    // Must be taken before the loop, since afterwards it could not be told whether the imported
    // lines stand alone.
    const bool wasEmpty = document_.lines.empty();
    int taken = 0;
    for (const DocumentLine& s : source->lines) {
        // Lines without an item or quantity are left behind and not counted, so the closing
        // message gives the number really taken, which may be below that of the source.
        if (!s.item_id || s.qty == 0) continue;
        DocumentLine l;
        l.item_id = s.item_id;
        l.item_code = s.item_code;
        l.item_name = s.item_name;
        l.qty = s.qty;
        l.unit_name = s.unit_name;
        l.unit_factor = s.unit_factor;
        l.price = s.price;
        l.discount_rate = s.discount_rate;
        // The quantity is copied unchanged, so a line's discount amount stays what the customer was quoted.
        l.discount_value = s.discount_value;
        l.tax_rate = s.tax_rate;
        l.tax2_rate = s.tax2_rate;
        l.note = s.note;
        l.vat_exempt_code = s.vat_exempt_code;  // a quoted export stays one on its invoice
        // The source's cost is not carried over; syncLineEditors() below has missing costs looked
        // up for this document's own warehouse.
        l.cost = 0;
        document_.lines.push_back(std::move(l));
        ++taken;
    }
    // The quotation's own discount on its total comes with it when its lines are all the document has.
    if (wasEmpty && taken > 0 && (source->discount_rate > 0 || source->discount_value > 0)) {
        document_.discount_rate = source->discount_rate;
        document_.discount_value = source->discount_value;
        discountAsAmount_ = source->discount_value > 0;
        texts_.showDiscount(plainNumber(source->discount_rate), plainNumber(source->discount_value));
    }
    document_.partner_id = source->partner_id;
    document_.source_doc_id = sourceId;
    partner_.showName(partyLabel);
    lines_.forgetLastPrices();
    touch();
    syncLineEditors();
    loadPartnerBalance();
    host_.toast("استُورد " + countText(static_cast<std::int64_t>(taken), kLinesNoun) + " من " + sourceNumber, false);
}

// A return has its lines replaced by the chosen ones, and other kinds get them added to what they
// hold. In both cases the source's method, partner and link are taken over.
void DocumentEditor::copyLinesFromSelection(const ReturnSourceChoice& choice) {
    if (!host_.shown()) return;
    const bool isReturn = isReturnKind(document_.kind);
    std::vector<DocumentLine> chosen = choice.lines;
    double sourceShare = 0;
    if (isReturn) {
        // The return's lines keep their discounts and take their share of the source's discount, so a
        // refund never exceeds what was paid for those goods.
        TradeDocument built = returnDocumentFromChoice(gateway(), choice, document_.kind);
        chosen = built.lines;
        sourceShare = built.discount_value;
        // Picking another source starts the return afresh; lines left from an earlier pick would
        // be refunded under the wrong invoice.
        document_.lines.clear();
        document_.buyer_name = built.buyer_name;
        document_.buyer_phone = built.buyer_phone;
    }
    std::vector<std::int64_t> ids;
    for (const auto& l : chosen)
        if (l.item_id) ids.push_back(*l.item_id);
    for (auto& [id, item] : items().getItemsByIds(ids)) lines_.itemCache()[id] = item;
    for (DocumentLine l : chosen) {
        // With tax off the copied rates are dropped, so the lines agree with the switch and not
        // with the source.
        if (!taxOn_) {
            l.tax_rate = 0;
            l.tax2_rate = 0;
        }
        l.cost = 0;
        document_.lines.push_back(std::move(l));
    }
    if (isReturn) {
        document_.discount_rate = 0;
        // The source's share is held as an amount and the rate is zeroed beside it, so the
        // discount is not counted twice. A kind that is no return keeps the discount it had.
        document_.discount_value = roundToHalalas(sourceShare);
        discountAsAmount_ = document_.discount_value > 0;
        texts_.showDiscount("0", plainNumber(document_.discount_value));
    }
    // The return takes the source's method, party and link.
    document_.payment_method = choice.payment_method.empty() ? "cash" : choice.payment_method;
    document_.partner_id = choice.partner_id;
    document_.source_doc_id = choice.source_id;
    // The refund is the amount due as the save stores it (the return's share of its source's figures).
    texts_.showPaid(document_.payment_method == "credit" ? "0" : plainNumber(totals().net));
    // Set before touch(), which then keeps the refund equal to the net while lines are edited;
    // setPaidText() ends this. For other kinds the amount stays as just shown.
    paidFollowsNet_ = isReturn;
    partner_.showName(choice.partner_name);
    // On a return, a note that begins with this phrase came from an earlier pick and is replaced,
    // so picking twice does not pile them up; rfind with position 0 tests just the beginning. Any
    // other text is kept and the new note is put after it, as in "text · note".
    const std::string note = "مرتجع من فاتورة " + choice.doc_no;
    const std::string current = trimmed(texts_.notes());
    if (current.empty() || (isReturn && current.rfind("مرتجع من فاتورة", 0) == 0)) texts_.showNotes(note);
    else texts_.showNotes(texts_.notes() + " · " + note);
    lines_.forgetLastPrices();
    touch();
    syncLineEditors();
    loadPartnerBalance();
    host_.toast("أُدرج " + countText(static_cast<std::int64_t>(choice.lines.size()), kLinesNoun) + " من الفاتورة " + choice.doc_no, false);
}

// ---- Saving ----------------------------------------------------------------------------------------------

std::optional<std::int64_t> DocumentEditor::saveDocumentFromEditor(bool asDraft) { return save_.saveDocumentFromEditor(asDraft); }

// The kind is copied out first because document_ is about to be replaced. The helpers are cleared
// before initEditorDefaults(), which sets paidFollowsNet_ again for returns; clearing that flag
// later would undo it. dirty_ comes last, so filling in defaults does not make the new document
// look edited.
void DocumentEditor::resetForNextDocument() {
    const std::string kind = document_.kind;
    document_ = newTradeDocument(kind);
    lines_.clearEditors();
    partner_.clearForNextDocument();
    lines_.forgetLastPrices();
    journalNumber_.clear();
    texts_.clearForNextDocument();
    discountAsAmount_ = false;
    paidFollowsNet_ = false;
    // The distribution belonged to the saved document and its total.
    choices_.clearCostSplit();
    initEditorDefaults();
    loadDocumentNumberPreview();
    dirty_ = false;
}

}  // namespace tesvar
