/*
 * Backs the claims, queue and payer payment screens by reading through the stores, shaping rows
 * into text and handing the user's choices back. ClaimsState works on the last list given to
 * setClaims; checking and sending take ids and leave that list as it was, so a new read has to
 * follow them. NphiesQueueState keeps no list and reads afresh at each call. PayerPaymentState
 * goes from choosing a payer to its open claims, their default amounts, the typed lines, the
 * refusal test and the posting, each step resting on the one before.
 */
#include "health/insurance/nphies/claims_state.h"

#include <algorithm>
#include <cmath>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/insurance_store.h"
#include "health/insurance/nphies/nphies_service.h"

namespace tesvar {

namespace {

// Ties a heading to the column of the export rows it shows. The order of the table is the order of
// the sheet, and headings and cells are both written by walking it, so a new entry cannot shift
// one against the other.
struct ExportColumn {
    const char* header;
    const char* column;
};
constexpr ExportColumn kExportColumns[] = {
    {"رقم المطالبة", "claim_no"}, {"النوع", "claim_type"},       {"الشركة", "payer"},        {"العضوية", "member_no"},
    {"المريض", "patient"},        {"Name", "name_en"},            {"الهوية", "id_no"},        {"الميلاد", "birth_date"},
    {"الجنس", "gender"},          {"تاريخ الزيارة", "visit_date"}, {"الطبيب", "doctor"},       {"الرقم المهني", "license_no"},
    {"التشخيص", "dx"},            {"#", "seq"},                   {"النظام", "std_system"},   {"الرمز", "std_code"},
    {"الخدمة", "display"},        {"السن", "tooth_no"},           {"الكمية", "qty"},          {"السعر", "unit_price"},
    {"الصافي", "net"},            {"الضريبة", "vat"},             {"حصة المريض", "patient_share"},
    {"حصة الشركة", "payer_share"}, {"رقم الموافقة", "auth_ref"},
};

// Before the fraction of seconds: "2025-03-14T10:20:30.123" shows as "2025-03-14T10:20:30".
double amountOf(const std::string& text) {
    // Commas are taken out first, so "1,250.50" reads as 1250.5. Text that is no number, or not a
    // finite one, counts as 0, which lets lines() pass over a claim whose fields were cleared.
    std::string plain;
    for (const char c : text)
        if (c != ',') plain.push_back(c);
    const std::optional<double> value = parseAmountText(plain);
    return value && std::isfinite(*value) ? *value : 0;
}

}  // namespace

// ---- Claims ------------------------------------------------------------------------------------------

std::string exportCellText(const Value& value) {
    if (value.isNull()) return {};
    if (value.isInt()) return std::to_string(value.intValue());
    if (value.isReal()) return realText(value.realValue());
    return value.toText();
}

ExcelWorkbook claimsExportWorkbook(const Rows& exportRows) {
    ExcelWorkbook workbook;
    ExcelSheet& sheet = workbook.sheet("مطالبات");
    sheet.rightToLeft = true;
    std::vector<ExcelCell> headers;
    for (const ExportColumn& c : kExportColumns) headers.push_back(ExcelCell::ofText(c.header));
    sheet.appendRow(std::move(headers));
    sheet.boldRows.insert(0);
    for (const Row& row : exportRows) {
        std::vector<ExcelCell> cells;
        for (const ExportColumn& c : kExportColumns) cells.push_back(ExcelCell::ofText(exportCellText(row[c.column])));
        sheet.appendRow(std::move(cells));
    }
    workbook.setDefaultSheet("مطالبات");
    return workbook;
}

std::string ClaimSendSummary::message() const {
    // Claims whose sending threw are in neither count and show just as lines below: of 5 claims
    // with 3 sent, 1 returned and 1 failed, the first line says 3 and 1.
    std::string text = tesvar::tr("أُرسلت ") + std::to_string(sent) + tesvar::tr(" · أُعيدت ") + std::to_string(backToDraft) +
                       tesvar::tr(" للمسودة");
    for (const std::string& n : notes) text += "\n" + n;
    for (const std::string& f : failures) text += "\n" + f;
    return text;
}

ClaimsState::ClaimsState(HealthContext context, NphiesExchangeOptions options)
    : context_(std::move(context)), options_(std::move(options)) {}

bool ClaimsState::isSelected(std::int64_t id) const {
    return std::find(selection_.begin(), selection_.end(), id) != selection_.end();
}

void ClaimsState::setSelected(std::int64_t id, bool selected) {
    // An id is added once at most, which is what lets a single erase deselect it. The order of
    // choosing is kept, and the claims are checked and sent in that order.
    const auto at = std::find(selection_.begin(), selection_.end(), id);
    if (selected && at == selection_.end()) selection_.push_back(id);
    if (!selected && at != selection_.end()) selection_.erase(at);
}

PayerReplyFields payerReplyFields(std::string_view status) {
    // The fields a reply shows: an amount and a note for a partial one, a reason alone for a
    // rejected one, and a note alone for other statuses.
    return {.amount = status == "partial", .note = status != "rejected", .reason = status == "rejected"};
}

PayerReply payerReplyFrom(const std::string& status, const std::string& amount, const std::string& reference,
                          const std::string& note, const std::string& reason, const std::vector<std::int64_t>& refusedItems) {
    const auto trimmedOrNone = [](const std::string& text) -> std::optional<std::string> {
        std::string value(utf8::trim(text));
        if (value.empty()) return std::nullopt;
        return value;
    };
    const PayerReplyFields fields = payerReplyFields(status);
    PayerReply out;
    out.status = status;
    // What was typed in a field the status does not show is dropped, so an amount left over from
    // "partial" is not sent along with "approved". A rejection's reason travels in the note.
    if (fields.amount) out.approvedAmount = parseAmountText(amount);
    out.payerRef = trimmedOrNone(reference);
    out.note = trimmedOrNone(fields.reason ? reason : note);
    if (fields.amount) out.refusedItems = refusedItems;
    return out;
}

std::vector<ClaimListRow> ClaimsState::readClaims() const { return ClaimStore(context_).listClaims(filter_); }

std::pair<FhirJson, std::string> ClaimsState::claimMessage(std::int64_t claimId) const {
    const Rows claim = context_.db().query(
        "SELECT c.claim_no, y.gateway FROM claims c LEFT JOIN payers y ON y.id = c.payer_id WHERE c.id = ?", {claimId});
    const bool intermediary = !claim.empty() && claim.front().text("gateway") == "intermediary";
    const std::string number = claim.empty() ? std::string() : claim.front().text("claim_no");
    return {NphiesService(context_, intermediary, options_).buildClaimMessageForView(claimId), number};
}

std::vector<AgingLine> payerAgingLines(const HealthContext& context) { return agingLinesFrom(ClaimStore(context).payerAgingBalances()); }

std::vector<PayerPaymentState::Account> PayerPaymentState::findAccounts(const HealthContext& context,
                                                                        ClaimStore::PaymentAccountKind kind,
                                                                        const std::string& text) {
    std::vector<Account> out;
    for (const Row& r : ClaimStore(context).searchPaymentAccounts(kind, text))
        out.push_back({r.integer("id"), r.text("code"), r.text("name")});
    return out;
}

void ClaimsState::setClaims(std::vector<ClaimListRow> rows) {
    claims_ = std::move(rows);
    // The new list has to be in place first, since listed() searches it. Claims that left the list
    // lose their selection, so that nothing out of sight is checked or sent.
    std::erase_if(selection_, [this](std::int64_t id) { return listed(id) == nullptr; });
}

const ClaimListRow* ClaimsState::listed(std::int64_t id) const {
    // The pointer reaches into claims_ and holds until the next setClaims.
    for (const ClaimListRow& row : claims_)
        if (row.id == id) return &row;
    return nullptr;
}

std::vector<std::int64_t> ClaimsState::idsToCheck() const {
    // A selection is taken as it is, whatever the statuses; without one, the listed drafts and
    // rejected claims are checked.
    if (!selection_.empty()) return selection_;
    std::vector<std::int64_t> out;
    for (const ClaimListRow& row : claims_)
        if (row.status == "draft" || row.status == "rejected") out.push_back(row.id);
    return out;
}

ClaimCheckResult ClaimsState::checkClaims(const std::vector<std::int64_t>& ids) const {
    ClaimStore store(context_);
    ClaimCheckResult result;
    for (const std::int64_t id : ids) {
        // The claim is read again after this call, as the listed row dates from before it and
        // serves for its number alone.
        std::vector<std::string> issues = store.makeClaimReady(id);
        const ClaimListRow* row = listed(id);
        // Ready is said only of a claim that is: one the check leaves as it was says why instead.
        if (issues.empty()) {
            const std::optional<ClaimListRow> now = store.claimRow(id);
            const std::optional<std::string> reason = now ? notReadiedReason(*now) : std::optional<std::string>(kClaimNotFound);
            if (!reason) {
                ++result.ready;
                continue;
            }
            issues.push_back(*reason);
        }
        result.issues.emplace_back(row ? row->claimNo : claimNumberFor(id), std::move(issues));
    }
    return result;
}

std::string ClaimsState::checkResultTitle(const ClaimCheckResult& result) {
    // The second figure counts claims, not remarks: one claim with three remarks adds 1.
    return tesvar::tr("نتيجة الفحص — جاهزة ") + std::to_string(result.ready) + tesvar::tr(" · فيها ملاحظات ") +
           std::to_string(result.issues.size());
}

bool ClaimsState::showReadyAfterCheck(const ClaimCheckResult& result) {
    // The filter moves just when the user was looking at drafts or rejected claims, which the
    // readied ones have now left. True means the filter changed, and with it the list to read.
    if (result.ready <= 0 || (filter_ != "draft" && filter_ != "rejected")) return false;
    filter_ = std::string("ready");
    return true;
}

std::vector<std::int64_t> ClaimsState::readyIdsToSend() const {
    std::vector<std::int64_t> candidates = selection_;
    if (candidates.empty())
        for (const ClaimListRow& row : claims_) candidates.push_back(row.id);
    std::vector<std::int64_t> out;
    // A selected claim is returned just when the list shows it as ready: from 4, 9 and 7 with 9
    // still a draft come 4 and 7.
    for (const std::int64_t id : candidates)
        if (const ClaimListRow* row = listed(id); row && row->status == "ready") out.push_back(id);
    return out;
}

ExcelWorkbook ClaimsState::exportWorkbook(const std::vector<std::int64_t>& ids) const {
    return claimsExportWorkbook(ClaimStore(context_).claimsExportRows(ids));
}

ClaimSendSummary ClaimsState::sendClaims(const std::vector<std::int64_t>& ids) const {
    ClaimSendSummary summary;
    for (const std::int64_t id : ids) {
        const ClaimListRow* row = listed(id);
        const std::string number = row ? row->claimNo : claimNumberFor(id);
        // Each claim has its own try, so one that fails is noted under its number and the rest
        // still go out.
        try {
            const GatewayOutcome outcome = submitClaim(context_, id, options_);
            if (outcome.status == "error") {
                ++summary.backToDraft;
                summary.notes.push_back(number + ": " + outcome.note);
            } else {
                ++summary.sent;
                // Sent, but the answer was not taken: said, so the decision is entered by hand.
                if (outcome.status == kNphiesRefusedReply) summary.notes.push_back(number + ": " + outcome.note);
            }
        } catch (const std::exception& error) {
            summary.failures.push_back(number + ": " + errorText(error));
        }
    }
    return summary;
}

void ClaimsState::applyPayerReply(std::int64_t claimId, const PayerReply& reply) const {
    ClaimStore(context_).applyPayerReply(claimId, reply);
}

std::string ClaimsState::rowTitle(const ClaimListRow& row) {
    // Claim number, patient and payer are isolated separately, as a Latin name or a run of digits
    // would otherwise pull the dashes and its neighbours out of order in a right-to-left line.
    const bool rtl = uiLanguage() == "ar";
    return isolateInSentence(row.claimNo, rtl) + " — " + isolateInSentence(row.patientName, rtl) + " — " +
           isolateInSentence(row.payerName, rtl);
}

std::string ClaimsState::rowSubtitle(const ClaimListRow& row) {
    // A date or a Latin note keeps its own order inside the Arabic line.
    const bool rtl = uiLanguage() == "ar";
    std::vector<std::string> parts{tesvar::tr(claimTypeLabel(row.claimType, row.visitType)), isolateInSentence(row.visitDate.value_or(""), rtl),
                                   tesvar::tr("مطالَب ") + formatAmount(row.claimed())};
    // Amounts of 0 are left out: a claim of 500 with 400 approved and nothing paid shows its
    // claimed and approved figures but no paid one.
    if (row.approvedTotal > 0) parts.push_back(tesvar::tr("مقبول ") + formatAmount(row.approvedTotal));
    if (row.paidTotal > 0) parts.push_back(tesvar::tr("مدفوع ") + formatAmount(row.paidTotal));
    if (row.adjustedTotal > 0) parts.push_back(tesvar::tr("خصم ") + formatAmount(row.adjustedTotal));
    // A sent claim whose answer was refused shows why: it waits for the user, not for the payer.
    const bool onItsWay = (row.status == "ready" || row.status == "queued" || row.status == "submitted") && !row.replyRefused;
    // The payer's question waits for the user also while the claim is on its way (submitted, it is why).
    if (row.responseNote && (!onItsWay || row.waitingQuestions > 0)) parts.push_back(isolateInSentence(*row.responseNote, rtl));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " · " : "") + parts[i];
    return out;
}

