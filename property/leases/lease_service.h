#pragma once
// Leases: the creation of a lease with its rent schedule, the lease and schedule lists, the leases that end
// soon, and the quick creation of a tenant or owner partner with its ledger account. Maintenance lists and
// the maintenance request number live here too, for the request form and the hotel hand-off.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "property/common/property_context.h"

namespace tesvar {

class DataGateway;
class PendingEInvoices;

struct NewLease {
    std::int64_t unitId = 0;
    std::int64_t tenantId = 0;
    std::string startDate;
    std::string endDate;
    double annualRent = 0;
    double annualServices = 0;
    std::string frequency = "monthly";
    bool commercial = false;
    double deposit = 0;
    std::optional<std::string> ejarNo;
    std::optional<std::string> notes;
    std::optional<std::int64_t> renewOf;
};

// The sequence names the lease and maintenance numbers draw their counters from.
inline constexpr std::string_view kLeaseSequence = "prop_lease";
inline constexpr std::string_view kMaintenanceSequence = "prop_maint";

class LeaseService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" when the context has no gateway.
    explicit LeaseService(PropertyContext context);

    // Refusals in order, each before anything is written: the right property.leases, a date that is not a
    // date, "نهاية العقد بعد بدايته", "أدخل الإيجار السنوي", "دورية غير معروفة", "الوحدة غير موجودة",
    // "الوحدة مفروشة تُدار من الفندق — افكك ربطها أولاً", "على الوحدة عقدٌ ساري في هذه المدة". The lease,
    // its schedule rows and the unit's status are then written in one transaction (joining an outer one);
    // the lease number "L-<year>-<counter>" takes its counter from the sequence prop_lease in it.
    std::int64_t createLease(const NewLease& lease);

    Rows listLeases(std::string_view search, std::optional<std::string> status = std::nullopt);
    Rows listLeasePayments(std::int64_t leaseId);
    Rows listLeaseRentSchedule(std::int64_t leaseId);
    // Active leases whose end lies between the two dates inclusive, by end date.
    Rows listExpiringLeases(std::string_view from, std::string_view to);
    // Customers (and both) that are active, but the hotel's collective guests, by name, at most 1000.
    std::map<std::int64_t, std::string> loadTenantChoices();

    // The lease with unit_no, building_id, building_name, tenant and tenant_mobile; none when the lease, its
    // unit, building or tenant partner is missing.
    std::optional<Row> getLease(std::int64_t leaseId);

    // The invoice of the schedule row, issued when it has none (needs property.collect). The invoice and the
    // row's claim are one transaction, joining the caller's: the row is claimed only while its invoice_id is
    // still empty, so two desks or devices issuing one row at once make one invoice between them; the one
    // that lost gives its invoice and number back and returns the stored id. The row's vat becomes the
    // invoice's tax, so the row and the receivable close together. A caller inside a transaction of its own
    // passes `pending`, and hands the invoice to the e-invoice queue after its commit.
    std::int64_t issueRentInvoice(std::int64_t scheduleRowId, PendingEInvoices* pending = nullptr);
    // Issues every uninvoiced row of an active or renewed lease due on or before the date, by due date, each
    // row in a transaction of its own; the first failure ends the run and passes on, the rows before it keep
    // their invoices. Returns how many rows it found.
    int invoiceDueRentRows(std::string_view upToDate);
    // Collects rent on the lease (needs property.collect): one receipt voucher of the amount (Dr the method's
    // cash or bank box, which must be one of the user's, / Cr the tenant), then the open instalments oldest
    // first, each invoiced first when it has none, paid up to what it lacks; an excess stays on the tenant's
    // account. All in one transaction; the invoices go to the e-invoice queue after its commit. An audit row
    // "collect" (ids and amount). Returns the prop_payments id.
    std::int64_t collectRent(std::int64_t leaseId, std::string_view method, std::string_view reference, double amount);
    // The deposit received (property.collect): the receipt voucher (Dr the box / Cr 227) and deposit_paid
    // raised in one transaction. Audit "deposit_in".
    std::int64_t receiveDeposit(std::int64_t leaseId, std::string_view method, double amount);
    // The deposit given back (property.collect): a deduction journal Dr 227 / Cr 414 when there is one, a
    // payment voucher of the rest Dr 227 / Cr the box, deposit_paid 0, in one transaction. Audit "deposit_out".
    void refundDeposit(std::int64_t leaseId, std::string_view method, std::string_view reason, double deduction);
    // A new lease from the day after the old one's end with the deposit moved to it; the old one "renewed"
    // (property.leases). Audit "renew". Returns the new lease id.
    std::int64_t renewLease(std::int64_t leaseId, std::optional<std::string> ejarNo, std::string_view endDate, double rent);
    // Ends the lease on the eviction date (property.leases): its uninvoiced instalments due after it are
    // dropped, the unit becomes vacant. Audit "terminate".
    void terminateLease(std::int64_t leaseId, std::string_view evictionDate, std::string_view reason);

