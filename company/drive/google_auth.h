#pragma once
// The Google account link of this computer: the OAuth 2.0 authorisation code flow for installed programs,
// with PKCE (S256), a listener on 127.0.0.1 (a port the system chooses) for the redirect, the consent in the
// user's browser, and a refresh token kept only in the device secret store. Access tokens live in memory.
//
// The OAuth client is the user's own (docs/GOOGLE_DRIVE_BACKUP.md); nothing of a client is built in. No
// code, verifier, token or client secret is ever logged or written to the preferences.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "company/backup/backup_service.h"
#include "company/backup/drive_client.h"

namespace tesvar {

class DevicePreferences;
class HttpClient;
class SecretStore;

// Where Google answers; settings of this computer (preferences gdrive.oauth_url, gdrive.token_url,
// gdrive.api_url) so tests and a proxy can point elsewhere.
struct GoogleEndpoints {
    std::string authorizationBase = "https://accounts.google.com";  // + "/o/oauth2/v2/auth"
    std::string tokenBase = "https://oauth2.googleapis.com";        // + "/token", "/revoke"
    std::string apiRoot = "https://www.googleapis.com";             // Drive v3 and its upload path

    std::string authorizationEndpoint() const { return authorizationBase + "/o/oauth2/v2/auth"; }
    std::string tokenEndpoint() const { return tokenBase + "/token"; }
    std::string revocationEndpoint() const { return tokenBase + "/revoke"; }
};
GoogleEndpoints googleEndpointsFrom(const DevicePreferences& preferences);

inline constexpr const char* kDriveFileScope = "https://www.googleapis.com/auth/drive.file";

namespace link_texts {
inline constexpr const char* kNoClientId =
    "أدخل معرّف عميل OAuth (Client ID) أولاً — انظر docs/GOOGLE_DRIVE_BACKUP.md";
inline constexpr const char* kTimedOut = "انتهت مهلة الربط — لم تكتمل الموافقة في المتصفح";
inline constexpr const char* kNoRefreshToken = "لم تُرجع Google رمز تحديث — أزل إذن تسفار من حساب Google ثم أعد الربط";
inline constexpr const char* kDenied = "لم تُمنح الموافقة على الوصول إلى Google Drive";
inline constexpr const char* kRefusedPrefix = "رفضت Google الربط: ";
inline constexpr const char* kUnexpected = "ردٌّ غير متوقّع من Google — أعد المحاولة";
inline constexpr const char* kGoogleUnreachable = "تعذّر الوصول إلى Google — تحقّق من الاتصال بالإنترنت";
inline constexpr const char* kGrantGone = "انتهى ربط Google Drive أو سُحب الإذن — أعد ربط الحساب";
inline constexpr const char* kBadClient = "معرّف العميل أو سرّه غير صحيح — راجع إعداد OAuth في Google Cloud";
inline constexpr const char* kTokenRefusedPrefix = "رفضت Google طلب الرمز: ";
inline constexpr const char* kPageSuccess = "تمّ ربط Google Drive بتسفار — يمكنك إغلاق هذه النافذة والعودة إلى البرنامج.";
inline constexpr const char* kPageFailure = "لم يكتمل الربط — عد إلى البرنامج وأعد المحاولة.";
}  // namespace link_texts

// Base64url without "=" of `bytes` secure random bytes (48 → 64 characters, 16 → 22).
std::string randomUrlSafeToken(std::size_t bytes);
// Base64url without "=" of the SHA-256 of the verifier's ASCII bytes.
std::string pkceChallenge(std::string_view verifier);
// Percent-encodes everything outside the unreserved characters.
std::string urlEncode(std::string_view text);
// The consent address: the parameters in their fixed order.
std::string buildAuthorizationUrl(const GoogleEndpoints& endpoints, std::string_view clientId,
                                  std::string_view redirectUri, std::string_view challenge, std::string_view state);
// The page the browser shows after the redirect.
std::string linkResultPage(bool success);

// What a token request answered.
struct TokenResponse {
    std::string accessToken;
    std::string refreshToken;
    std::optional<std::int64_t> expiresIn;
};

class HttpGoogleAuthClient : public GoogleAuthClient {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Opens the consent address in the user's browser; true when a browser took it.
    using BrowserOpener = std::function<bool(const std::string& url)>;

    HttpGoogleAuthClient(OAuthClientConfig client, SecretStore& secrets, std::shared_ptr<HttpClient> http,
                         GoogleEndpoints endpoints, BrowserOpener openInBrowser, Clock clock = {});

    // The time the consent may take; 300 seconds.
    void setApprovalLimit(std::chrono::milliseconds limit) { approvalLimit_ = limit; }

    // The consent flow; stores the refresh token. CloudLinkException or DriveRequestException.
    void authorize() override;
    std::string accessToken(bool force) override;
    // One token request with the client's fields first, then `fields` in their order.
    TokenResponse requestToken(const std::vector<std::pair<std::string, std::string>>& fields);
    // Forgets the link here and asks Google to revoke it; never fails.
    void revoke() override;
    void storeTokenResponse(const TokenResponse& response);

private:
    OAuthClientConfig client_;
    SecretStore& secrets_;
    std::shared_ptr<HttpClient> http_;
    GoogleEndpoints endpoints_;
    BrowserOpener openInBrowser_;
    Clock clock_;
    std::chrono::milliseconds approvalLimit_{std::chrono::seconds(300)};
    std::mutex mutex_;  // guards the held token
    std::optional<std::string> accessToken_;
    std::chrono::system_clock::time_point expiry_{};
};

// The browser opener of the desktop: the address through openWithShell (no shell, no command line).
HttpGoogleAuthClient::BrowserOpener desktopBrowserOpener();

}  // namespace tesvar
