#pragma once
// The general invoices report: the trading documents of the chosen kinds over a period, one row per
// document, filtered by time of day, cash or credit payment, a range of document numbers and a free search,
// optionally expanded into each document's lines. Unlike the general reports it lists drafts too (their
// status reads "مسودّة"). Its 24 columns, the user's saved choice of them, the totals, the printout and the
// workbook are all computed here, without a widget; the screen only draws this state.
//
// Amounts are the documents' own figures, signed: a return's quantities and amounts are negative, so the
// totals (over the documents only, never their lines) are the same in both views. Every typed text (dates,
// times, numbers, search) is a bound argument; the kinds are program constants, bound as well.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "database/gateway/sql_value.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

class DataGateway;
class ExcelWorkbook;
class SettingsStore;
struct PrintableReport;

inline constexpr const char* kInvoicesReportTitle = "التقرير العام للفواتير";
inline constexpr const char* kInvoicesColumnsSetting = "reports.invoices_columns";
inline constexpr const char* kInvoicesColumnsSeenSetting = "reports.invoices_columns_seen";
inline constexpr const char* kInvoicesReportEmptyText = "لا مستندات بهذه الشروط";
// The most document ids one statement of lines names.
inline constexpr std::size_t kInvoicesReportLineChunk = 400;

// ---- Columns ------------------------------------------------------------------------------------------

struct InvoiceReportColumn {
    std::string key;    // its identity in the settings and in the line rules
    std::string title;  // Arabic
    std::function<std::string(const Row& document)> cell;
    bool numeric = false;  // aligned left and totalled
    int width = 2;         // its share of the table's width: 2, 3 or 4
    bool shownByDefault = false;
};

// The 24 columns in the order the report shows them.
const std::vector<InvoiceReportColumn>& invoiceReportColumns();
const InvoiceReportColumn* findInvoiceReportColumn(std::string_view key);
// The 15 columns shown by default, in catalogue order.
std::vector<std::string> defaultInvoiceReportColumns();
// Every catalogue key in order joined by ",": the list of columns the user has seen.
std::string invoiceReportColumnsSeenText();

// What a document received: its signed paid amount, plus what was collected later unless it is a return.
double invoiceReceivedAmount(const Row& document);
// What is still owed: a return without a source its signed net less its signed paid amount (0 or below); a
// return of a document 0; any other document net − paid − collected − returned, never below 0.
double invoiceRemainingAmount(const Row& document);
// The column's text for one line of the document (detail view).
std::string invoiceLineCellText(const InvoiceReportColumn& column, const Row& document, const Row& line);

// The choice restored from the two settings' texts: the default choice without a saved one; else the saved
// known keys, with each new column ("total_qty", "time") the seen list lacks switched on once (then the seen
// list must be written); the default choice when no saved key is known.
struct InvoiceColumnsRestore {
    std::vector<std::string> visible;
    bool markSeen = false;
};
InvoiceColumnsRestore restoreInvoiceReportColumns(const std::string& saved, const std::string& seen);
// Writes the visible keys, then the seen list; raises what the save raises.
void saveInvoiceReportColumns(SettingsStore& settings, const std::vector<std::string>& visibleKeys);

// ---- Filter and load ----------------------------------------------------------------------------------

// The kinds offered as chips, in order.
const std::vector<std::string>& invoiceReportKinds();
// Removes, in place and in order, every kind the test refuses.
void retainViewableDocumentKinds(std::vector<std::string>& kinds, const std::function<bool(const std::string&)>& test);
// A document number as the number range reads it: "-", ".", "/", " " and "#" dropped, then the digits as an
// integer; 0 when what is left is not an integer ("INV1001", "12a").
std::int64_t invoiceReportNumber(std::string_view text);

enum class InvoicesPayment { all, cash, credit };

struct InvoicesReportQuery {
    std::vector<std::string> kinds;
    std::string from, to;  // "yyyy-MM-dd", as typed (cleaned before binding); empty: no bound
    std::optional<std::string> timeFrom, timeTo;  // "HH:mm" on the first and the last day
    std::string search;
    std::string fromNumber, toNumber;
    InvoicesPayment payment = InvoicesPayment::all;
    bool detail = false;
    DataScopes scopes;
};

