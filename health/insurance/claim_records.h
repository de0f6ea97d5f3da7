#pragma once
// Claims and prior authorisations: their numbers, the labels their codes are shown under, the data service
// that holds the SQL of claims, and the small helpers several screens share.
//
// A claim asks a payer to pay its share of one billed visit or pharmacy sale ("CL" + id); a prior
// authorisation asks a payer in advance to approve services ("PA" + id). Both start as "draft".

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/format/loose_value.h"
#include "core/format/money.h"
#include "database/gateway/sql_value.h"
#include "health/common/health_context.h"

namespace tesvar {

class DataGateway;

// The shown text of a claim status and a claim type; a code outside the tables is shown as stored.
std::string claimStatusLabel(std::string_view status);
std::string claimTypeLabel(std::string_view type);
// The label as the claims list shows it: an emergency visit's professional claim reads as an emergency
// claim, not an outpatient one (its message already says the emergency care setting).
std::string claimTypeLabel(std::string_view type, const std::optional<std::string>& visitType);

std::string claimNumberFor(std::int64_t claimId);        // "CL12"
std::string priorAuthNumberFor(std::int64_t priorAuthId);  // "PA7"

// The identifier a claim goes to the payer under: its number the first time, and "CL12-1", "CL12-2" ... for
// each corrected sending after a refusal (the payer takes an identifier once). `resubmission` counts those
// sendings; the one before a resubmission is `claimSentIdentifier(claimNo, resubmission - 1)`.
std::string claimSentIdentifier(std::string_view claimNo, std::int64_t resubmission);

// True for a prior-authorisation status of "approved" or "partial". Whether a partial approval covers a given
// line is InsuranceStore::approvalOfOrders's answer, not this one's.
bool isApprovalGranted(const std::optional<std::string>& status);

// The value's text (none as empty): its first 10 characters, or today's date when it is shorter than 10.
std::string leadingDatePart(const LooseValue& value);
std::string leadingDatePart(const LooseValue& value, std::string_view today);

// Who may do what with claims: check them and record a payer's answer; export, send, resend and poll;
// record a payer's payment.
inline constexpr std::string_view kClaimsRight = "ins.claims";
inline constexpr std::string_view kClaimsSubmitRight = "ins.claims.submit";
inline constexpr std::string_view kPaymentsRight = "ins.payments";

inline constexpr const char* kClaimNotReady = "المطالبة ليست جاهزة — افحصها أولاً";
inline constexpr const char* kClaimNotFound = "المطالبة غير موجودة";
inline constexpr const char* kClaimDataMissing = "بيانات المطالبة ناقصة (التغطية أو الشركة أو المريض)";
// A patient with neither an Arabic nor an English name: nothing names them in a message.
inline constexpr const char* kPatientNameMissing = "اسم المريض فارغ";
inline constexpr const char* kEndedYearFile = "ملف سنة منتهية — أرسل واستعلم من ملف السنة الجارية";
inline constexpr const char* kReplyOnlyWhenSubmitted = "لا يُسجَّل ردّ الشركة إلا على مطالبة مُرسلة — حدّث القائمة";
inline constexpr const char* kNoPaymentLines = "لا مطالبات في التسوية";
inline constexpr const char* kPayerAccountMissing = "حساب الشركة غير معرّف";
inline constexpr const char* kBankAccountMissing = "اختر حساب البنك المستلم — في التسوية مبالغ مدفوعة";
inline constexpr const char* kDeductionsAccountMissing = "اختر حساب الخصومات والرفض — في التسوية خصومات";
inline constexpr const char* kBankAccountUnfit = "حساب البنك المستلم ليس صندوقاً ولا حساباً مصرفياً متاحاً لك";
inline constexpr const char* kDeductionsAccountUnfit = "حساب الخصومات والرفض ليس حساب مصروف ولا حساباً مديناً من الإيرادات";
inline constexpr const char* kPayerMissing = "الشركة غير موجودة — حدّث القائمة";

// A file that a fiscal-year roll-over has ended: claims are sent, resent and polled from the new year's file
// only, so that a reply from NPHIES is taken once and lands where the claim goes on.
bool isEndedYearFile(DataGateway& db);
// BusinessRuleError kEndedYearFile in such a file.
void requireCurrentYearFile(DataGateway& db);

// An item's state on its claim, as every path that sends, answers, corrects, pays or ages the claim reads it:
// claimed there, decided (approved, partly or refused), or claimed again in a follow-up claim (not
// cancelled). An item claimed again belongs to the follow-up: the first claim never sends it again, never
// counts it open and never writes it off, whatever a later decision on it says.
struct ClaimItemState {
    std::int64_t seq = 0;
    Halalas asked = 0;  // what the item claims of the payer: its share and its VAT, each in halalas
    std::optional<std::string> adjudication;
    std::optional<std::int64_t> claimedAgainIn;  // the follow-up claim
    std::string claimedAgainNo;
    std::int64_t claimedAgainAfter = 0;  // the claim's sendings again (resubmission) when it was claimed again
    bool refused() const { return adjudication && *adjudication == "rejected"; }
    bool claimedAgain() const { return claimedAgainIn.has_value(); }
    // Whether the claim's sending of that resubmission carries it: every sending before the follow-up.
    bool inSending(std::int64_t resubmission) const { return !claimedAgain() || resubmission <= claimedAgainAfter; }
};
// The claim's items in their order. Inside or outside a unit.
std::vector<ClaimItemState> claimItemStates(DataGateway& db, std::int64_t claimId);
// The SQL, over claim_items aliased `i`, of an item claimed again in a follow-up that is not cancelled; and of
// what a claim (the SQL expression of its id) has claimed again, in halalas-rounded riyals.
std::string sqlItemClaimedAgain(const std::string& item = "i");
// The SQL of an item the claim's sending of a resubmission (bound as its one argument) carries.
std::string sqlItemInSending(const std::string& item = "i");
std::string sqlClaimedAgainOf(const std::string& claimId);

// One line of the claims list.
struct ClaimListRow {
    std::int64_t id = 0;
    std::string claimNo;
    std::string claimType = "professional";
    std::string status = "draft";
    std::string patientName;
    std::string payerName;
    double total = 0, vat = 0, approvedTotal = 0, paidTotal = 0, adjustedTotal = 0;
    std::optional<std::string> visitDate, payerRef, responseNote;
    std::int64_t waitingQuestions = 0;  // questions of the payer on the claim still waiting for the user
    std::optional<std::string> visitType;  // the claimed visit's type, none for a claim without a visit
    // The payer's last answer to the claim's sending came but was refused (its amounts in another currency):
    // the claim is "submitted" and waits for the decision entered by hand or for a corrected sending.
    bool replyRefused = false;
    // Of a partly accepted claim: its items the payer refused, and the claim that claims them again once made.
    // Of any claim: its items refused and not yet claimed again (counted for a partly accepted claim), the
    // last follow-up claim that claims some of its items again, and what those items claim.
    std::int64_t rejectedItems = 0;
    std::optional<std::string> followUpNo;
    double claimedAgain = 0;

