/*
 * Runs a headless Chromium through chromedriver's HTTP interface on loopback and uses it to link
 * and send through a web page. ChromiumDriver clears leftovers, starts chromedriver and opens a
 * session on a profile folder; PageAutomation then loads the page, injects the checked scripts and
 * polls the page's state until it is linked. The PageClient it returns shares the browser object
 * and turns its calls into calls of the injected script object. The browser object owns the
 * chromedriver process and ends it on close or when its last owner goes. Failures travel as
 * runtime_error, with the text telling the kinds apart.
 */
#include "company/messaging/browser/whatsapp_browser.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <QByteArray>
#include <nlohmann/json.hpp>

#include "core/net/http_client.h"
#include "core/secrets/crypto.h"
#include "core/format/outside_json.h"

// Handed to posix_spawn so that chromedriver, and the browser it launches, inherit this process's
// environment.
extern char** environ;

namespace tesvar {

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// A port the kernel has just handed out on loopback; chromedriver binds it a moment later.
int freeLoopbackPort() {
    // Close-on-exec keeps the descriptor out of a child that another thread may spawn at this
    // moment.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("Chrome DevTools: no socket for the browser driver");
    // Zeroed, so sin_port is 0 and the kernel picks a free port at bind; getsockname then reads
    // back which one, in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        throw std::runtime_error("Chrome DevTools: no port for the browser driver");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// waitpid returns 0 while the child is still running. If the child has ended, this call also
// collects it, and a later call gets -1; both count as not alive.
bool alive(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

// Waits for the child to end within the limit; SIGKILL after it.
void endChild(pid_t pid, std::chrono::milliseconds limit) {
    // Must come before the kill: a pid of 0 or below addresses a process group or every process we
    // may signal, not one child.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto deadline = SteadyClock::now() + limit;
    while (SteadyClock::now() < deadline) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // The child's own pid means it has just been collected, a negative result that there is no
        // such child to wait for. Either way nothing is left to do. Past the deadline SIGKILL
        // cannot be ignored, so the blocking wait that follows it ends and leaves no zombie.
        if (r == pid || r < 0) return;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::string base64(std::string_view bytes) {
    return QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
}

std::string unbase64(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

// Owns one chromedriver process and at most one session in it. Chromium itself is started by
// chromedriver, so it is reached through the session and not by a pid of its own.
class ChromiumBrowser final : public WaBrowser {
public:
    ChromiumBrowser(pid_t driver, int port) : driver_(driver), base_("http://127.0.0.1:" + std::to_string(port)) {}
    ~ChromiumBrowser() override { close(8s); }

    // Must succeed before any sessionCall. If it throws, the object still owns the driver process,
    // and its destructor ends it.
    void openSession(const std::filesystem::path& browser, const std::filesystem::path& profile,
                     const std::vector<std::string>& extra) {
        // stopLeftoverBrowsers looks for this same --user-data-dir text in a process's command
        // line, so both places must build it alike.
        json args = json::array({"--headless=new", "--remote-debugging-pipe", "--user-data-dir=" + profile.string(),
                                 "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                                 "--disable-background-networking", "--disable-sync", "--mute-audio"});
        // The sandbox needs a user namespace that root does not get; only then it is switched off.
        if (::geteuid() == 0) args.push_back("--no-sandbox");
        for (const auto& a : extra) args.push_back(a);
        // The session's timeouts are in milliseconds. At 60 s they lie below the 70 s that
        // navigate and runAsync give the HTTP request by default, so the driver can report its own
        // timeout before the request is abandoned.
        const json body = {{"capabilities",
                            {{"alwaysMatch",
                              {{"browserName", "chrome"},
                               {"timeouts", {{"script", 60000}, {"pageLoad", 60000}}},
                               {"goog:chromeOptions", {{"binary", browser.string()}, {"args", args}}}}}}}};
        const json value = call("POST", "/session", body, 90s);
        session_ = value.value("sessionId", "");
        if (session_.empty()) throw std::runtime_error("Chrome DevTools: the browser did not start");
    }

    // One request to the driver, returning the "value" member of its answer, or null if there is
    // none. A transport failure, an unreadable answer and a status outside 200 to 299 all throw.
    json call(const std::string& method, const std::string& path, const json& body,
              std::chrono::milliseconds limit, std::uint64_t maxBody = 0) {
        HttpRequest request;
        request.method = method;
        request.url = base_ + path;
        request.headers = {{"Content-Type", "application/json"}};
        if (method != "GET" && method != "DELETE") request.body = body.dump();
        request.timeout = limit;
        request.maxBodyBytes = maxBody;
        HttpResponse response;
        try {
            response = CurlHttpClient().send(request);
        } catch (const HttpError& e) {
            // A timeout is worded differently from other transport errors because the driver may
            // be fine and just waiting for the page.
            if (e.kind() == HttpErrorKind::timeout) throw std::runtime_error("Timeout: the page did not answer");
            throw std::runtime_error("Chrome DevTools: the browser driver did not answer");
        }
        // The driver passes on what the page's script returned, and the page is WhatsApp Web's.
        std::optional<json> parsed = parseOutsideJson<json>(response.body);
        if (!parsed || !parsed->is_object())
            throw std::runtime_error("Chrome DevTools: unreadable answer of the browser driver");
        json& answer = *parsed;
        json value = answer.contains("value") ? answer["value"] : json();
        if (response.status < 200 || response.status >= 300) {
            std::string text = "Chrome DevTools: ";
            if (value.is_object()) text = value.value("error", "error") + ": " + value.value("message", "");
            // Keeps the first line of the driver's message: "javascript error: x\n(Session info)"
            // becomes "javascript error: x". Without a line break, find returns npos and the whole
            // text stays.
            throw std::runtime_error(text.substr(0, text.find('\n')));
        }
        return value;
    }

    json sessionCall(const std::string& method, const std::string& path, const json& body,
                     std::chrono::milliseconds limit, std::uint64_t maxBody = 0) {
        // Empty before openSession and again after close, so a client that outlives the browser's
        // session gets this error and not a request to a dead port.
        if (session_.empty()) throw std::runtime_error("Chrome DevTools: the browser is closed");
        return call(method, "/session/" + session_ + path, body, limit, maxBody);
    }

    void navigate(const std::string& address) { sessionCall("POST", "/url", {{"url", address}}, 70s); }
    json run(const std::string& script, const json& args, std::chrono::milliseconds limit = 30s) {
        return sessionCall("POST", "/execute/sync", {{"script", script}, {"args", args}}, limit);
    }
    // The driver appends a callback to the arguments and answers when the script calls it, which
    // is how a promise in the page can be awaited. run, in contrast, answers with what the script
    // returns.
    json runAsync(const std::string& script, const json& args, std::chrono::milliseconds limit = 70s,
                  std::uint64_t maxBody = 0) {
        return sessionCall("POST", "/execute/async", {{"script", script}, {"args", args}}, limit, maxBody);
    }

    bool running() { return driver_ > 0 && alive(driver_); }

    void close(std::chrono::milliseconds limit) override {
        // Serialises closers. A second one, such as the destructor after an explicit close, finds
        // driver_ at -1 and returns.
        std::lock_guard lock(closeMutex_);
        if (driver_ <= 0) return;
        // Ending the session first lets the driver shut Chromium down in order. With the
        // destructor's 8 s the request gets min(8, 6) = 6 s and the driver process 2 s more. A
        // failure is ignored because the process is ended below in any case.
        if (!session_.empty() && alive(driver_)) {
            try {
                call("DELETE", "/session/" + session_, json(), std::min<std::chrono::milliseconds>(limit, 6s));
            } catch (...) {
            }
        }
        session_.clear();
        endChild(driver_, 2s);
        driver_ = -1;
    }

private:
    std::mutex closeMutex_;
    pid_t driver_;
    std::string base_;
    std::string session_;
};

// Every page call goes through the script object the page script made; a page that lost it (reloaded)
// gets the script again.
constexpr const char* kStateScript = "return window.__tesvarWa ? window.__tesvarWa.state() : null;";
// The driver puts its callback last in arguments. Starting from a resolved promise turns an
// immediate throw, such as an unknown function name, into the same {ok: false} answer as a
// rejected call. undefined becomes null because JSON would drop the member.
constexpr const char* kCallScript =
    "const done = arguments[arguments.length - 1];"
    "const [name, args] = arguments;"
    "if (!window.__tesvarWa) { done({ok: false, error: 'Page script not initialised'}); return; }"
    "Promise.resolve().then(() => window.__tesvarWa[name](...args))"
    ".then(r => done({ok: true, value: r === undefined ? null : r}),"
    "      e => done({ok: false, error: String((e && e.message) || e)}));";

// Holds the browser by shared_ptr, so the driver process is not ended by the destructor while a
// client still exists.
class PageClient final : public WaClient {
public:
    explicit PageClient(std::shared_ptr<ChromiumBrowser> browser) : browser_(std::move(browser)) {}

    bool isConnected() override {
        try {
            // The process check comes first, so a dead driver costs no HTTP request. A null state,
            // from a page that lost its script, compares unequal and gives false.
            return browser_->running() && browser_->run(kStateScript, json::array(), 5s) == "connected";
        } catch (...) {
            return false;
        }
    }
    void sendText(const std::string& number, const std::string& text) override {
        call("sendText", json::array({number, text}));
    }
    void sendFile(const std::string& number, const std::string& bytes, const std::string& fileName,
                  const std::optional<std::string>& caption, WaFileType type, const std::string& mime) override {
        // JSON strings carry text, so the bytes travel as base64, 4 characters for every 3 bytes
        // begun: 13 bytes become 20 characters. A missing caption is sent as null, which keeps it
        // distinct from an empty one.
        call("sendFile",
             json::array({number, base64(bytes), fileName, caption ? json(*caption) : json(),
                          type == WaFileType::pdf ? "pdf" : "document", mime}),
             120s, 64ull << 20);
    }
    std::string lastMessages(const std::string& number, int count, std::chrono::milliseconds limit) override {
        // The page's value goes back as JSON text and is not interpreted here, so the caller has
        // to parse it.
        return call("lastMessages", json::array({number, count}), limit).dump();
    }
    void logOut(std::chrono::milliseconds limit) override { call("logOut", json::array(), limit); }
    // Leaves the browser running; ending it is the job of the browser object's own close.
    void close() override {}

private:
    // The page's own answer decides: only {ok: true} from the page's send counts.
    json call(const std::string& name, const json& args, std::chrono::milliseconds limit = 70s,
              std::uint64_t maxBody = 0) {
        // The nested array matches the script's destructuring of [name, args]. Script failures
        // arrive here as ordinary answers, while driver and timeout errors are thrown by runAsync
        // itself.
        const json answer = browser_->runAsync(kCallScript, json::array({name, args}), limit, maxBody);
        if (!answer.is_object() || !answer.value("ok", false)) {
            const std::string error = answer.is_object() && answer.contains("error") && answer["error"].is_string()
                                          ? answer["error"].get<std::string>()
                                          : std::string("no answer from the page");
            throw std::runtime_error(error);
        }
        return answer.contains("value") ? answer["value"] : json();
    }

    std::shared_ptr<ChromiumBrowser> browser_;
};

}  // namespace

std::string_view expectedPageScriptSha256() { return TESVAR_WA_PAGE_SCRIPT_SHA256; }

std::string_view expectedPageLibrarySha256() { return TESVAR_WA_LIBRARY_SHA256; }

namespace {

// Hashes the very bytes it returns, so a change to the file after reading has no effect on the
// result. An unreadable file and a differing one both give nullopt, and the caller cannot tell
// them apart.
std::optional<std::string> readChecked(const std::filesystem::path& file, std::string_view sha256) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    if (crypto::sha256Hex(script) != sha256) return std::nullopt;
    return script;
}

}  // namespace

std::optional<std::string> readCheckedPageScript(const std::filesystem::path& file) {
    return readChecked(file, expectedPageScriptSha256());
}

std::optional<std::string> readCheckedPageLibrary(const std::filesystem::path& file) {
    return readChecked(file, expectedPageLibrarySha256());
}

ChromiumDriver::ChromiumDriver(ChromiumOptions options) : options_(std::move(options)) {}

// Nothing is downloaded: the folder argument is ignored, both installed programs must be
// executable, and progress is reported as complete in one step.
std::filesystem::path ChromiumDriver::ensureBrowserBuild(const std::filesystem::path&,
                                                         const std::function<void(std::int64_t, std::int64_t)>& progress) {
    if (::access(options_.browser.c_str(), X_OK) != 0 || ::access(options_.chromedriver.c_str(), X_OK) != 0)
        throw std::runtime_error(std::string(kWaChromiumMissing));
    progress(1, 1);
    return options_.browser;
}

std::shared_ptr<WaBrowser> ChromiumDriver::startBrowser(const std::filesystem::path& executable,
                                                        const std::filesystem::path& profile) {
    // An existing folder is accepted, and the chmod after it applies to old and new ones alike,
    // whatever the umask was. It happens before the browser starts writing session data.
    std::filesystem::create_directories(profile);
    ::chmod(profile.c_str(), 0700);
    const int port = freeLoopbackPort();
    const std::string portArg = "--port=" + std::to_string(port);
    // argv stores pointers into these strings, so they must be named locals that live until the
    // spawn has returned.
    const std::string driverPath = options_.chromedriver.string();
    std::vector<char*> argv{const_cast<char*>(driverPath.c_str()), const_cast<char*>(portArg.c_str()),
                            const_cast<char*>("--allowed-ips="), const_cast<char*>("--log-level=OFF"), nullptr};
    // Points the child's standard input, output and error at /dev/null, so it neither reads our
    // terminal nor writes into our output.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, driverPath.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) throw std::runtime_error(std::string(kWaChromiumMissing));
    // From here the process has an owner: each throw below destroys this object, and its
    // destructor ends chromedriver.
    auto browser = std::make_shared<ChromiumBrowser>(pid, port);
    // Ready when its status says so; it is polled because chromedriver tells nothing else.
    const auto deadline = SteadyClock::now() + options_.startLimit;
    while (true) {
        // Catches a driver that quit straight away, for instance because another process took the
        // port in between, without waiting for startLimit.
        if (!browser->running()) throw std::runtime_error("Chrome DevTools: the browser driver ended at start");
        // A refused connection is normal while the driver is still starting, so errors are dropped
        // and the deadline decides.
        try {
            if (browser->call("GET", "/status", json(), 2s).value("ready", false)) break;
        } catch (...) {
        }
        if (SteadyClock::now() > deadline) throw std::runtime_error("Chrome DevTools: the browser driver did not start");
        std::this_thread::sleep_for(50ms);
    }
    browser->openSession(executable, profile, options_.extraArguments);
    return browser;
}

// Ends a browser that an earlier run left on this profile. The pid comes from a lock on disk that
// may be stale, so each check below has to pass before a signal is sent; otherwise nothing
// happens.
void ChromiumDriver::stopLeftoverBrowsers(const std::filesystem::path& profile) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(profile / "SingletonLock", error);
    if (error) return;
    const std::string text = target.string();
    // The link target has the form host-pid, and a host name may contain dashes itself: for
    // "my-host-4321" the last dash gives 4321.
    const auto dash = text.rfind('-');
    if (dash == std::string::npos) return;
    pid_t pid = 0;
    try {
        pid = static_cast<pid_t>(std::stol(text.substr(dash + 1)));
    } catch (...) {
        return;
    }
    if (pid <= 1 || pid == ::getpid()) return;
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat info {};
    // No entry in /proc means the process is gone and the lock is a leftover. A process of another
    // user is left alone.
    if (::stat(proc.c_str(), &info) != 0 || info.st_uid != ::getuid()) return;
    std::ifstream cmdline(proc + "/cmdline", std::ios::binary);
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // The pid may since have been given to an unrelated program; the profile argument in its
    // command line shows that it is a browser on this folder. The arguments are separated by zero
    // bytes, which find passes over.
    if (args.find("--user-data-dir=" + profile.string()) == std::string::npos) return;
    ::kill(pid, SIGTERM);
    const auto deadline = SteadyClock::now() + 20s;
    while (SteadyClock::now() < deadline) {
        // Signal 0 sends nothing and just tests whether the process exists. waitpid would not do,
        // since this browser need not be our child.
        if (::kill(pid, 0) != 0) return;
        std::this_thread::sleep_for(100ms);
    }
    ::kill(pid, SIGKILL);
}

PageAutomation::PageAutomation(PageAutomationOptions options) : options_(std::move(options)) {}

// Returns a client once the page is connected, and nullptr if a QR code was shown but not scanned
// in time. Other failures throw.
std::shared_ptr<WaClient> PageAutomation::connect(const WaConnectHooks& hooks) {
    hooks.onEvent(WaEvent::connectingToBrowser);
    // The cast accepts just the browser class of this file, whose run and navigate are used below.
    // A null pointer and a foreign type end in the same error.
    auto browser = std::dynamic_pointer_cast<ChromiumBrowser>(hooks.startBrowser());
    if (!browser) throw std::runtime_error("Chrome DevTools: no browser");
    browser->navigate(options_.address);
    hooks.onEvent(WaEvent::connectingToWhatsApp);
    const std::optional<std::string> library =
        options_.pageLibrary ? readCheckedPageLibrary(*options_.pageLibrary) : std::nullopt;
    const auto inject = [&] {
        // The text is checked again right before it goes into the page.
        if (!hooks.pageScript || crypto::sha256Hex(*hooks.pageScript) != expectedPageScriptSha256())
            throw std::runtime_error(std::string(kWaPageScriptNotReady));
        // The library first, once per page: a reloaded page has lost it with the script.
        if (browser->run("return typeof window.WPP === 'object';", json::array()) != true) {
            // A library that was not configured or failed its check matters just here, when the
            // page has no WPP object of its own.
            if (!library) throw std::runtime_error(std::string(kWaPageScriptNotReady));
            browser->run(*library, json::array());
        }
        browser->run(*hooks.pageScript, json::array());
    };
    // Bounds both waits before a QR code: for the script to answer at all, and for the page to
    // reach a state that can be used.
    const auto scriptDeadline = SteadyClock::now() + options_.scriptLimit;
    // Set at the first QR code and not moved by later ones, so a page that keeps renewing its code
    // cannot extend the wait.
    std::optional<SteadyClock::time_point> scanDeadline;
    std::string lastQr;
    // Tells a page that never answered from one that was reloaded. Once the script has answered, a
    // null state leads to a new injection without the deadline check.
    bool started = false;
    while (true) {
        const json state = browser->run(kStateScript, json::array());
        if (state.is_null()) {
            if (!started && SteadyClock::now() > scriptDeadline) throw std::runtime_error(std::string(kWaPageScriptNotReady));
            inject();
        } else {
            started = true;
            const std::string s = state.is_string() ? state.get<std::string>() : std::string();
            // A profile that is still linked gets here without any QR code, so waitingForQrScan is
            // not sent.
            if (s == "connected") {
                hooks.onEvent(WaEvent::connecting);
                return std::make_shared<PageClient>(browser);
            }
            if (s == "phone") throw std::runtime_error("Phone not connected");
            if (s == "qr") {
                const json qr = browser->run("return window.__tesvarWa.qrPng();", json::array());
                // The same code is seen on many polls; onQr is called when the picture changes.
                if (qr.is_string() && qr.get<std::string>() != lastQr) {
                    lastQr = qr.get<std::string>();
                    if (!scanDeadline) {
                        hooks.onEvent(WaEvent::waitingForQrScan);
                        scanDeadline = SteadyClock::now() + options_.scanLimit;
                    }
                    hooks.onQr(unbase64(lastQr));
                }
            } else if (!scanDeadline && SteadyClock::now() > scriptDeadline) {
                // Reached for a state other than connected, phone or qr, such as a page still
                // loading. After the first QR code this limit no longer applies and the scan limit
                // takes over.
                throw std::runtime_error("Timeout: the page did not show a QR code");
            }
            if (scanDeadline && SteadyClock::now() > *scanDeadline) return nullptr;
        }
        std::this_thread::sleep_for(options_.pollEvery);
    }
}

}  // namespace tesvar
