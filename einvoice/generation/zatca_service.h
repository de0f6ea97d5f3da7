#pragma once
// The e-invoicing service of one device: its link with the tax authority (the credential row of
// zatca_certs, read through one loader and a short-lived cache), and the generation of each sales document
// into the device's chain of counters and hashes (zatca_docs).
//
// Each device has its own link and its own chain. A doubled or skipped counter, or two documents naming
// the same previous hash, makes the authority refuse the device's invoices, so generation draws the next
// link under a process-wide lock of the chain and inside one database transaction (on a file BEGIN
// IMMEDIATE, which also keeps other programs on the same file out).
//
// Built per use from a gateway, the settings and the device secret store; what outlives a call (the cache,
// the generation counter, the chain locks) is process-wide.
#include <atomic>
#include <chrono>
#include <filesystem>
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

#include "access/settings/settings_store.h"
#include "database/gateway/data_gateway.h"
#include "trade/documents/einvoicing_policy.h"

namespace tesvar {

class SecretStore;

// Column name → the row's value (text or none), with the three secrets opened to plain text. Empty: this
// device has no usable credentials.
using ZatcaCredentials = std::map<std::string, std::optional<std::string>, std::less<>>;

// The certificate documents are signed and sent with: production_cert when it is not empty, else
// compliance_cert; empty when neither is set. A column that is NULL and one that holds '' are the same.
std::string certificateInUse(const ZatcaCredentials& credentials);

// The value of a column, none and '' alike as "".
std::string credentialText(const ZatcaCredentials& credentials, std::string_view column);

// Changed by the credential save of the onboarding, once before it writes and once after (also when the
// write fails); a cache entry of another generation is never used.
std::int64_t credentialsGeneration();
void bumpCredentialsGeneration();

using ZatcaClock = std::function<std::chrono::steady_clock::time_point()>;

// One mutex per device chain (the device code; "" for a device without one), for the whole process.
// Tests that play two programs on one file give each its own registry.
class ZatcaChainLocks {
public:
    static ZatcaChainLocks& shared();
    std::mutex& lockFor(std::string_view deviceCode);

private:
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> locks_;
};

// The text generation refuses with in phase 2 on a device without a code.
inline constexpr const char* kPhaseTwoNeedsDeviceCode =
    "المرحلة الثانية من الفوترة الإلكترونية تحتاج رمز جهاز — راجع إعدادات الجهاز";

// What a cell of zatca_docs holds after a generation, by column.
using ZatcaDocRow = std::map<std::string, Value, std::less<>>;

struct ZatcaChainLink {
    std::int64_t icv = 0;
    std::string invoiceHash;
};


// True when the stored QR carries the hash, the signature and the public key (tags 6, 7 and 8).
bool qrHasSignatureTags(std::string_view qrText);

class HttpClient;

struct ZatcaReadiness {
    bool ok = false;
    std::string message;
};

// The outcome of one exchange with the authority.
struct ZatcaSubmitResult {
    bool ok = false;
    std::string status;                  // accepted, reported_with_warnings, rejected, failed, not_ready, no_production_cert
    std::optional<std::string> code;     // the HTTP status as text; none without an answer
    std::optional<std::string> message;  // the answer, its readable headline, or the error's text
};

// The gateway base of the environment in the setting zatca.environment (default "production"). With an
// origin ("scheme://host:port") the environment's path is put under it instead of the authority's host.
std::string zatcaBaseUrl(const SettingsMap& settings, std::string_view origin = {});
// The authority's gateway host, named in the text for a request that never reached it.
inline constexpr const char* kZatcaGatewayHost = "gw-fatoora.zatca.gov.sa";

struct HttpResponse;

// The checks of the onboarding: one line per check that did not pass (or one line why they could not
// start), and the two counts.
struct ComplianceCheckResult {
    std::vector<std::string> lines;
    int failed = 0;
    int passed = 0;
};

// What a credential save sets; a member left empty keeps (or, after a new key or environment, voids) the
// stored value.
struct ZatcaCredentialUpdate {
    std::optional<std::string> complianceCert;
    std::optional<std::string> complianceSecret;
    std::optional<std::string> csr;
    std::optional<std::string> environment;
    std::optional<std::string> privateKey;
    std::optional<std::string> productionCert;
    std::optional<std::string> productionSecret;
    std::optional<std::string> requestId;
};

// The right every onboarding call and credential save needs.
inline constexpr const char* kZatcaManageRight = "zatca.manage";
inline constexpr const char* kZatcaManageRefused = "لا تملك صلاحية إعداد الفوترة الإلكترونية";
// The recovery file of a production certificate the file could not store (in the application folder).
inline constexpr const char* kProductionRecoveryFile = "zatca-production-recovery.json";

class ZatcaService {
public:
    struct Options {
        SecretStore* secretStore = nullptr;  // the device secret store when none
        ZatcaClock clock;                    // steady_clock::now when empty
        ZatcaChainLocks* chainLocks = nullptr;  // the process-wide registry when none
        HttpClient* http = nullptr;          // a libcurl client when none
        std::string baseUrl;                 // zatcaBaseUrl of the settings when empty
        std::chrono::milliseconds sendLimit{40000};
        std::string gatewayOrigin;           // the authority's host when empty (tests: the fake on 127.0.0.1)
        // Waits before a repeated onboarding post (2 s, then 4 s); a real sleep when empty.
        std::function<void(std::chrono::milliseconds)> wait;
        // The signed-in user's rights; without it every onboarding call is refused.
        std::function<bool(std::string_view)> hasPermission;
        // Where a production certificate that could not be stored is kept until the next load stores it;
        // the application folder when empty.
        std::filesystem::path recoveryFolder;
    };

