#pragma once
// The indexes of the columns that hold the id of a document: a sale, a purchase, a journal, a visit, a bill, a
// stay, a shift and the other records a company makes with its days. The merge of a device's work looks, for each
// such record the device deleted, for the rows here that still hang on it, one statement per column of the list of
// row dependencies; with these indexes each is a search, so a deleted purchase costs what its own rows cost,
// however many documents the company holds. Columns that hold the id of a record of the company's setup (an
// account, a warehouse, a branch, a payer) are left without one: such a record is deleted rarely, as an act of
// its own, and an index on each would cost every document's save.
//
// They run on every file whose upgrade runs (and on a new file) after the module tables are made, with errors
// ignored, as the other indexes over columns older files gain from their steps.

#include <set>
#include <string>

#include "database/schema/schema_tables.h"

namespace tesvar::schema {

// The tables whose rows are documents in that sense: the parents whose children must be found by an index.
const std::set<std::string, std::less<>>& documentTables();

// CREATE INDEX IF NOT EXISTS for each column that holds such a parent's id and has no index of its own.
const StatementList& referenceIndexStatements();

}  // namespace tesvar::schema
