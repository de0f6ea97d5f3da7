/*
 * Converts a return's total, VAT, excise and discount into riyals as differences of running
 * totals: one query sums the earlier posted returns, then each sum is converted with and without
 * this return and the two results are subtracted.
 */
#include "accounting/posting/return_riyals.h"

#include "core/format/exact_amount.h"

namespace tesvar {

std::optional<ReturnRiyals> returnRiyals(DataGateway& gateway, std::int64_t sourceId, std::string_view kind, std::int64_t id,
                                         double rate, const ReturnTotals& own) {
    // Written as a negated test so that a NaN rate is turned away along with zero and negative
    // ones.
    if (rate == 1.0 || !(rate > 0)) return std::nullopt;
    const Rows before = gateway.query(
        "SELECT COALESCE(SUM(CASE WHEN rate = ? THEN 0 ELSE 1 END), 0) AS other, COALESCE(SUM(net_total), 0) AS t, "
        "COALESCE(SUM(tax_value), 0) AS v, COALESCE(SUM(tax2_value), 0) AS e, COALESCE(SUM(discount_value), 0) AS d FROM invoices "
        "WHERE source_doc_id = ? AND kind = ? AND id < ? AND is_posted = 1 AND COALESCE(status, '') <> 'draft'",
        {rate, sourceId, std::string(kind), id});
    if (before.empty() || before.front().integer("other") != 0) return std::nullopt;
    const Row& b = before.front();
    const ExactAmount exactRate = ExactAmount::of(rate);
    auto atRate = [&](Halalas h) { return (ExactAmount::whole(h) * exactRate / ExactAmount::whole(100)).halalas(); };
    auto part = [&](double earlier, double mine) -> std::optional<Halalas> {
        const Halalas was = toHalalas(earlier), is = was + toHalalas(mine);
        const auto after = atRate(is), prior = atRate(was);
        if (!after || !prior) return std::nullopt;
        // At rate 3.7, two returns of 0.01 come to 4 halalas for the first (3.7 rounded) and 7 for
        // both (7.4 rounded), so the second gives 3, not another 4.
        return *after - *prior;
    };
    const auto t = part(b.number("t"), own.total), v = part(b.number("v"), own.vat), e = part(b.number("e"), own.excise),
               d = part(b.number("d"), own.discount);
    if (!t || !v || !e || !d) return std::nullopt;
    return ReturnRiyals{*t, *v, *e, *d};
}

}  // namespace tesvar
