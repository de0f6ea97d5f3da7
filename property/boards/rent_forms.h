#pragma once
// What the leases, rent collection and maintenance screens show and read, without widgets: the lease card
// with its instalments and payments, the open instalments due by a day, the maintenance requests, and the
// readings of the payment and closing forms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "property/common/property_context.h"

namespace tesvar {

struct LeaseCardData {
    Row lease;
    Rows schedule;
    Rows payments;
    double open = 0;  // what the lease's instalments still lack, in riyals
    // What «تحصيل» proposes: what is due up to today, else what the first open instalment still lacks (the
    // instalment the payment's heading names); 0 when nothing is open.
    double proposed = 0;
};

// The lease with its instalments and payments; none when the lease is gone.
std::optional<LeaseCardData> loadLeaseCard(const PropertyContext& context, std::int64_t leaseId);

// The instalments not yet paid and due on or before the day of leases that are active, renewed or ended
// (an ended lease's arrears are still owed), oldest first, each with lease_no, tenant, tenant_mobile,
// unit_no, building_name and `due` (amount + services + vat - paid).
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
    bool hasTechnician = false;  // the request has a technician to owe the cost to
    // Owing the technician instead of paying from the box is a choice only for a cost the company bears on a
    // request with a technician; anywhere else the box pays.
    bool offersTechnicianAccount() const { return chargeTo == "company" && hasTechnician; }
    bool paysOnTechnicianAccount() const { return offersTechnicianAccount() && onTechnicianAccount; }
};
double readMaintenanceClosing(const MaintenanceClosing& closing);

// One WhatsApp message to a tenant.
struct RentReminder {
    std::string text;
    std::string name;
    std::string mobile;
};

// The signature the reminders end with: a line break and the company's name; "منشأتي" when the company
// has no name setting, nothing when it is set but empty.
std::string reminderSignature(const PropertyContext& context);
// One reminder per unpaid instalment due within seven days of today (the overdue ones "تذكير بدفعة
// متأخرة", the others "تذكير بدفعة قادمة"), then one per active lease ending within thirty days; tenants
// without a mobile get none.
std::vector<RentReminder> buildRentReminders(const PropertyContext& context, std::string_view today);

// The open and assigned requests first, then the others, newest first; with unit_no, building_name and
// technician.
Rows loadMaintenanceRequests(const PropertyContext& context);

}  // namespace tesvar