    // Each stored figure counts as the halalas it shows (a paid total of several payments' unrounded lines
    // too), so what a row shows adds up: claimed is the total and the VAT shown, open what is left of it.
    Halalas claimedHalalas() const { return toHalalas(total) + toHalalas(vat); }
    // What the claim asks of the payer itself: claimed less its items claimed again in a follow-up.
    Halalas ownHalalas() const { return claimedHalalas() - toHalalas(claimedAgain); }
    // What the payer still owes on this claim: what it asks itself less what it paid and what it deducted or
    // refused, never below nothing (a payment of an older file wrote the items claimed again off here too).
    Halalas openHalalas() const {
        return std::max<Halalas>(0, ownHalalas() - toHalalas(paidTotal) - toHalalas(adjustedTotal));
    }
    double claimed() const { return fromHalalas(claimedHalalas()); }
    double open() const { return fromHalalas(openHalalas()); }
    bool operator==(const ClaimListRow&) const = default;
};
ClaimListRow claimListRowFrom(const Row& row);

// One claim of a payer's payment.
struct PayerPaymentLine {
    double paid = 0;
    std::int64_t claimId = 0;
    double deduction = 0;
};

// The amounts the payment dialog offers for a claim, with two decimals: the approved amount (or the claimed
// one when nothing was approved) less what was paid, never above the open amount; the deduction is the rest
// of the open amount.
struct PaymentDefaults {
    std::string paid;
    std::string deduction;
    bool operator==(const PaymentDefaults&) const = default;
};
PaymentDefaults paymentDefaultsFor(const ClaimListRow& claim);

// The payer's answer entered by hand.
struct PayerReply {
    std::string status;  // "accepted", "partial" or "rejected"
    std::optional<double> approvedAmount;
    std::optional<std::string> payerRef;
    std::optional<std::string> note;
    // Of a partial answer: the items (by their order in the claim) the payer refused, which «تصحيح» can then
    // claim again in a follow-up claim.
    std::vector<std::int64_t> refusedItems;
};
inline constexpr const char* kRefusedItemsAll = "بنود مرفوضة كلها — سجّل الردّ «مرفوضة»";
inline constexpr const char* kRefusedItemUnknown = "بند مرفوض ليس في المطالبة — حدّث القائمة";
inline constexpr const char* kRefusedItemClaimedAgain = "بند طولب به من جديد في مطالبة تتبعها — لا يُسجَّل عليها هنا";
// A partial answer that accepts more than the lines not ticked refused claim: "المقبول 1,500.00 أكبر مما
// تطالب به البنود غير المرفوضة 1,150.00 — صحّح المبلغ أو البنود المرفوضة".
std::string acceptedAboveUnrefusedText(Halalas accepted, Halalas unrefused);

// What may be corrected on a draft or refused claim before it goes (again) to the payer: each line's
// standard code, its shown name and tooth, and the diagnoses. The amounts stay those billed: they are the
// payer's share posted on its invoice, which a correction of the claim does not change.
inline constexpr const char* kClaimNotCorrectable =
    "لا تُصحَّح إلا مطالبة مسودة أو مرفوضة أو مُرسلة لم يُطبَّق ردّها، أو بنود مرفوضة لم يُطالَب بها بعد — حدّث القائمة";
// Whether a claim in this state may be corrected: a draft, a refused claim, a sent one whose answer was
// refused, and a partly accepted one whose refused items are not yet claimed again.
bool isClaimCorrectable(const ClaimListRow& row);
// A partly accepted claim's refused items go again in a claim of their own ("CL" + its id) that names the
// first as its prior claim; the accepted part stays settled on the first. Told after the correction is saved.
std::string followUpClaimText(const std::string& followUpNo);
// Why a check that found nothing to mend still leaves the claim as it was (it is not a draft, nor refused, nor
// sent with its answer refused); none when the claim is "ready". kNotReadiedStates names what is readied.
inline constexpr const char* kNotReadiedStates = "لا تُجهَّز للإرسال إلا المسودة والمرفوضة والمُرسلة التي لم يُطبَّق ردّها";
std::optional<std::string> notReadiedReason(const ClaimListRow& row);
struct ClaimLineCorrection {
    std::int64_t seq = 0;
    std::string stdCode;
    std::string display;
    std::string toothNo;
    // Read only: what the line claims, shown beside it.
    double qty = 0, net = 0, payerShare = 0, vat = 0;
    bool operator==(const ClaimLineCorrection&) const = default;
};
struct ClaimDiagnosisCorrection {
    std::string code;
    std::string display;
    bool primary = false;
    std::string codeSystem = "icd10am";
    bool operator==(const ClaimDiagnosisCorrection&) const = default;
};
struct ClaimCorrection {
    std::string claimNo;
    std::string claimType;
    std::string status;
    std::vector<ClaimLineCorrection> lines;
    std::vector<ClaimDiagnosisCorrection> diagnoses;
};

class ClaimStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit ClaimStore(HealthContext context);
    const HealthContext& context() const { return context_; }
    DataGateway& gateway() const { return *context_.gateway; }

