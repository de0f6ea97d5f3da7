/*
 * Queues audit rows of line edits on a single background worker and lets a caller wait until that
 * worker is idle.
 */
#include "trade/grid/line_audit.h"

#include <string>

#include "access/audit/audit_log.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

namespace {
WorkerPool& auditWorker() {
    static WorkerPool* pool = new WorkerPool(1);  // one thread: the rows keep their order
    return *pool;
}
}  // namespace

LineAuditWriter offThreadLineAudit() {
    return [](std::string_view action, std::optional<std::int64_t> itemId, std::string details) {
        // The action arrives as a view, so the job takes its own string, which outlives the
        // caller's text.
        auditWorker().post([action = std::string(action), itemId, details = std::move(details)] {
            writeAuditLog(action, {.entity = "items", .entityId = itemId, .details = details});
        });
    };
}

void waitForLineAudits() { auditWorker().waitIdle(); }

}  // namespace tesvar
