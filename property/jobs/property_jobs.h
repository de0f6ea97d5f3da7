#pragma once
// The periodic property job every running copy of the program runs every 15 minutes: leases whose end has
// passed are ended and their units freed, due maintenance plans open their requests, and (unless the
// setting prop.auto_invoice is "0") every due rent row is invoiced. Each copy runs it on the shared company
// data; the rent invoicing's claim keeps an instalment from being invoiced twice.
//
// A failed step ends the run, and the next tick starts again from the stored data. The failure is never
// shown to the user but leaves one log line with the step and the kind of error, never a value of the data.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "property/common/property_context.h"

namespace tesvar {

using PropertyJobLog = std::function<void(const std::string& line)>;

struct PropertyJobOutcome {
    int endedLeases = 0;
    int maintenanceRequests = 0;
    int invoicedRows = 0;
    // The step that failed ("leases", "maintenance plans", "rent invoices"); none when every step ran.
    std::optional<std::string> failedStep;
};

// One run of the steps in order on the context's clock. A step the signed-in user holds no right for is left
// out: the job never does more than the user could do by hand. Never throws.
PropertyJobOutcome runPropertyJobSteps(const PropertyContext& context, bool autoInvoice, const PropertyJobLog& log);

// The job of one running program: a tick that comes while a run is still going on does nothing.
class PropertyJobRunner {
public:
    // False when the tick was skipped because a run is going on.
    bool tick(const PropertyContext& context, bool autoInvoice, const PropertyJobLog& log,
              PropertyJobOutcome* outcome = nullptr);
    bool running() const noexcept { return running_.load(); }

private:
    std::atomic<bool> running_{false};
};

}  // namespace tesvar