    // The reasons the claim may not be sent yet, in a fixed order; empty when it may. Writes nothing.
    // Needs ins.claims.
    std::vector<std::string> checkClaimForSubmission(std::int64_t claimId);
    // The same check; a claim without issues in "draft" or "rejected", or "submitted" with its answer
    // refused, becomes "ready" (the last two under a new sending's identifier).
    std::vector<std::string> makeClaimReady(std::int64_t claimId);

    // The claim's lines and diagnoses as a correction starts from. Needs ins.claims.
    ClaimCorrection loadClaimCorrection(std::int64_t claimId);
    // Writes the corrected codes, names, teeth and diagnoses of a correctable claim (isClaimCorrectable) in
    // one unit (kClaimNotCorrectable otherwise, read inside the unit); the claim keeps its status, and a
    // refused one goes to the payer again after its check. A partly accepted claim is not changed: its refused
    // items, corrected, become a new draft claim of their own that names it (its id returned). Every line needs
    // a code and the claim a diagnosis; the first diagnosis is the main one when none is marked. Needs
    // ins.claims.
    std::optional<std::int64_t> saveClaimCorrection(std::int64_t claimId, const ClaimCorrection& correction);

    // At most 1000 claims, newest first, of the status and the payer when given. Claims whose patient or
    // payer row is gone are not listed.
    std::vector<ClaimListRow> listClaims(const std::optional<std::string>& status = std::nullopt,
                                         std::optional<std::int64_t> payerId = std::nullopt);
    // One claim as the list shows it; none when it is not listed (gone, or its patient or payer row gone).
    std::optional<ClaimListRow> claimRow(std::int64_t claimId);
    // One row per item of the claims, by claim and item order, for the "مطالبات" workbook. Needs
    // ins.claims.submit.
    Rows claimsExportRows(const std::vector<std::int64_t>& claimIds);
    // Records what the payer answered a "submitted" claim, in one unit. A partial answer's refused items are
    // marked refused with nothing approved (all of them: kRefusedItemsAll; one not in the claim:
    // kRefusedItemUnknown), and without an accepted amount typed the approved total is what the other items
    // claim. Needs ins.claims.
    void applyPayerReply(std::int64_t claimId, const PayerReply& reply);

