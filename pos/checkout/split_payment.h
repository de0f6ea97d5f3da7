#pragma once
// The split-payment form (rows of method, amount and reference, the figures it shows, what it returns) and
// how the returned payments become the sale's: no negative rows, change given back from the cash rows only,
// the paid amount and the credit part of the sale.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "core/format/money.h"

namespace tesvar {

inline constexpr std::string_view kChangeOnlyInCash = "الباقي يُردّ نقداً فقط — صحّح مبالغ الطرق الأخرى";
inline constexpr std::string_view kNegativePaymentRow = "لا يُقبل مبلغ سالب في الدفع — صحّح السطر";

struct SplitPaymentRow {
    std::string method;
    std::string amountText;
    std::string reference;
};

class SplitPaymentForm {
public:
    // `methods`: the enabled method keys in order; "credit" is never a row's choice.
    SplitPaymentForm(double total, std::vector<std::string> methods, bool hasCustomer);

    const std::vector<SplitPaymentRow>& rows() const { return rows_; }
    SplitPaymentRow& row(std::size_t index) { return rows_.at(index); }
    // The methods a row may choose: every passed method but "credit".
    std::vector<std::string> choosableMethods() const;
    void addRow();
    // Refused (false) for the last row.
    bool removeRow(std::size_t index);

    double total() const { return total_; }
    Halalas paid() const;
    Halalas remainder() const { return toHalalas(total_) - paid(); }
    bool remainderOnCredit() const { return remainder() > 0; }
    bool showsCreditNote() const { return remainderOnCredit() && !hasCustomer_; }
    bool mayConfirm() const { return paid() > 0 || !(total_ > 0); }
    // The reference field's label of a method; empty when the method has none.
    static std::string referenceLabel(std::string_view method);

    // The payments of the rows whose amount is not 0 (to the halala), or the refusal of a negative row.
    std::variant<std::vector<DocumentPayment>, std::string> confirm() const;

private:
    double total_;
    std::vector<std::string> methods_;
    bool hasCustomer_;
    std::vector<SplitPaymentRow> rows_;
};

// The payments as the sale keeps them: when they pay more than the net due the cash rows shrink by the
// change (the last cash row first, none below 0), so what is saved is the money kept. Change on non-cash
// rows only is refused with kChangeOnlyInCash.
std::variant<std::vector<DocumentPayment>, std::string> settleSplitPayments(std::vector<DocumentPayment> payments,
                                                                           Halalas netDue);

Halalas paymentsSum(const std::vector<DocumentPayment>& payments);
// The sale is on credit for "credit", or when the split payments fall short of the net due.
bool isCreditSale(std::string_view method, const std::vector<DocumentPayment>& payments, Halalas netDue);
bool isBnplMethod(std::string_view method);
// The invoice's paid amount: the split payments' sum, 0 for credit and BNPL, else the net due.
Halalas salePaidAmount(std::string_view method, const std::vector<DocumentPayment>& payments, Halalas netDue);
// The amount the card terminal charges: the card rows of a split, else the net due of a card sale.
Halalas cardAmountOfPayments(std::string_view method, const std::vector<DocumentPayment>& payments, Halalas netDue);

}  // namespace tesvar
