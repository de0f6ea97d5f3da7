#pragma once
// The clinic dashboard's figures of one day, its groups of tiles by right, and what it shows after a load.
// No widgets.
//
// Every clinic figure counts clinic visits only: not cancelled, and not of the inpatient, physiotherapy or
// surgery types, which have their own screens. The money figures count bills whatever their visit's type.
//
// A failed load never passes for a quiet day: the last figures stay on screen with the reason and a way to
// load again, and before a first success the reason is shown alone.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class DataGateway;

// The visit types kept out of every clinic figure, as an SQL list.
inline constexpr std::string_view kClinicExcludedVisitTypes = "('inpatient', 'physio', 'surgery')";

inline constexpr std::string_view kClinicDashboardLoadFailed = "تعذّر تحميل لوحة العيادة: ";

struct ClinicDoctorOfDay {
    std::string name;
    std::int64_t visits = 0, waiting = 0, done = 0;
    bool operator==(const ClinicDoctorOfDay&) const = default;
};

struct ClinicTrendDay {
    std::string day;  // "yyyy-MM-dd"
    std::int64_t visits = 0;
    bool operator==(const ClinicTrendDay&) const = default;
};

struct ClinicDashboardData {
    std::map<std::string, double> figures;  // a key not computed reads as 0
    std::vector<ClinicDoctorOfDay> doctors;  // most visits first
    std::vector<ClinicTrendDay> trend;       // seven days, oldest first
    double figure(std::string_view key) const;
};

// The number of statements one load sends: 12, and 13 with a doctor.
int clinicDashboardStatementCount(bool withDoctor);

// The figures of the date D ("yyyy-MM-dd") and, with a doctor, that doctor's own. Any failing query fails
// the whole load with its exception.
ClinicDashboardData computeClinicDashboard(DataGateway& db, std::string_view date,
                                           std::optional<std::int64_t> doctorId = std::nullopt);

// ----- the view's layout, without widgets

// Columns of a tile grid: as many 220-pixel widths as fit, at least 1 and at most 6.
int clinicDashboardColumns(int availableWidth);
// A bar of the seven-day chart: visits × 96 / max(M, 1) + 4 pixels, M the largest count of the week.
double clinicWeekBarHeight(std::int64_t visits, std::int64_t largest);
// The doctors card and the week chart sit side by side above 820 pixels.
bool clinicDashboardSideBySide(int availableWidth);

enum class ClinicTileValue { count, amount, number, newFollowEmergency };

struct ClinicTile {
    std::string label;
    std::string figureKey;
    ClinicTileValue kind = ClinicTileValue::count;
    std::string colour;  // a name of the kit's palette: "clinic", "orange", "green", …
    // The page the tile opens as "section/page" ("العيادات/الاستقبال"); empty: no action and no chevron.
    std::string opens;
    bool operator==(const ClinicTile&) const = default;
};

struct ClinicTileGroup {
    std::string title;
    std::vector<ClinicTile> tiles;
};

struct ClinicDashboardAccess {
    std::function<bool(std::string_view)> hasPermission;
    bool insuranceModuleOn = false;
    bool myList = false;  // the signed-in user is one of the clinic's doctors
};

// The rights that show the clinic panel on the home tab (any one of them).
const std::vector<std::string_view>& clinicDashboardRights();
bool clinicDashboardVisible(const std::function<bool(std::string_view)>& hasPermission);
// The groups in order, each with the tiles the rights allow; a group without tiles is left out.
std::vector<ClinicTileGroup> clinicDashboardGroups(const ClinicDashboardAccess& access);
// The doctors card and the week chart are shown to the reception, the appointments desk and reports.
bool clinicDashboardShowsDoctorsAndWeek(const std::function<bool(std::string_view)>& hasPermission);
// A tile's value: counts whole, amounts with formatAmount, the patients total trimmed, and the three visit
// types joined by " / ".
std::string clinicTileValueText(const ClinicTile& tile, const ClinicDashboardData& data);

// What the dashboard shows after its loads: the last figures that loaded (none before the first), whether
// the doctor's own group is shown, and the reason of the last failure (empty after a success).
class ClinicDashboardState {
public:
    const std::optional<ClinicDashboardData>& data() const { return data_; }
    bool myList() const { return myList_; }
    const std::string& errorText() const { return error_; }
    bool loading() const { return !data_ && error_.empty(); }

    void loaded(ClinicDashboardData data, bool doctorFound);
    // Keeps the last figures and the doctor view; the text is kClinicDashboardLoadFailed and the reason.
    void failed(std::string_view reason);

private:
    std::optional<ClinicDashboardData> data_;
    bool myList_ = false;
    std::string error_;
};

}  // namespace tesvar
