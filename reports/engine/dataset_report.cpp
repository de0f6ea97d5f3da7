/*
 * Keeps named sets of small period reports and runs the loader of one of them. Modules register a
 * function that makes their set; datasetReportSet calls it to get the definitions, and
 * datasetLoadPreparer turns those into loads a worker can run. The table of sets is shared by the
 * whole process and guarded by its mutex.
 */
#include "reports/engine/dataset_report.h"

#include <map>
#include <mutex>
#include <utility>

#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {
struct DatasetSetTable {
    std::mutex mutex;  // guards sets
    std::map<std::string, std::function<DatasetReports()>> sets;
};
DatasetSetTable& datasetSetTable() {
    // Built on the first call, so it exists however early a set is added.
    static DatasetSetTable table;
    return table;
}
}  // namespace

std::vector<DatasetView> datasetViews(const DatasetReports& reports) {
    // Copies only the DatasetView part of each report; the loader is left behind.
    return {reports.begin(), reports.end()};
}

std::vector<ReportSection> reportSections(const DatasetReports& reports) { return reportSections(datasetViews(reports)); }

DatasetRows loadDataset(const DatasetReports& reports, const std::string& key, DataGateway& gateway,
                        const std::string& from, const std::string& to) {
    for (const DatasetReport& report : reports)
        if (report.key == key) return report.loader ? report.loader(gateway, from, to) : DatasetRows{};
    return {};
}

std::function<DatasetLoad(const std::string& key)> datasetLoadPreparer(DatasetReports reports, DatasetGatewaySource gateway) {
    auto shared = std::make_shared<const DatasetReports>(std::move(reports));
    return [shared, gateway = std::move(gateway)](const std::string& key) -> DatasetLoad {
        // Asked for at each start of a load, so a gateway opened later is picked up.
        std::shared_ptr<DataGateway> open = gateway ? gateway() : nullptr;
        if (!open) return {};
        // The gateway and the definitions stay alive for as long as a load that started on them runs.
        return [shared, open, key](const std::string& from, const std::string& to) {
            return loadDataset(*shared, key, *open, from, to);
        };
    };
}

void addDatasetReportSet(const std::string& name, std::function<DatasetReports()> make) {
    DatasetSetTable& table = datasetSetTable();
    std::lock_guard lock(table.mutex);
    table.sets[name] = std::move(make);
}

DatasetReports datasetReportSet(const std::string& name) {
    std::function<DatasetReports()> make;
    {
        DatasetSetTable& table = datasetSetTable();
        std::lock_guard lock(table.mutex);
        const auto it = table.sets.find(name);
        if (it == table.sets.end()) return {};
        // Copied out so that make runs without the lock; a maker that used this table would
        // otherwise deadlock.
        make = it->second;
    }
    return make ? make() : DatasetReports{};
}

}  // namespace tesvar
