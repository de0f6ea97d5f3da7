#pragma once
// The text indexes of the item, partner, document, patient and pilgrim searches. Triggers only note which rows changed (a
// trigger may not write a virtual table where the schema is not trusted, as on the data server); the lists
// are worked off in slices of a bounded number of rows, each its own short transaction, so a long list (a
// day of another computer's saves, an import) never holds the file or the screen: the opening takes one
// slice of each and leaves the rest to the background, and a search takes one slice of its own. Until a
// list is empty a search names the rows still on it as candidates too (textIndexCandidates), so it finds
// what the index has not yet taken in; its own comparisons decide, as for the index's candidates. While the
// program's background work takes in a list, a search takes no slice of its own (it would only wait for the
// connection the background needs and write beside it), and it compares the listed rows in one pass over
// their own rows instead of handing every listed id on to be read again; the patients' list keeps the
// compared text itself, so the pass reads the list alone.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class DataGateway;

enum class TextIndex { items, partners, invoices, patients, pilgrims };

// The rows one slice takes in: a few milliseconds of writing.
inline constexpr int kTextIndexSliceRows = 1000;

enum class TextIndexState {
    unavailable,  // no such index in the file, or it cannot be written
    current,      // its list is empty
    behind,       // rows are still listed
};

// Takes up to `rows` rows of one index's list into the index in one transaction: the rows are chosen inside
// it, so two computers working the same list at once each take rows the other has not, and none twice.
// Unavailable when the file has no such index or it cannot be written (a file opened read-only, an SQLite
// without the trigram tokenizer).
TextIndexState catchUpTextIndexSlice(DataGateway& gateway, TextIndex index, int rows = kTextIndexSliceRows);
// One slice before a search: false when the index is unavailable, and the search then answers without it.
// The rows a slice leaves listed are reached through textIndexCandidates.
bool catchUpTextIndex(DataGateway& gateway, TextIndex index);
// Told, on the searching thread, when a search's slice leaves rows on a list of `gateway`: the program
// starts its background work on that company then. Empty (the default): nobody is told.
void setTextIndexBehindNotice(std::function<void(DataGateway& gateway)> notice);
// Asked, on the searching thread, before a search's slice: true while the program's background work takes in
// the lists of `gateway`, and the search then leaves them to it. Empty (the default): every search takes its slice.
void setTextIndexUpkeepCheck(std::function<bool(const DataGateway& gateway)> running);
// One slice of each index; true while any is still behind.
bool catchUpTextIndexesOnce(DataGateway& gateway, int rows = kTextIndexSliceRows);
// Every list to its end, slice after slice; never fails.
void catchUpTextIndexes(DataGateway& gateway);

// "SELECT rowid FROM search_… WHERE search_… MATCH ?" and the rows still listed for that index: the ids a
// search compares when it reads the index (one argument, the index's query).
std::string textIndexCandidates(TextIndex index);
// The same, with the listed rows only those whose own row meets `waitingCondition`: an SQL condition over the
// indexed table's columns, unqualified (its arguments follow the index's query). A long list is then compared
// in one pass over the listed rows, and only the few that meet it are read again by the search.
std::string textIndexCandidates(TextIndex index, std::string_view waitingCondition);

// The patients' list keeps, beside each waiting patient, the text a search compares until the index takes the
// patient in: the name, English name and mobile as last saved, joined by line breaks (a text found in any
// of them is found in it; one found only across a break is a candidate the search's own comparisons turn
// away). Its triggers write it after the row is noted, whichever of the patients' triggers runs first; a
// patient listed without it (noted before the list kept texts, or listed again by a save that replaced
// the list's row) is compared by his own row. A list row whose patient is gone or renamed away keeps a
// text that names no patient the search returns, as the search reads the patients' own rows in the end.
#define TESVAR_PATIENT_LISTED_TEXT(row) \
    "coalesce(" row ".name, '') || char(10) || coalesce(" row ".name_en, '') || char(10) || coalesce(" row ".mobile, '')"
inline constexpr const char* kPatientListedTextsInsertTrigger =
    "CREATE TRIGGER IF NOT EXISTS tg_search_patients_texts_insert AFTER INSERT ON patients BEGIN "
    "INSERT OR IGNORE INTO search_patients_pending (patient_id) VALUES (NEW.id); "
    "UPDATE search_patients_pending SET texts = " TESVAR_PATIENT_LISTED_TEXT("NEW") " WHERE patient_id = NEW.id; END";
