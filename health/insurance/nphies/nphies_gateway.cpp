/*
 * Carries out claim, eligibility and prior-authorization operations for payers handled by hand,
 * and provides the HTTPS transports for the electronic ones. eligibilityCheckerFor picks the
 * gateway from the payer's record. Each transport first checks its settings, then fills a
 * PostRoute with what is particular to its link and hands it to postThrough, which sends the
 * Bundle and turns HTTP errors into NphiesException. The direct link also loads the facility's
 * certificate and key before anything is sent. Text from a reply that is not a Bundle passes
 * through nphiesBodyExcerpt before it enters an error message.
 */
#include "health/insurance/nphies/nphies_gateway.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/errors/errors.h"
#include "core/format/untrusted_text.h"
#include "core/net/http_client.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/nphies/nphies_service.h"
#include "health/insurance/nphies/nphies_text.h"

namespace tesvar {

namespace {

// A PEM file of the facility, read whole through a descriptor that refuses a link; small files only.
std::string readPemFile(const std::string& path, const char* what) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; links in
    // the directories above it are still followed. O_CLOEXEC keeps the descriptor out of programs
    // started by this process.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw NphiesException(std::string(kNphiesCertificateUnusable) + what + ": " + std::strerror(errno));
    std::string text;
    struct stat info {};
    // The test is made on the open descriptor, not the path, so it concerns the very file that is
    // read below. A file of exactly 1 MiB still passes.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 1024 * 1024) {
        ::close(fd);
        throw NphiesException(std::string(kNphiesCertificateUnusable) + what + ": ليس ملفاً عادياً");
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any byte arrives; that is no end of file, so the
        // read is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// Takes the newest entry of OpenSSL's error queue for this thread and empties the queue, so that a
// later failure does not report an old cause.
std::string lastOpenSslError() {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) return "unknown error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Hands OpenSSL the password of an encrypted key. Passing this callback also keeps OpenSSL from
// its default of asking on the terminal. The user pointer must be the optional string given to
// PEM_read_bio_PrivateKey. The result is the number of bytes copied, at most the buffer's size,
// and no terminator is added.
int passwordCallback(char* buffer, int size, int, void* user) {
    const auto* password = static_cast<const std::optional<std::string>*>(user);
    if (!password->has_value()) return 0;
    const int n = static_cast<int>(std::min<std::size_t>((*password)->size(), static_cast<std::size_t>(size)));
    std::memcpy(buffer, (*password)->data(), static_cast<std::size_t>(n));
    return n;
}

// Expects the first byte of a character in valid UTF-8: 0xD8, which opens many Arabic letters,
// gives 2 and 0xE2 gives 3. A continuation byte would wrongly count as 4, so the caller must step
// by whole characters.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    return 4;
}

// Holds what differs between the two links. The two text pointers have no default and must be set
// before postThrough; they point to constants, so nothing has to be freed. Credentials left empty
// mean that no client certificate is supplied.
struct PostRoute {
    std::string url;
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    FacilityCredentials credentials;
    std::optional<std::string> keyPassword;
    const char* timeoutText;
    const char* noConnectionText;
};

NphiesPostResult postThrough(const PostRoute& route, const NphiesTransportOptions& options, const FhirJson& bundle) {
    HttpRequest request;
    request.method = "POST";
    request.url = route.url;
    request.headers = {{"Content-Type", "application/fhir+json"}, {"accept", "application/fhir+json"}};
    for (const auto& header : route.extraHeaders) request.headers.push_back(header);
    // Written compactly on one line. The strict handler throws on invalid UTF-8 inside the Bundle,
    // so altered text is never sent in its place.
    request.body = bundle.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    request.timeout = options.totalTimeout;
    request.connectTimeout = options.connectTimeout;
    request.stallTimeout = options.stallTimeout;
    request.caFile = options.caFile;
    request.maxBodyBytes = kNphiesReplyMaxBytes;
    request.httpsOnly = true;
    request.clientCertificate = route.credentials.certificatePem;
    request.clientKey = route.credentials.keyPem;
    // Needed besides the key because keyPem is the file's text as read, still encrypted if the
    // file was.
    if (route.keyPassword) request.clientKeyPassword = *route.keyPassword;

    std::shared_ptr<HttpClient> http = options.http ? options.http : std::make_shared<CurlHttpClient>();
    HttpResponse response;
    try {
        response = http->send(request);
    } catch (const HttpError& e) {
        // Timeout and connection errors use the route's wording, so the user can tell which link
        // failed. The rethrow after the switch covers a kind that has no case here.
        switch (e.kind()) {
        case HttpErrorKind::timeout:
            throw NphiesException(route.timeoutText);
        case HttpErrorKind::connection:
            throw NphiesException(route.noConnectionText + (e.detail().empty() ? std::string(e.what()) : e.detail()));
        case HttpErrorKind::tooLarge:
            throw NphiesException(kNphiesReplyTooLarge);
        case HttpErrorKind::refusedUrl:
            throw NphiesException(kNphiesEndpointNotHttps);
        case HttpErrorKind::other:
            // TLS failures and the like keep libcurl's own words.
            throw NphiesException(e.detail().empty() ? std::string(e.what()) : e.detail());
        }
        throw;
    }
    // The body is moved into the result before parsing, so the raw text is there both for a
    // returned Bundle and for the excerpt in the error.
    NphiesPostResult result{response.status, std::move(response.body), {}};
    try {
        FhirJson parsed = parseNphiesReplyBody(result.body);
        // The HTTP status is not tested: a 400 that carries a Bundle is returned like a 200. JSON
        // of another resource type, such as an OperationOutcome, falls through to the error below,
        // which carries the status as text.
        if (parsed.is_object() && parsed.contains("resourceType") && parsed["resourceType"] == "Bundle") {
            result.bundle = std::move(parsed);
            return result;
        }
    } catch (const NphiesException&) {
        // Not JSON (or not strict UTF-8): reported below with the body's start.
    }
    throw NphiesException(nphiesBodyExcerpt(result.body), std::to_string(result.httpStatus));
}

}  // namespace