    // What each payer still owes, by age of its claims from `created_at` up to the local moment now (the
    // context's clock): name, d30, d60, d90, older and balance, largest balance first.
    Rows payerAgingBalances();
    // The payer's newest 1000 "submitted", "accepted" and "partial" claims, newest first.
    std::vector<ClaimListRow> openClaimsOfPayer(std::int64_t payerId);
    // Accounts without children whose code begins with, or whose name contains, the text (taken
    // literally), by code, at most 100.
    Rows searchLeafAccounts(std::string_view text);
    // The accounts a payment may receive into (an active cash box or bank account the user may use) or book its
    // deductions and refusals to (an active expense account, or a revenue account that runs as a debit, such as
    // returns and allowances), searched as searchLeafAccounts searches.
    enum class PaymentAccountKind { bank, deductions };
    Rows searchPaymentAccounts(PaymentAccountKind kind, std::string_view text);
    // Posts a payer's payment in one unit: the automatic journal (bank and deductions against the payer's
    // account), the reconciliation with its lines and the claims' paid and deducted totals. Needs
    // ins.payments. Returns the reconciliation's id.
    std::int64_t postPayerPayment(std::int64_t bankAccountId, const std::string& paymentDate,
                                  const std::vector<PayerPaymentLine>& lines, std::int64_t payerId,
                                  const std::optional<std::string>& payerRef, std::optional<std::int64_t> userId,
                                  std::int64_t discountsAccountId);

private:
    // The listed claims of a statement of the list's columns and its conditions, newest first, at most 1000.
    std::vector<ClaimListRow> listedRows(std::string sql, const Args& args);

    HealthContext context_;
};

}  // namespace tesvar
