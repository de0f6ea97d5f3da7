/*
 * Runs Google's consent in the browser and keeps the tokens that come out of it. authorize() opens
 * a loopback listener, sends the browser to Google, and sleeps until the listener's handler
 * settles a shared ConsentWait; the code it brings is then traded through requestToken(). The
 * refresh token goes to the secret store, while the access token and its expiry stay in memory
 * under mutex_. accessToken() hands out the held token or renews it from the stored refresh token,
 * so a renewal needs an earlier authorize(). revoke() clears both places before it tells Google.
 */
#include "core/format/utf8.h"
#include "company/drive/google_auth.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <thread>

#include "core/files/base64.h"
#include "core/files/open_target.h"
#include "core/files/preferences.h"
#include "core/net/http_client.h"
#include "core/secrets/crypto.h"
#include "core/secrets/secret_store.h"
#include "core/text/translation.h"
#include "core/format/outside_json.h"

namespace tesvar {
using namespace link_texts;
using SysClock = std::chrono::system_clock;

namespace {

std::string trimText(std::string_view s) { return std::string(utf8::trim(s)); }


// Goes through the text once, so the "&" of an entity just written is not escaped again: "a<b"
// gives "a&lt;b". The escaped characters are all ASCII, so the bytes of Arabic letters in UTF-8
// pass unchanged.
std::string escapeHtml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#x27;"; break;
        case '/': out += "&#x2F;"; break;
        default: out += c;
        }
    }
    return out;
}

// Serves both the consent address's query and the POST bodies. The pairs keep the order of the
// vector, and a space becomes %20, not "+".
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [k, v] : fields) {
        if (!body.empty()) body += '&';
        body += urlEncode(k) + "=" + urlEncode(v);
    }
    return body;
}

std::string withoutTrailingSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// The one answer the consent wait takes: the first code or error with the right state.
struct ConsentWait {
    // Guards the fields below, which the listener's threads and the waiting authorize() share.
    std::mutex m;
    std::condition_variable changed;
    // Set once, by the first valid answer or by the timeout; after that the handler records
    // nothing more.
    bool settled = false;
    std::optional<std::string> code;
    std::optional<std::string> failure;
    // Does not end the wait; it just selects the message when the time runs out.
    bool strangerCame = false;
};

}  // namespace

// An absent or blank preference leaves the built-in address, each of the three on its own.
// gdrive.token_url moves the revocation address too, as both are built on tokenBase.
GoogleEndpoints googleEndpointsFrom(const DevicePreferences& preferences) {
    GoogleEndpoints e;
    if (auto v = preferences.text("gdrive.oauth_url"); v && !trimText(*v).empty()) e.authorizationBase = withoutTrailingSlash(trimText(*v));
    if (auto v = preferences.text("gdrive.token_url"); v && !trimText(*v).empty()) e.tokenBase = withoutTrailingSlash(trimText(*v));
    if (auto v = preferences.text("gdrive.api_url"); v && !trimText(*v).empty()) e.apiRoot = withoutTrailingSlash(trimText(*v));
    return e;
}

std::string randomUrlSafeToken(std::size_t bytes) {
    const crypto::Bytes random = crypto::randomBytes(bytes);
    return encodeBase64Url(random.data(), random.size(), false);
}

std::string pkceChallenge(std::string_view verifier) {
    const crypto::Digest d = crypto::sha256(verifier);
    return encodeBase64Url(d.data(), d.size(), false);
}

std::string urlEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative char is not valid for isalnum and would give a
    // negative index into hex. The two bytes C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string buildAuthorizationUrl(const GoogleEndpoints& endpoints, std::string_view clientId,
                                  std::string_view redirectUri, std::string_view challenge, std::string_view state) {
    // "offline" asks Google for a refresh token, and "consent" makes it give one again to an
    // account that has already agreed. Without them a repeated link can come back with no refresh
    // token, which authorize() refuses.
    const std::vector<std::pair<std::string, std::string>> query{
        {"client_id", std::string(clientId)},   {"redirect_uri", std::string(redirectUri)},
        {"response_type", "code"},              {"scope", kDriveFileScope},
        {"code_challenge", std::string(challenge)}, {"code_challenge_method", "S256"},
        {"state", std::string(state)},          {"access_type", "offline"},
        {"prompt", "consent"}};
    return endpoints.authorizationEndpoint() + "?" + formBody(query);
}

std::string linkResultPage(bool success) {
    const char* message = success ? kPageSuccess : kPageFailure;
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>Tesvar</title></head>") +
           "<body style=\"font-family:sans-serif;text-align:center;padding:60px\">" +
           "<p dir=\"rtl\" style=\"font-size:20px\">" + escapeHtml(message) + "</p>" +
           "<p dir=\"ltr\" style=\"color:#666\">" + escapeHtml(translateToEnglish(message)) + "</p></body></html>";
}

