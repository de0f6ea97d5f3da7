#pragma once
// What the patient's 360 file shows above its timeline, as plain values: the eight figure tiles with
// their emphasis, the facts chips, and the timeline kept by the chosen filter.

#include <string>
#include <string_view>
#include <vector>

#include "crm/store/crm_records.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

struct PatientFileTile {
    std::string label, value, second;
    bool red = false;
};

struct PatientFileChips {
    std::string source;  // "المصدر: <name or غير محدد>[ · أحاله <referrer>]"
    bool consents = true;
    std::vector<std::string> tags;
    int openTasks = 0, openComplaints = 0;
};

// The tiles in order: visits, spend, outstanding (red above 0.00), points, referrals, no-shows (red from 2),
// last rating, next appointment.
std::vector<PatientFileTile> patientFileTiles(const Row& facts);
PatientFileChips patientFileChips(const Row& facts);
// The filters in order, "all" first: (code, label).
std::vector<std::pair<std::string, std::string>> patientTimelineFilters();
// The entries of the kind; "all" keeps every entry (web registrations show only there).
std::vector<TimelineEntry> filterPatientTimeline(const std::vector<TimelineEntry>& entries, std::string_view filter);

}  // namespace tesvar
