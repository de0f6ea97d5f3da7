#pragma once
// The text indexes of the item, partner, document, patient and pilgrim searches. Triggers only note which rows changed (a
// trigger may not write a virtual table where the schema is not trusted, as on the data server); an index
// is brought up to date from that list before a search reads it, and the whole list is worked off when the
// company opens, so the first search of the day does not pay for what every computer saved since.

#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class DataGateway;

enum class TextIndex { items, partners, invoices, patients, pilgrims };

// Brings one index up to date from its list of changed rows, in one batch. False when the file has no such
// index or it cannot be written (a file opened read-only, an SQLite without the trigram tokenizer): the
// search then answers without it.
bool catchUpTextIndex(DataGateway& gateway, TextIndex index);
// All of them; never fails.
void catchUpTextIndexes(DataGateway& gateway);

// The tables that list the rows each index has yet to take in ("search_items_pending", …). Like the indexes
// themselves they belong to the database that keeps them: a device copy notes and works off its own, and
// neither its notes nor its upkeep ever reach the server as a change.
const std::vector<std::string>& textIndexPendingTables();
// Whether a table name (in any letter case) is one of those.
bool isTextIndexPendingTable(std::string_view table);
// Whether it is one of the indexes ("search_items", …) or one of those lists.
bool isTextIndexTable(std::string_view table);

}  // namespace tesvar
