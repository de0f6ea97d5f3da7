#pragma once
// The states behind the tabs of the claims workspace, free of widgets so that tests drive them directly:
// the claims list (filter, selection, check, export and send), the NPHIES send queue with the message log,
// and the payers' ageing with the payment dialog. Each operation that touches the database is a plain call
// a screen runs on a worker.

#include <cstdint>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/files/xlsx_writer.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/nphies/fhir_message_builder.h"
#include "health/insurance/nphies/insurance_outbox.h"

namespace tesvar {

// ---- Claims ------------------------------------------------------------------------------------------

// The workbook "مطالبات": the 25 headers and one row per export row, every cell a text cell.
ExcelWorkbook claimsExportWorkbook(const Rows& exportRows);
// A cell as the workbook writes it: none empty, a text as it is, an integer plainly, a real in its shortest
// exact form with at least one decimal ("1.0").
std::string exportCellText(const Value& value);

struct ClaimCheckResult {
    int ready = 0;
    std::vector<std::pair<std::string, std::vector<std::string>>> issues;  // by claim number, in check order
};

// What a send run reports: the claims the payers took, those an error reply sent back to draft (with the
// reply's note), and the sends that failed (with the error's text).
struct ClaimSendSummary {
    int sent = 0;
    int backToDraft = 0;
    std::vector<std::string> notes;
    std::vector<std::string> failures;
    // "أُرسلت N · أُعيدت M للمسودة", then the notes and failures one per line.
    std::string message() const;
};

// The payer reply dialog: the fields a status asks for (the accepted amount of a partial acceptance, the note,
// or the reason of a rejection in its place), and the reply the typed fields make: the amount only when
// partial, the reference and the note or reason trimmed, blank ones none.
struct PayerReplyFields {
    bool amount = false, note = false, reason = false;
    bool operator==(const PayerReplyFields&) const = default;
};
PayerReplyFields payerReplyFields(std::string_view status);
// The refused items go with a partial reply alone.
PayerReply payerReplyFrom(const std::string& status, const std::string& amount, const std::string& reference,
                          const std::string& note, const std::string& reason,
                          const std::vector<std::int64_t>& refusedItems = {});

class ClaimsState {
public:
    explicit ClaimsState(HealthContext context, NphiesExchangeOptions options = {});

    const std::optional<std::string>& filter() const { return filter_; }
    void setFilter(std::optional<std::string> status) { filter_ = std::move(status); }
    const std::vector<ClaimListRow>& claims() const { return claims_; }
    const std::vector<std::int64_t>& selection() const { return selection_; }
    bool isSelected(std::int64_t id) const;
    void setSelected(std::int64_t id, bool selected);

    // Reads the list of the filter (worker side).
    std::vector<ClaimListRow> readClaims() const;
    // Takes a list read and keeps selected only the claims still listed.
    void setClaims(std::vector<ClaimListRow> rows);
    void reload() { setClaims(readClaims()); }

    // The ticked claims in ticking order, or every listed draft and rejected claim.
    std::vector<std::int64_t> idsToCheck() const;
    // makeClaimReady of each, one after the other. A claim counts ready only when it is "ready" afterwards; one
    // the check leaves as it was is listed with why (notReadiedReason).
    ClaimCheckResult checkClaims(const std::vector<std::int64_t>& ids) const;
    static std::string checkResultTitle(const ClaimCheckResult& result);
    // After a check that readied claims, a list filtered on "draft" or "rejected" would hide them and leave
    // «تصدير وإرسال الجاهزة» with nothing to send: the filter moves to "ready" (true when it moved).
    bool showReadyAfterCheck(const ClaimCheckResult& result);
    // The ticked (or all listed) claims that are "ready", in that order.
    std::vector<std::int64_t> readyIdsToSend() const;
    ExcelWorkbook exportWorkbook(const std::vector<std::int64_t>& ids) const;
    // submitClaim of each; a failure is noted and the run goes on.
    ClaimSendSummary sendClaims(const std::vector<std::int64_t>& ids) const;
    void applyPayerReply(std::int64_t claimId, const PayerReply& reply) const;
    // The claim's message as it would be sent (wrapped for the intermediary when its payer goes through one),
    // with the claim's number for the title; worker side.
    std::pair<FhirJson, std::string> claimMessage(std::int64_t claimId) const;

    bool canCheck() const { return context_.allowed(kClaimsRight); }
    bool canSubmit() const { return context_.allowed(kClaimsSubmitRight); }
    bool canReply(const ClaimListRow& row) const { return canCheck() && row.status == "submitted"; }
    // A draft or refused claim, a sent one whose answer was refused, and a partly accepted one's refused items
    // may have their codes and diagnoses corrected before they go (again).
    bool canCorrect(const ClaimListRow& row) const { return canCheck() && isClaimCorrectable(row); }
    ClaimCorrection loadCorrection(std::int64_t claimId) const;
    // The new claim made of a partly accepted claim's refused items, none for any other correction.
    std::optional<std::int64_t> saveCorrection(std::int64_t claimId, const ClaimCorrection& correction) const;

