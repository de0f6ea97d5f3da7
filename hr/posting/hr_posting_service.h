#pragma once
// HrPostingService: how HR writes and undoes its ledger journals (loan vouchers, payroll, settlements and
// provisions). It is no journal writer of its own: the prepared lines are merged, rounded to halalas and
// balanced here, then handed to the ledger's one writer of generated journals as the system, since the caller
// has already tested its HR right. The journal header, its lines and the caller's own step commit together;
// any failure leaves no journal and gives both numbers back.
//
// Refusals are ValidationError with the message alone: a date on or before system.lock_date, lines that do
// not balance to the halala, lines that are all zero.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounting/journals/generated_journals.h"
#include "core/format/money.h"
#include "database/gateway/sql_statement.h"
#include "hr/common/hr_context.h"

namespace tesvar {

struct HrJournalLine {
    std::int64_t accountId = 0;
    double debit = 0;
    double credit = 0;
    std::string note;
    std::optional<std::int64_t> costCenterId;
};

// A merged line in halalas, as it is stored.
struct HrPostedLine {
    std::int64_t accountId = 0;
    Halalas debit = 0;
    Halalas credit = 0;
    std::string note;
    std::optional<std::int64_t> costCenterId;
};

inline constexpr std::string_view kHrJournalNoAmounts = "لا مبالغ في القيد";

// "الفترة حتى " + lock date + " مقفلة — لا يُكتب فيها قيد".
std::string hrLockedPeriodMessage(std::string_view lockDate);
// The lines as HR posts them: a line under half a halala on both sides is dropped; lines of the same account,
// cost centre, side and note are added into the first one's place; each merged line is rounded once to
// halalas and the totals are taken from the rounded lines. One halala of difference goes onto the largest line
// of the lighter side; more is refused "القيد غير متوازن (مدين … / دائن …)", no line left "لا مبالغ في القيد".
std::vector<HrPostedLine> prepareHrJournalLines(const std::vector<HrJournalLine>& lines);

class HrPostingService {
public:
    // Built per posting from the current gateway and settings; DbException without an open database.
    explicit HrPostingService(HrContext context);

    // Refuses a date on or before system.lock_date (compared as texts); an empty lock date lets every date pass.
    void ensureNotInLockedPeriod(std::string_view date) const;

    // Posts one journal dated `date` and returns its id. doc_no comes from numberKind; a journal of source
    // type "receipt" or "payment" also takes entry_no from "journal". onWritten runs inside the same
    // transaction with the new journal's id.
    std::int64_t postHrJournal(const std::function<void(std::int64_t)>& onWritten, std::optional<std::int64_t> branchId,
                               std::string_view date, std::string_view description,
                               const std::vector<HrJournalLine>& lines, std::string_view referenceNumber,
                               std::optional<std::int64_t> sourceId, std::string_view sourceType,
                               std::optional<std::int64_t> userId, std::string_view numberKind = "journal");

    // Deletes the journals and their lines together with the extra statements, all or none. One journal dated
    // in the locked period refuses the whole deletion before anything changes. The numbers are given back
    // afterwards, the newest first; a failure to give one back is ignored.
    void deleteHrJournals(const std::vector<std::int64_t>& journalIds, const std::vector<SqlStatement>& extraStatements,
                          std::string_view numberKind = "journal");

    // The entry numbers of the journals, by id.
    std::vector<std::string> collectEntryNumbers(const std::vector<std::int64_t>& journalIds) const;
    // Gives the entry numbers back to "journal", the newest first; failures are ignored.
    void giveBackEntryNumbers(const std::vector<std::string>& entryNumbers);

    // Undoes the vouchers (id, number) of a payment that failed half-way: their journals and lines are deleted
    // in one batch, the numbers given back under "payment" (the last written first) and their entry numbers
    // under "journal". Every failure is ignored; nothing happens without a voucher.
    void discardPaymentVouchers(const std::vector<std::pair<std::int64_t, std::string>>& vouchers);

    // The doc_no of the last successful postHrJournal; empty before one and after a failure.
    const std::string& lastDocumentNumber() const { return lastDocumentNumber_; }

private:
    HrContext context_;
    LedgerServiceBase ledger_;
    std::string lastDocumentNumber_;
};

}  // namespace tesvar
