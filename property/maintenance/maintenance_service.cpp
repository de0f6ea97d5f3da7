// The maintenance service's requests and plans.

#include <array>
#include <cmath>

#include "core/dates/dates.h"
#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "accounting/journals/journal_service.h"
#include "accounting/journals/journal_voucher.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "property/invoicing/property_invoicer.h"
#include "database/gateway/data_gateway.h"
#include "property/leases/lease_service.h"
#include "property/records/rent_schedule.h"

namespace tesvar {

namespace {

// The exact spellings a request may carry. createMaintenanceRequest compares case by case, so
// "High" or an empty priority is refused.
constexpr std::array<std::string_view, 4> kPriorities{"low", "normal", "high", "urgent"};

// Turns a date into a running day count, so that subtracting two of them gives elapsed days across
// month and year ends.
std::int64_t dayNumber(std::string_view isoDate) {
    const DateTime d = parseShortDate(isoDate);
    return daysFromCivil(d.year, d.month, d.day);
}

}  // namespace

// Splits a cost by percentage shares, in halalas. The last owner takes whatever is left instead of
// their own percentage, so the parts add up to the cost even when rounding or the shares do not:
// 100.00 over 33.3, 33.3 and 33.3 gives 3330, 3330 and 3340. A single share takes the whole cost,
// and no shares give an empty list.
std::vector<std::int64_t> ownersMaintenanceParts(double cost, const std::vector<double>& shares) {
    std::vector<Halalas> parts;
    Halalas left = toHalalas(cost);
    for (std::size_t i = 0; i < shares.size(); ++i) {
        const Halalas part = i + 1 == shares.size() ? left : amountTimes(cost, shares[i], 100);
        left -= part;
        parts.push_back(part);
    }
    return parts;
}

// Checks the text, the place and the priority before opening the transaction, so a refused request
// draws no number. Planned maintenance comes through here too and meets the same checks.
std::int64_t MaintenanceService::createMaintenanceRequest(const NewMaintenanceRequest& request) {
    context_.requireRight("property.maintenance");
    const std::string description = trimmed(request.description);
    if (description.empty()) throw ValidationError("صف العطل");
    // One of the three places is enough; a request may name several.
    if (!request.unitId && !request.roomId && !request.buildingId) throw ValidationError("اختر الوحدة أو الغرفة أو المبنى");
    bool knownPriority = false;
    for (const std::string_view p : kPriorities) knownPriority = knownPriority || p == request.priority;
    if (!knownPriority) throw ValidationError("أولوية غير معروفة");
    DataGateway& g = gateway();
    // The number is drawn and the row inserted in the same transaction, so the two stand or fall
    // together.
    return g.transaction([&] {
        std::optional<std::int64_t> unitId = request.unitId;
        // A room stands for its unit: the lowest unit id linked to the room replaces the unit the
        // caller gave. If no unit is linked, the caller's unit stays. Closing relies on this,
        // because tenants and owners are found through the unit alone.
        if (request.roomId) {
            const std::optional<Value> unit =
                queryScalar(g, "SELECT id FROM prop_units WHERE room_id = ? ORDER BY id LIMIT 1", {*request.roomId});
            if (unit && !unit->isNull()) unitId = valueToIntOrZero(unit);
        }
        const std::string number = nextMaintenanceRequestNumber(g);
        // The opening status follows from the technician: 'assigned' when one is given, 'open'
        // otherwise. The time is cut to its first 19 characters before it is stored.
        return g.execute(
            "INSERT INTO prop_maint_requests (req_no, unit_id, room_id, building_id, category, priority, description, "
            "technician_id, status, opened_at, plan_id, user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {number, unitId, request.roomId, request.buildingId, request.category, request.priority, description,
             request.technicianId, request.technicianId ? "assigned" : "open", context_.clock.nowSeconds().substr(0, 19),
             request.planId, context_.userId});
    });
}

