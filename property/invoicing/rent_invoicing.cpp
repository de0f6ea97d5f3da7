// The lease service's rent invoicing and lease expiry: the schedule rows become credit sales to the tenant,
// each row invoiced once however many desks, devices or periodic jobs reach it at the same moment.

#include <cmath>

#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "property/invoicing/property_invoicer.h"
#include "property/leases/lease_service.h"
#include "property/records/rent_schedule.h"

namespace tesvar {

namespace {

// Thrown inside the invoicing transaction when another desk claimed the row after this one read it: the
// whole attempt, its invoice and the number it drew, rolls back.
struct RowClaimedElsewhere {};

std::optional<std::int64_t> storedInvoice(DataGateway& g, std::int64_t rowId) {
    const Rows rows = g.query("SELECT invoice_id FROM prop_rent_schedule WHERE id = ?", {rowId});
    if (rows.empty()) throw ValidationError("الدفعة غير موجودة");
    return toOptionalId(rows.front()["invoice_id"]);
}

}  // namespace

std::optional<Row> LeaseService::getLease(std::int64_t leaseId) {
    const Rows rows = gateway().query(
        "SELECT l.*, u.unit_no AS unit_no, u.building_id AS building_id, b.name AS building_name, p.name AS tenant, "
        "p.mobile AS tenant_mobile FROM prop_leases l JOIN prop_units u ON u.id = l.unit_id "
        "JOIN prop_buildings b ON b.id = u.building_id JOIN partners p ON p.id = l.tenant_partner_id WHERE l.id = ?",
        {leaseId});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::int64_t LeaseService::issueRentInvoice(std::int64_t scheduleRowId, PendingEInvoices* pending) {
    requirePropertyRight(context_, "property.collect");
    DataGateway& g = gateway();
    auto body = [&](PendingEInvoices& out) -> std::int64_t {
        const Rows rows = g.query("SELECT * FROM prop_rent_schedule WHERE id = ?", {scheduleRowId});
        if (rows.empty()) throw ValidationError("الدفعة غير موجودة");
        const Row& row = rows.front();
        if (const std::optional<std::int64_t> id = toOptionalId(row["invoice_id"])) return *id;
        const std::optional<Row> lease = getLease(toIntOrZero(row["lease_id"]));
        if (!lease) throw ValidationError("لا يُفوتر قسطٌ عقده أو وحدته أو مستأجره غير موجود");

        const double vatRate = toIntOrZero((*lease)["commercial"]) == 1 ? 15.0 : 0.0;
        const std::string period = row.text("period_from") + " — " + row.text("period_to");
        const double amount = toDoubleOrZero(row["amount"]), services = toDoubleOrZero(row["services"]);
        const std::vector<PropertyInvoiceLine> lines{
            {"PRP-RENT", "إيجار " + lease->text("building_name") + " وحدة " + lease->text("unit_no") + " (" + period + ")",
             amount, vatRate},
            {"PRP-SVC", "رسوم خدمات (" + period + ")", services, vatRate},
        };
        std::string notes = "عقد " + lease->text("lease_no");
        if (!(*lease)["ejar_no"].isNull()) notes += " — إيجار " + lease->text("ejar_no");
        notes += " — دفعة " + row.text("no");

        const std::int64_t invoiceId = PropertyInvoicer(context_).createPropertyInvoice(
            lines, notes, toIntOrZero((*lease)["tenant_partner_id"]), &out);
        // The row's VAT becomes the invoice's tax exactly as the invoice holds it (its lines' VAT is not
        // rounded one by one), so a collection that closes the row closes the receivable too.
        const double net = queryDouble(g, "SELECT net_total FROM invoices WHERE id = ?", {invoiceId});
        const double vat = roundTo(net - roundToHalalas(amount) - roundToHalalas(services), 6);
        const std::int64_t claimed = g.execute(
            "UPDATE prop_rent_schedule SET invoice_id = ?, vat = ?, "
            "status = CASE WHEN paid > 0 THEN 'partial' ELSE 'invoiced' END WHERE id = ? AND invoice_id IS NULL",
            {invoiceId, vat, scheduleRowId});
        if (claimed == 0) throw RowClaimedElsewhere{};
        return invoiceId;
    };
    if (pending) return body(*pending);
    try {
        return withPropertyEInvoices(context_, body);
    } catch (const RowClaimedElsewhere&) {
        if (const std::optional<std::int64_t> id = storedInvoice(g, scheduleRowId)) return *id;
        throw DbException("تعذّر إصدار فاتورة الدفعة");
    }
}

int LeaseService::invoiceDueRentRows(std::string_view upToDate) {
    requirePropertyRight(context_, "property.collect");
    const Rows rows = gateway().query(
        "SELECT s.id FROM prop_rent_schedule s JOIN prop_leases l ON l.id = s.lease_id "
        "WHERE l.status IN ('active', 'renewed') AND s.invoice_id IS NULL AND s.due_date <= ? ORDER BY s.due_date, s.id",
        {std::string(upToDate)});
    for (const Row& r : rows) issueRentInvoice(toIntOrZero(r["id"]));
    return static_cast<int>(rows.size());
}

int LeaseService::expireEndedLeases(std::string_view today) {
    requirePropertyRight(context_, "property.leases");
    DataGateway& g = gateway();
    const Rows leases = g.query("SELECT id, unit_id FROM prop_leases WHERE status = 'active' AND end_date < ? ORDER BY id",
                                {std::string(today)});
    for (const Row& lease : leases) {
        g.transaction([&] {
            // Re-tested inside the unit: a desk that ended or renewed the lease meanwhile keeps its outcome.
            if (g.execute("UPDATE prop_leases SET status = 'ended', ended_at = end_date WHERE id = ? AND status = 'active'",
                          {lease["id"]}) == 0)
                return;
            if (queryInt(g, "SELECT COUNT(*) FROM prop_leases WHERE unit_id = ? AND status = 'active'", {lease["unit_id"]}) == 0)
                g.execute("UPDATE prop_units SET status = 'vacant' WHERE id = ? AND status = 'leased'", {lease["unit_id"]});
        });
    }
    return static_cast<int>(leases.size());
}

}  // namespace tesvar
