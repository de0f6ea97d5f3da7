#include "accounting/common/ledger_context.h"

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

}  // namespace tesvar
