/*
 * Turns HR debit and credit lines into balanced ledger journals and takes such journals out again.
 * Posting settles the date, the lock and the lines before the ledger writer is called, then keeps
 * the document number it returns. Deleting runs the other way: the numbers are read while the rows
 * still exist, the rows go in one batch, and the numbers are handed back last. Long id lists are
 * split into chunks for reading, while the deletions they lead to still share a single batch.
 */
#include "hr/posting/hr_posting_service.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// Id lists are read in chunks of this many placeholders.
constexpr std::size_t kHrJournalIdChunk = 400;

// Builds the inside of an IN list: a count of 3 gives "?, ?, ?".
std::string hrPlaceholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i ? ", ?" : "?";
    return text;
}

// Calls each once per chunk with as many marks as arguments, so 900 ids give calls of 400, 400 and
// 100. An empty list makes no call at all, so no query with an empty IN () is built.
template <class Each>
void forHrIdChunks(const std::vector<std::int64_t>& ids, Each each) {
    for (std::size_t start = 0; start < ids.size(); start += kHrJournalIdChunk) {
        const std::size_t end = std::min(ids.size(), start + kHrJournalIdChunk);
        Args args(ids.begin() + static_cast<std::ptrdiff_t>(start), ids.begin() + static_cast<std::ptrdiff_t>(end));
        each(hrPlaceholders(end - start), args);
    }
}

}  // namespace

std::string hrLockedPeriodMessage(std::string_view lockDate) {
    return "الفترة حتى " + std::string(lockDate) + " مقفلة — لا يُكتب فيها قيد";
}

// Amounts are merged as doubles and rounded only afterwards. Two debits of 10.004 on one key
// become 20.008 and then 2001 halalas; rounding each of them first would give 2000.
std::vector<HrPostedLine> prepareHrJournalLines(const std::vector<HrJournalLine>& lines) {
    std::vector<HrJournalLine> merged;
    // Maps a merge key to an index in merged. An index stays valid while the vector grows, where a
    // pointer or reference would not.
    std::map<std::string, std::size_t> places;
    for (const HrJournalLine& l : lines) {
        // A line whose debit and credit both round to nothing carries nothing.
        if (isZeroAmount(l.debit) && isZeroAmount(l.credit)) continue;
        // The note stands last because it is free text: a "|" inside it cannot be taken for a
        // separator, since the parts before it are numbers, one letter or empty. A line without a
        // cost centre has an empty part, which differs from cost centre 0.
        const std::string key = std::to_string(l.accountId) + "|" + (l.costCenterId ? std::to_string(*l.costCenterId) : "") + "|" +
                                (l.debit > 0 ? "d" : "c") + "|" + l.note;
        // merged.size() is the index the line gets if it is new; for a known key try_emplace
        // leaves the stored index alone.
        auto [place, added] = places.try_emplace(key, merged.size());
        if (added) {
            merged.push_back(l);
        } else {
            merged[place->second].debit += l.debit;
            merged[place->second].credit += l.credit;
        }
    }
    // Each merged line is rounded once; the totals are those of the rounded lines, so the header equals them.
    std::vector<HrPostedLine> posted;
    Halalas totalDebit = 0, totalCredit = 0;
    for (const HrJournalLine& l : merged) {
        posted.push_back({l.accountId, toHalalas(l.debit), toHalalas(l.credit), l.note, l.costCenterId});
        totalDebit += posted.back().debit;
        totalCredit += posted.back().credit;
    }
    // Positive when the credits are short. A debit of 100.00 against three credits of 33.333 on
    // different accounts rounds to 10000 and 9999, a difference of 1, and the first of those
    // credits becomes 3334.
    const Halalas difference = totalDebit - totalCredit;
    auto unbalanced = [&] {
        return ValidationError("القيد غير متوازن (مدين " + formatHalalas(totalDebit) + " / دائن " + formatHalalas(totalCredit) + ")");
    };
    if (difference > 1 || difference < -1) throw unbalanced();
    if (difference != 0) {
        // What rounding leaves (one halala) goes onto the largest line of the lighter side.
        const bool creditLighter = difference > 0;
        HrPostedLine* largest = nullptr;
        for (HrPostedLine& p : posted) {
            const Halalas side = creditLighter ? p.credit : p.debit;
            // The strict comparison keeps the first of equal lines, so the same input puts the
            // halala on the same line. Asking for an amount above zero keeps it off lines of the
            // other side.
            if (side > 0 && (!largest || side > (creditLighter ? largest->credit : largest->debit))) largest = &p;
        }
        // The lighter side can have no line to carry the halala: a single debit of 0.01 differs by
        // 1 with no credit at all, and is refused.
        if (!largest) throw unbalanced();
        (creditLighter ? largest->credit : largest->debit) += creditLighter ? difference : -difference;
    }
    // A merged line can still come to zero, as when credits of 50 and -50 share a key. Erasing
    // moves elements, so it has to follow the last use of largest.
    std::erase_if(posted, [](const HrPostedLine& p) { return p.debit == 0 && p.credit == 0; });
    if (posted.empty()) throw ValidationError(std::string(kHrJournalNoAmounts));
    return posted;
}

