#pragma once
// The eleven clinic reports of the report viewer in their three groups (medical, financial and insurance,
// departments), each a plain read over a from-date and a to-date, both included. No widgets.
//
// The visit counts take clinic visits only (not cancelled, not inpatient, physiotherapy or surgery), like
// the dashboard, so one figure means one thing on every screen; the money reports count bill lines whatever
// their visit's type. Pharmacy quantities keep their fractions (0.6 of a pack stays 0.6).

#include <string>
#include <vector>

#include "reports/engine/dataset_report.h"

namespace tesvar {

// The catalogue in the viewer's order.
std::vector<DatasetReport> clinicReportCatalogue();

// The no-show rate: no-shows × 100 / (appointments − cancelled), 0 when nothing was left to attend.
double clinicNoShowRate(double appointments, double noShows, double cancelled);
// The rejection rate by value: (decided − approved) × 100 / decided, 0 when nothing was decided.
double clinicRejectionRate(double decided, double approved);

}  // namespace tesvar
