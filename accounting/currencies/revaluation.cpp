/*
 * Brings the booked base value of foreign balances to the current rates by posting one journal for
 * the differences, and can undo such a journal with a mirrored one. A run checks the right and the
 * lock date, works out one line per account and currency plus a balancing line, then writes header
 * and lines in one transaction. Both kinds of journal share a source type; source_id is 0 for a
 * revaluation and the id of the reversed journal for a reversal. That pair of columns decides what
 * may be reversed and keeps both out of the foreign amounts.
 */
#include "accounting/currencies/revaluation.h"

#include <cmath>

#include "accounting/common/amounts.h"
#include "accounting/common/lock_date.h"
#include "accounting/ledger/account_service.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"

namespace tesvar {

std::string RevaluationOutcome::message() const {
    // No journal id means that no difference was found and nothing was written.
    if (!journalId) return std::string(kNoFxDifferences);
    return "سُجّل فرق صرف " + formatAmount(std::fabs(sum)) + " بالسند " + docNo + " (" + std::to_string(revaluedLines) +
           " حساباً)";
}

RevaluationService::RevaluationService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

// Each group compares two figures for an account and currency: the base value booked, and the
// foreign amount got by dividing each line by its own rate. A debit of 375 at 3.75 is 100 foreign;
// at a current rate of 3.80 it is worth 380, so the line debits 5 and the balancing line credits
// 5. Once that is posted, booked is 380 while fx is still 100, so a second run at the same rate
// finds nothing.
std::vector<RevaluationLine> RevaluationService::revaluationLines() {
    // Lines of earlier revaluations count in what is booked but add no foreign amount: they moved the base
    // value only. A stored current rate not above 0 (data from elsewhere) is read as 1, as exchangeRateOn does.
    auto groups = gateway_->query(
        "SELECT jl.account_id AS account_id, c.id AS currency_id, c.code AS code, c.rate AS rate, "
        "SUM(jl.debit - jl.credit) AS booked, "
        "SUM(CASE WHEN j.source_type = ? THEN 0 "
        "ELSE (jl.debit - jl.credit) / (CASE WHEN jl.rate = 0 THEN 1 ELSE jl.rate END) END) AS fx "
        "FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id JOIN currencies c ON c.id = jl.currency_id "
        "WHERE c.is_base = 0 GROUP BY jl.account_id, c.id, c.code, c.rate ORDER BY jl.account_id, c.code",
        {std::string(kFxRevaluationSource)});
    std::vector<RevaluationLine> lines;
    Halalas sum = 0;
    for (const auto& g : groups) {
        double rate = g.number("rate");
        if (!(rate > 0)) rate = 1;
        double difference = g.number("fx") * rate - g.number("booked");
        // Below 0.005 is skipped, 0.005 itself is posted: compared once rounded to halalas.
        Halalas h = toHalalas(roundTo(difference, 6));
        if (h == 0) continue;
        RevaluationLine line;
        line.accountId = g.integer("account_id");
        line.currencyId = g.integer("currency_id");
        line.rate = rate;
        // A line carries its difference on one side only and as a positive amount: a rise in value
        // is a debit, a fall a credit.
        if (h > 0) line.debit = fromHalalas(h);
        else line.credit = fromHalalas(-h);
        line.description = "إعادة تقييم رصيد بعملة " + g.text("code");
        lines.push_back(line);
        sum += h;
    }
    // Returns before the differences account is looked up, so that account has to exist only when
    // there is something to post.
    if (lines.empty()) return lines;

    auto code = context_.settingOr("acc.fx_diff", "510");
    auto account = AccountService(gateway_, context_).findAccountByCode(code);
    if (!account) throw ValidationError("حساب فروقات أسعار الصرف (" + code + ") غير موجود");
    RevaluationLine balance;
    balance.accountId = *account->id;
    // Takes the side opposite to the net difference, which makes debits equal credits. Differences
    // of +5 and -5 net to 0 and still add this line, with a credit of 0; revalueForeignBalances()
    // relies on it being there and last. It sets no currency, unlike the lines above.
    if (sum < 0) balance.debit = fromHalalas(-sum);
    else balance.credit = fromHalalas(sum);
    balance.description = sum >= 0 ? "أرباح فروق صرف" : "خسائر فروق صرف";
    lines.push_back(balance);
    return lines;
}

void RevaluationService::requireWrite() const {
    if (!context_.allowed("journals.edit")) throw ValidationError(std::string(kNoJournalsEditRight));
    // Today is the date tested because writeJournal() dates the journal today.
    if (isDateLocked(context_.settingOr("system.lock_date"), todayIsoDate()))
        throw ValidationError(std::string(kLockedPeriodSave));
}

std::int64_t RevaluationService::writeJournal(const std::vector<RevaluationLine>& lines, const std::string& description,
                                              std::int64_t sourceId, std::optional<std::int64_t> userId,
                                              std::string& docNo) {
    // Reads through context_.settings, so the context must carry settings whenever a journal is
    // written.
    DocumentNumbering numbering(*gateway_, *context_.settings);
    const auto today = todayIsoDate();
    try {
        return gateway_->transaction([&]() -> std::int64_t {
            // Assigned to the caller's string inside the transaction, so the catch block below can
            // tell whether a number was taken. Callers pass it in empty.
            docNo = numbering.nextDocumentNumber("journal");
            Halalas debit = 0, credit = 0;
            for (const auto& l : lines) {
                // The totals are added in halalas, from the same lines that are stored below, so
                // header and lines agree.
                debit += toHalalas(l.debit);
                credit += toHalalas(l.credit);
            }
            auto header = buildInsertStatement("journals", {{"doc_no", docNo},
                                                            {"doc_date", today},
                                                            {"description", description},
                                                            {"source_type", std::string(kFxRevaluationSource)},
                                                            {"source_id", sourceId},
                                                            {"is_auto", 1},
                                                            {"total_debit", fromHalalas(debit)},
                                                            {"total_credit", fromHalalas(credit)},
                                                            {"user_id", userId},
                                                            {"created_at", nowIsoText()}});
            // The header goes first, as its new id is the journal_id of every line.
            auto journalId = gateway_->execute(header.sql, header.args);
            std::vector<SqlStatement> statements;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const auto& l = lines[i];
                statements.push_back(buildInsertStatement("journal_lines", {{"journal_id", journalId},
                                                                            {"line_no", static_cast<std::int64_t>(i + 1)},
                                                                            {"account_id", l.accountId},
                                                                            {"description", l.description},
                                                                            {"debit", l.debit},
                                                                            {"credit", l.credit},
                                                                            {"currency_id", l.currencyId},
                                                                            {"rate", l.rate},
                                                                            {"doc_date", today}}));
            }
            gateway_->batch(statements);
            return journalId;
        });
    } catch (...) {
        // A number already taken is given back when the write fails. An error while giving it back
        // is swallowed, so the caller gets the one that stopped the write. docNo is then emptied,
        // so it names no journal that doesn't exist.
        if (!docNo.empty()) {
            try {
                numbering.giveBackDocumentNumber("journal", docNo);
            } catch (...) {
            }
        }
        docNo.clear();
        throw;
    }
}