// context_ is declared before ledger_ and so is built first. The ledger is set up from the member,
// because the parameter has already been moved from by then.
HrPostingService::HrPostingService(HrContext context)
    : context_(std::move(context)), ledger_(&context_.db(), context_.systemLedgerContext()) {}

// The comparison needs "yyyy-MM-dd" on both sides. postHrJournal passes a normalised date;
// deleteHrJournals passes doc_date as stored.
void HrPostingService::ensureNotInLockedPeriod(std::string_view date) const {
    const std::string lock = context_.settingOr("system.lock_date");
    if (isDateLocked(lock, date)) throw ValidationError(hrLockedPeriodMessage(lock));
}

std::int64_t HrPostingService::postHrJournal(const std::function<void(std::int64_t)>& onWritten,
                                             std::optional<std::int64_t> branchId, std::string_view date,
                                             std::string_view description, const std::vector<HrJournalLine>& lines,
                                             std::string_view referenceNumber, std::optional<std::int64_t> sourceId,
                                             std::string_view sourceType, std::optional<std::int64_t> userId,
                                             std::string_view numberKind) {
    // Cleared before the first check and set only once the writer has returned, so a throw in
    // between cannot leave the number of an earlier journal behind.
    lastDocumentNumber_.clear();
    // A date typed in any form is compared with the lock and stored as "yyyy-MM-dd".
    const auto day = normalizeDateText(date);
    if (!day) throw ValidationError(invalidDateMessage(date));
    ensureNotInLockedPeriod(*day);
    const std::vector<HrPostedLine> posted = prepareHrJournalLines(lines);

    GeneratedJournal journal;
    journal.docDate = *day;
    journal.description = std::string(description);
    journal.sourceType = std::string(sourceType);
    journal.sourceId = sourceId;
    journal.branchId = branchId;
    // deleteHrJournals has the same fallback. A journal has to be deleted under the kind it was
    // posted with, or its number is handed to another sequence.
    journal.numberKind = numberKind.empty() ? std::string("journal") : std::string(numberKind);
    journal.takesEntryNumber = sourceType == "receipt" || sourceType == "payment";
    if (!referenceNumber.empty()) journal.refNo = std::string(referenceNumber);
    journal.onWritten = onWritten;
    // The writer takes amounts, not halalas, so the rounded and balanced figures are converted
    // back here; the caller's raw amounts do not reach it.
    for (const HrPostedLine& p : posted)
        journal.lines.push_back({.accountId = p.accountId,
                                 .debit = fromHalalas(p.debit),
                                 .credit = fromHalalas(p.credit),
                                 .description = p.note,
                                 .costCenterId = p.costCenterId});
    const WrittenJournal written = writeGeneratedJournal(ledger_, journal, userId);
    lastDocumentNumber_ = written.docNo;
    return written.id;
}

