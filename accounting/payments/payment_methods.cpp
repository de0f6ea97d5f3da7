/*
 * Keeps the account link and name of payment methods in payment_links, serves custom names from a
 * process-wide cache, and posts account transfers as journals. The table is the source and the
 * cache a copy swapped in whole, so a changed label reaches paymentMethodLabel only after
 * loadPaymentMethodLabels has run. savePaymentMethodLabel reloads by itself; savePaymentMethod and
 * writePaymentLink leave that to their callers. The service's writing methods test the user's
 * right before they touch the database, and a transfer runs through JournalService with a context
 * adapted for that one call.
 */
#include "accounting/payments/payment_methods.h"

#include <mutex>
#include <utility>

#include "accounting/common/amounts.h"
#include "accounting/journals/journal_service.h"
#include "accounting/ledger/account.h"
#include "accounting/posting/trade_document.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {

namespace {

// The keys must be in the form normalizePaymentMethod returns, because builtInPaymentMethodTitle
// compares them with its result. The size is part of the type declared in the header, so adding a
// method means changing both places.
constexpr std::array<BuiltInPaymentMethod, 5> kBuiltIn{{{"cash", "نقداً"},
                                                        {"card", "بطاقة"},
                                                        {"transfer", "تحويل مصرفي"},
                                                        {"check", "شيك"},
                                                        {"credit", "آجل"}}};

using LabelMap = std::map<std::string, std::string>;

// A function-local static is built on first use, so the cache also works when other static
// initialisers call it early.
std::mutex& labelsMutex() {
    static std::mutex m;
    return m;
}

// Returns a reference to the slot itself: read or assign it only while holding labelsMutex(). It
// starts as an empty map and not as null, so lookups before the first load simply find nothing.
std::shared_ptr<const LabelMap>& labelsSlot() {
    static std::shared_ptr<const LabelMap> slot = std::make_shared<const LabelMap>();
    return slot;
}

std::string textOf(const Value& v) { return v.isNull() ? std::string() : v.toText(); }

}  // namespace

const std::array<BuiltInPaymentMethod, 5>& builtInPaymentMethods() { return kBuiltIn; }

std::string builtInPaymentMethodTitle(std::string_view method) {
    const std::string key = normalizePaymentMethod(method);
    for (const auto& m : kBuiltIn)
        if (m.method == key) return std::string(m.title);
    return {};
}

void replacePaymentMethodLabels(LabelMap labels) {
    // Built before the lock is taken, so the allocation does not hold up readers. A reader that
    // already has the previous map keeps it alive through its own pointer.
    auto fresh = std::make_shared<const LabelMap>(std::move(labels));
    std::lock_guard lock(labelsMutex());
    labelsSlot() = std::move(fresh);
}

std::shared_ptr<const LabelMap> paymentMethodLabels() {
    std::lock_guard lock(labelsMutex());
    // The pointer is copied under the lock; the map behind it is const and not changed after
    // publication, so callers read it without locking.
    return labelsSlot();
}

// The swap is the last step: if the query throws, the previous labels stay in use. Rows count here
// whether or not they are active.
void loadPaymentMethodLabels(DataGateway& gateway) {
    LabelMap labels;
    for (const auto& row : gateway.query("SELECT method, label FROM payment_links")) {
        const std::string method = textOf(row["method"]);
        const std::string label = trimmed(textOf(row["label"]));
        // A label equal to the built-in title is no custom name: the method keeps showing its own title.
        if (label.empty() || label == builtInPaymentMethodTitle(method)) continue;
        labels[method] = label;
    }
    replacePaymentMethodLabels(std::move(labels));
}

std::string paymentMethodLabel(std::string_view method, std::string_view fallback) {
    // Holding the snapshot keeps the iterator below valid even if another thread replaces the
    // cache meanwhile.
    const auto labels = paymentMethodLabels();
    auto it = labels->find(normalizePaymentMethod(method));
    return it != labels->end() ? it->second : std::string(fallback);
}

