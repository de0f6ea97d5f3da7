// The lease service's rent invoicing and lease expiry: the schedule rows become credit sales to the tenant,
// each row invoiced once however many desks, devices or periodic jobs reach it at the same moment.

#include <cmath>
#include <algorithm>
#include <cstdio>

#include "core/dates/dates.h"
#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "accounting/journals/journal_service.h"
#include "accounting/journals/journal_voucher.h"
#include "accounting/vouchers/invoice_settlement.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "property/invoicing/property_invoicer.h"
#include "property/leases/lease_service.h"
#include "property/records/rent_schedule.h"

namespace tesvar {

namespace {

// Thrown inside the invoicing transaction when another desk claimed the row after this one read it: the
// whole attempt, its invoice and the number it drew, rolls back.
struct RowClaimedElsewhere {};

// The row is being invoiced by another desk or device at this moment.
class RentRowBusy : public ValidationError {
public:
    RentRowBusy() : UserError(kText), ValidationError(kText) {}

private:
    static constexpr const char* kText = "الدفعة قيد الفوترة على جهاز آخر — أعد المحاولة بعد قليل";
};

// The status of a row while one desk or device invoices it, followed by the moment it took the row.
constexpr std::string_view kRentClaimPrefix = "invoicing@";

// "yyyy-MM-ddTHH:mm:ss" plus that many minutes (may be negative).
std::string addMinutesIso(std::string_view moment, int minutes) {
    const std::optional<DateTime> t = parseIsoDateTime(moment);
    if (!t) return std::string(moment);
    std::int64_t total = daysFromCivil(t->year, t->month, t->day) * 1440 + t->hour * 60 + t->minute + minutes;
    const std::int64_t days = total >= 0 ? total / 1440 : (total - 1439) / 1440;
    const std::int64_t inDay = total - days * 1440;
    const DateTime d = civilFromDays(days);
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, static_cast<int>(inDay / 60),
                  static_cast<int>(inDay % 60), t->second);
    return out;
}

std::optional<std::int64_t> storedInvoice(DataGateway& g, std::int64_t rowId) {
    const Rows rows = g.query("SELECT invoice_id FROM prop_rent_schedule WHERE id = ?", {rowId});
    if (rows.empty()) throw ValidationError("الدفعة غير موجودة");
    return toOptionalId(rows.front()["invoice_id"]);
}

// What one owner of the leased unit is credited out of a rent collection.
struct OwnerRentShare {
    std::int64_t partner = 0;
    std::int64_t account = 0;
    double amount = 0;
};

// The collection without VAT (taken out by 100/115 on a commercial lease, as the owner's statement does)
// split by the owners' shares in halalas with the remainder on the last owner, each part less the owner's
// management fee, which stays in rent revenue. Owners without a partner have no account to credit and are
// left out; parts below a halala are dropped.
std::vector<OwnerRentShare> ownerRentShares(DataGateway& g, PropertyInvoicer& invoicer, const Row& lease, double total) {
    const Rows owners = g.query(
        "SELECT o.partner_id, o.mgmt_fee_rate, x.share FROM prop_unit_owners x JOIN prop_owners o ON o.id = x.owner_id "
        "WHERE x.unit_id = ? ORDER BY x.id",
        {lease["unit_id"]});
    std::vector<double> shares;
    for (const Row& o : owners) shares.push_back(o.number("share"));
    const std::vector<Halalas> parts = ownersRentParts(rentCollectionNetHalalas(total, lease.integer("commercial") == 1), shares);
    std::vector<OwnerRentShare> out;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        const Halalas part = parts[i];
        const std::optional<std::int64_t> partner = toOptionalId(owners[i]["partner_id"]);
        const double rate = std::clamp(owners[i].number("mgmt_fee_rate"), 0.0, 100.0);
        const Halalas credit = part - percentOfHalalas(part, rate);
        if (!partner || credit <= 0) continue;
        out.push_back({*partner, invoicer.partnerAccountId(*partner), fromHalalas(credit)});
    }
    return out;
}

}  // namespace

std::int64_t rentCollectionNetHalalas(double total, bool commercial) {
    const Halalas totalHalalas = toHalalas(total);
    return commercial ? totalHalalas - taxInsideHalalas(totalHalalas, 15) : totalHalalas;
}

