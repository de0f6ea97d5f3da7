/*
 * Runs a small HTTPS prescription service on the loopback for tests. Each GET or POST goes through
 * one handler, which has route() record it and choose the reply: the next scripted one if there is
 * any, otherwise the result of the header check and the stored prescriptions. mutex_ guards what
 * the test's thread and the server's threads share. A reply can be held in the handler until
 * releaseHeld(), and the two static builders produce bodies suited to storePrescription().
 */
#include "health/testing/fake_wasfaty.h"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tesvar::testing {
namespace {

using json = nlohmann::ordered_json;

}  // namespace

std::string FakeWasfatyRequest::header(const std::string& name) const { return sentHeader(headers, name); }

bool FakeWasfatyRequest::hasHeader(const std::string& name) const { return sentHeaderCount(headers, name) > 0; }

// The handlers are registered before start(), so no request can arrive without one.
FakeWasfaty::FakeWasfaty(const std::string& folder) : LoopbackHttpsService(folder, "fake wasfaty") {
    const auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        FakeWasfatyRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        r.headers = sentHeaders(req);
        r.body = req.body;
        // route() has recorded the request and let go of the mutex by now, so a test can see a
        // held request in count() before releasing it.
        const FakeWasfatyReply reply = route(r);
        if (reply.holdUntilReleased) {
            std::unique_lock lock(mutex_);
            // Waiting gives up mutex_, so other requests and the test's calls go on meanwhile. The
            // condition also covers a release that came before the wait.
            heldChanged_.wait(lock, [this] { return released_; });
        }
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers) res.set_header(k, v);
        res.set_content(reply.body, reply.contentType);
    };
    // Both patterns take every path, so unknown ones are recorded too and get their 404 from
    // route().
    server().Get(R"(/.*)", serve);
    server().Post(R"(/.*)", serve);
    start();
}

FakeWasfaty::~FakeWasfaty() {
    // Must come before stop(): a handler still waiting could not finish. The server in turn has to
    // be down before the members its handlers use are destroyed.
    releaseHeld();
    stop();
}

// Until a header name is set, requests pass unchecked. An empty pharmacyId leaves out only the
// X-Pharmacy-Id test.
void FakeWasfaty::requireAuthorization(std::string headerName, std::string value, std::string pharmacyId) {
    std::lock_guard lock(mutex_);
    authName_ = std::move(headerName);
    authValue_ = std::move(value);
    pharmacyId_ = std::move(pharmacyId);
}

// A second body for the same rx replaces the first; it is returned as given, without being parsed.
void FakeWasfaty::storePrescription(const std::string& rx, std::string body) {
    std::lock_guard lock(mutex_);
    prescriptions_[rx] = std::move(body);
}

// Replies are used up in the order added, one per request, whatever its path or method.
void FakeWasfaty::script(FakeWasfatyReply reply) {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(reply));
}

void FakeWasfaty::releaseHeld() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so a handler about to wait cannot miss it. Nothing here sets it
        // back, so later held replies pass at once.
        released_ = true;
    }
    heldChanged_.notify_all();
}

std::vector<FakeWasfatyRequest> FakeWasfaty::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeWasfaty::count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// The order matters: recording comes first, so refused requests count too, and a scripted reply
// goes out before authorization or path is looked at.
FakeWasfatyReply FakeWasfaty::route(const FakeWasfatyRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (!scripts_.empty()) {
        FakeWasfatyReply reply = std::move(scripts_.front());
        scripts_.pop_front();
        return reply;
    }
    if (!authName_.empty() && (request.header(authName_) != authValue_ ||
                               (!pharmacyId_.empty() && request.header("X-Pharmacy-Id") != pharmacyId_)))
        return {401, R"({"error":"unauthorized"})"};
    static const std::string prefix = "/prescriptions/";
    static const std::string dispense = "/dispense";
    if (request.path.rfind(prefix, 0) != 0) return {404, R"({"message":"no such route"})"};
    std::string rx = request.path.substr(prefix.size());
    if (request.method == "POST") {
        // "RX1/dispense" has 12 characters, of which the last 9 are cut to leave "RX1". A bare
        // "/dispense" has no number and is refused by the length test, which also keeps the
        // subtraction from wrapping.
        if (rx.size() <= dispense.size() || rx.compare(rx.size() - dispense.size(), dispense.size(), dispense) != 0)
            return {404, R"({"message":"no such route"})"};
        rx.resize(rx.size() - dispense.size());
        if (!prescriptions_.count(rx)) return {404, R"({"message":"unknown prescription"})"};
        // The stored prescription is left as it was, so a repeated dispense is accepted again and
        // a GET returns the same body.
        return {200, R"({"status":"accepted"})"};
    }
    const auto it = prescriptions_.find(rx);
    if (it == prescriptions_.end()) return {404, R"({"message":"not found"})"};
    return {200, it->second};
}

// The two items differ on purpose of coverage: one has "drug_name" and a quantity as text, the
// other only "name" and its own status. The status argument applies to the prescription, not to
// its items.
std::string FakeWasfaty::plainPrescription(const std::string& rx, const std::string& nationalId, const std::string& status) {
    json items = json::array();
    items.push_back({{"drug_name", "Amoxicillin 500"}, {"sfda_code", "123-45"}, {"quantity", "2"}, {"dose", "1×3"}});
    items.push_back({{"name", "X"}, {"status", "dispensed"}});
    json body = {{"data",
                  {{"prescription",
                    {{"status", status},
                     {"prescription_no", rx},
                     {"patient", {{"national_id", nationalId}, {"name", "سارة"}}},
                     {"doctor", "Dr A"},
                     {"facility", "H1"},
                     {"items", items}}}}}};
    return body.dump();
}

std::string FakeWasfaty::fhirBundle(const std::string& rx, const std::string& nationalId) {
    json entry = json::array();
    // json::array is needed around one-element lists; plain braces around a key and value would
    // make an object instead.
    entry.push_back({{"resource",
                      {{"resourceType", "Patient"},
                       {"identifier", json::array({{{"value", nationalId}}})},
                       {"name", json::array({{{"given", json::array({"Sara", "M"})}, {"family", "Ali"}}})}}}});
    // quantity is a json value so that a caller can pass a number or a text.
    const auto request = [&](const char* status, const char* name, const char* code, json quantity) {
        return json{{"resource",
                     {{"resourceType", "MedicationRequest"},
                      {"status", status},
                      {"groupIdentifier", {{"value", rx}}},
                      {"requester", {{"display", "Dr B"}}},
                      {"medicationCodeableConcept", {{"coding", json::array({{{"code", code}, {"display", name}}})}}},
                      {"dispenseRequest", {{"quantity", {{"value", quantity}}}}},
                      {"dosageInstruction", json::array({{{"text", "1x2"}}})}}}};
    };
    entry.push_back(request("completed", "Old drug", "999", 1));
    // The one active request among the three, with its quantity as text with a comma.
    entry.push_back(request("active", "Panadol 500", "777-1", "1,000"));
    entry.push_back(request("on-hold", "Held drug", "888", 1));
    json bundle = {{"resourceType", "Bundle"}, {"type", "collection"}, {"entry", entry}};
    return bundle.dump();
}

}  // namespace tesvar::testing
