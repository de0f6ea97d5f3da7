#pragma once
// Radiology's data service: the worklist of radiology orders, the report of each order with its findings,
// impression and images, and the verification. No widgets.
//
// Every write re-tests its right: "clinic.radiology" for reports and images, "clinic.radiology.verify"
// for verification. Saves and the verification are guarded statements (WHERE id = ? AND status …), so a
// report verified by another desk is never overwritten and a report is never verified unseen. Images are
// stored in the media store; an older row's file path is followed only through the store's old-path
// lookup (the application's picture folders, bytes matching the extension), never as a path of its own.
// Audit rows carry ids, never findings or impressions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/app_folders.h"
#include "health/common/health_context.h"
#include "health/lab/lab_records.h"

namespace tesvar {

inline constexpr std::string_view kNotRadiologyOrder = "الطلب ليس أشعة";
inline constexpr std::string_view kReportMissing = "التقرير غير موجود";
inline constexpr std::string_view kReportVerified = "التقرير معتمد — لا يُعدَّل";
inline constexpr std::string_view kWriteFindingsOrImpression = "اكتب الوصف أو الخلاصة";
inline constexpr std::string_view kNoReportToVerify = "لا تقرير لاعتماده";
inline constexpr std::string_view kFileUnavailable = "الملف غير متاح";

struct RadReport {
    std::int64_t id = 0, orderId = 0, visitId = 0;
    std::string status;
    std::string findings, impression;
    std::optional<std::string> reportedAt, verifiedAt;
    std::optional<std::int64_t> userId, verifiedBy;
};

struct RadTemplate {
    std::int64_t id = 0;
    std::optional<std::int64_t> serviceId;
    std::string name, findings, impression;
};

struct RadImage {
    std::int64_t id = 0, reportId = 0;
    std::string title, filePath, createdAt;
};

class RadiologyService {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open. `location` is
    // where older image files may be found (the profile's picture folders).
    explicit RadiologyService(HealthContext context, DatabaseLocation location = {});

    // Radiology orders of live visits; with no filter those not verified, else that status only.
    std::vector<OrderWorkRow> listRadiologyWorklist(const std::optional<std::string>& status = std::nullopt);
    // At most `limit` rows of that list in its order, those after `after` (from the start when none).
    std::vector<OrderWorkRow> listRadiologyWorklistPage(const std::optional<std::string>& status,
                                                        const std::optional<OrderWorkCursor>& after, std::size_t limit);
    std::int64_t ensureRadReport(std::int64_t orderId);
    std::optional<RadReport> radReportById(std::int64_t reportId);
    void saveRadReport(std::int64_t reportId, std::string_view findings, std::string_view impression,
                       std::optional<std::int64_t> userId);
    void verifyRadReport(std::int64_t reportId, std::optional<std::int64_t> userId);
    std::vector<RadTemplate> listRadReportTemplates(std::int64_t serviceId);
    std::vector<RadImage> listRadImages(std::int64_t reportId);
    // Stores the picked file ("rad_" name, pictures at most 2400 on their longer side) and adds its row.
    std::int64_t attachRadImage(std::int64_t reportId, const std::filesystem::path& picked, std::string_view title);
    // Deletes the row and, when no other row names it, the stored content; an old path on disk is never
    // deleted.
    void deleteRadImage(std::int64_t imageId);
    // The local file of an image, or none (the screens then say kFileUnavailable).
    std::optional<std::filesystem::path> radImageLocalPath(const RadImage& image);
    // The images a printout shows: printable extensions with a local file, the first two by id.
    std::vector<std::filesystem::path> printableRadImages(std::int64_t reportId);

private:
    DataGateway& db() const { return context_.db(); }
    HealthContext context_;
    DatabaseLocation location_;
};

// The worklist's SQL, as the laboratory's (labWorklistSql).
std::string radiologyWorklistSql(bool filtered, bool openOnly);
// The SQL of a page of it, as the laboratory's (labWorklistPageSql).
std::string radiologyWorklistPageSql(bool filtered, bool openOnly, bool after);
// True for a report status an order still waiting on radiology has: pending, reported.
bool radStatusIsOpen(std::string_view status);

}  // namespace tesvar
