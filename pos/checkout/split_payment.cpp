/*
 * Holds the rows of a payment split over several methods, turns them into DocumentPayment records,
 * and works out what a sale has been paid. confirm() checks each row by itself;
 * settleSplitPayments() then compares the whole with the net due and takes the change out of the
 * cash rows. The remaining functions read a payment list, or the single method when that list is
 * empty. Sums and comparisons are made in Halalas, not in doubles.
 */
#include "pos/checkout/split_payment.h"

#include <algorithm>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "pos/checkout/checkout_figures.h"

namespace tesvar {

namespace {
// Drops the thousands separators to leave plain text for an editable amount: "1,234.50" becomes
// "1234.50".
std::string twoDecimals(Halalas h) {
    std::string text = formatHalalas(h);
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}
}  // namespace

SplitPaymentForm::SplitPaymentForm(double total, std::vector<std::string> methods, bool hasCustomer)
    : total_(total), methods_(std::move(methods)), hasCustomer_(hasCustomer) {
    // The first row carries the whole total, in cash when that is offered or when no methods were
    // given. methods_ is read here because the parameter has been moved from.
    std::string first = "cash";
    if (std::find(methods_.begin(), methods_.end(), "cash") == methods_.end() && !methods_.empty())
        first = methods_.front();
    rows_.push_back({first, twoDecimals(toHalalas(total_)), ""});
}

std::vector<std::string> SplitPaymentForm::choosableMethods() const {
    std::vector<std::string> out;
    for (const std::string& m : methods_)
        if (m != "credit") out.push_back(m);
    return out;
}

void SplitPaymentForm::addRow() {
    std::string method = methods_.empty() ? std::string("cash") : methods_.front();
    for (const std::string& m : methods_) {
        if (m == "credit") continue;
        const bool used = std::any_of(rows_.begin(), rows_.end(), [&](const SplitPaymentRow& r) { return r.method == m; });
        if (!used) {
            method = m;
            break;
        }
    }
    // Taken before the new row is added; an overpaid split starts the row at zero, not at a
    // negative amount.
    const Halalas left = remainder();
    rows_.push_back({method, twoDecimals(left > 0 ? left : 0), ""});
}

bool SplitPaymentForm::removeRow(std::size_t index) {
    // The last row cannot be removed, so a form always has one to edit.
    if (rows_.size() <= 1 || index >= rows_.size()) return false;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

Halalas SplitPaymentForm::paid() const {
    Halalas sum = 0;
    // An empty or unreadable amount counts as 0.
    for (const SplitPaymentRow& r : rows_) sum += toHalalas(parseTypedAmount(r.amountText).value_or(0));
    return sum;
}

std::string SplitPaymentForm::referenceLabel(std::string_view method) {
    if (method == "check") return "رقم الشيك";
    if (method == "transfer" || method == "bank") return "رقم الحوالة";
    if (method == "card") return "آخر 4 أرقام";
    return {};
}

std::variant<std::vector<DocumentPayment>, std::string> SplitPaymentForm::confirm() const {
    std::vector<DocumentPayment> out;
    for (const SplitPaymentRow& r : rows_) {
        const Halalas amount = toHalalas(parseTypedAmount(r.amountText).value_or(0));
        // Rows at zero are left out, so the result may be an empty list; whether the rows cover
        // the total is not checked here.
        if (amount == 0) continue;
        if (amount < 0) return std::string(kNegativePaymentRow);
        DocumentPayment p;
        p.method = r.method;
        p.amount = fromHalalas(amount);
        const std::string ref(utf8::trim(r.reference));
        if (!ref.empty()) p.reference = ref;
        out.push_back(std::move(p));
    }
    return out;
}

Halalas paymentsSum(const std::vector<DocumentPayment>& payments) {
    Halalas sum = 0;
    for (const DocumentPayment& p : payments) sum += toHalalas(p.amount);
    return sum;
}

std::variant<std::vector<DocumentPayment>, std::string> settleSplitPayments(std::vector<DocumentPayment> payments,
                                                                           Halalas netDue) {
    for (const DocumentPayment& p : payments)
        if (toHalalas(p.amount) < 0) return std::string(kNegativePaymentRow);
    // With 100 due, 70 by card and 50 in cash, the change is 20: the cash row drops to 30 and the
    // payments again sum to 100. An exact or short payment is returned as it came.
    Halalas change = paymentsSum(payments) - netDue;
    if (change <= 0) return payments;
    Halalas cash = 0;
    for (const DocumentPayment& p : payments)
        if (p.method == "cash") cash += toHalalas(p.amount);
    if (cash < change) return std::string(kChangeOnlyInCash);
    // Starts from the last cash row. With rows of 30 and 10 and change of 15, the 10 is used up
    // first and the 30 becomes 25.
    for (auto it = payments.rbegin(); it != payments.rend() && change > 0; ++it) {
        if (it->method != "cash") continue;
        const Halalas amount = toHalalas(it->amount);
        const Halalas taken = std::min(amount, change);
        it->amount = fromHalalas(amount - taken);
        change -= taken;
    }
    // A cash row given back whole is no payment.
    std::erase_if(payments, [](const DocumentPayment& p) { return toHalalas(p.amount) == 0; });
    return payments;
}

bool isBnplMethod(std::string_view method) { return method == "tabby" || method == "tamara"; }

bool isCreditSale(std::string_view method, const std::vector<DocumentPayment>& payments, Halalas netDue) {
    if (method == "credit") return true;
    // An empty list means one method paid for everything, so it is not read as a shortfall.
    return !payments.empty() && paymentsSum(payments) < netDue;
}

Halalas salePaidAmount(std::string_view method, const std::vector<DocumentPayment>& payments, Halalas netDue) {
    if (!payments.empty()) return paymentsSum(payments);
    // With no split rows, these methods count as nothing paid at the sale, and any other as paid
    // in full.
    if (method == "credit" || isBnplMethod(method)) return 0;
    return netDue;
}

Halalas cardAmountOfPayments(std::string_view method, const std::vector<DocumentPayment>& payments, Halalas netDue) {
    if (payments.empty()) return method == "card" ? netDue : 0;
    Halalas sum = 0;
    for (const DocumentPayment& p : payments)
        if (p.method == "card") sum += toHalalas(p.amount);
    return sum;
}

}  // namespace tesvar
