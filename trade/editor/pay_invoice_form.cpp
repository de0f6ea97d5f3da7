/*
 * Holds the amount as text and reads it again at each question, so the warning, the apply button
 * and the result follow what is typed at that moment. The result goes through canApply, and the
 * warning uses the same upper limit.
 */
#include "trade/editor/pay_invoice_form.h"

#include <cstdio>

#include "accounting/common/amounts.h"
#include "accounting/payments/payment_methods.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

namespace {
// No value for unreadable text, which the callers keep apart from a typed 0.
std::optional<double> typed(const std::string& text) { return readTypedNumber(trimmed(text)); }
}  // namespace

PayInvoiceForm::PayInvoiceForm(std::string no, std::string partyLabel, double rest, std::optional<double> partnerBalance,
                               bool isPurchase)
    : docNo(std::move(no)),
      party(std::move(partyLabel)),
      remaining(rest),
      balance(partnerBalance),
      purchase(isPurchase) {
    // Two decimals, as the amount the clerk is asked to confirm.
    char buffer[64];
    // Only the text is rounded; remaining keeps its fraction. A rest of 99.996 prefills "100.00",
    // which the half-halala margin in canApply still accepts (100000 against 99996 + 5).
    std::snprintf(buffer, sizeof buffer, "%.2f", roundToHalalas(rest));
    amountText = buffer;
}

std::string PayInvoiceForm::title() const {
    return std::string(purchase ? "سداد فاتورة مشتريات" : "سداد فاتورة") + " " + docNo + " — " + party;
}

std::string PayInvoiceForm::restLine() const { return "الباقي على الفاتورة: " + formatAmount(remaining); }

std::optional<std::string> PayInvoiceForm::balanceLine() const {
    // A balance of 0 is still shown; only an absent one drops the line.
    if (!balance) return std::nullopt;
    return std::string(purchase ? "رصيد المورّد في حسابه: " : "رصيد العميل في حسابه: ") + formatAmount(*balance);
}

std::string PayInvoiceForm::amountCaption() const { return purchase ? "المبلغ المدفوع" : "المبلغ المقبوض"; }
std::string PayInvoiceForm::applyLabel() const { return purchase ? "دفع" : "قبض"; }

std::vector<std::pair<std::string, std::string>> PayInvoiceForm::methods() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, title] : std::vector<std::pair<std::string, std::string>>{
             {"cash", "نقداً"}, {"card", "بطاقة"}, {"transfer", "تحويل مصرفي"}, {"check", "شيك"}})
        out.emplace_back(key, paymentMethodLabel(key, title));
    return out;
}

std::optional<std::string> PayInvoiceForm::warning() const {
    const auto amount = typed(amountText);
    // With 100.00 left, 100.005 passes and 100.006 warns. Unreadable or too small an amount gives
    // no warning, though canApply refuses it.
    if (amount && amountTimes(*amount, 10) > amountTimes(remaining, 10) + 5) return std::string("أكبر من الباقي على الفاتورة");
    return std::nullopt;
}

bool PayInvoiceForm::canApply() const {
    // The lower limit is strict: 0.005 makes 5 and is refused, 0.006 makes 6 and passes.
    const auto amount = typed(amountText);
    // Compared in tenths of a halala: the half-halala margins stay exact.
    return amount && amountTimes(*amount, 10) > 5 && amountTimes(*amount, 10) <= amountTimes(remaining, 10) + 5;
}

std::optional<std::pair<double, std::string>> PayInvoiceForm::result() const {
    if (!canApply()) return std::nullopt;
    // canApply has just read the same text, so there is a value to dereference. The amount goes
    // out as typed, not cut to what is left.
    return std::make_pair(*typed(amountText), method);
}

}  // namespace tesvar
