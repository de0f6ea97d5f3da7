#pragma once
// The one-press link of a device: a new key and request when asked, the data check, the compliance
// certificate with the OTP, the compliance checks and the production certificate, each stage reported as
// it starts and ends and every step told in a line of the link log. Synchronous: the link screen runs it on
// a worker and posts the reports to the UI thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/settings/settings_store.h"
#include "einvoice/generation/zatca_service.h"
#include "einvoice/onboarding/csr_request.h"

namespace tesvar {

enum class LinkStage { data, csr, compliance, checks, production };
enum class LinkState { waiting, running, done, failed };

inline constexpr LinkStage kLinkStages[] = {LinkStage::data, LinkStage::csr, LinkStage::compliance, LinkStage::checks,
                                            LinkStage::production};
// "data", "csr", "compliance", "checks", "production".
std::string linkStageKey(LinkStage stage);

struct LinkRunResult {
    bool ok = false;
    std::vector<std::string> lines;
    std::optional<std::string> failedStage;  // a stage key, or "otp"
};

using LinkStageCallback = std::function<void(LinkStage, LinkState, const std::optional<std::string>& note)>;
using LinkLineReport = std::function<void(const std::string& line)>;

using SettingWriter = std::function<void(std::string_view key, std::string_view value)>;

// What the run reaches outside the service: the service built from the current settings (after a request
// the environment may have changed) and the setting writer.
struct LinkRunContext {
    std::function<ZatcaService()> service;
    SettingWriter saveSetting;
};

// The one way a new request is made and stored: the key and request of the profile become this device's
// (a new key or environment voids the certificates), the profile's environment is written to
// zatca.environment, so every call goes where the certificate is issued, and the serial under this
// device's serial key. Throws ValidationError with the profile's messages before any key is made.
CsrBundle saveNewCsrRequest(ZatcaService& service, const CsrProfile& profile, const SettingWriter& saveSetting);

// With a profile a new key, request and serial first; the environment of the profile is written to
// zatca.environment with the request (so every call goes where the certificate is issued) and the serial
// under this device's serial key. No message, secret or certificate text is ever put in a line.
LinkRunResult runDeviceOnboarding(const LinkRunContext& context, const std::optional<CsrProfile>& profile,
                                  const LinkStageCallback& stage, const LinkLineReport& line, std::string_view otp);

}  // namespace tesvar
