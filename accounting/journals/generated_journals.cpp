/*
 * Writes a journal that a service composes itself, as one balanced and numbered header with its
 * lines in one transaction. Control runs in a fixed order: right, date and lock, accounts and
 * balance, rounding, group accounts and cash, then numbers and inserts. The checks come before the
 * first number is drawn, so a refusal there takes nothing from a sequence. Gateway, settings,
 * rights and numbering come from the LedgerServiceBase passed in. Drawn numbers are held outside
 * the transaction so that the failure path can return them.
 */
#include "accounting/journals/generated_journals.h"

#include <set>

#include "accounting/common/amounts.h"
#include "accounting/common/cash_warning.h"
#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "accounting/internal/halala_balance.h"
#include "accounting/journals/journal_sources.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace {

// The numbering of ledger services: the same settings less the device's and the branch's codes.
SettingsMap settingsWithoutNumberingCodes(const LedgerContext& context) {
    // Works on a copy, so only the numbering loses the two codes while context_ keeps its settings
    // whole.
    SettingsMap settings = *context.settings;
    settings.erase("device.code");
    settings.erase("branch.code");
    return settings;
}

// True for the two source types that skip the lock-date test in writeGeneratedJournal. Adding a
// type here lets its journals be dated on or before system.lock_date.
bool setsTheLockItself(std::string_view sourceType) {
    return sourceType == journal_sources::kYearClose || sourceType == journal_sources::kClosingStock;
}

}  // namespace

// Member order matters: numbering_ and accounts_ are built from gateway_ and context_, so those
// two must stay declared ahead of them. The later initializers read context_, because the
// parameter has been moved from by then.
LedgerServiceBase::LedgerServiceBase(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)),
      context_(std::move(context)),
      numbering_(*gateway_, settingsWithoutNumberingCodes(context_)),
      accounts_(gateway_, context_) {}

