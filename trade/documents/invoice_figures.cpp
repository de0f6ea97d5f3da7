#include "trade/documents/invoice_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "core/format/exact_amount.h"
#include "core/format/money_split.h"
#include "core/format/money.h"
#include "core/format/utf8.h"

namespace tesvar {

namespace {

// Nearest whole number, halves away from zero (std::round's rule).
double nearestWhole(double x) { return std::round(x); }

// Riyals of a stored amount: the document's figures are in its own currency.
double inRiyals(double amount, double rate) { return amount * rate; }

}  // namespace

std::string halalasText(Halalas halalas) {
    const bool negative = halalas < 0;
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(halalas + 1)) + 1 : static_cast<std::uint64_t>(halalas);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s%llu.%02u", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100), static_cast<unsigned>(magnitude % 100));
    return buffer;
}

std::string percentText(double rate) { return halalasText(toHalalas(rate)); }

bool isZeroRate(double rate) {
    // A rate in percent, not money: one that shows as 0.00 % is zero-rated.
    constexpr double kShownZeroRate = 0.004;
    return !(rate > kShownZeroRate);
}

Halalas lineUnitPriceHalalas(double price, double qty, Halalas lineAmount, bool hasDiscount) {
    const Halalas base = toHalalas(price);
    if (!(qty > 0) || lineAmount <= 0) return base;
    const double start = hasDiscount ? static_cast<double>(base) : std::floor(100.0 * price + 1e-9);
    if (!std::isfinite(start)) return base;
    for (int step = 0; step < 100; ++step) {
        const double x = start + step;
        const double product = x * qty;
        const double whole = nearestWhole(product);
        if (std::fabs(product - whole) <= 1e-6 && whole >= static_cast<double>(lineAmount))
            return static_cast<Halalas>(x);
    }
    return base;
}

void balanceLineHalalas(const std::vector<double>& exactNets, std::vector<Halalas>& amounts, Halalas target,
                        const std::vector<double>& rowLags) {
    Halalas difference = target - std::accumulate(amounts.begin(), amounts.end(), Halalas{0});
    if (difference == 0) return;
    const int step = difference > 0 ? 1 : -1;
    // Pulls on a scale of a millionth of a halala: two nets that both end in half a halala pull the same,
    // whatever binary error their doubles carry.
    const auto onScale = [](double pull) { return std::round(pull * 1e6) / 1e6; };
    struct Candidate {
        std::size_t line;
        double pull;  // how far the exact net lies beyond the rounded amount, in the direction of the step
        double lag;   // how far the line's row lies behind its exact amount, in the direction of the step
    };
    std::vector<Candidate> candidates;
    for (std::size_t j = 0; j < amounts.size(); ++j) {
        const double pull = onScale((100.0 * exactNets[j] - static_cast<double>(amounts[j])) * step);
        const double lag = j < rowLags.size() ? onScale(rowLags[j] * step) : 0.0;
        if (amounts[j] > 0 && pull > 1e-9) candidates.push_back({j, pull, lag});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.pull != b.pull) return a.pull > b.pull;
        return a.lag > b.lag;
    });
    for (const Candidate& c : candidates) {
        if (difference == 0) break;
        amounts[c.line] += step;
        difference -= step;
    }
}

