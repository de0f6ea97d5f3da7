#pragma once
// The record of every card charge of the cashier (pos_card_charges). A row is written "pending" before the
// request goes to the terminal and updated with the answer: "approved", "declined", or "unknown" when the
// terminal did not answer (a time-out, a closed connection, a crash mid-charge). A reference is sent once:
// only a row just made is sent, and a pending row found later never is, it becomes unknown. The invoice a
// charge paid is filled in the sale's own transaction, so the approval, its code, RRN and masked card number
// stay with the invoice for the receipt and the day's card reconciliation.

#include <cstdint>
#include <optional>
#include <string>

#include "core/format/money.h"
#include "pos/checkout/card_terminal_wire.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kCardChargeUsed = "عملية البطاقة هذه دفعت فاتورة أخرى — لا تُستعمل مرتين";

struct CardChargeRecord {
    std::int64_t id = 0;
    std::string cartToken, reference;
    Halalas amount = 0;
    std::string state;  // pending, approved, declined, unknown, voided
    std::string responseCode, message, authCode, rrn, maskedPan, terminal, createdAt, answeredAt;
    std::optional<std::int64_t> invoiceId;
};

class CardChargeStore {
public:
    explicit CardChargeStore(DataGateway& gateway);

    // A new pending row with a reference of its own, before anything is sent.
    CardChargeRecord begin(const std::string& cartToken, Halalas amount, const std::string& terminal);
    // The terminal's answer: approved or declined, or unknown when the request may have reached the terminal
    // without an answer. Only a pending row changes; false otherwise.
    bool recordAnswer(const std::string& reference, const CardTerminalResult& result, bool outcomeUnknown);
    // The cashier's word on an unknown (or left pending) charge: the terminal showed the approval (with the
    // typed approval code), or it did not go through.
    bool settleUnknown(const std::string& reference, bool approved, const std::string& authCode = {});
    // An approved charge of a cart the cashier says was cancelled on the terminal.
    bool markVoided(const std::string& reference);
    // Inside the sale's transaction: the approved, unused charge now pays the invoice. Throws kCardChargeUsed
    // when it is not such a charge.
    void attachToInvoice(const std::string& reference, std::int64_t invoiceId);

    std::optional<CardChargeRecord> byReference(const std::string& reference);
    // The cart's charge that has not paid an invoice and still counts: approved, unknown or pending (the
    // newest one).
    std::optional<CardChargeRecord> openChargeOfCart(const std::string& cartToken);
    // The approved charge that paid the invoice, for the receipt.
    std::optional<CardChargeRecord> chargeOfInvoice(std::int64_t invoiceId);

private:
    DataGateway& gateway_;
};

// A new charge reference: "C" and 96 random bits as hex.
std::string newCardChargeReference();

}  // namespace tesvar
