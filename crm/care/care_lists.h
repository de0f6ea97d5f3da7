#pragma once
// The lists of the satisfaction, complaints and loyalty screen: ratings of a period, today's finished
// visits still without a rating, and complaints by filter. Bounded queries with bound arguments only.

#include <string_view>

#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// Ratings created from `from` to `to` with patient_name, file_no and doctor_name; newest first.
Rows listCareFeedback(DataGateway& gateway, std::string_view from, std::string_view to);
// Today's finished visits (done or billed) without a rating: id, visit_no, patient_id, patient_name,
// patient_mobile, doctor_name; in queue order.
Rows listVisitsAwaitingFeedback(DataGateway& gateway, std::string_view today);
// "open": still open of any date; "overdue": still open and due before `now`; "all": opened from `from` to
// `to`. With patient_name, file_no and assignee; newest opening first, at most 2000.
Rows listCareComplaints(DataGateway& gateway, std::string_view filter, std::string_view now, std::string_view from,
                        std::string_view to);

}  // namespace tesvar