// ---- NPHIES queue -----------------------------------------------------------------------------------

std::string OutboxEntry::cardTitle() const { return state == "stalled" ? title + " · " + tesvar::tr(kOutboxStalledLabel) : title; }

NphiesQueueState::NphiesQueueState(HealthContext context, NphiesExchangeOptions options)
    : context_(std::move(context)), options_(std::move(options)) {}

NphiesQueueLists NphiesQueueState::read() const {
    InsuranceOutboxStore outbox(context_);
    NphiesQueueLists lists;
    for (const Row& r : outbox.listPendingOutbox()) {
        OutboxEntry e;
        const std::string number = r.text("claim_no");
        e.title = (number.empty() ? r.text("entity") + " " + r.text("entity_id") : number) + tesvar::tr(" — محاولات ") +
                  r.text("attempts");
        e.error = r.text("last_error");
        e.nextTry = shortDateTime(r["next_try_at"]);  // "yyyy-MM-dd HH:mm", as every moment shown
        // "stalled" is worked out from the row at the moment of reading and takes the place of the
        // stored status.
        e.state = outbox.isStalled(r) ? "stalled" : r.text("status");
        lists.outbox.push_back(std::move(e));
    }
    // Just the newest 200 messages, and without their payloads, which payload() reads one at a
    // time.
    for (const Row& r : context_.db().query(
             "SELECT id, direction, message_type, entity, entity_id, status, created_at FROM nphies_messages ORDER BY id "
             "DESC LIMIT 200")) {
        MessageEntry m;
        m.id = r.integer("id");
        m.outgoing = r.text("direction") == "out";
        m.title = r.text("message_type") + " · " + r.text("entity") + " " + r.text("entity_id");
        m.subtitle = r.text("status") + "  " + shortDateTime(r["created_at"]);
        lists.messages.push_back(std::move(m));
    }
    return lists;
}