// Works on bytes, which is sound only because invalid UTF-8 is replaced first. Tabs and line
// breaks become spaces so that words do not run together; other control characters vanish.
std::string plainRemoteText(std::string_view text) {
    const std::string clean = replaceInvalidUtf8(text);
    std::string out;
    out.reserve(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const auto c = static_cast<unsigned char>(clean[i]);
        if (c < 0x20 || c == 0x7F) {
            if (c == '\n' || c == '\t' || c == '\r') out.push_back(' ');
            continue;
        }
        // C1 controls (U+0080..U+009F) and the bidirectional overrides that reorder what follows.
        if (c == 0xC2 && i + 1 < clean.size() && static_cast<unsigned char>(clean[i + 1]) < 0xA0) {
            // Skips the second byte as well, since a lone continuation byte would leave invalid
            // UTF-8. The no-break space, C2 A0, lies just past the range and is kept.
            ++i;
            continue;
        }
        if (c == 0xE2 && i + 2 < clean.size() && static_cast<unsigned char>(clean[i + 1]) == 0x80) {
            const auto d = static_cast<unsigned char>(clean[i + 2]);
            // E2 80 AA to E2 80 AE are U+202A to U+202E. Other characters with the same first two
            // bytes, such as the dash E2 80 93, are kept.
            if (d >= 0xAA && d <= 0xAE) {
                i += 2;
                continue;
            }
        }
        out.push_back(static_cast<char>(c));
    }
    return nphiesTrim(out);
}

std::string nphiesBodyExcerpt(std::string_view body) {
    const std::string text = plainRemoteText(body);
    // Tested after cleaning, so a body made up only of control characters also counts as empty.
    if (text.empty()) return kNphiesEmptyReply;
    std::size_t bytes = 0, characters = 0;
    // Counts characters, not bytes, so the cut never splits one: 300 two-byte Arabic letters keep
    // 600 bytes.
    while (bytes < text.size() && characters < 300) {
        bytes += utf8Length(static_cast<unsigned char>(text[bytes]));
        ++characters;
    }
    return text.substr(0, std::min(bytes, text.size()));
}

FacilityCredentials loadFacilityCredentials(const std::string& certPath, const std::string& keyPath,
                                            const std::optional<std::string>& password) {
    FacilityCredentials out{readPemFile(certPath, "الشهادة"), readPemFile(keyPath, "المفتاح")};
    // Errors left in the queue by earlier OpenSSL work would otherwise be reported as the cause of
    // a failure here.
    ERR_clear_error();
    // The memory BIO reads the string in place without copying it, so the text in out must stay
    // unchanged while the BIO lives.
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new_mem_buf(out.certificatePem.data(),
                                                                      static_cast<int>(out.certificatePem.size())),
                                                      &BIO_free);
    // Parses only the first certificate in the file, so the facility's own must come before the
    // rest of its chain; the full text is still what gets sent on.
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr),
                                                     &X509_free);
    if (!cert) throw NphiesException(kNphiesCertificateUnusable + lastOpenSslError());
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
        BIO_new_mem_buf(out.keyPem.data(), static_cast<int>(out.keyPem.size())), &BIO_free);
    // The cast is needed because OpenSSL takes a plain void pointer; passwordCallback only reads
    // through it.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, &passwordCallback, const_cast<std::optional<std::string>*>(&password)),
        &EVP_PKEY_free);
    if (!key) throw NphiesException(kNphiesCertificateUnusable + lastOpenSslError());
    // Catches a key that belongs to another certificate here, before a connection is tried.
    if (X509_check_private_key(cert.get(), key.get()) != 1)
        throw NphiesException(kNphiesCertificateUnusable + lastOpenSslError());
    return out;
}

