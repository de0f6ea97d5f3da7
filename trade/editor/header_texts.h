#pragma once
// HeaderTexts: the texts the user types beside a trading document (its date, discount, extras, paid amount,
// exchange rate, notes and a second payment) and what typing each one changes in the document. The editor
// owns it; it shows what the editor writes there and tells whether typing changed anything.

#include <string>
#include <utility>

#include "accounting/posting/trade_document.h"

namespace tesvar {

class HeaderTexts {
public:
    explicit HeaderTexts(std::string date) : date_(std::move(date)) {}

    const std::string& date() const { return date_; }
    const std::string& discountRate() const { return discountRate_; }
    const std::string& discountAmount() const { return discountAmount_; }
    const std::string& extras() const { return extras_; }
    const std::string& paid() const { return paid_; }
    const std::string& exchangeRate() const { return exchangeRate_; }
    const std::string& notes() const { return notes_; }
    const std::string& secondPaid() const { return secondPaid_; }
    const std::string& secondPaymentMethod() const { return secondPaymentMethod_; }

    // What the user typed. The ones that return false left the text as it was (the form is not touched).
    bool typeDate(std::string text);
    // A rate replaces an amount and an amount a rate, in the text and in the document.
    void typeDiscountRate(std::string text, TradeDocument& document);
    void typeDiscountAmount(std::string text, TradeDocument& document);
    void typeExtras(std::string text, TradeDocument& document);
    bool typePaid(std::string text);
    // A rate that does not read as above 0 counts as 1.
    void typeExchangeRate(std::string text, TradeDocument& document);
    bool typeNotes(std::string text);
    bool typeSecondPayment(std::string method, std::string amountText);

    // What the editor itself writes into the texts.
    void showDate(std::string text) { date_ = std::move(text); }
    void showDiscount(std::string rateText, std::string amountText) {
        discountRate_ = std::move(rateText);
        discountAmount_ = std::move(amountText);
    }
    void showExtras(std::string text) { extras_ = std::move(text); }
    void showPaid(std::string text) { paid_ = std::move(text); }
    void showExchangeRate(double rate);
    void showNotes(std::string text) { notes_ = std::move(text); }
    void showSecondPayment(std::string method, std::string amountText) {
        secondPaymentMethod_ = std::move(method);
        secondPaid_ = std::move(amountText);
    }
    // After a save: the amounts back to 0 and no notes; the date, the rate and the second method stay.
    void clearForNextDocument();

private:
    std::string date_, discountRate_ = "0", discountAmount_ = "0", extras_ = "0", paid_ = "0", exchangeRate_ = "1",
                       notes_, secondPaid_ = "0", secondPaymentMethod_ = "card";
};

}  // namespace tesvar
