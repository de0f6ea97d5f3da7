// The claims' own operations: the check before sending, the list and its workbook rows, the payer's answer
// by hand, the ageing of what payers owe and the posting of their payments.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "accounting/journals/journal_service.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/insurance_store.h"
#include "inventory/catalogue/item_search.h"

namespace tesvar {

namespace {

std::string trimmedText(const Value& value) { return value.isNull() ? std::string() : std::string(utf8::trim(value.toText())); }

std::optional<std::string> nonEmptyText(const Value& value) {
    if (value.isNull()) return std::nullopt;
    std::string text = value.toText();
    if (text.empty()) return std::nullopt;
    return text;
}

std::string twoDecimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", roundToHalalas(value) + 0.0);
    return buffer;
}

// The local moment as the system writes it: "yyyy-MM-ddTHH:mm:ss.SSS".
std::string localIsoText(std::chrono::system_clock::time_point moment) { return localIsoMilliseconds(moment); }

// What decides whether a claim may be corrected and sent again: the status of the last answer logged for its
// sendings, and for a partly accepted claim its items the payer refused and the claim made of them (read for
// those claims alone: every row of a list would otherwise look through the items and the claims).
// Every claim keeps the follow-up that claims its items again, whatever was decided on it after.
std::string resendColumns() {
    return "(SELECT m.status FROM nphies_messages m WHERE m.entity = 'claim' AND m.entity_id = c.id AND m.direction = 'in' "
           "ORDER BY m.id DESC LIMIT 1) AS last_reply_status, CASE WHEN c.status = 'partial' THEN (SELECT COUNT(*) FROM "
           "claim_items i WHERE i.claim_id = c.id AND i.adjudication = 'rejected' AND NOT " +
           sqlItemClaimedAgain() +
           ") ELSE 0 END AS rejected_items, (SELECT f.claim_no FROM claims f WHERE f.related_claim_id = c.id AND f.status <> "
           "'cancelled' ORDER BY f.id DESC LIMIT 1) AS follow_up_no, " +
           sqlClaimedAgainOf("c.id") + " AS claimed_again";
}

std::string listColumns() {
    return std::string(
               "SELECT c.id, c.claim_no, c.claim_type, c.status, p.name AS patient_name, y.name AS payer_name, c.total, c.vat, "
               "c.approved_total, c.paid_total, c.adjusted_total, v.visit_date, v.visit_type, c.payer_ref, c.response_note, "
               "(SELECT COUNT(*) FROM nphies_payer_requests r WHERE r.entity = 'claim' AND r.entity_id = c.id AND r.status = "
               "'waiting') AS waiting_questions, ") +
           resendColumns() +
           " FROM claims c JOIN patients p ON p.id = c.patient_id JOIN payers y ON y.id = c.payer_id LEFT JOIN visits v ON "
           "v.id = c.visit_id";
}

// The same columns of one claim, read inside a unit that changes it.
ClaimListRow resendStateOf(DataGateway& db, std::int64_t claimId) {
    const Rows rows = db.query(std::string("SELECT c.id, c.claim_no, c.status, ") + resendColumns() + " FROM claims c WHERE c.id = ?",
                               {claimId});
    if (rows.empty()) throw BusinessRuleError(kClaimNotFound);
    return claimListRowFrom(rows.front());
}

// The refused items of a partly accepted claim, with their corrections, as a new draft claim of the same
// visit, bill, patient, coverage and payer that names the first; its amounts are those items' own, each
// summed in halalas. The first claim and its accepted part are left as they are. Inside the caller's unit.
std::int64_t claimRefusedItemsAgain(DataGateway& db, std::int64_t claimId, const std::vector<ClaimLineCorrection>& lines,
                                    const std::vector<ClaimDiagnosisCorrection>& diagnoses, std::size_t primary,
                                    const std::string& now) {
    // The refused items no follow-up claims yet: each goes to one follow-up at a time.
    const Rows items = db.query("SELECT * FROM claim_items i WHERE claim_id = ? AND adjudication = 'rejected' AND NOT " +
                                    sqlItemClaimedAgain() + " ORDER BY seq",
                                {claimId});
    if (items.empty()) throw BusinessRuleError(kClaimNotCorrectable);
    Halalas total = 0, vat = 0, patientShare = 0;
    for (const Row& item : items) {
        total += toHalalas(item.number("payer_share"));
        vat += toHalalas(item.number("vat"));
        patientShare += toHalalas(item.number("patient_share"));
    }
    const Row first = db.query("SELECT claim_type, visit_id, bill_id, patient_id, coverage_id, payer_id, prior_auth_id, resubmission FROM claims "
                               "WHERE id = ?",
                               {claimId})
                          .front();
    const std::int64_t followUp = db.execute(
        "INSERT INTO claims (claim_type, visit_id, bill_id, patient_id, coverage_id, payer_id, prior_auth_id, status, total, vat, "
        "patient_share, created_at, related_claim_id) VALUES (?, ?, ?, ?, ?, ?, ?, 'draft', ?, ?, ?, ?, ?)",
        {first["claim_type"], first["visit_id"], first["bill_id"], first["patient_id"], first["coverage_id"], first["payer_id"],
         first["prior_auth_id"], fromHalalas(total), fromHalalas(vat), fromHalalas(patientShare), now, claimId});
    std::vector<SqlStatement> statements;
    statements.push_back({"UPDATE claims SET claim_no = ? WHERE id = ?", {claimNumberFor(followUp), followUp}});
    std::int64_t seq = 0;
    for (const Row& item : items) {
        // The item is the follow-up's now: the first claim's sendings after this one leave it out.
        statements.push_back({"UPDATE claim_items SET claimed_again_in = ?, claimed_again_after = ? WHERE id = ?",
                              {followUp, first["resubmission"], item["id"]}});
        std::string code = trimmedText(item["std_code"]), display = trimmedText(item["display"]);
        Value tooth = item["tooth_no"];
        const auto corrected = std::find_if(lines.begin(), lines.end(),
                                            [&](const ClaimLineCorrection& l) { return l.seq == item.integer("seq"); });
        if (corrected != lines.end()) {
            code = std::string(utf8::trim(corrected->stdCode));
            display = std::string(utf8::trim(corrected->display));
            const std::string typed(utf8::trim(corrected->toothNo));
            tooth = typed.empty() ? Value() : Value(typed);
        }
        statements.push_back({"INSERT INTO claim_items (claim_id, seq, service_id, std_system, std_code, display, qty, unit_price, net, "
                              "vat, patient_share, payer_share, reason_code, tooth_no) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              {followUp, ++seq, item["service_id"], item["std_system"], code, display, item["qty"],
                               item["unit_price"], item["net"], item["vat"], item["patient_share"], item["payer_share"],
                               item["reason_code"], tooth}});
    }
    for (std::size_t i = 0; i < diagnoses.size(); ++i)
        statements.push_back({"INSERT INTO claim_diagnoses (claim_id, seq, code_system, code, display, is_primary) VALUES (?, ?, ?, ?, ?, ?)",
                              {followUp, static_cast<std::int64_t>(i + 1), diagnoses[i].codeSystem, diagnoses[i].code,
                               diagnoses[i].display, std::int64_t{i == primary ? 1 : 0}}});
    db.batch(statements);
    return followUp;
}

}  // namespace

