/*
 * Keeps each card charge as one database row and moves it from state to state with conditional
 * UPDATE statements. begin inserts the pending row, recordAnswer or settleUnknown turns it into an
 * outcome, and attachToInvoice or markVoided closes an approved one. The WHERE clause of each
 * update names the states it may start from, so the count of changed rows tells whether the step
 * was allowed. Once an invoice id is set, no update here matches the row again.
 */
#include "pos/checkout/card_charges.h"

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/secrets/crypto.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// The trailing space lets the queries append their WHERE clause directly. recordOf reads these
// columns by name, so the two must change together.
constexpr std::string_view kColumns =
    "SELECT id, cart_token, reference, amount_halalas, state, response_code, message, auth_code, rrn, masked_pan, "
    "terminal, created_at, answered_at, invoice_id FROM pos_card_charges ";

CardChargeRecord recordOf(const Row& r) {
    CardChargeRecord c;
    c.id = r.integer("id");
    c.cartToken = r.text("cart_token");
    c.reference = r.text("reference");
    c.amount = r.integer("amount_halalas");
    c.state = r.text("state");
    c.responseCode = r.text("response_code");
    c.message = r.text("message");
    c.authCode = r.text("auth_code");
    c.rrn = r.text("rrn");
    c.maskedPan = r.text("masked_pan");
    c.terminal = r.text("terminal");
    c.createdAt = r.text("created_at");
    c.answeredAt = r.text("answered_at");
    c.invoiceId = toOptionalId(r["invoice_id"]);
    return c;
}

Value optionalValue(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

}  // namespace

std::string newCardChargeReference() {
    const auto bytes = crypto::randomBytes(12);
    return "C" + crypto::toHex(bytes.data(), bytes.size());
}

CardChargeStore::CardChargeStore(DataGateway& gateway) : gateway_(gateway) {}

// The row is read back by its reference, so the caller gets the id and the values the database
// holds. If no row is found it throws, and the caller has no record to send.
CardChargeRecord CardChargeStore::begin(const std::string& cartToken, Halalas amount, const std::string& terminal) {
    const std::string reference = newCardChargeReference();
    gateway_.execute(
        "INSERT INTO pos_card_charges (cart_token, reference, amount_halalas, state, terminal, created_at) "
        "VALUES (?, ?, ?, 'pending', ?, ?)",
        {cartToken, reference, amount, terminal, nowIsoText()});
    auto row = byReference(reference);
    if (!row) throw DbException("تعذّر تسجيل عملية البطاقة قبل إرسالها");
    return *row;
}

bool CardChargeStore::recordAnswer(const std::string& reference, const CardTerminalResult& r, bool outcomeUnknown) {
    // Approval is tested first, so an approved result stays approved even with outcomeUnknown set.
    const std::string state = r.approved ? "approved" : outcomeUnknown ? "unknown" : "declined";
    return gateway_.execute(
               "UPDATE pos_card_charges SET state = ?, response_code = ?, message = ?, auth_code = ?, rrn = ?, "
               "masked_pan = ?, answered_at = ? WHERE reference = ? AND state = 'pending'",
               {state, r.code, r.message, optionalValue(r.authCode), optionalValue(r.rrn), optionalValue(r.maskedPan),
                nowIsoText(), reference}) > 0;
}

// Also takes a pending row, which is what a crash before recordAnswer leaves behind. An approval
// stores the typed code; a refusal leaves auth_code as it was.
bool CardChargeStore::settleUnknown(const std::string& reference, bool approved, const std::string& authCode) {
    if (approved)
        return gateway_.execute(
                   "UPDATE pos_card_charges SET state = 'approved', auth_code = ?, answered_at = ? "
                   "WHERE reference = ? AND state IN ('unknown', 'pending') AND invoice_id IS NULL",
                   {trimmed(authCode), nowIsoText(), reference}) > 0;
    return gateway_.execute(
               "UPDATE pos_card_charges SET state = 'declined', answered_at = ? "
               "WHERE reference = ? AND state IN ('unknown', 'pending') AND invoice_id IS NULL",
               {nowIsoText(), reference}) > 0;
}

// A charge already attached to an invoice does not match, so chargeOfInvoice keeps finding it.
bool CardChargeStore::markVoided(const std::string& reference) {
    return gateway_.execute(
               "UPDATE pos_card_charges SET state = 'voided', answered_at = ? "
               "WHERE reference = ? AND state = 'approved' AND invoice_id IS NULL",
               {nowIsoText(), reference}) > 0;
}

// Check and claim are one statement: when two sales use the same approved charge, the second finds
// invoice_id filled, changes no row and throws.
void CardChargeStore::attachToInvoice(const std::string& reference, std::int64_t invoiceId) {
    const auto changed = gateway_.execute(
        "UPDATE pos_card_charges SET invoice_id = ? WHERE reference = ? AND state = 'approved' AND invoice_id IS NULL",
        {invoiceId, reference});
    if (changed < 1) throw ValidationError(std::string(kCardChargeUsed));
}

std::optional<CardChargeRecord> CardChargeStore::byReference(const std::string& reference) {
    const Rows rows = gateway_.query(std::string(kColumns) + "WHERE reference = ?", {reference});
    if (rows.empty()) return std::nullopt;
    return recordOf(rows.front());
}

// Declined and voided rows are passed over: if row 7 is unknown and row 8 declined, row 7 is
// returned.
std::optional<CardChargeRecord> CardChargeStore::openChargeOfCart(const std::string& cartToken) {
    const Rows rows = gateway_.query(std::string(kColumns) +
                                         "WHERE cart_token = ? AND invoice_id IS NULL "
                                         "AND state IN ('approved', 'unknown', 'pending') ORDER BY id DESC LIMIT 1",
                                     {cartToken});
    if (rows.empty()) return std::nullopt;
    return recordOf(rows.front());
}

std::optional<CardChargeRecord> CardChargeStore::chargeOfInvoice(std::int64_t invoiceId) {
    const Rows rows = gateway_.query(
        std::string(kColumns) + "WHERE invoice_id = ? AND state = 'approved' ORDER BY id DESC LIMIT 1", {invoiceId});
    if (rows.empty()) return std::nullopt;
    return recordOf(rows.front());
}

}  // namespace tesvar