// The secret store is held by reference and must outlive this client. An empty clock means the
// system clock.
HttpGoogleAuthClient::HttpGoogleAuthClient(OAuthClientConfig client, SecretStore& secrets,
                                           std::shared_ptr<HttpClient> http, GoogleEndpoints endpoints,
                                           BrowserOpener openInBrowser, Clock clock)
    : client_(std::move(client)),
      secrets_(secrets),
      http_(std::move(http)),
      endpoints_(std::move(endpoints)),
      openInBrowser_(std::move(openInBrowser)),
      clock_(clock ? std::move(clock) : Clock(&SysClock::now)) {}

// Blocks the caller until the browser answers or approvalLimit_ passes, and then for the token
// request. mutex_ is not held meanwhile, so accessToken() on another thread is not stopped by a
// waiting consent.
void HttpGoogleAuthClient::authorize() {
    const std::string clientId = trimText(client_.clientId);
    if (clientId.empty()) throw CloudLinkException(kNoClientId);

    httplib::Server listener;
    // The port must be known before the redirect address can be written, so the bind comes first.
    const int port = listener.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw CloudLinkException(kUnexpected);
    const std::string redirectUri = "http://127.0.0.1:" + std::to_string(port);
    // The browser sees just the hash of the verifier; the verifier itself goes out with the token
    // request, which ties the code to this run.
    const std::string verifier = randomUrlSafeToken(48);
    const std::string state = randomUrlSafeToken(16);

    auto wait = std::make_shared<ConsentWait>();
    listener.Get(R"(.*)", [wait, state](const httplib::Request& req, httplib::Response& res) {
        const bool hasCode = req.has_param("code");
        const bool hasError = req.has_param("error");
        // Browsers also ask for things such as the site icon; these get a 404 and leave the wait
        // untouched.
        if (!hasCode && !hasError) {
            res.status = 404;
            return;
        }
        const bool stateMatches = req.has_param("state") && req.get_param_value("state") == state;
        const bool success = stateMatches && hasCode && !hasError;
        res.status = 200;
        res.set_content(linkResultPage(success), "text/html; charset=utf-8");
        std::lock_guard lock(wait->m);
        if (wait->settled) return;
        if (!stateMatches) {
            // Any program on this computer can reach the port: a stranger's request must not end the link,
            // so the wait goes on for the browser's own answer.
            wait->strangerCame = true;
            return;
        }
        wait->settled = true;
        // An error wins when a request carries both an error and a code, in line with the page
        // chosen above.
        if (!hasError) {
            wait->code = req.get_param_value("code");
        } else {
            const std::string error = req.get_param_value("error");
            wait->failure = error == "access_denied" ? std::string(kDenied) : kRefusedPrefix + error;
        }
        wait->changed.notify_all();
    });
    // listen_after_bind blocks until stop(), so it needs its own thread.
    std::thread serving([&listener] { listener.listen_after_bind(); });
    // Ends the listener on every way out, exceptions included: destroying a thread that is still
    // joinable terminates the program. stop() has to come before join(), or the join would wait on
    // a loop that nobody ends.
    struct Stop {
        httplib::Server& l;
        std::thread& t;
        ~Stop() {
            l.stop();
            if (t.joinable()) t.join();
        }
    } stop{listener, serving};
    // The socket listens from the bind on: a request that comes before the loop starts waits in the backlog.

    openInBrowser_(buildAuthorizationUrl(endpoints_, clientId, redirectUri, pkceChallenge(verifier), state));

    std::string code;
    {
        std::unique_lock lock(wait->m);
        // The predicate is checked before sleeping too, so an answer that arrived before this line
        // is not missed.
        wait->changed.wait_for(lock, approvalLimit_, [&] { return wait->settled; });
        if (!wait->settled) {
            // Closes the wait, so an answer that comes while the listener shuts down is not
            // recorded.
            wait->settled = true;
            throw CloudLinkException(wait->strangerCame ? kUnexpected : kTimedOut);
        }
        if (wait->failure) throw CloudLinkException(*wait->failure);
        code = *wait->code;
    }
    const TokenResponse token = requestToken(
        {{"code", code}, {"code_verifier", verifier}, {"redirect_uri", redirectUri}, {"grant_type", "authorization_code"}});
    // Checked before anything is stored: a refused link leaves an earlier refresh token as it was.
    if (token.refreshToken.empty()) throw CloudLinkException(kNoRefreshToken);
    secrets_.writeSecret("gdrive.refresh_token", token.refreshToken);
    storeTokenResponse(token);
}

