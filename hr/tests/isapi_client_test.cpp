// ISAPI: the Digest answers of the RFC vectors, the request shapes, and the client against the fake terminal on
// 127.0.0.1: Digest with its variants, the stop at the first refusal, Basic refused over plain http, event and
// user paging with their bounds, and https reached only through the pinned key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/net/http_client.h"
#include "hr/devices/isapi_client.h"
#include "hr/testing/fake_isapi_terminal.h"

namespace tesvar {
namespace {

using testing::FakeIsapiTerminal;

// The optional is dereferenced unchecked, so the text must be one parsePunchTime accepts; use it
// for fixed literals only.
LocalSeconds isapiAt(const std::string& text) { return *parsePunchTime(text); }

// Pins the process to a zone that stays at +03:00 all year, so expected texts with an offset hold
// on any machine. Tests that compare such texts need this fixture or one derived from it.
struct RiyadhTime : ::testing::Test {
    void SetUp() override {
        setenv("TZ", "Asia/Riyadh", 1);
        // setenv alone only changes the environment; tzset makes the C library take up the new
        // zone before any local time is formatted.
        tzset();
    }
};

TEST(IsapiRules, DigestMatchesTheRfcVectors) {
    struct Case {
        DigestChallenge challenge;
        std::string user, password, method, uri, cnonce, response;
    };
    // The challenge fields run realm, nonce, opaque, qop, algorithm. The third case offers no qop,
    // and in that older form the cnonce does not enter the hash, so "x" will do. The last two
    // cases differ only in the algorithm: MD5-sess also mixes the nonce and cnonce into the user
    // hash, hence another response from the same login.
    const std::vector<Case> cases = {
        {{"testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093", std::nullopt, "auth", std::nullopt}, "Mufasa",
         "Circle Of Life", "GET", "/dir/index.html", "0a4f113b", "6629fae49393a05397450978507c4ef1"},
        {{"http-auth@example.org", "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", std::nullopt, "auth", "MD5"}, "Mufasa",
         "Circle of Life", "GET", "/dir/index.html", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
         "8ca523f5e9506fed4657c9700eebdbec"},
        {{"http-auth@example.org", "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", std::nullopt, std::nullopt, "MD5"},
         "Mufasa", "Circle of Life", "GET", "/dir/index.html", "x", "7b2cc3b30e75b4777ea31027084363fd"},
        {{"DS-2CD", "abc123", std::nullopt, "auth", std::nullopt}, "admin", "Secret123", "POST",
         "/ISAPI/AccessControl/AcsEvent?format=json", "0123456789abcdef", "865e6aba8388904ee52314006f507d47"},
        {{"DS-2CD", "abc123", std::nullopt, "auth", "MD5-sess"}, "admin", "Secret123", "POST",
         "/ISAPI/AccessControl/AcsEvent?format=json", "0123456789abcdef", "5d45c1128032ee6474e13d8226f1b6cf"},
    };
    for (const Case& c : cases) {
        const std::string header = digestAuthorization(c.challenge, c.user, c.password, c.method, c.uri, 1, c.cnonce);
        // An Authorization header has the same name=value form as a challenge, so the challenge
        // parser can read the response back out of it.
        EXPECT_EQ(parseAuthChallenge(header).at("response"), c.response) << header;
    }
    // Of the offered list "auth-int, auth" the client takes auth, though it comes second. The
    // count 2 is written as eight hex digits, 00000002, and the algorithm is echoed in the
    // terminal's own spelling. The text is compared up to the response and after it, leaving the
    // hash to the vectors above.
    const std::string full = digestAuthorization({"r", "n", "o", "auth-int, auth", "md5-sess"}, "admin", "p", "GET", "/x?a=1", 2,
                                                 "00112233aabbccdd");
    EXPECT_EQ(full.substr(0, full.find(", response=")),
              "Digest username=\"admin\", realm=\"r\", nonce=\"n\", uri=\"/x?a=1\", algorithm=md5-sess");
    EXPECT_TRUE(full.ends_with(", qop=auth, nc=00000002, cnonce=\"00112233aabbccdd\", opaque=\"o\"")) << full;
    // When auth-int is all that is offered, the answer falls back to the form without qop, and
    // then nc has to be absent as well.
    const std::string bare = digestAuthorization({"r", "n", std::nullopt, "auth-int", std::nullopt}, "admin", "p", "GET", "/x", 1, "c");
    EXPECT_EQ(bare.find("qop"), std::string::npos);
    EXPECT_EQ(bare.find("nc="), std::string::npos);
}

TEST(IsapiRules, AddressesChallengesXmlAndStates) {
    // Port 443 selects https and is left out of the address, port 80 is left out of the http one,
    // and another port such as 8080 gives http with the port written.
    EXPECT_EQ(isapiBaseAddress("10.0.0.5", 443), "https://10.0.0.5");
    EXPECT_EQ(isapiBaseAddress("10.0.0.5", 80), "http://10.0.0.5");
    EXPECT_EQ(isapiBaseAddress("10.0.0.5", 8080), "http://10.0.0.5:8080");
    // A comma inside quotes belongs to the value, an unquoted value is accepted, letter case is
    // kept, and the later of two equal names wins.
    const auto p = parseAuthChallenge(R"(Digest realm="DS, K", qop="auth,auth-int", nonce=abc, stale=TRUE, realm="again")");
    EXPECT_EQ(p.at("realm"), "again");
    EXPECT_EQ(p.at("qop"), "auth,auth-int");
    EXPECT_EQ(p.at("nonce"), "abc");
    EXPECT_EQ(p.at("stale"), "TRUE");
    EXPECT_EQ(xmlTagText("<a><serialNumber> X1 </serialNumber></a>", "serialNumber"), "X1");
    // The tag search wants the bare tag and plain text inside it: an attribute on the tag or a
    // nested element yields nothing, whereas surrounding blanks are merely trimmed.
    EXPECT_FALSE(xmlTagText("<serialNumber a=\"1\">X1</serialNumber>", "serialNumber"));
    EXPECT_FALSE(xmlTagText("<model><b>x</b></model>", "model"));
    // The offset is dropped, not converted: 07:58:12+05:00 stays 07:58:12, the wall time shown on
    // the device.
    EXPECT_EQ(formatPunchTime(*parseDeviceTime("2024-03-05T07:58:12+05:00")), "2024-03-05 07:58:12");
    EXPECT_FALSE(parseDeviceTime("2024-03-05T07:58"));
    // Years are bounded. 1999 and 2101 fall outside, while the last second of 2100, checked below,
    // is still accepted.
    for (const char* outside : {"1999-12-31T23:59:59+03:00", "2101-01-01T00:00:00+03:00", "0001-01-01T00:00:00"})
        EXPECT_FALSE(parseDeviceTime(outside)) << outside;
    EXPECT_EQ(formatPunchTime(*parseDeviceTime("2100-12-31T23:59:59")), "2100-12-31 23:59:59");
    // The names match by exact case, so "checkin" gives no state, the same as a missing text;
    // neither may turn into 0, which means checkIn.
    const std::vector<std::pair<std::optional<std::string_view>, std::optional<std::int64_t>>> states = {
        {"checkIn", 0}, {"checkOut", 1}, {"breakOut", 2}, {"breakIn", 3}, {"overtimeIn", 4}, {"overtimeOut", 5},
        {"checkin", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& [text, state] : states) EXPECT_EQ(punchStateFromText(text), state);
}

TEST(IsapiRules, PlainHttpGoesOnlyToTheDevicesOwnHost) {
    CurlHttpClient http;
    // The allowed host must equal the host in the URL. The second pair has the URL's host as a
    // prefix of the allowed one, the third the reverse, so a comparison by prefix in either
    // direction would let one of them through. With no allowed host, plain http is refused
    // altogether.
    for (const auto& [url, host] : std::vector<std::pair<std::string, std::string>>{
             {"http://10.0.0.5/ISAPI/System/deviceInfo", ""},
             {"http://10.0.0.5/ISAPI/System/deviceInfo", "10.0.0.50"},
             {"http://10.0.0.5.example.com/ISAPI", "10.0.0.5"}}) {
        HttpRequest request;
        request.method = "GET";
        request.url = url;
        request.plainHttpHost = host;
        try {
            http.send(request);
            ADD_FAILURE() << url;
        } catch (const HttpError& e) {
            // The kind matters here: a connection that merely failed would also throw, but would
            // not show that the URL was turned down.
            EXPECT_EQ(e.kind(), HttpErrorKind::refusedUrl) << url << " " << host;
        }
    }
}

TEST_F(RiyadhTime, TimesCarryThisComputersOffset) {
    EXPECT_EQ(formatIsapiTime(isapiAt("2024-03-05 07:58:12")), "2024-03-05T07:58:12+03:00");
}

// Shared ground for the tests against the fake terminal: a fixed clock, predictable random bytes
// and a record of the progress lines. Each client writes into the fixture's lines through a
// captured pointer, so it must not outlive the test.
struct IsapiFake : RiyadhTime {
    std::vector<std::string> lines;
    IsapiOptions options(int seed = 1) {
        IsapiOptions o;
        o.timeout = std::chrono::seconds(5);
        // Bytes count up from seed * 16. With seed 1 the first four are 10 11 12 13 in hex, which
        // is the searchID expected in the paging test.
        o.random = [seed](unsigned char* out, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(seed * 16 + i);
        };
        // Default search ranges are measured from this moment, so the expected start and end times
        // below depend on it.
        o.now = [] { return isapiAt("2024-03-06 08:00:00"); };
        return o;
    }
    IsapiDeviceClient client(const FakeIsapiTerminal& fake, const std::string& password = "Secret123",
                             IsapiOptions o = {}) {
        // Options without a random source count as not given and are replaced whole. A test that
        // wants its own settings must start from options(), or they are lost here.
        if (!o.random) o = options();
        return IsapiDeviceClient("127.0.0.1", fake.port(), "admin", password,
                                 [this](const std::string& l) { lines.push_back(l); }, std::move(o));
    }
};

TEST_F(IsapiFake, OpenTerminalGetsNoCredentials) {
    // With no challenge from the terminal the client has nothing to answer, and it must not
    // volunteer the login: the list of Authorization headers stays empty.
    FakeIsapiTerminal fake({.auth = FakeIsapiTerminal::Auth::none});
    auto c = client(fake);
    const DeviceInfo info = c.readInfo();
    EXPECT_EQ(info.serial, "ABC123");
    EXPECT_EQ(info.model, "DS-K1T671");
    EXPECT_EQ(info.firmware, "V3.2.0");
    EXPECT_EQ(formatPunchTime(*info.clock), "2024-03-05 07:58:12");
    EXPECT_TRUE(fake.authorizations().empty());
    EXPECT_EQ(lines.front(), "→ GET /ISAPI/System/deviceInfo");
}

TEST_F(IsapiFake, DigestCountsOnAcrossRequestsAndAnswersAStaleNonce) {
    FakeIsapiTerminal fake({.staleAfter = 2});
    auto c = client(fake);
    c.readInfo();                   // 401, then nc 1; the clock with nc 2, called stale
    c.setClock(isapiAt("2024-03-05 07:58:12"));  // answered at once with nc 3? no: the new nonce restarts at 1
    const auto auths = fake.authorizations();
    // Traced: the first request goes out bare and gets 401, device information is answered with nc
    // 1, the clock is tried with nc 2 and called stale, tried again with the new nonce at nc 1,
    // and setClock follows with nc 2. That makes four headers in five requests. A stale nonce is
    // therefore not taken for a wrong password.
    ASSERT_EQ(auths.size(), 4u);
    EXPECT_NE(auths[0].find("nc=00000001"), std::string::npos);
    EXPECT_NE(auths[1].find("nc=00000002"), std::string::npos);
    EXPECT_NE(auths[2].find("nc=00000001"), std::string::npos);  // the stale nonce's successor
    EXPECT_NE(auths[3].find("nc=00000002"), std::string::npos);
    EXPECT_EQ(fake.requests(), 5);
    EXPECT_EQ(fake.digestFault(), "");
    // The local time is sent without an offset, unlike the times in an event search, which carry
    // +03:00.
    EXPECT_EQ(fake.lastClockBody(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Time version=\"2.0\" xmlns=\"http://www.isapi.org/ver20/XMLSchema\">"
              "<timeMode>manual</timeMode><localTime>2024-03-05T07:58:12</localTime></Time>");
    // Nothing of the login reaches the progress lines.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("Digest"), std::string::npos) << line;
        EXPECT_EQ(line.find("Secret123"), std::string::npos) << line;
    }
}

TEST_F(IsapiFake, ChallengeVariantsAreAnswered) {
    struct Case {
        std::optional<std::string> qop;
        std::string algorithm;
        std::string mark;
    };
    // The first two cases must both give the answer without qop, since auth-int is not used. The
    // mark ties the algorithm directly to the response that follows it, and the third shows the
    // lower-case spelling echoed.
    const std::vector<Case> cases = {{std::nullopt, "MD5", "algorithm=MD5, response"},
                                     {std::string("auth-int"), "MD5", "algorithm=MD5, response"},
                                     {std::string("auth"), "md5-sess", "algorithm=md5-sess, response"}};
    for (const Case& k : cases) {
        FakeIsapiTerminal fake({.qop = k.qop, .algorithm = k.algorithm});
        auto c = client(fake);
        EXPECT_EQ(c.readInfo().serial, "ABC123") << k.algorithm;
        const std::string header = fake.authorizations().at(0);
        EXPECT_NE(header.find(k.mark), std::string::npos) << header;
        // Holds in both directions: qop is missing exactly when the terminal did not offer plain
        // auth, a missing offer included.
        EXPECT_EQ(header.find("qop=") == std::string::npos, k.qop != std::optional<std::string>("auth")) << header;
        EXPECT_EQ(fake.digestFault(), "");
    }
}

TEST_F(IsapiFake, StopsAtTheFirstRefusal) {
    FakeIsapiTerminal fake({});
    auto c = client(fake, "wrong");
    try {
        c.readInfo();
        FAIL();
    } catch (const DeviceError& e) {
        EXPECT_STREQ(e.what(), kIsapiCredentialsRefused);
        EXPECT_TRUE(e.accessRefused());
    }
    // One bare request and one Digest answer. The refused password is not tried a second time.
    EXPECT_EQ(fake.requests(), 2);
    try {
        // The client remembers the refusal: this call fails with its own message before anything
        // is sent, so the count below is still 2.
        c.listUsers();
        FAIL();
    } catch (const DeviceError& e) {
        EXPECT_STREQ(e.what(), kIsapiStillRefused);
        EXPECT_TRUE(e.accessRefused());
    }
    EXPECT_EQ(fake.requests(), 2);
}

TEST_F(IsapiFake, BasicOverPlainHttpAndNoNonceAreRefused) {
    FakeIsapiTerminal basic({.auth = FakeIsapiTerminal::Auth::basic});
    auto b = client(basic);
    try {
        b.readInfo();
        FAIL();
    } catch (const DeviceError& e) {
        EXPECT_STREQ(e.what(), kIsapiBasicOverHttp);
        // The client itself declined here; the terminal never judged the login, so this must not
        // be reported as refused access.
        EXPECT_FALSE(e.accessRefused());
    }
    // Basic carries the password in readable form, so over plain http no header may have left the
    // client at all.
    EXPECT_TRUE(basic.authorizations().empty());

    // Without a nonce no Digest answer can be computed. The client gives up after three requests,
    // with a message other than the one for a wrong password.
    FakeIsapiTerminal noNonce({.noNonce = true});
    auto n = client(noNonce);
    try {
        n.readInfo();
        FAIL();
    } catch (const DeviceError& e) {
        EXPECT_STREQ(e.what(), kIsapiLoginRefused);
    }
    EXPECT_EQ(noNonce.requests(), 3);
}

TEST_F(IsapiFake, EventsArePagedAndFiltered) {
    FakeIsapiTerminal fake({});
    fake.addManyEvents(90);
    // PIN 0 belongs to no employee punch and is dropped, although the minor code and time of this
    // event are acceptable.
    fake.events.push_back({"0", "2024-03-05T08:00:00+03:00", 75, 1000});
    fake.events.push_back({"17", "2024-03-05T08:00:00+03:00", 6, 1001});   // a refused fingerprint
    fake.events.push_back({"17", "2024-03-05T08:00", 75, 1002});            // too short a time
    fake.events.push_back({"17", "2024-03-05T09:00:00+03:00", 75, 1003, "checkOut"});
    fake.events.push_back({"17", "2024-03-05T09:00:00+03:00", 75, 1003, "checkOut"});  // the same event again
    auto c = client(fake);
    const auto punches = c.fetchPunches(isapiAt("2024-03-04 07:58:12"));
    // 95 events are stored: the 90, plus one check-out that is kept. PIN 0, minor 6, the time
    // without seconds and the repeated event all fall out.
    ASSERT_EQ(punches.size(), 91u);
    EXPECT_EQ(punches.back().pin, "17");
    EXPECT_EQ(punches.back().state, 1);
    EXPECT_EQ(punches.back().raw, "minor=75");
    EXPECT_EQ(punches.back().deviceSn, "ABC123");
    const auto bodies = fake.eventBodies();
    // Pages hold 30, so 95 events take the positions 0, 30, 60 and 90. Dropped events still count
    // towards the position, or later pages would overlap.
    ASSERT_EQ(bodies.size(), 4u);
    // The range starts at the given moment and ends one day after the fixed clock, so punches from
    // a terminal running somewhat ahead are still found.
    EXPECT_EQ(bodies[1], R"({"AcsEventCond":{"searchID":"10111213","searchResultPosition":30,"maxResults":30,"major":5,"minor":0,)"
                         R"("startTime":"2024-03-04T07:58:12+03:00","endTime":"2024-03-07T08:00:00+03:00"}})");
    const auto first = nlohmann::json::parse(bodies[0]);
    EXPECT_EQ(first["AcsEventCond"]["searchResultPosition"], 0);
}

TEST_F(IsapiFake, PagingStopsWhenTheTerminalDoesNotMoveOn) {
    for (const bool stall : {true, false}) {
        FakeIsapiTerminal fake({});
        fake.addManyEvents(40);
        fake.stallPaging = stall;
        fake.zeroMatches = !stall;
        auto c = client(fake);
        const auto punches = c.fetchPunches(std::nullopt);
        // Two pages are needed for 40 events, so 30 punches mean the loop broke off early. When
        // stalled, the second page brings nothing new and ends it; with a match count of zero, the
        // first page is kept and no second one is asked for. Without these stops a faulty terminal
        // could hold the client forever.
        EXPECT_EQ(punches.size(), 30u);
        EXPECT_EQ(fake.eventBodies().size(), stall ? 2u : 1u);
        // Without since: sixty days back.
        EXPECT_NE(fake.eventBodies()[0].find("\"startTime\":\"2024-01-06T08:00:00+03:00\""), std::string::npos);
    }
}

TEST_F(IsapiFake, UsersPagesAndFailures) {
    FakeIsapiTerminal fake({});
    for (int i = 1; i <= 35; ++i) fake.users.emplace_back(std::to_string(i), i == 1 ? " Ali " : "");
    fake.timeFails = true;
    auto c = client(fake);
    const auto users = c.listUsers();
    ASSERT_EQ(users.size(), 35u);
    EXPECT_EQ(users[0].name, "Ali");
    EXPECT_FALSE(c.readInfo().clock);  // the clock's failure is not the information's
    // Set only now, after the user list and the device information were read, so the same
    // logged-in client meets the failure. The message names the request that failed and its
    // status.
    fake.statusOf["/ISAPI/AccessControl/AcsEvent"] = 403;
    try {
        c.fetchPunches(std::nullopt);
        FAIL();
    } catch (const DeviceError& e) {
        EXPECT_STREQ(e.what(), "رفض الجهازُ طلبَ الأحداث (403)");
    }
}

TEST(IsapiRules, ChallengesOfAnyLengthAreReadInOnePass) {
    // Lengths like these expose a parser that backtracks or recurses per character.
    const std::string realm(50000, 'r');
    const auto p = parseAuthChallenge("Digest realm=\"" + realm + "\", nonce=" + std::string(50000, 'n') + ",qop=auth");
    EXPECT_EQ(p.at("realm"), realm);
    EXPECT_EQ(p.at("nonce").size(), 50000u);
    EXPECT_EQ(p.at("qop"), "auth");
    // A quote runs to the next quote; an unclosed one to the next comma or blank, its quote kept.
    const auto q = parseAuthChallenge("Digest opaque=\"a, b\", qop==x, realm=\"open");
    EXPECT_EQ(q.at("opaque"), "a, b");
    // The first equals sign ends the name; whatever follows, a second one included, is the value.
    EXPECT_EQ(q.at("qop"), "=x");
    EXPECT_EQ(q.at("realm"), "\"open");
    EXPECT_TRUE(parseAuthChallenge(std::string(50000, '=')).empty());
}

// Hostile terminals: whatever stands at a terminal's LAN address answers a challenge of 50 000 characters, JSON
// nested 100 000 deep or no JSON at all, and numbers past 64 bits; each ends in the client's own message.
TEST_F(IsapiFake, HostileAnswersEndInTheClientsOwnMessage) {
    {
        FakeIsapiTerminal fake({});
        fake.challenge = "Digest realm=\"" + std::string(50000, 'x') + "\", nonce=\"" + std::string(50000, '1') + "\"";
        auto c = client(fake);
        // Only the type of the error is fixed here, not its message.
        EXPECT_THROW(c.readInfo(), DeviceError);
    }
    // Balanced brackets, so the first and fourth answers below are well-formed JSON and must be
    // turned down for their depth alone. The others are not JSON or break off before they are
    // closed.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        std::string path, body;
    } answers[] = {
        {"/ISAPI/AccessControl/AcsEvent", R"({"AcsEvent":{"InfoList":)" + deep + "}}"},
        {"/ISAPI/AccessControl/AcsEvent", "<html>busy</html>"},
        {"/ISAPI/AccessControl/AcsEvent", R"({"AcsEvent":{"InfoList":[{"employeeNo":1})"},
        {"/ISAPI/AccessControl/UserInfo/Search", R"({"UserInfoSearch":{"UserInfo":[)" + deep + "]}}"},
        {"/ISAPI/AccessControl/UserInfo/Search", std::string(70, '{')},
    };
    for (const auto& a : answers) {
        FakeIsapiTerminal fake({});
        fake.bodyOf[a.path] = a.body;
        auto c = client(fake);
        try {
            if (a.path.find("UserInfo") != std::string::npos) c.listUsers();
            else c.fetchPunches(std::nullopt);
            ADD_FAILURE() << a.body.substr(0, 60);
        } catch (const DeviceError& e) {
            EXPECT_EQ(e.what(), kIsapiUnreadableAnswer) << a.body.substr(0, 60);
        }
    }

    // Numbers beyond 64 bits and a PIN of 400 digits: the first read as the texts they are or as nothing, the
    // PIN skipped, the count of matches none (so paging stops).
    FakeIsapiTerminal fake({});
    // 18446744073709551615 is the largest unsigned 64-bit value: it survives in full as a PIN but
    // does not fit the signed minor code, which becomes null. Whole numbers beyond that are held
    // as doubles, so 1e30 comes back as 1e+30.
    fake.bodyOf["/ISAPI/AccessControl/AcsEvent"] =
        R"({"AcsEvent":{"numOfMatches":1e300,"responseStatusStrg":"MORE","InfoList":[)"
        R"({"employeeNo":1e30,"minor":1e300,"time":"2024-03-05T08:00:00+03:00"},)"
        R"({"employeeNo":18446744073709551615,"minor":18446744073709551615,"time":"2024-03-05T08:01:00+03:00"},)"
        R"({"employeeNoString":")" + std::string(400, '7') + R"(","time":"2024-03-05T08:02:00+03:00"},)"
        R"({"employeeNo":-1e300,"time":"2024-03-05T08:03:00+03:00","minor":-1e300}]}})";
    auto c = client(fake);
    const auto punches = c.fetchPunches(std::nullopt);
    // Three of four events remain. An unreadable minor code does not drop a punch, whereas a
    // readable one of the wrong kind does, as the paging test shows with 6.
    ASSERT_EQ(punches.size(), 3u);
    EXPECT_EQ(punches[0].pin, "1e+30");
    EXPECT_EQ(punches[0].raw, "minor=null");
    EXPECT_EQ(punches[1].pin, "18446744073709551615");
    EXPECT_EQ(punches[1].raw, "minor=null");
    EXPECT_EQ(punches[2].pin, "-1e+300");
    EXPECT_EQ(fake.eventBodies().size(), 0u);  // answered before the fake's own handler
}

TEST_F(IsapiFake, HttpsIsReachedOnlyThroughThePinnedKey) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("isapi-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    FakeIsapiTerminal fake({.auth = FakeIsapiTerminal::Auth::basic, .tls = true, .folder = folder.string()});
    IsapiOptions o = options();
    // The address is given outright because the port rule would make plain http of a port other
    // than 443.
    o.baseAddress = "https://127.0.0.1:" + std::to_string(fake.port());
    {
        auto unpinned = client(fake, "Secret123", o);
        EXPECT_THROW(unpinned.readInfo(), DeviceError);
        // The connection ends at the certificate, before any request, so the Basic password was
        // not sent.
        EXPECT_EQ(fake.requests(), 0);
    }
    // The star accepts whatever key the terminal presents; peerKey then reports it, so that later
    // connections can be held to it.
    o.pinnedKey = "*";
    auto first = client(fake, "Secret123", o);
    EXPECT_EQ(first.readInfo().serial, "ABC123");  // Basic is sent over https
    const std::string key = first.peerKey();
    // This prefix is the form libcurl expects for a pinned key, so the reported text can be used
    // as the pin unchanged.
    ASSERT_EQ(key.rfind("sha256//", 0), 0u);
    o.pinnedKey = key;
    auto pinned = client(fake, "Secret123", o);
    EXPECT_EQ(pinned.readInfo().serial, "ABC123");
    // A pin in the right form that does not match the terminal must end as a failed connection,
    // even though the login is correct.
    o.pinnedKey = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    auto other = client(fake, "Secret123", o);
    try {
        other.readInfo();
        FAIL();
    } catch (const DeviceError& e) {
        // Only the start is compared, as the reason after the dash comes from below the client and
        // may differ in wording.
        EXPECT_EQ(std::string(e.what()).rfind("تعذّر الاتصال بالجهاز 127.0.0.1 — ", 0), 0u) << e.what();
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tesvar
