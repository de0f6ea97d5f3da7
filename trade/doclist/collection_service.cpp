/*
 * Works out what is still owed on posted credit invoices and books payments against them. Invoice
 * reads share one SELECT, whose rows carry the sums already collected and returned. For registered
 * partners the list also caps each remainder by the partner's account balance, and the lookup of a
 * single invoice goes through that list so that both agree. Collecting repeats the lookup inside a
 * transaction, checks the amount, posts a cash voucher and then stores a collection row linked to
 * it. The next read counts that row as collected.
 */
#include "trade/doclist/collection_service.h"

#include <map>
#include <set>

#include "accounting/journals/journal_service.h"
#include "accounting/ledger/account_service.h"
#include "accounting/posting/posting_engine.h"
#include "accounting/posting/trade_document.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

std::string collectionTrimmedCopy(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// The inner join counts a collection only while its journal exists, so removing the journal makes
// the amount due again. For a return the unpaid part counts, and its kind is built from the
// invoice's: "sale" looks for "sale_return". The text ends in WHERE, so a caller must add a
// condition.
constexpr std::string_view kCreditRowSql =
    "SELECT i.id, i.doc_no, i.doc_date, i.created_at, i.buyer_name, i.buyer_phone, i.net_total, i.paid_amount, "
    "i.partner_id, i.status, i.kind, i.rate, p.account_id, p.name AS partner_name, p.mobile AS partner_mobile, "
    "COALESCE((SELECT SUM(c.amount) FROM invoice_collections c JOIN journals j ON j.id = c.journal_id "
    "WHERE c.invoice_id = i.id), 0) AS collected, "
    "COALESCE((SELECT SUM(r.net_total - r.paid_amount) FROM invoices r WHERE r.source_doc_id = i.id "
    "AND r.kind = i.kind || '_return' AND r.is_posted = 1), 0) AS returned "
    "FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id WHERE ";

// An invoice of 230 with 30 paid at once, 50 collected and 20 returned on credit leaves 130. The
// result can fall below zero; callers drop such rows through exceedsAmount.
double outstanding(const Row& r) {
    return r.number("net_total") - r.number("paid_amount") - r.number("collected") -
           r.number("returned");
}

bool walkInRow(const Row& r) { return !collectionTrimmedCopy(r.text("buyer_name")).empty() || !collectionTrimmedCopy(r.text("buyer_phone")).empty(); }

}  // namespace

std::int64_t CreditInvoice::id() const { return row.integer("id"); }

// A missing, zero or negative rate counts as 1, which also keeps the division in
// listCreditInvoices away from zero.
double CreditInvoice::rate() const {
    const double r = row.number("rate");
    return r > 0 ? r : 1;
}

// The buyer written on the invoice comes before the partner: name and phone are joined by a dot,
// and the partner's name is used when both are blank.
std::string CreditInvoice::party() const {
    std::string out;
    for (const auto& t : {collectionTrimmedCopy(row.text("buyer_name")), collectionTrimmedCopy(row.text("buyer_phone"))})
        if (!t.empty()) out += (out.empty() ? "" : " · ") + t;
    return out.empty() ? row.text("partner_name") : out;
}

std::string CreditInvoice::phone() const {
    const std::string buyer = collectionTrimmedCopy(row.text("buyer_phone"));
    return buyer.empty() ? collectionTrimmedCopy(row.text("partner_mobile")) : buyer;
}

CollectionService::CollectionService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

// The condition is pasted into the statement as it stands, so values belong in args, in the order
// of their question marks.
Rows CollectionService::creditRows(std::string_view where, const Args& args) {
    return gateway_->query(std::string(kCreditRowSql) + std::string(where), args);
}

// The sign follows the side, so that a positive figure means money still owed: by the customer for
// sales, to the supplier for purchases. An account without lines gives 0.
double CollectionService::accountBalance(std::int64_t accountId, bool purchase) {
    const Rows r = gateway_->query(std::string("SELECT COALESCE(SUM(") + (purchase ? "credit - debit" : "debit - credit") +
                                       "), 0) AS b FROM journal_lines WHERE account_id = ?",
                                   {accountId});
    return r.empty() ? 0 : r.front().number("b");
}

