#pragma once
// What the leases, rent collection and maintenance screens show and read, without widgets: the lease card
// with its instalments and payments, the open instalments due by a day, the maintenance requests, and the
// readings of the payment and closing forms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"
#include "property/common/property_context.h"

namespace tesvar {

struct LeaseCardData {
    Row lease;
    Rows schedule;
    Rows payments;
    double open = 0;  // what the lease's instalments still lack, in riyals
};

// The lease with its instalments and payments; none when the lease is gone.
std::optional<LeaseCardData> loadLeaseCard(const PropertyContext& context, std::int64_t leaseId);

// The instalments of active leases not yet paid and due on or before the day, oldest first, each with
// lease_no, tenant, tenant_mobile, unit_no, building_name and `owed` (amount + services + vat - paid).
Rows loadRentDues(const PropertyContext& context, std::string_view upToDate);

// What the instalment still lacks, rounded to halalas; never below 0.
double instalmentOwed(const Row& row);

// A payment typed in the payment dialog: the amount must be above 0 ("أدخل مبلغاً أكبر من صفر") and the
// method one of cash, card, transfer or check ("طريقة دفع غير معروفة"). Nothing is written here.
struct PaymentEntry {
    std::string method = "cash";
    std::string amount;
    std::string reference;
};
double readPaymentEntry(const PaymentEntry& entry);

// The closing of a maintenance request: charge_to tenant, owner or company; the cost must read and not be
// negative.
struct MaintenanceClosing {
    std::string chargeTo = "company";
    std::string method = "cash";
    std::string cost = "0";
    bool onTechnicianAccount = false;
};
double readMaintenanceClosing(const MaintenanceClosing& closing);

// The open and assigned requests first, then the others, newest first; with unit_no, building_name and
// technician.
Rows loadMaintenanceRequests(const PropertyContext& context);

}  // namespace tesvar
