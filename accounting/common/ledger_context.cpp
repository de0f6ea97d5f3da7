#include "accounting/common/ledger_context.h"
#include "accounting/common/ledger_session.h"

#include "access/audit/audit_log.h"
#include "access/auth/session_view.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "accounting/common/amounts.h"
#include "core/errors/errors.h"

namespace tesvar {

std::string LedgerContext::settingOr(std::string_view key, std::string_view fallback) const {
    if (settings) {
        auto it = settings->find(key);
        if (it != settings->end() && !it->second.empty()) return it->second;
    }
    return std::string(fallback);
}

std::optional<std::int64_t> LedgerContext::currentBranchId() const {
    auto id = parseInteger(settingOr("branch.id"));
    if (id && *id >= 1) return id;
    return std::nullopt;
}

void LedgerContext::writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                               std::string_view details) const noexcept {
    if (!audit) return;
    try {
        audit(action, entity, id, details);
    } catch (...) {
        // The audit row never undoes or fails the change it records.
    }
}

DataGateway& requireGateway(DataGateway* gateway) {
    if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
    return *gateway;
}

LedgerContext ledgerContextFor(SessionView& session) {
    LedgerContext context;
    const auto snapshot = session.settingsStore().snapshot();
    context.settings = std::make_shared<LedgerSettings>(snapshot->begin(), snapshot->end());
    const std::shared_ptr<const SignedInUser> user = session.user();
    context.hasPermission = [user](std::string_view key) { return hasPermission(user.get(), key); };
    context.audit = [userId = signedInUserId(session)](
                        std::string_view action, std::string_view entity, std::optional<std::int64_t> entityId,
                        std::string_view details) {
        writeAuditLog(action, {.entity = std::string(entity), .entityId = entityId, .details = std::string(details),
                               .userId = userId});
    };
    if (user) {
        context.scopes.allowedCashBoxes = user->scopes.cashBoxes;
        context.scopes.allowedCostCenters = user->scopes.costCenters;
        context.scopes.scopedBranchId = user->isAdmin ? std::nullopt : user->scopes.branchId;
        context.scopes.securityLevel = static_cast<int>(user->securityLevel);
    }
    return context;
}

}  // namespace tesvar
