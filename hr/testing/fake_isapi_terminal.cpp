/*
 * Plays an access terminal on a loopback HTTPS server, so client code can be run against logins,
 * paging and failures chosen by a test. Each route first passes the shared guard, which records
 * the request, checks the login through authorize and may put a prepared answer in place of the
 * usual one. Only then does the route build its own reply from the members a test has set.
 * Handlers and accessors share the recorded headers, bodies and digest state under mutex_. Digest
 * slips in order, uri or count are noted for digestFault to return and do not by themselves refuse
 * a request.
 */
#include "hr/testing/fake_isapi_terminal.h"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>

#include "core/testing/test_certificates.h"
#include "hr/devices/isapi_client.h"

namespace tesvar::testing {

namespace {

// Collects six bits per character and emits a byte once eight are there; bits starts at -8 so that
// it turns non-negative at that moment. "TWFu" gives nothing after T (-2), "M" after W (4), "a"
// after F (2) and "n" after u (0). Padding is not in the alphabet and ends the loop.
std::string base64Decode(const std::string& text) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int value = 0, bits = -8;
    for (char c : text) {
        const auto at = chars.find(c);
        if (at == std::string::npos) break;
        value = (value << 6) + static_cast<int>(at);
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

}  // namespace

// The base class reads folder and tls before options is moved into options_, as bases are
// initialized first.
FakeIsapiTerminal::FakeIsapiTerminal(Options options)
    : LoopbackHttpsService(options.folder, "fake ISAPI terminal", {.tls = options.tls}), options_(std::move(options)) {
    // Returns true when the route should write its usual answer; on false the response is already
    // filled in and the route must return at once.
    const auto guarded = [this](const std::string& method, const httplib::Request& req, httplib::Response& res) {
        ++requests_;
        // The target keeps the query string, which the digest's uri covers; the prepared answers
        // below are looked up by path alone.
        std::string uri = req.target;
        const std::string header = req.get_header_value("Authorization");
        {
            // The lock ends with this block because authorize takes mutex_ itself.
            std::lock_guard lock(mutex_);
            if (!header.empty()) authorizations_.push_back(header);
        }
        // A challenge set by the test refuses every guarded request, even one with the right
        // password, and leaves the nonce and counters untouched. The `this->` tells the member
        // from the local variable below.
        if (this->challenge) {
            res.status = 401;
            res.set_header("WWW-Authenticate", *this->challenge);
            return false;
        }
        std::string challenge;
        if (!authorize(method, uri, header, challenge)) {
            res.status = 401;
            res.set_header("WWW-Authenticate", challenge);
            return false;
        }
        std::lock_guard lock(mutex_);
        // Prepared answers apply only after a successful login. A body wins over a status set for
        // the same path, and goes out as JSON even on the XML routes.
        if (const auto found = bodyOf.find(req.path); found != bodyOf.end()) {
            res.status = 200;
            res.set_content(found->second, "application/json");
            return false;
        }
        if (const auto found = statusOf.find(req.path); found != statusOf.end()) {
            res.status = found->second;
            return false;
        }
        return true;
    };
    server().Get("/ISAPI/System/deviceInfo", [this, guarded](const httplib::Request& req, httplib::Response& res) {
        if (!guarded("GET", req, res)) return;
        res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?><DeviceInfo version=\"2.0\" xmlns=\"http://www.isapi.org/ver20/XMLSchema\">"
                        "<deviceName>Gate</deviceName><model>DS-K1T671</model><serialNumber>" + serial +
                            "</serialNumber><firmwareVersion>V3.2.0</firmwareVersion></DeviceInfo>",
                        "application/xml");
    });
    server().Get("/ISAPI/System/time", [this, guarded](const httplib::Request& req, httplib::Response& res) {
        if (!guarded("GET", req, res)) return;
        // Fails reading the clock only; setting it still succeeds.
        if (timeFails) {
            res.status = 500;
            return;
        }
        res.set_content("<Time><timeMode>manual</timeMode><localTime>" + localTime + "</localTime></Time>", "application/xml");
    });
    server().Put("/ISAPI/System/time", [this, guarded](const httplib::Request& req, httplib::Response& res) {
        if (!guarded("PUT", req, res)) return;
        std::lock_guard lock(mutex_);
        // Keeps the body for lastClockBody but leaves localTime alone, so a later read still
        // reports the time the test set.
        clockBody_ = req.body;
        res.set_content("<ResponseStatus><statusCode>1</statusCode></ResponseStatus>", "application/xml");
    });
    server().Post("/ISAPI/AccessControl/AcsEvent", [this, guarded](const httplib::Request& req, httplib::Response& res) {
        if (!guarded("POST", req, res)) return;
        const auto body = nlohmann::json::parse(req.body);
        {
            // Stored before the fields are read, so a search lacking one of them is still
            // recorded.
            std::lock_guard lock(mutex_);
            eventBodies_.push_back(req.body);
        }
        const auto& cond = body.at("AcsEventCond");
        // With stallPaging the asked position is ignored: the first page comes back each time,
        // marked MORE, so a client sees no progress.
        const std::size_t position = stallPaging ? 0 : cond.at("searchResultPosition").get<std::size_t>();
        const std::size_t most = cond.at("maxResults").get<std::size_t>();
        nlohmann::json list = nlohmann::json::array();
        // Pages by position and size only; the other search conditions do not filter the events.
        for (std::size_t i = position; i < events.size() && i < position + most; ++i) {
            const Event& e = events[i];
            list.push_back({{"major", 5}, {"minor", e.minor}, {"time", e.time}, {"employeeNoString", e.pin},
                            {"serialNo", e.serialNo}, {"attendanceStatus", e.status}});
        }
        // With 70 events and pages of 30, position 30 gives MORE (60 < 70) and position 60 gives
        // the last 10 with OK. zeroMatches reports no matches yet keeps MORE and the filled list.
        const bool more = stallPaging || zeroMatches || position + most < events.size();
        nlohmann::json answer = {{"AcsEvent",
                                  {{"searchID", cond.at("searchID")},
                                   {"responseStatusStrg", more ? "MORE" : "OK"},
                                   {"numOfMatches", zeroMatches ? 0 : list.size()},
                                   {"totalMatches", events.size()},
                                   {"InfoList", list}}}};
        res.set_content(answer.dump(), "application/json");
    });
    server().Post("/ISAPI/AccessControl/UserInfo/Search", [this, guarded](const httplib::Request& req, httplib::Response& res) {
        if (!guarded("POST", req, res)) return;
        const auto body = nlohmann::json::parse(req.body);
        const auto& cond = body.at("UserInfoSearchCond");
        const std::size_t position = cond.at("searchResultPosition").get<std::size_t>();
        const std::size_t most = cond.at("maxResults").get<std::size_t>();
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t i = position; i < users.size() && i < position + most; ++i)
            list.push_back({{"employeeNo", users[i].first}, {"name", users[i].second}});
        const bool more = position + most < users.size();
        res.set_content(nlohmann::json({{"UserInfoSearch",
                                         {{"responseStatusStrg", more ? "MORE" : "OK"},
                                          {"numOfMatches", list.size()},
                                          {"UserInfo", list}}}})
                            .dump(),
                        "application/json");
    });
    // Comes last, so every route is registered before a request can arrive.
    start();
}

