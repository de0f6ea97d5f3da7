#pragma once
// The portal requests screen's state: the status shown, the requests of that status, who may confirm or
// reject, what the confirm question says, and the reads and writes the screen runs in the background.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "health/reception/portal_request_store.h"

namespace tesvar {

class PortalRequestsState {
public:
    explicit PortalRequestsState(HealthContext context) : context_(std::move(context)) {}
    const HealthContext& context() const { return context_; }
    const std::string& filter() const { return filter_; }
    void setFilter(std::string status) { filter_ = std::move(status); }
    const std::vector<PortalRequest>& requests() const { return requests_; }
    void apply(std::vector<PortalRequest> requests) { requests_ = std::move(requests); }

    bool mayHandle() const { return context_.allowed("clinic.appointments"); }
    // A new request is confirmed or rejected by one who may; any other shows its status.
    bool offersActions(const PortalRequest& request) const { return request.status == "new" && mayHandle(); }
    // "سيُربط بالملف F-1 — name" for a file found, else "لا ملف لهذا المريض — سيُفتح له ملف جديد".
    static std::string confirmText(const std::optional<Patient>& match);

    // Worker side.
    static std::vector<PortalRequest> read(const HealthContext& context, const std::string& status);
    static std::optional<Patient> match(const HealthContext& context, const PortalRequest& request);
    static std::int64_t confirm(const HealthContext& context, std::int64_t requestId, std::optional<std::int64_t> patientId);
    static std::int64_t reject(const HealthContext& context, std::int64_t requestId);

private:
    HealthContext context_;
    std::string filter_ = "new";
    std::vector<PortalRequest> requests_;
};

}  // namespace tesvar