RevaluationOutcome RevaluationService::revalueForeignBalances(std::optional<std::int64_t> userId) {
    requireWrite();
    RevaluationOutcome outcome;
    outcome.lines = revaluationLines();
    if (outcome.lines.empty()) return outcome;
    // Leaves out the balancing line: two revalued balances make three lines and count as 2.
    outcome.revaluedLines = static_cast<int>(outcome.lines.size()) - 1;
    const auto& balance = outcome.lines.back();
    // Positive for a gain and negative for a loss, as a gain is credited to the differences
    // account.
    outcome.sum = balance.credit - balance.debit;
    outcome.journalId = writeJournal(outcome.lines, "إعادة تقييم أرصدة العملات", 0, userId, outcome.docNo);
    return outcome;
}

std::int64_t RevaluationService::reverseRevaluation(std::int64_t journalId, std::optional<std::int64_t> userId) {
    requireWrite();
    std::string docNo;
    auto id = gateway_->transaction([&]() -> std::int64_t {
        // Only a journal with this source type and source_id 0 passes, so a reversal can't itself
        // be reversed.
        auto head = gateway_->query("SELECT source_type, source_id FROM journals WHERE id = ?", {journalId});
        if (head.empty() || head.front().text("source_type") != kFxRevaluationSource ||
            head.front().integer("source_id") != 0)
            throw ValidationError("ليس هذا قيدَ إعادة تقييم");
        // A reversal stores the id of the journal it undoes, so one match means it was already
        // reversed. The check, the reading of the lines and the new journal share one transaction.
        if (queryInt(*gateway_, "SELECT COUNT(*) FROM journals WHERE source_type = ? AND source_id = ?",
                     {std::string(kFxRevaluationSource), journalId}) > 0)
            throw ValidationError("عُكس قيد إعادة التقييم هذا من قبل");
        std::vector<RevaluationLine> lines;
        for (const auto& r : gateway_->query(
                 "SELECT account_id, currency_id, rate, debit, credit, description FROM journal_lines WHERE journal_id = ? "
                 "ORDER BY line_no",
                 {journalId})) {
            RevaluationLine l;
            l.accountId = r.integer("account_id");
            l.currencyId = toOptionalId(r["currency_id"]);
            l.rate = r.number("rate");
            // Debit and credit change places while account, currency and rate stay. A line that
            // debited 5 is credited 5, which takes the booked value back to what it was before the
            // revaluation.
            l.debit = r.number("credit");
            l.credit = r.number("debit");
            l.description = r.text("description");
            lines.push_back(l);
        }
        return writeJournal(lines, "عكس إعادة تقييم أرصدة العملات", journalId, userId, docNo);
    });
    // Written after the transaction has returned; docNo is declared outside the lambda so that it
    // is still at hand here.
    context_.writeAudit("create", "journals", id, docNo + " · عكس إعادة تقييم أرصدة العملات");
    return id;
}

}  // namespace tesvar