// Overwrites account, label and active flag together, so pass a complete link: one with a default
// label would wipe the stored name. An empty account_id is written as NULL, which unlinks the
// method. ON CONFLICT needs a unique key on method.
void writePaymentLink(DataGateway& gateway, const PaymentMethodLink& link) {
    gateway.execute(
        "INSERT INTO payment_links (method, account_id, label, is_active) VALUES (?, ?, ?, ?) ON CONFLICT(method) DO "
        "UPDATE SET account_id = excluded.account_id, label = excluded.label, is_active = excluded.is_active",
        {link.method, link.account_id ? Value(*link.account_id) : Value(), link.label,
         static_cast<std::int64_t>(link.is_active ? 1 : 0)});
}

// gateway_ is not owned and must outlive the service. The check runs in the initialiser, so the
// methods use the pointer without testing it.
PaymentMethodService::PaymentMethodService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

void PaymentMethodService::requireSettingsRight() const {
    if (!context_.allowed("settings.edit")) throw ValidationError(std::string(kNoSettingsEditRight));
}

std::vector<PaymentMethodLink> PaymentMethodService::listPaymentMethods() {
    std::map<std::string, PaymentMethodLink> stored;
    // The LEFT JOIN keeps rows that have no account or whose account no longer exists; their code
    // and name then come back null and are read as empty text.
    for (const auto& row : gateway_->query(
             "SELECT p.method, p.account_id, p.label, p.is_active, a.code AS account_code, a.name AS account_name FROM "
             "payment_links p LEFT JOIN accounts a ON a.id = p.account_id")) {
        PaymentMethodLink link;
        link.method = textOf(row["method"]);
        link.account_id = toOptionalId(row["account_id"]);
        link.label = textOf(row["label"]);
        // A NULL flag counts as active; only a stored 0 switches the method off.
        link.is_active = row["is_active"].isNull() || row.integer("is_active") != 0;
        if (link.account_id) {
            link.account_code = textOf(row["account_code"]);
            link.account_name = textOf(row["account_name"]);
        }
        stored[link.method] = std::move(link);
    }
    std::vector<PaymentMethodLink> out;
    for (const auto& m : kBuiltIn) {
        auto it = stored.find(std::string(m.method));
        if (it != stored.end()) {
            out.push_back(it->second);
        } else {
            PaymentMethodLink link;
            link.method = std::string(m.method);
            link.label = std::string(m.title);
            out.push_back(std::move(link));
        }
    }
    return out;
}

// The label and active flag in the link are written too, so start from a link as listed and change
// only what should differ.
void PaymentMethodService::savePaymentMethod(const PaymentMethodLink& link) {
    requireSettingsRight();
    writePaymentLink(*gateway_, link);
    std::string details = link.method + ": ";
    // The audit text prefers the account code, then the id, then a dash: "card" with id 7 and no
    // code gives "card: 7", and unlinked gives "card: —".
    details += link.account_id ? (link.account_code.empty() ? std::to_string(*link.account_id) : link.account_code) : "—";
    context_.writeAudit("update", "payment_links", std::nullopt, details);
}

void PaymentMethodService::savePaymentMethodLabel(std::string_view method, std::string_view label) {
    requireSettingsRight();
    std::string stored = trimmed(label);
    if (stored.empty()) {
        // Blank input for "card" stores "بطاقة", which loadPaymentMethodLabels then skips as equal
        // to the built-in title. A key without a built-in title gets the key itself as its label.
        stored = builtInPaymentMethodTitle(method);
        if (stored.empty()) stored = std::string(method);
    }
    gateway_->execute(
        "INSERT INTO payment_links (method, label, is_active) VALUES (?, ?, 1) ON CONFLICT(method) DO UPDATE SET label = "
        "excluded.label",
        {method, stored});
    context_.writeAudit("update", "payment_links", std::nullopt, std::string(method) + ": " + stored);
    // Must follow the write, since the reload reads the new label back from the table.
    loadPaymentMethodLabels(*gateway_);
}

