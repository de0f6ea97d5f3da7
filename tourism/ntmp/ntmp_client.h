#pragma once
// The one client of the Ministry of Tourism's financial ledger platform, and the reader of the branches'
// facility cards.
//
// The facility secret goes to the ministry only: the base address must be https with a host (loopback
// included; tests reach their fake over https with a test authority), the peer's certificate and host name
// are always checked, no redirect is followed, and the facility id travels percent-encoded as one path
// segment. Nothing of a token request or its answer is stored or logged; a token lives only in this
// instance's cache, on a steady clock.
//
// One device uploads for each facility: a card bound to another device reads with empty credentials here.
// The secret is sealed with the settings vault, so a card copied to another machine reads with no secret.
//
// Calls are synchronous (screens run them on a worker). One instance may be used from several threads: the
// token cache and the last token error are guarded by one mutex.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "access/settings/settings_store.h"
#include "core/net/http_client.h"
#include "database/gateway/sql_statement.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;
class SecretStore;
class SettingsVault;

// The ministry's gateway when ntmp.base_url is empty.
inline constexpr const char* kNtmpDefaultBaseUrl = "https://api.tourism.gov.sa";

inline constexpr const char* kNtmpTokenPath = "/api/facility-portal/developer/ntmp/token";
inline constexpr const char* kNtmpSubmitPath = "/api/ntmp/financial-transaction/submit-general-ledger/";
inline constexpr const char* kNtmpModeHeader = "X-Ntmp-Submission-Mode";

struct NtmpFacility {
    std::int64_t id = 0;
    std::int64_t branchId = 0;
    std::string licenseNo;
    std::string facilityId;      // cleaned
    std::string facilitySecret;  // opened and cleaned; empty when foreign or sealed elsewhere
    std::string deviceId;
    bool isActive = false;
    bool testPassed = false;
    bool isUsable() const { return isActive && !facilityId.empty() && !facilitySecret.empty(); }
};

// The ministry's financial reports, in the order they are offered.
enum class NtmpReport { profitAndLoss, kpis, score };

struct NtmpCallResult {
    bool ok = false;
    bool duplicate = false;
    bool requiresTest = false;
    std::string requestId;
    std::optional<std::chrono::seconds> retryAfter;
    std::string message;
    std::optional<std::string> statusText;
    std::optional<std::string> body;
};

struct NtmpTokenError {
    std::optional<std::chrono::seconds> retryAfter;
    std::string message;
};

struct NtmpReadiness {
    bool ok = false;
    std::string message;
};

// Everything a test replaces. In use every member keeps its default.
struct NtmpClientOptions {
    std::shared_ptr<HttpClient> http;  // default: a CurlHttpClient
    std::string caFile;                // trusted authorities instead of the system store (tests only)
    std::function<std::chrono::steady_clock::time_point()> steadyNow;    // token lifetimes
    std::function<std::chrono::system_clock::time_point()> systemNow;   // Retry-After dates
    std::chrono::milliseconds tokenTimeout{30000};
    std::chrono::milliseconds requestTimeout{60000};
    // Whether a host name resolves; default resolveHostWithin(host, 5 s).
    std::function<bool(const std::string& host)> resolves;
    // Where the vault's key lives; default this device's secret store. Another store is another machine.
    SecretStore* secretStore = nullptr;
};

class NtmpClient {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    NtmpClient(std::shared_ptr<DataGateway> gateway, SettingsMap settings, NtmpClientOptions options = {});

    DataGateway& gateway() const { return *gateway_; }
    const SettingsMap& settings() const { return settings_; }
    // normalizeDeviceCode of device.code; empty when this device has no code.
    std::string deviceCode() const;

    // ntmp.base_url (trimmed) or the default, without trailing "/".
    std::string ntmpBaseUrl() const;

    std::optional<NtmpFacility> facilityForBranch(std::int64_t branchId);
    // The card the financial reports are asked with. A card bound to another device carries no secret here:
    // the vault's key never leaves its device. When `typedSecret` is given (a manager typed the facility
    // secret for this one request) such a card comes back with its stored facility id and that secret, kept
    // in memory only; otherwise the card is returned as facilityForBranch reads it.
    std::optional<NtmpFacility> facilityForReports(std::int64_t branchId,
                                                   const std::optional<std::string>& typedSecret = std::nullopt);
    // Whether the card is usable only from the device it is bound to (active, bound elsewhere, no secret).
    static bool isBoundElsewhere(const NtmpFacility& card, const std::string& thisDevice);
    // One of the ministry's financial reports over a period; never throws for transport failures, time
    // limits or refusals (defined with the reports, ministry_reports.cpp).
    NtmpCallResult fetchNtmpReport(const NtmpFacility& facility, NtmpReport report, const std::string& from,
                                   const std::string& to);
    NtmpReadiness checkFacilityReady(std::int64_t branchId);