std::vector<std::int64_t> ownersRentParts(std::int64_t netHalalas, const std::vector<double>& shares) {
    double whole = 0;
    for (double share : shares) whole += share;
    Halalas left = mulDivHalalas(netHalalas, roundTo(std::min(whole, 100.0), 9), 100.0);
    if (left > netHalalas) left = netHalalas;
    std::vector<Halalas> parts;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        const Halalas part = i + 1 == shares.size() ? left : mulDivHalalas(netHalalas, shares[i], 100.0);
        left -= part;
        parts.push_back(part);
    }
    return parts;
}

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
    context_.requireRight("property.collect");
    DataGateway& g = gateway();
    // The status the row holds while this call invoices it, and the state it goes back to.
    const std::string claim = std::string(kRentClaimPrefix) + context_.clock.nowSeconds().substr(0, 19);
    auto body = [&](PendingEInvoices& out, bool claimed) -> std::int64_t {
        const Rows rows = g.query("SELECT * FROM prop_rent_schedule WHERE id = ?", {scheduleRowId});
        if (rows.empty()) throw ValidationError("الدفعة غير موجودة");
        const Row& row = rows.front();
        if (const std::optional<std::int64_t> id = toOptionalId(row["invoice_id"])) return *id;
        // An instalment is invoiced once: its invoice pointer is the save's condition, so a second device
        // invoicing it meanwhile is refused whole (its invoice and journal with it), also offline.
        (void)queryCondition(g, "SELECT invoice_id FROM prop_rent_schedule WHERE id = ?", {scheduleRowId},
                             {"prop_rent_schedule", Value(scheduleRowId), "الدفعة " + row.text("no") + " فُوترت مرتين"});
        const std::optional<Row> lease = getLease(row.integer("lease_id"));
        if (!lease) throw ValidationError("لا يُفوتر قسطٌ عقده أو وحدته أو مستأجره غير موجود");

        const double vatRate = lease->integer("commercial") == 1 ? 15.0 : 0.0;
        const std::string period = row.text("period_from") + " — " + row.text("period_to");
        const double amount = row.number("amount"), services = row.number("services");
        const std::vector<PropertyInvoiceLine> lines{
            {"PRP-RENT", "إيجار " + lease->text("building_name") + " وحدة " + lease->text("unit_no") + " (" + period + ")",
             amount, vatRate},
            {"PRP-SVC", "رسوم خدمات (" + period + ")", services, vatRate},
        };
        std::string notes = "عقد " + lease->text("lease_no");
        if (!(*lease)["ejar_no"].isNull()) notes += " — إيجار " + lease->text("ejar_no");
        notes += " — دفعة " + row.text("no");

        const std::int64_t invoiceId = PropertyInvoicer(context_).createPropertyInvoice(
            lines, notes, lease->integer("tenant_partner_id"), &out);
        // The row's VAT becomes the invoice's tax exactly as the invoice holds it (its lines' VAT is not
        // rounded one by one), so a collection that closes the row closes the receivable too.
        const double net = queryDouble(g, "SELECT net_total FROM invoices WHERE id = ?", {invoiceId});
        const double vat = roundTo(net - roundToHalalas(amount) - roundToHalalas(services), 6);
        std::string update =
            "UPDATE prop_rent_schedule SET invoice_id = ?, vat = ?, "
            "status = CASE WHEN paid > 0 THEN 'partial' ELSE 'invoiced' END WHERE id = ? AND invoice_id IS NULL";
        Args args{invoiceId, vat, scheduleRowId};
        if (claimed) {
            update += " AND status = ?";
            args.emplace_back(claim);
        }
        if (g.execute(update, args) == 0) throw RowClaimedElsewhere{};
        return invoiceId;
    };
    if (pending) return body(*pending, false);

    // The refusals first, before anything is written: the service items are made ahead of the transaction
    // only for a row that will be invoiced.
    {
        const Rows rows = g.query("SELECT * FROM prop_rent_schedule WHERE id = ?", {scheduleRowId});
        if (rows.empty()) throw ValidationError("الدفعة غير موجودة");
        if (const std::optional<std::int64_t> id = toOptionalId(rows.front()["invoice_id"])) return *id;
        if (!getLease(rows.front().integer("lease_id")))
            throw ValidationError("لا يُفوتر قسطٌ عقده أو وحدته أو مستأجره غير موجود");
        if (queryInt(g, "SELECT MIN(id) FROM warehouses") == 0) throw ValidationError("عرّف مستودعاً واحداً على الأقل في تسفار");
        if (isZeroAmount(rows.front().number("amount")) && isZeroAmount(rows.front().number("services")))
            throw ValidationError("لا مبلغ للفوترة");
    }
    // The claim is one statement of its own, so on a file and on the data server alike exactly one desk or
    // device takes the row; a claim left behind by a program that stopped halfway is taken over after 15
    // minutes.
    const std::string staleBefore =
        std::string(kRentClaimPrefix) + addMinutesIso(context_.clock.nowSeconds().substr(0, 19), -15);
    const std::int64_t taken = g.execute(
        "UPDATE prop_rent_schedule SET status = ? WHERE id = ? AND invoice_id IS NULL "
        "AND (substr(status, 1, ?) <> ? OR status < ?)",
        {claim, scheduleRowId, static_cast<std::int64_t>(kRentClaimPrefix.size()), std::string(kRentClaimPrefix), staleBefore});
    if (taken == 0) {
        if (const std::optional<std::int64_t> id = storedInvoice(g, scheduleRowId)) return *id;
        throw RentRowBusy();
    }
    const auto release = [&]() noexcept {
        try {
            g.execute("UPDATE prop_rent_schedule SET status = CASE WHEN paid > 0 THEN 'partial' ELSE 'due' END "
                      "WHERE id = ? AND status = ? AND invoice_id IS NULL",
                      {scheduleRowId, claim});
        } catch (...) {
        }
    };
    try {
        PropertyInvoicer(context_).ensurePropertyItems({"PRP-RENT", "PRP-SVC"});
        return withPropertyEInvoices(context_, [&](PendingEInvoices& out) { return body(out, true); });
    } catch (const RowClaimedElsewhere&) {
        release();
        if (const std::optional<std::int64_t> id = storedInvoice(g, scheduleRowId)) return *id;
        throw RentRowBusy();
    } catch (...) {
        release();
        throw;
    }
}

