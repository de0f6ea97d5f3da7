#pragma once
// What the importers of the kinds share inside one run: the input, the counters and log, the stop flag and
// progress, and the per-row loop with its error guard. Internal to the exchange.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounting/ledger/account_service.h"
#include "reports/exchange/import_run.h"

namespace tesvar {

struct ImportRunState {
    ImportRunInput& input;
    const ImportRunHooks& hooks;
    ImportOutcome& outcome;

    DataGateway& gateway() const { return *input.gateway; }
    const LedgerContext& ledger() const { return input.context.ledger; }
    bool stopRequested() const { return hooks.stop && hooks.stop->load(); }
    void log(std::string line) { outcome.log.push_back(std::move(line)); }
    // A refused row's line: the first kListedRefusals are listed, the rest only counted, so a file of half a
    // million bad rows cannot fill the memory with its log; the run ends with one line for those not listed.
    static constexpr std::size_t kListedRefusals = 1000;
    std::size_t refusalsNotListed = 0;
    std::size_t refusalsListed = 0;
    void logRefusal(std::string line);
    void setProgress(std::size_t done);

    // What a processed row came to: true when it matched a stored record.
    using RowWork = std::function<bool(const std::vector<std::string>& row)>;
    // Progress is reported before every progressStep-th row (0-based, 0 included). Rows whose key cells are
    // empty are skipped (`isKeyEmpty`: the work is not called for them). A row's error is counted and logged as
    // labelPrefix + label + "»: " + reason, and the loop goes on. A stop request is read between rows.
    // On a company file rows share commits (a failed row undoes only its own units); a commit that fails
    // counts its rows failed and ends the loop with its error.
    void forEachRow(const std::vector<std::vector<std::string>>& rows,
                    const std::function<bool(const std::vector<std::string>&)>& isKeyEmpty,
                    const std::function<std::string(const std::vector<std::string>&)>& label,
                    const std::string& labelPrefix, const RowWork& work);
};


// A partner from a row of the customers or vendors template: the stored one with only the cells the row
// fills changed (a kind other than the run's makes it "both"), or a new one.
Partner partnerFromImportRow(const std::vector<std::string>& row, const std::string& code, const std::string& kind,
                             std::optional<Partner> existing, const std::string& taxNumber);

void importPartnerRows(ImportRunState& run, const std::string& partnerKind);
void importChartRows(ImportRunState& run);
void importVerticalChartRows(ImportRunState& run);
void importItemsRun(ImportRunState& run);

}  // namespace tesvar
