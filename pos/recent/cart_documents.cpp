/*
 * Turns the state of the cashier screen into a trade document without a sale. One shared builder
 * copies the lines and works out the buyer, the discount and the rounding; the quote and the
 * preview then set their own kind and the fields in which they differ. The quote goes to the
 * document service and the cart is reset only after that save has returned. The preview goes with
 * a print context to the print data builder, which gathers from the gateway what a saved
 * document's printout would name.
 */
#include "pos/recent/cart_documents.h"

#include "access/settings/settings_store.h"
#include "accounting/currencies/currencies.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/media/media_store.h"
#include "inventory/catalogue/item_service.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/checkout/checkout_figures.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoicing_policy.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

namespace {

TradeDocument documentFromCart(const CashierScreenState& state) {
    TradeDocument d;
    d.lines = state.lines();
    d.payment_method = "cash";
    if (const auto& c = state.customer()) d.partner_id = c->id;
    if (state.isWalkIn()) {
        d.buyer_name = std::string(utf8::trim(state.walkInName()));
        d.buyer_phone = std::string(utf8::trim(state.walkInMobile()));
    }
    // Computed from the lines already copied into the document, so the discount share and the
    // charge belong to exactly these lines.
    const CartFigures f =
        computeCartFigures(d.lines, state.discountIsAmount(), state.discountValue(), state.roundingAdjustment());
    d.discount_value = f.discountShareBeforeTax;
    // A rounding of 0.25 takes the extra charge from the figures; one of -0.25 or 0 leaves the
    // charge at 0.
    d.extra_value = state.roundingAdjustment() > 0 ? f.extraValue : 0;
    d.warehouse_id = state.saleWarehouse();
    d.cost_center_id = state.costCenter();
    d.price_level = state.priceLevel();
    if (const auto& note = state.orderNote(); note && !note->empty()) d.notes = note;
    d.doc_date = todayIsoDate();
    return d;
}

std::string withoutPostingPrefix(std::string text) {
    static constexpr std::string_view prefix = "PostingError: ";
    // Removes the prefix wherever it stands, not just at the start: "PostingError: PostingError:
    // x" becomes "x". Each pass shortens the text, so the loop ends.
    for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
}

// The table name is joined into the SQL because a name cannot be bound as a parameter, so callers
// must pass fixed names, as the two below do. No id or no such row gives an empty name.
std::string nameById(DataGateway& gateway, const char* table, std::optional<std::int64_t> id) {
    if (!id) return {};
    const Rows rows = gateway.query(std::string("SELECT name FROM ") + table + " WHERE id = ?", {*id});
    return rows.empty() ? std::string() : rows.front().text("name");
}

}  // namespace

TradeDocument quoteFromCart(const CashierScreenState& state) {
    TradeDocument d = documentFromCart(state);
    d.kind = "quote";
    d.shift_id = state.openShiftId();
    return d;
}

TradeDocument previewFromCart(const CashierScreenState& state, std::optional<std::int64_t> branchId) {
    TradeDocument d = documentFromCart(state);
    d.kind = "sale";
    d.doc_no = tr("معاينة");
    d.branch_id = branchId;
    return d;
}

std::string quoteSavedText(const std::string& docNo) { return "حُفظ عرض السعر رقم " + docNo; }
std::string quotePrintQuestion(const std::string& docNo) { return "هل تريد طباعة عرض السعر رقم " + docNo + "؟"; }

SavedQuote saveCartAsQuote(CashierScreenState& state, EInvoiceQueue* queue) {
    if (!state.hasLines()) throw ValidationError(std::string(kEmptyCart));
    state.setBusy(true);
    SavedQuote saved;
    try {
        TradeDocument quote = quoteFromCart(state);
        DocumentService documents(state.setup().gateway, state.context(), queue);
        saved.id = documents.saveTradeDocument(quote, state.setup().userId);
        // Read after the save: the quote built from the cart carries no number until the service
        // has numbered it.
        saved.docNo = quote.doc_no;
    } catch (...) {
        // The text is taken inside the handler, while the exception is still the current one.
        // Whatever type was thrown leaves as a ValidationError, and busy is cleared first so the
        // screen can be used again with its cart intact.
        const std::string text = withoutPostingPrefix(currentErrorText());
        state.setBusy(false);
        throw ValidationError(text);
    }
    state.resetAfterQuote();
    return saved;
}

DocumentPrintData buildUnsavedPrintData(const PrintContext& context, const TradeDocument& document) {
    if (!context.gateway) throw DbException(kNoDatabaseMessage);
    DataGateway& gateway = *context.gateway;
    DocumentPrintData data;
    data.document = document;
    // An empty settings object stands in for a missing one, so the reference taken next is valid
    // for as long as the print data holds it.
    data.settings = context.ledger.settings ? context.ledger.settings : std::make_shared<LedgerSettings>();
    const LedgerSettings& settings = *data.settings;
    if (document.partner_id) {
        const Rows rows = gateway.query("SELECT * FROM partners WHERE id = ?", {*document.partner_id});
        if (!rows.empty()) {
            const Row& r = rows.front();
            // NULL columns get no entry in the party map, so a lookup there finds nothing rather
            // than an empty text.
            for (std::size_t i = 0; i < r.size(); ++i)
                if (!r[i].isNull()) data.party[r.columns()[i]] = r[i].toText();
        }
    }
    // Has to follow the copy of the partner row, since the typed buyer is laid over those values.
    applyWalkInBuyer(data.party, data.document);
    if (getFlagSetting(settings, "print.show_rate")) {
        // The rate is looked up for the document's own date; when none is found, the code and rate
        // keep their defaults.
        if (auto currency = loadDisplayCurrency(gateway, settings, document.doc_date)) {
            data.displayCurrencyCode = currency->code;
            data.displayCurrencyRate = currency->rate;
        }
    }
    const auto logoSetting = settings.find("company.logo");
    if (auto logo = loadPrintLogoPath(&gateway, context.location, getFlagSetting(settings, "print.show_logo"),
                                      logoSetting == settings.end() ? std::string() : logoSetting->second))
        data.logoPath = logo->string();
    data.warehouseName = nameById(gateway, "warehouses", document.warehouse_id);
    data.branchName = nameById(gateway, "branches", document.branch_id);
    data.userName = context.signedInFullName.value_or("");
    data.itemDescriptions = loadItemDescriptions(&gateway, document);
    data.einvoicingPhase = EInvoicingPolicy(&gateway, settings).currentZatcaPhase();
    return data;
}

}  // namespace tesvar
