/*
 * Runs an in-process https server whose four routes lead into one function, handle(), which
 * records the request and then picks a scripted answer or the default one. The route handlers turn
 * httplib requests into FakeRequest values and write the resulting Answer back. Default
 * submissions pass token, content type, body, test-first and duplicate checks in that order, and
 * state changes only after the last of them. The public setters and readers share that state with
 * the handlers through mutex_, so a test may call them while requests are running. Held answers
 * wait on a condition variable until the test or the destructor releases them.
 */
#include "tourism/testing/fake_ministry.h"

#include <httplib.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>

namespace tesvar::testing {

namespace {

using json = nlohmann::ordered_json;

// Changes A to Z only and leaves other bytes as they are, so the result does not depend on the
// locale.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Empty text is refused, because all_of over nothing would return true.
bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Tests the shape, not the calendar: four, two and two digits around the dashes. The size test
// comes first so that t[4] and t[7] are within the text.
bool isDay(const std::string& t) {
    return t.size() == 10 && t[4] == '-' && t[7] == '-' && allDigits(t.substr(0, 4)) && allDigits(t.substr(5, 2)) &&
           allDigits(t.substr(8, 2));
}

bool isClock(const std::string& t) {
    return t.size() == 8 && t[2] == ':' && t[5] == ':' && allDigits(t.substr(0, 2)) && allDigits(t.substr(3, 2)) &&
           allDigits(t.substr(6, 2));
}

// "KVO-" + yyyyMMdd + "-" + a line id.
bool isLedgerId(const std::string& t, const std::string& day) {
    // The shortest id has 14 characters: 4 for the prefix, 8 for the day, a dash at index 12 and
    // one digit. KVO-20250131-7 just fits.
    if (t.size() < 14 || t.rfind("KVO-", 0) != 0 || t[12] != '-') return false;
    // The id must carry the line's own transactionDate without its dashes: 2025-01-31 becomes
    // 20250131 and is compared with characters 4 to 11.
    std::string compact = day;
    compact.erase(std::remove(compact.begin(), compact.end(), '-'), compact.end());
    return t.substr(4, 8) == compact && allDigits(t.substr(13));
}

// The code key is left out when empty, so a reply without a code has message alone.
json errorBody(const std::string& message, const std::string& code = {}) {
    json body = json::object();
    if (!code.empty()) body["code"] = code;
    body["message"] = message;
    return body;
}

// Why a submission body is not one the platform takes, or "".
std::string batchProblem(const json& body, std::vector<FakeLedgerLine>& lines) {
    // Key order can be checked here because json is ordered_json, which iterates in the order the
    // keys were inserted. The size test makes both begin() and the later ++it point at a real
    // entry.
    if (!body.is_object() || body.size() != 2) return "body must hold lines and batchId";
    auto it = body.begin();
    if (it.key() != "lines" || !it.value().is_array()) return "lines must come first, as an array";
    ++it;
    if (it.key() != "batchId" || !it.value().is_null()) return "batchId must follow, as null";
    static const char* keys[] = {"accountNumber", "transactionDate", "transactionTime", "debit",       "credit",
                                 "currency",      "facilityLedgerId", "referenceNo",    "description"};
    // Sums are kept in whole hundredths, since doubles drift: debits of 0.1 and 0.2 against a
    // credit of 0.3 give 10 + 20 = 30 here, while the sum of the doubles would not equal 0.3. An
    // empty lines array balances at 0.
    long long debit = 0, credit = 0;
    for (const json& line : body["lines"]) {
        if (!line.is_object() || line.size() != 9) return "a line must hold nine keys";
        // With nine keys and each one compared by position, every name is known to be present
        // after this loop. The lookups below rely on that, as operator[] on a const json needs an
        // existing key.
        int i = 0;
        for (auto field = line.begin(); field != line.end(); ++field, ++i)
            if (field.key() != keys[i]) return std::string("key out of order: ") + field.key();
        for (const char* k : {"accountNumber", "transactionDate", "transactionTime", "currency", "facilityLedgerId",
                              "referenceNo", "description"})
            if (!line[k].is_string()) return std::string(k) + " must be a string";
        for (const char* k : {"debit", "credit"})
            if (!line[k].is_number()) return std::string(k) + " must be a number";
        const std::string day = line["transactionDate"].get<std::string>();
        if (!isDay(day)) return "transactionDate must be yyyy-MM-dd";
        if (!isClock(line["transactionTime"].get<std::string>())) return "transactionTime must be HH:mm:ss";
        if (line["currency"] != "SAR") return "currency must be SAR";
        if (line["accountNumber"].get<std::string>().empty()) return "accountNumber is empty";
        const std::string id = line["facilityLedgerId"].get<std::string>();
        if (!isLedgerId(id, day)) return "facilityLedgerId must be KVO-yyyyMMdd-<line>";
        FakeLedgerLine kept{id, line["accountNumber"].get<std::string>(), day, line["debit"].get<double>(),
                            line["credit"].get<double>()};
        debit += std::llround(kept.debit * 100);
        credit += std::llround(kept.credit * 100);
        // Lines are added while later ones are still unchecked, so after a returned problem the
        // vector may hold part of the batch. The caller must drop it then, as defaultSubmit does.
        lines.push_back(std::move(kept));
    }
    if (debit != credit) return "batch does not balance";
    return {};
}

}  // namespace

std::string FakeRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (lowerAscii(key) == lowerAscii(name)) return value;
    return {};
}

