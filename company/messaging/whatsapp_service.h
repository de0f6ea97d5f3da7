#pragma once
// The WhatsApp service: one linked WhatsApp Web session for the whole program, kept by a browser without a
// window. It is used only for the company's own messages (invoices to its customers, reports to its own
// staff), paced by the send plan as courtesy limits; nothing here hides that the page is automated.
//
// The browser and the page automation are interfaces (WaBrowserDriver, WaAutomation) so that the state
// machine runs over fakes in tests; the program gives it the driver for the installed Chromium. The service
// is synchronous in its calls and runs a connect on its own thread: ensureConnected() returns a future that
// every caller of the same connect shares. The four observable fields notify listeners (from whichever
// thread changed them); the screens re-post to their own thread.
//
// The browser profile in "<application folder>/whatsapp/session" holds the WhatsApp Web login: it is a
// credential, kept 0700, never backed up, and deleted when the device is unlinked.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tesvar {

enum class WaState { off, downloading, starting, scanQr, connected, error };

// The events of the page automation that the service reacts to; the others are dropped by the driver.
enum class WaEvent { waitingForQrScan, connectingToBrowser, connectingToWhatsApp, connecting };

inline constexpr std::string_view kWaNotLinked = "واتساب غير مربوط";
inline constexpr std::string_view kWaChromiumMissing = "متصفح Chromium غير مثبّت — ثبّت chromium وchromium-driver";
// The failure text of a page whose script never reported itself ready.
inline constexpr std::string_view kWaPageScriptNotReady = "Page script not initialised";

class WaBrowser {
public:
    virtual ~WaBrowser() = default;
    // Ends the browser within the limit; never throws.
    virtual void close(std::chrono::milliseconds limit) = 0;
};

class WaBrowserDriver {
public:
    virtual ~WaBrowserDriver() = default;
    // The browser's executable in that folder, made ready when missing; progress as (received, total).
    // Throws with the reason when no browser can be had.
    virtual std::filesystem::path ensureBrowserBuild(const std::filesystem::path& folder,
                                                     const std::function<void(std::int64_t, std::int64_t)>& progress) = 0;
    // Starts the browser without a window on that profile folder.
    virtual std::shared_ptr<WaBrowser> startBrowser(const std::filesystem::path& executable,
                                                    const std::filesystem::path& profile) = 0;
    // Ends browsers of an earlier run still holding this profile (only ours, only this profile); never throws.
    virtual void stopLeftoverBrowsers(const std::filesystem::path& profile) = 0;
};

enum class WaFileType { pdf, document };

// The linked session's client. Every call may throw; the text of the failure reaches the caller.
class WaClient {
public:
    virtual ~WaClient() = default;
    virtual bool isConnected() = 0;
    virtual void sendText(const std::string& number, const std::string& text) = 0;
    virtual void sendFile(const std::string& number, const std::string& bytes, const std::string& fileName,
                          const std::optional<std::string>& caption, WaFileType type, const std::string& mimeType) = 0;
    // The last `count` messages of the chat with the number, as JSON text (a list of message objects).
    virtual std::string lastMessages(const std::string& number, int count, std::chrono::milliseconds limit) = 0;
    virtual void logOut(std::chrono::milliseconds limit) = 0;
    virtual void close() = 0;
};

struct WaConnectHooks {
    std::function<void(WaEvent)> onEvent;
    std::function<void(const std::string& png)> onQr;
    std::function<std::shared_ptr<WaBrowser>()> startBrowser;
    std::optional<std::string> pageScript;
};

class WaAutomation {
public:
    virtual ~WaAutomation() = default;
    // The client of the linked session, or none (the QR code was not scanned in time). Throws on failures.
    virtual std::shared_ptr<WaClient> connect(const WaConnectHooks& hooks) = 0;
};

// The Arabic text and the passing flag of a connect failure, by the table of known failure texts; the first
// row that matches decides.
std::string linkErrorMessage(std::string_view failure);
bool isTransientLinkError(std::string_view failure);

