#pragma once
// The small period reports of a module (the clinic's, the CRM's): each a view the viewer draws (key, title,
// section, columns; ui/widgets/state/dataset_view.h) and the loader that reads its rows, which owns its SQL.
// The sets are found by the name their menu entry gives ("clinic", "crm"), lent by the modules that own them
// when they register their screens. No widgets.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/widgets/state/dataset_view.h"

namespace tesvar {

class DataGateway;

// Reads the rows of the period (dates "yyyy-MM-dd", both included) in column order; runs on a worker thread.
using DatasetLoader = std::function<DatasetRows(DataGateway&, const std::string& from, const std::string& to)>;

struct DatasetReport : DatasetView {
    DatasetLoader loader;
};
using DatasetReports = std::vector<DatasetReport>;

// The views of the reports, in their order.
std::vector<DatasetView> datasetViews(const DatasetReports& reports);
// Their sections as the viewer lists them (reportSections of their views).
std::vector<ReportSection> reportSections(const DatasetReports& reports);

// The rows of the report of that key for the period: none for an unknown key or a report without a loader.
DatasetRows loadDataset(const DatasetReports& reports, const std::string& key, DataGateway& gateway,
                        const std::string& from, const std::string& to);

// What a viewer calls when it starts a load (UI thread): the open gateway taken now and the report's loader,
// as one function of the period for the worker; none without an open gateway (the viewer then shows
// kNoDatabaseMessage).
using DatasetGatewaySource = std::function<std::shared_ptr<DataGateway>()>;
std::function<DatasetLoad(const std::string& key)> datasetLoadPreparer(DatasetReports reports, DatasetGatewaySource gateway);

// Adds (or replaces) a module's set. Called while the screens are registered, before any screen opens.
void addDatasetReportSet(const std::string& name, std::function<DatasetReports()> make);
// The definitions of that set, made anew; none for a set not lent.
DatasetReports datasetReportSet(const std::string& name);

}  // namespace tesvar
