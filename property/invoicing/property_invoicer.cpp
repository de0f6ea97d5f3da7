/*
 * Turns property charges into credit sales, and finds or makes the service items and accounts they
 * need. createPropertyInvoice resolves each line's item through ensurePropertyItem, which in turn
 * gets the sales account from ensurePropertyAccount, then saves the document through
 * DocumentService. An invoice ready for the e-invoice queue is added to the caller's
 * PendingEInvoices or, without one, handed over at once. Items and accounts are found again by
 * code, so repeated calls reuse them.
 */
#include "property/invoicing/property_invoicer.h"

#include <cmath>

#include "accounting/posting/trade_document.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "einvoice/queue/zatca_queue.h"
#include "inventory/catalogue/item.h"
#include "inventory/catalogue/item_service.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

namespace {

struct ServiceItemSeed {
    const char* code;
    const char* name;
    const char* unit;
    // An account code, not an id: ensurePropertyItem resolves it, so an account that may not exist
    // yet needs a row in propertySeedAccounts.
    const char* salesAccount;
};

constexpr ServiceItemSeed kServiceItems[] = {
    {"PRP-RENT", "إيجار", "دفعة", "413"},
    {"PRP-SVC", "رسوم خدمات", "دفعة", "414"},
    {"PRP-MAINT", "أعمال صيانة", "خدمة", "414"},
    {"PRP-UTIL", "استهلاك مرافق", "فاتورة", "414"},
    {"PRP-ASSOC", "رسوم جمعية الملاك", "فترة", "414"},
};

// The ledger's view of the property user. The property service that calls in has already tested its own
// right; the built-in accounts, service items and the sale that carries a property charge are the module's
// own records, so those writes are granted here and nowhere else.
}  // namespace

LedgerContext propertyLedgerContext(const PropertyContext& context, std::vector<std::string> granted) {
    LedgerContext ledger;
    ledger.settings = std::make_shared<LedgerSettings>(context.settings->begin(), context.settings->end());
    // The lambda owns its copies of the check and the granted keys, so the ledger context may
    // outlive the property context. A granted key passes without asking the user's rights; with no
    // check set, only granted keys pass.
    ledger.hasPermission = [check = context.hasPermission, granted = std::move(granted)](std::string_view key) {
        for (const std::string& g : granted)
            if (g == key) return true;
        return check && check(key);
    };
    ledger.audit = context.audit;
    // The grants widen rights only: the user's data scopes still bind the ledger services.
    ledger.scopes = context.scopes;
    return ledger;
}

namespace {

LedgerContext ledgerFor(const PropertyContext& context, std::vector<std::string> granted) {
    return propertyLedgerContext(context, std::move(granted));
}

}  // namespace

void PendingEInvoices::handOver(const PropertyContext& context) noexcept {
    // Taken out before the first call, so a second handOver gives no id twice. A moved-from vector
    // has no guaranteed content, hence the clear. Without a queue the ids are simply forgotten.
    const std::vector<std::int64_t> ids = std::move(ids_);
    ids_.clear();
    if (!context.einvoice) return;
    for (const std::int64_t id : ids) {
        std::optional<std::string> failure;
        try {
            // The company's queue keeps its failures to itself on the plain hand-over; asked with the kind
            // (a property charge is always a sale), it says what failed, and the caller must learn that the
            // document was not prepared.
            if (auto* zatca = dynamic_cast<ZatcaQueue*>(context.einvoice.get()))
                failure = zatca->queueZatcaSubmission(id, "sale").failure;
            else
                context.einvoice->queueZatcaSubmission(id);
        } catch (const std::exception& e) {
            failure = std::string(e.what());
        } catch (...) {
            failure = std::string("unknown error");
        }
        // One refused invoice does not stop the loop: the ids after it are still tried.
        if (!failure || !context.einvoiceFailed) continue;
        // An exception from the callback must end here, since leaving a noexcept function would
        // terminate the program.
        try {
            context.einvoiceFailed(id, *failure);
        } catch (...) {
        }
    }
}

