#pragma once
// The one writer of journals that are not generated from documents: manual journals, opening balances,
// receipt and payment vouchers, transfers and the journals of other modules. Each save is one transaction:
// a refused or failed save leaves the file as it was and gives back the numbers it took.
//
// Writes re-test the user's right (journals.edit; vouchers.edit for receipts and payments) and refuse a
// date on or before the lock date (system.lock_date), whoever calls.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/journals/journal_voucher.h"
#include "database/gateway/sql_value.h"
#include "database/schema/document_numbering.h"

namespace tesvar {

class DataGateway;

struct CashVoucherOptions {
    std::optional<std::int64_t> shiftId;
    std::optional<std::int64_t> costCenterId;
    std::optional<std::int64_t> discountAccountId;
    double vatRate = 0;
    std::optional<std::int64_t> vatAccountId;
    double discount = 0;
};

struct JournalListFilter {
    std::string where;  // " WHERE 1 = 1" and the conditions
    Args args;
};

class JournalService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway. The branch is the
    // context's branch.id.
    JournalService(DataGateway* gateway, LedgerContext context = {});

    // Validates, numbers and writes the voucher in one transaction; on success the voucher holds the id,
    // the numbers, the normalised date, the branch and the rate stored. Refusals are ValidationError with
    // the user's text.
    std::int64_t saveJournalVoucher(JournalVoucher& voucher, std::optional<std::int64_t> userId);

    // A receipt (flag true) or payment voucher for one money movement, with an optional cash discount and
    // the VAT contained in the amount split out. The whole call is one transaction.
    std::int64_t postCashVoucher(std::int64_t cashAccountId, const std::string& date, const std::string& description,
                                 bool receipt, std::optional<std::int64_t> partnerId, double amount,
                                 std::int64_t counterAccountId, std::optional<std::int64_t> userId,
                                 const CashVoucherOptions& options = {});

    // None when deleted, else the refusal text.
    std::optional<std::string> deleteJournal(std::int64_t journalId);
    std::optional<JournalVoucher> loadJournalVoucher(std::int64_t journalId);
    // The newest non-automatic journal of the type with that number in the branch scope.
    std::optional<std::int64_t> findJournalIdByNumber(const std::string& sourceType, const std::string& number);
    std::optional<std::int64_t> findAdjacentJournal(const std::string& sourceType, bool previous,
                                                    std::optional<std::int64_t> fromId = std::nullopt);

    JournalListFilter journalListFilter(const std::string& from, const std::string& search, const std::string& to) const;
    std::int64_t countJournals(const std::string& from, const std::string& search, const std::string& to);
    Rows listJournals(const std::string& from, const std::string& search, const std::string& to, int limit, int offset);
    std::vector<std::pair<Row, Rows>> listJournalsWithLines(const std::string& from, const std::string& search,
                                                            const std::string& to, int limit, int offset);

    std::vector<std::int64_t> listUnnumberedVoucherIds(const std::optional<std::string>& fromDate);
    std::int64_t countUnnumberedVouchers(const std::string& fromDate = {});

    DocumentNumbering& numbering() { return numbering_; }

private:
    void reconcileVoucherCollections(std::int64_t journalId);
    void appendBranchClause(std::string& sql, Args& args, const char* column) const;
    void requireRight(std::string_view sourceType) const;

    DataGateway* gateway_;
    LedgerContext context_;
    std::optional<std::int64_t> branchId_;
    DocumentNumbering numbering_;
};

}  // namespace tesvar
