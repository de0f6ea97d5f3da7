/*
 * Creates leases with their rent schedules, adds tenant or owner partners from a short entry, and
 * reads the lease and maintenance lists. The writing methods check the right and the input first,
 * then open one transaction in which they draw a number and insert the records, so a refusal there
 * undoes everything. The lease, partner and maintenance numbers all go through nextCounter, which
 * splits a drawn number into its device part and its counter. The lists build their SQL from fixed
 * text and bind the filter values as arguments.
 */
#include "property/leases/lease_service.h"

#include <algorithm>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "property/records/rent_schedule.h"
#include "property/repository/property_repository.h"
#include "trade/partners/partner_service.h"

namespace tesvar {

namespace {

// Numbers of the property module come from sequences without branch or terminal part: a lease or request
// number, or the code of a tenant or owner entered here, is one series for the whole company. A device working apart draws its counter under its own part
// ("91C2-"), which the number keeps before the counter so two devices never write the same lease number.
struct DrawnCounter {
    // Whatever stands before the trailing digits; empty for a number made of digits alone.
    std::string part;
    std::int64_t n = 0;
};

// `lowest`: the company-wide series steps over numbers already written without it (see
// nextDocumentNumberAtLeast); a device's own series counts as it is.
DrawnCounter nextCounter(DataGateway& gateway, std::string_view sequence, std::int64_t lowest = 1) {
    // The numbering gets an empty settings map, so no setting from the caller's context reaches
    // it.
    DocumentNumbering numbering(gateway, SettingsMap{});
    const std::string number = numbering.nextDocumentNumberAtLeast(sequence, lowest);
    // Scans back from the end, so digits inside the device part are not mistaken for the counter:
    // "91C2-00017" stops at the dash and gives the part "91C2-" and the counter 17. A number
    // without trailing digits ends in the DbException below.
    std::size_t digits = number.size();
    while (digits > 0 && number[digits - 1] >= '0' && number[digits - 1] <= '9') --digits;
    const std::optional<std::int64_t> n = digits < number.size() ? parseIntOrNull(number.substr(digits)) : std::nullopt;
    if (!n) throw DbException("تعذّر أخذ رقم من التسلسل " + std::string(sequence));
    return {number.substr(0, digits), *n};
}

// Blank text becomes none, so an optional column is stored as null and not as an empty string.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = trimmed(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

// The left joins keep a lease in the list even when its unit, building or tenant record is gone;
// those columns are then null. The text ends before any WHERE, which each caller adds itself.
const char* const kLeaseListSelect =
    "SELECT l.*, u.unit_no AS unit_no, u.building_id AS building_id, b.name AS building_name, p.name AS tenant, "
    "p.mobile AS tenant_mobile FROM prop_leases l LEFT JOIN prop_units u ON u.id = l.unit_id "
    "LEFT JOIN prop_buildings b ON b.id = u.building_id LEFT JOIN partners p ON p.id = l.tenant_partner_id";

}  // namespace

// Checks the member, because the parameter has already been moved from. A context without a
// gateway therefore fails here and not at the first query.
LeaseService::LeaseService(PropertyContext context) : context_(std::move(context)) { requirePropertyGateway(context_); }

DataGateway& LeaseService::gateway() { return requirePropertyGateway(context_); }

// Checks the terms and builds the schedule before the transaction, then tests the unit and writes
// inside it. Returns the id of the new lease.
std::int64_t LeaseService::createLease(const NewLease& lease) {
    context_.requireRight("property.leases");
    for (const std::string* date : {&lease.startDate, &lease.endDate})
        if (!isIsoDate(*date)) throw ValidationError(invalidDateMessage(*date));
    // Text comparison is enough because both dates have just passed the ISO check. An end equal to
    // the start is refused.
    if (!(lease.endDate > lease.startDate)) throw ValidationError("نهاية العقد بعد بدايته");
    // Written as a negated comparison so that NaN is refused too.
    if (!(lease.annualRent > 0)) throw ValidationError("أدخل الإيجار السنوي");
    if (!isRentFrequency(lease.frequency)) throw ValidationError("دورية غير معروفة");
    // Worked out from the terms alone, before the transaction, so the write lock is not held
    // during the calculation.
    const std::vector<RentScheduleRow> schedule = buildRentSchedule(lease.commercial, lease.endDate, lease.frequency,
                                                                    lease.startDate, lease.annualRent, lease.annualServices);
    DataGateway& g = gateway();
    PropertyRepository repository(context_);
    // The unit and overlap checks run inside the write unit, which on a file holds the write lock from its
    // start: two desks saving leases of one unit at once cannot both pass them.
    return g.transaction([&] {
        const std::optional<Row> unit = repository.getPropertyUnit(lease.unitId);
        if (!unit) throw ValidationError("الوحدة غير موجودة");
        if (unit->text("status") == "hotel") throw ValidationError("الوحدة مفروشة تُدار من الفندق — افكك ربطها أولاً");
        // Two periods meet when each starts no later than the other ends, and both ends count.
        // Against a lease of 2024-01-01 to 2024-12-31, a start on 2024-12-31 is refused and one on
        // 2025-01-01 passes.
        std::string overlap =
            "SELECT COUNT(*) FROM prop_leases WHERE unit_id = ? AND status = 'active' AND start_date <= ? AND end_date >= ?";
        // The new end is bound to the start_date test and the new start to the end_date test;
        // swapping them would let partial overlaps through.
        Args args{lease.unitId, lease.endDate, lease.startDate};
        // The lease being renewed is still active when renewLease calls this, so it is left out of
        // the count.
        if (lease.renewOf) {
            overlap += " AND id <> ?";
            args.emplace_back(*lease.renewOf);
        }
        if (queryInt(g, overlap, args) > 0) throw ValidationError("على الوحدة عقدٌ ساري في هذه المدة");

        // Drawn after the checks, so a lease refused by them takes no number.
        const DrawnCounter leaseCounter = nextCounter(g, kLeaseSequence);
        // The start date is passed, not today's, so a lease entered in December for January is
        // numbered by its start.
        const std::string leaseNo = formatLeaseNumber(lease.startDate, leaseCounter.n, leaseCounter.part);
        // The deposit column holds the agreed amount. What has been received is kept in
        // deposit_paid, which receiveDeposit raises and a renewal carries over.
        const std::int64_t leaseId = g.execute(
            "INSERT INTO prop_leases (lease_no, ejar_no, unit_id, tenant_partner_id, start_date, end_date, rent, "
            "frequency, commercial, deposit, services_fee, status, renew_of, notes, created_at, user_id) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'active', ?, ?, ?, ?)",
            {leaseNo, trimmedOrNone(lease.ejarNo), lease.unitId, lease.tenantId, lease.startDate, lease.endDate,
             lease.annualRent, lease.frequency, lease.commercial ? 1 : 0, lease.deposit, lease.annualServices,
             lease.renewOf, trimmedOrNone(lease.notes), context_.clock.nowSeconds().substr(0, 19), context_.userId});
        // The rows are inserted without an invoice_id, and terminateLease relies on that to tell
        // which instalments it may still drop.
        for (const RentScheduleRow& row : schedule) {
            g.execute(
                "INSERT INTO prop_rent_schedule (lease_id, no, due_date, period_from, period_to, amount, services, vat) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {leaseId, row.no, row.dueDate, row.periodFrom, row.periodTo, row.amount, row.services, row.vat});
        }
        g.execute("UPDATE prop_units SET status = 'leased' WHERE id = ?", {lease.unitId});
        return leaseId;
    });
}

Rows LeaseService::listLeases(std::string_view search, std::optional<std::string> status) {
    // The condition that is always true lets each filter below simply add its own AND.
    std::string sql = std::string(kLeaseListSelect) + " WHERE 1 = 1";
    Args args;
    // An empty status means the same as none: leases of every status are listed.
    if (status && !status->empty()) {
        sql += " AND l.status = ?";
        args.emplace_back(*status);
    }
    const std::string text = trimmed(search);
    if (!text.empty()) {
        sql += " AND (p.name LIKE ? OR l.lease_no LIKE ? OR l.ejar_no LIKE ? OR u.unit_no LIKE ?)";
        const std::string pattern = "%" + text + "%";
        // The pattern is bound once for each of the four placeholders above; a column added to the
        // search needs the count raised with it.
        for (int i = 0; i < 4; ++i) args.emplace_back(pattern);
    }
    sql += " ORDER BY l.id DESC";
    return gateway().query(sql, args);
}

Rows LeaseService::listLeasePayments(std::int64_t leaseId) {
    return gateway().query("SELECT * FROM prop_payments WHERE lease_id = ? ORDER BY id", {leaseId});
}

// An instalment without an invoice stays in the list, with an empty doc_no.
Rows LeaseService::listLeaseRentSchedule(std::int64_t leaseId) {
    return gateway().query(
        "SELECT s.*, COALESCE(i.doc_no, '') AS doc_no FROM prop_rent_schedule s LEFT JOIN invoices i ON i.id = s.invoice_id "
        "WHERE s.lease_id = ? ORDER BY s.no",
        {leaseId});
}

// Works on ISO text, whose order is the order of the dates.
Rows LeaseService::listExpiringLeases(std::string_view from, std::string_view to) {
    return gateway().query(std::string(kLeaseListSelect) +
                               " WHERE l.status = 'active' AND l.end_date BETWEEN ? AND ? ORDER BY l.end_date",
                           {from, to});
}

std::map<std::int64_t, std::string> LeaseService::loadTenantChoices() {
    std::map<std::int64_t, std::string> choices;
    for (const Row& r : gateway().query(
             "SELECT id, name FROM partners WHERE kind IN ('customer', 'both') AND is_active = 1 AND code <> 'HTL-GUESTS' "
             "ORDER BY name LIMIT 1000"))
        choices.emplace(r.integer("id"), r.text("name"));
    return choices;
}

PropertyAccounts::PropertyAccounts(PropertyContext context) : context_(std::move(context)) {
    requirePropertyGateway(context_);
}

std::int64_t PropertyAccounts::quickAddPartner(std::string_view mobile, std::string_view name, std::string_view prefix,
                                               std::string_view vatNumber, std::string_view kind) {
    // Every kind other than "vendor" is checked against the leases right.
    context_.requireRight(kind == "vendor" ? "property.owners" : "property.leases");
    const std::string cleanName = trimmed(name);
    if (cleanName.empty()) throw ValidationError("الاسم مطلوب");
    DataGateway& g = requirePropertyGateway(context_);
    // The property right stands for the partners right here: the quick entry makes only this one record.
    LedgerContext ledger;
    // PartnerService gets a ledger context of its own, with a copy of the settings and the
    // caller's audit, in which partners.edit is the only permission granted.
    ledger.settings = std::make_shared<LedgerSettings>(context_.settings->begin(), context_.settings->end());
    ledger.hasPermission = [](std::string_view key) { return key == "partners.edit"; };
    ledger.audit = context_.audit;
    PartnerService partners(&g, ledger);
    const std::string head = std::string(prefix) + "-";
    // Reading the codes, drawing the counter and saving share one transaction, so a failed save
    // does not leave a partner half written.
    return g.transaction([&] {
        // Codes of the prefix written before its series existed, or typed on the partner's own form, are
        // stepped over: the series goes on after the highest.
        std::int64_t highest = 0;
        // SQL counts positions from 1: for the head "TEN-", of length 4, the suffix starts at 5,
        // so "TEN-0042" gives "0042".
        for (const Row& r : g.query("SELECT substr(code, ?) AS suffix FROM partners WHERE substr(code, 1, ?) = ?",
                                    {static_cast<std::int64_t>(head.size() + 1), static_cast<std::int64_t>(head.size()), head})) {
            const std::string suffix = r.text("suffix");
            // Skips an empty suffix and one with anything but digits, such as "12A" or
            // "91C2-0007"; these do not belong to the plain series.
            if (suffix.empty() || !std::ranges::all_of(suffix, [](char c) { return c >= '0' && c <= '9'; })) continue;
            if (const std::optional<std::int64_t> n = parseIntOrNull(suffix)) highest = std::max(highest, *n);
        }
        Partner partner;
        // Each prefix has a sequence of its own. With 42 as the highest suffix found the lowest
        // number allowed is 43; with none found it is 1.
        const DrawnCounter drawn = nextCounter(g, "prop_partner_" + std::string(prefix), highest + 1);
        partner.code = formatPartnerCode(prefix, drawn.n, drawn.part);
        partner.name = cleanName;
        partner.kind = std::string(kind);
        partner.mobile = std::string(mobile);
        partner.tax_number = std::string(vatNumber);
        // A partner counts as taxable when a VAT number was given; one made of spaces only does
        // not count.
        partner.is_taxable = !trimmed(vatNumber).empty();
        return partners.savePartner(partner);
    });
}

MaintenanceService::MaintenanceService(PropertyContext context) : context_(std::move(context)) {
    requirePropertyGateway(context_);
}

DataGateway& MaintenanceService::gateway() { return requirePropertyGateway(context_); }

// Building, unit and technician are each optional on a plan, so missing names are returned as
// empty text. The plan due soonest comes first.
Rows MaintenanceService::listMaintenancePlans() {
    return gateway().query(
        "SELECT m.*, COALESCE(b.name, '') AS building_name, COALESCE(u.unit_no, '') AS unit_no, "
        "COALESCE(t.name, '') AS technician FROM prop_maint_plans m LEFT JOIN prop_buildings b ON b.id = m.building_id "
        "LEFT JOIN prop_units u ON u.id = m.unit_id LEFT JOIN prop_technicians t ON t.id = m.technician_id "
        "WHERE m.is_active = 1 ORDER BY m.next_date");
}

Rows MaintenanceService::listMaintenanceRequests(std::optional<std::string> status) {
    // Buildings are joined twice: b is the one named on the request, ub the one its unit belongs
    // to. A request that names only a unit thus still shows a building.
    std::string sql =
        "SELECT r.*, u.unit_no AS unit_no, COALESCE(b.name, ub.name) AS building_name, h.room_no AS room_no, "
        "t.name AS technician FROM prop_maint_requests r LEFT JOIN prop_units u ON u.id = r.unit_id "
        "LEFT JOIN prop_buildings b ON b.id = r.building_id LEFT JOIN prop_buildings ub ON ub.id = u.building_id "
        "LEFT JOIN htl_rooms h ON h.id = r.room_id LEFT JOIN prop_technicians t ON t.id = r.technician_id";
    Args args;
    if (status && !status->empty()) {
        sql += " WHERE r.status = ?";
        args.emplace_back(*status);
    }
    // The CASE expressions turn the words into ranks, with status ahead of priority: a normal open
    // request comes before an urgent assigned one. Any other status sorts last, and within equal
    // ranks the newest request comes first.
    sql += " ORDER BY CASE r.status WHEN 'open' THEN 0 WHEN 'assigned' THEN 1 ELSE 2 END, "
           "CASE r.priority WHEN 'urgent' THEN 0 WHEN 'high' THEN 1 WHEN 'normal' THEN 2 ELSE 3 END, r.id DESC";
    return gateway().query(sql, args);
}

// Each call draws a new number, so it belongs once in the save of a request. No lower bound is
// passed, so existing request numbers are not looked at here as partner codes are.
std::string nextMaintenanceRequestNumber(DataGateway& gateway) {
    const DrawnCounter drawn = nextCounter(gateway, kMaintenanceSequence);
    return formatMaintenanceNumber(drawn.n, drawn.part);
}

}  // namespace tesvar
