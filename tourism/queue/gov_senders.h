#pragma once
// The senders of the government reporting queue, one per body and mode. No sender touches the network or
// the table: the demo senders check a report and accept it locally with a demo reference (never shown as
// sent), the live senders fail with a text that says the direct link is not active yet.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hotel/common/hotel_context.h"

namespace tesvar {

using GovPayload = nlohmann::ordered_json;

struct GovSendResult {
    bool ok = false;
    std::string ref;    // set when ok
    std::string error;  // set when not ok
};

class GovSender {
public:
    virtual ~GovSender() = default;
    virtual GovSendResult send(const GovPayload& payload) = 0;
};

// Milliseconds since the epoch; empty reads the system clock.
using GovEpochMillis = std::function<std::int64_t()>;

// ----- Shomoos link settings
class ShomoosSettings {
public:
    explicit ShomoosSettings(HotelSettings settings) : settings_(std::move(settings)) {}

    std::string shomoosMode() const;  // "demo" when absent
    // hotel.shomoos_deadline as a positive whole number, else 60.
    int shomoosDeadlineMinutes() const;
    std::string facilityCode() const;
    std::string userName() const;
    std::string serviceUrl() const;
    std::string tourismLicense() const;
    bool hasStoredPassword() const;
    // The labels of the link settings left empty, in the form's order.
    std::vector<std::string> missingShomoosSettings() const;
    // The password opened under this device's code; none when it was sealed elsewhere or is damaged.
    std::optional<std::string> shomoosPassword() const;

private:
    std::string value(const char* key) const;
    HotelSettings settings_;
};

// A body is enabled unless its mode is exactly "off".
bool isGovBodyEnabled(const HotelSettings& settings, const char* modeKey);

// The first reason the guest report may not be sent, or none.
std::optional<std::string> validateShomoosGuest(const GovPayload& payload);

// "DEMO-" + the milliseconds modulo 100000000, unpadded.
std::string demoShomoosReference(std::int64_t epochMillis);

std::unique_ptr<GovSender> shomoosSenderFor(const HotelSettings& settings, GovEpochMillis epochMillis = {});
std::unique_ptr<GovSender> tourismSenderFor(const HotelSettings& settings);

inline constexpr const char* kShomoosLiveNotActive =
    "الربط المباشر بشموس لم يُفعَّل بعد — صدّر البيانات من شاشة الطابور";
inline constexpr const char* kTourismLiveNotActive =
    "الربط المباشر بمنصة الإيواء لم يُفعَّل بعد — صدّر الإحصاء من شاشة الجهات الرسمية";

}  // namespace tesvar
