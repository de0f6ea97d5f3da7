#pragma once
// The figures of the home dashboard's property panel: units by status, the rent in arrears by lease, the
// month's collections, the leases ending within 60 days and the open maintenance requests. Read in five
// statements however many units and leases the company holds.

#include <cstdint>
#include <string_view>

#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

struct PropertyFigures {
    std::int64_t unitsTotal = 0;  // every unit, whatever its status or activity
    std::int64_t unitsLeased = 0, unitsVacant = 0, unitsHotel = 0, unitsMaintenance = 0;
    double arrearsTotal = 0;
    std::int64_t arrearsLeases = 0;
    double collectedThisMonth = 0;
    // At most six active leases ending between today and today + 60 days, by end date: id, lease_no,
    // end_date, tenant, unit_no, building_name.
    Rows endingSoon;
    std::int64_t openMaintenance = 0;
    // The first six leases in arrears, largest first: lease_id, lease_no, tenant, unit_no, building_name,
    // due, oldest.
    Rows topArrears;

    // Leased and hotel units over all units, in whole percent ("0%" without units), and its note.
    std::string occupancyText() const;
    std::string occupancyNote() const;
};

// Today is the local "yyyy-MM-dd" day. An instalment due today is in arrears; a lease is in arrears when its
// instalments, each in the halalas it shows, owe a halala or more.
PropertyFigures propertyDashboardData(DataGateway& gateway, std::string_view today);

}  // namespace tesvar
