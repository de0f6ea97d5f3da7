/*
 * Picks a sender for a government body from the settings and turns a report in JSON into a
 * GovSendResult. The demo senders run the validators below and answer with a local reference; the
 * live senders answer with a failure text and ignore the report. The factories treat every mode
 * except "live" as demo, "off" included, so a caller has to ask isGovBodyEnabled first.
 * ShomoosSettings works on its own copy of the settings map, so changed settings need a new
 * object.
 */
#include "tourism/queue/gov_senders.h"

#include <chrono>
#include <regex>

#include "core/format/text_helpers.h"
#include "core/secrets/settings_vault.h"
#include "hotel/statistics/tourism_statistics.h"

namespace tesvar {

namespace {

// A missing key or null is the empty text; a text is itself; any other value its JSON form.
std::string govPayloadText(const GovPayload& payload, const char* key) {
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null()) return {};
    // Text is taken out with get because dump would wrap it in quotes; a numeric room 101 goes
    // through dump and becomes "101".
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

// No value becomes empty text, so the validators need only one empty() test.
std::string govTrimmed(const std::string& text) { return trimmedOrNull(text).value_or(""); }

class DemoShomoosSender : public GovSender {
public:
    explicit DemoShomoosSender(GovEpochMillis millis) : millis_(std::move(millis)) {}
    GovSendResult send(const GovPayload& payload) override {
        // Validation comes first, so a refused report carries the reason and never gets a
        // reference.
        if (auto error = validateShomoosGuest(payload)) return {false, {}, *error};
        const std::int64_t ms = millis_ ? millis_()
                                        : std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count();
        return {true, demoShomoosReference(ms), {}};
    }

private:
    GovEpochMillis millis_;
};

class LiveShomoosSender : public GovSender {
public:
    explicit LiveShomoosSender(HotelSettings settings) : settings_(std::move(settings)) {}
    GovSendResult send(const GovPayload&) override {
        const auto missing = settings_.missingShomoosSettings();
        // Incomplete settings are named before the general "not active" answer. With facility and
        // user empty, the text lists those two labels joined by the Arabic comma.
        if (!missing.empty()) {
            std::string text = "أكمل إعدادات الربط بشموس: ";
            for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? "، " : "") + missing[i];
            return {false, {}, text};
        }
        return {false, {}, kShomoosLiveNotActive};
    }

private:
    ShomoosSettings settings_;
};

class DemoTourismSender : public GovSender {
public:
    GovSendResult send(const GovPayload& payload) override {
        if (auto error = validateTourismDaily(payload)) return {false, {}, *error};
        // The reference depends on the date alone, so repeating a day's report gives the same one:
        // the date 2025-01-31 yields "DEMO-T-2025-01-31".
        return {true, "DEMO-T-" + govPayloadText(payload, "date"), {}};
    }
};

class LiveTourismSender : public GovSender {
public:
    GovSendResult send(const GovPayload&) override { return {false, {}, kTourismLiveNotActive}; }
};

}  // namespace

// An absent key and a key stored empty look the same to callers; shomoosMode does its own lookup
// because it must tell them apart.
std::string ShomoosSettings::value(const char* key) const {
    const auto it = settings_.find(key);
    return it == settings_.end() ? std::string() : it->second;
}

std::string ShomoosSettings::shomoosMode() const {
    const auto it = settings_.find("hotel.shomoos_mode");
    return it == settings_.end() ? std::string("demo") : it->second;
}

// The pattern admits one to six ASCII digits and nothing else, which keeps std::stoi from throwing
// or overflowing. "45" gives 45; "", "-5", " 45" and "1000000" fail the match and give 60; "0"
// matches but is not positive, so it also gives 60.
int ShomoosSettings::shomoosDeadlineMinutes() const {
    static const std::regex digits("^[0-9]{1,6}$");
    const std::string text = value("hotel.shomoos_deadline");
    if (!std::regex_match(text, digits)) return 60;
    const int minutes = std::stoi(text);
    return minutes > 0 ? minutes : 60;
}