std::string sqlItemClaimedAgain(const std::string& item) {
    return "EXISTS (SELECT 1 FROM claims f WHERE f.id = " + item + ".claimed_again_in AND f.status <> 'cancelled')";
}

std::string sqlItemInSending(const std::string& item) {
    return "(NOT " + sqlItemClaimedAgain(item) + " OR COALESCE(" + item + ".claimed_again_after, 0) >= ?)";
}

std::string sqlClaimedAgainOf(const std::string& claimId) {
    return "COALESCE((SELECT SUM(" + sqlRoundedAmount("g.payer_share") + " + " + sqlRoundedAmount("g.vat") +
           ") FROM claim_items g WHERE g.claim_id = " + claimId + " AND " + sqlItemClaimedAgain("g") + "), 0)";
}

std::vector<ClaimItemState> claimItemStates(DataGateway& db, std::int64_t claimId) {
    std::vector<ClaimItemState> out;
    for (const Row& r : db.query("SELECT i.seq, i.payer_share, i.vat, i.adjudication, i.claimed_again_after, f.id AS again_id, "
                                 "f.claim_no AS again_no FROM claim_items i LEFT JOIN claims f ON f.id = i.claimed_again_in "
                                 "AND f.status <> 'cancelled' WHERE i.claim_id = ? ORDER BY i.seq, i.id",
                                 {claimId})) {
        ClaimItemState item;
        item.seq = r.integer("seq");
        item.asked = toHalalas(r.number("payer_share")) + toHalalas(r.number("vat"));
        item.adjudication = r.optionalText("adjudication");
        if (!r["again_id"].isNull()) {
            item.claimedAgainIn = r.integer("again_id");
            item.claimedAgainNo = r.text("again_no");
            item.claimedAgainAfter = r.integer("claimed_again_after");
        }
        out.push_back(std::move(item));
    }
    return out;
}

std::string acceptedAboveUnrefusedText(Halalas accepted, Halalas unrefused) {
    return "المقبول " + formatHalalas(accepted) + " أكبر مما تطالب به البنود غير المرفوضة " + formatHalalas(unrefused) +
           " — صحّح المبلغ أو البنود المرفوضة";
}

bool isEndedYearFile(DataGateway& db) {
    const auto mark = queryScalar(db, "SELECT v FROM settings WHERE k = 'system.year_ended'");
    return mark && !mark->isNull() && !utf8::trim(mark->toText()).empty();
}

void requireCurrentYearFile(DataGateway& db) {
    if (isEndedYearFile(db)) throw BusinessRuleError(kEndedYearFile);
}

ClaimListRow claimListRowFrom(const Row& row) {
    ClaimListRow out;
    out.id = row.integer("id");
    out.claimNo = row.text("claim_no");
    if (!row["claim_type"].isNull()) out.claimType = row.text("claim_type");
    if (!row["status"].isNull()) out.status = row.text("status");
    out.patientName = row.text("patient_name");
    out.payerName = row.text("payer_name");
    out.total = row.number("total");
    out.vat = row.number("vat");
    out.approvedTotal = row.number("approved_total");
    out.paidTotal = row.number("paid_total");
    out.adjustedTotal = row.number("adjusted_total");
    out.visitDate = nonEmptyText(row["visit_date"]);
    out.visitType = nonEmptyText(row["visit_type"]);
    out.payerRef = nonEmptyText(row["payer_ref"]);
    out.responseNote = nonEmptyText(row["response_note"]);
    out.waitingQuestions = row.integer("waiting_questions");
    out.replyRefused = row.text("last_reply_status") == "refused";
    out.rejectedItems = row.integer("rejected_items");
    out.followUpNo = nonEmptyText(row["follow_up_no"]);
    out.claimedAgain = row.number("claimed_again");
    return out;
}