inline constexpr const char* kPatientListedTextsUpdateTrigger =
    "CREATE TRIGGER IF NOT EXISTS tg_search_patients_texts_update AFTER UPDATE OF id, name, name_en, mobile ON patients "
    "BEGIN INSERT OR IGNORE INTO search_patients_pending (patient_id) VALUES (NEW.id); "
    "UPDATE search_patients_pending SET texts = " TESVAR_PATIENT_LISTED_TEXT("NEW") " WHERE patient_id = NEW.id; END";
// The patients' candidates as textIndexCandidates(TextIndex::patients, …) gives them, the waiting patients
// compared by their listed text: `textCondition` is an SQL condition over `texts` (its arguments follow the
// index's query). The list alone is read, never the patients' rows, but for the few listed without a text.
std::string patientTextIndexCandidates(std::string_view textCondition);

// The documents' list keeps the same beside each waiting document: its number, buyer's name and buyer's
// phone as last saved, so a search while a large list waits (after an upgrade, a large sync) reads the list
// alone instead of every waiting document's own row. The documents are listed by the triggers of the
// document index (made with it, after any upgrade), their texts by these two.
#define TESVAR_INVOICE_LISTED_TEXT(row)                                                                        \
    "coalesce(" row ".doc_no, '') || char(10) || coalesce(" row ".buyer_name, '') || char(10) || coalesce(" row \
    ".buyer_phone, '')"
inline constexpr const char* kInvoiceListedTextsInsertTrigger =
    "CREATE TRIGGER IF NOT EXISTS tg_search_invoices_texts_insert AFTER INSERT ON invoices BEGIN "
    "INSERT OR IGNORE INTO search_invoices_pending (invoice_id) VALUES (NEW.id); "
    "UPDATE search_invoices_pending SET texts = " TESVAR_INVOICE_LISTED_TEXT("NEW") " WHERE invoice_id = NEW.id; END";
inline constexpr const char* kInvoiceListedTextsUpdateTrigger =
    "CREATE TRIGGER IF NOT EXISTS tg_search_invoices_texts_update AFTER UPDATE OF id, doc_no, buyer_name, buyer_phone "
    "ON invoices BEGIN INSERT OR IGNORE INTO search_invoices_pending (invoice_id) VALUES (NEW.id); "
    "UPDATE search_invoices_pending SET texts = " TESVAR_INVOICE_LISTED_TEXT("NEW") " WHERE invoice_id = NEW.id; END";
// The waiting documents a text holding a character beyond ASCII can be found in: those whose listed text holds
// one too (its characters are fewer than its bytes), and those listed without a text. LIKE folds the case of
// ASCII letters alone, so a text with such a character matches only a text holding that very character. A
// search for a name in Arabic while a million documents wait with their plain numbers (after an upgrade, a
// large sync) then reads the few listed here, through this index, instead of comparing every listed text.
#define TESVAR_INVOICE_WAITING_WIDE_TEXT(texts) \
    "(" texts " IS NULL OR length(" texts ") <> length(CAST(" texts " AS BLOB)))"
inline constexpr const char* kInvoicesWaitingWideTextsIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_search_invoices_pending_wide ON search_invoices_pending(invoice_id) WHERE "
    TESVAR_INVOICE_WAITING_WIDE_TEXT("texts");
// The documents' candidates, the waiting ones compared by their listed text (`textCondition` over `texts`,
// its arguments after the index's query); a document listed without a text by his own row. `searched`, the
// text the condition looks for: one beyond ASCII compares only the waiting documents of the index above.
std::string invoiceTextIndexCandidates(std::string_view textCondition, std::string_view searched = {});
// The waiting documents the same condition finds, as one row: `ids`, a JSON array of their ids (`[]` for
// none; the condition's arguments alone). A search that reads several statements over the same candidates
// (a page, then its count and total) compares the waiting texts once, here, and hands the ids on to
// invoiceTextIndexCandidatesAmong.
std::string waitingInvoiceMatchesSql(std::string_view textCondition, std::string_view searched = {});
// The documents' candidates with the waiting ones already compared: the index's query, then the JSON array
// of the waiting documents found (two arguments).
std::string invoiceTextIndexCandidatesAmong();

// The tables that list the rows each index has yet to take in ("search_items_pending", …). Like the indexes
// themselves they belong to the database that keeps them: a device copy notes and works off its own, and
// neither its notes nor its upkeep ever reach the server as a change.
const std::vector<std::string>& textIndexPendingTables();
// Whether a table name (in any letter case) is one of those.
bool isTextIndexPendingTable(std::string_view table);
// Whether it is one of the indexes ("search_items", …) or one of those lists.
bool isTextIndexTable(std::string_view table);

}  // namespace tesvar