InvoiceFigures computeInvoiceFigures(const EInvoiceDocument& document, const std::vector<EInvoiceLine>& lines) {
    const double rate = document.rate > 0 && std::isfinite(document.rate) ? document.rate : 1.0;
    InvoiceFigures f;

    // Line nets and their groups by rate, in order of first appearance.
    std::vector<double> nets;
    std::vector<Halalas> amounts;
    std::vector<int> groupOf;
    std::vector<double> groupNet, groupExcise;
    std::vector<ExactAmount> exactGroupVat;  // the lines' taxes as written, summed without binary error
    for (const EInvoiceLine& line : lines) {
        const double net = inRiyals(line.total - line.tax_value - line.tax2_value, rate);
        nets.push_back(net);
        amounts.push_back(toHalalas(net));
        const std::string key = percentText(line.tax_rate);
        // Each exemption of a 0 % line is its own group: a zero-rated export and an exempt service are two
        // subtotals, each with its category and reason.
        std::string exempt(utf8::trim(line.vat_exempt_code));
        if (!isZeroRate(line.tax_rate)) exempt.clear();
        auto it = std::find_if(f.groups.begin(), f.groups.end(), [&](const auto& g) { return g.key == key && g.exemptCode == exempt; });
        if (it == f.groups.end()) {
            f.groups.push_back({.key = key, .exemptCode = exempt});
            groupNet.push_back(0);
            exactGroupVat.emplace_back();
            groupExcise.push_back(0);
            it = f.groups.end() - 1;
        }
        const auto g = static_cast<std::size_t>(it - f.groups.begin());
        it->rate = line.tax_rate;  // the last line of the group decides
        groupNet[g] += net;
        exactGroupVat[g] += ExactAmount::of(line.tax_value) * ExactAmount::of(rate);
        groupExcise[g] += inRiyals(line.tax2_value, rate);
        groupOf.push_back(static_cast<int>(g));
    }
    for (auto& g : f.groups) g.zeroRated = isZeroRate(g.rate);

    // The document discount, spread over the groups by their share of the lines.
    const double totalBefore = inRiyals(document.total_before, rate);
    const double discount = inRiyals(document.discount_value, rate);
    const double factor = totalBefore > 0 ? (totalBefore - discount) / totalBefore : 1.0;
    if (factor < 0.999999999) {
        for (std::size_t g = 0; g < f.groups.size(); ++g) {
            const Halalas a = toHalalas(groupNet[g] * (1.0 - factor));
            if (a > 0) f.groups[g].discount = a;
        }
    }
    for (const auto& g : f.groups) f.allowanceTotal += g.discount;

    f.excise = std::max<Halalas>(0, toHalalas(inRiyals(document.tax2_value, rate)));
    // The added amount less the halalas marked as a tax-inclusive price's rounding: those are no charge, the
    // payable declares them (at most the added amount, and no more than a riyal).
    const Halalas added = std::max<Halalas>(0, toHalalas(inRiyals(document.extra_value, rate)));
    const Halalas marked = std::clamp<Halalas>(toHalalas(inRiyals(document.rounding_value, rate)), 0, std::min<Halalas>(added, 100));
    f.extras = added - marked;
    f.chargeTotal = f.excise + f.extras;

    // The VAT is the document's own, rounded once as the printout and the journal round it; the groups
    // share it by their lines' exact taxes, so they add up to it and a halala two groups have the same claim
    // to goes to the earlier one, wherever the split is made again (the VAT return makes it from the rows).
    const Halalas documentVat = toHalalas(inRiyals(document.tax_value, rate));
    const std::vector<Halalas> shares = splitHalalas(exactGroupVat, documentVat);
    for (std::size_t g = 0; g < f.groups.size(); ++g) {
        f.groups[g].vat = shares[g];
        f.vatTotal += f.groups[g].vat;
    }
    if (lines.empty()) f.vatTotal = documentVat;

    // The buyer pays the stored net total, added charges and the marked rounding included; the lines take up
    // what the rounding of their own amounts left.
    f.payableTarget = toHalalas(inRiyals(document.net_total, rate));
    const Halalas lineTarget = f.payableTarget - marked + f.allowanceTotal - f.vatTotal - f.chargeTotal;
    // A tie between lines goes to the line whose rate's taxable row (its lines less its discount) lies furthest
    // behind the row's exact amount, so the rows the VAT return reads stay as near their exact amounts as the
    // halalas allow.
    std::vector<double> rowLags(lines.size(), 0.0);
    {
        std::vector<double> rowError(f.groups.size(), 0.0);
        for (std::size_t g = 0; g < f.groups.size(); ++g) rowError[g] = 100.0 * groupNet[g] * factor + static_cast<double>(f.groups[g].discount);
        for (std::size_t j = 0; j < lines.size(); ++j) rowError[static_cast<std::size_t>(groupOf[j])] -= static_cast<double>(amounts[j]);
        for (std::size_t j = 0; j < lines.size(); ++j) rowLags[j] = rowError[static_cast<std::size_t>(groupOf[j])];
    }
    balanceLineHalalas(nets, amounts, lineTarget, rowLags);

    f.lineTotal = std::accumulate(amounts.begin(), amounts.end(), Halalas{0});
    f.taxExclusive = f.lineTotal + f.chargeTotal - f.allowanceTotal;
    f.taxInclusive = f.taxExclusive + f.vatTotal;
    const Halalas rest = f.payableTarget - f.taxInclusive;
    if (rest >= 1 && rest <= 100) {
        f.rounding = rest;
        f.payable = f.payableTarget;
    } else {
        f.payable = f.taxInclusive;
    }

    if (lines.empty()) {
        f.groups.push_back({.key = percentText(0), .rate = 0, .zeroRated = true});
    }
    for (std::size_t j = 0; j < lines.size(); ++j) f.groups[groupOf[j]].lineSum += amounts[j];

    // Each line's excise is taxed in its own line's group (the VAT of that line was taken on it), the charge
    // split to the halala by the groups' exact excise; a document whose lines carry no excise of their own
    // books it with the first taxed group. The added charges, untaxed, go to a zero-rated group.
    if (f.excise > 0) {
        const double lineExcise = std::accumulate(groupExcise.begin(), groupExcise.end(), 0.0);
        std::vector<Halalas> shares(f.groups.size(), 0);
        if (toHalalas(lineExcise) > 0 && groupExcise.size() == f.groups.size()) {
            shares = splitHalalas(groupExcise, f.excise);
            // A total the lines cannot reach (a stored charge that differs from its lines) keeps the lines'
            // shares and puts the difference on the largest share.
            const Halalas sum = std::accumulate(shares.begin(), shares.end(), Halalas{0});
            if (sum != f.excise) {
                const auto largest = std::max_element(shares.begin(), shares.end()) - shares.begin();
                shares[static_cast<std::size_t>(largest)] += f.excise - sum;
            }
        } else {
            std::size_t first = 0;
            for (std::size_t g = 0; g < f.groups.size(); ++g)
                if (f.groups[g].rate > 0) {
                    first = g;
                    break;
                }
            shares[first] = f.excise;
        }
        for (std::size_t g = 0; g < f.groups.size(); ++g) {
            if (shares[g] == 0) continue;
            f.groups[g].excise = shares[g];
            f.groups[g].charges += shares[g];
            if (f.exciseGroup < 0) f.exciseGroup = static_cast<int>(g);
        }
    }
    if (f.extras > 0) {
        auto it = std::find_if(f.groups.begin(), f.groups.end(), [](const auto& g) { return g.zeroRated && g.exemptCode.empty(); });
        if (it == f.groups.end()) {
            f.groups.push_back({.key = percentText(0), .rate = 0, .zeroRated = true});
            it = f.groups.end() - 1;
        }
        f.extrasGroup = static_cast<int>(it - f.groups.begin());
        it->charges += f.extras;
    }
    for (auto& g : f.groups) g.taxable = g.lineSum + g.charges - g.discount;
    if (lines.empty()) {
        // Without lines the one group carries the whole document.
        f.groups[0].taxable = f.taxExclusive;
        f.groups[0].vat = f.vatTotal;
    }

    // Each line's VAT is its own exact VAT in riyals rounded once, before the document's discount as the
    // line's amount is (never the rounded amount taxed again: 524.77 at 15 % is 78.7155, where the line's
    // exact VAT is 78.7153). Without a document discount the lines of a group share the group's VAT by
    // those exact VATs, so a one-line invoice carries one VAT figure and the lines add up to their subtotal;
    // under a document discount or an excise charge the group's VAT is not that of its lines' amounts and each
    // line keeps its own.
    std::vector<Halalas> lineVat(lines.size(), 0);
    {
        const ExactAmount exactRate = ExactAmount::of(rate);
        const ExactAmount exactBefore = ExactAmount::of(document.total_before);
        const ExactAmount exactFactor = factor < 0.999999999 && exactBefore.valid() && !exactBefore.isZero()
                                            ? (exactBefore - ExactAmount::of(document.discount_value)) / exactBefore
                                            : ExactAmount::whole(1);
        std::vector<std::vector<std::size_t>> members(f.groups.size());
        std::vector<ExactAmount> exact(lines.size());
        for (std::size_t j = 0; j < lines.size(); ++j) {
            // The stored VAT is taken on the discounted amount with its excise; the line's own is on its
            // amount alone: VAT × net / (net × factor + excise).
            const ExactAmount vat = ExactAmount::of(lines[j].tax_value) * exactRate;
            const ExactAmount excise = ExactAmount::of(lines[j].tax2_value);
            const ExactAmount net = ExactAmount::of(lines[j].total) - ExactAmount::of(lines[j].tax_value) - excise;
            const ExactAmount base = net * exactFactor + excise;
            if (lines[j].tax2_value == 0 && !(factor < 0.999999999)) exact[j] = vat;
            else if (base.valid() && !base.isZero()) exact[j] = vat * net / base;
            else exact[j] = ExactAmount();
            if (groupOf[j] >= 0 && static_cast<std::size_t>(groupOf[j]) < members.size())
                members[static_cast<std::size_t>(groupOf[j])].push_back(j);
        }
        for (std::size_t g = 0; g < members.size(); ++g) {
            const bool shares = !(factor < 0.999999999) && f.groups[g].excise == 0;
            std::vector<ExactAmount> parts;
            for (std::size_t j : members[g]) parts.push_back(exact[j]);
            std::vector<Halalas> split;
            if (shares) split = splitHalalas(parts, f.groups[g].vat);
            for (std::size_t k = 0; k < members[g].size(); ++k) {
                const std::size_t j = members[g][k];
                if (shares) lineVat[j] = split[k];
                else if (const auto h = exact[j].halalas()) lineVat[j] = *h;
                else lineVat[j] = toHalalas(static_cast<double>(amounts[j]) / 100.0 * lines[j].tax_rate / 100.0);
            }
        }
    }

    for (std::size_t j = 0; j < lines.size(); ++j) {
        const EInvoiceLine& line = lines[j];
        InvoiceLineFigures lf;
        lf.amount = amounts[j];
        lf.rate = line.tax_rate;
        lf.zeroRated = isZeroRate(line.tax_rate);
        lf.hasDiscount = exceedsAmount(inRiyals(line.discount_value, rate), 0);
        lf.price = lineUnitPriceHalalas(inRiyals(line.price, rate), line.qty, lf.amount, lf.hasDiscount);
        // A line discounted in full still carries its allowance: quantity × price less a line amount of 0.
        if (line.qty > 0 && (lf.amount > 0 || (lf.amount == 0 && lf.hasDiscount))) {
            lf.allowance =
                static_cast<Halalas>(nearestWhole(line.qty * static_cast<double>(lf.price))) - lf.amount;
        }
        lf.vat = lineVat[j];
        lf.withVat = lf.amount + lf.vat;
        f.lines.push_back(lf);
    }
    return f;
}

}  // namespace tesvar
