#pragma once
// The hotel's tabular reports as definitions of the generic report engine: six groups of entries (icon, menu
// title, right, definition) in menu order, the builders of the performance and reservation-list reports, the
// row filter their loaders share, and the hotel's set of the engine's definition table.

#include <string>
#include <vector>

#include "reports/engine/report_definition.h"

namespace tesvar {

struct HotelReportEntry {
    std::string icon;       // a name of assets/icons
    std::string menuTitle;  // Arabic
    std::string key;        // a "hotel.rpt." right; the menu's "report" argument
    ReportDefinitionPtr definition;
};

struct HotelReportGroup {
    std::string title;
    std::vector<HotelReportEntry> entries;
};

// The six groups; the fixed definitions are built once and shared.
std::vector<HotelReportGroup> hotelReportDefinitions();
// "source", "market", "partner" or "type"; a new definition on each call.
ReportDefinitionPtr performanceReportDefinition(const std::string& grouping);
// "arrivals", "departures", "in_house" (as of a date), "no_show" or "cancelled".
ReportDefinitionPtr reservationListDefinition(const std::string& kind);

// The rows with at least one cell holding the trimmed search as an exact substring; every row when the
// search is blank. It runs on the shaped cells, so it finds labels and amounts as shown.
ReportRows filterReportRows(ReportRows rows, const std::string& search);

// The catalogue's definition by right key, or nullptr for an unknown key or a report not offered yet.
ReportDefinitionPtr findHotelReport(const std::string& key);
// Adds the set "hotel" the menu's report entries name.
void registerHotelReportDefinitions();

}  // namespace tesvar