WrittenJournal writeGeneratedJournal(LedgerServiceBase& base, const GeneratedJournal& journal,
                                     std::optional<std::int64_t> userId) {
    const LedgerContext& context = base.context();
    if (!context.allowed("journals.edit")) throw ValidationError(std::string(kNoJournalsEditRight));

    // Normalised once; the lock test, the header and the lines use this form, so a journal and its
    // lines carry the same date text.
    auto date = normalizeDateText(journal.docDate);
    if (!date) throw ValidationError(invalidDateMessage(journal.docDate));
    if (!setsTheLockItself(journal.sourceType) && isDateLocked(context.settingOr("system.lock_date"), *date))
        throw ValidationError(std::string(kLockedPeriodSave));

    // Keeps the order and count of journal.lines, because the rounded result is matched back by
    // index. The account test below covers zero lines too, although they are dropped later.
    std::vector<std::pair<double, double>> amounts;
    double difference = 0;
    for (const auto& l : journal.lines) {
        if (l.accountId <= 0) throw ValidationError("سطر قيد بلا حساب — لم يُحفظ القيد");
        amounts.emplace_back(l.debit, l.credit);
        difference += l.debit - l.credit;
    }
    // Tested on the amounts as given, so that what rounding adds is not taken for an imbalance.
    // Three debits of 33.333 against a credit of 100 differ by 0.001 and pass; rounded they make
    // 9999 against 10000 halalas, and roundAndBalance lifts the first debit to 33.34.
    if (!isBalancedDifference(difference))
        throw ValidationError("القيد غير متوازن — الفرق " + formatAmount(roundTo(difference, 6)));
    // Each line rounded once; what rounding leaves goes onto the largest line of the lighter side. A line at
    // 0.00 on both sides is no line.
    const auto rounded = internal::roundAndBalance(amounts);
    // Indexes of the lines to be stored, valid in both journal.lines and rounded. The totals are
    // summed in whole halalas, so the header agrees exactly with its lines.
    std::vector<std::size_t> kept;
    Halalas totalDebit = 0, totalCredit = 0;
    for (std::size_t i = 0; i < rounded.size(); ++i) {
        if (rounded[i].debit == 0 && rounded[i].credit == 0) continue;
        kept.push_back(i);
        totalDebit += rounded[i].debit;
        totalCredit += rounded[i].credit;
    }
    // Also catches a journal given without lines, which passes the balance test with a difference
    // of 0. Past this point the IN list below has at least one mark.
    if (kept.empty()) throw ValidationError("لا يمكن حفظ سند بلا أسطر");

    DataGateway& gateway = base.gateway();
    // A group account only sums its sub-accounts: a line on it would stand in no account of the ledger's
    // detail, so a journal naming one is refused before anything is written.
    {
        // The set drops repeated accounts and keeps marks and ids in step: two lines on account 7
        // and one on 9 give two marks with the ids 7 and 9.
        std::set<std::int64_t> accounts;
        for (std::size_t i : kept) accounts.insert(journal.lines[i].accountId);
        std::string marks;
        Args ids;
        for (const std::int64_t id : accounts) {
            marks += marks.empty() ? "?" : ", ?";
            ids.emplace_back(id);
        }
        const Rows groups = gateway.query("SELECT a.code, a.name FROM accounts a WHERE a.id IN (" + marks +
                                              ") AND EXISTS (SELECT 1 FROM accounts c WHERE c.parent_id = a.id) ORDER BY a.code LIMIT 1",
                                          ids);
        if (!groups.empty())
            throw ValidationError("الحساب «" + groups.front().text("code") + " " + groups.front().text("name") +
                                  "» حساب رئيسي — يُرحَّل القيد على حساباته الفرعية فقط");
    }
    {
        // The check gets the rounded amounts, the ones that will be stored, and runs ahead of the
        // try block, where there is no number to give back yet.
        std::vector<CashCheckLine> cash;
        for (std::size_t i : kept) cash.push_back({journal.lines[i].accountId, rounded[i].debit, rounded[i].credit});
        checkCashBelowZero(gateway, context, cash);
    }
    // The journal's own branch wins over the context's; with neither, it stays unset. Lines
    // without a branch of their own take this value.
    const std::optional<std::int64_t> branch = journal.branchId ? journal.branchId : context.currentBranchId();
    const std::string numberKind = journal.numberKind.empty() ? std::string("journal") : journal.numberKind;
    // Declared outside the try so that the catch block can see what was drawn. An empty string
    // there means that no number was taken.
    std::string docNo;
    std::string entryNo;
    try {
        WrittenJournal written = gateway.transaction([&] {
            docNo = base.numbering().nextDocumentNumber(numberKind);
            if (journal.takesEntryNumber) entryNo = base.numbering().nextDocumentNumber("journal");
            // The header goes in first because the lines need its id. Its is_auto value of 1 is
            // what makes the journal book's cards refuse editing and deleting.
            auto header = buildInsertStatement("journals", {{"doc_no", docNo},
                                                            {"ref_no", journal.refNo},
                                                            {"entry_no", entryNo.empty() ? Value() : Value(entryNo)},
                                                            {"doc_date", *date},
                                                            {"description", journal.description},
                                                            {"source_type", journal.sourceType},
                                                            {"source_id", journal.sourceId},
                                                            {"is_auto", 1},
                                                            {"total_debit", fromHalalas(totalDebit)},
                                                            {"total_credit", fromHalalas(totalCredit)},
                                                            {"branch_id", branch},
                                                            {"user_id", userId},
                                                            {"rate", 1.0},
                                                            {"created_at", nowIsoText()}});
            const std::int64_t id = gateway.execute(header.sql, header.args);
            std::vector<SqlStatement> lines;
            lines.reserve(kept.size());
            // Counts stored lines only, so line_no runs 1, 2, 3 without a gap where a zero line
            // was dropped.
            std::int64_t lineNo = 0;
            for (std::size_t i : kept) {
                const auto& l = journal.lines[i];
                lines.push_back(buildInsertStatement("journal_lines", {{"journal_id", id},
                                                                       {"line_no", ++lineNo},
                                                                       {"account_id", l.accountId},
                                                                       {"description", l.description},
                                                                       {"debit", fromHalalas(rounded[i].debit)},
                                                                       {"credit", fromHalalas(rounded[i].credit)},
                                                                       {"cost_center_id", l.costCenterId},
                                                                       {"partner_id", l.partnerId},
                                                                       {"branch_id", l.branchId ? l.branchId : branch},
                                                                       {"doc_date", *date}}));
            }
            gateway.batch(lines);
            // Runs with the header and lines already written, so the caller's step can refer to
            // the new id.
            if (journal.onWritten) journal.onWritten(id);
            return WrittenJournal{id, docNo, entryNo, fromHalalas(totalDebit), fromHalalas(totalCredit)};
        });
        context.writeAudit("create", "journals", written.id, written.docNo + " · " + journal.description);
        return written;
    } catch (...) {
        // The newest first: the entry number was drawn after the document number.
        if (!entryNo.empty()) {
            // A failure to give a number back is swallowed, so the document number still gets its
            // turn and the final throw passes on the original error.
            try {
                base.numbering().giveBackDocumentNumber("journal", entryNo);
            } catch (...) {
            }
        }
        if (!docNo.empty()) {
            try {
                base.numbering().giveBackDocumentNumber(numberKind, docNo);
            } catch (...) {
            }
        }
        throw;
    }
}

}  // namespace tesvar
