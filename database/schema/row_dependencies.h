#pragma once
// The rows that hang on another row: a column of a child table holding the id of its parent. The schema
// declares no foreign keys, so this list is where the program says which rows may never stand without
// their parent. The merge of a device's offline work keeps a user's act whole by it (a record deleted with
// the rows that hang on it is applied or held together), the conflicts screen never offers a settlement
// that would leave a row pointing at nothing, and danglingRows checks a whole company against it.

#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class DataGateway;

struct RowDependency {
    std::string_view child;
    std::string_view column;  // in the child; the parent is keyed by id
    std::string_view parent;
    // The parent exists for this child alone (a customer's ledger account, a document's own journal): a user
    // acts on the child, and the parent goes and comes back with it.
    bool parentBelongsToChild = false;
    // The child is a line of its parent document (an invoice's line, a journal's line): made in the same save,
    // a line that cannot stand takes its document with it, where a row that only names a record (a sale its
    // customer, its shift) leaves the record standing.
    bool lineOfParent = false;
};

// Every column of the schema that holds the id of another row: a column named `<thing>_id`, or a number
// column named `<verb>_by` or `assigned_to`.
const std::vector<RowDependency>& rowDependencies();

// A column named as one that holds another row's id, and why it points at no row the list above could
// keep: the user who did something (kept as history), an outside system's id, a row of whichever table
// another column of the row names, a record a history line tells of. A column of the schema named so is
// in one of the two lists, never in neither (a test reads the whole schema for it).
struct NoRowReference {
    std::string_view table;
    std::string_view column;
    std::string_view why;
};
const std::vector<NoRowReference>& noRowReferences();

// Whether a column of that name and declared type holds another row's id by its name: the columns the two
// lists above must account for.
bool namedAsRowReference(std::string_view column, std::string_view declaredType);

// Every row of the company whose parent is gone, one line per dependency that has any ("item_prices.item_id
// → items: 1"); "" when none. A dependency whose tables the file does not hold is passed over; 0 and NULL
// point nowhere and are not counted.
std::string danglingRows(DataGateway& db);

}  // namespace tesvar
