#pragma once
// The fixed texts and colours of the small report controls: the payment-method badge, the amount summary
// tile's amount text and the ISO date of a moment.

#include <QColor>
#include <QDateTime>
#include <string>
#include <string_view>

namespace tesvar {

struct PaymentMethodLook {
    std::string label;  // Arabic (translated when shown); an unknown code is shown as it is
    QColor color;
};
// Codes compared exactly, case included: "" → "—", cash, card, credit, check, transfer; any other code is
// its own label in grey #5B6672.
PaymentMethodLook paymentMethodLook(std::string_view code);

// "− " (U+2212 and a blank) before formatAmount of the amount when negative is set.
std::string amountSummaryText(double amount, bool negative);

// The first 10 characters of the moment's ISO-8601 text: "yyyy-MM-dd" of its own (local or UTC) calendar.
std::string isoDateText(const QDateTime& moment);

}  // namespace tesvar
