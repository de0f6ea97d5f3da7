/*
 * Keeps one process-wide table of lookup functions by owner, filled by addReportDefinitionSet and
 * read by findReportDefinition, with a mutex held around each access.
 */
#include "reports/engine/report_sets.h"

#include <map>
#include <mutex>

namespace tesvar {

namespace {
struct ReportSetTable {
    std::mutex mutex;  // guards sets
    std::map<std::string, ReportDefinitionLookup> sets;
};
ReportSetTable& reportSetTable() {
    static ReportSetTable table;
    return table;
}
}  // namespace

void addReportDefinitionSet(const std::string& owner, ReportDefinitionLookup lookup) {
    ReportSetTable& table = reportSetTable();
    std::lock_guard lock(table.mutex);
    table.sets[owner] = std::move(lookup);
}

ReportDefinitionPtr findReportDefinition(const std::string& owner, const std::string& report) {
    // Copied out so that the lookup runs after the lock is released; one that called back into
    // this table would otherwise lock the same mutex twice.
    ReportDefinitionLookup lookup;
    {
        ReportSetTable& table = reportSetTable();
        std::lock_guard lock(table.mutex);
        const auto it = table.sets.find(owner);
        if (it == table.sets.end()) return nullptr;
        lookup = it->second;
    }
    return lookup ? lookup(report) : nullptr;
}

}  // namespace tesvar