std::string ShomoosSettings::facilityCode() const { return value("hotel.shomoos_facility"); }
std::string ShomoosSettings::userName() const { return value("hotel.shomoos_user"); }
std::string ShomoosSettings::serviceUrl() const { return value("hotel.shomoos_url"); }
std::string ShomoosSettings::tourismLicense() const { return value("hotel.tourism_license"); }
// Tells only that something is stored; shomoosPassword may still return none for it.
bool ShomoosSettings::hasStoredPassword() const { return !value("hotel.shomoos_secret").empty(); }

// The table order is the order of the labels in the messages built from this list.
std::vector<std::string> ShomoosSettings::missingShomoosSettings() const {
    static const std::pair<const char*, const char*> fields[] = {{"hotel.shomoos_facility", "رمز المنشأة"},
                                                                  {"hotel.shomoos_user", "اسم المستخدم"},
                                                                  {"hotel.shomoos_secret", "كلمة المرور"},
                                                                  {"hotel.shomoos_url", "عنوان الخدمة"}};
    std::vector<std::string> missing;
    for (const auto& [key, label] : fields)
        if (value(key).empty()) missing.emplace_back(label);
    return missing;
}

// The vault is keyed by device.code from the same map, so the settings passed in must include that
// key for the password to open.
std::optional<std::string> ShomoosSettings::shomoosPassword() const {
    const SettingsVault vault(value("device.code"));
    return openSettingSecret(vault, value("hotel.shomoos_secret"));
}

bool isGovBodyEnabled(const HotelSettings& settings, const char* modeKey) {
    const auto it = settings.find(modeKey);
    return it == settings.end() || it->second != "off";
}

// Checks run in a fixed order and stop at the first failure, so the user sees one reason at a
// time. The number is trimmed before matching, so spaces around ten valid digits do no harm. An id
// type other than the three named here needs only a number that is not blank, plus the name and
// room.
std::optional<std::string> validateShomoosGuest(const GovPayload& payload) {
    static const std::regex national("^1[0-9]{9}$"), iqama("^2[0-9]{9}$");
    const std::string idNo = govTrimmed(govPayloadText(payload, "id_no"));
    const std::string idType = govPayloadText(payload, "id_type");
    if (idNo.empty()) return std::string("رقم الهوية مطلوب");
    if (idType == "national" && !std::regex_match(idNo, national))
        return std::string("الهوية الوطنية ١٠ أرقام تبدأ بـ1");
    if (idType == "iqama" && !std::regex_match(idNo, iqama)) return std::string("رقم الإقامة ١٠ أرقام يبدأ بـ2");
    if (idType == "passport" && govPayloadText(payload, "nationality").empty())
        return std::string("الجنسية مطلوبة مع الجواز");
    if (govTrimmed(govPayloadText(payload, "name")).empty()) return std::string("اسم النزيل مطلوب");
    if (govPayloadText(payload, "room_no").empty()) return std::string("رقم الغرفة مطلوب");
    return std::nullopt;
}

// For example, 1700000012345 leaves 12345 and gives "DEMO-12345", shorter than eight digits
// because no zeros are added.
std::string demoShomoosReference(std::int64_t epochMillis) {
    return "DEMO-" + std::to_string(epochMillis % 100000000);
}

std::unique_ptr<GovSender> shomoosSenderFor(const HotelSettings& settings, GovEpochMillis epochMillis) {
    const auto it = settings.find("hotel.shomoos_mode");
    if (it != settings.end() && it->second == "live") return std::make_unique<LiveShomoosSender>(settings);
    return std::make_unique<DemoShomoosSender>(std::move(epochMillis));
}

std::unique_ptr<GovSender> tourismSenderFor(const HotelSettings& settings) {
    const auto it = settings.find("hotel.tourism_mode");
    if (it != settings.end() && it->second == "live") return std::make_unique<LiveTourismSender>();
    return std::make_unique<DemoTourismSender>();
}

}  // namespace tesvar