struct InvoicesReportData {
    Rows documents;                         // in date and id order
    std::map<std::int64_t, Rows> lines;     // by document id, in line order (detail view only)
};

// One statement of documents, then in the detail view the lines of at most 400 documents per statement.
// Nothing runs without a kind.
InvoicesReportData loadInvoicesReport(DataGateway& gateway, const InvoicesReportQuery& query);

// ---- The page -----------------------------------------------------------------------------------------

class InvoicesReportState {
public:
    // `today` is "yyyy-MM-dd": the period runs from 30 days before it to it. `canOpenKind` decides which kinds
    // are offered and chosen at first.
    InvoicesReportState(const std::string& today, std::function<bool(const std::string& kind)> canOpenKind);

    std::string from, to, search, fromNumber, toNumber;
    std::optional<std::string> timeFrom, timeTo;
    InvoicesPayment payment = InvoicesPayment::all;

    const std::vector<std::string>& offeredKinds() const { return offered_; }
    const std::vector<std::string>& chosenKinds() const { return chosen_; }
    bool kindChosen(const std::string& kind) const;
    // Chooses or drops an offered kind; the chosen kinds stay in chip order.
    void setKindChosen(const std::string& kind, bool chosen);

    bool detail() const { return detail_; }
    void setDetail(bool detail) { detail_ = detail; }

    InvoicesReportQuery query(const DataScopes& scopes) const;
    // With no kind chosen the report is empty at once and no load runs (clear() and no beginLoad()).
    bool needsLoad() const { return !chosen_.empty(); }
    void clear();
    LatestLoad::Ticket beginLoad();
    // The load's data; false (nothing changes) when a later load has started meanwhile.
    bool finishLoad(LatestLoad::Ticket ticket, InvoicesReportData data);
    // The failed load: empty, loading off, and the text to show; none when a later load started meanwhile.
    std::optional<std::string> failLoad(LatestLoad::Ticket ticket, const std::string& errorText);
    bool loading() const { return loading_; }

    const Rows& documents() const { return data_.documents; }
    bool canPrint() const { return !data_.documents.empty(); }
    bool canExport() const { return !data_.documents.empty(); }

    struct ShownRow {
        const Row* document = nullptr;
        const Row* line = nullptr;  // none on a document's own row
    };
    // Each document, followed in the detail view by its lines.
    std::vector<ShownRow> shownRows() const;
    // "<n> مستند", or "<n> مستند · <m> صنف" in the detail view.
    std::string countText() const;

    // The visible columns in catalogue order.
    std::vector<const InvoiceReportColumn*> visibleColumns() const;
    bool columnVisible(const std::string& key) const;
    // Adds or removes a column; the last visible one is never removed (false then).
    bool setColumnVisible(const std::string& key, bool visible);
    void resetColumns();
    // Restores the choice from the settings; writes the seen list when a new column was switched on, and
    // gives that write's error text when it failed (the choice is restored all the same).
    std::optional<std::string> restoreColumns(SettingsStore& settings);
    // Saves the visible keys and the seen list; raises what the save raises.
    void saveColumns(SettingsStore& settings) const { saveInvoiceReportColumns(settings, visible_); }
    // The visible keys in the order they were chosen, as they are saved.
    const std::vector<std::string>& visibleKeys() const { return visible_; }

    std::string cellText(const ShownRow& row, const InvoiceReportColumn& column) const;
    // Σ over the documents of the column's cells, commas removed; 0 for a text column.
    double columnTotal(const InvoiceReportColumn& column) const;
    // "المجموع" under the first visible column, "" under text columns, "#,##0.00" totals under the others.
    std::vector<std::string> totalsRow() const;

    // The period line ("<from>[ HH:mm] — <to>[ HH:mm]"), the number of documents and their net total, the
    // table as shown with its totals row.
    PrintableReport printRequest() const;
    // One right-to-left sheet: the visible titles and the shown rows, every cell a text, no totals row.
    ExcelWorkbook workbook() const;
    std::string exportFileName(const std::string& today) const;

private:
    std::function<bool(const std::string&)> canOpen_;
    std::vector<std::string> offered_, chosen_;
    std::vector<std::string> visible_;  // keys in insertion order
    bool detail_ = false;
    bool loading_ = false;
    LatestLoad loads_;
    InvoicesReportData data_;
};

}  // namespace tesvar
