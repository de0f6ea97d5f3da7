#include "pos/checkout/checkout_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "accounting/posting/document_figures.h"
#include "accounting/posting/exact_document_figures.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/format/money.h"

namespace tesvar {

double documentDiscountOnGross(double gross, bool isAmount, double value) {
    if (!(gross > 0) || !(value > 0)) return 0;
    if (isAmount) return std::min(value, gross);
    return gross * std::min(value, 100.0) / 100;
}

namespace {

// The figures of the sale the pay key saves, made by the save's own function from copies of the cart's lines
// that carry what the figures read and none of the names and notes beside them (the totals are worked out
// after every scan).
DocumentFigures cartSaleFigures(const std::vector<DocumentLine>& lines, const CartFigures& f) {
    TradeDocument d;
    d.kind = "sale";
    d.discount_value = f.discountShareBeforeTax;
    d.extra_value = f.extraValue;
    d.lines.reserve(lines.size());
    for (const DocumentLine& l : lines) {
        DocumentLine figure;
        figure.item_id = l.item_id;
        figure.qty = l.qty;
        figure.unit_factor = l.unit_factor;
        figure.price = l.price;
        figure.discount_rate = l.discount_rate;
        figure.discount_value = l.discount_value;
        figure.tax_rate = l.tax_rate;
        figure.tax2_rate = l.tax2_rate;
        figure.declared_vat = l.declared_vat;
        figure.vat_exempt_code = l.vat_exempt_code;
        d.lines.push_back(std::move(figure));
    }
    return makeDocumentFigures(d);
}

}  // namespace

CartFigures computeCartFigures(const std::vector<DocumentLine>& lines, bool discountIsAmount, double discountValue,
                               double rounding) {
    CartFigures f;
    f.rounding = std::isfinite(rounding) ? rounding : 0;
    // The gross exactly, which a document discount and a rounding down are shared by: a sale of 6.70 at
    // 15 % is 7.705, not the 7.70499… of a binary sum. Without either nothing is shared by it.
    const bool shares = discountValue > 0 || f.rounding < 0;
    ExactAmount gross;
    const ExactAmount hundred = ExactAmount::whole(100);
    for (const DocumentLine& line : lines) {
        const double net = lineNet(line);
        const double excise = lineExciseAmount(line);
        const double vat = lineVatAmount(line);
        f.netSum += net;
        f.lineDiscountSum += lineDiscountAmount(line);
        f.exciseSum += excise;
        f.vatSum += vat;
        f.gross += net + excise + vat;
        if (shares) {
            const ExactAmount n = exactLineNet(line);
            const ExactAmount withExcise = n + n * ExactAmount::of(line.tax2_rate) / hundred;
            gross += withExcise + withExcise * ExactAmount::of(line.tax_rate) / hundred;
        }
        f.quantitySum += line.qty;
        ++f.lineCount;
    }
    if (shares && gross.valid()) f.gross = gross.toDouble();
    f.effectiveDiscount = documentDiscountOnGross(f.gross, discountIsAmount, discountValue);
    const double reduction = f.effectiveDiscount + std::max(0.0, -f.rounding);
    f.reductionFactor = f.gross > 0 ? (f.gross - reduction) / f.gross : 1;
    f.discountShareBeforeTax = f.gross > 0 && reduction > 0 ? reduction * f.netSum / f.gross : 0;
    f.extraValue = std::max(0.0, f.rounding);
    // What the sale stores, by the save's own function for the document the pay key saves: the sum of its
    // rate groups, each rounded once, which is not always the exact gross rounded once (1 × 0.10 at 15 % and
    // 1 × 0.10 at 5 % is 0.02 + 0.01 of VAT: 0.23, not 0.22).
    const DocumentFigures stored = cartSaleFigures(lines, f);
    f.vatDue = stored.own.vat;
    f.exciseDue = stored.own.excise;
    f.netDueHalalas = stored.payable();
    f.netDue = fromHalalas(f.netDueHalalas);
    return f;
}

TradeDocument cartSaleDocument(const std::vector<DocumentLine>& lines, const CartFigures& figures) {
    TradeDocument d;
    d.kind = "sale";
    d.lines = lines;
    d.discount_value = figures.discountShareBeforeTax;
    d.extra_value = figures.extraValue;
    return d;
}

double toggledRounding(const std::vector<DocumentLine>& lines, bool discountIsAmount, double discountValue,
                       double rounding) {
    if (rounding != 0) return 0;
    const Halalas due = computeCartFigures(lines, discountIsAmount, discountValue, 0).netDueHalalas;
    const Halalas whole = due >= 0 ? (due + 50) / 100 * 100 : -((-due + 50) / 100 * 100);
    if (whole == due) return 0;
    // An added charge is untaxed: the net due grows by it exactly.
    if (whole > due) return fromHalalas(whole - due);
    // A rounding down is a discount before tax, whose VAT rounds with it: the halalas around the difference
    // are tried for the one that leaves the whole unit stored.
    const Halalas first = whole - due;
    Halalas best = first, bestGap = -1;
    for (const Halalas step : {0, -1, 1, -2, 2, -3, 3}) {
        const Halalas r = first + step;
        if (r >= 0) continue;
        const Halalas gap = std::llabs(computeCartFigures(lines, discountIsAmount, discountValue, fromHalalas(r)).netDueHalalas - whole);
        if (bestGap < 0 || gap < bestGap) {
            best = r;
            bestGap = gap;
        }
        if (gap == 0) break;
    }
    return fromHalalas(best);
}

double switchedDiscountValue(const CartFigures& f, bool toAmount) {
    if (toAmount) return roundToHalalas(f.effectiveDiscount);
    // money-check: the discount as a percent of the gross, not money
    return f.gross > 0 ? roundTo(f.effectiveDiscount / f.gross * 100, 2) : 0;
}

std::vector<TotalsRow> totalsRows(const CartFigures& f, bool taxEnabled) {
    std::vector<TotalsRow> rows;
    rows.push_back({taxEnabled ? "الإجمالي قبل الضريبة" : "الإجمالي", f.netSum});
    rows.push_back({"إجمالي الخصم", f.lineDiscountSum});
    if (toHalalas(f.effectiveDiscount) > 0) rows.push_back({"خصم الإجمالي", f.effectiveDiscount});
    if (toHalalas(f.exciseSum) > 0) rows.push_back({"ضريبة انتقائية", fromHalalas(f.exciseDue)});
    if (taxEnabled) rows.push_back({"إجمالي الضريبة", fromHalalas(f.vatDue)});
    if (f.rounding != 0) rows.push_back({"التقريب", f.rounding});
    if (taxEnabled || f.rounding != 0 || toHalalas(f.exciseSum) > 0 || toHalalas(f.effectiveDiscount) > 0)
        rows.push_back({taxEnabled ? "الإجمالي بعد الضريبة" : "الصافي", f.netDue});
    return rows;
}

std::optional<double> parseTypedAmount(std::string_view text) {
    std::string ascii;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = utf8::next(text, pos);
        const int digit = utf8::arabicDigitValue(cp);
        if (digit >= 0) ascii += static_cast<char>('0' + digit);
        else if (cp == U'\u066B') ascii += '.';                               // Arabic decimal separator
        else if (cp == U',' || cp == U'\u066C' || cp == U'\u060C') continue;  // grouping marks
        else if (cp < 0x80) ascii += static_cast<char>(cp);
        else if (!utf8::isSpace(cp)) return std::nullopt;
    }
    const std::optional<double> value = parseAmountText(ascii);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

TenderFigures tenderFigures(std::string_view paidText, const CartFigures& figures) {
    TenderFigures t;
    t.paid = toHalalas(parseTypedAmount(paidText).value_or(0));
    t.difference = t.paid - figures.netDueHalalas;
    return t;
}

std::optional<std::string> documentDiscountCapRefusal(const CartFigures& f, std::optional<double> ceiling) {
    if (!ceiling || !(*ceiling > 0) || !(f.gross > 0)) return std::nullopt;
    const double p = f.effectiveDiscount / f.gross * 100;
    // A percentage, not money: a discount at the ceiling is not refused for the noise of the division.
    constexpr double kPercentNoise = 0.0001;
    if (p <= *ceiling + kPercentNoise) return std::nullopt;
    return "خصم الإجمالي " + formatNumberTrimmed(p) + "٪ وسقفُ الخصم المسموح لك " + formatNumberTrimmed(*ceiling) + "٪";
}

}  // namespace tesvar