// Throws on the first rule broken: the account exists, has no sub-accounts, and is within the
// user's cash boxes.
void PaymentMethodService::checkTransferAccount(std::int64_t accountId) {
    auto rows = gateway_->query(
        "SELECT a.code, a.name, EXISTS (SELECT 1 FROM accounts c WHERE c.parent_id = a.id) AS has_children FROM accounts a "
        "WHERE a.id = ?",
        {accountId});
    if (rows.empty()) throw ValidationError(std::string(kTransferAccountMissing));
    const std::string shown = rows.front().text("code") + " - " + rows.front().text("name");
    // A parent account is a heading of the chart: money on it shows in no sub-account's ledger.
    if (rows.front().integer("has_children") != 0) throw ValidationError(std::string(kTransferOnParentAccount) + shown);
    const auto& allowed = context_.scopes.allowedCashBoxes;
    // An absent or empty set restricts nothing, and accounts whose code is not cash or bank pass
    // regardless. With {5, 9} allowed, account 12 is refused if it has a cash code and accepted
    // otherwise.
    if (allowed && !allowed->empty() && isCashOrBankAccountCode(rows.front().text("code")) && !allowed->count(accountId))
        throw ValidationError(std::string(kTransferOutsideCashBoxes) + shown);
}

std::int64_t PaymentMethodService::transferBetweenAccounts(const AccountTransfer& transfer,
                                                           std::optional<std::int64_t> userId) {
    if (!context_.allowed("vouchers.edit")) throw ValidationError(std::string(kNoVouchersEditRight));
    // Decided in halalas: an amount that rounds to nothing would post an empty journal.
    const Halalas amount = toHalalas(transfer.amount);
    // Has to come before the comparison below, which dereferences both ids.
    if (!transfer.fromAccountId || !transfer.toAccountId || amount <= 0)
        throw ValidationError(std::string(kTransferNeedsAccountsAndAmount));
    if (*transfer.fromAccountId == *transfer.toAccountId) throw ValidationError(std::string(kTransferToItself));

    // The journal service asks for journals.edit on every journal that is not a receipt or a payment; a
    // transfer is gated by vouchers.edit, tested above, so that is the right it is given here.
    LedgerContext journalContext = context_;
    // Captures its own copy of the permission function, so it does not depend on this service's
    // lifetime. Only journalContext is changed; context_ keeps answering "journals.edit" as
    // before. An empty function refuses every key.
    journalContext.hasPermission = [outer = context_.hasPermission](std::string_view key) {
        if (!outer) return false;
        return key == "journals.edit" ? outer("vouchers.edit") : outer(key);
    };
    JournalService journals(gateway_, std::move(journalContext));

    JournalVoucher voucher = initJournalVoucher();
    voucher.doc_no.clear();
    voucher.doc_date = transfer.date;
    voucher.description = transfer.description;
    voucher.source_type = "transfer";
    voucher.rate = 1;
    JournalVoucherLine to;
    to.account_id = *transfer.toAccountId;
    to.description = transfer.description;
    // Both lines take their amount from the same whole number of halalas, so debit and credit
    // match exactly: 12.5 becomes 1250 and then 12.50 on each side.
    to.debit = fromHalalas(amount);
    JournalVoucherLine from;
    from.account_id = *transfer.fromAccountId;
    from.description = transfer.description;
    from.credit = fromHalalas(amount);
    voucher.lines = {to, from};

    // The accounts are checked inside the journal's transaction, so no sub-account can appear between the
    // check and the write.
    return gateway_->transaction([&] {
        // A refusal throws out of the lambda before saveJournalVoucher is reached. The paying
        // account goes first, so its message is the one shown when both accounts fail.
        checkTransferAccount(*transfer.fromAccountId);
        checkTransferAccount(*transfer.toAccountId);
        return journals.saveJournalVoucher(voucher, userId);
    });
}

}  // namespace tesvar
