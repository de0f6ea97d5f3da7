#pragma once
// The laboratory's data service: the worklist of lab orders, samples from collection to verification, the
// results with their flags and history, and the test components of each lab service. No widgets.
//
// A verified result is the legal lock of a finding. Every write re-tests its right: "clinic.lab" for
// samples and results, "clinic.lab.verify" for verification, "clinic.setup" or "clinic.lab.verify" for the
// components. Status changes are guarded statements (WHERE id = ? AND status = …), so a save, a rejection
// or a verification by another desk between a read and a write is never overwritten or verified unseen.
// A results save runs in one transaction: the sample's guarded mark, one history row per changed value and
// the result rows, all or nothing. Audit rows carry ids and counts, never values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "health/clinic/clinic_setup_repository.h"  // kClinicSetupRight
#include "health/common/health_context.h"
#include "health/lab/lab_records.h"

namespace tesvar {

inline constexpr std::string_view kSampleMissing = "العيّنة غير موجودة";
inline constexpr std::string_view kSampleVerified = "النتيجة معتمدة — لا تُعدَّل";
inline constexpr std::string_view kCollectFirst = "اسحب العيّنة أولاً";
inline constexpr std::string_view kNothingToVerify = "لا نتيجة لاعتمادها";
inline constexpr std::string_view kRejectReasonRequired = "سبب الرفض مطلوب";
inline constexpr std::string_view kNotLabOrder = "الطلب ليس تحليلاً";
inline constexpr std::string_view kNoSampleWithBarcode = "لا عينة بهذا الباركود";
inline constexpr std::string_view kNoComponentsSetUpNow =
    "لم تُعرَّف مكوّنات هذا التحليل بعد، ولا تُسجَّل نتائجه بدونها — هل تعرّفها الآن في «مكوّنات التحاليل»؟";
inline constexpr std::string_view kDefineComponentsFirst = "عرّف مكوّنات هذا التحليل أولاً من تبويب «مكوّنات التحاليل»";
inline constexpr std::string_view kComponentNameRequired = "اسم المكوّن مطلوب";

struct LabSample {
    std::int64_t id = 0, orderId = 0, visitId = 0;
    std::string barcode, sampleType, status;
    std::optional<std::string> collectedAt, resultedAt, verifiedAt, rejectReason;
    std::optional<std::int64_t> userId, verifiedBy;
};

// One changed value of a sample, as the results dialog lists it under the lines.
struct LabResultChange {
    std::int64_t testId = 0;
    std::string testName;
    std::optional<std::string> oldValue, newValue, oldFlag, newFlag;
    std::optional<std::int64_t> userId;
    std::string userName, changedAt;
};

class LabService {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit LabService(HealthContext context);

    // Lab orders of live visits; with no filter those neither verified nor rejected, else that status only;
    // by visit date, then order id. An order without a sample reads "pending".
    std::vector<OrderWorkRow> listLabWorklist(const std::optional<std::string>& status = std::nullopt);
    // At most `limit` rows of that list in its order, those after `after` (from the start when none).
    std::vector<OrderWorkRow> listLabWorklistPage(const std::optional<std::string>& status,
                                                  const std::optional<OrderWorkCursor>& after, std::size_t limit);
    // The active lab services, by name (at most 300).
    std::vector<std::pair<std::int64_t, std::string>> listLabServices();
    std::vector<LabComponent> listLabComponents(std::int64_t serviceId);
    std::optional<LabSample> labSampleById(std::int64_t sampleId);
    std::vector<LabResultLine> labResultLines(std::int64_t sampleId);
    std::optional<std::string> patientGenderOfVisit(std::int64_t visitId);
    // The lab service (test) a sample was ordered for; none for an unknown sample.
    std::optional<std::int64_t> serviceOfLabSample(std::int64_t sampleId);
    std::optional<std::int64_t> findLabSampleByBarcode(std::string_view text);
    std::vector<LabResultChange> labResultHistory(std::int64_t sampleId);

    std::int64_t ensureLabSample(std::int64_t orderId);
    // Collects only from "pending"; returns the sample id also when it was collected already.
    std::int64_t collectLabSample(std::int64_t orderId, std::optional<std::int64_t> userId);
    void rejectLabSample(std::int64_t sampleId, std::string_view reason);
    void recollectLabSample(std::int64_t sampleId);
    // The entries in dialog order (component id, text); entries of unknown or inactive components are skipped.
    void saveLabResults(std::int64_t sampleId, const std::vector<std::pair<std::int64_t, std::string>>& entries);
    void verifyLabSample(std::int64_t sampleId, std::optional<std::int64_t> userId);

    // Inserts or updates the component and returns its id (set in the record too).
    std::int64_t saveLabComponent(LabComponent& component);
    void deactivateLabComponent(std::int64_t componentId);

private:
    DataGateway& db() const { return context_.db(); }
    void requireComponentEditor() const;
    HealthContext context_;
};

// The worklist's SQL for a status filter (none: every status not yet finished). `openOnly` reads only the
// orders kept open (visit_orders.worklist_open), which every unfinished status is; a finished one is looked
// for among all orders.
std::string labWorklistSql(bool filtered, bool openOnly);
// The SQL of a page of that list: the filter's status, then (after) the visit date and order the page
// follows, then the number of rows.
std::string labWorklistPageSql(bool filtered, bool openOnly, bool after);
// True for a sample status an order still waiting on the laboratory has: pending, collected, resulted.
bool labStatusIsOpen(std::string_view status);

}  // namespace tesvar