// The handlers read this object's members: the listener stops before they go.
FakeIsapiTerminal::~FakeIsapiTerminal() { stop(); }

void FakeIsapiTerminal::addManyEvents(int n) {
    for (int i = 0; i < n; ++i) {
        // Spreads 600 events a day, one a minute from 07:00 to 16:59, over days 1–28. For i = 1234
        // that is day 3 at 07:34, pin 35, serial 1235. Serials start at 1 on each call, so a
        // second call repeats them.
        const int minute = i % 600, day = 1 + (i / 600) % 28;
        char time[40];
        std::snprintf(time, sizeof time, "2024-02-%02dT%02d:%02d:00+03:00", day, 7 + minute / 60, minute % 60);
        events.push_back({std::to_string(i % 300 + 1), time, 75, i + 1, "checkIn"});
    }
}

// Returns a copy made under the lock, as handler threads may be appending meanwhile.
std::vector<std::string> FakeIsapiTerminal::authorizations() const {
    std::lock_guard lock(mutex_);
    return authorizations_;
}

std::vector<std::string> FakeIsapiTerminal::eventBodies() const {
    std::lock_guard lock(mutex_);
    return eventBodies_;
}

std::string FakeIsapiTerminal::lastClockBody() const {
    std::lock_guard lock(mutex_);
    return clockBody_;
}

