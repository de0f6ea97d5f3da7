#pragma once
// What the front desk hands to the official bodies by hand while no live link exists: the Shomoos queue,
// the register of in-house guests and the month's tourism statistics, as workbooks or CSV. These files hold
// national ids, birth dates and mobiles: their contents stay exactly as stored (a "+966…" mobile is never
// escaped or turned into a number; every workbook cell is a text), they are written readable by the user
// alone, and every export leaves an audit row with its kind and row count, never a guest's data.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hotel/common/hotel_context.h"
#include "database/gateway/sql_value.h"
#include "tourism/queue/gov_reporting_service.h"
#include "tourism/queue/gov_senders.h"

namespace tesvar {

class DataGateway;

using GuestRegisterRow = std::vector<std::string>;  // 17 cells

// The labels of the queue's codes; a code without a label comes back unchanged.
std::string govTargetLabel(std::string_view target);
std::string govEventLabel(std::string_view event);
std::string govIdTypeLabel(std::string_view idType);
// The status of a stored row as the lists and files show it: a failed row reads «تعذّر» (it is retried),
// a row a demo sender accepted «فُحص تجريبياً — لم يُرسل».
std::string govRowStatusLabel(std::string_view status, std::string_view ref);

// The 17 column titles of the guest register.
const std::vector<std::string>& guestRegisterTitles();
// The first 15 cells of a guest register row.
std::vector<std::string> guestPayloadCells(const GovPayload& payload);

// A text wrapped in double quotes (inner quotes doubled) when it holds a quote, a comma, CR or LF; one a
// spreadsheet would read as a formula gets an apostrophe in front first (spreadsheetSafeText), a signed
// number such as a mobile "+966…" stays as it is.
std::string csvCell(std::string_view text);
// Byte-order mark, the titles, then the rows, every line ended by CR LF; UTF-8.
std::string guestRowsCsv(const std::vector<GuestRegisterRow>& rows);

class ShomoosExport {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit ShomoosExport(std::shared_ptr<DataGateway> gateway);
    // The Shomoos rows of the queue, oldest first, with their state and reference or reason.
    std::vector<GuestRegisterRow> shomoosQueueRows(const std::optional<std::string>& status = std::nullopt);
    // Every person of every in-house stay by room, each companion right after its main guest; the last
    // column names the first check the person fails.
    std::vector<GuestRegisterRow> inHouseGuestRows();

private:
    std::shared_ptr<DataGateway> gateway_;
};

// The xlsx bytes of one right-to-left sheet: the bold title row, the bold column titles, then the rows, every
// cell a text. Throws DbException "تعذّر حفظ الملف" when the writer fails.
std::string textWorkbookBytes(const std::string& title, const std::vector<std::string>& headers,
                              const std::vector<std::vector<std::string>>& rows);

// The export menu's keys.
inline constexpr const char* kExportQueue = "queue";
inline constexpr const char* kExportInHouse = "inhouse";
inline constexpr const char* kExportInHouseCsv = "inhouse_csv";
inline constexpr const char* kExportTourism = "tourism";

// One prepared export: the suggested file name, the bytes and the rows they hold.
struct OfficialBodiesFile {
    std::string suggestedName;
    std::string bytes;
    std::int64_t rows = 0;
    std::string kind;  // the audit's name of the file
};
// Builds the file of a menu key over the open gateway. `statusFilter` is the screen's status filter (the
// queue export ignores the target filter). DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
OfficialBodiesFile buildOfficialBodiesFile(std::shared_ptr<DataGateway> gateway, std::string_view key,
                                           const std::optional<std::string>& statusFilter, const HotelClock& clock);
// The audit row of a saved export (entity htl_gov_queue; details: kind and row count).
void auditOfficialBodiesExport(const OfficialBodiesFile& file) noexcept;

// «شموس: …» of a mode and whether it is shown in orange (only the exact "demo").
std::string shomoosModeChipText(std::string_view mode);
// Whether a body runs in demo mode (its reports are checked locally and never sent).
bool anyBodyInDemo(const HotelSettings& settings);

// The toast of «إرسال المعلّق».
struct GovRunToast {
    std::string text;
    bool error = false;
};
GovRunToast govRunToast(const GovDrainResult& result);

// The state of the official bodies screen, without any window: the rows shown and the two filters. Loads,
// runs, retries and exports are called on a worker and return values.
class OfficialBodiesState {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    OfficialBodiesState(std::shared_ptr<DataGateway> gateway, HotelSettings settings, HotelClock clock = {});

    const HotelSettings& settings() const { return settings_; }
    std::string mode() const;  // hotel.shomoos_mode, "demo" when absent

    // ---- On a worker ----
    Rows reload(const std::optional<std::string>& status, const std::optional<std::string>& target);
    GovDrainResult drain();
    void retry(std::int64_t rowId);
    OfficialBodiesFile exportFile(std::string_view key, const std::optional<std::string>& status);

    // ---- On the UI thread ----
    Rows rows;
    std::optional<std::string> statusFilter, targetFilter;
    bool loaded = false;
    bool busy = false;

private:
    GovReportingService service() const;
    std::shared_ptr<DataGateway> gateway_;
    HotelSettings settings_;
    HotelClock clock_;
};

inline constexpr const char* kGovDemoBanner =
    "وضع تجريبي: البلاغات تُفحص محلياً ولا تُرسل إلى الجهات الرسمية — اضبط الربط المباشر أو صدّر البيانات";
inline constexpr const char* kGovRunBusy = "جارٍ الإرسال في الخلفية";

}  // namespace tesvar
