/*
 * Decides what the rent and maintenance screens offer and show, and starts their reads and writes.
 * The rules about buttons, lease terms and chips are worked out here from rows already loaded,
 * while the database work is handed to a service or repository built from the context for that one
 * call. The two state classes hold a single choice each, a day or a status; their loaders are
 * static and take that choice as an argument, so a load does not touch the state object.
 */
#include "property/boards/rent_screens_state.h"

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "property/repository/property_repository.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

LeaseCardButtons leaseCardButtons(const LeaseCardData& card, const PropertyContext& context) {
    const Row& lease = card.lease;
    const bool active = lease.text("status") == "active";
    const bool collect = context.allowed("property.collect");
    const bool leases = context.allowed("property.leases");
    LeaseCardButtons b;
    // The difference is kept unrounded and may be zero or negative; the receive button below is
    // what tests whether a deposit is still owed.
    b.owedDeposit = lease.number("deposit") - lease.number("deposit_paid");
    b.unitId = lease.integer("unit_id");
    b.collect = active && collect;
    b.receiveDeposit = b.collect && exceedsAmount(b.owedDeposit, 0);
    // This does not ask for an active lease, unlike the other buttons: a deposit held on an ended
    // lease can still be given back.
    b.refundDeposit = collect && exceedsAmount(lease.number("deposit_paid"), 0);
    b.renew = active && leases;
    b.terminate = active && leases;
    b.maintenance = active && context.allowed("property.maintenance");
    return b;
}

namespace {
// The strict comparison matters: a lease ended exactly on its end date ran its full term and is
// not early. A lease without ended_at is not early either, even when its status is ended.
bool vacatedEarly(const Row& lease) {
    const std::string ended = lease.text("ended_at");
    return lease.text("status") == "ended" && !ended.empty() && ended < lease.text("end_date");
}
}  // namespace

namespace {
// A renewal whose tenancy ended before the renewal's first day: it never ran.
bool endedBeforeItsStart(const Row& lease) { return vacatedEarly(lease) && lease.text("ended_at") < lease.text("start_date"); }
}  // namespace

// A lease from 2025-01-01 to 2025-12-31 vacated on 2025-06-30 shows 2025-06-30. A renewal starting
// 2026-01-01 whose ended_at is 2025-11-10 shows its own end date, because the vacating day would
// fall before its start.
std::string leaseLastDay(const Row& lease) {
    return vacatedEarly(lease) && !endedBeforeItsStart(lease) ? lease.text("ended_at") : lease.text("end_date");
}

std::string leaseShownStatus(const Row& lease) {
    // Tested first because such a lease also counts as vacated early, so the next line would call
    // it terminated.
    if (endedBeforeItsStart(lease)) return "cancelled";
    return vacatedEarly(lease) ? std::string("terminated") : lease.text("status");
}

// Wrapped in a one-element vector, the same shape the maintenance screen's loader returns with its
// four row sets.
std::vector<Rows> RentScreenActions::loadLeases(const PropertyContext& context) {
    return {LeaseService(context).listLeases({})};
}

std::int64_t RentScreenActions::takePayment(const PropertyContext& context, std::int64_t leaseId, bool deposit, const std::string& method,
                                            const std::string& reference, double amount) {
    LeaseService leases(context);
    // The reference goes only with rent; for a deposit it is not passed on.
    return deposit ? leases.receiveDeposit(leaseId, method, amount) : leases.collectRent(leaseId, method, reference, amount);
}

std::string RentScreenActions::paymentHeading(const PropertyContext& context, std::int64_t leaseId, bool deposit) {
    LeaseService leases(context);
    const std::optional<Row> lease = leases.getLease(leaseId);
    if (!lease) return {};
    std::string heading = "عقد " + lease->text("lease_no") + " — " + lease->text("tenant");
    // A deposit is not tied to an instalment, so the heading stops at the tenant and the schedule
    // is not queried.
    if (deposit) return heading;
    // The instalment is picked by its balance and number, not by its status or due date, so it may
    // lie in the future. The test uses the rounded balance, so a leftover that rounds to 0 does
    // not hold the heading on a settled instalment.
    const Rows due = requirePropertyGateway(context).query(
        "SELECT no, due_date, amount + services + vat - paid AS rest FROM prop_rent_schedule WHERE lease_id = ? "
        "AND " + sqlRoundedAmount("amount + services + vat - paid") + " > 0 ORDER BY no LIMIT 1",
        {leaseId});
    if (!due.empty())
        heading += " · الدفعة " + due.front().text("no") + " المستحقة " + due.front().text("due_date") + " (الباقي " +
                   formatAmount(due.front().number("rest")) + ")";
    return heading;
}

void RentScreenActions::terminateLease(const PropertyContext& context, std::int64_t leaseId, const std::string& date,
                                       const std::string& reason) {
    LeaseService(context).terminateLease(leaseId, date, reason);
}

void RentScreenActions::refundDeposit(const PropertyContext& context, std::int64_t leaseId, const std::string& method,
                                      const std::string& reason, double deduction) {
    LeaseService(context).refundDeposit(leaseId, method, reason, deduction);
}