const std::vector<SeedAccount>& propertySeedAccounts() {
    static const std::vector<SeedAccount> seeds{
        {"413", "إيرادات الإيجارات", "41", "credit", "revenue"},
        {"414", "إيرادات خدمات الأملاك", "41", "credit", "revenue"},
        {"227", "تأمينات المستأجرين", "22", "credit", "liability"},
        {"512", "صيانة وإصلاح", "5", "debit", "expense"},
    };
    return seeds;
}

PropertyInvoicer::PropertyInvoicer(PropertyContext context) : context_(std::move(context)) {
    // Refuses a context without an open connection at construction, before any method starts work.
    requirePropertyGateway(context_);
}

std::int64_t PropertyInvoicer::ensurePropertyAccount(std::string_view code) {
    DataGateway& g = requirePropertyGateway(context_);
    AccountService accounts(&g, ledgerFor(context_, {"accounts.edit"}));
    try {
        return accounts.ensureSeededAccount(code, propertySeedAccounts());
    } catch (const DbException&) {
        // Another desk or device made the account at the same moment (its code is unique): use that one.
        const std::optional<Value> id = queryScalar(g, "SELECT id FROM accounts WHERE code = ?", {std::string(code)});
        // If the code is still absent, the failure was not a lost race and the original exception
        // goes on to the caller.
        if (id && !id->isNull()) return valueToIntOrZero(id);
        throw;
    }
}

std::int64_t PropertyInvoicer::ensurePropertyItem(std::string_view code) {
    DataGateway& g = requirePropertyGateway(context_);
    const std::optional<Value> found = queryScalar(g, "SELECT id FROM items WHERE code = ?", {std::string(code)});
    // An existing item wins as it stands; the seed table is consulted only for a missing code, so
    // an unlisted code is refused only when no such item exists.
    if (found && !found->isNull()) return valueToIntOrZero(found);
    const ServiceItemSeed* seed = nullptr;
    for (const ServiceItemSeed& s : kServiceItems)
        if (code == s.code) seed = &s;
    if (!seed) throw ValidationError("مادة خدمة غير معروفة: " + std::string(code));
    Item item;
    item.code = seed->code;
    item.name = seed->name;
    item.unit1 = seed->unit;
    item.item_type = "service";
    item.show_in_pos = false;  // invoiced from the leases, never from the till's tiles
    // The item carries no tax of its own: each invoice line sets its rate from the charge's
    // vatRate.
    item.tax_rate = 0;
    // The account comes first because the item stores its id.
    item.sales_account_id = ensurePropertyAccount(seed->salesAccount);
    InventoryContext inventory{.ledger = ledgerFor(context_, {"items.edit"}), .warehouses = std::nullopt};
    try {
        return ItemService(&g, inventory).saveItem(item);
    } catch (const std::exception&) {
        // Made by another desk or device meanwhile: that item serves.
        const std::optional<Value> id = queryScalar(g, "SELECT id FROM items WHERE code = ?", {std::string(code)});
        if (id && !id->isNull()) return valueToIntOrZero(id);
        throw;
    }
}

std::int64_t PropertyInvoicer::cashOrBankAccountId(std::string_view method) {
    DataGateway& g = requirePropertyGateway(context_);
    AccountService accounts(&g, ledgerFor(context_, {}));
    std::optional<Account> account;
    if (method == "cash") account = accounts.defaultCashAccount();
    // Reached by every method but cash, and by cash when the user has no default box. With
    // "transfer", for example, acc.bank is read and 1321 serves when it is unset.
    if (!account || !account->id)
        account = accounts.findAccountByCode(method == "cash" ? context_.settingOr("acc.cash", "1311")
                                                              : context_.settingOr("acc.bank", "1321"));
    if (!account || !account->id) throw ValidationError("حساب الصندوق/المصرف غير معرّف");
    // The box must be one the user may move money through, whoever called.
    if (context_.scopes.allowedCashBoxes && !context_.scopes.allowedCashBoxes->contains(*account->id))
        throw ValidationError("الصندوق أو المصرف خارج ما يُسمح لك به");
    return *account->id;
}

