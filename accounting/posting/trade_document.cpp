#include "accounting/posting/trade_document.h"

#include <cmath>

#include "accounting/common/amounts.h"

namespace tesvar {

bool isTradingKind(std::string_view k) { return k == "sale" || k == "purchase" || k == "sale_return" || k == "purchase_return"; }
bool isReturnKind(std::string_view k) { return k == "sale_return" || k == "purchase_return"; }
bool isOrderKind(std::string_view k) { return k == "quote" || k == "sale_order" || k == "purchase_order"; }
bool isStockVoucherKind(std::string_view k) { return k == "stock_in" || k == "stock_out"; }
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

double lineDiscountAmount(const DocumentLine& l) {
    if (l.discount_value > 0) return l.discount_value;
    return l.qty * l.price * l.discount_rate / 100;
}
double lineNet(const DocumentLine& l) { return l.qty * l.price - lineDiscountAmount(l); }
double lineExciseAmount(const DocumentLine& l) { return lineNet(l) * l.tax2_rate / 100; }
double lineAmountWithExcise(const DocumentLine& l) { return lineNet(l) + lineNet(l) * l.tax2_rate / 100; }
double lineVatAmount(const DocumentLine& l) { return lineAmountWithExcise(l) * l.tax_rate / 100; }
double onStockScale(double quantity) {
    if (!std::isfinite(quantity)) return quantity;
    return std::round(quantity * kStockQuantityScale) / kStockQuantityScale;
}
double lineBaseQuantity(const DocumentLine& l) { return onStockScale(l.qty * (l.unit_factor <= 0 ? 1 : l.unit_factor)); }

std::vector<std::string> lineSerialNumbers(const DocumentLine& l) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= l.serial.size()) {
        auto comma = l.serial.find(',', start);
        auto part = trimmed(std::string_view(l.serial).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!part.empty()) out.push_back(part);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

namespace {
// The lines documentItemLines keeps, read in place: the totals below run several times over every save, and
// copying the lines each time cost more than the arithmetic.
bool isDocumentItemLine(const DocumentLine& l) { return l.item_id && l.qty != 0; }
}  // namespace

std::vector<DocumentLine> documentItemLines(const TradeDocument& d) {
    std::vector<DocumentLine> out;
    for (const auto& l : d.lines)
        if (isDocumentItemLine(l)) out.push_back(l);
    return out;
}

double documentSubtotal(const TradeDocument& d) {
    double s = 0;
    for (const auto& l : d.lines)
        if (isDocumentItemLine(l)) s += lineNet(l);
    return s;
}

double documentDiscountAmount(const TradeDocument& d) {
    if (d.discount_value > 0) return d.discount_value;
    return documentSubtotal(d) * d.discount_rate / 100;
}

double documentDiscountFactor(const TradeDocument& d) {
    double s = documentSubtotal(d);
    return s > 0 ? (s - documentDiscountAmount(d)) / s : 1;
}

double documentExciseTotal(const TradeDocument& d) {
    double g = documentDiscountFactor(d), e = 0;
    for (const auto& l : d.lines)
        if (isDocumentItemLine(l)) e += lineNet(l) * g * l.tax2_rate / 100;
    return e;
}

double documentVatTotal(const TradeDocument& d) {
    double g = documentDiscountFactor(d), v = 0;
    for (const auto& l : d.lines)
        if (isDocumentItemLine(l)) v += lineNet(l) * g * (1 + l.tax2_rate / 100) * l.tax_rate / 100;
    return v;
}

double documentNetTotal(const TradeDocument& d) {
    return documentSubtotal(d) - documentDiscountAmount(d) + documentExciseTotal(d) + documentVatTotal(d) + d.extra_value;
}

std::string normalizePaymentMethod(std::string_view method) {
    return method == "bank" ? std::string("transfer") : std::string(method);
}

std::string paymentMethodShortTitle(std::string_view m) {
    if (m == "cash") return "نقداً";
    if (m == "card") return "بطاقة";
    if (m == "check") return "شيك";
    if (m == "transfer") return "تحويل";
    if (m == "bank") return "بنك";
    if (m == "credit") return "آجل";
    return std::string(m);
}

}  // namespace tesvar