bool isClaimCorrectable(const ClaimListRow& row) {
    if (row.status == "draft" || row.status == "rejected") return true;
    if (row.status == "submitted") return row.replyRefused;
    return row.status == "partial" && row.rejectedItems > 0;
}

std::string followUpClaimText(const std::string& followUpNo) {
    return "البنود المرفوضة في مطالبة جديدة " + followUpNo + " — افحصها ثم أرسلها";
}

std::optional<std::string> notReadiedReason(const ClaimListRow& row) {
    if (row.status == "ready") return std::nullopt;
    if (row.status == "partial") {
        if (row.rejectedItems > 0)
            return "مقبولة جزئياً — تُطالَب البنود المرفوضة من جديد بـ«تصحيح»، في مطالبة جديدة تتبعها";
        if (row.followUpNo) return "مقبولة جزئياً — بنودها المرفوضة طولب بها في " + *row.followUpNo;
    }
    return "حالتها «" + claimStatusLabel(row.status) + "» — " + kNotReadiedStates;
}

PaymentDefaults paymentDefaultsFor(const ClaimListRow& claim) {
    // Never the items a follow-up claims again: they are neither paid nor written off here.
    const Halalas base = claim.approvedTotal > 0 ? toHalalas(claim.approvedTotal) : claim.ownHalalas();
    const Halalas open = std::max<Halalas>(0, claim.openHalalas());
    const Halalas paid = std::clamp<Halalas>(base - toHalalas(claim.paidTotal), 0, open);
    return {twoDecimals(fromHalalas(paid)), twoDecimals(fromHalalas(open - paid))};
}