std::vector<CreditInvoice> CollectionService::listCreditInvoices(bool purchases, std::string_view search,
                                                                 std::optional<std::int64_t> partnerAccountId,
                                                                 std::string_view scope) {
    // This first filter looks at the credit part at the time of saving; collections and returns
    // are taken off later, in outstanding().
    std::string where = "i.kind = ? AND i.is_posted = 1 AND p.account_id IS NOT NULL AND " +
                        sqlRoundedAmount("i.net_total - i.paid_amount") + " > 0";
    Args args{std::string(purchases ? "purchase" : "sale")};
    if (partnerAccountId) {
        where += " AND p.account_id = ?";
        args.emplace_back(*partnerAccountId);
    }
    const std::string hasBuyer = "(COALESCE(i.buyer_name, '') <> '' OR COALESCE(i.buyer_phone, '') <> '')";
    // Any scope other than these two words lists both groups.
    if (scope == "walkin") where += " AND " + hasBuyer;
    else if (scope == "registered") where += " AND NOT " + hasBuyer;
    const std::string text = collectionTrimmedCopy(search);
    if (!text.empty()) {
        where += " AND (i.doc_no LIKE ? OR (CASE WHEN COALESCE(i.buyer_name, '') <> '' THEN i.buyer_name "
                 "WHEN COALESCE(i.buyer_phone, '') <> '' THEN i.buyer_phone ELSE p.name END) LIKE ? OR "
                 "(CASE WHEN COALESCE(i.buyer_phone, '') <> '' THEN i.buyer_phone ELSE p.mobile END) LIKE ?)";
        // The three marks stand for document number, party and phone. They come after the kind and
        // the optional account, so args must be filled in that same order.
        for (int k = 0; k < 3; ++k) args.emplace_back("%" + text + "%");
    }
    where += " ORDER BY i.doc_date DESC, i.id DESC";
    const Rows rows = creditRows(where, args);

    std::map<std::int64_t, double> balances;
    // Each account is entered once and then queried once, however many invoices it has. Walk-in
    // rows are left out because their remainder does not depend on the account's balance.
    for (const auto& r : rows)
        if (!walkInRow(r)) balances.try_emplace(r.integer("account_id"), 0);
    for (auto& [account, b] : balances) b = accountBalance(account, purchases);

    std::vector<CreditInvoice> out;
    for (const auto& r : rows) {
        CreditInvoice c{r, outstanding(r), std::nullopt, walkInRow(r)};
        if (!c.walkIn) {
            // The balance is in the base currency, the invoice in its own: compare through the rate.
            double& left = balances[r.integer("account_id")];
            const double rate = c.rate();
            // At a rate of 3.75 a remainder of 100 needs 375; if 300 is left, it becomes 300 /
            // 3.75 = 80. A balance already below zero gives a negative remainder, which is neither
            // deducted nor listed.
            if (left < c.remaining * rate) c.remaining = left / rate;
            if (c.remaining > 0) left -= c.remaining * rate;
        }
        if (exceedsAmount(c.remaining, 0)) out.push_back(std::move(c));
    }
    return out;
}

std::optional<CreditInvoice> CollectionService::creditInvoiceForCollection(std::int64_t invoiceId) {
    // Returns are excluded by kind, and an invoice whose partner has no account gives no result.
    const Rows rows = creditRows("i.id = ? AND i.kind IN ('sale', 'purchase') AND i.is_posted = 1", {invoiceId});
    if (rows.empty() || rows.front()["account_id"].isNull()) return std::nullopt;
    CreditInvoice c{rows.front(), outstanding(rows.front()), std::nullopt, walkInRow(rows.front())};
    if (!exceedsAmount(c.remaining, 0)) return std::nullopt;
    if (!c.walkIn) {
        const bool purchase = c.row.text("kind") == "purchase";
        const std::int64_t account = c.row.integer("account_id");
        c.balance = accountBalance(account, purchase);
        // Starting from 0 matters: if the list no longer holds the invoice, because newer ones
        // used up the balance, nothing is left to collect. The whole account is listed because the
        // share depends on the other invoices.
        c.remaining = 0;
        for (const auto& listed : listCreditInvoices(purchase, {}, account, "registered"))
            if (listed.id() == invoiceId) c.remaining = listed.remaining;
    }
    if (!exceedsAmount(c.remaining, 0)) return std::nullopt;
    return c;
}

