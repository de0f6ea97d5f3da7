#pragma once
// How a payer is reached: by hand (the staff exchange forms and replies outside the system), straight to the
// NPHIES platform with the facility's client certificate, or through an intermediary that relays the same
// Bundles under a key header. The gateway hides which; the transport carries one Bundle over verified TLS.
//
// Nothing shows as approved without a real reply: every send logs its "out" row first, a failure raises
// NphiesException and leaves the records as they were, and only a reply Bundle read whole moves a record.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/common/health_context.h"
#include "health/insurance/insurance_records.h"
#include "health/insurance/nphies/fhir_message_builder.h"
#include "health/insurance/nphies/nphies_reply.h"
#include "health/insurance/nphies/nphies_settings.h"

namespace tesvar {

class HttpClient;

// What an operation tells its caller: the new status of the record (or of the check) and a note.
struct GatewayOutcome {
    std::string status;
    std::string note;
    // What the user should look at in a decision that was applied (an approval above what was asked).
    std::optional<std::string> warning;
    bool operator==(const GatewayOutcome&) const = default;
};

// "الموافقة A أعلى من المطلوب B — راجعها مع الشركة".
std::string approvedAboveAskedNote(double approved, double asked);
// A later decision granting items a follow-up claim already claims again: "قرار لاحق يوافق على 230.00 لبنود
// طولب بها في CL10 — راجعها مع الشركة".
std::string claimedAgainText(double granted, const std::string& followUpNo);

// The business operations on one payer's behalf. Made for one operation and dropped after it.
class NphiesGateway {
public:
    virtual ~NphiesGateway() = default;
    virtual GatewayOutcome sendClaim(std::int64_t claimId) = 0;
    // Tests ins.eligibility first.
    virtual GatewayOutcome checkEligibility(const PatientCoverage& coverage, std::string_view serviceDate) = 0;
    // Tests ins.prior_auth first.
    virtual GatewayOutcome sendPriorAuthorization(std::int64_t priorAuthId) = 0;
    // "manual" or "nphies" (direct and intermediary alike): what the reception writes with a check.
    virtual std::string gatewayKind() const = 0;
};

// The payer's side handled by the staff: the records move to "submitted" or "sent" and a manual row is logged.
class ManualGateway : public NphiesGateway {
public:
    explicit ManualGateway(HealthContext context) : context_(std::move(context)) {}
    GatewayOutcome sendClaim(std::int64_t claimId) override;
    GatewayOutcome checkEligibility(const PatientCoverage& coverage, std::string_view serviceDate) override;
    GatewayOutcome sendPriorAuthorization(std::int64_t priorAuthId) override;
    std::string gatewayKind() const override { return "manual"; }

private:
    HealthContext context_;
};

// The limits and trust of one post. In use the defaults hold (the system's roots, 20 s to connect, 60 s
// without a byte, 180 s in all); tests shorten them and trust the authority of their loopback fake.
struct NphiesTransportOptions {
    std::string caFile = {};
    std::chrono::milliseconds connectTimeout{20000};
    std::chrono::seconds stallTimeout{60};
    std::chrono::milliseconds totalTimeout{180000};
    std::shared_ptr<HttpClient> http = {};  // none: a CurlHttpClient for each post
};

// What one exchange needs besides the records: the limits above and the environment the keys come from
// (none: the process environment, read when the exchange starts).
struct NphiesExchangeOptions {
    NphiesTransportOptions transport = {};
    std::optional<EnvironmentMap> environment = std::nullopt;
    RandomBytesSource random = {};
};

// The reply of one post: a JSON Bundle (whatever the HTTP status), with the text it came as.
struct NphiesPostResult {
    int httpStatus = 0;
    std::string body;
    FhirJson bundle;
};

class NphiesTransport {
public:
    virtual ~NphiesTransport() = default;
    // The reply Bundle; NphiesException for settings that are incomplete, a certificate that cannot be
    // loaded, a time-out, no connection, or an answer that is no Bundle (its first 300 characters, or
    // "ردّ فارغ", with the HTTP status).
    virtual NphiesPostResult post(const FhirJson& bundle) = 0;
    FhirJson postBundle(const FhirJson& bundle) { return post(bundle).bundle; }
};

class DirectNphiesTransport : public NphiesTransport {
public:
    explicit DirectNphiesTransport(NphiesSettings settings, NphiesTransportOptions options = {})
        : settings_(std::move(settings)), options_(std::move(options)) {}
    NphiesPostResult post(const FhirJson& bundle) override;

private:
    NphiesSettings settings_;
    NphiesTransportOptions options_;
};

class IntermediaryNphiesTransport : public NphiesTransport {
public:
    explicit IntermediaryNphiesTransport(IntermediarySettings settings, NphiesTransportOptions options = {})
        : settings_(std::move(settings)), options_(std::move(options)) {}
    NphiesPostResult post(const FhirJson& bundle) override;

private:
    IntermediarySettings settings_;
    NphiesTransportOptions options_;
};

// The facility's certificate chain and key, read from their files without following a link, the key
// opened with the password and checked against the certificate. NphiesException "تعذّر تحميل شهادة المنشأة — "
// and the cause otherwise.
struct FacilityCredentials {
    std::string certificatePem;
    std::string keyPem;
};
FacilityCredentials loadFacilityCredentials(const std::string& certPath, const std::string& keyPath,
                                            const std::optional<std::string>& password);

// The text of a reply that is not a Bundle as an error shows it: its first 300 characters, "ردّ فارغ" when
// empty; invalid UTF-8 replaced and control characters left out.
std::string nphiesBodyExcerpt(std::string_view body);
// Remote text made fit for a label: control characters (other than none) removed, ends trimmed.
std::string plainRemoteText(std::string_view text);

// The gateway for the payer's `gateway` text, compared exactly: "nphies" direct, "intermediary" through the
// intermediary, anything else (also "Nphies" or empty) by hand.
std::unique_ptr<NphiesGateway> eligibilityCheckerFor(HealthContext context, const Payer& payer,
                                                     NphiesExchangeOptions options = {});

inline constexpr const char* kNphiesTimeout = "انتهت مهلة الاتصال";
inline constexpr const char* kIntermediaryTimeout = "انتهت مهلة الاتصال بالوسيط";
inline constexpr const char* kNphiesNoConnection = "لا اتصال — ";
inline constexpr const char* kIntermediaryNoConnection = "لا اتصال بالوسيط — ";
inline constexpr const char* kNphiesCertificateUnusable = "تعذّر تحميل شهادة المنشأة — ";
inline constexpr const char* kNphiesEmptyReply = "ردّ فارغ";
inline constexpr const char* kNphiesErrorReply = "ردّ نفيس بخطأ";
inline constexpr const char* kNphiesLateReply = "ردّ متأخر — لم يُطبَّق";
inline constexpr const char* kManualClaimNote = "صُدّرت المطالبة — أدخل ردّ الشركة عند وصوله";
inline constexpr const char* kManualEligibilityNote = "تحقّق من بوابة الشركة ثم سجّل النتيجة";
inline constexpr const char* kCardNotValidNote = "البطاقة غير سارية في هذا التاريخ";
inline constexpr const char* kManualPriorAuthNote = "اطبع النموذج وأرسله للشركة، ثم أدخل رقم الموافقة";
inline constexpr const char* kClaimQueuedNote = "أُرسلت — يُجلب الرد بالاستعلام";
inline constexpr const char* kPriorAuthQueuedNote = "قيد المراجعة لدى الشركة — يُجلب الرد بالاستعلام";

}  // namespace tesvar
