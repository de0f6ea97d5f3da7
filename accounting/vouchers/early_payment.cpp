/*
 * Stores payment terms and turns a partner's term into a cash discount. Both discount lookups take
 * the same path: find the partner's oldest open invoice, load its term, count the days since the
 * invoice date, pick the rate for that many days and apply it to the amount. They differ in how an
 * open invoice is found and in whether the amount is capped by it. A lookup that stops early
 * returns what it has filled in so far, with the discount still 0. The writes check the right
 * first and then run in one transaction.
 */
#include "accounting/vouchers/early_payment.h"

#include <algorithm>

#include "accounting/common/amounts.h"
#include "accounting/common/ledger_context.h"
#include "accounting/vouchers/invoice_settlement.h"
#include "database/gateway/data_gateway.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

// The highest rate among the open tiers wins, whatever their order. With tiers of 10 days at 2 %
// and 30 days at 1 %, day 5 gives 2, day 20 gives 1, and day 31 falls through to the term's own
// rate. The last day of a tier still counts.
double cashDiscountRate(const PaymentTerm& term, std::int64_t elapsedDays) {
    double best = 0;
    for (const auto& tier : term.tiers)
        if (tier.within_days >= elapsedDays) best = std::max(best, tier.discount_rate);
    // An open tier with rate 0 is treated like no open tier, so the term's own rate can still
    // apply.
    if (best != 0) return best;
    // Discount days of 0 switch the term's own rate off, even for a payment on the invoice date.
    if (term.discount_rate > 0 && term.discount_days > 0 && term.discount_days >= elapsedDays) return term.discount_rate;
    return 0;
}

std::int64_t elapsedDaysSince(std::string_view invoiceDate, std::string_view today) {
    auto dayNumber = [](std::string_view text) -> std::optional<std::int64_t> {
        // Only the first ten characters are parsed, so a time after the date does not affect the
        // count.
        auto parsed = parseIsoDateTime(text.substr(0, std::min<std::size_t>(text.size(), 10)));
        if (!parsed) return std::nullopt;
        return daysFromCivil(parsed->year, parsed->month, parsed->day);
    };
    const auto now = dayNumber(today);
    const auto then = dayNumber(invoiceDate);
    // If either date is unreadable the result is 0 days, the same as a payment on the invoice
    // date.
    if (!now || !then) return 0;
    // Both values are running day numbers, so the difference holds across months: 2025-05-01 to
    // 2025-06-01 is 31.
    std::int64_t days = *now - *then;
    // The invoice counts from its midnight and the current moment lies somewhere inside today, so a future
    // date is a part of a day short of the calendar difference.
    return days < 0 ? days + 1 : days;
}

PaymentTermService::PaymentTermService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

std::int64_t PaymentTermService::savePaymentTerm(PaymentTerm& term) {
    if (!context_.allowed("settings.edit")) throw ValidationError(std::string(kNoSettingsEditRight));
    if (trimmed(term.name).empty()) throw ValidationError(std::string(kTermNameRequired));
    for (const auto& tier : term.tiers) {
        // Written as a negated range so that NaN is refused too: it fails both comparisons,
        // whereas a test for below 0 or above 100 would let it through.
        if (!(tier.discount_rate >= 0 && tier.discount_rate <= 100)) throw ValidationError(std::string(kTierRateOutOfRange));
        if (tier.within_days < 0) throw ValidationError(std::string(kTierDaysNegative));
    }
    const ValueMap row{{"name", term.name},
                       {"days", term.days},
                       {"discount_rate", term.discount_rate},
                       {"discount_days", term.discount_days}};
    // The term and its tiers are one unit: a failed tier write leaves the term as it was.
    const std::int64_t id = gateway_->transaction([&] {
        // Works on a copy of the id, so the caller's term is untouched while the transaction can
        // still fail. Id 0 marks a new term, which is inserted; any other id is updated.
        std::int64_t termId = term.id;
        if (termId != 0) {
            const auto st = buildUpdateStatement("payment_terms", row, "id = ?", {termId});
            gateway_->execute(st.sql, st.args);
        } else {
            const auto st = buildInsertStatement("payment_terms", row);
            termId = gateway_->execute(st.sql, st.args);
        }
        // The tiers are replaced as a whole. The delete has to stand before the inserts, or it
        // would remove the new rows as well; for a new term it finds nothing.
        std::vector<SqlStatement> batch{{"DELETE FROM payment_term_tiers WHERE term_id = ?", {termId}}};
        for (const auto& tier : term.tiers)
            batch.push_back({"INSERT INTO payment_term_tiers (term_id, within_days, discount_rate, notes) VALUES (?, ?, ?, ?)",
                             {termId, tier.within_days, tier.discount_rate,
                              tier.notes.empty() ? Value() : Value(tier.notes)}});
        gateway_->batch(batch);
        return termId;
    });
    // Set only once the transaction has returned. After a failed insert the id stays 0, so saving
    // again inserts the term instead of updating a row that was rolled back.
    term.id = id;
    return id;
}

std::optional<std::string> PaymentTermService::deletePaymentTerm(std::int64_t termId) {
    if (!context_.allowed("settings.edit")) throw ValidationError(std::string(kNoSettingsEditRight));
    // The count and the deletes run in one transaction. A term in use is reported through the
    // return value, not by an exception, and nothing is changed.
    return gateway_->transaction([&]() -> std::optional<std::string> {
        if (queryInt(*gateway_, "SELECT COUNT(*) FROM partners WHERE payment_term_id = ?", {termId}) > 0)
            return std::string(kTermInUse);
        // The tiers are removed before the term that their term_id points to.
        gateway_->batch({{"DELETE FROM payment_term_tiers WHERE term_id = ?", {termId}},
                         {"DELETE FROM payment_terms WHERE id = ?", {termId}}});
        return std::nullopt;
    });
}

