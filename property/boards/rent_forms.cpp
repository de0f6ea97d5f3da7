/*
 * Reads rental data for the screens and checks what their dialogs typed, keeping nothing between
 * calls. The loaders reach the database through the context, either by its gateway or by a lease
 * service built for the call. The dues list and the reminders share one query: the reminders ask
 * for the dues up to a week ahead and turn the rows into messages. Money is added in whole halalas
 * and turned back into riyals at the end, and days are compared as ISO text.
 */
#include "property/boards/rent_forms.h"

#include <algorithm>
#include <cmath>

#include "core/errors/errors.h"
#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "property/boards/property_forms.h"
#include "property/leases/lease_service.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace {

DataGateway& gatewayOf(const PropertyContext& context) {
    if (!context.gateway) throw DbException("لا يوجد اتصال بقاعدة البيانات");
    return *context.gateway;
}

}  // namespace

double instalmentOwed(const Row& row) {
    // Each column becomes whole halalas before the sum, so binary fractions cannot leave a tiny
    // false balance. With amount 1,000, services 50, vat 157.50 and paid 1,207.50 the result is 0;
    // a larger paid would give a negative figure, which is lifted to 0.
    const Halalas owed = toHalalas(row.number("amount")) + toHalalas(row.number("services")) +
                         toHalalas(row.number("vat")) - toHalalas(row.number("paid"));
    return fromHalalas(std::max<Halalas>(0, owed));
}

std::optional<LeaseCardData> loadLeaseCard(const PropertyContext& context, std::int64_t leaseId) {
    LeaseService leases(context);
    std::optional<Row> lease = leases.getLease(leaseId);
    if (!lease) return std::nullopt;
    LeaseCardData data;
    data.lease = std::move(*lease);
    data.schedule = leases.listLeaseRentSchedule(leaseId);
    data.payments = leases.listLeasePayments(leaseId);
    Halalas open = 0, dueNow = 0, first = 0;
    const std::string today = context.clock.todayDate();
    for (const Row& row : data.schedule) {
        if (row.text("status") == "paid") continue;
        const Halalas owed = toHalalas(instalmentOwed(row));
        open += owed;
        // ISO dates sort as text in calendar order, and an instalment due today already counts as
        // due.
        if (row.text("due_date") <= today) dueNow += owed;
        // Stays 0 while the rows passed so far owe nothing, so an instalment settled in full but
        // not yet marked paid does not become the proposal.
        if (first == 0) first = owed;
    }
    data.open = fromHalalas(open);
    // With 500 overdue and 1,200 due next month, open is 1,700 and the proposal 500; with the
    // later instalment alone, the proposal is 1,200.
    data.proposed = fromHalalas(dueNow > 0 ? dueNow : first);
    return data;
}

Rows loadRentDues(const PropertyContext& context, std::string_view upToDate) {
    // The rounded balance is tested besides the status, so a row not marked paid whose balance
    // rounds to 0 stays out of the list and of the reminders.
    return gatewayOf(context).query(
        "SELECT s.*, " + sqlRoundedAmount("s.amount + s.services + s.vat - s.paid") + " AS due, l.lease_no AS lease_no, l.id AS lease_id, p.name AS tenant, p.mobile AS tenant_mobile, "
        "u.unit_no AS unit_no, b.name AS building_name FROM prop_rent_schedule s "
        "JOIN prop_leases l ON l.id = s.lease_id LEFT JOIN prop_units u ON u.id = l.unit_id "
        "LEFT JOIN prop_buildings b ON b.id = u.building_id LEFT JOIN partners p ON p.id = l.tenant_partner_id "
        "WHERE l.status IN ('active', 'renewed', 'ended') AND s.status <> 'paid' AND s.due_date <= ? "
        "AND " + sqlRoundedAmount("s.amount + s.services + s.vat - s.paid") + " > 0 ORDER BY s.due_date, s.id",
        {upToDate});
}

std::string reminderSignature(const PropertyContext& context) {
    if (!context.settings) return "\nمنشأتي";
    const auto it = context.settings->find(std::string_view("company.name"));
    if (it == context.settings->end()) return "\nمنشأتي";
    const std::string name = trimmed(it->second);
    return name.empty() ? std::string() : "\n" + name;
}

std::vector<RentReminder> buildRentReminders(const PropertyContext& context, std::string_view today) {
    const std::string signature = reminderSignature(context);
    std::vector<RentReminder> out;
    const std::string week = addDaysIso(today, 7);
    for (const Row& row : loadRentDues(context, week)) {
        const std::string mobile = trimmed(row.text("tenant_mobile"));
        if (mobile.empty()) continue;
        const std::string due = row.text("due_date");
        // The query reaches a week ahead, so rows before today are late, while an instalment due
        // today still reads as upcoming.
        out.push_back({std::string(due < today ? "تذكير بدفعة متأخرة" : "تذكير بدفعة قادمة") + ": " + formatAmount(row["due"]) +
                           " ريال — " + row.text("building_name") + " وحدة " + row.text("unit_no") + " — الاستحقاق " + due +
                           signature,
                       row.text("tenant"), mobile});
    }
    // This pass is independent of the first: a tenant with an unpaid instalment and a lease about
    // to end gets a message from each loop.
    for (const Row& lease : LeaseService(context).listExpiringLeases(today, addDaysIso(today, 30))) {
        const std::string mobile = trimmed(lease.text("tenant_mobile"));
        if (mobile.empty()) continue;
        out.push_back({"ينتهي عقد " + lease.text("building_name") + " وحدة " + lease.text("unit_no") + " في " +
                           lease.text("end_date") + " — نرجو التواصل للتجديد" + signature,
                       lease.text("tenant"), mobile});
    }
    return out;
}

double readPaymentEntry(const PaymentEntry& entry) {
    static const char* const methods[] = {"cash", "card", "transfer", "check"};
    if (std::none_of(std::begin(methods), std::end(methods), [&](const char* m) { return entry.method == m; }))
        throw ValidationError("طريقة دفع غير معروفة");
    const double amount = readAmountField("المبلغ", entry.amount);
    // The negated test refuses NaN as well, since a comparison with NaN is false.
    if (!(amount > 0)) throw ValidationError("أدخل مبلغاً أكبر من صفر");
    return roundToHalalas(amount);
}

double readMaintenanceClosing(const MaintenanceClosing& closing) {
    if (closing.chargeTo != "tenant" && closing.chargeTo != "owner" && closing.chargeTo != "company")
        throw ValidationError("جهة تحميل غير معروفة");
    const double cost = readAmountField("التكلفة", closing.cost);
    if (cost < 0) throw ValidationError("التكلفة لا تكون سالبة");
    return roundToHalalas(cost);
}

// The building named on the request wins, and the unit's building fills in when it is null. The
// left joins keep requests that have no unit, building or technician.
Rows loadMaintenanceRequests(const PropertyContext& context) {
    return gatewayOf(context).query(
        "SELECT r.*, u.unit_no AS unit_no, b.name AS building_name, t.name AS technician FROM prop_maint_requests r "
        "LEFT JOIN prop_units u ON u.id = r.unit_id LEFT JOIN prop_buildings b ON b.id = COALESCE(r.building_id, u.building_id) "
        "LEFT JOIN prop_technicians t ON t.id = r.technician_id "
        "ORDER BY CASE WHEN r.status IN ('open', 'assigned') THEN 0 ELSE 1 END, r.id DESC");
}

}  // namespace tesvar