    ZatcaService(std::shared_ptr<DataGateway> gateway, SettingsMap settings);
    ZatcaService(std::shared_ptr<DataGateway> gateway, SettingsMap settings, Options options);

    // normalizeDeviceCode of the setting device.code; "" when unset.
    const std::string& deviceCode() const noexcept { return deviceCode_; }

    // The credential map, from the cache when its entry is of this gateway, this device code and this
    // generation, and at most 120 seconds old. An empty map is never cached.
    ZatcaCredentials loadZatcaCredentials();
    // The row itself, never cached: this device's row, else an unclaimed one it claims.
    ZatcaCredentials loadZatcaCredentialRow();
    // True when the link in the file belongs to another device (an unclaimed row never counts).
    bool isLinkOfAnotherDevice();
    // The claimed owner, this device first; "" when no row is claimed.
    std::string zatcaLinkOwnerDevice();

    // The last (ICV, invoice hash) of this device's chain; (0, initial hash) for an empty chain.
    ZatcaChainLink lastZatcaChainLink();
    // Generates the invoice's document into the chain and stores it as the invoice's one zatca_docs row
    // (status "ready"); an earlier row is kept in zatca_doc_versions. Throws ValidationError in phase 2
    // without a device code and for a document the text cannot be written for, DbException for the file.
    ZatcaDocRow generateZatcaDocument(std::int64_t invoiceId);
    // True when the stored text carries the certificate in use (or when there is none to compare with).
    bool isSignedWithCurrentCertificate(std::string_view xml);

    // The first missing piece of the link, in order: VAT number, national address, another device's link,
    // request, key, certificate, a certificate that reads.
    ZatcaReadiness checkZatcaReadiness();
    // The one way the system submits: "in_flight" at once while a submission of the same invoice runs
    // anywhere in the process, "other_device" for an invoice of another device's chain; otherwise
    // submitZatcaDocument.
    ZatcaSubmitResult submitZatcaOnce(std::int64_t invoiceId);
    // True when the invoice belongs to this device's chain: its document's egs, else the device that issued
    // it; every invoice for a device without a code.
    bool isInvoiceOfThisDevice(std::int64_t invoiceId, const std::optional<Rows>& docRows = std::nullopt);
    bool isInvoiceIssuedHere(std::int64_t invoiceId);
    // Sends the invoice's document (generated first when it has none) for clearance (standard) or reporting
    // (simplified) and stores the answer in its row.
    ZatcaSubmitResult submitZatcaDocument(std::int64_t invoiceId);

    // ---- onboarding (each call needs the right zatca.manage) ----

    // The compliance certificate for the stored request, against the OTP of the authority's portal.
    ZatcaSubmitResult requestComplianceCsid(std::string_view otp);
    // The production certificate against the compliance request id, once the checks have passed.
    ZatcaSubmitResult requestProductionCsid();
    // One sample of every declared invoice type, signed with the compliance certificate, on a throw-away
    // chain that starts at the initial hash and never touches the device's.
    ComplianceCheckResult runComplianceChecks(const std::function<void(int done, int total)>& progress = {});
    // The one writer of the device's credential row: the three secrets always sealed for this device; a new
    // key or environment voids the certificates. Raises the error of the write.
    void saveZatcaCredentials(const ZatcaCredentialUpdate& update);
    // At most three posts: an empty refusal is posted again after 2 s and 4 s; 200 and 201 at once.
    HttpResponse postGatewayJson(const std::string& url, const std::string& body,
                                 const std::vector<std::pair<std::string, std::string>>& headers);
    // Stores a production certificate left in the recovery file by an earlier failed save; true when one
    // was stored (the file is then removed).
    bool retryProductionRecovery();
    // The gateway base of this service's calls.
    std::string gatewayBase() const;

private:
    void requireManageRight() const;
    HttpClient& http(std::unique_ptr<HttpClient>& owned) const;

    ZatcaDocRow generateInTransaction(std::int64_t invoiceId, const ZatcaCredentials& credentials);

    void storeAnswer(std::int64_t invoiceId, const std::string& status, int code, const std::string& body);

    std::shared_ptr<DataGateway> gateway_;
    SettingsMap settings_;
    Options options_;
    std::string deviceCode_;
};

}  // namespace tesvar
