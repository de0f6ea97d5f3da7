#pragma once
// The ledgers the year close is tried on, written over any gateway (a company file or the data server): the
// first-run chart, journals as the generated journals store them and the stock moves of one item.

#include <cstdint>
#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"

namespace tesvar::testing {

struct ClosingLine {
    std::string code;
    double debit = 0;
    double credit = 0;
};

void insertFirstRunChart(DataGateway& db);
std::int64_t postJournal(DataGateway& db, const std::string& date, const std::string& source,
                         const std::vector<ClosingLine>& lines);
// A move of item "X" (made on first use) in warehouse 1.
void moveItemX(DataGateway& db, const std::string& date, double qtyIn, double qtyOut, double unitCost);
// Ledger L1 of a trading year, 2025: opening capital 10,000, a purchase of 10 × X at 60 with 15 % VAT, a sale
// of 4 × X at 100, rent 1,000 and the vendor paid; X ends at 6 × 60.
void writeLedgerL1(DataGateway& db);

// The journals of a source and date, their lines as "Dr 411 400.00 text" joined by " | ", journals by " || ".
std::string journalsText(DataGateway& db, const std::string& source, const std::string& date);
std::string docNoOf(DataGateway& db, const std::string& source, const std::string& date);

}  // namespace tesvar::testing
