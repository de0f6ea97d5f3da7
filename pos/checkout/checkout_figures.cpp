#include "pos/checkout/checkout_figures.h"

#include <algorithm>
#include <cmath>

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

CartFigures computeCartFigures(const std::vector<DocumentLine>& lines, bool discountIsAmount, double discountValue,
                               double rounding) {
    CartFigures f;
    // The gross exactly, as the saved invoice computes its total: a sale of 6.70 at 15 % is 7.705 and
    // shows 7.71, not the 7.70 of a binary sum just below the half halala.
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
        const ExactAmount n = exactLineNet(line);
        const ExactAmount withExcise = n + n * ExactAmount::of(line.tax2_rate) / hundred;
        gross += withExcise + withExcise * ExactAmount::of(line.tax_rate) / hundred;
        f.quantitySum += line.qty;
        ++f.lineCount;
    }
    if (gross.valid()) f.gross = gross.toDouble();
    f.effectiveDiscount = documentDiscountOnGross(f.gross, discountIsAmount, discountValue);
    f.rounding = std::isfinite(rounding) ? rounding : 0;
    f.netDue = f.gross - f.effectiveDiscount + f.rounding;
    const double reduction = f.effectiveDiscount + std::max(0.0, -f.rounding);
    f.reductionFactor = f.gross > 0 ? (f.gross - reduction) / f.gross : 1;
    f.discountShareBeforeTax = f.gross > 0 && reduction > 0 ? reduction * f.netSum / f.gross : 0;
    f.extraValue = std::max(0.0, f.rounding);
    // In halalas as shown: the discounted gross and the rounding each as the panel shows them, so a rounded
    // sale is a whole unit even when the gross sits on a half halala.
    f.netDueHalalas = toHalalas(f.gross - f.effectiveDiscount) + toHalalas(f.rounding);
    return f;
}

double toggledRounding(const CartFigures& f) {
    if (f.rounding != 0) return 0;
    // Brought to the halala grid first, so 10.50 stored as 10.4999… still rounds up.
    const double t = roundToHalalas(f.gross - f.effectiveDiscount);
    return roundToHalalas(std::round(t) - t);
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
    if (toHalalas(f.exciseSum) > 0) rows.push_back({"ضريبة انتقائية", f.exciseSum * f.reductionFactor});
    if (taxEnabled) rows.push_back({"إجمالي الضريبة", f.vatSum * f.reductionFactor});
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
