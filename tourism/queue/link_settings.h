#pragma once
// The settings of the links to the official bodies, as the screen «إعدادات الربط» edits them: the Shomoos
// guest register, the daily tourism statistics and the ministry ledger upload, and the Shomoos link test.
//
// The Shomoos password is never shown and never stored in the clear: a typed one is sealed by the settings
// vault, an empty field keeps the stored one. The ministry upload's settings (ntmp.*) are written only while
// the tourism module is on and only by a user with ntmp.manage, through the same checks as the company
// settings screen (dates normalised, the gateway https with a host).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "access/settings/settings_store.h"
#include <vector>

#include "tourism/queue/gov_reporting_service.h"
#include "tourism/queue/gov_senders.h"

namespace tesvar {

class HttpClient;

struct LinkSettingsForm {
    std::string shomoosMode = "demo";
    std::string tourismMode = "demo";
    std::string facilityCode, tourismLicense, userName, serviceUrl;
    std::string password;  // always empty when read; what the user typed
    std::string deadline;
    bool ntmpEnabled = false;
    bool ntmpAuto = true;
    std::string startDate, closedBefore, baseUrl;
};

// The form as the settings hold it.
LinkSettingsForm linkSettingsForm(const SettingsMap& settings);
// The trimmed text as a whole number above 0, else 60.
int linkDeadlineMinutes(std::string_view text);

struct LinkSettingsRights {
    bool tourismModuleOn = false;
    bool mayManageNtmp = false;
};
// The values one save writes. ValidationError for a ministry date or gateway the company settings would
// refuse too. The password is sealed under this device's code.
SettingsMap collectLinkSettings(const LinkSettingsForm& form, const LinkSettingsRights& rights,
                                const std::string& deviceCode);
// Collects and saves in one batch (one audit row per changed key, secrets shown as «(قيمة محمية)»).
void saveLinkSettings(SettingsStore& store, const LinkSettingsForm& form, const LinkSettingsRights& rights);

// The note under the password field: sealed, stored in the clear by an older version, or nothing stored.
std::string storedPasswordNote(const SettingsMap& settings);

// Everything the link test lets a test replace.
struct ShomoosLinkTestOptions {
    std::shared_ptr<HttpClient> http;  // default: a fresh CurlHttpClient
    std::string caFile;                // the tests' authority; empty in use
    std::chrono::milliseconds limit{10000};
};

// The Shomoos link test over the saved settings, in order: mode off, demo, missing settings, a password
// sealed on another device, the address, then one GET without credentials. Never throws, never marks
// anything sent.
GovSendResult testShomoosLink(const HotelSettings& settings, const ShomoosLinkTestOptions& options = {});

// The counts line of one body: (label, count, tone) in order; the demo count stands apart.
struct LinkCountChip {
    std::string text;
    std::string tone;  // "pending", "failed", "sent", "demo", "late"
};
// None when the counts do not hold the target.
std::vector<LinkCountChip> linkCountChips(const GovQueueCounts& counts, const std::string& target);

// The state of «إعدادات الربط», without any window: the form, the counts and the link test's outcome.
class LinkSettingsState {
public:
    using Permission = std::function<bool(std::string_view)>;
    LinkSettingsState(SettingsStore& store, Permission may, bool tourismModuleOn, ShomoosLinkTestOptions testOptions = {});

    SettingsStore& store() { return store_; }
    SettingsMap settings() const;
    bool tourismModuleOn() const { return rights_.tourismModuleOn; }
    bool may(std::string_view key) const { return may_ && may_(key); }
    const LinkSettingsRights& rights() const { return rights_; }

    // ---- On a worker ----
    // None when no database is open or the counts cannot be read.
    std::optional<GovQueueCounts> loadGovQueueCounts();
    void save(const LinkSettingsForm& form);
    GovSendResult runLinkTest();

    // ---- On the UI thread ----
    LinkSettingsForm form;
    std::optional<GovQueueCounts> counts;
    bool testing = false;
    std::optional<GovSendResult> testResult;

private:
    SettingsStore& store_;
    Permission may_;
    LinkSettingsRights rights_;
    ShomoosLinkTestOptions testOptions_;
};

inline constexpr const char* kTourismModuleOff = "وحدة الرصد السياحي متوقفة — شغّلها من إعدادات الشركة";
inline constexpr const char* kShomoosOtherDevicePassword = "كلمة المرور حُفظت على جهاز آخر — أعد إدخالها هنا";

}  // namespace tesvar
