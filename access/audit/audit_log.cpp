#include "access/audit/audit_log.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include "core/log/program_log.h"
#include "access/settings/settings_store.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {

namespace {

struct AuditSlots {
    std::mutex mutex;  // guards the two fields
    std::shared_ptr<DataGateway> gateway;
    std::optional<std::int64_t> userId;
};

// The suspensions in force on this thread (scoped ones nest); 0: auditing.
thread_local int auditSuspensionDepth = 0;

AuditSlots& slots() {
    static AuditSlots instance;
    return instance;
}

void appendDigits(std::string& out, long value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

}  // namespace

void setAuditGateway(std::shared_ptr<DataGateway> gateway) {
    std::lock_guard lock(slots().mutex);
    slots().gateway = std::move(gateway);
}

std::shared_ptr<DataGateway> auditGateway() {
    std::lock_guard lock(slots().mutex);
    return slots().gateway;
}

void setAuditUserId(std::optional<std::int64_t> userId) {
    std::lock_guard lock(slots().mutex);
    slots().userId = userId;
}

std::optional<std::int64_t> auditUserId() {
    std::lock_guard lock(slots().mutex);
    return slots().userId;
}

void setAuditSuspended(bool suspended) { auditSuspensionDepth = suspended ? std::max(auditSuspensionDepth, 1) : 0; }

bool auditSuspended() { return auditSuspensionDepth > 0; }

ScopedAuditSuspension::ScopedAuditSuspension() { ++auditSuspensionDepth; }

ScopedAuditSuspension::~ScopedAuditSuspension() {
    if (auditSuspensionDepth > 0) --auditSuspensionDepth;
}

std::string auditTimestampText(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(moment.time_since_epoch());
    auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
    auto micros = (sinceEpoch - seconds).count();
    if (micros < 0) {  // moments before 1970 round toward the earlier second
        micros += 1'000'000;
        seconds -= std::chrono::seconds(1);
    }
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&whole, &local);
    std::string text;
    text.reserve(26);
    appendDigits(text, local.tm_year + 1900L, 4);
    text += '-';
    appendDigits(text, local.tm_mon + 1, 2);
    text += '-';
    appendDigits(text, local.tm_mday, 2);
    text += 'T';
    appendDigits(text, local.tm_hour, 2);
    text += ':';
    appendDigits(text, local.tm_min, 2);
    text += ':';
    appendDigits(text, local.tm_sec, 2);
    text += '.';
    appendDigits(text, static_cast<long>(micros / 1000), 3);
    if (micros % 1000 != 0) appendDigits(text, static_cast<long>(micros % 1000), 3);
    return text;
}

namespace {
// `company`: none for whatever gateway is bound.
void writeAuditRow(const DataGateway* company, std::string_view action, const AuditFields& fields) noexcept {
    if (auditSuspended()) return;
    std::shared_ptr<DataGateway> gateway;
    std::optional<std::int64_t> userId;
    {
        std::lock_guard lock(slots().mutex);
        if (!slots().gateway) return;
        if (company && slots().gateway.get() != company) return;
        gateway = slots().gateway;
        userId = fields.userId ? fields.userId : slots().userId;
    }
    try {
        gateway->execute(
            "INSERT INTO audit_log (at, user_id, action, entity, entity_id, details) VALUES (?, ?, ?, ?, ?, ?)",
            {auditTimestampText(std::chrono::system_clock::now()), userId, action, fields.entity, fields.entityId,
             fields.details});
    } catch (...) {
        // The caller's change stands; the lost row is reported here. Details may hold people's data and are
        // not logged.
        try {
            logWarning("audit row not written (action " + std::string(action) + "): " + currentErrorText());
        } catch (...) {
        }
    }
}
}  // namespace

void writeAuditLog(std::string_view action, const AuditFields& fields) noexcept { writeAuditRow(nullptr, action, fields); }

void writeAuditLogOf(const DataGateway& company, std::string_view action, const AuditFields& fields) noexcept {
    writeAuditRow(&company, action, fields);
}

void writeAuditLogForState(const SettingsStore& state, std::string_view action, const AuditFields& fields) noexcept {
    try {
        auto gateway = state.gateway();
        if (!gateway) return;
        const auto userId = state.session().userId;
        {
            std::lock_guard lock(slots().mutex);
            slots().gateway = std::move(gateway);
            slots().userId = userId;
        }
        writeAuditLog(action, {.entity = fields.entity, .entityId = fields.entityId, .details = fields.details});
    } catch (...) {
        try {
            logWarning("audit row not written (action " + std::string(action) + "): " + currentErrorText());
        } catch (...) {
        }
    }
}

std::string entityRowCaption(const SettingsStore& state, std::string_view table,
                             const std::vector<std::pair<std::string, Value>>& row) noexcept {
    try {
        const Value* id = nullptr;
        for (const auto& [column, value] : row) {
            if (column == "id") {
                id = &value;
                break;
            }
        }
        if (id && !id->isNull()) {
            // The table name reaches the statement only from this fixed list.
            const char* sql = nullptr;
            if (table == "items") sql = "SELECT name FROM items WHERE id = ?";
            else if (table == "partners") sql = "SELECT name FROM partners WHERE id = ?";
            else if (table == "accounts") sql = "SELECT name FROM accounts WHERE id = ?";
            else if (table == "warehouses") sql = "SELECT name FROM warehouses WHERE id = ?";
            else if (table == "users") sql = "SELECT full_name FROM users WHERE id = ?";
            else if (table == "invoices") sql = "SELECT doc_no FROM invoices WHERE id = ?";
            if (sql) {
                try {
                    if (auto gateway = state.gateway()) {
                        const auto found = queryScalar(*gateway, sql, {*id});
                        if (found && !found->isNull()) return found->toText();
                    }
                } catch (...) {
                    // Falls back to the row's own values.
                }
            }
        }
        std::string joined;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) joined += " · ";
            joined += row[i].second.toText();
        }
        return joined;
    } catch (...) {
        return {};
    }
}

}  // namespace tesvar
