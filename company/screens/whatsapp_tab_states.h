#pragma once
// The form states of the WhatsApp screen's tabs, without widgets: what each tab shows at opening, what its
// save checks and writes, and the link card's row for each service state.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "access/settings/settings_store.h"
#include "company/messaging/whatsapp_service.h"

namespace tesvar {

struct WaPayMethod {
    std::string_view key;
    std::string_view title;
};
const std::vector<WaPayMethod>& whatsAppPayMethods();

// The send plan's five keys in their order, with their labels and defaults.
struct WaPlanField {
    std::string_view key;
    std::string_view label;
    std::string_view fallback;
};
const std::vector<WaPlanField>& whatsAppPlanFields();

struct WaLinkForm {
    std::vector<std::string> plan;  // in the order of whatsAppPlanFields()
    std::string countryCode;
    bool autoConnect = false;
    bool iconMode = false;
    std::set<std::string> payMethods;

    static WaLinkForm load(const SettingsMap& settings);
    // The map to save, or the error to show. A refused minimum gap puts "15" into the form.
    struct Outcome {
        std::optional<SettingsMap> values;
        std::string error;
    };
    Outcome save();
};

struct WaLinkCardRow {
    std::string text;
    bool dotGreen = false;
    bool linkButton = true;     // "ربط واتساب"
    bool linkEnabled = true;
    bool disconnectButtons = false;  // "قطع" and "فك ربط الجهاز"
};
WaLinkCardRow whatsAppLinkCardRow(WaState state);

struct WaReportForm {
    std::string recipients;
    std::string time;
    bool pdf = true;
    bool shiftClose = false;
    std::string shiftRecipients;

    static WaReportForm load(const SettingsMap& settings);
    struct Outcome {
        std::optional<SettingsMap> values;
        std::string error;
    };
    Outcome save() const;
};

}  // namespace tesvar
