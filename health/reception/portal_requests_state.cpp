/*
 * Words the confirm question and forwards the screen's reads and writes to a PortalRequestStore
 * built for each call. The forwarding functions are static and touch no state of the screen, so
 * their results have to be handed back to it.
 */
#include "health/reception/portal_requests_state.h"

namespace tesvar {

std::string PortalRequestsState::confirmText(const std::optional<Patient>& match) {
    return match ? "سيُربط بالملف " + match->fileNo + " — " + match->name : "لا ملف لهذا المريض — سيُفتح له ملف جديد";
}

std::vector<PortalRequest> PortalRequestsState::read(const HealthContext& context, const std::string& status) {
    return PortalRequestStore(context).listPortalRequests(status);
}

std::optional<Patient> PortalRequestsState::match(const HealthContext& context, const PortalRequest& request) {
    return PortalRequestStore(context).matchPortalPatient(request);
}

// Without a patientId the store matches again, and may settle on another file than the question
// named.
std::int64_t PortalRequestsState::confirm(const HealthContext& context, std::int64_t requestId, std::optional<std::int64_t> patientId) {
    return PortalRequestStore(context).confirmPortalRequest(requestId, patientId);
}

std::int64_t PortalRequestsState::reject(const HealthContext& context, std::int64_t requestId) {
    return PortalRequestStore(context).rejectPortalRequest(requestId);
}

}  // namespace tesvar