std::optional<std::int64_t> CollectionService::collectionAccountFor(std::string_view method) {
    const bool bankLike = method == "card" || method == "transfer" || method == "check";
    AccountService accounts(gateway_, context_);
    // The default bank or cash account is preferred. Without one, the method's own account is
    // looked up, with the code from the settings as its fallback.
    if (auto a = bankLike ? accounts.defaultBankAccount() : accounts.defaultCashAccount(); a && a->id) return a->id;
    return PaymentAccountResolver(gateway_).paymentMethodAccountId(
        method, bankLike ? context_.settingOr("acc.bank", "1321") : context_.settingOr("acc.cash", "1311"));
}

std::int64_t CollectionService::collectInvoice(double amount, std::int64_t invoiceId, std::string_view method,
                                               std::optional<std::int64_t> shiftId, std::optional<std::int64_t> userId) {
    // The amount is in the invoice's currency. These two refusals need no data, so they come
    // before the transaction is opened.
    if (!exceedsAmount(amount, 0)) throw CollectionRefusal(std::string(kCollectNoAmount));
    if (method == "credit") throw CollectionRefusal(std::string(kCollectNotCredit));
    DataGateway& db = *gateway_;
    // The checks read the invoice inside the writing transaction (BEGIN IMMEDIATE on a file): a second
    // collection waits for the first and is checked against what it left.
    return db.transaction([&] {
        const auto c = creditInvoiceForCollection(invoiceId);
        if (!c) throw CollectionRefusal(std::string(kCollectNothingLeft));
        const bool purchase = c->row.text("kind") == "purchase";
        if (exceedsAmount(amount, c->remaining))
            throw CollectionRefusal("المبلغ أكبر من الباقي على الفاتورة (" + formatAmount(c->remaining) + ")");
        const double rate = c->rate();
        const double baseAmount = amount * rate;
        // The balance is set for registered partners only, so walk-in invoices skip this check. It
        // is in the base currency and is therefore compared with the converted amount.
        if (c->balance && exceedsAmount(baseAmount, *c->balance))
            throw CollectionRefusal(purchase ? "المبلغ أكبر من رصيد المورّد في حسابه (" + formatAmount(*c->balance) +
                                                   ") — لعلّه دُفع له بسندٍ عام"
                                             : "المبلغ أكبر من رصيد العميل في حسابه (" + formatAmount(*c->balance) +
                                                   ") — لعلّه سدّد بسندٍ عام");
        const auto account = collectionAccountFor(method);
        if (!account) throw CollectionRefusal(std::string(kCollectNoAccount));
        std::string description = "سداد " + documentKindTitle(purchase ? "purchase" : "sale") + " رقم " + c->row.text("doc_no");
        std::string buyer;
        // The buyer goes into the description because the partner account alone would not tell
        // walk-in customers apart.
        for (const auto& t : {collectionTrimmedCopy(c->row.text("buyer_name")), collectionTrimmedCopy(c->row.text("buyer_phone"))})
            if (!t.empty()) buyer += (buyer.empty() ? "" : " · ") + t;
        if (!buyer.empty()) description += " — " + buyer;
        const std::string today = todayIsoDate();
        JournalService journals(&db, context_);
        CashVoucherOptions options;
        options.shiftId = shiftId;
        // A voucher is booked in the base currency; the collection row keeps the invoice's own amount.
        const std::int64_t journal =
            journals.postCashVoucher(*account, today, description, !purchase, c->row.optionalInteger("partner_id"),
                                     fromHalalas(toHalalas(baseAmount)), c->row.integer("account_id"), userId, options);
        // This row needs the voucher's id, so it is written second, within the same transaction.
        // Its amount stays unconverted because outstanding() subtracts it from totals in the
        // invoice's currency.
        db.execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount, doc_date, created_at) VALUES (?, ?, ?, ?, ?)",
                   {invoiceId, journal, amount, today, nowIsoText()});
        return journal;
    });
}

}  // namespace tesvar
