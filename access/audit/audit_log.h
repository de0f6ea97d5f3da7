#pragma once
// The one writer of the table audit_log. Every subsystem calls it, usually as the last step of the change
// it records, and it never makes its caller fail: a row that cannot be written is dropped and the loss goes
// to the program's log instead.
//
// The writer does not take the database or the user from its caller. Process-wide slots hold them: the
// audit gateway (set when a company database is opened) and the audit user (set at sign-in, cleared at
// sign-out and when the company closes), guarded by one mutex; a write takes their values once, at its
// start. Suspension belongs to one thread: the master-data import holds it on its worker for its run, so the
// rows its saves would write are skipped while every other thread (another screen, the scheduler, a
// sign-in) keeps writing its own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;
class SettingsStore;

// The optional columns of one audit row. An absent field is written as NULL, except the user: an absent
// userId takes the audit user slot.
struct AuditFields {
    std::optional<std::string> entity = std::nullopt;
    std::optional<std::int64_t> entityId = std::nullopt;
    std::optional<std::string> details = std::nullopt;
    std::optional<std::int64_t> userId = std::nullopt;
};

// Appends one audit_log row (at, user_id, action, entity, entity_id, details) through the audit gateway.
// Does nothing while no gateway is bound or auditing is suspended. Never throws.
void writeAuditLog(std::string_view action, const AuditFields& fields = {}) noexcept;
// As writeAuditLog, but only while `company` is still the gateway the rows go to: a service that ends on a
// worker after its company was closed or another one opened writes no row into the next company.
void writeAuditLogOf(const DataGateway& company, std::string_view action, const AuditFields& fields = {}) noexcept;

// Points the slots at the state's company first (its gateway and signed-in user, none when nobody is signed
// in), then writes as writeAuditLog without a user id. A state without a gateway writes nothing and leaves
// the slots as they were. Never throws; the userId of the fields is not used.
void writeAuditLogForState(const SettingsStore& state, std::string_view action,
                           const AuditFields& fields = {}) noexcept;

// The slots.
void setAuditGateway(std::shared_ptr<DataGateway> gateway);
std::shared_ptr<DataGateway> auditGateway();
void setAuditUserId(std::optional<std::int64_t> userId);
std::optional<std::int64_t> auditUserId();
// Suspension on the calling thread: set or lift it, and whether it is in force there.
void setAuditSuspended(bool suspended);
bool auditSuspended();

// Suspends auditing on the thread that makes it, for its lifetime, so a run that fails half-way still lifts
// the suspension. Nested suspensions lift when the outermost ends. Must end on the thread that made it.
class ScopedAuditSuspension {
public:
    ScopedAuditSuspension();
    ~ScopedAuditSuspension();
    ScopedAuditSuspension(const ScopedAuditSuspension&) = delete;
    ScopedAuditSuspension& operator=(const ScopedAuditSuspension&) = delete;
};

// The local date and time of a moment as the audit log stores it: yyyy-MM-ddTHH:mm:ss.mmm, followed by three
// more digits of microseconds when the microsecond part is not zero.
std::string auditTimestampText(std::chrono::system_clock::time_point moment);

// The text a person recognises for one row of a table: the name of an item, partner, account or warehouse,
// a user's full name, an invoice's number; otherwise (and on any failure) the row's values in column order
// joined with " · ". Never throws.
std::string entityRowCaption(const SettingsStore& state, std::string_view table,
                             const std::vector<std::pair<std::string, Value>>& row) noexcept;

}  // namespace tesvar