int NphiesQueueState::poll() const { return pollAllGateways(context_, options_); }

NphiesPollResult NphiesQueueState::pollChecked() const { return pollAllGatewaysChecked(context_, options_); }

ClaimCorrection ClaimsState::loadCorrection(std::int64_t claimId) const { return ClaimStore(context_).loadClaimCorrection(claimId); }

std::optional<std::int64_t> ClaimsState::saveCorrection(std::int64_t claimId, const ClaimCorrection& correction) const {
    return ClaimStore(context_).saveClaimCorrection(claimId, correction);
}

int NphiesQueueState::resend() const { return InsuranceOutboxStore(context_, options_).retryFailedOutbox(); }

std::optional<nlohmann::ordered_json> NphiesQueueState::payload(std::int64_t messageId, std::string* title) const {
    // Either right is enough. The call below runs when both are missing, so that the refusal is
    // the claims right's own.
    if (!context_.allowed(kClaimsRight) && !context_.allowed(kClaimsSubmitRight))
        context_.requirePermission(kClaimsRight);
    const Rows rows = context_.db().query("SELECT payload, message_type FROM nphies_messages WHERE id = ?", {messageId});
    if (rows.empty() || rows.front()["payload"].isNull()) return std::nullopt;
    if (title) *title = rows.front().text("message_type");
    // With exceptions turned off, bad text gives a discarded value instead of throwing; the text
    // is then returned whole as a JSON string, so the message can still be shown. The ordered type
    // keeps the keys in the order they were stored in.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(rows.front().text("payload"), nullptr, false);
    if (parsed.is_discarded()) return nlohmann::ordered_json(rows.front().text("payload"));
    return parsed;
}

