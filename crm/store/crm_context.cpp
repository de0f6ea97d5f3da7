#include "crm/store/crm_context.h"

#include "crm/store/crm_settings.h"
#include "health/common/health_context.h"

namespace tesvar {

CrmContext CrmContext::forSession(SessionView& session) {
    CrmContext context{serviceContextFor(session)};
    // The CRM's lists are the whole company's: it reads no data scopes.
    context.scopes = {};
    return context;
}

HealthContext CrmContext::healthContext() const { return HealthContext{*this}; }

std::string CrmContext::setting(std::string_view key) const { return crmSetting(*settings.current(), key); }

}  // namespace tesvar
