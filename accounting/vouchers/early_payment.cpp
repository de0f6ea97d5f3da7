#include "accounting/vouchers/early_payment.h"

#include <algorithm>

#include "accounting/common/amounts.h"
#include "accounting/common/ledger_context.h"
#include "accounting/vouchers/invoice_settlement.h"
#include "database/gateway/data_gateway.h"
#include "core/dates/dates.h"

namespace tesvar {

double paymentTermDiscountRate(const PaymentTerm& term, std::int64_t elapsedDays) {
    double best = 0;
    for (const auto& tier : term.tiers)
        if (tier.within_days >= elapsedDays) best = std::max(best, tier.discount_rate);
    if (best != 0) return best;
    if (term.discount_rate > 0 && term.discount_days > 0 && term.discount_days >= elapsedDays) return term.discount_rate;
    return 0;
}

std::int64_t elapsedDaysSince(std::string_view invoiceDate, std::string_view today) {
    auto dayNumber = [](std::string_view text) -> std::optional<std::int64_t> {
        auto parsed = parseIsoDateTime(text.substr(0, std::min<std::size_t>(text.size(), 10)));
        if (!parsed) return std::nullopt;
        return daysFromCivil(parsed->year, parsed->month, parsed->day);
    };
    const auto now = dayNumber(today);
    const auto then = dayNumber(invoiceDate);
    if (!now || !then) return 0;
    std::int64_t days = *now - *then;
    // The invoice counts from its midnight and the current moment lies somewhere inside today, so a future
    // date is a part of a day short of the calendar difference.
    return days < 0 ? days + 1 : days;
}

PaymentTermService::PaymentTermService(DataGateway* gateway) : gateway_(&requireGateway(gateway)) {}

std::vector<PaymentTerm> PaymentTermService::listPaymentTerms() {
    std::vector<PaymentTerm> terms;
    for (const auto& r : gateway_->query("SELECT * FROM payment_terms ORDER BY days")) {
        PaymentTerm t;
        t.id = toIntOrZero(r["id"]);
        t.name = r.text("name");
        t.days = toIntOrZero(r["days"]);
        t.discount_rate = toDoubleOrZero(r["discount_rate"]);
        t.discount_days = toIntOrZero(r["discount_days"]);
        terms.push_back(std::move(t));
    }
    for (const auto& r : gateway_->query("SELECT * FROM payment_term_tiers ORDER BY within_days")) {
        const auto termId = toIntOrZero(r["term_id"]);
        for (auto& t : terms)
            if (t.id == termId)
                t.tiers.push_back({toIntOrZero(r["within_days"]), toDoubleOrZero(r["discount_rate"]), r.text("notes")});
    }
    return terms;
}

EarlyPaymentDiscount PaymentTermService::findEarlyPaymentDiscount(std::int64_t partnerId, double amount, bool purchase,
                                                                  std::string_view today) {
    EarlyPaymentDiscount result;
    auto partner = gateway_->query("SELECT account_id, payment_term_id FROM partners WHERE id = ?", {partnerId});
    if (partner.empty() || partner.front()["account_id"].isNull()) return result;
    const auto accountId = toIntOrZero(partner.front()["account_id"]);

    // What is still open after collections and returns: an invoice already settled by vouchers grants nothing.
    const Rows open = listCreditInvoices(*gateway_, purchase, accountId);
    const Row* oldest = nullptr;
    for (const auto& r : open) {
        if (toIntOrZero(r["partner_id"]) != partnerId) continue;
        if (!oldest || r.text("doc_date") < oldest->text("doc_date") ||
            (r.text("doc_date") == oldest->text("doc_date") && toIntOrZero(r["id"]) < toIntOrZero((*oldest)["id"])))
            oldest = &r;
    }
    if (!oldest) return result;
    result.invoiceNo = oldest->text("doc_no");

    const Value& termValue = partner.front()["payment_term_id"];
    if (termValue.isNull()) return result;
    const auto termId = toIntOrZero(termValue);
    std::optional<PaymentTerm> term;
    for (auto& t : listPaymentTerms())
        if (t.id == termId) term = std::move(t);
    if (!term) return result;

    const std::string now = today.empty() ? todayIsoDate() : std::string(today);
    result.elapsedDays = elapsedDaysSince(oldest->text("doc_date"), now);
    result.rate = paymentTermDiscountRate(*term, result.elapsedDays);
    result.discount = amount * result.rate / 100;
    return result;
}

}  // namespace tesvar
