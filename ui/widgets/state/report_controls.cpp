/*
 * Maps a payment code, an amount and a moment to the text and colour that small report controls
 * show, holding no state between calls.
 */
#include "ui/widgets/state/report_controls.h"

#include "core/format/numbers.h"

namespace tesvar {

PaymentMethodLook paymentMethodLook(std::string_view code) {
    static const QColor grey(0x5B, 0x66, 0x72);
    if (code.empty()) return {"—", grey};
    if (code == "cash") return {"نقدي", QColor(0x1B, 0x6E, 0x4B)};
    if (code == "card") return {"شبكة", QColor(0x1D, 0x5F, 0xA8)};
    if (code == "credit") return {"آجل", QColor(0x9A, 0x3B, 0x2E)};
    if (code == "check") return {"شيك", QColor(0x8A, 0x6A, 0x1F)};
    if (code == "transfer") return {"تحويل", QColor(0x9A, 0x3B, 0x2E)};
    // The label copies the code, so the result does not depend on the storage behind the view.
    return {std::string(code), grey};
}

std::string amountSummaryText(double amount, bool negative) {
    // The mark follows the flag alone; the sign of the amount is not looked at here.
    return (negative ? std::string("\u2212 ") : std::string()) + formatAmount(LooseValue(amount));
}

std::string isoDateText(const QDateTime& moment) {
    // No time zone conversion takes place, and an invalid moment gives an empty text.
    return moment.toString(Qt::ISODate).left(10).toStdString();
}

}  // namespace tesvar
