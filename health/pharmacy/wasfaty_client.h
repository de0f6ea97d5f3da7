#pragma once
// The Wasfaty link over the network: one exchange is one HTTPS request (plain http refused, also to this
// machine), the peer's certificate and host name checked, no redirect followed (a 302 is a failed reply),
// 40 seconds for the whole exchange, a reply body of at most 1 MiB and JSON no deeper than 64 levels.
// Nothing of a request (its address with the national id, its headers with the key, its body) or of its
// reply is written to any log or message. Failures are StateFailure: the settings problems, a failed reply
// in wasfatyErrorText, and the transport's failure in Wasfaty's own words.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "health/pharmacy/wasfaty_records.h"

namespace tesvar {

class HttpClient;

// What a dispense report lists: the drugs the caller hands over, as dispensed.
struct WasfatyDispenseItem {
    std::optional<std::string> sfdaCode;
    std::string name;
    double quantity = 0;
};

struct WasfatyClientOptions {
    std::chrono::milliseconds timeout{40000};
    std::uint64_t maxReplyBytes = 1024 * 1024;
    // The certificate authorities trusted for the platform instead of the system store: tests name the
    // authority of their loopback fake; in use it stays empty.
    std::string caFile = {};
    // The local moment of "dispensed_at"; empty: the system clock.
    std::function<std::chrono::system_clock::time_point()> clock = {};
};

class WasfatyClient {
public:
    WasfatyClient(WasfatySettings settings, std::shared_ptr<HttpClient> http, WasfatyClientOptions options = {});

    const WasfatySettings& settings() const { return settings_; }

    // One exchange: (status, decoded body). Only the transport is checked here.
    std::pair<int, nlohmann::ordered_json> wasfatyRequest(std::string_view method, const std::string& url,
                                                          const std::vector<std::pair<std::string, std::string>>& headers,
                                                          const std::optional<nlohmann::ordered_json>& body) const;
    // none: the platform does not know the number (404). StateFailure for the settings, a failed reply, a
    // closed prescription or one of another identity.
    std::optional<WasfatyPrescription> fetchWasfatyPrescription(std::string_view prescriptionNo, std::string_view nationalId) const;
    // Reports a dispense: the items are those the caller dispensed. StateFailure unless answered 2xx.
    void sendWasfatyDispense(const WasfatyPrescription& prescription, std::int64_t dispenseId,
                             const std::vector<WasfatyDispenseItem>& items) const;
    // The body the report sends, keys in their order.
    nlohmann::ordered_json wasfatyDispenseBody(const WasfatyPrescription& prescription, std::int64_t dispenseId,
                                               const std::vector<WasfatyDispenseItem>& items) const;

private:
    std::string nowWithMicroseconds() const;

    WasfatySettings settings_;
    std::shared_ptr<HttpClient> http_;
    WasfatyClientOptions options_;
};

// The drugs of a stored prescription as a report lists them (their prescribed quantities).
std::vector<WasfatyDispenseItem> wasfatyItemsOf(const WasfatyPrescription& prescription);

}  // namespace tesvar
