#pragma once
// Ledger L1: a small year of a trading company in a real company file, its documents saved through the
// trading documents' save and its vouchers through the journal service. 2025: the opening capital (J1,
// 01-01, 10,000 into the main cash box), a credit purchase of 10 × X at 60 + 15 % VAT from the vendor (J2,
// 01-10), a cash sale of 4 × X at 100 + 15 % (J3, 02-05), the rent paid in cash (J4, 03-01, 1,000) and the
// vendor paid (J5, 03-15, 690). The report tests of this area share it.

#include <cstdint>
#include <memory>

#include "accounting/journals/journal_service.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {

class LedgerL1 {
public:
    LedgerL1();

    TradeBook& book() { return book_; }
    LocalDatabase& db() { return book_.db(); }
    // A journal service with every right over the file.
    std::unique_ptr<JournalService> journals();
    std::int64_t account(const std::string& code);

    std::int64_t itemX = 0;
    std::int64_t j1 = 0, j4 = 0, j5 = 0;      // the journals written by the journal service
    std::int64_t purchase = 0, sale = 0;     // the documents whose postings are J2 and J3

private:
    TradeBook book_;
};

}  // namespace tesvar::testing