    // Cached or fresh token; none when the facility is unusable or the ministry refused. HttpError (no
    // connection, time limit, refused address) reaches the caller.
    std::optional<std::string> getFacilityToken(const NtmpFacility& facility);
    // Authorised request with one re-authentication on 401; none when no token came.
    std::optional<HttpResponse> ntmpRequest(const NtmpFacility& facility, const std::string& method,
                                            const std::string& path,
                                            const std::vector<std::pair<std::string, std::string>>& headers = {},
                                            const std::optional<nlohmann::ordered_json>& body = std::nullopt);
    // Never throws for transport failures, time limits, refusals or server faults.
    NtmpCallResult submitLedgerBatch(const NtmpFacility& facility, const nlohmann::ordered_json& body, bool test = false);
    NtmpCallResult tokenFailureResult() const;

    std::optional<NtmpTokenError> lastTokenError() const;
    std::optional<int> lastTokenStatus() const;
    void clearTokenCache();
    std::size_t cachedTokenCount() const;
    // The moment the facility's token stops being used, when one is cached.
    std::optional<std::chrono::steady_clock::time_point> tokenExpiry(const std::string& facilityId) const;

    // Whether the gateway's host resolves (never on the UI thread: it may wait up to 5 seconds).
    bool canReachNtmpGateway() const;

    NtmpFacility recoverFacilityCredentials(const NtmpFacility& facility);
    Rows sameLicenceCards(const std::string& licenceNo, std::int64_t excludedCardId);
    SqlStatement copyCredentialsStatement(const Row& source, std::int64_t targetCardId) const;
    std::map<std::int64_t, std::string> effectiveAccountNumbers();
    Rows listNtmpFacilities();
    std::map<std::int64_t, std::string> loadOwnMappings();

    // Writes the branch's card and shares the licence's credentials with its sibling cards, all in one
    // transaction. ValidationError "لا رمز لهذا الجهاز — أعد تشغيل البرنامج ليُولَّد" when a secret is given
    // while this device has no code (nothing is written).
    void saveFacilityCard(std::int64_t branchId, const std::string& facilityId, const std::string& secret,
                          const std::string& licenceNo);

    // The address of a path, facility id segments already encoded by the caller.
    std::string addressOf(const std::string& path) const;

private:
    HttpResponse sendChecked(HttpRequest request) const;
    std::string openSecret(const std::string& sealed) const;
    SettingsVault vault() const;

    std::shared_ptr<DataGateway> gateway_;
    SettingsMap settings_;
    NtmpClientOptions options_;
    mutable std::mutex mutex_;  // guards the three fields below
    std::map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point>> tokenCache_;
    std::optional<NtmpTokenError> lastTokenError_;
    std::optional<int> lastTokenStatus_;
};

std::unique_ptr<NtmpClient> initNtmpClient(std::shared_ptr<DataGateway> gateway, SettingsMap settings,
                                           NtmpClientOptions options = {});

// ---- Texts and replies (pure) ----

// Drops every white-space character and the invisible format characters a copy and paste brings along.
std::string cleanNtmpText(std::string_view text);
std::string cleanNtmpValue(const Value& value);  // null gives ""
// Every byte outside A–Z a–z 0–9 - . _ ~ as %XX, so the text stays one path segment.
std::string percentEncodeSegment(std::string_view text);

nlohmann::ordered_json ledgerBatchBody(nlohmann::ordered_json lines);
std::string replyErrorText(std::string_view body);
std::string submitErrorMessage(const HttpResponse& reply);
std::string tokenErrorMessage(const HttpResponse& reply);
bool isDuplicateReply(std::string_view body);
bool requiresPriorTest(std::string_view body);
// The value of a header field, names compared without letter case.
std::optional<std::string> replyHeader(const HttpResponse& reply, std::string_view name);
std::string replyRequestId(const HttpResponse& reply);
// Seconds clamped to 1..3600, or an HTTP date (IMF-fixdate, RFC 850, asctime; UTC) as the time until then:
// zero when past, at most 3600 seconds. None when absent or unreadable.
std::optional<std::chrono::seconds> replyRetryAfter(const HttpResponse& reply,
                                                    std::chrono::system_clock::time_point now);
// An HTTP date as seconds since the epoch; none when it is none of the three forms.
std::optional<std::int64_t> parseHttpDate(std::string_view text);
// The reply body as valid UTF-8, converted from the charset its Content-Type names when that is another one;
// a byte that reads as no character becomes U+FFFD. `clean`, when given, tells whether none did.
std::string decodedReplyBody(const HttpResponse& reply, bool* clean = nullptr);

inline constexpr const char* kNtmpNoDeviceCode = "لا رمز لهذا الجهاز — أعد تشغيل البرنامج ليُولَّد";
inline constexpr const char* kNtmpUnreachable = "تعذّر الوصول إلى الوزارة";
inline constexpr const char* kNtmpTimedOut = "انتهت المهلة دون ردّ";

}  // namespace tesvar