// The token counts as expired 60 seconds early, so it does not run out on its way to Google. A
// life of 1800 seconds is used for 1740; an answer without one counts as 3600.
void HttpGoogleAuthClient::storeTokenResponse(const TokenResponse& response) {
    std::lock_guard lock(mutex_);
    accessToken_ = response.accessToken;
    expiry_ = clock_() + std::chrono::seconds(response.expiresIn.value_or(3600)) - std::chrono::seconds(60);
}

// force skips the held token, for when Google has refused it before its expiry. The lock is
// released before the request, so two callers may renew at once, and the last to store sets the
// held token.
std::string HttpGoogleAuthClient::accessToken(bool force) {
    if (!force) {
        std::lock_guard lock(mutex_);
        if (accessToken_ && clock_() < expiry_) return *accessToken_;
    }
    const std::optional<std::string> refresh = secrets_.readSecret("gdrive.refresh_token");
    if (!refresh || refresh->empty()) throw CloudLinkException(kDriveNotLinkedText);
    const TokenResponse token = requestToken({{"refresh_token", *refresh}, {"grant_type", "refresh_token"}});
    storeTokenResponse(token);
    return token.accessToken;
}

// Serves both grants, the code and the refresh. Failing to reach Google throws
// DriveRequestException and a refusal throws CloudLinkException, so callers can tell the two
// apart.
TokenResponse HttpGoogleAuthClient::requestToken(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::vector<std::pair<std::string, std::string>> form{{"client_id", trimText(client_.clientId)}};
    if (const std::string secret = trimText(client_.clientSecret); !secret.empty()) form.emplace_back("client_secret", secret);
    form.insert(form.end(), fields.begin(), fields.end());
    HttpRequest request;
    request.method = "POST";
    request.url = endpoints_.tokenEndpoint();
    request.headers = {{"content-type", "application/x-www-form-urlencoded"}, {"accept", "application/json"}};
    request.body = formBody(form);
    request.timeout = std::chrono::seconds(30);
    HttpResponse answer;
    try {
        answer = http_->send(request);
    } catch (const std::exception&) {
        throw DriveRequestException(kGoogleUnreachable);
    }
    nlohmann::json object = nlohmann::json::object();
    // A body that is not a JSON object counts as an empty one, and the error then falls back to
    // the HTTP status.
    if (auto parsed = parseOutsideJson(answer.body); parsed && parsed->is_object()) object = std::move(*parsed);
    const auto text = [&](const char* key) -> std::string {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) return {};
        return it->is_string() ? it->get<std::string>() : it->dump();
    };
    // A 200 without an access token is a refusal as well; with no error field its message ends in
    // "200".
    if (answer.status == 200 && !text("access_token").empty()) {
        TokenResponse r;
        r.accessToken = text("access_token");
        r.refreshToken = text("refresh_token");
        // Taken as a number or as a string such as "3599". Unreadable text leaves it empty, and
        // storeTokenResponse() then uses its default.
        if (auto it = object.find("expires_in"); it != object.end()) {
            if (it->is_number()) r.expiresIn = it->get<std::int64_t>();
            else if (it->is_string()) {
                try {
                    r.expiresIn = std::stoll(it->get<std::string>());
                } catch (const std::exception&) {
                }
            }
        }
        return r;
    }
    std::string error = text("error");
    if (error.empty()) error = std::to_string(answer.status);
    // Searched for inside the text, because an error that is not a string arrives here as its JSON
    // dump.
    if (error.find("invalid_grant") != std::string::npos) throw CloudLinkException(kGrantGone);
    if (error.find("invalid_client") != std::string::npos || error.find("unauthorized_client") != std::string::npos)
        throw CloudLinkException(kBadClient);
    throw CloudLinkException(kTokenRefusedPrefix + error);
}

// The refresh token is read before it is deleted, since Google needs it for the revocation. The
// local part comes before the request, so the link is gone here even with no network.
void HttpGoogleAuthClient::revoke() {
    std::optional<std::string> refresh;
    try {
        refresh = secrets_.readSecret("gdrive.refresh_token");
    } catch (...) {
    }
    {
        std::lock_guard lock(mutex_);
        accessToken_.reset();
        expiry_ = {};
    }
    try {
        secrets_.deleteSecret("gdrive.refresh_token");
    } catch (...) {
    }
    if (!refresh || refresh->empty()) return;
    HttpRequest request;
    request.method = "POST";
    request.url = endpoints_.revocationEndpoint();
    request.headers = {{"content-type", "application/x-www-form-urlencoded"}};
    request.body = formBody({{"token", *refresh}});
    request.timeout = std::chrono::seconds(15);
    try {
        http_->send(request);
    } catch (...) {
        // Google forgets an unused grant on its own; the link is gone from this computer either way.
    }
}

HttpGoogleAuthClient::BrowserOpener desktopBrowserOpener() {
    return [](const std::string& url) { return openWithShell(url); };
}

}  // namespace tesvar