int LeaseService::invoiceDueRentRows(std::string_view upToDate) {
    context_.requireRight("property.collect");
    const Rows rows = gateway().query(
        "SELECT s.id FROM prop_rent_schedule s JOIN prop_leases l ON l.id = s.lease_id "
        "WHERE l.status IN ('active', 'renewed') AND s.invoice_id IS NULL AND s.due_date <= ? ORDER BY s.due_date, s.id",
        {std::string(upToDate)});
    for (const Row& r : rows) {
        try {
            issueRentInvoice(r.integer("id"));
        } catch (const RentRowBusy&) {
            // Another desk or device is invoicing this row now: it is theirs, the run goes on.
        }
    }
    return static_cast<int>(rows.size());
}

std::int64_t LeaseService::collectRent(std::int64_t leaseId, std::string_view method, std::string_view reference,
                                      double amount) {
    context_.requireRight("property.collect");
    if (!std::isfinite(amount) || !(amount > 0)) throw ValidationError("أدخل المبلغ");
    const std::optional<Row> lease = getLease(leaseId);
    if (!lease) throw ValidationError("العقد غير موجود");
    DataGateway& g = gateway();
    PropertyInvoicer invoicer(context_);
    const std::int64_t tenant = lease->integer("tenant_partner_id");
    const std::int64_t cash = invoicer.cashOrBankAccountId(method);
    const std::int64_t tenantAccount = invoicer.partnerAccountId(tenant);
    if (queryInt(g, "SELECT COUNT(*) FROM warehouses") > 0) invoicer.ensurePropertyItems({"PRP-RENT", "PRP-SVC"});
    const double total = roundToHalalas(amount);
    const std::string today = context_.clock.todayDate();
    const std::vector<OwnerRentShare> owners = ownerRentShares(g, invoicer, *lease, total);
    const std::int64_t rentRevenue = owners.empty() ? 0 : invoicer.ensurePropertyAccount("413");
    const std::int64_t paymentId = withPropertyEInvoices(context_, [&](PendingEInvoices& pending) {
        JournalService journals(&g, propertyLedgerContext(context_, {"vouchers.edit", "journals.edit"}));
        const std::string text =
            "تحصيل إيجار — عقد " + lease->text("lease_no") + " — " + lease->text("tenant") + " — " + std::string(reference);
        // What each instalment still owes is the condition of the collection: a collection or invoice of the
        // same instalments saved meanwhile on another device refuses this one whole (its receipt with it),
        // rather than one of the two amounts written over the other.
        const Rows open = queryCondition(g, "SELECT * FROM prop_rent_schedule WHERE lease_id = ? AND status <> 'paid' ORDER BY due_date, no",
                                         {leaseId},
                                         {"prop_leases", Value(leaseId), "تحصيل العقد " + lease->text("lease_no") + " سُجّل مرتين"});
        // The instalments this money reaches are invoiced before the receipt is written, so the tenant's
        // statement lists each invoice before the receipt that pays it, never a credit balance first.
        {
            Halalas reach = toHalalas(total);
            for (const Row& row : open) {
                if (reach <= 0) break;
                const std::int64_t rowId = row.integer("id");
                if (row["invoice_id"].isNull()) issueRentInvoice(rowId, &pending);
                const Row now = g.query("SELECT * FROM prop_rent_schedule WHERE id = ?", {rowId}).front();
                reach -= std::max<Halalas>(0, toHalalas(now.number("amount")) + toHalalas(now.number("services")) +
                                                  toHalalas(now.number("vat")) - toHalalas(now.number("paid")));
            }
        }
        const std::int64_t journal = journals.postCashVoucher(cash, today, text, true, tenant, total, tenantAccount, context_.userId);
        // The owners' part of what was collected moves from rent revenue to what the office owes them, in
        // the same transaction, so each owner's account always equals what his statement leaves to pay him.
        if (!owners.empty()) {
            JournalVoucher voucher;
            voucher.doc_date = today;
            voucher.description = "حصة الملاك — " + text;
            voucher.source_type = "manual";
            Halalas owed = 0;  // the debit is the credits' sum to the halala
            for (const OwnerRentShare& owner : owners) {
                voucher.lines.push_back(
                    {.account_id = owner.account, .description = voucher.description, .credit = owner.amount, .partner_id = owner.partner});
                owed += toHalalas(owner.amount);
            }
            voucher.lines.insert(voucher.lines.begin(),
                                 {.account_id = rentRevenue, .description = voucher.description, .debit = fromHalalas(owed)});
            journals.saveJournalVoucher(voucher, context_.userId);
        }
        double left = total;
        for (const Row& row : open) {
            if (!exceedsAmount(left, 0)) break;
            const std::int64_t rowId = row.integer("id");
            // The row as it stands now: invoiced above, its VAT became the invoice's when it was issued.
            Row now = g.query("SELECT * FROM prop_rent_schedule WHERE id = ?", {rowId}).front();
            if (now["invoice_id"].isNull()) {
                issueRentInvoice(rowId, &pending);
                now = g.query("SELECT * FROM prop_rent_schedule WHERE id = ?", {rowId}).front();
            }
            const Halalas rowTotal =
                toHalalas(now.number("amount")) + toHalalas(now.number("services")) + toHalalas(now.number("vat"));
            const Halalas paid = toHalalas(now.number("paid"));
            const Halalas part = std::min(rowTotal - paid, toHalalas(left));
            const Halalas newPaid = paid + part;
            g.execute("UPDATE prop_rent_schedule SET paid = ?, status = ? WHERE id = ?",
                      {fromHalalas(newPaid), std::string(newPaid >= rowTotal ? "paid" : "partial"), rowId});
            // The receipt pays the instalment's invoice, as a receipt voucher settles a sale: the invoice
            // reads paid and offers no second collection.
            if (!now["invoice_id"].isNull() && part > 0)
                linkReceiptToInvoice(g, journal, now.integer("invoice_id"), fromHalalas(part), today);
            left = fromHalalas(toHalalas(left) - part);
        }
        return g.execute(
            "INSERT INTO prop_payments (lease_id, pay_date, amount, method, reference, journal_id, user_id, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {leaseId, today, total, std::string(method), std::string(reference), journal, context_.userId,
             context_.clock.nowSeconds().substr(0, 19)});
    });
    context_.writeAudit("collect", "prop_leases", leaseId,
                        "payment " + std::to_string(paymentId) + " amount " + formatAmount(total));
    return paymentId;
}

int LeaseService::expireEndedLeases(std::string_view today) {
    context_.requireRight("property.leases");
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
