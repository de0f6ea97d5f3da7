#pragma once
// What each government body (GOSI, Qiwa, Mudad, Muqeem) still needs from one employee's file, as the file's
// tab «الجهات الحكومية» and the government bodies screen show it. Pure: nothing is read from the database.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hr/records/employee.h"

namespace tesvar {

struct GovernmentReadiness {
    std::string key;  // gosi, qiwa, mudad, muqeem
    bool registered = false;
    std::string status;
    std::optional<std::string> reference;
    std::vector<std::string> missing;
};

// The four bodies in order with their titles.
const CodeTable& governmentBodyLabels();
// The four entries in the order gosi, qiwa, mudad, muqeem. The Mudad reference (the bank) is given only for
// an IBAN that passes the check, and Muqeem counts an ID as valid only for an iqama or border number that
// passes its own check, so a passport number is never the Muqeem reference.
std::vector<GovernmentReadiness> governmentReadiness(const Employee& employee, const std::optional<std::string>& contractQiwaNo,
                                                     const std::optional<std::string>& contractQiwaStatus);
// The card's status text.
std::string governmentStatusLabel(const GovernmentReadiness& entry);
// The card's border: green when registered and complete, amber when registered with missing data, grey
// when not registered.
std::string governmentReadinessColor(const GovernmentReadiness& entry);

}  // namespace tesvar
