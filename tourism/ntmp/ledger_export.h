#pragma once
// The ledger handed to the Ministry of Tourism as a file, in its general-ledger export layout: one
// comma-separated row per debit or credit side of every journal line of a period, with the account, the
// amount and the marker D or C. UTF-8 without a byte-order mark, every line (the last included) ended by a
// single line feed; a field holding a comma, a double quote or a line feed is quoted, a carriage return
// becomes a space.
//
// The rows are read from the journals page by page and written to the output as they come, so a year of
// ledger never sits in memory. Amounts follow the upload's rules: each side rounded to halalas, a negative
// side written as the opposite side, a day unbalanced when its sides differ by more than one halala. With
// the ministry's account numbers closing journals are left out, as the upload leaves them out; with our own
// account codes they stay, typed CLOSE.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;
class NtmpClient;

struct LedgerExport {
    std::string csv;  // filled by ledgerExportText only
    std::int64_t rows = 0;
    std::int64_t days = 0;
    std::vector<std::string> unbalancedDays;    // in date order
    std::vector<std::string> unmappedAccounts;  // own code, a space and the name; then nothing else is made
};

struct LedgerExportRequest {
    std::optional<std::int64_t> branchId;  // none: every line of the company
    std::string from, to;                  // "" leaves that end open
    bool ministryNumbers = false;
    bool singleFacility = false;
};

// The 22 column names joined with "," (no line end).
std::string ledgerExportHeader();
// The ministry's journal type of a journal's source_type ("SYSTM" for anything unknown or empty).
std::string ministryJournalType(std::string_view sourceType);
// One field escaped for the file: every CR becomes a blank, a text a spreadsheet would then read as a
// formula gets an apostrophe in front (spreadsheetSafeText), and it is quoted when it holds a comma, a quote
// or a LF.
std::string ledgerCsvField(std::string_view field);
// "0" + month + year of a "yyyy-MM-dd" date; "" for a text shorter than 7 characters.
std::string ledgerAccountingPeriod(std::string_view lineDate);
// A journal's created_at as "yyyy-MM-dd HH:mm:ss", or the line date + " 00:00:00" when it is missing or
// cannot be read.
std::string ledgerEntryDateTime(std::string_view createdAt, std::string_view lineDate);

// Writes the file to `out` (nothing at all when accounts lack a ministry number). Database failures reach
// the caller. `pageRows` is the number of lines read per page.
LedgerExport exportLedgerCsv(NtmpClient& client, const LedgerExportRequest& request, std::ostream& out,
                             std::size_t pageRows = 5000);
// The same, the file's text kept in `csv`.
LedgerExport ledgerExportText(NtmpClient& client, const LedgerExportRequest& request);

// ---- The export action of the uploaded days screen ----

struct LedgerExportCard {
    std::int64_t branchId = 0;
    std::string label;  // licence, " — " and the branch's name
};

struct LedgerExportChoices {
    std::vector<LedgerExportCard> cards;  // the active cards, in branch order
    bool singleFacility = false;
    bool hasMapping = false;
    std::optional<std::int64_t> branchId;  // the preselected branch
    bool chooseCard() const { return cards.size() > 1 && !singleFacility; }
};

// DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
LedgerExportChoices ledgerExportChoices(NtmpClient& client);

// "ledger-export-" + from + "-" + to + ".csv".
std::string ledgerExportFileName(const std::string& from, const std::string& to);
// The toast of a result that makes no file, or none when a file is to be saved.
struct LedgerExportNotice {
    std::string text;
    bool error = false;
};
std::optional<LedgerExportNotice> ledgerExportRefusal(const LedgerExport& result);
// The toast after the file was saved at `path` (an error toast when days do not balance).
LedgerExportNotice ledgerExportSaved(const LedgerExport& result, const std::string& path);

// Writes the ledger of the request into a new private file (mode 0600) in the system's temporary folder and
// returns its path with the result; a result that makes no file leaves no file behind (path empty).
struct LedgerExportFile {
    LedgerExport result;
    std::string path;
};
LedgerExportFile exportLedgerToTempFile(NtmpClient& client, const LedgerExportRequest& request);
// Moves a finished file to where the user chose, as a whole new file of mode 0600 (never through a planted
// link; an older file of that name is replaced only once the copy is complete). Throws DbException
// "تعذّر حفظ الملف" when it cannot be written; the source is removed either way.
void placeExportFile(const std::string& source, const std::string& destination);

inline constexpr const char* kLedgerExportEmpty = "لا قيود في هذه المدة";

}  // namespace tesvar
