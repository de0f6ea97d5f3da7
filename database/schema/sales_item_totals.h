#pragma once
// The sales kept per item and branch: what every line of a sale or a sales return (not a draft) adds to its
// item's quantity, net amount, stored cost and the base quantity of its lines without a stored cost, kept by
// triggers in the same transaction as every write of invoice_lines and of a document's kind, status, branch,
// discount and total. The best sellers read these few rows instead of every line; the item's unit cost for
// the lines without a stored cost is applied when they are read, as it may change after the sale.
//
// A document's branch is its branch_id, or '' for none (so that no branch id can be taken for "none"). A line
// counts when its document exists; a line whose document is gone counts nowhere until it comes back. The
// table's name begins with "_": it is left out of the change feed and the offline capture, so each database
// (the server's file, each device copy) keeps its own from its own lines.

#include <string_view>

#include "database/schema/schema_tables.h"

namespace tesvar {

class DataGateway;

namespace schema {

inline constexpr std::string_view kSalesItemTotalsTable = "_sales_item_totals";

// The table (part of the core list).
std::string_view salesItemTotalsTableStatement();
// The triggers that keep it (run after the upgrade steps).
const StatementList& salesItemTotalsTriggerStatements();

}  // namespace schema

// Fills the totals afresh from the lines: one transaction.
void rebuildSalesItemTotals(DataGateway& gateway);

}  // namespace tesvar
