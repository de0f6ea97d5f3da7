#include "umrah/common/umrah_context.h"

#include "access/audit/audit_log.h"

namespace tesvar {

UmrahContext umrahContextFor(SessionView& session) {
    UmrahContext context{serviceContextFor(session)};
    // The Umrah lists are the whole company's: it reads no data scopes.
    context.scopes = {};
    // An Umrah row with nothing to add keeps its details column empty (null), not an empty text.
    context.audit = [userId = context.userId](std::string_view action, std::string_view entity,
                                              std::optional<std::int64_t> entityId, std::string_view details) {
        writeAuditLog(action, {.entity = std::string(entity), .entityId = entityId,
                               .details = details.empty() ? std::nullopt : std::optional<std::string>(details),
                               .userId = userId});
    };
    return context;
}

}  // namespace tesvar
