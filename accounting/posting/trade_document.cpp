/*
 * Sorts document kinds and works out the money figures of a document and its lines. Each line's
 * net comes from quantity, price and line discount; excise is taken on that net, and VAT on the
 * net with excise. For a whole document the item lines are summed first, and the document discount
 * then scales both taxes through one factor, so the sums must exist before the factor. Figures are
 * computed in exact arithmetic, and a plain double formula stands in when an exact value is not
 * valid. The functions keep no state between calls apart from one constant.
 */
#include "accounting/posting/trade_document.h"
#include "accounting/posting/exact_document_figures.h"

#include <cmath>

#include "accounting/common/amounts.h"

namespace tesvar {

bool isTradingKind(std::string_view k) { return k == "sale" || k == "purchase" || k == "sale_return" || k == "purchase_return"; }
bool isReturnKind(std::string_view k) { return k == "sale_return" || k == "purchase_return"; }
bool isOrderKind(std::string_view k) { return k == "quote" || k == "sale_order" || k == "purchase_order"; }
bool isStockVoucherKind(std::string_view k) { return k == "stock_in" || k == "stock_out"; }
// A transfer counts as inward here and as outward below, because it does both. The two tests are
// therefore not opposites: a kind that is not inward may still be neither, as a quote is.
bool isStockInwardKind(std::string_view k) { return k == "purchase" || k == "sale_return" || k == "transfer" || k == "stock_in"; }
bool isStockOutwardKind(std::string_view k) { return k == "sale" || k == "purchase_return" || k == "transfer" || k == "stock_out"; }

std::string documentKindTitle(std::string_view kind) {
    if (kind == "sale") return "فاتورة مبيعات";
    if (kind == "purchase") return "فاتورة مشتريات";
    if (kind == "sale_return") return "مرتجع مبيعات";
    if (kind == "purchase_return") return "مرتجع مشتريات";
    if (kind == "transfer") return "مناقلة مستودعية";
    if (kind == "stock_in") return "إدخال مستودعي";
    if (kind == "stock_out") return "إخراج مستودعي";
    if (kind == "quote") return "عرض سعر";
    if (kind == "sale_order") return "طلب بيع";
    if (kind == "purchase_order") return "طلب شراء";
    return std::string(kind);
}

// Each figure is computed exactly from the written inputs and given as the double nearest it: a VAT of
// exactly 117.825 is 117.825, not 117.82499…, so every later rounding to halalas rounds the exact value.
namespace {
ExactAmount exact(double x) { return ExactAmount::of(x); }
// Built on the first call and shared afterwards, so that the many percentage divisions do not
// construct it again.
const ExactAmount& hundred() {
    static const ExactAmount h = ExactAmount::whole(100);
    return h;
}
// The exact value as a double, or the plain double formula when the exact one left its range. The formula
// is worked out only then: most of them read the line's figures exactly again.
template <class Fallback>
double nearest(const ExactAmount& value, Fallback fallback) {
    return value.valid() ? value.toDouble() : fallback();
}
}  // namespace

// A fixed discount above zero wins over the rate: with a value of 5 and a rate of 10 on a gross of
// 200 the discount is 5, not 20. A zero or negative value leaves the rate in charge.
ExactAmount exactLineDiscount(const DocumentLine& l) {
    if (l.discount_value > 0) return exact(l.discount_value);
    return exact(l.qty) * exact(l.price) * exact(l.discount_rate) / hundred();
}
ExactAmount exactLineNet(const DocumentLine& l) {
    // The quantity and price read once for the gross and its discount alike.
    const ExactAmount gross = exact(l.qty) * exact(l.price);
    if (l.discount_value > 0) return gross - exact(l.discount_value);
    return gross - gross * exact(l.discount_rate) / hundred();
}

double lineDiscountAmount(const DocumentLine& l) {
    if (l.discount_value > 0) return l.discount_value;
    return nearest(exactLineDiscount(l), [&] { return l.qty * l.price * l.discount_rate / 100; });
}
double lineNet(const DocumentLine& l) {
    return nearest(exactLineNet(l), [&] {
        return l.qty * l.price - (l.discount_value > 0 ? l.discount_value : l.qty * l.price * l.discount_rate / 100);
    });
}
// The document's discount is not in this figure, so the lines' excise adds up to the document's
// excise only when the document factor is 1.
double lineExciseAmount(const DocumentLine& l) {
    return nearest(exactLineNet(l) * exact(l.tax2_rate) / hundred(), [&] { return lineNet(l) * l.tax2_rate / 100; });
}
double lineAmountWithExcise(const DocumentLine& l) {
    const ExactAmount n = exactLineNet(l);
    return nearest(n + n * exact(l.tax2_rate) / hundred(), [&] { return lineNet(l) + lineNet(l) * l.tax2_rate / 100; });
}
double lineVatAmount(const DocumentLine& l) {
    // Presence is what counts, not the amount: a declared VAT of 0 is returned as 0 and the line's
    // rate is ignored.
    if (l.declared_vat) return *l.declared_vat;
    const ExactAmount n = exactLineNet(l);
    return nearest((n + n * exact(l.tax2_rate) / hundred()) * exact(l.tax_rate) / hundred(),
                   [&] { return lineAmountWithExcise(l) * l.tax_rate / 100; });
}
// Gives the same three figures as the separate line functions, but reads the line's net only once.
LineAmounts lineAmounts(const DocumentLine& l) {
    const ExactAmount n = exactLineNet(l);
    const ExactAmount withExcise = n + n * exact(l.tax2_rate) / hundred();
    LineAmounts a;
    a.net = nearest(n, [&] {
        return l.qty * l.price - (l.discount_value > 0 ? l.discount_value : l.qty * l.price * l.discount_rate / 100);
    });
    // The fallbacks lean on the fields set before them, this one on a.net and the VAT's on
    // a.withExcise, so the order of these assignments matters.
    a.withExcise = nearest(withExcise, [&] { return a.net + a.net * l.tax2_rate / 100; });
    a.vat = l.declared_vat ? *l.declared_vat
                           : nearest(withExcise * exact(l.tax_rate) / hundred(), [&] { return a.withExcise * l.tax_rate / 100; });
    return a;
}
double onStockScale(double quantity) {
    if (!std::isfinite(quantity)) return quantity;
    // Rounds to the nearest thousandth: 3 × 0.3333 = 0.9999 becomes 999.9, then 1000, then 1.
    return std::round(quantity * kStockQuantityScale) / kStockQuantityScale;
}
double lineBaseQuantity(const DocumentLine& l) { return onStockScale(l.qty * (l.unit_factor <= 0 ? 1 : l.unit_factor)); }

// Splits the text at commas, trims each piece and drops empty ones, so "A1, ,B2," gives A1 and B2.
// Order and duplicates are kept.
std::vector<std::string> lineSerialNumbers(const DocumentLine& l) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test is <= because a trailing comma leaves start equal to the size; substr still accepts
    // that position and gives an empty piece.
    while (start <= l.serial.size()) {
        auto comma = l.serial.find(',', start);
        auto part = trimmed(std::string_view(l.serial).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!part.empty()) out.push_back(part);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The lines documentItemLines keeps, read in place: the totals below run several times over every save, and
// copying the lines each time cost more than the arithmetic.
bool isDocumentItemLine(const DocumentLine& l) { return l.item_id && l.qty != 0; }

// Keeps the lines in document order. A negative quantity stays in, since only zero is dropped.
std::vector<DocumentLine> documentItemLines(const TradeDocument& d) {
    std::vector<DocumentLine> out;
    for (const auto& l : d.lines)
        if (isDocumentItemLine(l)) out.push_back(l);
    return out;
}

namespace {
// The plain double formulas, for documents whose exact figures leave the range of the exact arithmetic.
double plainSubtotal(const TradeDocument& d) {
    double s = 0;
    for (const auto& l : d.lines)
        if (isDocumentItemLine(l)) s += l.qty * l.price - (l.discount_value > 0 ? l.discount_value : l.qty * l.price * l.discount_rate / 100);
    return s;
}
double plainDiscount(const TradeDocument& d) {
    if (d.discount_value > 0) return d.discount_value;
    return plainSubtotal(d) * d.discount_rate / 100;
}
double plainFactor(const TradeDocument& d) {
    double s = plainSubtotal(d);
    // A subtotal of zero or less gives a factor of 1, which also keeps the division away from
    // zero. factorOn follows the same rule.
    return s > 0 ? (s - plainDiscount(d)) / s : 1;
}
double plainLineNet(const DocumentLine& l) {
    return l.qty * l.price - (l.discount_value > 0 ? l.discount_value : l.qty * l.price * l.discount_rate / 100);
}
double plainExcise(const TradeDocument& d) {
    double g = plainFactor(d), e = 0;
    for (const auto& l : d.lines)
        if (isDocumentItemLine(l)) e += plainLineNet(l) * g * l.tax2_rate / 100;
    return e;
}
double plainVat(const TradeDocument& d) {
    double g = plainFactor(d), v = 0;
    for (const auto& l : d.lines)
        if (isDocumentItemLine(l))
            v += l.declared_vat ? *l.declared_vat * g : plainLineNet(l) * g * (1 + l.tax2_rate / 100) * l.tax_rate / 100;
    return v;
}
}  // namespace

namespace {
// The sums over the item lines, each line's net computed once: the subtotal, and (when asked) the excise and
// the VAT before the document's discount, in hundredths and ten-thousandths. A save asks for the document's
// figures a dozen times, and every exact value read from a double is worth saving.
DocumentLineSums lineShare(const DocumentLine& l, bool taxes) {
    // A line that is not an item line returns this untouched, so it adds nothing to a sum.
    DocumentLineSums share;
    if (!isDocumentItemLine(l)) return share;
    const ExactAmount n = exactLineNet(l);
    share.subtotal = n;
    // Without taxes the excise and VAT are left at their defaults. Such sums serve for the
    // subtotal, discount and factor only, and must not reach exciseOf or vatOf.
    if (!taxes) return share;
    const ExactAmount tax2 = exact(l.tax2_rate);
    // Percentages are left undivided here: a net of 200 with 50 % excise gives 10,000, and with 15
    // % VAT gives 200 × 150 × 15 = 450,000.
    share.excise = n * tax2;
    // Ten-thousandths: the VAT below is divided by 10 000 once, after the document's factor.
    if (l.declared_vat) share.vat = exact(*l.declared_vat) * ExactAmount::whole(10000);
    else share.vat = n * (hundred() + tax2) * exact(l.tax_rate);
    return share;
}
DocumentLineSums lineSums(const TradeDocument& d, bool taxes) {
    DocumentLineSums sums;
    for (const auto& l : d.lines) {
        if (!isDocumentItemLine(l)) continue;
        const DocumentLineSums share = lineShare(l, taxes);
        sums.subtotal += share.subtotal;
        if (!taxes) continue;
        sums.excise += share.excise;
        sums.vat += share.vat;
    }
    return sums;
}
ExactAmount discountOn(const TradeDocument& d, const ExactAmount& subtotal) {
    if (d.discount_value > 0) return exact(d.discount_value);
    return subtotal * exact(d.discount_rate) / hundred();
}
ExactAmount factorOn(const TradeDocument& d, const ExactAmount& subtotal) {
    // Hands the invalid value on instead of a factor of 1, so that the caller can see the exact
    // result failed and use the plain formula.
    if (!subtotal.valid()) return subtotal;
    if (subtotal.isZero() || subtotal.isNegative()) return ExactAmount::whole(1);
    // A subtotal of 200 with a discount of 20 gives 180 / 200 = 0.9.
    return (subtotal - discountOn(d, subtotal)) / subtotal;
}
// The factor once, after the lines: its denominator is the subtotal, and multiplying each line by it would
// only grow the fractions.
ExactAmount exciseOf(const TradeDocument& d, const DocumentLineSums& sums) {
    // Divides by 100 because the sum is in hundredths: 10,000 × 0.9 / 100 = 90, which is 50 % of
    // the discounted 180.
    return sums.excise * factorOn(d, sums.subtotal) / hundred();
}
ExactAmount vatOf(const TradeDocument& d, const DocumentLineSums& sums) {
    // Continuing the example, 450,000 × 0.9 / 10,000 = 40.5, which is 15 % of 180 + 90. A declared
    // VAT was multiplied by 10,000 beforehand, so this division restores it and only the factor
    // changes it.
    return sums.vat * factorOn(d, sums.subtotal) / ExactAmount::whole(10000);
}
}  // namespace

ExactAmount exactDocumentSubtotal(const TradeDocument& d) { return lineSums(d, false).subtotal; }

ExactAmount exactDocumentDiscount(const TradeDocument& d) {
    // A fixed discount needs no subtotal, so returning here saves the walk over the lines.
    if (d.discount_value > 0) return exact(d.discount_value);
    return discountOn(d, exactDocumentSubtotal(d));
}

ExactAmount exactDocumentDiscountFactor(const TradeDocument& d) { return factorOn(d, exactDocumentSubtotal(d)); }

ExactAmount exactDocumentExcise(const TradeDocument& d) { return exciseOf(d, lineSums(d, true)); }

ExactAmount exactDocumentVat(const TradeDocument& d) { return vatOf(d, lineSums(d, true)); }

ExactAmount exactDocumentDiscount(const TradeDocument& d, const ExactAmount& subtotal) {
    if (d.discount_value > 0) return exact(d.discount_value);
    return discountOn(d, subtotal);
}

ExactAmount exactDocumentDiscountFactor(const TradeDocument& d, const ExactAmount& subtotal) { return factorOn(d, subtotal); }

ExactAmount exactDocumentNet(const TradeDocument& d) { return exactDocumentNet(d, lineSums(d, true)); }

ExactAmount exactDocumentNet(const TradeDocument& d, const DocumentLineSums& sums) {
    // The extra value joins after the taxes and so bears none: 200 − 20 + 90 + 40.5 gives 310.5
    // before it is added. The sums must have been made with taxes.
    return sums.subtotal - discountOn(d, sums.subtotal) + exciseOf(d, sums) + vatOf(d, sums) + exact(d.extra_value);
}

// Adding the shares of all of a document's lines gives the same sums as lineSums with taxes, so a
// caller may hold a share per line and pass the total to the overloads that take sums.
DocumentLineSums documentLineShare(const DocumentLine& line) { return lineShare(line, true); }

DocumentTotals documentTotals(const TradeDocument& d) { return documentTotals(d, lineSums(d, true)); }

// The sums must belong to this same document and include taxes, because the plain fallbacks read
// the document's lines again and would otherwise describe different figures.
DocumentTotals documentTotals(const TradeDocument& d, const DocumentLineSums& sums) {
    const ExactAmount discount = discountOn(d, sums.subtotal);
    const ExactAmount excise = exciseOf(d, sums);
    const ExactAmount vat = vatOf(d, sums);
    DocumentTotals t;
    t.subtotal = nearest(sums.subtotal, [&] { return plainSubtotal(d); });
    // A fixed discount is passed through as written, with no trip through exact arithmetic.
    t.discount = d.discount_value > 0 ? d.discount_value : nearest(discount, [&] { return plainDiscount(d); });
    t.exactFactor = factorOn(d, sums.subtotal);
    t.factor = nearest(t.exactFactor, [&] { return plainFactor(d); });
    t.excise = nearest(excise, [&] { return plainExcise(d); });
    t.vat = nearest(vat, [&] { return plainVat(d); });
    // Built from the exact parts and not from the doubles stored above, so their small conversion
    // errors do not add up in the net. Each field also falls back on its own: one may come from
    // the plain formula while the others stay exact.
    t.net = nearest(sums.subtotal - discount + excise + vat + exact(d.extra_value),
                    [&] { return plainSubtotal(d) - plainDiscount(d) + plainExcise(d) + plainVat(d) + d.extra_value; });
    return t;
}

double documentSubtotal(const TradeDocument& d) { return nearest(exactDocumentSubtotal(d), [&] { return plainSubtotal(d); }); }

double documentDiscountAmount(const TradeDocument& d) {
    if (d.discount_value > 0) return d.discount_value;
    return nearest(exactDocumentDiscount(d), [&] { return plainDiscount(d); });
}

double documentDiscountFactor(const TradeDocument& d) { return nearest(exactDocumentDiscountFactor(d), [&] { return plainFactor(d); }); }

// This reader and the VAT and net readers below each walk the lines anew; a caller that needs
// several figures gets them from one walk through documentTotals.
double documentExciseTotal(const TradeDocument& d) { return nearest(exactDocumentExcise(d), [&] { return plainExcise(d); }); }

double documentVatTotal(const TradeDocument& d) { return nearest(exactDocumentVat(d), [&] { return plainVat(d); }); }

double documentNetTotal(const TradeDocument& d) {
    return nearest(exactDocumentNet(d),
                   [&] { return plainSubtotal(d) - plainDiscount(d) + plainExcise(d) + plainVat(d) + d.extra_value; });
}

std::string normalizePaymentMethod(std::string_view method) {
    return method == "bank" ? std::string("transfer") : std::string(method);
}

std::string paymentMethodShortTitle(std::string_view m) {
    if (m == "cash") return "نقداً";
    if (m == "card") return "بطاقة";
    if (m == "check") return "شيك";
    if (m == "transfer") return "تحويل";
    // "bank" has its own title here, although normalizePaymentMethod turns it into "transfer". The
    // label shown therefore depends on whether the key was normalized first.
    if (m == "bank") return "بنك";
    if (m == "credit") return "آجل";
    // An unknown key, such as a custom method's, comes back as it is, so the caller still has
    // something to show.
    return std::string(m);
}

}  // namespace tesvar