std::int64_t RentScreenActions::renewLease(const PropertyContext& context, std::int64_t leaseId, const std::string& ejar,
                                           const std::string& end, double rent) {
    const std::string number = trimmed(ejar);
    // A number of nothing but spaces becomes no number at all, rather than an empty string.
    return LeaseService(context).renewLease(leaseId, number.empty() ? std::nullopt : std::optional<std::string>(number), trimmed(end),
                                            rent);
}

MaintenanceRequestChoices RentScreenActions::requestChoices(const PropertyContext& context) {
    PropertyRepository repository(context);
    // The values fill the struct by position, so they must follow its field order: units,
    // buildings, technicians.
    return {repository.listPropertyUnits(), repository.listBuildingsWithCounts(), repository.listActiveTechnicians()};
}

std::int64_t RentScreenActions::createRequest(const PropertyContext& context, const NewMaintenanceRequest& request) {
    return MaintenanceService(context).createMaintenanceRequest(request);
}

void RentScreenActions::closeRequest(const PropertyContext& context, std::int64_t requestId, const MaintenanceClosing& closing,
                                     double cost) {
    // The cost comes from the caller as a number; the text in closing.cost is not read here. The
    // technician choice passes through paysOnTechnicianAccount(), so a box left ticked has no
    // effect once the cost is charged to the tenant or owner.
    MaintenanceService(context).closeMaintenanceRequest(requestId, closing.chargeTo, closing.method, closing.paysOnTechnicianAccount(),
                                                        cost);
}

std::int64_t RentScreenActions::addPlan(const PropertyContext& context, const std::string& title, std::optional<std::int64_t> building,
                                        std::int64_t everyDays, const std::string& first, std::optional<std::int64_t> technician) {
    return MaintenanceService(context).addMaintenancePlan(title, building, everyDays, first, technician);
}

bool RentDuesState::chooseUpToDate(const std::string& text) {
    try {
        // Adding zero days serves as the date check: a bad date throws before the assignment, so
        // the earlier day survives. Only ValidationError is turned into false; other exceptions
        // reach the caller.
        upToDate_ = addDaysIsoDate(trimmed(text), 0);
        return true;
    } catch (const ValidationError&) {
        return false;
    }
}

Rows RentDuesState::load(const PropertyContext& context, const std::string& upToDate) { return loadRentDues(context, upToDate); }

double RentDuesState::total(const Rows& dues) {
    // Summed in whole halalas: many rows of doubles drift off the figure each row shows.
    Halalas total = 0;
    for (const Row& r : dues) total += toHalalas(r.number("due"));
    return fromHalalas(total);
}

int RentDuesState::invoiceAllDue(const PropertyContext& context, const std::string& upToDate) {
    return LeaseService(context).invoiceDueRentRows(upToDate);
}

std::string RentDuesState::invoicedText(int count) { return tr("صدرت ") + countText(count, kInvoicesNoun); }

std::vector<MaintenanceChip> MaintenanceScreenState::chips() const {
    std::vector<MaintenanceChip> out;
    for (const auto& [code, label] : std::vector<std::pair<std::string, std::string>>{
             {"", "الكل"}, {"open", "مفتوح"}, {"assigned", "مسند"}, {"done", "منجز"}, {"cancelled", "ملغى"}})
        out.push_back({code, label, code.empty() ? !status_.has_value() : status_ == code});
    return out;
}

std::vector<Rows> MaintenanceScreenState::load(const PropertyContext& context, const std::optional<std::string>& status) {
    MaintenanceService maintenance(context);
    PropertyRepository repository(context);
    // The screen tells the four row sets apart by position alone, so a new one belongs at the end.
    return {maintenance.listMaintenanceRequests(status), maintenance.listMaintenancePlans(), repository.listActiveTechnicians(),
            repository.listBuildingsWithCounts()};
}

bool MaintenanceScreenState::takesActions(const Row& request) {
    const std::string status = request.text("status");
    return status == "open" || status == "assigned";
}

void MaintenanceScreenState::assign(const PropertyContext& context, std::int64_t requestId, std::int64_t technicianId) {
    MaintenanceService(context).assignMaintenanceTechnician(requestId, technicianId);
}

void MaintenanceScreenState::cancel(const PropertyContext& context, std::int64_t requestId) {
    MaintenanceService(context).cancelMaintenanceRequest(requestId);
}

int MaintenanceScreenState::runDuePlans(const PropertyContext& context) {
    // The day is taken from the context's clock at the moment of the run, not from a day the
    // screen holds.
    return MaintenanceService(context).runDueMaintenancePlans(context.clock.todayDate());
}

std::string MaintenanceScreenState::plansRunText(int opened) {
    // Arabic nouns change form for one, two, three to ten, eleven to ninety-nine and round
    // hundreds, hence five Arabic forms before the two English ones.
    static constexpr CountNoun kRequestsNoun{"طلب واحد", "طلبان", "طلبات", "طلباً", "طلب", "request", "requests"};
    return tr("أُنشئ ") + countText(opened, kRequestsNoun);
}

void MaintenanceScreenState::deactivatePlan(const PropertyContext& context, std::int64_t planId) {
    MaintenanceService(context).deactivateMaintenancePlan(planId);
}

}  // namespace tesvar
