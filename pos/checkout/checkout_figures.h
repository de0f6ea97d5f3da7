#pragma once
// The figures of the cart as the totals panel shows them and as the sale is saved: sums over the lines, the
// document discount on the gross, the rounding, the net due, and how discount and rounding go into the saved
// document so that its net total is the net due the customer was shown, to the halala. Plain values, no
// widgets and no database.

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
    double gross = 0;           // Σ line gross
    double quantitySum = 0;
    std::size_t lineCount = 0;
    double effectiveDiscount = 0;  // the document discount on the gross, kept within 0..gross
    double rounding = 0;
    double netDue = 0;             // gross − effective discount + rounding
    double reductionFactor = 1;    // share of the gross left after discount and a negative rounding
    // What the saved document carries: the discount before tax (document discount and a negative rounding)
    // and the added charge (a positive rounding).
    double discountShareBeforeTax = 0;
    double extraValue = 0;
    Halalas netDueHalalas = 0;
};

// A percentage above 100 counts as 100, an amount above the gross as the gross, a gross or value not above 0
// gives no discount.
double documentDiscountOnGross(double gross, bool isAmount, double value);
CartFigures computeCartFigures(const std::vector<DocumentLine>& lines, bool discountIsAmount, double discountValue,
                               double rounding);

// The rounding toggle: an adjustment in force goes back to 0; otherwise gross − discount rounded to a whole
// unit (half away from zero) minus itself, so 10.50 gives +0.50 and 10.49 gives −0.49.
double toggledRounding(const CartFigures& figures);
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
