#pragma once
// The patient portal's booking requests as the reception handles them. The rows come from the public
// portal, so nothing in them is trusted: every text is read capped (name 120, mobile 20, identity 20, note
// 500 characters) with control characters and bidirectional overrides removed, and is shown as plain text.
//
// Confirming runs in one transaction: the request is claimed with an update that needs it still "new" (a
// second desk gets "الطلب مُعالَج من قبل"), the doctor, leave and slot are checked, the patient is matched or
// given a new file, the appointment is booked with source "portal", and the request is linked. Any failure
// leaves the request new with no file and no appointment behind. Confirm and reject need a signed-in user
// and "clinic.appointments", and write audit rows naming the request only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/clinic/clinic_records.h"
#include "health/common/health_context.h"

namespace tesvar {

inline constexpr std::string_view kPortalRequestMissing = "الطلب غير موجود";
inline constexpr std::string_view kPortalRequestHandled = "الطلب مُعالَج من قبل";
inline constexpr std::string_view kPortalDoctorMissing = "الطبيب غير موجود";
inline constexpr std::string_view kPortalNoUser = "سجّل الدخول أولاً";

inline constexpr std::size_t kPortalNameMax = 120;
inline constexpr std::size_t kPortalMobileMax = 20;
inline constexpr std::size_t kPortalIdMax = 20;
inline constexpr std::size_t kPortalNoteMax = 500;

// The text without C0/C1 control characters (a note keeps its line feeds when `keepLineFeeds`), without
// the bidirectional embeddings, overrides and isolates U+202A–U+202E and U+2066–U+2069, trimmed and cut to
// `maxChars` characters.
std::string cleanPortalText(std::string_view text, std::size_t maxChars, bool keepLineFeeds = false);

struct PortalRequest {
    std::int64_t id = 0;
    std::string patientName, mobile;
    std::optional<std::string> idNo;
    std::int64_t doctorId = 0;
    std::optional<std::string> doctorName;
    std::string date, startTime;
    std::optional<std::string> note;
    std::string status = "new";
    std::optional<std::int64_t> patientId, appointmentId;
    bool operator==(const PortalRequest&) const = default;
};

// new "جديد", confirmed "مؤكَّد", rejected "مرفوض"; any other code as it stands.
const std::vector<std::pair<std::string_view, std::string_view>>& portalStatusLabels();
std::string portalStatusLabel(std::string_view code);
// The two lines of a request's row.
std::string portalRequestTitle(const PortalRequest& request);
std::string portalRequestSubtitle(const PortalRequest& request);

class PortalRequestStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit PortalRequestStore(HealthContext context);

    // "new": all, earliest appointment first; any other status: the 300 newest.
    std::vector<PortalRequest> listPortalRequests(std::string_view status);
    std::optional<PortalRequest> requestById(std::int64_t id);
    // An active patient with the identity number when it is given; else the first active patient whose
    // mobile meets the request's in normalizeMobileIntl's form.
    std::optional<Patient> matchPortalPatient(const PortalRequest& request);
    // The new appointment id.
    std::int64_t confirmPortalRequest(std::int64_t requestId, std::optional<std::int64_t> patientId);
    // The number of changed rows: 0 when the request was no longer new.
    std::int64_t rejectPortalRequest(std::int64_t requestId);

private:
    DataGateway& db() const { return *context_.gateway; }
    void requireHandler() const;
    HealthContext context_;
};

}  // namespace tesvar
