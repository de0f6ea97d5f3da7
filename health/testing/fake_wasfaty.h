#pragma once
// A fake of the Wasfaty platform for tests: an https listener on 127.0.0.1 whose certificate the test
// authority made in the test's folder signed, so the client reaches it with peer and host checks on.
//
// It answers as the pharmacy's link expects the platform to: GET /prescriptions/<rx> with the prescription a
// test stored for that number (404 for an unknown one), POST /prescriptions/<rx>/dispense with 200, and 401
// when the key header or the pharmacy id is not the one it was given. Scripted replies (one per request, in
// order) take the place of the routes: any status, body, content type and headers, a redirect, or a reply
// held back until the test releases it (past the client's shortened time limit). Every request is recorded:
// method, the path as decoded, the raw target with its query, the headers and the raw body. The listener
// hands over the headers sorted by name, so the order they were sent in is checked on the client's side.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/testing/loopback_https_service.h"

namespace tesvar::testing {

struct FakeWasfatyReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers = {};
    bool holdUntilReleased = false;
};

struct FakeWasfatyRequest {
    std::string method;
    std::string path;    // decoded: "/prescriptions/RX 12/3"
    std::string target;  // as sent: "/prescriptions/RX%2012%2F3?national_id=1012345678"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string header(const std::string& name) const;  // first value, name without letter case; "" if none
    bool hasHeader(const std::string& name) const;
};

class FakeWasfaty : public LoopbackHttpsService {
public:
    explicit FakeWasfaty(const std::string& folder);
    ~FakeWasfaty() override;

    // The platform's side of the key: requests without exactly this header value, or (when set) without
    // this pharmacy id, answer 401.
    void requireAuthorization(std::string headerName, std::string value, std::string pharmacyId = {});
    // What GET /prescriptions/<rx> answers (200 with the body).
    void storePrescription(const std::string& rx, std::string body);
    // The next requests answer so, in the order scripted, whatever their route.
    void script(FakeWasfatyReply reply);
    void releaseHeld();

    std::vector<FakeWasfatyRequest> requests() const;
    std::size_t count() const;

    // Reply bodies of the shapes the platform may send.
    static std::string plainPrescription(const std::string& rx, const std::string& nationalId, const std::string& status = "active");
    static std::string fhirBundle(const std::string& rx, const std::string& nationalId);

private:
    FakeWasfatyReply route(const FakeWasfatyRequest& request);

    mutable std::mutex mutex_;  // guards every field below
    std::condition_variable heldChanged_;
    bool released_ = false;
    std::string authName_, authValue_, pharmacyId_;
    std::map<std::string, std::string> prescriptions_;
    std::deque<FakeWasfatyReply> scripts_;
    std::vector<FakeWasfatyRequest> requests_;
};

}  // namespace tesvar::testing