// Closes a request in three stages: the refusals, then the tenant lookup and account preparation,
// then the posting together with the status changes. Depending on chargeTo, the cost becomes an
// invoice to the tenant, one journal entry per owner, or an expense of the company.
void MaintenanceService::closeMaintenanceRequest(std::int64_t requestId, std::string_view chargeTo,
                                                 std::string_view paymentMethod, bool onTechnicianAccount, double cost) {
    context_.requireRight("property.maintenance");
    DataGateway& g = gateway();
    // Left joins keep a request that lacks a unit, a building or a room. The building name comes
    // from the request's own building first, then from the building of its unit.
    const Rows found = g.query(
        "SELECT r.*, u.unit_no AS unit_no, COALESCE(b.name, ub.name) AS building_name, h.room_no AS room_no "
        "FROM prop_maint_requests r LEFT JOIN prop_units u ON u.id = r.unit_id LEFT JOIN prop_buildings b ON b.id = r.building_id "
        "LEFT JOIN prop_buildings ub ON ub.id = u.building_id LEFT JOIN htl_rooms h ON h.id = r.room_id WHERE r.id = ?",
        {requestId});
    if (found.empty()) throw ValidationError("الطلب غير موجود");
    const Row& request = found.front();
    if (request.text("status") == "done" || request.text("status") == "cancelled") throw ValidationError("الطلب مغلق");
    // The target is checked even when the cost is zero, because it is stored on the request either
    // way.
    if (chargeTo != "tenant" && chargeTo != "owner" && chargeTo != "company") throw ValidationError("جهة تحميل غير معروفة");
    // The finite test is needed beside the sign test: a NaN compares false with zero and would
    // pass as a cost.
    if (!std::isfinite(cost) || cost < 0) throw ValidationError("التكلفة لا تكون سالبة");
    const std::optional<std::int64_t> unitId = toOptionalId(request["unit_id"]);
    const std::optional<std::int64_t> roomId = toOptionalId(request["room_id"]);
    std::string text = "صيانة " + request.text("req_no") + " — " + request.text("building_name");
    if (unitId) text += " وحدة " + request.text("unit_no");
    if (roomId) text += " غرفة " + request.text("room_no");
    text += " — " + request.text("description");

    PropertyInvoicer invoicer(context_);
    // When this is false, every posting branch below is skipped. The request still closes, with no
    // journal or invoice id.
    const bool charged = exceedsAmount(cost, 0);
    // Accounts and the service item before the transaction: on the data server its reads do not see its own
    // writes.
    std::optional<std::int64_t> tenant;
    // The tenant is the one on the newest active lease of the unit. A request without a unit has
    // no tenant to find and is refused here, before anything is posted.
    if (charged && chargeTo == "tenant") {
        const std::optional<Value> t =
            unitId ? queryScalar(g, "SELECT tenant_partner_id FROM prop_leases WHERE unit_id = ? AND status = 'active' "
                                    "ORDER BY id DESC LIMIT 1",
                                 {*unitId})
                   : std::nullopt;
        if (!t || t->isNull()) throw ValidationError("لا مستأجر ساري على الوحدة — حمّلها على المنشأة أو المالك");
        tenant = valueToIntOrZero(t);
        // The service item is prepared only where at least one warehouse exists.
        if (queryInt(g, "SELECT COUNT(*) FROM warehouses") > 0) invoicer.ensurePropertyItems({"PRP-MAINT"});
    }
    // Zero stands for "not needed". The expense account is used in the company branch alone, which
    // runs under the same condition as this lookup.
    const std::int64_t expense = charged && chargeTo == "company" ? invoicer.ensurePropertyAccount("512") : 0;
    // Builds a two-line voucher and returns its id. Mind the argument order: the credit account
    // comes before the debit account, while the debit partner comes before the credit partner.
    // Both lines take the same rounded amount, so the voucher balances.
    const auto post = [&](JournalService& journals, std::int64_t credit, std::int64_t debit, double amount,
                          std::optional<std::int64_t> debitPartner, std::optional<std::int64_t> creditPartner) {
        JournalVoucher voucher;
        voucher.doc_date = context_.clock.todayDate();
        voucher.description = text;
        voucher.source_type = "manual";
        const double rounded = roundToHalalas(amount);
        voucher.lines.push_back({.account_id = debit, .description = text, .debit = rounded, .partner_id = debitPartner});
        voucher.lines.push_back({.account_id = credit, .description = text, .credit = rounded, .partner_id = creditPartner});
        return journals.saveJournalVoucher(voucher, context_.userId);
    };
    // Posting and status changes share one callback: if a posting throws, the updates after it are
    // not reached and the request is not marked done.
    withPropertyEInvoices(context_, [&](PendingEInvoices& pending) {
        std::optional<std::int64_t> journalId, invoiceId;
        JournalService journals(&g, propertyLedgerContext(context_, {"journals.edit", "vouchers.edit"}));
        if (charged && chargeTo == "tenant") {
            // The tenant is set whenever this branch runs, since the same condition guarded its
            // lookup above.
            invoiceId = invoicer.createPropertyInvoice({{"PRP-MAINT", text, cost, 15}}, text, *tenant, &pending);
        } else if (charged && chargeTo == "owner") {
            // Ownership is recorded per unit, so a request on a building alone cannot be charged
            // to owners.
            if (!unitId) throw ValidationError("التحميل على المالك لوحدةٍ لها ملّاك");
            // The order matters: the last row is the owner who takes the rounding remainder, and
            // sorting by id keeps that the same owner every time.
            const Rows owners = g.query(
                "SELECT o.partner_id AS partner_id, uo.share AS share FROM prop_unit_owners uo JOIN prop_owners o ON o.id = uo.owner_id "
                "WHERE uo.unit_id = ? ORDER BY uo.id",
                {*unitId});
            if (owners.empty()) throw ValidationError("لا ملّاك للوحدة — عرّفهم أولاً");
            const std::int64_t box = invoicer.cashOrBankAccountId(paymentMethod);
            std::vector<double> shares;
            for (const Row& owner : owners) shares.push_back(owner.number("share"));
            const std::vector<Halalas> parts = ownersMaintenanceParts(cost, shares);
            // Each owner gets an entry of their own, debiting their account and crediting the cash
            // or bank account that paid. A cost of 100 with shares 60 and 40 posts 60.00 and
            // 40.00. The parts follow the order of the owners, so one index serves both.
            for (std::size_t i = 0; i < owners.size(); ++i) {
                const std::int64_t partner = owners[i].integer("partner_id");
                journalId = post(journals, box, invoicer.partnerAccountId(partner), fromHalalas(parts[i]), partner, std::nullopt);
            }
        } else if (charged) {
            // A technician can be credited only through a linked partner; without a technician or
            // a link this stays empty.
            std::optional<std::int64_t> technicianPartner;
            if (const std::optional<std::int64_t> technician = toOptionalId(request["technician_id"])) {
                const std::optional<Value> p = queryScalar(g, "SELECT partner_id FROM prop_technicians WHERE id = ?", {*technician});
                if (p && !p->isNull()) technicianPartner = valueToIntOrZero(p);
            }
            // Both conditions must hold to credit the technician's account. Otherwise the expense
            // is paid from the account of paymentMethod, even if the caller asked for the
            // technician's account.
            if (onTechnicianAccount && technicianPartner)
                journalId = post(journals, invoicer.partnerAccountId(*technicianPartner), expense, cost, std::nullopt,
                                 technicianPartner);
            else
                journalId = post(journals, invoicer.cashOrBankAccountId(paymentMethod), expense, cost, std::nullopt, std::nullopt);
        }
        g.execute("UPDATE prop_maint_requests SET status = 'done', cost = ?, charge_to = ?, closed_at = ?, journal_id = ?, "
                  "invoice_id = ? WHERE id = ?",
                  {roundToHalalas(cost), std::string(chargeTo), context_.clock.nowSeconds().substr(0, 19), journalId, invoiceId,
                   requestId});
        // Runs whatever the cost or the target was, so a free repair releases the room as well.
        // The room comes back as 'dirty', not ready for use.
        if (roomId)
            g.execute("UPDATE htl_rooms SET oos = '', oos_reason = NULL, oos_from = NULL, oos_to = NULL, hk_status = 'dirty' "
                      "WHERE id = ? AND oos <> ''",
                      {*roomId});
        // Only a unit still in 'maintenance' changes. Its new status is worked out from the
        // leases, not remembered: 'leased' if an active lease exists, 'vacant' otherwise.
        if (unitId)
            g.execute("UPDATE prop_units SET status = CASE WHEN EXISTS (SELECT 1 FROM prop_leases WHERE unit_id = prop_units.id "
                      "AND status = 'active') THEN 'leased' ELSE 'vacant' END WHERE id = ? AND status = 'maintenance'",
                      {*unitId});
    });
    // Written after the callback has returned, so a close that throws leaves no audit entry.
    context_.writeAudit("close", "prop_maint_requests", requestId, "cost " + formatAmount(roundToHalalas(cost)));
}