    static std::string rowTitle(const ClaimListRow& row);
    // Type, visit date, claimed, approved and paid amounts, note, joined with " · " (fixed words through tr).
    // The payer's note is left out while the claim is on its way again (ready, queued, submitted): it answered
    // an earlier sending.
    static std::string rowSubtitle(const ClaimListRow& row);

private:
    const ClaimListRow* listed(std::int64_t id) const;
    HealthContext context_;
    NphiesExchangeOptions options_;
    std::optional<std::string> filter_ = std::string("draft");
    std::vector<ClaimListRow> claims_;
    std::vector<std::int64_t> selection_;
};

// ---- NPHIES queue -----------------------------------------------------------------------------------

struct OutboxEntry {
    std::string title;     // claim number (or entity and id) and " — محاولات N"
    std::string error;     // last_error, empty when none
    std::string nextTry;   // next_try_at before its fraction
    std::string state;     // "dead", "stalled" or the row's status
    // A dead row is never sent again; every other row waits for its next try.
    bool dead() const { return state == "dead"; }
    // The card's title, with " · متوقّف" when its send was cut short.
    std::string cardTitle() const;
    bool operator==(const OutboxEntry&) const = default;
};

struct MessageEntry {
    std::int64_t id = 0;
    bool outgoing = false;
    std::string title;     // message_type · entity entity_id
    std::string subtitle;  // status, two blanks, created_at before its fraction
    bool operator==(const MessageEntry&) const = default;
};

struct NphiesQueueLists {
    std::vector<OutboxEntry> outbox;
    std::vector<MessageEntry> messages;
};

class NphiesQueueState {
public:
    explicit NphiesQueueState(HealthContext context, NphiesExchangeOptions options = {});
    // The outbox rows not done (500 at most) and the newest 200 log rows.
    NphiesQueueLists read() const;
    int poll() const;
    // The poll with the replies it refused; the queue tab shows both.
    NphiesPollResult pollChecked() const;
    int resend() const;
    // The logged Bundle of a message, none for a row without payload. Needs ins.claims or ins.claims.submit:
    // the payloads carry national ids and diagnoses.
    std::optional<nlohmann::ordered_json> payload(std::int64_t messageId, std::string* title = nullptr) const;
    bool canAct() const { return context_.allowed(kClaimsSubmitRight); }

private:
    HealthContext context_;
    NphiesExchangeOptions options_;
};

// ---- Ageing and payments ----------------------------------------------------------------------------

struct AgingLine {
    std::string name;
    double d30 = 0, d60 = 0, d90 = 0, older = 0, balance = 0;
    bool operator==(const AgingLine&) const = default;
};
std::vector<AgingLine> agingLinesFrom(const Rows& rows);
// The ageing lines of every payer, read from the claims; worker side.
std::vector<AgingLine> payerAgingLines(const HealthContext& context);

// The payment dialog: the payer chosen, its open claims with the amounts typed per claim, the accounts, the
// date and the reference.
class PayerPaymentState {
public:
    explicit PayerPaymentState(HealthContext context);
    // The active payers by name; the first is chosen and its claims read.
    void open();
    const std::vector<Payer>& payers() const { return payers_; }
    std::optional<std::int64_t> payerId() const { return payerId_; }
    // Another payer: its claims are read and every amount typed so far is replaced by the defaults.
    void choosePayer(std::int64_t payerId);
    const std::vector<ClaimListRow>& claims() const { return claims_; }
    std::string& paidText(std::int64_t claimId) { return amounts_[claimId].paid; }
    std::string& deductionText(std::int64_t claimId) { return amounts_[claimId].deduction; }
    void fillPaymentDefaults();

    struct Account {
        std::int64_t id = 0;
        std::string code, name;
    };
    // The accounts matching a text that the bank picker (cash boxes and bank accounts) or the discounts picker
    // (expense and debit-running revenue accounts) offers.
    static std::vector<Account> findAccounts(const HealthContext& context, ClaimStore::PaymentAccountKind kind,
                                             const std::string& text);
    std::optional<Account> bank, discounts;
    std::string date;
    std::string reference;

    // The claims with an amount above 0, in list order ("," removed; what is no number counts 0).
    std::vector<PayerPaymentLine> lines() const;
    // Why the payment cannot be posted as typed, in Arabic, or none: no claim with an amount, no bank account
    // while something is paid, no discounts account while something is deducted.
    std::optional<std::string> refusal() const;
    // BusinessRuleError with the refusal when there is one; else postPayerPayment.
    std::int64_t post() const;

private:
    HealthContext context_;
    std::vector<Payer> payers_;
    std::optional<std::int64_t> payerId_;
    std::vector<ClaimListRow> claims_;
    std::map<std::int64_t, PaymentDefaults> amounts_;
};

}  // namespace tesvar
