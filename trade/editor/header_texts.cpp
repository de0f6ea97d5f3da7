/*
 * Keeps each text exactly as typed and, for the discount, extras and exchange rate, writes the
 * number read from it straight into the caller's document. The date, paid amount, notes and second
 * payment reach no document here; their methods only report whether the text changed.
 */
#include "trade/editor/header_texts.h"

#include "core/format/numbers.h"

namespace tesvar {

namespace {

double typedNumber(std::string_view text) { return toDoubleOrZero(LooseValue(text)); }

}  // namespace

bool HeaderTexts::typeDate(std::string text) {
    if (text == date_) return false;
    date_ = std::move(text);
    return true;
}

void HeaderTexts::typeDiscountRate(std::string text, TradeDocument& document) {
    discountRate_ = std::move(text);
    // Read from the member, since text has already been moved from.
    document.discount_rate = typedNumber(discountRate_);
    document.discount_value = 0;
    discountAmount_ = "0";
}

void HeaderTexts::typeDiscountAmount(std::string text, TradeDocument& document) {
    discountAmount_ = std::move(text);
    document.discount_value = typedNumber(discountAmount_);
    document.discount_rate = 0;
    discountRate_ = "0";
}

void HeaderTexts::typeExtras(std::string text, TradeDocument& document) {
    extras_ = std::move(text);
    document.extra_value = typedNumber(extras_);
}

bool HeaderTexts::typePaid(std::string text) {
    if (text == paid_) return false;
    paid_ = std::move(text);
    return true;
}

void HeaderTexts::typeExchangeRate(std::string text, TradeDocument& document) {
    exchangeRate_ = std::move(text);
    const double r = typedNumber(exchangeRate_);
    // Typing "0" or "-2" puts 1 in the document, while the text stays as typed.
    document.rate = r > 0 ? r : 1;
}

bool HeaderTexts::typeNotes(std::string text) {
    if (text == notes_) return false;
    notes_ = std::move(text);
    return true;
}

bool HeaderTexts::typeSecondPayment(std::string method, std::string amountText) {
    // Both parts must match to count as unchanged, so a new method with the same amount is still a
    // change.
    if (method == secondPaymentMethod_ && amountText == secondPaid_) return false;
    secondPaymentMethod_ = std::move(method);
    secondPaid_ = std::move(amountText);
    return true;
}

void HeaderTexts::showExchangeRate(double rate) { exchangeRate_ = realText(rate); }

// Resets texts only; a document's discount and extras values are not touched here.
void HeaderTexts::clearForNextDocument() {
    discountRate_ = discountAmount_ = extras_ = paid_ = secondPaid_ = "0";
    notes_.clear();
}

}  // namespace tesvar