// ---- Ageing and payments ----------------------------------------------------------------------------

std::vector<AgingLine> agingLinesFrom(const Rows& rows) {
    std::vector<AgingLine> out;
    for (const Row& r : rows)
        out.push_back({r.text("name"), r.number("d30"), r.number("d60"), r.number("d90"),
                       r.number("older"), r.number("balance")});
    return out;
}

PayerPaymentState::PayerPaymentState(HealthContext context) : context_(std::move(context)) {
    date = context_.today();
}

void PayerPaymentState::open() {
    payers_ = InsuranceStore(context_).listPayers(true);
    // Sorted before the first one is chosen, so the payer chosen on opening is the first of the
    // sorted list.
    std::sort(payers_.begin(), payers_.end(), [](const Payer& a, const Payer& b) { return a.name < b.name; });
    if (payers_.empty()) return;
    choosePayer(payers_.front().id.value_or(0));
}

void PayerPaymentState::choosePayer(std::int64_t payerId) {
    payerId_ = payerId;
    // The claims have to be read before the defaults are filled, since the defaults go by them.
    // Choosing a payer, even the same one again, drops the amounts typed so far.
    claims_ = ClaimStore(context_).openClaimsOfPayer(payerId);
    fillPaymentDefaults();
}

void PayerPaymentState::fillPaymentDefaults() {
    amounts_.clear();
    for (const ClaimListRow& c : claims_) amounts_[c.id] = paymentDefaultsFor(c);
}

