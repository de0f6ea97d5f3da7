#pragma once
// The master-data import: one kind at a time, the prepared rows of a file saved into the company. Failures
// of single rows are counted and logged without stopping the run; a stop request is honoured between rows
// (between batches for items); the run ends with a summary and, after a normal end, one "import" audit row.
// On a company file rows are committed in groups (a few hundred rows, or what 40 ms saves): a crash loses at
// most the group under way, and a group whose commit fails ends the run with its rows counted as failed.
//
// The run is plain synchronous code meant for a worker thread. It works on its own copies of the kind and the
// rows, reports progress through a callback (the screen posts it to the UI thread) and reads an atomic stop
// flag. While it runs, the audit rows the saving services would write for every record are skipped on the
// run's own thread only; every other thread keeps auditing.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/catalogue/inventory_context.h"
#include "reports/exchange/exchange_templates.h"
#include "reports/exchange/import_kind_savers.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kNoDataImportRight = "لا تملك صلاحية استيراد البيانات";
inline constexpr std::string_view kEmployeesImportElsewhere = "استيراد الموظفين يكون من شاشة الموظفين";
inline constexpr std::string_view kNoOpeningStockRight = "مخزون أول المدة يحتاج صلاحية إغلاق الجرد وترحيل الفروقات";
inline constexpr std::string_view kNoOpeningWarehouse = "اختر مستودعاً لمخزون أول المدة — لا مستودع متاح لك";
inline constexpr std::string_view kOpeningStockLocked = "تاريخ اليوم ضمن فترة مثبّتة — لا يُسجَّل مخزون أول المدة";

// The two tables a code is looked up in; their names are constants of the code, never outside text.
enum class CodeTable { partners, accounts };
// The id of the row with the trimmed code; none for an empty code (no query) or no such row.
std::optional<std::int64_t> findIdByCode(DataGateway& gateway, CodeTable table, std::string_view code);

// Rows between two progress refreshes: the row count divided by 20, rounded up, kept within 1 .. 1000.
std::size_t progressStep(std::size_t rowCount);

// The reason written after a failed row's label, from the error's text form: known SQLite constraint texts
// in Arabic, else what follows the last ":" when it is short, else a general text.
std::string importErrorText(std::string_view errorText);
// The same for the error in flight or held: a number-format error of the platform reads as a bad number.
std::string importErrorTextOf(std::exception_ptr error);

// Refuses the row with ImportRowError "header: kFormulaWithoutResult" when a cell holds a workbook formula
// without its stored result (the header of the kind's template column, else "العمود n").
void refuseUnstoredFormulaCells(const std::vector<std::string>& row, ImportKind kind);

// The cell of template column n (from 1); the empty text when the row is shorter.
const std::string& importCell(const std::vector<std::string>& row, std::size_t column);
// The number of template column n (from 1) of a row; none when the cell is blank. A cell that is no number
// (see core/text/import_numbers.h), a negative one, or beyond `largest` refuses the row with
// ImportRowError "header: reason".
std::optional<double> importNumberCell(const std::vector<std::string>& row, std::size_t column, std::string_view header,
                                       double largest = 999'999'999'999.99);
// A percentage (0 to 100) of template column n; a "%" after the number is allowed.
std::optional<double> importPercentCell(const std::vector<std::string>& row, std::size_t column, std::string_view header);
// The amount of template column n in halalas, rounded once; none when blank; refused like a number above.
std::optional<std::int64_t> importAmountCell(const std::vector<std::string>& row, std::size_t column,
                                             std::string_view header);
// A code or a name of a row as a user sees it (core/text/visible_text.h); a NUL refuses the row.
std::string importCodeCell(const std::vector<std::string>& row, std::size_t column);
std::string importNameCell(const std::vector<std::string>& row, std::size_t column);

struct ImportCounters {
    int ok = 0;       // rows saved
    int updated = 0;  // of those, rows that matched a stored record
    int failed = 0;   // rows that raised an error
};

struct ImportSummary {
    std::string text;
    bool error = false;  // shown as an error toast
};
// "أُوقف الاستيراد — " when stopped, "تم استيراد n سجلاً", " (حُدِّث منها u)" for u ≥ 1, " — فشل f سطراً" for
// f ≥ 1; an error when f ≥ 1.
ImportSummary importSummary(bool stopped, const ImportCounters& counters);

// What a run needs: copies of what the screen holds when the run starts.
struct ImportRunInput {
    ImportKind kind = ImportKind::items;
    std::vector<std::vector<std::string>> rows;
    // Rows shared with the screen that read them, in place of `rows` when that is empty: a large file is
    // held once, not copied for the run. Nobody changes them while the run holds them.
    std::shared_ptr<const std::vector<std::vector<std::string>>> sharedRows;
    const std::vector<std::vector<std::string>>& allRows() const { return rows.empty() && sharedRows ? *sharedRows : rows; }
    DataGateway* gateway = nullptr;
    InventoryContext context;
    std::optional<std::int64_t> userId;
    // The warehouse opening stock goes into (items only), chosen on the screen among the user's.
    std::optional<std::int64_t> openingWarehouseId;
    std::string today;  // "yyyy-MM-dd"; empty: the local date
};

struct ImportOutcome {
    ImportCounters counters;
    std::vector<std::string> log;
    bool stopped = false;
    // Set when the run ended by an error outside the per-row guards (or was refused before it began): the
    // error's text; no audit row was written then.
    std::optional<std::string> error;
    bool refused = false;  // nothing was started (rights, kind)
    ImportSummary summary;
};

struct ImportRunHooks {
    std::function<void(std::size_t done)> progress;  // called on the run's thread
    const std::atomic<bool>* stop = nullptr;
};

ImportOutcome runMasterDataImport(ImportRunInput input, const ImportRunHooks& hooks = {});


}  // namespace tesvar
