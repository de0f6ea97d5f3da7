#pragma once
// The ledger totals: debit and credit in halalas per account, month, branch and source type, kept by triggers
// in the same transaction as every write of journal_lines and of a journal's source type (a journal's date and
// branch reach the totals through its lines, which follow them). They let the statements sum whole months
// without reading the lines.
//
// A line counts under its own month ("yyyy-MM" of its doc_date) and branch (0 for none), and under its
// journal's source type; a line whose journal does not exist counts under the month "" and the source "", which
// no reader sums. The table's name begins with "_": it is left out of the change feed and the offline capture,
// so each database (the server's file, each device copy) keeps its own from its own lines.

#include <string>
#include <string_view>

#include "database/schema/schema_tables.h"

namespace tesvar {

class DataGateway;

namespace schema {

// The table (part of the core list).
std::string_view ledgerTotalsTableStatement();
// The triggers that keep it (run after the upgrade steps).
const StatementList& ledgerTotalsTriggerStatements();

}  // namespace schema

// A stored amount of a journal line in halalas, as the totals count it: "CAST(ROUND((<column>) * 100) AS
// INTEGER)". Every statement that sums journal lines itself sums this, line by line, so it agrees with the
// totals and with the trial balance to the halala, also where an older or imported file holds amounts with
// more than two decimals (each such line is rounded once, here, never its sum).
std::string ledgerLineHalalasSql(std::string_view column);

// Fills the totals afresh from the lines: one transaction.
void rebuildLedgerTotals(DataGateway& gateway);

}  // namespace tesvar
