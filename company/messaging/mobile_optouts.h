#pragma once
// The customers' opt-out list (crm_optouts of the company file): a number on it gets no message the program
// queues by itself. Numbers are compared in normalizeMobileIntl's form, however either side was typed, so
// "0501234567", "+966 50 123 4567" and "966501234567" are one number.

#include <set>
#include <string>
#include <string_view>

namespace tesvar {

class DataGateway;

// The normalised numbers of the list, for a run that checks many recipients.
std::set<std::string> optedOutMobiles(DataGateway& gateway, std::string_view countryCode = "966");
// True when the number, normalised, is on the list. A blank number is never on it.
bool isMobileOptedOut(DataGateway& gateway, std::string_view number, std::string_view countryCode = "966");

}  // namespace tesvar