// Opens one request for each due plan and returns how many it opened. A plan that missed several
// periods gets a single request, not one per period. The query compares dates as text, which works
// because yyyy-MM-dd sorts in date order.
int MaintenanceService::runDueMaintenancePlans(std::string_view today) {
    context_.requireRight("property.maintenance");
    DataGateway& g = gateway();
    const std::int64_t todayNumber = dayNumber(today);
    const Rows plans = g.query(
        "SELECT * FROM prop_maint_plans WHERE is_active = 1 AND every_days >= 1 AND next_date <= ? ORDER BY id",
        {std::string(today)});
    int handled = 0;
    for (const Row& plan : plans) {
        const std::int64_t every = plan.integer("every_days");
        const std::string next = plan.text("next_date");
        // A plan with an unreadable date is passed over, so it does not stop the plans after it.
        // The interval test protects the division below.
        if (every < 1 || !isIsoDate(next)) continue;
        // Whole periods up to today, plus one: the first date after today, in one step however long the
        // plan waited.
        const std::int64_t periods = (todayNumber - dayNumber(next)) / every + 1;
        const std::string following = addDaysIso(next, periods * every);
        // One transaction per plan ties the moved date to its request: if creating the request
        // throws, the date must not stay moved, or that maintenance would be skipped. The
        // exception also ends the loop, leaving later plans for another run.
        const bool opened = g.transaction([&] {
            // Re-read inside the unit: a second desk that ran the plans meanwhile has moved the date on.
            if (g.execute("UPDATE prop_maint_plans SET next_date = ? WHERE id = ? AND next_date = ? AND is_active = 1",
                          {following, plan["id"], next}) == 0)
                return false;
            // The priority is left at the default of NewMaintenanceRequest, which therefore has to
            // be one of kPriorities. The plan must supply a unit or a building, or
            // createMaintenanceRequest refuses it.
            NewMaintenanceRequest request{.category = std::string("دورية"),
                                          .description = "صيانة دورية: " + plan.text("title"),
                                          .unitId = toOptionalId(plan["unit_id"]),
                                          .buildingId = toOptionalId(plan["building_id"]),
                                          .technicianId = toOptionalId(plan["technician_id"]),
                                          .planId = plan.integer("id")};
            // Opens its own transaction inside this one, so the gateway has to accept nested
            // calls.
            createMaintenanceRequest(request);
            return true;
        });
        // Plans already moved on by another run are not counted.
        if (opened) ++handled;
    }
    return handled;
}

}  // namespace tesvar

