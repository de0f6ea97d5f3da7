#include "crm/leads/web_leads_alert.h"

#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

LeadCounts webLeadCounts(DataGateway& gateway, std::string_view day) {
    LeadCounts c;
    c.receivedToday = queryInt(gateway, "SELECT COUNT(*) FROM leads WHERE substr(received_at, 1, 10) = ?", {day});
    c.appointmentToday = queryInt(
        gateway, "SELECT COUNT(*) FROM leads WHERE preferred_date = ? AND status IN ('new', 'contacted', 'no_answer')", {day});
    c.followUpsDue = queryInt(
        gateway, "SELECT COUNT(*) FROM leads WHERE follow_up_date <= ? AND status IN ('contacted', 'no_answer')", {day});
    c.allNew = queryInt(gateway, "SELECT COUNT(*) FROM leads WHERE status = 'new'");
    return c;
}

std::vector<std::string> webLeadsAlertLines(const LeadCounts& counts) {
    std::vector<std::string> lines;
    const auto add = [&lines](const char* label, std::int64_t n) {
        if (n > 0) lines.push_back(label + std::to_string(n));
    };
    add("سجّلوا اليوم: ", counts.receivedToday);
    add("طلبوا موعداً اليوم: ", counts.appointmentToday);
    add("متابعات مستحقة: ", counts.followUpsDue);
    add("جدد لم يُتواصل معهم: ", counts.allNew);
    return lines;
}

std::string webLeadsAlertBasis(const LeadCounts& counts) {
    return counts.appointmentToday > 0 && counts.receivedToday == 0 ? "preferred" : "received";
}

std::string webLeadsAlertCompany(std::string_view companyName, std::string_view profileIdentity) {
    const std::string_view name = utf8::trim(companyName);
    if (!name.empty()) return std::string(companyName);
    return std::string(profileIdentity);
}

}  // namespace tesvar