std::vector<PayerPaymentLine> PayerPaymentState::lines() const {
    std::vector<PayerPaymentLine> out;
    for (const ClaimListRow& c : claims_) {
        const auto found = amounts_.find(c.id);
        if (found == amounts_.end()) continue;
        const double paid = amountOf(found->second.paid);
        const double deduction = amountOf(found->second.deduction);
        // A claim is left out when neither amount is above 0; one with just a deduction of 50
        // stays, with 0 as its paid amount.
        if (paid <= 0 && deduction <= 0) continue;
        out.push_back({paid, c.id, deduction});
    }
    return out;
}

std::optional<std::string> PayerPaymentState::refusal() const {
    if (!payerId_) return std::string(kPayerMissing);
    const std::vector<PayerPaymentLine> all = lines();
    if (all.empty()) return std::string(kNoPaymentLines);
    // Tested in halalas: a paid amount of 0.004 is above 0 and makes a line, yet comes to 0
    // halalas and so asks for no bank account.
    const bool paid = std::any_of(all.begin(), all.end(), [](const PayerPaymentLine& l) { return toHalalas(l.paid) > 0; });
    const bool deducted =
        std::any_of(all.begin(), all.end(), [](const PayerPaymentLine& l) { return toHalalas(l.deduction) > 0; });
    // Both gaps are told in one message, so the user need not try twice to learn of the second.
    if (paid && !bank && deducted && !discounts) return std::string("اختر حساب البنك وحساب الخصومات");
    if (paid && !bank) return std::string(kBankAccountMissing);
    if (deducted && !discounts) return std::string(kDeductionsAccountMissing);
    return std::nullopt;
}

std::int64_t PayerPaymentState::post() const {
    // Passing the test also means that a payer is chosen, which the dereference below relies on.
    if (const std::optional<std::string> why = refusal()) throw BusinessRuleError(*why);
    std::optional<std::string> ref;
    if (const std::string t = std::string(utf8::trim(reference)); !t.empty()) ref = t;
    // An account that is not needed may be missing and goes in as 0: with deductions alone and no
    // bank chosen, the bank's id is 0.
    return ClaimStore(context_).postPayerPayment(bank ? bank->id : 0, date, lines(), *payerId_, ref, context_.userId,
                                                 discounts ? discounts->id : 0);
}

}  // namespace tesvar
