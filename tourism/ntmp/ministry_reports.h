#pragma once
// The Ministry of Tourism's financial reports of a facility: the ministry computes them from the ledger
// lines the facility uploaded; the screen asks for one over a period and shows the answer, whatever its
// shape, as an indented list of labelled values.
//
// The facility secret is sealed with this device's own vault key, which never enters the company file, so a
// card bound to another device cannot be opened here. A user with ntmp.manage on another device is asked for
// the facility secret for that one request (kept in memory, never stored); anyone else is told which device
// asks for the reports.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/settings/settings_store.h"
#include "database/gateway/sql_value.h"
#include "tourism/ntmp/ntmp_client.h"

namespace tesvar {

class DataGateway;

struct ReportRow {
    int depth = 0;
    std::string label;
    std::string value;  // empty for a heading row
    bool operator==(const ReportRow&) const = default;
};

inline constexpr NtmpReport kNtmpReports[] = {NtmpReport::profitAndLoss, NtmpReport::kpis, NtmpReport::score};
std::string ntmpReportSegment(NtmpReport report);
std::string ntmpReportTitle(NtmpReport report);

inline constexpr std::string_view kReportTooDeep = "ردّ الوزارة متداخل أكثر من المسموح — لم يُعرض";
// The answer's rows in document order; a body that is no JSON is one row holding its trimmed text, one nested
// beyond the shared limit of outside answers one row saying so.
std::vector<ReportRow> flattenReportJson(const std::optional<std::string>& body);
// "totalRoomRevenue" → "Total Room Revenue", "total_room_revenue" → "Total room revenue".
std::string readableReportName(std::string_view name);

struct MinistryReportCard {
    std::int64_t branchId = 0;
    std::string label;  // branch name (or «المنشأة»), " · " and the licence
};

// What «عرض» needs before it asks the ministry.
enum class ReportFacilityNeed { ready, askSecret, failed };
struct ReportFacility {
    ReportFacilityNeed need = ReportFacilityNeed::failed;
    std::optional<NtmpFacility> card;
    std::string message;  // the failure's text (a pattern's arguments already in)
};

class MinistryReportsState {
public:
    using Permission = std::function<bool(std::string_view)>;
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    MinistryReportsState(std::shared_ptr<DataGateway> gateway, SettingsMap settings, Permission may,
                         NtmpClientOptions options = {});

    bool mayManage() const;

    // ---- On a worker ----
    std::vector<MinistryReportCard> loadCards();
    // Which card «عرض» uses for the branch, and whether the manager must type the secret first.
    ReportFacility facilityFor(std::int64_t branchId);
    // The secret a manager typed is used for this request only. A typed secret is refused for a user
    // without ntmp.manage.
    NtmpCallResult fetch(std::int64_t branchId, NtmpReport report, const std::string& from, const std::string& to,
                         const std::optional<std::string>& typedSecret = std::nullopt);

    // ---- On the UI thread ----
    std::vector<MinistryReportCard> cards;
    std::int64_t selectedBranch = 0;
    std::string from, to;
    NtmpReport report = NtmpReport::profitAndLoss;
    bool busy = false;
    bool loaded = false;
    std::optional<NtmpCallResult> result;
    // Applies a finished load: the first card's branch becomes the selection.
    void applyCards(std::vector<MinistryReportCard> loadedCards);

    NtmpClient& client() { return *client_; }

private:
    Permission may_;
    std::shared_ptr<NtmpClient> client_;
};

// A failure shown as a result, with its message.
NtmpCallResult failedReport(const std::string& message);

inline constexpr const char* kReportNoCard = "لا بطاقةَ منشأةٍ لهذا الفرع — أدخلها في «الرفع المالي لوزارة السياحة»";
inline constexpr const char* kReportCardIncomplete = "بطاقةُ المنشأة ناقصةٌ أو موقوفة";
inline constexpr const char* kReportSealedPattern = "سرُّ المنشأة مختومٌ بجهاز الرفع {} — تُطلب التقاريرُ منه";
inline constexpr const char* kReportEmpty = "ردّت الوزارة بتقريرٍ فارغ لهذه الفترة";

}  // namespace tesvar
