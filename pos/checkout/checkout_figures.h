#pragma once
// The figures of the cart as the totals panel shows them and as the sale is saved: sums over the lines, the
// document discount on the gross, the rounding, how discount and rounding go into the saved document, and
// the VAT, excise and net due that document stores. Those are made by the save's own function
// (makeDocumentFigures) for the very document the pay key builds, so what the cashier shows, takes, hands
// the card terminal and the restaurant's bill is what the receipt, the QR and the journal say, to the
// halala. Plain values, no widgets and no database.

#include <optional>
#include <string>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "core/format/money.h"

namespace tesvar {

struct CartFigures {
    double netSum = 0;          // Σ line net
    double lineDiscountSum = 0; // Σ line discount
    double exciseSum = 0;
    double vatSum = 0;
    double gross = 0;           // Σ line gross (exact when a discount or a rounding down is shared by it)
    double quantitySum = 0;
    std::size_t lineCount = 0;
    double effectiveDiscount = 0;  // the document discount on the gross, kept within 0..gross
    double rounding = 0;
    double netDue = 0;             // what the saved sale charges (netDueHalalas)
    double reductionFactor = 1;    // share of the gross left after discount and a negative rounding
    // What the saved document carries: the discount before tax (document discount and a negative rounding)
    // and the added charge (a positive rounding).
    double discountShareBeforeTax = 0;
    double extraValue = 0;
    // What the saved sale stores: its VAT and excise after the document discount, and what it charges.
    Halalas vatDue = 0, exciseDue = 0;
    Halalas netDueHalalas = 0;
};

// A percentage above 100 counts as 100, an amount above the gross as the gross, a gross or value not above 0
// gives no discount.
double documentDiscountOnGross(double gross, bool isAmount, double value);
CartFigures computeCartFigures(const std::vector<DocumentLine>& lines, bool discountIsAmount, double discountValue,
                               double rounding);

// The sale the pay key saves from the cart: its lines, the discount before tax (document discount and a
// negative rounding) and the added charge (a positive rounding).
TradeDocument cartSaleDocument(const std::vector<DocumentLine>& lines, const CartFigures& figures);

// The rounding toggle: an adjustment in force goes back to 0; otherwise the adjustment that brings the net
// due the sale stores to a whole unit (half away from zero), so 10.50 gives +0.50 and 10.49 gives −0.49. A
// rounding down is taken before tax, so it is the one whose stored net due is that whole unit (the nearest
// to it when no halala reaches it).
double toggledRounding(const std::vector<DocumentLine>& lines, bool discountIsAmount, double discountValue,
                       double rounding);
// The discount value after switching between percentage and amount (same effective discount, 2 decimals).
double switchedDiscountValue(const CartFigures& figures, bool toAmount);

// One row of the figures table: label and amount.
struct TotalsRow {
    std::string label;
    double amount = 0;
    bool operator==(const TotalsRow&) const = default;
};
std::vector<TotalsRow> totalsRows(const CartFigures& figures, bool taxEnabled);

// The tender box: the paid field against the net due, in halalas. Amounts typed with grouping commas or
// Arabic-Indic digits are numbers.
struct TenderFigures {
    Halalas paid = 0;
    Halalas difference = 0;  // paid − net due
    bool changeDue() const { return difference >= 0; }
    Halalas shown() const { return difference < 0 ? -difference : difference; }
};
// A typed amount: surrounding blanks, grouping commas and Arabic-Indic digits (and the Arabic decimal
// separator) allowed; none when it is no number.
std::optional<double> parseTypedAmount(std::string_view text);
TenderFigures tenderFigures(std::string_view paidText, const CartFigures& figures);

// The document discount held to the signed-in user's ceiling (none: no ceiling). The refusal text, or none.
std::optional<std::string> documentDiscountCapRefusal(const CartFigures& figures, std::optional<double> ceiling);

}  // namespace tesvar