// Has to run before the journals are deleted. Journals without an entry number, and ids that match
// no row, add nothing, so the result can be shorter than the id list.
std::vector<std::string> HrPostingService::collectEntryNumbers(const std::vector<std::int64_t>& journalIds) const {
    std::vector<std::string> numbers;
    forHrIdChunks(journalIds, [&](const std::string& marks, const Args& args) {
        for (const Row& r : context_.db().query(
                 "SELECT entry_no FROM journals WHERE entry_no IS NOT NULL AND id IN (" + marks + ") ORDER BY id", args))
            numbers.push_back(r.text("entry_no"));
    });
    return numbers;
}

void HrPostingService::giveBackEntryNumbers(const std::vector<std::string>& entryNumbers) {
    for (auto it = entryNumbers.rbegin(); it != entryNumbers.rend(); ++it) {
        // The try sits inside the loop, so one number that cannot be given back does not stop the
        // others.
        try {
            ledger_.numbering().giveBackDocumentNumber("journal", *it);
        } catch (...) {
        }
    }
}

// Ids that match no journal are passed over, and the extra statements run even when no journal is
// found.
void HrPostingService::deleteHrJournals(const std::vector<std::int64_t>& journalIds,
                                        const std::vector<SqlStatement>& extraStatements, std::string_view numberKind) {
    const std::vector<std::string> entryNumbers = collectEntryNumbers(journalIds);
    std::vector<std::pair<std::int64_t, std::string>> found;
    forHrIdChunks(journalIds, [&](const std::string& marks, const Args& args) {
        for (const Row& r : context_.db().query("SELECT id, doc_no, doc_date FROM journals WHERE id IN (" + marks + ")", args)) {
            ensureNotInLockedPeriod(r.text("doc_date"));
            found.emplace_back(r.integer("id"), r.text("doc_no"));
        }
    });
    std::vector<SqlStatement> statements;
    for (const auto& [id, docNo] : found) {
        // Lines go before their header, so no line points to a journal that is already gone. The
        // extra statements follow after all of these.
        statements.push_back({"DELETE FROM journal_lines WHERE journal_id = ?", {id}});
        statements.push_back({"DELETE FROM journals WHERE id = ?", {id}});
    }
    statements.insert(statements.end(), extraStatements.begin(), extraStatements.end());
    // A failure here leaves the method before any number is given back, so journals that still
    // exist keep their numbers.
    if (!statements.empty()) context_.db().batch(statements);

    // The query sets no order, so the pairs are sorted by id; the reverse walk below then starts
    // with the highest id.
    std::sort(found.begin(), found.end());
    const std::string kind = numberKind.empty() ? std::string("journal") : std::string(numberKind);
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        try {
            ledger_.numbering().giveBackDocumentNumber(kind, it->second);
        } catch (...) {
        }
    }
    giveBackEntryNumbers(entryNumbers);
}

// Unlike deleteHrJournals it does not test the lock date, and it takes the document numbers from
// the caller instead of reading them.
void HrPostingService::discardPaymentVouchers(const std::vector<std::pair<std::int64_t, std::string>>& vouchers) {
    if (vouchers.empty()) return;
    std::vector<std::int64_t> ids;
    for (const auto& v : vouchers) ids.push_back(v.first);
    std::vector<std::string> entryNumbers;
    // If this read fails the list stays empty and the deletion still goes ahead.
    try {
        entryNumbers = collectEntryNumbers(ids);
    } catch (...) {
    }
    std::vector<SqlStatement> statements;
    for (std::int64_t id : ids) {
        statements.push_back({"DELETE FROM journal_lines WHERE journal_id = ?", {id}});
        statements.push_back({"DELETE FROM journals WHERE id = ?", {id}});
    }
    try {
        context_.db().batch(statements);
    } catch (...) {
    }
    // The list is not sorted here, so the caller has to pass the vouchers in the order they were
    // written.
    for (auto it = vouchers.rbegin(); it != vouchers.rend(); ++it) {
        // A voucher without a number has its journal deleted like the others but has nothing to
        // give back.
        if (it->second.empty()) continue;
        try {
            ledger_.numbering().giveBackDocumentNumber("payment", it->second);
        } catch (...) {
        }
    }
    giveBackEntryNumbers(entryNumbers);
}

}  // namespace tesvar