EarlyPaymentDiscount PaymentTermService::suggestCashDiscount(std::int64_t customerId, double amount,
                                                             std::string_view today) {
    EarlyPaymentDiscount result;
    // The remainder is rounded before it is compared with 0, so a tiny leftover fraction does not
    // make an invoice count as open.
    const Rows rows = gateway_->query(
        "SELECT i.doc_no, i.doc_date, (i.net_total - i.paid_amount) AS remaining, p.payment_term_id FROM invoices i "
        "JOIN partners p ON p.id = i.partner_id WHERE i.partner_id = ? AND i.kind = 'sale' AND " +
            sqlRoundedAmount("i.net_total - i.paid_amount") + " > 0 ORDER BY i.doc_date LIMIT 1",
        {customerId});
    if (rows.empty()) return result;
    const Row& invoice = rows.front();
    // Filled in before the term is looked at, so the caller learns the invoice number even when
    // the partner has no term.
    result.invoiceNo = invoice.text("doc_no");
    if (invoice["payment_term_id"].isNull()) return result;
    const auto termId = invoice.integer("payment_term_id");
    std::optional<PaymentTerm> term;
    for (auto& t : loadPaymentTerms())
        if (t.id == termId) term = std::move(t);
    if (!term) return result;
    const std::string now = today.empty() ? todayIsoDate() : std::string(today);
    result.elapsedDays = elapsedDaysSince(invoice.text("doc_date"), now);
    result.rate = cashDiscountRate(*term, result.elapsedDays);
    // A receipt larger than the invoice earns the discount on the invoice only.
    const double base = std::min(amount, invoice.number("remaining"));
    // With 400 still owed, a receipt of 1000 at 2 % earns 8 and not 20. A negative base is raised
    // to 0, so the discount cannot turn negative.
    result.discount = std::max(base, 0.0) * result.rate / 100;
    return result;
}

std::vector<PaymentTerm> PaymentTermService::loadPaymentTerms() {
    std::vector<PaymentTerm> terms;
    for (const auto& r : gateway_->query("SELECT * FROM payment_terms ORDER BY days")) {
        PaymentTerm t;
        t.id = r.integer("id");
        t.name = r.text("name");
        t.days = r.integer("days");
        t.discount_rate = r.number("discount_rate");
        t.discount_days = r.integer("discount_days");
        terms.push_back(std::move(t));
    }
    // The tiers are read in one query sorted by within_days and handed to their terms in that
    // order, which leaves each term's list sorted. A tier whose term was not loaded is dropped.
    for (const auto& r : gateway_->query("SELECT * FROM payment_term_tiers ORDER BY within_days")) {
        const auto termId = r.integer("term_id");
        for (auto& t : terms)
            if (t.id == termId)
                t.tiers.push_back({r.integer("within_days"), r.number("discount_rate"), r.text("notes")});
    }
    return terms;
}

EarlyPaymentDiscount PaymentTermService::findEarlyPaymentDiscount(std::int64_t partnerId, double amount, bool purchase,
                                                                  std::string_view today) {
    EarlyPaymentDiscount result;
    auto partner = gateway_->query("SELECT account_id, payment_term_id FROM partners WHERE id = ?", {partnerId});
    // The open invoices are listed by account, so a partner without one gets an empty result.
    if (partner.empty() || partner.front()["account_id"].isNull()) return result;
    const auto accountId = partner.front().integer("account_id");

    // What is still open after collections and returns: an invoice already settled by vouchers grants nothing.
    const Rows open = listCreditInvoices(*gateway_, purchase, accountId);
    // Points into the list of open invoices, which must stay alive and unchanged until the last
    // use below.
    const Row* oldest = nullptr;
    for (const auto& r : open) {
        // The list is fetched by account, so rows that belong to a different partner are passed
        // over.
        if (r.integer("partner_id") != partnerId) continue;
        // Dates are compared as text, which gives calendar order for the yyyy-MM-dd form; on the
        // same date the lower id counts as older.
        if (!oldest || r.text("doc_date") < oldest->text("doc_date") ||
            (r.text("doc_date") == oldest->text("doc_date") && r.integer("id") < oldest->integer("id")))
            oldest = &r;
    }
    if (!oldest) return result;
    result.invoiceNo = oldest->text("doc_no");

    const Value& termValue = partner.front()["payment_term_id"];
    if (termValue.isNull()) return result;
    const auto termId = toIntOrZero(termValue);
    std::optional<PaymentTerm> term;
    for (auto& t : loadPaymentTerms())
        if (t.id == termId) term = std::move(t);
    if (!term) return result;

    const std::string now = today.empty() ? todayIsoDate() : std::string(today);
    result.elapsedDays = elapsedDaysSince(oldest->text("doc_date"), now);
    result.rate = cashDiscountRate(*term, result.elapsedDays);
    // Taken on the full amount, without the cap that suggestCashDiscount applies: 1000 at 2 %
    // gives 20 even when the oldest invoice has less open.
    result.discount = amount * result.rate / 100;
    return result;
}

}  // namespace tesvar
