#pragma once
// A fake of the ministry's financial ledger platform for tests: an https listener on 127.0.0.1 whose
// certificate a test authority made in the test's folder signed, so the client reaches it with peer and host
// checks on, exactly as it reaches the real gateway.
//
// It answers as the platform does: a token per facility for its id and secret, submissions that need an
// issued bearer token, a ledger store per facility keyed by facilityLedgerId (a repeat id is a duplicate),
// production refused until a test batch passed, the chart and the report routes; X-Request-Id on every reply.
// Scripted answers (one per call, in order, per route) override the default answer: any status, body and
// headers, an answer held back until the test releases it (past the client's time limit), or a dropped
// connection. Every request is recorded.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/testing/loopback_https_service.h"


namespace tesvar::testing {

enum class FakeRoute { token, submit, chart, reports };

struct FakeAnswer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers = {};
    bool holdUntilReleased = false;  // answer only after releaseHeld() (or the fake's end)
    bool dropConnection = false;     // close the connection without an answer
    // Handle the call as the platform does first (a submission is stored), then answer as scripted: with a
    // held or dropped answer the caller never learns that the ministry holds the batch.
    bool acceptFirst = false;
};

struct FakeRequest {
    FakeRoute route = FakeRoute::token;
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent, sorted by name
    std::string body;
    std::string header(const std::string& name) const;  // first value, name without letter case; "" if none
    bool hasHeader(const std::string& name) const;
};

struct FakeLedgerLine {
    std::string facilityLedgerId;
    std::string accountNumber;
    std::string transactionDate;
    double debit = 0;
    double credit = 0;
    bool test = false;
};

class FakeMinistry : public LoopbackHttpsService {
public:
    // Certificates are made in folder; prefix is prepended to every route ("" or "/gw" …).
    explicit FakeMinistry(const std::string& folder, std::string prefix = "");
    ~FakeMinistry() override;

    // "https://127.0.0.1:<port>" + prefix.
    std::string baseUrl() const;

    // A facility the platform knows, with its current secret.
    void addFacility(const std::string& facilityId, const std::string& secret);
    void rotateSecret(const std::string& facilityId, const std::string& secret);

    // How a successful token answer is written: the key ("accessToken", "access_token", "token") and the
    // lifetime as a JSON text ("3600", "\"30\"", or "" for none).
    void setTokenForm(std::string key, std::string lifetimeJson);
    // A repeat facilityLedgerId answers 409 (default) or 400 with NTMP_DUPLICATE_FACILITY_LEDGER_ID.
    void setDuplicateAs400(bool on);
    // Production refused until a test batch passed (default on); whether test batches take their ids.
    void setRequirePriorTest(bool on);
    void setTestConsumesIds(bool on);
    void setChartBody(std::string body);

    // The next call of a route answers so (in the order scripted).
    void script(FakeRoute route, FakeAnswer answer);
    // Lets every held answer go.
    void releaseHeld();

    std::vector<FakeRequest> requests() const;
    std::vector<FakeRequest> requests(FakeRoute route) const;
    std::size_t count(FakeRoute route) const;
    // Waits until the route has been called n times (or the limit passed); true when it has.
    bool waitForCount(FakeRoute route, std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // What the ministry holds for a facility, in the order it was accepted.
    std::vector<FakeLedgerLine> ledger(const std::string& facilityId) const;
    bool testPassed(const std::string& facilityId) const;
    // Tokens issued so far (all facilities).
    std::vector<std::string> issuedTokens() const;

private:
    struct Answer {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        bool drop = false;
    };
    Answer handle(FakeRoute route, FakeRequest request, const std::string& facilityFromPath);
    Answer defaultToken(const FakeRequest& request);
    Answer defaultSubmit(const FakeRequest& request, const std::string& facilityId);
    Answer defaultChart(const FakeRequest& request, const std::string& facilityId);
    Answer defaultReports(const FakeRequest& request, const std::string& segment, const std::string& facilityId);
    std::optional<std::string> facilityOfToken(const std::string& authorization) const;

    std::string prefix_;

    mutable std::mutex mutex_;  // guards every field below
    std::condition_variable heldChanged_;
    mutable std::condition_variable requestArrived_;
    bool released_ = false;
    std::map<std::string, std::string> secrets_;
    std::map<std::string, std::string> tokens_;  // token → facility id
    std::vector<std::string> issued_;
    std::string tokenKey_ = "accessToken";
    std::string lifetimeJson_ = "3600";
    bool duplicateAs400_ = false;
    bool requirePriorTest_ = true;
    bool testConsumesIds_ = false;
    std::string chartBody_;
    std::map<FakeRoute, std::deque<FakeAnswer>> scripts_;
    std::vector<FakeRequest> requests_;
    std::map<std::string, std::vector<FakeLedgerLine>> ledgers_;
    std::map<std::string, std::set<std::string>> takenIds_;
    std::set<std::string> tested_;
    std::int64_t nextRequestId_ = 1;
};

}  // namespace tesvar::testing
