#include "company/messaging/mobile_optouts.h"

#include "company/messaging/whatsapp_outbox.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

std::set<std::string> optedOutMobiles(DataGateway& gateway, std::string_view countryCode) {
    std::set<std::string> out;
    // Stored as the CRM screen took them: normalised here so a differently typed number still matches.
    for (const Row& row : gateway.query("SELECT mobile FROM crm_optouts")) {
        std::string number = normalizeMobileIntl(row.text("mobile"), countryCode);
        if (!number.empty()) out.insert(std::move(number));
    }
    return out;
}

bool isMobileOptedOut(DataGateway& gateway, std::string_view number, std::string_view countryCode) {
    const std::string wanted = normalizeMobileIntl(number, countryCode);
    if (wanted.empty()) return false;
    return optedOutMobiles(gateway, countryCode).contains(wanted);
}

}  // namespace tesvar