std::string FakeIsapiTerminal::digestFault() const {
    std::lock_guard lock(mutex_);
    return digestFault_;
}

// On false, challenge holds the WWW-Authenticate value to send; on true the caller ignores it.
bool FakeIsapiTerminal::authorize(const std::string& method, const std::string& uri, const std::string& header,
                                  std::string& challenge) {
    std::lock_guard lock(mutex_);
    if (options_.auth == Auth::none) return true;
    if (options_.auth == Auth::basic) {
        challenge = "Basic realm=\"" + options_.realm + "\"";
        // The prefix test runs first, so substr(6) is reached only by a header long enough for it.
        return header.rfind("Basic ", 0) == 0 && base64Decode(header.substr(6)) == options_.user + ":" + options_.password;
    }
    const auto makeChallenge = [&](bool stale) {
        challenge = "Digest realm=\"" + options_.realm + "\"";
        if (options_.qop) challenge += ", qop=\"" + *options_.qop + "\"";
        if (!options_.noNonce) challenge += ", nonce=\"" + nonce_ + "\"";
        challenge += ", opaque=\"0a1b2c\", algorithm=\"" + options_.algorithm + "\"";
        if (stale) challenge += ", stale=\"TRUE\"";
    };
    if (header.empty()) {
        makeChallenge(false);
        return false;
    }
    const auto params = parseAuthChallenge(header);
    const auto get = [&](const char* name) {
        const auto found = params.find(name);
        return found == params.end() ? std::string() : found->second;
    };
    // The order terminals and their documentation show.
    static const std::regex order(
        R"rx(^Digest username="[^"]*", realm="[^"]*", nonce="[^"]*", uri="[^"]*", algorithm=[^,]+, response="[0-9a-f]{32}"(, qop=auth, nc=[0-9a-f]{8}, cnonce="[0-9a-f]{16}")?, opaque="[^"]*"$)rx");
    if (!std::regex_match(header, order)) digestFault_ = "order: " + header;
    const std::uint32_t nc = static_cast<std::uint32_t>(std::stoul(get("nc").empty() ? "0" : get("nc"), nullptr, 16));
    // Checked before the credentials: an outdated nonce is answered as stale, which tells the
    // client to retry with the new one rather than give up on its password.
    if (get("nonce") != nonce_) {
        makeChallenge(true);
        return false;
    }
    // Works out the expected response from the terminal's own realm, nonce and opaque and the real
    // method and uri, taking only nc and cnonce from the client. The opaque must equal the one
    // makeChallenge sends.
    DigestChallenge c{options_.realm, nonce_, std::string("0a1b2c"), options_.qop, options_.algorithm};
    const std::string expected = digestAuthorization(c, options_.user, options_.password, method, uri, nc, get("cnonce"));
    const auto expectedParams = parseAuthChallenge(expected);
    if (get("uri") != uri) digestFault_ = "uri " + get("uri") + " for " + uri;
    // The count must rise by exactly one per nonce. lastNc_ moves only once the credentials are
    // right, so a refused login does not advance it.
    if (options_.qop == std::optional<std::string>("auth") && nc != lastNc_ + 1)
        digestFault_ = "nc " + get("nc") + " after " + std::to_string(lastNc_);
    if (get("username") != options_.user || get("response") != expectedParams.at("response")) {
        makeChallenge(false);
        return false;
    }
    lastNc_ = nc;
    ++accepted_;
    // With staleAfter 3, the third correct login is refused once as stale and the retry, counted
    // as the fourth, passes. alwaysStale refuses each correct login this way.
    if (options_.alwaysStale || (options_.staleAfter > 0 && accepted_ == options_.staleAfter && !staleSent_)) {
        staleSent_ = true;
        // The rising number makes the new nonce differ from the last, and the count restarts so
        // that its first use must carry nc 1.
        nonce_ = "6e6f6e63652d" + std::to_string(++nonceNumber_);
        lastNc_ = 0;
        makeChallenge(true);
        return false;
    }
    return true;
}

}  // namespace tesvar::testing