namespace tesvar {

// Also replaces the technician of a request that is already assigned. It returns normally when the
// request was in another status and nothing changed.
void MaintenanceService::assignMaintenanceTechnician(std::int64_t requestId, std::int64_t technicianId) {
    context_.requireRight("property.maintenance");
    DataGateway& g = gateway();
    // Counting with is_active covers an unknown technician and an inactive one with the same
    // refusal.
    if (queryInt(g, "SELECT COUNT(*) FROM prop_technicians WHERE id = ? AND is_active = 1", {technicianId}) == 0)
        throw ValidationError("الفني غير موجود");
    // One statement: a request closed or cancelled meanwhile by another desk is left as it is.
    g.execute("UPDATE prop_maint_requests SET technician_id = ?, status = 'assigned' WHERE id = ? AND status IN ('open', 'assigned')",
              {technicianId, requestId});
}

void MaintenanceService::cancelMaintenanceRequest(std::int64_t requestId) {
    context_.requireRight("property.maintenance");
    DataGateway& g = gateway();
    // The status is tested in the statement itself, so a request closed at the same moment stays closed.
    const std::int64_t changed = g.execute(
        "UPDATE prop_maint_requests SET status = 'cancelled', closed_at = ? WHERE id = ? AND status <> 'done'",
        {context_.clock.nowSeconds(), requestId});
    // No changed row means the request is done or the id does not exist; both give this message,
    // and no audit entry is written.
    if (changed == 0) throw ValidationError("لا يُلغى طلبٌ منجز");
    context_.writeAudit("cancel", "prop_maint_requests", requestId, {});
}

// Stores a plan for a whole building; unit_id is always NULL here. The first date becomes
// next_date, so the plan falls due on that very day. A date in the past is accepted, and the next
// run opens one request and moves it beyond today.
std::int64_t MaintenanceService::addMaintenancePlan(std::string_view title, std::optional<std::int64_t> buildingId,
                                                    std::int64_t everyDays, std::string_view firstDate,
                                                    std::optional<std::int64_t> technicianId) {
    context_.requireRight("property.maintenance");
    const std::string name = trimmed(title);
    if (name.empty()) throw ValidationError("عنوان الصيانة مطلوب");
    // runDueMaintenancePlans divides by this interval and ignores plans below one day.
    if (everyDays < 1) throw ValidationError("التكرار بالأيام أكبر من صفر");
    if (!buildingId) throw ValidationError("اختر المبنى أو الوحدة");
    const std::string first = addDaysIsoDate(trimmed(firstDate), 0);  // refuses a text that is not a date
    return gateway().execute(
        "INSERT INTO prop_maint_plans (title, building_id, unit_id, every_days, next_date, technician_id) VALUES (?, ?, NULL, ?, ?, ?)",
        {name, *buildingId, everyDays, first, technicianId});
}

// The plan's row is kept. Both the query and the update in runDueMaintenancePlans test is_active,
// so a run that had already read the plan opens nothing once it is switched off.
void MaintenanceService::deactivateMaintenancePlan(std::int64_t planId) {
    context_.requireRight("property.maintenance");
    gateway().execute("UPDATE prop_maint_plans SET is_active = 0 WHERE id = ?", {planId});
}

}  // namespace tesvar