NphiesPostResult DirectNphiesTransport::post(const FhirJson& bundle) {
    const std::vector<std::string> problems = settings_.directSetupProblems();
    if (!problems.empty()) {
        std::string joined;
        // Joins the problems into one message, so the user sees the whole list at once.
        for (const std::string& p : problems) joined += (joined.empty() ? "" : " · ") + p;
        throw NphiesException(joined);
    }
    PostRoute route;
    route.url = nphiesTrim(settings_.endpoint());
    route.keyPassword = settings_.keyPassword();
    // Read again for each post, so renewed certificate files take effect without a restart. The
    // password must already be in the route, since it opens the key here.
    route.credentials = loadFacilityCredentials(nphiesTrim(settings_.certPath()), nphiesTrim(settings_.keyPath()),
                                                route.keyPassword);
    route.timeoutText = kNphiesTimeout;
    route.noConnectionText = kNphiesNoConnection;
    return postThrough(route, options_, bundle);
}

NphiesPostResult IntermediaryNphiesTransport::post(const FhirJson& bundle) {
    const std::vector<std::string> problems = settings_.intermediarySetupProblems();
    if (!problems.empty()) {
        std::string joined;
        for (const std::string& p : problems) joined += (joined.empty() ? "" : " · ") + p;
        throw NphiesException(joined);
    }
    PostRoute route;
    route.url = settings_.intermediaryEndpoint();
    // The header is optional; without one the request goes out with the two content headers alone.
    if (const auto header = settings_.intermediaryAuthHeader()) route.extraHeaders.emplace_back(header->name, header->value);
    route.timeoutText = kIntermediaryTimeout;
    route.noConnectionText = kIntermediaryNoConnection;
    return postThrough(route, options_, bundle);
}

// Accepts "queued" as well as "ready" because submitClaim has already moved the claim to "queued"
// when it calls this. No right is tested here; submitClaim and retryFailedOutbox test it before
// they call. The message is logged only after the update succeeded, so a refused claim leaves no
// log row.
GatewayOutcome ManualGateway::sendClaim(std::int64_t claimId) {
    DataGateway& db = context_.db();
    // A claim that is not waiting to go (sent already, answered, back to draft) is not marked sent again.
    if (db.execute("UPDATE claims SET status = 'submitted', submitted_at = ? WHERE id = ? AND status IN ('ready', 'queued')",
                   {context_.nowText(), claimId}) == 0)
        throw BusinessRuleError("المطالبة ليست جاهزة — افحصها أولاً");
    logManualNphiesMessage(db, {"claim-request", "claim", claimId});
    return {"submitted", kManualClaimNote};
}

// The check is logged before the card's dates are tested, so one for an expired card is logged
// too. "manual" is no approval: it means the card is valid on that date and the staff must still
// ask the payer. A coverage without an id is logged under 0.
GatewayOutcome ManualGateway::checkEligibility(const PatientCoverage& coverage, std::string_view serviceDate) {
    context_.requirePermission(kEligibilityRight);
    logManualNphiesMessage(context_.db(), {"eligibility-request", "coverage", coverage.id.value_or(0)});
    if (isCoverageValidOn(coverage, serviceDate)) return {"manual", kManualEligibilityNote};
    return {"not_eligible", kCardNotValidNote};
}

GatewayOutcome ManualGateway::sendPriorAuthorization(std::int64_t priorAuthId) {
    context_.requirePermission(kPriorAuthRight);
    DataGateway& db = context_.db();
    // The condition keeps a later status, such as an answer already entered, from being set back
    // to "sent".
    db.execute("UPDATE prior_auths SET status = 'sent' WHERE id = ? AND status = 'draft'", {priorAuthId});
    logManualNphiesMessage(db, {"priorauth-request", "prior_auth", priorAuthId});
    return {"sent", kManualPriorAuthNote};
}

// Serves claims and prior authorizations as well as eligibility checks. The boolean tells
// NphiesService to use the intermediary. The manual gateway takes no options because it makes no
// network exchange.
std::unique_ptr<NphiesGateway> eligibilityCheckerFor(HealthContext context, const Payer& payer,
                                                     NphiesExchangeOptions options) {
    if (payer.gateway == "nphies") return std::make_unique<NphiesService>(std::move(context), false, std::move(options));
    if (payer.gateway == "intermediary")
        return std::make_unique<NphiesService>(std::move(context), true, std::move(options));
    return std::make_unique<ManualGateway>(std::move(context));
}

}  // namespace tesvar
