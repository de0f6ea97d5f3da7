#pragma once
// Kinds of the master-data exchange whose rows are saved by an area above the exchange (the employees, by
// HR), registered by the application. Kept apart from the run's header so the saving area can include it
// beside its own names.

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "reports/exchange/exchange_templates.h"

namespace tesvar {

// A row's failure whose message is the reason as it stands: it is written to the log whole, never cut at a
// colon ("رمز الموظف مستعمل: 12").
class ImportRowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ImportKindSaver {
    // Why the signed-in user may not run the kind; none when he may.
    std::function<std::optional<std::string>()> refusal;
    // Prepared once per run (its lookups), then given every row whose key cell is filled: true when the row
    // matched a stored record. A row's error is counted and logged by the run's per-row loop.
    std::function<std::function<bool(const std::vector<std::string>& row)>()> rowSaver;
    std::size_t keyColumn = 1;    // from 1: a row whose cell here is blank is skipped
    std::size_t labelColumn = 1;  // from 1: the cell that names a failed row in the log
    // The kind's export rows, laid out like its template; refused by the area when the user may not.
    std::function<std::vector<std::vector<std::string>>()> exportRows;
};

// Tells the run saving the current row on this thread that the row was saved with something its user should
// know (a figure still to enter): the run logs it under the row's label and the row still counts as saved.
// Outside a run's row it does nothing.
void warnImportedRow(std::string warning);

// Registers the saver of a kind (an empty rowSaver removes it).
void setImportKindSaver(ImportKind kind, ImportKindSaver saver);
bool hasImportKindSaver(ImportKind kind);
std::optional<ImportKindSaver> importKindSaver(ImportKind kind);

}  // namespace tesvar
