#pragma once
// The text indexes of the item, partner, document, patient and pilgrim searches. Triggers only note which rows changed (a
// trigger may not write a virtual table where the schema is not trusted, as on the data server); an index
// is brought up to date from that list before a search reads it, and the whole list is worked off when the
// company opens, so the first search of the day does not pay for what every computer saved since.

#include <string_view>

namespace tesvar {

class DataGateway;

enum class TextIndex { items, partners, invoices, patients, pilgrims };

// Brings one index up to date from its list of changed rows, in one batch. False when the file has no such
// index or it cannot be written (a file opened read-only, an SQLite without the trigram tokenizer): the
// search then answers without it.
bool catchUpTextIndex(DataGateway& gateway, TextIndex index);
// All of them; never fails.
void catchUpTextIndexes(DataGateway& gateway);

}  // namespace tesvar