    // Ends the active leases whose end date is before today (ended_at = the end date) and frees their units
    // when no active lease is left on them; each lease and its unit in one transaction. Needs
    // property.leases. Returns how many leases it ended.
    int expireEndedLeases(std::string_view today);

private:
    DataGateway& gateway();
    PropertyContext context_;
};

class PropertyAccounts {
public:
    explicit PropertyAccounts(PropertyContext context);

    // A partner "TEN-0001" (or the prefix given) with its ledger account, saved through the partners
    // service. The code is the highest numeric suffix of the prefix + 1, read inside the save, so a deleted
    // partner or a save at the same moment never repeats one. "الاسم مطلوب" for a blank name. A tenant
    // (customer) needs property.leases, an owner (vendor) property.owners.
    std::int64_t quickAddPartner(std::string_view mobile, std::string_view name, std::string_view prefix,
                                 std::string_view vatNumber = {}, std::string_view kind = "customer");

private:
    PropertyContext context_;
};

struct NewMaintenanceRequest {
    std::optional<std::string> category;
    std::string description;
    std::optional<std::int64_t> unitId, roomId, buildingId, technicianId, planId;
    std::string priority = "normal";
};

class MaintenanceService {
public:
    explicit MaintenanceService(PropertyContext context);

    Rows listMaintenancePlans();
    Rows listMaintenanceRequests(std::optional<std::string> status = std::nullopt);

    // Needs property.maintenance. Refusals: "صف العطل", "اختر الوحدة أو الغرفة أو المبنى", "أولوية غير
    // معروفة". A room run as a furnished unit makes that unit the request's. Numbered M-00001… from the
    // request counter in the same transaction; "assigned" when a technician is given, else "open".
    std::int64_t createMaintenanceRequest(const NewMaintenanceRequest& request);
    // Every active plan due on or before today opens one request and its next date jumps to the first date
    // after today by whole periods; a plan whose period is below one day is left alone (it would never move
    // forward). Each plan, its request and its new date in one transaction. Returns how many plans opened a
    // request.
    int runDueMaintenancePlans(std::string_view today);
    // Closes an open or assigned request (property.maintenance) with its cost borne by "tenant" (an invoice
    // PRP-MAINT at 15 % to the unit's active tenant), "owner" (journals Dr each owner / Cr the box, split by
    // shares in halalas, the remainder on the last owner) or "company" (Dr 512 / Cr the box, or the
    // technician's partner account when asked and the technician has one). A unit in maintenance goes back
    // to "leased" when it has an active lease, else "vacant"; a hotel room goes back in service. All in one
    // transaction; the invoice reaches the e-invoice queue after it. Audit "close" (ids and cost).
    void closeMaintenanceRequest(std::int64_t requestId, std::string_view chargeTo, std::string_view paymentMethod,
                                 bool onTechnicianAccount, double cost);
    // The technician (active, else "الفني غير موجود") on an open or assigned request, which becomes
    // "assigned"; a request done or cancelled is left unchanged. Needs property.maintenance.
    void assignMaintenanceTechnician(std::int64_t requestId, std::int64_t technicianId);
    // "cancelled" with its closing time; a done (or missing) request: "لا يُلغى طلبٌ منجز". Audit "cancel".
    void cancelMaintenanceRequest(std::int64_t requestId);
    // A periodic plan of the building: "عنوان الصيانة مطلوب", "التكرار بالأيام أكبر من صفر", "اختر المبنى أو
    // الوحدة", a first date that is not a date refused. Returns the plan id.
    std::int64_t addMaintenancePlan(std::string_view title, std::optional<std::int64_t> buildingId, std::int64_t everyDays,
                                    std::string_view firstDate, std::optional<std::int64_t> technicianId);
    // Switched off for good: it leaves the list and opens no more requests.
    void deactivateMaintenancePlan(std::int64_t planId);

private:
    DataGateway& gateway();
    PropertyContext context_;
};

// A rent collection without VAT, in halalas: on a commercial lease less the 15 % VAT inside it.
std::int64_t rentCollectionNetHalalas(double total, bool commercial);
// The parts of a collection's net credited to a unit's owners, one per share (percent) in the order given: each
// share's part rounded, the last owner taking what is left of the shares' whole (at most the net), so the
// parts add up to the shares' part of the net. The collection's journal and the owners' statements split by it.
std::vector<std::int64_t> ownersRentParts(std::int64_t netHalalas, const std::vector<double>& shares);

// The parts of a maintenance cost charged to a unit's owners, one per share (percent) in the order given: each
// share's part of the exact cost rounded to halalas, the last owner taking what is left, so the parts add up
// to the cost. The owners' journals and their statements both split by it.
std::vector<std::int64_t> ownersMaintenanceParts(double cost, const std::vector<double>& shares);

// The next request number "M-00001" from the sequence prop_maint; called inside the request's save.
std::string nextMaintenanceRequestNumber(DataGateway& gateway);

}  // namespace tesvar