// Tells a header sent with an empty value from one not sent, which header() returns as the same
// empty string.
bool FakeRequest::hasHeader(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (lowerAscii(key) == lowerAscii(name)) return true;
    return false;
}

FakeMinistry::FakeMinistry(const std::string& folder, std::string prefix)
    : LoopbackHttpsService(folder, "fake ministry"), prefix_(std::move(prefix)) {
    chartBody_ = R"([{"accountNumber":"1101","accountNameEn":"Cash","accountNameAr":"النقد","accountNodeType":"ACCOUNT","normalBalance":"DEBIT"}])";

    // The route lambdas each hold a copy of serve, so it outlives the constructor; what it
    // captures is this, so the object must outlive the handlers.
    const auto serve = [this](FakeRoute route, const httplib::Request& req, httplib::Response& res, std::string facility,
                              std::string segment) {
        FakeRequest r;
        r.route = route;
        r.method = req.method;
        r.path = req.path;
        // A repeated query parameter keeps its last value.
        for (const auto& [k, v] : req.params) r.query[k] = v;
        r.headers = sentHeaders(req);
        r.body = req.body;
        // The segment comes from the path but is stored with the query, where handle() reads it
        // and a test finds it in the recorded request. It replaces a query parameter of the same
        // name.
        if (route == FakeRoute::reports) r.query["segment"] = segment;
        Answer a = handle(route, std::move(r), facility);
        if (a.drop) {
            res.status = 200;
            // The reply announces 64 bytes and the provider then returns false, which makes
            // httplib abandon the body. The client meets a broken response instead of a complete
            // one.
            res.set_content_provider(
                64, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        res.status = a.status;
        for (const auto& [k, v] : a.headers) res.set_header(k, v);
        res.set_content(a.body, "application/json");
    };
    server().Post(prefix_ + "/api/facility-portal/developer/ntmp/token",
                  [serve](const httplib::Request& req, httplib::Response& res) { serve(FakeRoute::token, req, res, "", ""); });
    server().Post(prefix_ + R"(/api/ntmp/financial-transaction/submit-general-ledger/(.+))",
                  [serve](const httplib::Request& req, httplib::Response& res) {
                      serve(FakeRoute::submit, req, res, req.matches[1], "");
                  });
    server().Get(prefix_ + R"(/api/ntmp/ntmp-account/chart-of-accounts/(.+))",
                 [serve](const httplib::Request& req, httplib::Response& res) {
                     serve(FakeRoute::chart, req, res, req.matches[1], "");
                 });
    server().Get(prefix_ + R"(/api/ntmp/ntmp-financial-reporting/([^/]+)/(.+))",
                 [serve](const httplib::Request& req, httplib::Response& res) {
                     // The path has the segment before the facility, so the captures are passed in
                     // swapped order.
                     serve(FakeRoute::reports, req, res, req.matches[2], req.matches[1]);
                 });
    // Started last, so that the routes and the default chart are in place before a request can
    // come in.
    start();
}

FakeMinistry::~FakeMinistry() {
    // Released before stopping, since a handler waiting in handle() would otherwise have nobody
    // left to wake it. Both calls run while mutex_ and the maps still exist, as members are
    // destroyed after this body.
    releaseHeld();
    stop();
}

std::string FakeMinistry::baseUrl() const { return LoopbackHttpsService::baseUrl() + prefix_; }

void FakeMinistry::addFacility(const std::string& facilityId, const std::string& secret) {
    std::lock_guard lock(mutex_);
    secrets_[facilityId] = secret;
}

// Overwrites the stored secret. Tokens issued under the old one stay valid, because tokens_ is not
// touched.
void FakeMinistry::rotateSecret(const std::string& facilityId, const std::string& secret) { addFacility(facilityId, secret); }

void FakeMinistry::setTokenForm(std::string key, std::string lifetimeJson) {
    std::lock_guard lock(mutex_);
    tokenKey_ = std::move(key);
    lifetimeJson_ = std::move(lifetimeJson);
}

void FakeMinistry::setDuplicateAs400(bool on) {
    std::lock_guard lock(mutex_);
    duplicateAs400_ = on;
}

void FakeMinistry::setRequirePriorTest(bool on) {
    std::lock_guard lock(mutex_);
    requirePriorTest_ = on;
}

void FakeMinistry::setTestConsumesIds(bool on) {
    std::lock_guard lock(mutex_);
    testConsumesIds_ = on;
}

void FakeMinistry::setChartBody(std::string body) {
    std::lock_guard lock(mutex_);
    chartBody_ = std::move(body);
}

void FakeMinistry::script(FakeRoute route, FakeAnswer answer) {
    std::lock_guard lock(mutex_);
    scripts_[route].push_back(std::move(answer));
}

void FakeMinistry::releaseHeld() {
    {
        std::lock_guard lock(mutex_);
        // The flag is not set back, so an answer scripted with holdUntilReleased after this call
        // goes out without waiting.
        released_ = true;
    }
    heldChanged_.notify_all();
}

std::vector<FakeRequest> FakeMinistry::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<FakeRequest> FakeMinistry::requests(FakeRoute route) const {
    std::lock_guard lock(mutex_);
    std::vector<FakeRequest> out;
    for (const FakeRequest& r : requests_)
        if (r.route == route) out.push_back(r);
    return out;
}

// Takes no lock itself, because requests(route) locks mutex_ and a std::mutex must not be locked
// twice by one thread.
std::size_t FakeMinistry::count(FakeRoute route) const { return requests(route).size(); }

bool FakeMinistry::waitForCount(FakeRoute route, std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The predicate counts by itself instead of calling count(), which would lock mutex_ again. It
    // runs before the first wait too, so calls that arrived earlier are counted.
    return requestArrived_.wait_for(lock, limit, [&] {
        std::size_t seen = 0;
        for (const FakeRequest& r : requests_)
            if (r.route == route) ++seen;
        return seen >= n;
    });
}

std::vector<FakeLedgerLine> FakeMinistry::ledger(const std::string& facilityId) const {
    std::lock_guard lock(mutex_);
    const auto it = ledgers_.find(facilityId);
    return it == ledgers_.end() ? std::vector<FakeLedgerLine>{} : it->second;
}

bool FakeMinistry::testPassed(const std::string& facilityId) const {
    std::lock_guard lock(mutex_);
    return tested_.count(facilityId) > 0;
}

std::vector<std::string> FakeMinistry::issuedTokens() const {
    std::lock_guard lock(mutex_);
    return issued_;
}

FakeMinistry::Answer FakeMinistry::handle(FakeRoute route, FakeRequest request, const std::string& facility) {
    // Held for the whole call, so the default functions below run under it and must not lock or
    // call the public readers. It is a unique_lock because the wait for a held answer has to give
    // the mutex up meanwhile.
    std::unique_lock lock(mutex_);
    const std::string requestId = "req-" + std::to_string(nextRequestId_++);
    // Recorded before an answer is chosen, so waitForCount can see a call whose answer is still
    // held or will be dropped.
    requests_.push_back(request);
    requestArrived_.notify_all();
    Answer answer;
    auto& queue = scripts_[route];
    if (!queue.empty()) {
        FakeAnswer scripted = std::move(queue.front());
        queue.pop_front();
        // The platform's own answer is discarded. A batch that fails its checks stores nothing,
        // and the scripted answer goes out all the same.
        if (scripted.acceptFirst && route == FakeRoute::submit) defaultSubmit(request, facility);
        if (scripted.holdUntilReleased) heldChanged_.wait(lock, [this] { return released_; });
        answer = {scripted.status, std::move(scripted.body), std::move(scripted.headers), scripted.dropConnection};
    } else {
        switch (route) {
        case FakeRoute::token: answer = defaultToken(request); break;
        case FakeRoute::submit: answer = defaultSubmit(request, facility); break;
        case FakeRoute::chart: answer = defaultChart(request, facility); break;
        case FakeRoute::reports: answer = defaultReports(request, request.query["segment"], facility); break;
        }
    }
    answer.headers.emplace_back("X-Request-Id", requestId);
    return answer;
}

FakeMinistry::Answer FakeMinistry::defaultToken(const FakeRequest& request) {
    // With exceptions off, broken JSON gives a discarded value, which is not an object and so ends
    // in the 400 below.
    const json body = json::parse(request.body, nullptr, false);
    // The content type must match as a whole apart from letter case; one with a charset parameter
    // is refused.
    if (lowerAscii(request.header("Content-Type")) != "application/json" || !body.is_object() || body.size() != 2 ||
        !body.contains("facilityId") || !body.contains("facilitySecret") || !body["facilityId"].is_string() ||
        !body["facilitySecret"].is_string())
        return {400, errorBody("facilityId and facilitySecret are required").dump(), {}};
    const std::string id = body["facilityId"].get<std::string>();
    const auto known = secrets_.find(id);
    if (known == secrets_.end()) return {404, errorBody("unknown facility").dump(), {}};
    if (known->second != body["facilitySecret"].get<std::string>()) return {401, errorBody("invalid secret").dump(), {}};
    // Numbered across all facilities: the first token is tok-1, the next tok-2, whoever asks.
    const std::string token = "tok-" + std::to_string(issued_.size() + 1);
    issued_.push_back(token);
    tokens_[token] = id;
    // Joined by hand so that lifetimeJson_ goes in as raw JSON and can be a number or a quoted
    // string. The defaults give {"accessToken":"tok-1","expiresIn":3600}.
    std::string text = "{\"" + tokenKey_ + "\":\"" + token + "\"";
    if (!lifetimeJson_.empty()) text += ",\"expiresIn\":" + lifetimeJson_;
    text += "}";
    return {200, text, {}};
}

std::optional<std::string> FakeMinistry::facilityOfToken(const std::string& authorization) const {
    // The scheme is matched with its letter case and one space, 7 characters in all. A missing
    // header arrives as an empty string and ends here.
    if (authorization.rfind("Bearer ", 0) != 0) return std::nullopt;
    const auto it = tokens_.find(authorization.substr(7));
    if (it == tokens_.end()) return std::nullopt;
    return it->second;
}

FakeMinistry::Answer FakeMinistry::defaultSubmit(const FakeRequest& request, const std::string& facilityId) {
    const auto owner = facilityOfToken(request.header("Authorization"));
    if (!owner) return {401, errorBody("invalid token").dump(), {}};
    // A valid token of another facility gets 403 here, while the chart and report routes answer
    // 401 for both cases.
    if (*owner != facilityId) return {403, errorBody("token of another facility").dump(), {}};
    if (lowerAscii(request.header("Content-Type")) != "application/json")
        return {415, errorBody("application/json expected").dump(), {}};
    std::vector<FakeLedgerLine> lines;
    const json body = json::parse(request.body, nullptr, false);
    if (const std::string problem = body.is_discarded() ? "body is no JSON" : batchProblem(body, lines); !problem.empty())
        return {400, errorBody(problem).dump(), {}};
    // Any other value of this header, or none, makes the batch a production one.
    const bool test = lowerAscii(request.header("X-Ntmp-Submission-Mode")) == "test";
    if (!test && requirePriorTest_ && !tested_.count(facilityId))
        return {400,
                errorBody("a test batch must pass first", "NTMP_PRODUCTION_REQUIRES_PRIOR_TEST").dump(), {}};
    auto& taken = takenIds_[facilityId];
    // By default a test batch neither checks nor takes ids, so the same lines can be sent as a
    // test and then in production. With testConsumesIds_ on, that second sending is a duplicate.
    const bool checksIds = !test || testConsumesIds_;
    if (checksIds) {
        // The whole batch is checked before anything is stored, so one taken id refuses all its
        // lines and leaves the ledger as it was.
        for (const FakeLedgerLine& line : lines) {
            if (!taken.count(line.facilityLedgerId)) continue;
            if (duplicateAs400_)
                return {400, errorBody("line already submitted", "NTMP_DUPLICATE_FACILITY_LEDGER_ID").dump(), {}};
            return {409, errorBody("duplicate facilityLedgerId " + line.facilityLedgerId).dump(), {}};
        }
    }
    if (test) tested_.insert(facilityId);
    for (FakeLedgerLine& line : lines) {
        line.test = test;
        if (checksIds) taken.insert(line.facilityLedgerId);
        // Test lines stay out of the ledger, so ledger() returns production lines alone.
        if (!test) ledgers_[facilityId].push_back(line);
    }
    json reply = json::object();
    reply["status"] = "ACCEPTED";
    reply["accepted"] = lines.size();
    return {200, reply.dump(), {}};
}

FakeMinistry::Answer FakeMinistry::defaultChart(const FakeRequest& request, const std::string& facilityId) {
    const auto owner = facilityOfToken(request.header("Authorization"));
    if (!owner || *owner != facilityId) return {401, errorBody("invalid token").dump(), {}};
    return {200, chartBody_, {}};
}

FakeMinistry::Answer FakeMinistry::defaultReports(const FakeRequest& request, const std::string& segment,
                                                  const std::string& facilityId) {
    const auto owner = facilityOfToken(request.header("Authorization"));
    if (!owner || *owner != facilityId) return {401, errorBody("invalid token").dump(), {}};
    json reply = json::object();
    reply["segment"] = segment;
    const auto from = request.query.find("fromDate"), to = request.query.find("toDate");
    // A date that was not sent is echoed as an empty string, so both keys are present in every
    // reply.
    reply["fromDate"] = from == request.query.end() ? "" : from->second;
    reply["toDate"] = to == request.query.end() ? "" : to->second;
    return {200, reply.dump(), {}};
}

}  // namespace tesvar::testing