std::int64_t PropertyInvoicer::partnerAccountId(std::int64_t partnerId) {
    const std::optional<Value> id =
        queryScalar(requirePropertyGateway(context_), "SELECT account_id FROM partners WHERE id = ?", {partnerId});
    // A stored 0 counts as no account, like a null or a missing partner.
    if (!id || id->isNull() || valueToIntOrZero(id) == 0) throw ValidationError("لا حساب للجهة في تسفار — افتح بطاقتها");
    return valueToIntOrZero(id);
}

void PropertyInvoicer::ensurePropertyItems(const std::vector<std::string_view>& codes) {
    for (const std::string_view code : codes) ensurePropertyItem(code);
}

std::int64_t PropertyInvoicer::createPropertyInvoice(const std::vector<PropertyInvoiceLine>& lines, std::string_view notes,
                                                     std::int64_t partnerId, PendingEInvoices* pending) {
    DataGateway& g = requirePropertyGateway(context_);
    // The warehouse with the lowest id carries every property sale. On an empty table MIN yields
    // null, which the test below expects as 0.
    const std::int64_t warehouse = queryInt(g, "SELECT MIN(id) FROM warehouses");
    if (warehouse == 0) throw ValidationError("عرّف مستودعاً واحداً على الأقل في تسفار");

    TradeDocument document;
    for (const PropertyInvoiceLine& line : lines) {
        // Tested before rounding, so that NaN or infinity never reaches a price.
        if (!std::isfinite(line.amount) || !std::isfinite(line.vatRate))
            throw ValidationError("مبلغ غير صالح في الفاتورة");
        // Skipped before its item is looked up: rent of 1000 with services of 0 gives a one-line
        // invoice and does not create PRP-SVC.
        if (isZeroAmount(line.amount)) continue;
        DocumentLine l;
        l.item_id = ensurePropertyItem(line.itemCode);
        l.item_name = line.description;
        l.qty = 1;
        l.unit_name = "خدمة";
        l.unit_factor = 1;
        // The price stays before VAT, with the rate beside it as a percentage: 1000.004 at 15 is
        // saved as price 1000.00 and tax_rate 15.
        l.price = roundToHalalas(line.amount);
        l.tax_rate = line.vatRate;
        document.lines.push_back(std::move(l));
    }
    // Covers both an empty list and one whose lines were all skipped as zero.
    if (document.lines.empty()) throw ValidationError("لا مبلغ للفوترة");
    document.kind = "sale";
    document.doc_date = context_.clock.todayDate();
    document.partner_id = partnerId;
    document.warehouse_id = warehouse;
    // Credit with nothing paid leaves the whole total owed by the partner; collectRent later links
    // its receipts to the invoice.
    document.payment_method = "credit";
    document.paid_amount = 0;
    document.notes = std::string(notes);

    // The sale's edit right is granted, but the user's own warehouse scope still goes with the
    // save.
    InventoryContext inventory{.ledger = ledgerFor(context_, {documentEditPermission("sale")}),
                               .warehouses = context_.warehouses};
    // No queue here: the id is handed over once the caller's transaction has committed.
    DocumentService documents(&g, inventory);
    const std::int64_t id = documents.saveTradeDocument(document, context_.userId);
    const bool ready = documents.isReadyForEInvoice(id);
    // With a pending list, the caller must call handOver after its commit. Without one, the
    // hand-over happens right here, so such a call must not run inside an open transaction that
    // could still roll back.
    if (pending) {
        if (ready) pending->add(id);
    } else if (ready) {
        PendingEInvoices now;
        now.add(id);
        now.handOver(context_);
    }
    return id;
}

}  // namespace tesvar
