#pragma once
// The Linux browser behind the WhatsApp service: Debian's Chromium without a window, driven through
// Debian's chromedriver over W3C WebDriver on this machine's loopback.
//
// chromedriver is spawned on a free loopback port and accepts local clients only; the browser speaks to it
// over --remote-debugging-pipe, so no DevTools port opens. Nothing is downloaded: a missing package is an
// error that says which packages to install. The page script is a read-only file of the installation whose
// SHA-256 is compiled in and checked before every injection, and so is the page library it works through. The port and the WebDriver session id are
// never written to a log or a message.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "company/messaging/whatsapp_service.h"

namespace tesvar {

// The page the service links through. No test uses it: the tests serve their own page on 127.0.0.1.
inline constexpr std::string_view kWhatsAppWebAddress = "https://web.whatsapp.com/";

struct ChromiumOptions {
    std::filesystem::path browser = "/usr/bin/chromium";
    std::filesystem::path chromedriver = "/usr/bin/chromedriver";
    // Added to the browser's own arguments (the tests' resolver rules and dead proxy).
    std::vector<std::string> extraArguments;
    std::chrono::milliseconds startLimit = std::chrono::seconds(60);
};

class ChromiumDriver final : public WaBrowserDriver {
public:
    explicit ChromiumDriver(ChromiumOptions options = {});
    // The installed browser; "downloading" passes at once. kWaChromiumMissing when either package is missing.
    std::filesystem::path ensureBrowserBuild(const std::filesystem::path& folder,
                                             const std::function<void(std::int64_t, std::int64_t)>& progress) override;
    std::shared_ptr<WaBrowser> startBrowser(const std::filesystem::path& executable,
                                            const std::filesystem::path& profile) override;
    // Only the process the profile's SingletonLock names, when /proc shows it is ours and runs on this
    // profile: SIGTERM, SIGKILL after 20 s.
    void stopLeftoverBrowsers(const std::filesystem::path& profile) override;

private:
    ChromiumOptions options_;
};

struct PageAutomationOptions {
    std::string address = std::string(kWhatsAppWebAddress);
    // How long a QR code may wait for the scan, and the page script for its first answer.
    std::chrono::milliseconds scanLimit = std::chrono::minutes(3);
    std::chrono::milliseconds scriptLimit = std::chrono::seconds(60);
    std::chrono::milliseconds pollEvery = std::chrono::milliseconds(300);
    // The page library (the pinned @wppconnect/wa-js bundle) injected before the page script on a page that
    // does not offer window.WPP itself; it is read and checked against its pinned SHA-256 at each connect.
    // None, or a file that fails the check: such a page never starts its script.
    std::optional<std::filesystem::path> pageLibrary;
};

// The automation layer over a browser that ChromiumDriver started: loads the page, injects the checked
// page script, reports the QR codes and returns the client once the page shows the chats.
class PageAutomation final : public WaAutomation {
public:
    explicit PageAutomation(PageAutomationOptions options = {});
    std::shared_ptr<WaClient> connect(const WaConnectHooks& hooks) override;

private:
    PageAutomationOptions options_;
};

// The page script's text when the file's SHA-256 is the one this program was built with; none otherwise
// (the connect then fails as a page whose script never started).
std::optional<std::string> readCheckedPageScript(const std::filesystem::path& file);
std::string_view expectedPageScriptSha256();
// The page library's text when the file's SHA-256 is the pinned bundle's; none otherwise.
std::optional<std::string> readCheckedPageLibrary(const std::filesystem::path& file);
std::string_view expectedPageLibrarySha256();

}  // namespace tesvar
