#pragma once
// The pay-invoice dialog's form: what is left on a saved invoice, the amount typed against it and the
// method, and when the apply button may close it. The collection itself (the voucher and the invoice's
// collection row) belongs to the trading documents' collection service, which the dialog hands the pair to.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trade/editor/editor_lookups.h"

namespace tesvar {

struct PayInvoiceForm {
    std::string docNo;
    std::string party;
    double remaining = 0;
    std::optional<double> balance;  // the partner's account balance, when known
    bool purchase = false;
    std::string amountText;  // prefilled with the remaining amount, two decimals
    std::string method = "cash";

    PayInvoiceForm(std::string docNo, std::string party, double remaining, std::optional<double> balance, bool purchase);

    // "سداد فاتورة مشتريات 12 — المورّد" / "سداد فاتورة 12 — الزبون".
    std::string title() const;
    std::string restLine() const;                    // "الباقي على الفاتورة: 100.00"
    std::optional<std::string> balanceLine() const;  // "رصيد العميل في حسابه: …", none without a balance
    std::string amountCaption() const;               // "المبلغ المدفوع" / "المبلغ المقبوض"
    std::string applyLabel() const;                  // "دفع" / "قبض"
    // The methods offered, never credit: cash, card, transfer, check with their labels.
    static std::vector<std::pair<std::string, std::string>> methods();
    // The red note while the amount is above what is left by more than half a halala.
    std::optional<std::string> warning() const;
    // Above half a halala and not above what is left by more than half a halala.
    bool canApply() const;
    // The pair the dialog closes with.
    std::optional<std::pair<double, std::string>> result() const;
};

}  // namespace tesvar
