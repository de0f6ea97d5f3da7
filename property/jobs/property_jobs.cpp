/*
 * Runs the property steps in a fixed order on one context and collects their counts and the first
 * failure in a shared outcome. The step lambda stands between the run and the services: it checks
 * for an earlier failure and for the right, then calls the work and catches what it throws.
 * PropertyJobRunner wraps such a run in an atomic flag, so runs of one runner object never
 * overlap.
 */
#include "property/jobs/property_jobs.h"

#include "core/errors/errors.h"
#include "property/leases/lease_service.h"

namespace tesvar {

namespace {

// The kind of a failure for the log: the class of error only, since the texts of refusals can carry names,
// numbers or amounts of the company's data.
std::string failureKind(std::exception_ptr error) {
    // Handlers are tried in order, so the named classes must stay ahead of std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const ValidationError&) {
        return "refused";
    } catch (const DbException&) {
        return "database error";
    } catch (const std::exception&) {
        return "error";
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

PropertyJobOutcome runPropertyJobSteps(const PropertyContext& context, bool autoInvoice, const PropertyJobLog& log) {
    PropertyJobOutcome outcome;
    const std::string today = context.clock.todayDate();
    const auto step = [&](const char* name, const char* right, const std::function<void()>& work) {
        // After a failure the later steps return here and their counts stay 0; a step left out for
        // lack of a right leaves failedStep empty.
        if (outcome.failedStep || !context.allowed(right)) return;
        try {
            work();
        } catch (...) {
            outcome.failedStep = name;
            const std::string line = std::string("property job: ") + name + ": " + failureKind(std::current_exception());
            // failedStep is already set, so a log callback that throws changes nothing in the
            // outcome.
            try {
                if (log) log(line);
            } catch (...) {
            }
        }
    };
    step("leases", "property.leases", [&] { outcome.endedLeases = LeaseService(context).expireEndedLeases(today); });
    step("maintenance plans", "property.maintenance",
         [&] { outcome.maintenanceRequests = MaintenanceService(context).runDueMaintenancePlans(today); });
    if (autoInvoice)
        step("rent invoices", "property.collect", [&] { outcome.invoicedRows = LeaseService(context).invoiceDueRentRows(today); });
    return outcome;
}

bool PropertyJobRunner::tick(const PropertyContext& context, bool autoInvoice, const PropertyJobLog& log,
                             PropertyJobOutcome* outcome) {
    // exchange tests and sets in one atomic step, so two threads cannot both read false.
    if (running_.exchange(true)) return false;
    struct Leave {
        std::atomic<bool>& flag;
        ~Leave() { flag.store(false); }
    } leave{running_};
    PropertyJobOutcome result = runPropertyJobSteps(context, autoInvoice, log);
    if (outcome) *outcome = std::move(result);
    return true;
}

}  // namespace tesvar
