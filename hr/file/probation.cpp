/*
 * Converts trial-period review rows to ProbationReview values and back, works out the period's
 * last day and the extension still open, and records a review with its effects. The free functions
 * depend on their arguments alone. recordProbationReview builds on them in a fixed order: rights,
 * decision and date first, then the contract read inside the transaction, then the writes. An
 * extension is added to probation_ext on the contract row, so the next review measures its date
 * and its ceiling against the longer period.
 */
#include "hr/file/probation.h"

#include <algorithm>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

const CodeTable& probationDecisions() {
    static const CodeTable decisions{{"confirm", "تثبيت"}, {"extend", "تمديد"}, {"terminate", "إنهاء خلال التجربة"}};
    return decisions;
}

ProbationReview probationReviewFromRow(const Row& row) {
    ProbationReview r;
    r.employee_id = row.integer("employee_id");
    r.contract_id = optionalId(row["contract_id"]);
    // A NULL date becomes empty text and a NULL decision becomes "confirm", while a NULL score
    // stays unset, so that "not scored" differs from a score of 0.
    r.review_date = row["review_date"].isNull() ? std::string() : row.text("review_date");
    r.decision = row["decision"].isNull() ? std::string("confirm") : row.text("decision");
    r.extend_days = row.integer("extend_days");
    if (!row["score"].isNull()) r.score = row.number("score");
    r.notes = optionalTrimmedText(row["notes"]);
    r.user_id = optionalId(row["user_id"]);
    return r;
}

ValueMap probationReviewToMap(const ProbationReview& r) {
    return {{"employee_id", r.employee_id}, {"contract_id", r.contract_id}, {"review_date", r.review_date},
            {"decision", r.decision},       {"extend_days", r.extend_days}, {"score", r.score},
            {"notes", r.notes},             {"user_id", r.user_id}};
}

std::optional<std::string> probationLastDay(std::string_view startDate, std::int64_t probationDays, std::int64_t probationExt) {
    const std::int64_t total = probationDays + probationExt;
    if (total < 1) return std::nullopt;
    const std::optional<std::string> start = isoDateOrNone(std::string(startDate));
    if (!start) return std::nullopt;
    // The start day itself counts as day one, hence total - 1: 90 days from 2025-01-01 end on
    // 2025-03-31.
    return addDaysIso(*start, total - 1);
}

std::optional<std::string> probationLastDay(const EmploymentContract& c) {
    return probationLastDay(c.start_date, c.probation_days, c.probation_ext);
}

std::int64_t availableProbationExtension(const EmploymentContract& c) {
    // With 90 days and an extension of 60, 30 remain. 180 and 10 would give -10, which the max
    // turns into 0.
    return std::max<std::int64_t>(0, kProbationCeilingDays - c.probation_days - c.probation_ext);
}

std::string probationCeilingText(std::int64_t available) {
    return "التمديد يتجاوز " + std::to_string(kProbationCeilingDays) + " يوماً (المادة 53) — المتاح " + std::to_string(available) + " يوماً";
}

std::string probationOverText(std::string_view lastDay) {
    // The two escapes are Unicode isolates that keep the date reading left to right inside the
    // Arabic sentence.
    return "انقضت الفترة التجريبية في \u2066" + std::string(lastDay) + "\u2069 — الإنهاء الآن ليس خلال التجربة";
}

// The result of db() is dropped: the call is there to fail at construction. It goes through
// context_ because the parameter has already been moved from.
ProbationService::ProbationService(HrContext context) : context_(std::move(context)) { context_.db(); }

std::vector<ProbationReview> ProbationService::listProbationReviews(std::int64_t employeeId) {
    std::vector<ProbationReview> list;
    for (const Row& row : db().query("SELECT * FROM hr_probation_reviews WHERE employee_id = ? ORDER BY review_date DESC, id DESC", {employeeId}))
        list.push_back(probationReviewFromRow(row));
    return list;
}

void ProbationService::recordProbationReview(ProbationReview& review) {
    context_.requireRight("hr.employees");
    const bool changesContract = review.decision == "extend" || review.decision == "terminate";
    // Extending or ending the trial changes the contract, which only a holder of the contract right may do.
    if (changesContract) context_.requireRight("hr.contracts");
    // Past this line a decision that is neither "extend" nor "terminate" can only be "confirm",
    // which the branches below rely on.
    if (review.decision != "confirm" && !changesContract) throw ValidationError(std::string(kProbationDecisionUnknown));
    const std::optional<std::string> date = isoDateOrNone(review.review_date);
    if (!date) throw ValidationError(std::string(kProbationDateInvalid));
    // The checks and writes use a copy, so the caller's review is unchanged if anything throws. It
    // takes the normalized date and the contract id only after the transaction has ended.
    ProbationReview r = review;
    r.review_date = *date;
    ContractService contracts(context_);
    db().transaction([&] {
        // A contract id of 0 counts as none, and the employee's active contract is used instead.
        std::optional<EmploymentContract> contract =
            r.contract_id && *r.contract_id != 0 ? contracts.contractById(*r.contract_id) : contracts.activeContractOf(r.employee_id);
        // A contract found by id may belong to another employee or have ended, so both are checked
        // whichever way it was found.
        if (!contract || contract->employee_id != r.employee_id || contract->status != "active")
            throw ValidationError(std::string(kProbationNoContract));
        r.contract_id = contract->id;
        if (r.decision == "extend") {
            if (r.extend_days < 1) throw ValidationError(std::string(kProbationDaysRequired));
            // Exactly 180 is allowed: 90 + 60 + 30 passes, while 90 + 60 + 31 is refused with 30
            // given as available.
            if (contract->probation_days + contract->probation_ext + r.extend_days > kProbationCeilingDays)
                throw ValidationError(probationCeilingText(availableProbationExtension(*contract)));
        }
        // A confirmation skips these checks, so it may be dated after the trial period or recorded
        // on a contract without one.
        if (changesContract) {
            const std::optional<std::string> start = isoDateOrNone(contract->start_date);
            if (!start) throw ValidationError(std::string(kContractStartInvalid));
            const std::optional<std::string> last = probationLastDay(*contract);
            if (!last) throw ValidationError(std::string(kProbationNone));
            // Both sides are yyyy-MM-dd text, where text order is date order. The first and the
            // last day themselves are accepted.
            if (*date < *start) throw ValidationError(std::string(kProbationBeforeStart));
            if (*date > *last) throw ValidationError(probationOverText(*last));
        }
        const SqlStatement insert = buildInsertStatement("hr_probation_reviews", probationReviewToMap(r));
        db().execute(insert.sql, insert.args);
        if (r.decision == "extend") {
            db().execute("UPDATE hr_contracts SET probation_ext = probation_ext + ? WHERE id = ?", {r.extend_days, *r.contract_id});
        } else if (r.decision == "terminate") {
            // The status condition makes the update count tell whether the contract was still
            // active. Any count but 1 throws, which also undoes the review inserted above.
            if (db().execute("UPDATE hr_contracts SET status = 'ended', end_date = ? WHERE id = ? AND status = 'active'",
                             {*date, *r.contract_id}) != 1)
                throw ValidationError(std::string(kProbationNoContract));
            db().execute("UPDATE hr_employees SET status = 'ended', end_date = ?, end_reason = 'probation' WHERE id = ?",
                         {*date, r.employee_id});
        }
        context_.writeAudit("probation_" + r.decision, "hr_employee", r.employee_id, "");
    });
    review = r;
}

}  // namespace tesvar
