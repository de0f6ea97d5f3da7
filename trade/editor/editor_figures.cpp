#include "trade/editor/editor_figures.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "accounting/posting/document_figures.h"
#include "core/format/money.h"
#include "core/format/numbers.h"

namespace tesvar {

int serialEntryCount(double baseQuantity) {
    if (!(baseQuantity > 0)) return 0;
    const double n = std::round(baseQuantity);
    if (n < 1) return 1;
    if (n > 500) return 500;
    return static_cast<int>(n);
}

namespace {
template <class NetOf, class CostOf>
double profitOf(const TradeDocument& d, double documentDiscount, NetOf netOf, CostOf costOf) {
    double profit = 0;
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        const DocumentLine& l = d.lines[i];
        const double cost = costOf(i, l);
        const double factor = l.unit_factor > 0 ? l.unit_factor : 1;
        profit += netOf(i, l) - cost * l.qty * factor;
    }
    return profit - documentDiscount;
}
}  // namespace

double documentProfit(const TradeDocument& d, const std::map<std::int64_t, double>& unitCosts, double documentDiscount) {
    return profitOf(
        d, documentDiscount, [](std::size_t, const DocumentLine& l) { return lineNet(l); },
        [&](std::size_t, const DocumentLine& l) {
            if (l.item_id)
                if (auto it = unitCosts.find(*l.item_id); it != unitCosts.end()) return it->second;
            return 0.0;
        });
}

double documentProfit(const TradeDocument& d, double documentDiscount, std::span<const double> lineNets,
                      const std::function<double(std::size_t, const DocumentLine&)>& unitCostAt) {
    return profitOf(
        d, documentDiscount,
        [&](std::size_t i, const DocumentLine& l) { return i < lineNets.size() ? lineNets[i] : lineNet(l); }, unitCostAt);
}

std::vector<TotalsTile> totalsBarTiles(const TotalsBarInput& in) {
    std::vector<TotalsTile> tiles;
    if (!in.documentNumber.empty()) tiles.push_back({"رقم المستند", in.documentNumber, FigureTone::accent});
    tiles.push_back({"الأسطر", std::to_string(in.lineCount), FigureTone::accent});
    tiles.push_back({"الكميات", formatNumberTrimmed(in.quantityTotal), FigureTone::accent});
    tiles.push_back({in.taxOn ? "قبل الضريبة" : "الإجمالي", formatAmount(in.subtotal), FigureTone::accent});
    if (in.discount > 0) tiles.push_back({"الحسم", formatAmount(in.discount), FigureTone::red});
    if (in.taxOn) tiles.push_back({"الضريبة", formatAmount(in.vat), FigureTone::accent});
    if (in.displayCurrencyRate > 0 && !in.displayCurrencyCode.empty())
        tiles.push_back({"الصافي (" + in.displayCurrencyCode + ")", formatAmount(in.net / in.displayCurrencyRate),
                         FigureTone::blue});
    if (in.showPaid) {
        tiles.push_back({"المدفوع", formatAmount(in.paid), FigureTone::accent});
        const double rest = in.net - in.paid;
        if (toHalalas(rest) != 0)
            tiles.push_back({"المتبقي", formatAmount(rest), rest > 0 ? FigureTone::amber : FigureTone::green});
    }
    if (in.profit) tiles.push_back({"الربح", formatAmount(*in.profit), *in.profit >= 0 ? FigureTone::green : FigureTone::red});
    return tiles;
}

DiscountSwitch switchDiscountMode(const TradeDocument& d, bool toAmount) {
    const double D = documentDiscountAmount(d);
    if (toAmount) return {0, roundToHalalas(D)};
    const double S = documentSubtotal(d);
    // money-check: the discount turned into a rate of two decimals, a percentage and no money
    return {S > 0 ? roundTo(D / S * 100, 2) : 0, 0};
}

NetRounding roundDocumentNet(const TradeDocument& d) {
    // The net brought to a whole unit is the one the save stores: the sum of its rate groups, each rounded
    // once, which is not always the exact total rounded once.
    NetRounding result;
    const Halalas net = makeDocumentFigures(d).payable();
    const Halalas target = net >= 0 ? (net + 50) / 100 * 100 : -((-net + 50) / 100 * 100);
    const Halalas diff = target - net;
    if (diff == 0) {
        result.alreadyWhole = true;
        return result;
    }
    // An added charge is untaxed: the net grows by it exactly.
    if (diff > 0) {
        result.extraValue = fromHalalas(toHalalas(d.extra_value) + diff);
        return result;
    }
    // The net is linear in the document discount D: net = (S − D)(1 + k) + X, with k the taxes per riyal
    // after discount. Solve for the D that gives the whole amount, then try the halalas around it for the one
    // whose stored net is that amount.
    const double S = documentSubtotal(d);
    const double D = documentDiscountAmount(d);
    const double X = d.extra_value;
    const double base = S - D;
    const double whole = fromHalalas(target);
    const double exactNet = fromHalalas(net);
    double wanted = D - fromHalalas(diff);  // the untaxed case
    if (base > 0 && exactNet - X > 0) wanted = S - (whole - X) * base / (exactNet - X);
    TradeDocument probe = d;
    probe.discount_rate = 0;
    Halalas best = toHalalas(wanted), bestGap = -1;
    for (Halalas h = toHalalas(wanted) - 3; h <= toHalalas(wanted) + 3; ++h) {
        if (h < 0) continue;
        probe.discount_value = fromHalalas(h);
        const Halalas gap = std::llabs(makeDocumentFigures(probe).payable() - target);
        if (bestGap < 0 || gap < bestGap) {
            bestGap = gap;
            best = h;
        }
    }
    result.discountValue = fromHalalas(best);
    return result;
}

}  // namespace tesvar