std::vector<std::string> ClaimStore::checkClaimForSubmission(std::int64_t claimId) {
    context_.requirePermission(kClaimsRight);
    DataGateway& db = context_.db();
    const Rows rows = db.query(
        "SELECT c.*, k.member_no, k.start_date, k.expiry_date, k.is_active AS cov_active, y.gateway, y.nphies_id, "
        "p.id_no, p.name_en, p.name AS patient_name, p.birth_date, p.gender, v.visit_date, d.license_no, a.status AS auth_status, a.payer_ref "
        "AS auth_ref FROM claims c JOIN patient_coverages k ON k.id = c.coverage_id JOIN payers y ON y.id = c.payer_id "
        "JOIN patients p ON p.id = c.patient_id LEFT JOIN visits v ON v.id = c.visit_id LEFT JOIN doctors d ON d.id = "
        "v.doctor_id LEFT JOIN prior_auths a ON a.id = c.prior_auth_id WHERE c.id = ?",
        {claimId});
    if (rows.empty()) {
        if (queryInt(db, "SELECT COUNT(*) FROM claims WHERE id = ?", {claimId}) == 0) throw BusinessRuleError(kClaimNotFound);
        // The coverage, payer or patient row is gone: nothing could be sent, so the claim never passes.
        return {kClaimDataMissing};
    }
    const Row& c = rows.front();
    std::vector<std::string> issues;
    const auto empty = [&c](const char* column) { return trimmedText(c[column]).empty(); };
    if (empty("member_no")) issues.emplace_back("رقم العضوية فارغ");
    if (empty("id_no")) issues.emplace_back("رقم هوية المريض فارغ");
    if (empty("birth_date")) issues.emplace_back("تاريخ ميلاد المريض فارغ");
    if (empty("gender")) issues.emplace_back("جنس المريض غير محدّد");
    if (empty("license_no")) issues.emplace_back("الرقم المهني للطبيب (الهيئة السعودية للتخصصات) فارغ");
    if (c.integer("cov_active") != 1) issues.emplace_back("التغطية موقوفة");
    const std::string visitDate = trimmedText(c["visit_date"]);
    const std::string start = trimmedText(c["start_date"]);
    const std::string expiry = trimmedText(c["expiry_date"]);
    if (!visitDate.empty() && !start.empty() && visitDate < start) issues.emplace_back("الزيارة قبل بداية التغطية");
    if (!visitDate.empty() && !expiry.empty() && visitDate > expiry) issues.emplace_back("البطاقة منتهية يوم الزيارة");
    const std::string gateway = trimmedText(c["gateway"]);
    if (gateway == "nphies" || gateway == "intermediary") {
        if (empty("nphies_id")) issues.emplace_back("معرّف الشركة في نفيس فارغ");
        // The exchange takes a patient by the name as written (Arabic, English or both); only a patient with
        // no name at all cannot be sent.
        if (empty("name_en") && empty("patient_name")) issues.emplace_back(kPatientNameMissing);
    }
    if (!c["prior_auth_id"].isNull()) {
        if (!isApprovalGranted(c.optionalText("auth_status"))) issues.emplace_back("الموافقة المسبقة غير معتمدة");
        else if (empty("auth_ref")) issues.emplace_back("الموافقة المسبقة بلا رقم من الشركة");
    }
    const Rows diagnoses = db.query("SELECT is_primary FROM claim_diagnoses WHERE claim_id = ?", {claimId});
    if (diagnoses.empty()) issues.emplace_back("لا تشخيص في المطالبة");
    else if (std::none_of(diagnoses.begin(), diagnoses.end(), [](const Row& d) { return d.integer("is_primary") == 1; }))
        issues.emplace_back("لا تشخيص رئيسي");
    // What the next sending carries: the items no follow-up claims again.
    const Rows items = db.query("SELECT display, std_system, std_code, tooth_no FROM claim_items i WHERE claim_id = ? AND NOT " +
                                    sqlItemClaimedAgain() + " ORDER BY id",
                                {claimId});
    if (items.empty()) issues.emplace_back("لا خدمات في المطالبة");
    for (const Row& item : items)
        if (trimmedText(item["std_code"]).empty())
            issues.push_back("الخدمة «" + trimmedText(item["display"]) + "» بلا رمز موحّد (" + trimmedText(item["std_system"]) + ")");
    // The exchange names a medication by its 14-digit GTIN: a line whose drug has none cannot be sent.
    if (gateway == "nphies" || gateway == "intermediary")
        for (const Row& item : items) {
            if (trimmedText(item["std_system"]) != "sfda") continue;
            const std::string code = trimmedText(item["std_code"]);
            if (code.empty()) continue;  // named above
            const bool gtin = code.size() >= 8 && code.size() <= 14 &&
                              std::all_of(code.begin(), code.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
            if (!gtin && queryInt(db, "SELECT COUNT(*) FROM drug_codes WHERE TRIM(sfda_code) = ? AND TRIM(COALESCE(gtin, '')) <> ''",
                                  {code}) == 0)
                issues.push_back("الدواء «" + trimmedText(item["display"]) + "» بلا رمز GTIN من 14 رقمًا");
        }
    if (trimmedText(c["claim_type"]) == "oral")
        for (const Row& item : items)
            if (trimmedText(item["tooth_no"]).empty())
                issues.push_back("خدمة الأسنان «" + trimmedText(item["display"]) + "» بلا رقم سن");
    return issues;
}

std::vector<std::string> ClaimStore::makeClaimReady(std::int64_t claimId) {
    std::vector<std::string> issues = checkClaimForSubmission(claimId);
    if (!issues.empty()) return issues;
    DataGateway& db = context_.db();
    db.transaction([&] {
        // A refused claim goes again as a claim of its own identifier that names the refused one; what the
        // payer decided on its lines answered the sending before and is cleared with it. So does a sent claim
        // whose answer came but was refused: the payer holds that identifier already.
        const ClaimListRow state = resendStateOf(db, claimId);
        const bool refused = state.status == "rejected" || (state.status == "submitted" && state.replyRefused);
        if (!refused) {
            db.execute("UPDATE claims SET status = 'ready' WHERE id = ? AND status = 'draft'", {claimId});
            return;
        }
        db.batch({{"UPDATE claims SET status = 'ready', resubmission = resubmission + 1 WHERE id = ? AND status = ?",
                   {claimId, state.status}},
                  {"UPDATE claim_items SET approved_amount = NULL, adjudication = NULL WHERE claim_id = ? AND NOT " +
                       sqlItemClaimedAgain("claim_items"),
                   {claimId}}});
    });
    return issues;
}

ClaimCorrection ClaimStore::loadClaimCorrection(std::int64_t claimId) {
    context_.requirePermission(kClaimsRight);
    DataGateway& db = context_.db();
    const Rows claim = db.query("SELECT claim_no, claim_type, status FROM claims WHERE id = ?", {claimId});
    if (claim.empty()) throw BusinessRuleError(kClaimNotFound);
    ClaimCorrection out;
    out.claimNo = claim.front().text("claim_no");
    out.claimType = claim.front().text("claim_type");
    out.status = claim.front().text("status");
    // Of a partly accepted claim only the refused items go again; the accepted ones stay settled.
    // Never an item a follow-up claims again, whatever was decided on the claim after.
    const std::string refusedOnly = out.status == "partial" ? " AND adjudication = 'rejected'" : "";
    for (const Row& r : db.query("SELECT seq, std_code, display, tooth_no, qty, net, payer_share, vat FROM claim_items i WHERE claim_id = ?" +
                                     refusedOnly + " AND NOT " + sqlItemClaimedAgain() + " ORDER BY seq",
                                 {claimId}))
        out.lines.push_back({.seq = r.integer("seq"), .stdCode = trimmedText(r["std_code"]), .display = trimmedText(r["display"]),
                             .toothNo = trimmedText(r["tooth_no"]), .qty = r.number("qty"), .net = r.number("net"),
                             .payerShare = r.number("payer_share"), .vat = r.number("vat")});
    for (const Row& r : db.query("SELECT code_system, code, display, is_primary FROM claim_diagnoses WHERE claim_id = ? ORDER BY seq",
                                 {claimId}))
        out.diagnoses.push_back({.code = trimmedText(r["code"]), .display = trimmedText(r["display"]),
                                 .primary = r.integer("is_primary") == 1, .codeSystem = trimmedText(r["code_system"])});
    return out;
}

std::optional<std::int64_t> ClaimStore::saveClaimCorrection(std::int64_t claimId, const ClaimCorrection& correction) {
    context_.requirePermission(kClaimsRight);
    std::vector<ClaimDiagnosisCorrection> diagnoses;
    for (const ClaimDiagnosisCorrection& d : correction.diagnoses) {
        ClaimDiagnosisCorrection kept = d;
        kept.code = std::string(utf8::trim(d.code));
        kept.display = std::string(utf8::trim(d.display));
        kept.codeSystem = utf8::trim(d.codeSystem).empty() ? std::string("icd10am") : std::string(utf8::trim(d.codeSystem));
        if (kept.code.empty()) {
            if (!kept.display.empty()) throw BusinessRuleError("التشخيص «" + kept.display + "» بلا رمز");
            continue;  // an empty row left in the table
        }
        diagnoses.push_back(std::move(kept));
    }
    if (diagnoses.empty()) throw BusinessRuleError("لا تشخيص في المطالبة");
    // One main diagnosis: the first marked, else the first.
    const auto marked = std::find_if(diagnoses.begin(), diagnoses.end(), [](const auto& d) { return d.primary; });
    const std::size_t primary = marked == diagnoses.end() ? 0 : static_cast<std::size_t>(marked - diagnoses.begin());
    for (const ClaimLineCorrection& line : correction.lines)
        if (utf8::trim(line.stdCode).empty())
            throw BusinessRuleError("الخدمة «" + std::string(utf8::trim(line.display)) + "» بلا رمز معياري");

    DataGateway& db = context_.db();
    return db.transaction([&]() -> std::optional<std::int64_t> {
        // Read inside the unit, so a shared company's commit re-checks the state the correction was made on.
        const ClaimListRow state = resendStateOf(db, claimId);
        if (!isClaimCorrectable(state)) throw BusinessRuleError(kClaimNotCorrectable);
        if (state.status == "partial")
            return claimRefusedItemsAgain(db, claimId, correction.lines, diagnoses, primary, context_.nowText());
        std::vector<SqlStatement> statements;
        for (const ClaimLineCorrection& line : correction.lines) {
            const std::string tooth(utf8::trim(line.toothNo));
            statements.push_back({"UPDATE claim_items SET std_code = ?, display = ?, tooth_no = ? WHERE claim_id = ? AND seq = ? AND NOT " +
                                      sqlItemClaimedAgain("claim_items"),
                                  {std::string(utf8::trim(line.stdCode)), std::string(utf8::trim(line.display)),
                                   tooth.empty() ? Value() : Value(tooth), claimId, line.seq}});
        }
        statements.push_back({"DELETE FROM claim_diagnoses WHERE claim_id = ?", {claimId}});
        for (std::size_t i = 0; i < diagnoses.size(); ++i)
            statements.push_back({"INSERT INTO claim_diagnoses (claim_id, seq, code_system, code, display, is_primary) VALUES (?, ?, ?, ?, ?, ?)",
                                  {claimId, static_cast<std::int64_t>(i + 1), diagnoses[i].codeSystem, diagnoses[i].code,
                                   diagnoses[i].display, std::int64_t{i == primary ? 1 : 0}}});
        db.batch(statements);
        return std::nullopt;
    });
}

std::optional<ClaimListRow> ClaimStore::claimRow(std::int64_t claimId) {
    const Rows rows = context_.db().query(listColumns() + " WHERE c.id = ?", {claimId});
    if (rows.empty()) return std::nullopt;
    return claimListRowFrom(rows.front());
}

std::vector<ClaimListRow> ClaimStore::listClaims(const std::optional<std::string>& status, std::optional<std::int64_t> payerId) {
    std::string sql = listColumns();
    Args args;
    std::vector<std::string> conditions;
    if (status) {
        conditions.emplace_back("c.status = ?");
        args.emplace_back(*status);
    }
    if (payerId) {
        conditions.emplace_back("c.payer_id = ?");
        args.emplace_back(*payerId);
    }
    for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    return listedRows(sql, args);
}

std::vector<ClaimListRow> ClaimStore::listedRows(std::string sql, const Args& args) {
    sql += " ORDER BY c.id DESC LIMIT 1000";
    std::vector<ClaimListRow> out;
    for (const Row& r : context_.db().query(sql, args)) out.push_back(claimListRowFrom(r));
    return out;
}

Rows ClaimStore::claimsExportRows(const std::vector<std::int64_t>& claimIds) {
    // The workbook carries national ids, birth dates and diagnoses: only those who send claims export them.
    context_.requirePermission(kClaimsSubmitRight);
    if (claimIds.empty()) return {};
    std::string marks;
    Args args;
    for (const std::int64_t id : claimIds) {
        marks += marks.empty() ? "?" : ", ?";
        args.emplace_back(id);
    }
    return context_.db().query(
        "SELECT c.claim_no, c.claim_type, y.name AS payer, k.member_no, p.name AS patient, p.name_en, p.id_no, "
        "p.birth_date, p.gender, v.visit_date, d.name AS doctor, d.license_no, (SELECT group_concat(code, ' ') FROM "
        "claim_diagnoses x WHERE x.claim_id = c.id) AS dx, i.seq, i.std_system, i.std_code, i.display, i.tooth_no, i.qty, "
        "i.unit_price, i.net, i.vat, i.patient_share, i.payer_share, a.payer_ref AS auth_ref FROM claims c JOIN "
        "claim_items i ON i.claim_id = c.id JOIN payers y ON y.id = c.payer_id JOIN patient_coverages k ON k.id = "
        "c.coverage_id JOIN patients p ON p.id = c.patient_id LEFT JOIN visits v ON v.id = c.visit_id LEFT JOIN doctors "
        "d ON d.id = v.doctor_id LEFT JOIN prior_auths a ON a.id = c.prior_auth_id WHERE c.id IN (" +
            marks + ") AND NOT " + sqlItemClaimedAgain() + " ORDER BY c.id, i.seq",
        args);
}

void ClaimStore::applyPayerReply(std::int64_t claimId, const PayerReply& reply) {
    context_.requirePermission(kClaimsRight);
    if (reply.status != "accepted" && reply.status != "partial" && reply.status != "rejected")
        throw BusinessRuleError("حالة غير معروفة");
    DataGateway& db = context_.db();
    db.transaction([&] {
        // Read inside the unit: on the data server the commit checks it was still so.
        const Rows current = db.query("SELECT total, vat, status FROM claims WHERE id = ?", {claimId});
        if (current.empty()) throw BusinessRuleError(kClaimNotFound);
        if (current.front().text("status") != "submitted") throw BusinessRuleError(kReplyOnlyWhenSubmitted);
        // What the answer is on: the claim less the items a follow-up claims again, which its sending left out.
        std::vector<ClaimItemState> items = claimItemStates(db, claimId);
        Halalas claimedHalalas = toHalalas(current.front().number("total")) + toHalalas(current.front().number("vat"));
        for (const ClaimItemState& i : items)
            if (i.claimedAgain()) claimedHalalas -= i.asked;
        std::erase_if(items, [](const ClaimItemState& i) { return i.claimedAgain(); });
        const double claimed = fromHalalas(claimedHalalas);
        // The lines the payer refused, marked by the user on a partial answer.
        std::set<std::int64_t> refused;
        Halalas refusedAsked = 0;
        if (reply.status == "partial" && !reply.refusedItems.empty()) {
            const std::vector<ClaimItemState> all = claimItemStates(db, claimId);
            for (const std::int64_t seq : reply.refusedItems) {
                const auto item = std::find_if(items.begin(), items.end(), [seq](const ClaimItemState& r) { return r.seq == seq; });
                if (item == items.end()) {
                    const bool elsewhere = std::any_of(all.begin(), all.end(),
                                                       [seq](const ClaimItemState& r) { return r.seq == seq && r.claimedAgain(); });
                    throw BusinessRuleError(elsewhere ? kRefusedItemClaimedAgain : kRefusedItemUnknown);
                }
                if (refused.insert(seq).second) refusedAsked += item->asked;
            }
            if (refused.size() == items.size()) throw BusinessRuleError(kRefusedItemsAll);
        }
        double approved = 0;
        if (reply.status == "accepted") approved = reply.approvedAmount.value_or(claimed);
        else if (reply.status == "partial")
            approved = reply.approvedAmount.value_or(refused.empty() ? 0 : fromHalalas(claimedHalalas - refusedAsked));
        if (reply.status == "partial" && (approved <= 0 || approved >= claimed))
            throw BusinessRuleError("المقبول جزئياً بين الصفر والمطالَب (" + formatAmount(claimed) + ")");
        // The refused lines are claimed again by «تصحيح»: what is accepted is of the others alone.
        if (reply.status == "partial" && !refused.empty() && toHalalas(approved) > claimedHalalas - refusedAsked)
            throw BusinessRuleError(acceptedAboveUnrefusedText(toHalalas(approved), claimedHalalas - refusedAsked));
        const std::int64_t changed = db.execute(
            "UPDATE claims SET status = ?, approved_total = ?, payer_ref = COALESCE(?, payer_ref), response_note = ?, "
            "responded_at = ? WHERE id = ? AND status = 'submitted'",
            {reply.status, approved, reply.payerRef ? Value(*reply.payerRef) : Value(), reply.note ? Value(*reply.note) : Value(),
             context_.nowText(), claimId});
        if (db.readsSeeOwnWrites() && changed == 0) throw BusinessRuleError(kReplyOnlyWhenSubmitted);
        for (const std::int64_t seq : refused)
            db.execute("UPDATE claim_items SET adjudication = 'rejected', approved_amount = 0 WHERE claim_id = ? AND seq = ?",
                       {claimId, seq});
    });
}

Rows ClaimStore::payerAgingBalances() {
    // Ages are measured from the local moment now, bound here: the database's own "now" is UTC while
    // created_at is local, and a fixed moment keeps the bands stable under test. The band limits are the
    // local texts of now less 30, 60 and 90 days, compared with created_at as the system writes it
    // ("yyyy-MM-ddTHH:mm:ss.SSS"); a claim without a date counts in the balance only.
    const auto now = context_.now();
    const auto before = [&now](int days) { return localIsoText(now - std::chrono::hours(24 * days)); };
    // Each claim is open by the halalas its figures show, as the claims list works it, and every band is the
    // sum of those halalas: two claims of 100.005 are 200.02, not the 200.01 their stored sum rounds to.
    // The items a follow-up claim claims again are owed there, not on the first claim, whatever was decided
    // on it after; a claim is never owed below nothing (a payment in an older file wrote them off here too).
    const std::string open = "MAX(0, " + sqlRoundedAmount("k.total") + " + " + sqlRoundedAmount("k.vat") + " - " +
                             sqlClaimedAgainOf("k.id") + " - " + sqlRoundedAmount("k.paid_total") + " - " +
                             sqlRoundedAmount("k.adjusted_total") + ")";
    // Each claim's open amount is worked once, not once for each band it could fall in: the claims are summed
    // per payer and band first (a claim without a date in no band, in the balance only), read from the index of
    // payers and statuses alone, then the few sums of each payer are set side by side and named.
    const auto band = [](int b) { return sqlRoundedAmount("SUM(CASE WHEN b = " + std::to_string(b) + " THEN s ELSE 0 END)"); };
    const std::string sql = "SELECT y.name, c.d30, c.d60, c.d90, c.older, c.balance FROM (SELECT payer_id, " + band(0) +
                            " AS d30, " + band(1) + " AS d60, " + band(2) + " AS d90, " + band(3) + " AS older, " +
                            sqlRoundedAmount("SUM(s)") +
                            " AS balance FROM (SELECT k.payer_id, CASE WHEN k.created_at >= ?1 THEN 0 WHEN k.created_at >= ?2 "
                            "THEN 1 WHEN k.created_at >= ?3 THEN 2 WHEN k.created_at < ?3 THEN 3 END AS b, SUM(" + open +
                            ") AS s FROM claims k WHERE k.status NOT IN ('cancelled', 'paid', 'rejected') GROUP BY k.payer_id, b) "
                            "GROUP BY payer_id) c JOIN payers y ON y.id = c.payer_id ORDER BY c.balance DESC";
    return context_.db().query(sql,
        {before(30), before(60), before(90)});
}

std::vector<ClaimListRow> ClaimStore::openClaimsOfPayer(std::int64_t payerId) {
    // The payer's newest open claims, chosen by the query: the newest thousand of each open status, each read
    // from its own range of the payer and status index newest first, and the newest thousand of those. However
    // many claims the payer has, open or settled, the page reads at most three thousand index entries and sorts
    // no more, and none is left out behind a thousand newer settled ones.
    std::string newest;
    Args args;
    for (const char* status : {"submitted", "accepted", "partial"}) {
        newest += std::string(newest.empty() ? "" : " UNION ALL ") +
                  "SELECT id FROM (SELECT id FROM claims WHERE payer_id = ? AND status = '" + status +
                  "' ORDER BY id DESC LIMIT 1000)";
        args.emplace_back(payerId);
    }
    return listedRows(listColumns() + " WHERE c.id IN (" + newest + ")", args);
}

Rows ClaimStore::searchLeafAccounts(std::string_view text) {
    const std::string literal = escapeLikeText(utf8::trim(text));
    return context_.db().query(
        "SELECT id, code, name FROM accounts a WHERE NOT EXISTS (SELECT 1 FROM accounts b WHERE b.parent_id = a.id) AND "
        "(code LIKE ? ESCAPE '\\' OR name LIKE ? ESCAPE '\\') ORDER BY code LIMIT 100",
        {literal + "%", "%" + literal + "%"});
}

namespace {

// The condition an account row `a` meets to be offered, and taken, as a payment's bank or deductions account.
std::string paymentAccountCondition(ClaimStore::PaymentAccountKind kind, const ServiceContext& context, Args& args) {
    std::string sql = "a.is_active = 1 AND NOT EXISTS (SELECT 1 FROM accounts b WHERE b.parent_id = a.id) AND ";
    if (kind == ClaimStore::PaymentAccountKind::deductions)
        return sql + "(a.category = 'expense' OR (a.category = 'revenue' AND a.nature = 'debit'))";
    sql += "(a.code LIKE '131_%' OR a.code LIKE '132_%')";
    const auto& allowed = context.scopes.allowedCashBoxes;
    if (allowed && !allowed->empty()) {
        std::string marks;
        for (const std::int64_t id : *allowed) {
            marks += marks.empty() ? "?" : ", ?";
            args.emplace_back(id);
        }
        sql += " AND a.id IN (" + marks + ")";
    }
    return sql;
}

}  // namespace

Rows ClaimStore::searchPaymentAccounts(PaymentAccountKind kind, std::string_view text) {
    const std::string literal = escapeLikeText(utf8::trim(text));
    Args args;
    const std::string condition = paymentAccountCondition(kind, context_, args);
    args.emplace_back(literal + "%");
    args.emplace_back("%" + literal + "%");
    return context_.db().query("SELECT id, code, name FROM accounts a WHERE " + condition +
                                   " AND (code LIKE ? ESCAPE '\\' OR name LIKE ? ESCAPE '\\') ORDER BY code LIMIT 100",
                               args);
}

std::int64_t ClaimStore::postPayerPayment(std::int64_t bankAccountId, const std::string& paymentDate,
                                          const std::vector<PayerPaymentLine>& lines, std::int64_t payerId,
                                          const std::optional<std::string>& payerRef, std::optional<std::int64_t> userId,
                                          std::int64_t discountsAccountId) {
    context_.requirePermission(kPaymentsRight);
    if (lines.empty()) throw BusinessRuleError(kNoPaymentLines);
    DataGateway& db = context_.db();
    const std::optional<Payer> payer = InsuranceStore(context_).getPayerById(payerId);
    if (!payer) throw BusinessRuleError(kPayerMissing);
    const std::int64_t receivable =
        payer->partnerId ? queryInt(db, "SELECT account_id FROM partners WHERE id = ?", {*payer->partnerId}) : 0;
    if (receivable == 0) throw BusinessRuleError(kPayerAccountMissing);

    // Each claim's line counts as the halalas it shows and is checked and settled by, and the payment's totals
    // are the sums of those halalas: two lines half a halala above 100.00 show 100.01 each and post 200.02, not the
    // 200.01 the sum of their stored amounts rounds to. The lines are stored as they were given.
    Halalas paidSum = 0, deductionSum = 0;
    for (const PayerPaymentLine& line : lines) {
        if (line.paid < 0 || line.deduction < 0 || !std::isfinite(line.paid) || !std::isfinite(line.deduction))
            throw BusinessRuleError("المبلغ لا يكون سالباً");
        paidSum += toHalalas(line.paid);
        deductionSum += toHalalas(line.deduction);
    }
    const double paidTotal = fromHalalas(paidSum);
    const double deductionTotal = fromHalalas(deductionSum);
    // An account is asked for only where the payment books an amount, and must be one the pickers offer.
    const auto fits = [this](PaymentAccountKind kind, std::int64_t accountId) {
        Args args;
        const std::string condition = paymentAccountCondition(kind, context_, args);
        args.insert(args.begin(), Value(accountId));
        return queryInt(context_.db(), "SELECT COUNT(*) FROM accounts a WHERE a.id = ? AND " + condition, args) > 0;
    };
    if (paidSum > 0 && !fits(PaymentAccountKind::bank, bankAccountId))
        throw BusinessRuleError(bankAccountId ? kBankAccountUnfit : kBankAccountMissing);
    if (deductionSum > 0 && !fits(PaymentAccountKind::deductions, discountsAccountId))
        throw BusinessRuleError(discountsAccountId ? kDeductionsAccountUnfit : kDeductionsAccountMissing);

    // The posting in the journal service's rights: a claims officer holding ins.payments posts this journal
    // without the right to write journals by hand.
    LedgerContext ledger = context_.ledgerContext();
    const PermissionCheck rights = ledger.hasPermission;
    ledger.hasPermission = [rights](std::string_view key) { return key == "journals.edit" || (rights && rights(key)); };
    // The plain company-wide "journal" sequence, whatever numbering per branch or terminal says, and no branch.
    auto settings = std::make_shared<LedgerSettings>(*ledger.settings);
    for (const char* key : {"device.code", "branch.code", "branch.id"}) settings->erase(key);
    ledger.settings = settings;

    return db.transaction([&]() -> std::int64_t {
        // Read inside the unit, so a shared company's commit re-checks what the amounts were measured against.
        // What is open is worked as the claims list shows it, each stored figure in its halalas; a claim the
        // payment leaves nothing open on is paid.
        std::map<std::int64_t, Halalas> openAfter;
        for (const PayerPaymentLine& line : lines) {
            const Rows rows = db.query("SELECT claim_no, payer_id, status, total, vat, paid_total, adjusted_total, " +
                                           sqlClaimedAgainOf("claims.id") + " AS claimed_again FROM claims WHERE id = ?",
                                       {line.claimId});
            if (rows.empty()) throw BusinessRuleError(kClaimNotFound);
            const Row& claim = rows.front();
            const std::string status = claim.text("status");
            if (claim.integer("payer_id") != payerId ||
                (status != "submitted" && status != "accepted" && status != "partial"))
                throw BusinessRuleError("المطالبة «" + claim.text("claim_no") + "» ليست مفتوحة لهذه الشركة — حدّث القائمة");
            ClaimListRow figures;
            figures.total = claim.number("total");
            figures.vat = claim.number("vat");
            figures.paidTotal = claim.number("paid_total");
            figures.adjustedTotal = claim.number("adjusted_total");
            figures.claimedAgain = claim.number("claimed_again");
            const Halalas open = openAfter.try_emplace(line.claimId, figures.openHalalas()).first->second;
            if (toHalalas(line.paid) + toHalalas(line.deduction) > open)
                throw BusinessRuleError("المبلغ أكبر من المتبقي على المطالبة «" + claim.text("claim_no") + "»");
            openAfter[line.claimId] = open - toHalalas(line.paid) - toHalalas(line.deduction);
        }

        JournalVoucher voucher;
        voucher.ref_no = payerRef;
        voucher.doc_date = paymentDate;
        voucher.description = "تسوية دفعة " + payer->name + (payerRef ? " — " + *payerRef : std::string());
        voucher.source_type = "manual";
        voucher.rate = 1;
        if (paidTotal > 0)
            voucher.lines.push_back(JournalVoucherLine{.account_id = bankAccountId, .description = "المستلم من " + payer->name,
                                                       .debit = paidTotal});
        if (deductionTotal > 0)
            voucher.lines.push_back(JournalVoucherLine{.account_id = discountsAccountId,
                                                       .description = "خصومات ورفض " + payer->name, .debit = deductionTotal});
        voucher.lines.push_back(JournalVoucherLine{.account_id = receivable, .credit = fromHalalas(paidSum + deductionSum),
                                                   .partner_id = payer->partnerId});
        const std::int64_t journalId = JournalService(&db, ledger).saveJournalVoucher(voucher, userId);

        const std::int64_t reconId = db.execute(
            "INSERT INTO payment_reconciliations (payer_id, payer_ref, payment_date, amount, status, journal_id, created_at) "
            "VALUES (?, ?, ?, ?, 'posted', ?, ?)",
            {payerId, payerRef ? Value(*payerRef) : Value(), voucher.doc_date, paidTotal, journalId, context_.nowText()});
        // Written by the payment, changed and removed only with it: the journal editor refuses automatic journals.
        db.execute("UPDATE journals SET is_auto = 1, source_type = 'ins_payment', source_id = ? WHERE id = ?",
                   {reconId, journalId});
        std::vector<SqlStatement> statements;
        for (const PayerPaymentLine& line : lines) {
            statements.push_back({"INSERT INTO payment_recon_lines (recon_id, claim_id, paid_amount, adjustment) VALUES (?, ?, ?, ?)",
                                  {reconId, line.claimId, line.paid, line.deduction}});
            // The claim's totals add the halalas the line showed and settled, so what the claim reads paid is the
            // sum of its lines as they show.
            statements.push_back(
                {"UPDATE claims SET paid_total = " + sqlRoundedAmount(sqlRoundedAmount("paid_total") + " + ?") +
                     ", adjusted_total = " + sqlRoundedAmount(sqlRoundedAmount("adjusted_total") + " + ?") +
                     ", status = CASE WHEN ? THEN 'paid' ELSE status END WHERE id = ?",
                 {roundToHalalas(line.paid), roundToHalalas(line.deduction),
                  std::int64_t{openAfter.at(line.claimId) <= 0 ? 1 : 0}, line.claimId}});
        }
        db.batch(statements);
        return reconId;
    });
}

}  // namespace tesvar