// Whether the chat messages (a JSON list of WhatsApp Web message objects) hold one this device sent at or
// after `since` minus 30 minutes, not failed, with that file name or, without one, that text (trimmed).
// Keys of the wrong type are skipped, never thrown on.
bool findSentInChat(const nlohmann::json& messages, const std::string& fileName,
                    std::chrono::system_clock::time_point since, const std::optional<std::string>& text);

// The MIME type a document gets from its file name.
std::string whatsAppMimeType(std::string_view fileName);

class WhatsAppService {
public:
    struct Options {
        std::shared_ptr<WaBrowserDriver> driver;
        std::shared_ptr<WaAutomation> automation;
        // The page script's text, or none; read once per connect.
        std::function<std::optional<std::string>()> pageScript;
        // The application folder's "whatsapp" folder; created when missing.
        std::function<std::filesystem::path()> folder;
        // Waits between attempts; returns false when the wait was cut short by shutdown().
        std::function<bool(std::chrono::milliseconds)> sleep;
    };
    explicit WhatsAppService(Options options);
    ~WhatsAppService();  // shutdown()
    WhatsAppService(const WhatsAppService&) = delete;
    WhatsAppService& operator=(const WhatsAppService&) = delete;

    WaState status() const;
    std::optional<std::string> qrImage() const;
    double downloadProgress() const;
    std::optional<std::string> progressNote() const;
    std::optional<std::string> errorText() const;
    bool lastErrorTransient() const;
    std::optional<std::chrono::system_clock::time_point> connectStartedAt() const;
    bool connectInProgress() const;

    // Called after any of status, qrImage, downloadProgress, progressNote changes (and errorText with status).
    int addListener(std::function<void()> listener);
    void removeListener(int id);

    bool isReady() const;
    // The connect in progress, a new one, or an already finished future when ready. Never fails.
    std::shared_future<void> ensureConnected();
    // Status off at once; with logOut the session is logged out (15 s at most) and the profile deleted, so
    // the next link needs a new scan. Never throws.
    void stop(bool logOut = false);
    // Stops, waits for a connect in progress (its attempt waits are cut short) within the limit.
    void shutdown(std::chrono::milliseconds limit = std::chrono::seconds(12));

    void sendText(const std::string& number, const std::string& text);
    void sendFile(const std::string& number, const std::string& bytes, const std::string& fileName,
                  const std::optional<std::string>& caption);
    // True, false, or none when unknown (no client, no answer within 20 s, an unreadable answer).
    std::optional<bool> confirmDelivered(const std::string& number, const std::string& fileName,
                                         std::chrono::system_clock::time_point since,
                                         const std::optional<std::string>& text);

    std::filesystem::path sessionFolder() const;

private:
    void connect();
    std::shared_ptr<WaBrowser> startBrowser();
    void closeBrowser();
    void setStatus(WaState state);
    void notify();
    bool sleepFor(std::chrono::milliseconds wait);

    Options options_;
    mutable std::mutex mutex_;
    WaState status_ = WaState::off;
    std::optional<std::string> qrImage_;
    double downloadProgress_ = 0.0;
    std::optional<std::string> progressNote_;
    std::optional<std::string> errorText_;
    bool lastErrorTransient_ = false;
    std::optional<std::chrono::system_clock::time_point> connectStartedAt_;
    std::shared_ptr<WaClient> client_;
    std::shared_ptr<WaBrowser> browser_;
    std::optional<std::shared_future<void>> pending_;
    std::thread connectThread_;
    std::condition_variable wake_;
    bool shuttingDown_ = false;

    std::mutex listenersMutex_;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextListener_ = 1;
};

// The process's service, set by the program at start (none in tests that do not set it).
void setProcessWhatsAppService(std::shared_ptr<WhatsAppService> service);
std::shared_ptr<WhatsAppService> processWhatsAppService();

}  // namespace tesvar
