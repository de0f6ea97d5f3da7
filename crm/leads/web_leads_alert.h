#pragma once
// The daily leads alert: the day's four lead counts, the lines the alert shows, the screen's first date
// basis and the company part of the once-a-day marker. The home shell runs it; everything it decides is here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class DataGateway;

struct LeadCounts {
    std::int64_t receivedToday = 0;      // received that day
    std::int64_t appointmentToday = 0;   // open leads wanting an appointment that day
    std::int64_t followUpsDue = 0;       // contacted or unanswered, follow-up on or before the day
    std::int64_t allNew = 0;             // still "new", any day
    bool empty() const { return receivedToday == 0 && appointmentToday == 0 && followUpsDue == 0 && allNew == 0; }
};

// The four counts of `day` ("yyyy-MM-dd").
LeadCounts webLeadCounts(DataGateway& gateway, std::string_view day);

inline constexpr std::string_view kWebLeadsAlertTitle = "المسجلون من المواقع";
inline constexpr std::string_view kWebLeadsAlertOpen = "افتح المسجلين";
inline constexpr std::string_view kWebLeadsTabKey = "العيادات/المسجلون";
inline constexpr std::string_view kWebLeadsTabTitle = "المسجلون";

// "سجّلوا اليوم: n", "طلبوا موعداً اليوم: n", "متابعات مستحقة: n", "جدد لم يُتواصل معهم: n", each only when
// its count is above 0, in that order.
std::vector<std::string> webLeadsAlertLines(const LeadCounts& counts);
// "preferred" when leads want an appointment today and none was received today, else "received".
std::string webLeadsAlertBasis(const LeadCounts& counts);
// The company part of the marker: the company's name; a company without a name is told apart by its
// file's profile, so two unnamed companies on one device each get their own alert.
std::string webLeadsAlertCompany(std::string_view companyName, std::string_view profileIdentity);

}  // namespace tesvar
