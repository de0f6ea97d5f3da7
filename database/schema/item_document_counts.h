#pragma once
// The number of documents each item appears in: the distinct (kind, document) pairs among its stock moves and
// the lines of its documents, as the items list shows and sorts by it. Kept by triggers in the same transaction
// as every write of stock_moves, invoice_lines and a document's id or kind, so the list reads a few rows for
// its page instead of counting every move of each item it shows. A line counts while its document exists.
//
// The table's name begins with "_": it is left out of the change feed and the offline capture, so each
// database (the server's file, each device copy) keeps its own from its own rows.

#include <string_view>

#include "database/schema/schema_tables.h"

namespace tesvar {

class DataGateway;

namespace schema {

inline constexpr std::string_view kItemDocumentCountsTable = "_item_document_counts";

// The table (part of the core list).
std::string_view itemDocumentCountsTableStatement();
// The triggers that keep it (run after the upgrade steps).
const StatementList& itemDocumentCountsTriggerStatements();

}  // namespace schema

// Fills the counts afresh from the moves and the lines: one transaction.
void rebuildItemDocumentCounts(DataGateway& gateway);

}  // namespace tesvar
