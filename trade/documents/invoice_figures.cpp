#include "trade/documents/invoice_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "accounting/posting/document_figures.h"
#include "accounting/posting/exact_document_figures.h"
#include "core/format/exact_amount.h"
#include "core/format/money_split.h"
#include "core/format/money.h"
#include "core/format/utf8.h"

namespace tesvar {

namespace {

// Nearest whole number, halves away from zero (std::round's rule).
double nearestWhole(double x) { return std::round(x); }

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

namespace {

const ExactAmount& hundredth() {
    static const ExactAmount h = ExactAmount::whole(1) / ExactAmount::whole(100);
    return h;
}

// Two exact figures that differ by no more than the binary error of the double one of them was stored as.
bool sameStoredFigure(const ExactAmount& a, const ExactAmount& b) {
    const ExactAmount d = a - b;
    if (!d.valid()) return false;
    if (d.isZero()) return true;
    // Compared exactly: the double of a fraction with a very long denominator is only near its value.
    const ExactAmount tolerance = ExactAmount::of(std::max(std::fabs(b.toDouble()), 1.0) * 1e-13);
    const ExactAmount below = d - tolerance, above = d + tolerance;
    return below.valid() && above.valid() && !above.isNegative() && (below.isNegative() || below.isZero());
}

// a − b in the order of exact values: negative, zero or positive.
int compareExact(const ExactAmount& a, const ExactAmount& b) {
    const ExactAmount d = a - b;
    if (d.isZero()) return 0;
    return d.isNegative() ? -1 : 1;
}

// One line as exact figures in the document's currency. The stored total and taxes are doubles nearest to
// figures that may not end (a discount factor of 1 054.18 / 1 114.18 does not): their difference carries
// binary noise that would decide a half halala. The line's net is what was written instead, quantity × price
// less the line's discount, whenever the stored figures agree with it; likewise its VAT after the document's
// discount is its net × factor with its excise, at its rate, when the stored VAT is that.
struct ExactLine {
    ExactAmount net;       // before the document's discount
    ExactAmount vatAfter;  // the stored VAT: after the document's discount, on the net with its excise
    ExactAmount ownVat;    // the VAT of the net alone, before the document's discount
    ExactAmount excise;    // the stored excise
};

ExactLine exactLineOf(const EInvoiceLine& l, const ExactAmount& factor, double plainFactor) {
    ExactLine x;
    const ExactAmount tax = ExactAmount::of(l.tax_value);
    x.excise = ExactAmount::of(l.tax2_value);
    const ExactAmount stored = ExactAmount::of(l.total) - tax - x.excise;
    x.net = stored;
    if (l.qty != 0 || l.price != 0 || l.discount_value != 0) {
        const ExactAmount written = ExactAmount::of(l.qty) * ExactAmount::of(l.price) - ExactAmount::of(l.discount_value);
        if (written.valid() && sameStoredFigure(written, stored)) x.net = written;
    }
    const ExactAmount rate = ExactAmount::of(l.tax_rate) * hundredth();
    const ExactAmount base = x.net * factor + x.excise;
    const ExactAmount computed = base * rate;
    if (computed.valid() && sameStoredFigure(computed, tax)) {
        x.vatAfter = computed;
        // The VAT of the net alone: the same rate on the amount before the discount and without excise.
        x.ownVat = x.net * rate;
    } else {
        // A VAT declared on the line rather than taken at its rate: the stored figure shared back onto the
        // line's amount alone.
        x.vatAfter = tax;
        x.ownVat = ExactAmount::of(std::nan(""));
        if (base.valid() && !base.isZero()) x.ownVat = tax * x.net / base;
        else if (base.isZero()) x.ownVat = ExactAmount();
        if (!x.ownVat.valid()) {
            // Beyond the exact arithmetic (a factor with a long denominator): the same share in doubles.
            const double net = x.net.valid() ? x.net.toDouble() : l.total - l.tax_value - l.tax2_value;
            const double plainBase = base.valid() ? base.toDouble() : net * plainFactor + l.tax2_value;
            x.ownVat = plainBase != 0 ? ExactAmount::of(l.tax_value * net / plainBase) : ExactAmount();
        }
    }
    return x;
}

// balanceLineHalalas on exact nets (riyals) and exact row lags (halalas): a pull or a lag is compared on its
// exact value, so two lines that end in half a halala pull alike whatever their doubles. False when a figure
// left the exact arithmetic; nothing is moved then.
bool balanceExactLineHalalas(const std::vector<ExactAmount>& nets, std::vector<Halalas>& amounts, Halalas target,
                             const std::vector<ExactAmount>& rowLags, bool wholeDifference) {
    Halalas difference = target - std::accumulate(amounts.begin(), amounts.end(), Halalas{0});
    if (difference == 0) return true;
    const int step = difference > 0 ? 1 : -1;
    const ExactAmount direction = ExactAmount::whole(step);
    struct Candidate {
        std::size_t line;
        ExactAmount pull, lag;
    };
    // First the lines whose exact net lies beyond their amount in the step's direction. When those cannot take
    // the whole difference and the target is the document's own total (the discount, the VAT and the lines
    // each rounded alone can leave a halala that no line's own rounding holds), the other lines, those nearest
    // to the next halala first: the invoice's totals then add up to its payable with no rounding declared, as
    // its printout's do. A stored total its lines do not make is not reached: what is left shows as the
    // payable's rounding. Each line moves by one halala at most.
    std::vector<Candidate> toward, against;
    for (std::size_t j = 0; j < amounts.size(); ++j) {
        const ExactAmount pull = (nets[j] * ExactAmount::whole(100) - ExactAmount::whole(amounts[j])) * direction;
        const ExactAmount lag = rowLags[j] * direction;
        if (!pull.valid() || !lag.valid()) return false;
        if (amounts[j] <= 0) continue;
        (pull.toDouble() > 1e-9 ? toward : against).push_back({j, pull, lag});
    }
    const auto order = [](const Candidate& a, const Candidate& b) {
        if (const int c = compareExact(a.pull, b.pull); c != 0) return c > 0;
        if (const int c = compareExact(a.lag, b.lag); c != 0) return c > 0;
        return a.line < b.line;
    };
    std::sort(toward.begin(), toward.end(), order);
    std::sort(against.begin(), against.end(), order);
    if (!wholeDifference) against.clear();
    for (const std::vector<Candidate>* pass : {&toward, &against})
        for (const Candidate& c : *pass) {
            if (difference == 0) break;
            // Against its own rounding a line is not taken down to nothing.
            if (pass == &against && step < 0 && amounts[c.line] <= 1) continue;
            amounts[c.line] += step;
            difference -= step;
        }
    return true;
}

}  // namespace

InvoiceFigures computeInvoiceFigures(const EInvoiceDocument& document, const std::vector<EInvoiceLine>& lines) {
    const double rate = document.rate > 0 && std::isfinite(document.rate) ? document.rate : 1.0;
    const ExactAmount exactRate = ExactAmount::of(rate);
    InvoiceFigures f;

    // The document's discount factor, exactly: (total before − discount) / total before.
    const double factor = document.total_before > 0 ? (document.total_before - document.discount_value) / document.total_before : 1.0;
    const bool discounted = factor < 0.999999999;
    const ExactAmount exactBefore = ExactAmount::of(document.total_before);
    ExactAmount exactFactor = ExactAmount::whole(1);
    if (discounted && exactBefore.valid() && !exactBefore.isZero())
        exactFactor = (exactBefore - ExactAmount::of(document.discount_value)) / exactBefore;

    // Line nets and their groups by rate, in order of first appearance.
    std::vector<ExactLine> exactLines;
    std::vector<ExactAmount> nets;  // in riyals
    std::vector<double> plainNets;
    std::vector<Halalas> amounts;
    std::vector<int> groupOf;
    std::vector<ExactAmount> groupNet, groupExcise;
    std::vector<ExactAmount> exactGroupVat;  // the lines' taxes after the discount, in riyals
    std::vector<ExactAmount> storedGroupNet, storedGroupVat;
    bool exact = exactFactor.valid() && exactRate.valid();
    for (const EInvoiceLine& line : lines) {
        const ExactLine x = exactLineOf(line, exactFactor, discounted ? factor : 1.0);
        exactLines.push_back(x);
        const ExactAmount net = x.net * exactRate;
        const double plain = (line.total - line.tax_value - line.tax2_value) * rate;  // money-check: only when the exact figure failed
        nets.push_back(net);
        plainNets.push_back(net.valid() ? net.toDouble() : plain);
        const std::optional<Halalas> rounded = net.halalas();
        if (!rounded) exact = false;
        amounts.push_back(rounded ? *rounded : amountTimes(line.total - line.tax_value - line.tax2_value, rate));
        const std::string key = percentText(line.tax_rate);
        // Each exemption of a 0 % line is its own group: a zero-rated export and an exempt service are two
        // subtotals, each with its category and reason.
        std::string exempt(utf8::trim(line.vat_exempt_code));
        if (!isZeroRate(line.tax_rate)) exempt.clear();
        auto it = std::find_if(f.groups.begin(), f.groups.end(), [&](const auto& g) { return g.key == key && g.exemptCode == exempt; });
        if (it == f.groups.end()) {
            f.groups.push_back({.key = key, .exemptCode = exempt});
            groupNet.emplace_back();
            exactGroupVat.emplace_back();
            groupExcise.emplace_back();
            it = f.groups.end() - 1;
        }
        const auto g = static_cast<std::size_t>(it - f.groups.begin());
        it->rate = line.tax_rate;  // the last line of the group decides
        groupNet[g] += net;
        exactGroupVat[g] += x.vatAfter * exactRate;
        groupExcise[g] += x.excise * exactRate;
        if (storedGroupNet.size() <= g) storedGroupNet.resize(g + 1), storedGroupVat.resize(g + 1);
        storedGroupNet[g] += (ExactAmount::of(line.total) - ExactAmount::of(line.tax_value) - x.excise) * exactRate;
        storedGroupVat[g] += ExactAmount::of(line.tax_value) * exactRate;
        groupOf.push_back(static_cast<int>(g));
    }
    // Sums whose fractions grew beyond the exact arithmetic are the sums of the stored figures as written.
    for (std::size_t g = 0; g < f.groups.size(); ++g) {
        if (!groupNet[g].valid()) groupNet[g] = storedGroupNet[g];
        if (!exactGroupVat[g].valid()) exactGroupVat[g] = storedGroupVat[g];
    }
    for (auto& g : f.groups) g.zeroRated = isZeroRate(g.rate);

    // The document discount, shared over the groups by their share of the lines: the shares add up to the
    // discount to the halala (largest remainder, the earlier group first on a tie), so the allowance total is
    // the discount the printout and the journal state.
    const Halalas discountTotal =
        discounted ? (document.riyals ? document.riyals->discount : amountTimes(document.discount_value, rate)) : 0;
    if (discountTotal != 0 && !f.groups.empty()) {
        ExactAmount allNets;
        for (const ExactAmount& n : groupNet) allNets += n;
        if (allNets.valid() && !allNets.isZero() && !allNets.isNegative()) {
            const ExactAmount whole = ExactAmount::whole(discountTotal) * hundredth();
            std::vector<ExactAmount> parts;
            for (const ExactAmount& n : groupNet) parts.push_back(whole * n / allNets);
            const std::vector<Halalas> shares = splitHalalas(parts, discountTotal);
            for (std::size_t g = 0; g < f.groups.size(); ++g)
                if (shares[g] > 0) f.groups[g].discount = shares[g];
        }
    }
    for (const auto& g : f.groups) f.allowanceTotal += g.discount;

    f.excise = std::max<Halalas>(0, document.riyals ? document.riyals->excise : amountTimes(document.tax2_value, rate));
    // The added amount less the halalas marked as a tax-inclusive price's rounding: those are no charge, the
    // payable declares them (at most the added amount, and no more than a riyal).
    const Halalas added = std::max<Halalas>(0, amountTimes(document.extra_value, rate));
    const Halalas marked = std::clamp<Halalas>(amountTimes(document.rounding_value, rate), 0, std::min<Halalas>(added, 100));
    f.extras = added - marked;
    f.chargeTotal = f.excise + f.extras;

    // The VAT is the document's own, rounded once as the printout and the journal round it: the sum of the
    // lines' exact taxes when the stored total is that sum. The groups share it by those exact taxes, so they
    // add up to it and a halala two groups have the same claim to goes to the earlier one, wherever the split
    // is made again (the VAT return makes it from the rows).
    ExactAmount vatOfLines;
    for (const ExactAmount& v : exactGroupVat) vatOfLines += v;
    const ExactAmount storedVat = ExactAmount::of(document.tax_value) * exactRate;
    const ExactAmount vatOfDocument = vatOfLines.valid() && sameStoredFigure(vatOfLines, storedVat) ? vatOfLines : storedVat;
    const std::optional<Halalas> vatHalalas = vatOfDocument.halalas();
    const Halalas documentVat =
        document.riyals ? document.riyals->vat : vatHalalas ? *vatHalalas : amountTimes(document.tax_value, rate);
    std::vector<Halalas> shares = splitHalalas(exactGroupVat, documentVat);
    // A stored VAT rounded in another currency lies up to half its halala times the rate from the lines'
    // exact VAT in riyals, beyond what a split of those can reach: the groups then share the document's VAT in
    // proportion to their exact VAT, so they add up to what the journal posts.
    if (std::accumulate(shares.begin(), shares.end(), Halalas{0}) != documentVat) {
        ExactAmount allVat;
        for (const ExactAmount& v : exactGroupVat) allVat += v;
        if (allVat.valid() && !allVat.isZero()) {
            const ExactAmount whole = ExactAmount::whole(documentVat) * hundredth();
            std::vector<ExactAmount> scaled;
            for (const ExactAmount& v : exactGroupVat) scaled.push_back(whole * v / allVat);
            shares = splitHalalas(scaled, documentVat);
        }
    }
    for (std::size_t g = 0; g < f.groups.size(); ++g) {
        f.groups[g].vat = shares[g];
        f.vatTotal += f.groups[g].vat;
    }
    if (lines.empty()) f.vatTotal = documentVat;

    // The buyer pays the stored net total, added charges and the marked rounding included; the lines take up
    // what the rounding of their own amounts left.
    f.payableTarget = document.riyals ? document.riyals->total : amountTimes(document.net_total, rate);
    const Halalas lineTarget = f.payableTarget - marked + f.allowanceTotal - f.vatTotal - f.chargeTotal;
    // A tie between lines goes to the line whose rate's taxable row (its lines less its discount) lies furthest
    // behind the row's exact amount, so the rows the VAT return reads stay as near their exact amounts as the
    // halalas allow.
    {
        std::vector<ExactAmount> rowError(f.groups.size());
        for (std::size_t g = 0; g < f.groups.size(); ++g)
            rowError[g] = groupNet[g] * exactFactor * ExactAmount::whole(100) + ExactAmount::whole(f.groups[g].discount);
        for (std::size_t j = 0; j < lines.size(); ++j)
            rowError[static_cast<std::size_t>(groupOf[j])] = rowError[static_cast<std::size_t>(groupOf[j])] - ExactAmount::whole(amounts[j]);
        std::vector<ExactAmount> rowLags(lines.size());
        for (std::size_t j = 0; j < lines.size(); ++j) rowLags[j] = rowError[static_cast<std::size_t>(groupOf[j])];
        // The stored total is the one its parts make: the lines less the discount, with the VAT and charges.
        ExactAmount parts = ExactAmount::of(document.extra_value) * exactRate + ExactAmount::of(document.tax2_value) * exactRate -
                            ExactAmount::of(document.discount_value) * exactRate + vatOfDocument;
        for (const ExactAmount& n : groupNet) parts += n;
        // A total stored as the halalas of its exact figures is its parts' own too.
        ExactAmount exactParts = ExactAmount::of(document.extra_value) * exactRate - ExactAmount::of(document.discount_value) * exactRate +
                                 (vatOfLines.valid() ? vatOfLines : vatOfDocument);
        for (std::size_t g = 0; g < groupNet.size(); ++g) exactParts += groupNet[g] + groupExcise[g];
        const std::optional<Halalas> partsHalalas = (exactParts / exactRate).halalas();
        const bool ownTotal = document.riyals || sameStoredFigure(parts, ExactAmount::of(document.net_total) * exactRate) ||
                              (partsHalalas && *partsHalalas == toHalalas(document.net_total));
        if (!exact || !balanceExactLineHalalas(nets, amounts, lineTarget, rowLags, ownTotal)) {
            std::vector<double> lags(lines.size(), 0.0);
            for (std::size_t j = 0; j < lines.size(); ++j) lags[j] = rowLags[j].valid() ? rowLags[j].toDouble() : 0.0;
            balanceLineHalalas(plainNets, amounts, lineTarget, lags);
        }
    }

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
        ExactAmount lineExcise;
        for (const ExactAmount& e : groupExcise) lineExcise += e;
        std::vector<Halalas> shares(f.groups.size(), 0);
        const std::optional<Halalas> lineExciseHalalas = lineExcise.halalas();
        if (lineExciseHalalas && *lineExciseHalalas > 0 && groupExcise.size() == f.groups.size()) {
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
    // exact VAT is 78.7153): its net at its rate, worked from the figures as written, so a VAT of exactly
    // 0.015 is 0.02 on every line with or without a document discount. Without a document discount the lines
    // of a group share the group's VAT by those exact VATs, so a one-line invoice carries one VAT figure and
    // the lines add up to their subtotal; under a document discount or an excise charge the group's VAT is
    // not that of its lines' amounts and each line keeps its own.
    std::vector<Halalas> lineVat(lines.size(), 0);
    {
        std::vector<std::vector<std::size_t>> members(f.groups.size());
        std::vector<ExactAmount> own(lines.size());
        for (std::size_t j = 0; j < lines.size(); ++j) {
            own[j] = exactLines[j].ownVat * exactRate;
            if (groupOf[j] >= 0 && static_cast<std::size_t>(groupOf[j]) < members.size())
                members[static_cast<std::size_t>(groupOf[j])].push_back(j);
        }
        for (std::size_t g = 0; g < members.size(); ++g) {
            const bool shares = !discounted && f.groups[g].excise == 0;
            std::vector<ExactAmount> parts;
            for (std::size_t j : members[g]) parts.push_back(own[j]);
            std::vector<Halalas> split;
            if (shares) split = splitHalalas(parts, f.groups[g].vat);
            for (std::size_t k = 0; k < members[g].size(); ++k) {
                const std::size_t j = members[g][k];
                if (shares) lineVat[j] = split[k];
                else if (const auto h = own[j].halalas()) lineVat[j] = *h;
                else lineVat[j] = percentOfHalalas(amounts[j], lines[j].tax_rate);
            }
        }
    }

    for (std::size_t j = 0; j < lines.size(); ++j) {
        const EInvoiceLine& line = lines[j];
        InvoiceLineFigures lf;
        lf.amount = amounts[j];
        lf.rate = line.tax_rate;
        lf.group = groupOf[j];
        lf.zeroRated = isZeroRate(line.tax_rate);
        lf.hasDiscount = amountTimes(line.discount_value, rate) > 0;
        const ExactAmount price = ExactAmount::of(line.price) * exactRate;
        lf.price = lineUnitPriceHalalas(price.valid() ? price.toDouble() : line.price * rate, line.qty, lf.amount, lf.hasDiscount);
        // A line discounted in full still carries its allowance: quantity × price less a line amount of 0.
        if (line.qty > 0 && (lf.amount > 0 || (lf.amount == 0 && lf.hasDiscount))) {
            lf.allowance = mulDivHalalas(lf.price, line.qty) - lf.amount;
        }
        lf.vat = lineVat[j];
        lf.withVat = lf.amount + lf.vat;
        f.lines.push_back(lf);
    }
    return f;
}

InvoiceFigures storedInvoiceFigures(const DocumentFigures& stored, const std::vector<EInvoiceLine>& lines,
                                    double markedRounding, bool inRiyals) {
    const double rate = stored.rate > 0 && std::isfinite(stored.rate) ? stored.rate : 1.0;
    const double shownRate = inRiyals ? rate : 1.0;
    const ExactAmount exactRate = ExactAmount::of(shownRate);
    const auto of = [inRiyals](const auto& level) -> const FigureSet& { return inRiyals ? level.riyals : level.own; };
    InvoiceFigures f;
    for (const RateGroupFigures& g : stored.groups) {
        const FigureSet& s = of(g);
        InvoiceGroupFigures out;
        out.key = percentText(g.rate);
        out.exemptCode = g.exemptCode;
        out.rate = g.rate;
        out.zeroRated = isZeroRate(g.rate);
        out.lineSum = s.net;
        out.discount = s.discount;
        out.excise = s.excise;
        out.charges = s.excise;
        out.vat = s.vat;
        f.groups.push_back(out);
    }
    // The added amount less its part marked as the rounding of a tax-inclusive price: that part is no
    // charge, the payable declares it (at most a riyal).
    const Halalas added = std::max<Halalas>(0, inRiyals ? stored.extrasRiyals : stored.extras);
    Halalas marked = std::clamp<Halalas>(toHalalas(markedRounding), 0, std::min<Halalas>(std::max<Halalas>(stored.extras, 0), 100));
    if (inRiyals) marked = std::min(riyalsOf(marked, rate), added);
    f.extras = added - marked;
    for (std::size_t g = 0; g < f.groups.size(); ++g) {
        f.excise += f.groups[g].excise;
        if (f.groups[g].excise != 0 && f.exciseGroup < 0) f.exciseGroup = static_cast<int>(g);
        f.allowanceTotal += f.groups[g].discount;
        f.vatTotal += f.groups[g].vat;
        f.lineTotal += f.groups[g].lineSum;
    }
    if (f.extras > 0 || f.groups.empty()) {
        auto it = std::find_if(f.groups.begin(), f.groups.end(), [](const auto& g) { return g.zeroRated && g.exemptCode.empty(); });
        if (it == f.groups.end()) {
            f.groups.push_back({.key = percentText(0), .rate = 0, .zeroRated = true});
            it = f.groups.end() - 1;
        }
        if (f.extras > 0) {
            f.extrasGroup = static_cast<int>(it - f.groups.begin());
            it->charges += f.extras;
        }
    }
    for (auto& g : f.groups) g.taxable = g.lineSum + g.charges - g.discount;
    f.chargeTotal = f.excise + f.extras;
    f.taxExclusive = f.lineTotal + f.chargeTotal - f.allowanceTotal;
    f.taxInclusive = f.taxExclusive + f.vatTotal;
    f.payableTarget = inRiyals ? stored.payableRiyals() : stored.payable();
    if (marked > 0) f.rounding = marked;
    f.payable = f.taxInclusive + marked;

    for (std::size_t j = 0; j < stored.lines.size(); ++j) {
        const FigureSet& s = of(stored.lines[j]);
        InvoiceLineFigures lf;
        lf.amount = s.net;
        lf.vat = s.vat;
        lf.withVat = s.net + s.vat;
        lf.group = stored.lines[j].group;
        if (j < lines.size()) {
            const EInvoiceLine& line = lines[j];
            lf.rate = line.tax_rate;
            lf.zeroRated = isZeroRate(line.tax_rate);
            lf.hasDiscount = amountTimes(line.discount_value, shownRate) > 0;
            const ExactAmount price = ExactAmount::of(line.price) * exactRate;
            lf.price = lineUnitPriceHalalas(price.valid() ? price.toDouble() : line.price * shownRate, line.qty, lf.amount,
                                            lf.hasDiscount);
            // A line discounted in full still carries its allowance: quantity × price less a line amount of 0.
            if (line.qty > 0 && (lf.amount > 0 || (lf.amount == 0 && lf.hasDiscount)))
                lf.allowance = mulDivHalalas(lf.price, line.qty) - lf.amount;
        }
        f.lines.push_back(lf);
    }
    return f;
}

InvoiceFigures documentInvoiceFigures(const TradeDocument& document, const DocumentFigures* stored) {
    const std::vector<DocumentLine> lines = documentItemLines(document);
    std::vector<EInvoiceLine> declared;
    declared.reserve(lines.size());
    for (const DocumentLine& l : lines) {
        EInvoiceLine x;
        x.tax_rate = l.tax_rate;
        x.qty = l.qty;
        x.price = l.price;
        x.discount_value = lineDiscountAmount(l);
        x.item_name = l.item_name;
        x.vat_exempt_code = l.vat_exempt_code.value_or("");
        declared.push_back(x);
    }
    const double marked = std::clamp(document.rounding_value, 0.0, std::max(document.extra_value, 0.0));
    if (stored) return storedInvoiceFigures(*stored, declared, marked, false);
    return storedInvoiceFigures(makeDocumentFigures(document), declared, marked, false);
}

InvoiceFigures invoiceFiguresFromStored(const DocumentFigures& stored, const EInvoiceDocument& document,
                                        const std::vector<EInvoiceLine>& lines) {
    return storedInvoiceFigures(stored, lines, document.rounding_value, true);
}

}  // namespace tesvar
