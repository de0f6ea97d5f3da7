/*
 * Keeps one browser-based WhatsApp session through linking, sending and closing, and offers it
 * process-wide. ensureConnected() runs connect() on a thread of its own; connect() hands hooks to
 * the automation, which calls back for a browser, QR images and events, and ends with client_ set
 * or with errorText_ filled. Sends and delivery checks then go through client_, while stop() and
 * shutdown() take it away again. mutex_ guards the session state and is released before listeners,
 * client or browser are called, since those calls can be slow or read the service again. Failure
 * texts pass through an ordered table that gives both the user's message and whether another
 * attempt makes sense.
 */
#include "company/messaging/whatsapp_service.h"

#include <array>

#include <nlohmann/json.hpp>

#include "core/format/utf8.h"
#include "core/format/outside_json.h"

namespace tesvar {

namespace {

using namespace std::chrono_literals;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (const auto part : parts)
        if (contains(text, part)) return true;
    return false;
}

// One known kind of failure. Any single mark found in the text is enough, and the match is
// case-sensitive. The transient flag is what lets connect() try again by itself.
struct LinkErrorRow {
    std::initializer_list<std::string_view> marks;
    std::string_view message;
    bool transient;
};

// In order; the first row whose marks occur in the failure's text decides.
const std::array<LinkErrorRow, 6>& linkErrorRows() {
    // Order matters where a text carries marks of two rows: "Connection refused" together with
    // "Timeout" gives the network message, because the general "Timeout" row stands last. A new
    // specific row belongs above it.
    static const std::array<LinkErrorRow, 6> rows{{
        {{"Login Failed"}, "انتهت مهلة المسح — اضغط «ربط واتساب» لرمزٍ جديد", false},
        {{"net::ERR_"}, "تعذّر تحميل واتساب ويب — تحقّق من الإنترنت ثم اضغط «ربط واتساب»", true},
        {{"Phone not connected"},
         "الجوال لم يستجب — تأكّد أن جوال المنشأة متصل بالإنترنت وأن هذا الجهاز ما زال في «الأجهزة المرتبطة»", true},
        {{"Websocket url not found", "Chrome DevTools", "session not created", "chrome not reachable",
          "DevToolsActivePort"},
         "تعذّر تشغيل متصفح واتساب — أغلق البرنامج وافتحه، وإن تكرّر فأعد تشغيل الجهاز", true},
        {{"SocketException", "ClientException", "HttpException", "Failed host lookup", "Connection refused",
          "Connection reset", "Couldn't resolve host", "Could not resolve host", "Network is unreachable"},
         "تعذّر الوصول إلى الإنترنت — تحقّق من الشبكة ثم اضغط «ربط واتساب»", true},
        {{kWaPageScriptNotReady, "Timeout"}, "تأخّر تحميل واتساب ويب — تحقّق من الإنترنت ثم اضغط «ربط واتساب»", true},
    }};
    return rows;
}

// The pointer refers into the static table, so it stays valid after the call; null means the
// failure is unknown.
const LinkErrorRow* matchLinkError(std::string_view failure) {
    for (const auto& row : linkErrorRows())
        if (containsAny(failure, row.marks)) return &row;
    return nullptr;
}

// Guards only the pointer held by processService(); the service object has its own locks.
std::mutex serviceMutex;
std::shared_ptr<WhatsAppService>& processService() {
    static std::shared_ptr<WhatsAppService> service;
    return service;
}

// The "3" in this text is written by hand and has to agree with the attempt limit in connect().
// The first note a user can see is for attempt 2.
std::string retryNote(int attempt) { return "المحاولة " + std::to_string(attempt) + " من 3 — الجوال أو الشبكة يتأخّران"; }

}  // namespace

// An unknown failure is passed through word for word, so its original text still reaches the
// screen.
std::string linkErrorMessage(std::string_view failure) {
    if (const auto* row = matchLinkError(failure)) return std::string(row->message);
    return std::string(failure);
}

// Unknown failures count as lasting, so connect() does not repeat them.
bool isTransientLinkError(std::string_view failure) {
    const auto* row = matchLinkError(failure);
    return row != nullptr && row->transient;
}

bool findSentInChat(const nlohmann::json& messages, const std::string& fileName,
                    std::chrono::system_clock::time_point since, const std::optional<std::string>& text) {
    if (!messages.is_array()) return false;
    // The time "t" is compared in whole seconds since the epoch. With since at 12:00:00 the
    // threshold is 11:30:00, and a message stamped exactly 11:30:00 still counts.
    const auto threshold =
        std::chrono::duration_cast<std::chrono::seconds>((since - 30min).time_since_epoch()).count();
    // A missing key or a value that is not a string reads as empty text, which keeps the JSON
    // library from throwing on a wrong type.
    const auto textOf = [](const nlohmann::json& object, const char* key) -> std::string {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    for (const auto& m : messages) {
        if (!m.is_object()) continue;
        // Any one of three signs marks a message as sent from this side: a top-level fromMe, a
        // fromMe inside the id object, or an id text starting with "true_". A false or missing
        // sign does not overrule another that is true.
        bool mine = false;
        if (const auto it = m.find("fromMe"); it != m.end() && it->is_boolean() && it->get<bool>()) mine = true;
        std::string idText;
        if (const auto id = m.find("id"); id != m.end()) {
            if (id->is_string()) {
                idText = id->get<std::string>();
            } else if (id->is_object()) {
                if (const auto f = id->find("fromMe"); f != id->end() && f->is_boolean() && f->get<bool>()) mine = true;
                idText = textOf(*id, "_serialized");
            }
        }
        if (idText.starts_with("true_")) mine = true;
        if (!mine) continue;
        const auto t = m.find("t");
        if (t == m.end() || !t->is_number() || t->get<double>() < static_cast<double>(threshold)) continue;
        // A negative ack rules the message out as failed; a message with no numeric ack is still
        // accepted.
        if (const auto ack = m.find("ack"); ack != m.end() && ack->is_number() && ack->get<double>() < 0) continue;
        // With a file name given, it alone decides and the text is never compared, so a caption
        // that differs does not hide a sent file.
        if (!fileName.empty()) {
            if (textOf(m, "filename") == fileName) return true;
            continue;
        }
        // Blank text must not match, otherwise every message with an empty body would pass as the
        // one that was sent.
        if (!text || utf8::trim(*text).empty()) continue;
        if (utf8::trim(textOf(m, "body")) == utf8::trim(*text)) return true;
    }
    return false;
}

std::string whatsAppMimeType(std::string_view fileName) {
    const std::string lower = utf8::asciiLower(fileName);
    const auto dot = lower.rfind('.');
    // Only the part after the last dot counts, in lower case: "Report.v2.PDF" gives "pdf". No dot,
    // or a dot at the end, gives an empty extension and so the general binary type.
    const std::string ext = dot == std::string::npos ? std::string() : lower.substr(dot + 1);
    static const std::array<std::pair<std::string_view, std::string_view>, 12> types{{
        {"pdf", "application/pdf"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"txt", "text/plain"},
        {"csv", "text/csv"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"xls", "application/vnd.ms-excel"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"doc", "application/msword"},
        {"zip", "application/zip"},
        {"json", "application/json"},
    }};
    for (const auto& [e, type] : types)
        if (ext == e) return std::string(type);
    return "application/octet-stream";
}

WhatsAppService::WhatsAppService(Options options) : options_(std::move(options)) {}

WhatsAppService::~WhatsAppService() { shutdown(); }

WaState WhatsAppService::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}
std::optional<std::string> WhatsAppService::qrImage() const {
    std::lock_guard lock(mutex_);
    return qrImage_;
}
double WhatsAppService::downloadProgress() const {
    std::lock_guard lock(mutex_);
    return downloadProgress_;
}
std::optional<std::string> WhatsAppService::progressNote() const {
    std::lock_guard lock(mutex_);
    return progressNote_;
}
std::optional<std::string> WhatsAppService::errorText() const {
    std::lock_guard lock(mutex_);
    return errorText_;
}
bool WhatsAppService::lastErrorTransient() const {
    std::lock_guard lock(mutex_);
    return lastErrorTransient_;
}
std::optional<std::chrono::system_clock::time_point> WhatsAppService::connectStartedAt() const {
    std::lock_guard lock(mutex_);
    return connectStartedAt_;
}
// True from the moment ensureConnected() starts a thread until connect() has returned, the waits
// between attempts included.
bool WhatsAppService::connectInProgress() const {
    std::lock_guard lock(mutex_);
    return pending_.has_value();
}

// Ids count up from 1 and are not reused, so removing an id twice cannot hit a later listener.
int WhatsAppService::addListener(std::function<void()> listener) {
    std::lock_guard lock(listenersMutex_);
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void WhatsAppService::removeListener(int id) {
    std::lock_guard lock(listenersMutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

// Listeners run on a copy with no lock held, so one may add or remove listeners or read the
// service's fields from inside its call. One removed while a round is running may therefore still
// be called once.
void WhatsAppService::notify() {
    std::vector<std::function<void()>> copy;
    {
        std::lock_guard lock(listenersMutex_);
        for (const auto& [id, listener] : listeners_) copy.push_back(listener);
    }
    for (const auto& listener : copy) listener();
}

void WhatsAppService::setStatus(WaState state) {
    {
        std::lock_guard lock(mutex_);
        status_ = state;
    }
    notify();
}

// The status alone is not enough: the client is asked as well, outside the lock so that a slow
// answer does not block the getters. A client that throws counts as not ready.
bool WhatsAppService::isReady() const {
    std::shared_ptr<WaClient> client;
    {
        std::lock_guard lock(mutex_);
        if (status_ != WaState::connected || !client_) return false;
        client = client_;
    }
    try {
        return client->isConnected();
    } catch (...) {
        return false;
    }
}

// The future only says that the attempt is over, not that it succeeded; callers look at isReady()
// or errorText() afterwards. isReady() has to run before the lock is taken, because it locks the
// same non-recursive mutex.
std::shared_future<void> WhatsAppService::ensureConnected() {
    if (isReady()) {
        std::promise<void> done;
        done.set_value();
        return done.get_future().share();
    }
    std::lock_guard lock(mutex_);
    if (pending_) return *pending_;
    if (shuttingDown_) {
        std::promise<void> done;
        done.set_value();
        return done.get_future().share();
    }
    // The previous connect thread has already let go of the pending result; it only has to return.
    if (connectThread_.joinable()) connectThread_.join();
    auto promise = std::make_shared<std::promise<void>>();
    pending_ = promise->get_future().share();
    auto result = *pending_;
    connectThread_ = std::thread([this, promise] {
        try {
            connect();
        } catch (...) {
            // connect() records every failure in status and errorText; nothing else can be raised here.
        }
        {
            // The pending result is cleared before the promise is fulfilled. A caller woken by the
            // future can then start a new connect at once instead of being handed this finished
            // one. It is also the thread's last use of mutex_, which lets ensureConnected() join
            // it while holding that lock.
            std::lock_guard lock(mutex_);
            pending_.reset();
        }
        promise->set_value();
    });
    return result;
}

bool WhatsAppService::sleepFor(std::chrono::milliseconds wait) {
    if (options_.sleep) return options_.sleep(wait);
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting too, so a shutdown flagged just before this point is
    // not missed. wait_for returns true when shuttingDown_ is set, hence the negation.
    return !wake_.wait_for(lock, wait, [this] { return shuttingDown_; });
}

// Makes up to three attempts and ends in connected or error. A text such as "net::ERR_TIMED_OUT"
// each time gives attempts 1, 2 and 3 with two waits of 3 seconds, and then the error.
void WhatsAppService::connect() {
    {
        std::lock_guard lock(mutex_);
        errorText_.reset();
        qrImage_.reset();
        progressNote_.reset();
        connectStartedAt_ = std::chrono::system_clock::now();
        status_ = WaState::starting;
    }
    notify();
    std::optional<std::string> script;
    // A script that cannot be read does not stop the connect; the automation simply gets none. The
    // same result serves all attempts.
    try {
        if (options_.pageScript) script = options_.pageScript();
    } catch (...) {
        script.reset();
    }
    int attempt = 1;
    while (true) {
        // Starts afresh for each attempt and is captured by reference, so the hooks must not be
        // used after the attempt has ended. It is atomic because the hooks may be called from
        // another thread.
        std::atomic<bool> qrShown = false;
        WaConnectHooks hooks;
        hooks.onEvent = [this, &qrShown](WaEvent event) {
            // The scan event only raises the flag; the status turns to scanQr when the image
            // itself arrives, so a screen never shows that state without a code.
            if (event == WaEvent::waitingForQrScan)
                qrShown = true;
            else
                setStatus(WaState::starting);
        };
        hooks.onQr = [this, &qrShown](const std::string& png) {
            qrShown = true;
            {
                std::lock_guard lock(mutex_);
                qrImage_ = png;
                status_ = WaState::scanQr;
            }
            notify();
        };
        hooks.startBrowser = [this] { return startBrowser(); };
        hooks.pageScript = script;
        std::string failure;
        try {
            auto client = options_.automation->connect(hooks);
            if (client) {
                {
                    std::lock_guard lock(mutex_);
                    client_ = std::move(client);
                    qrImage_.reset();
                    progressNote_.reset();
                    lastErrorTransient_ = false;
                    status_ = WaState::connected;
                }
                notify();
                return;
            }
            // No client means the code was not scanned in time. This text matches the first table
            // row, which is not transient, so no new attempt follows.
            failure = "Login Failed";
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "Login Failed";
        }
        // The failed attempt's browser must let go of the profile before another one is started on
        // it.
        closeBrowser();
        bool stopping;
        {
            std::lock_guard lock(mutex_);
            stopping = shuttingDown_;
        }
        // Once a QR code has been shown, a failure is final even if its text is transient. A wait
        // cut short by shutdown also falls through to the error block below.
        if (!stopping && !qrShown && attempt < 3 && isTransientLinkError(failure)) {
            ++attempt;
            {
                std::lock_guard lock(mutex_);
                progressNote_ = retryNote(attempt);
                status_ = WaState::starting;
            }
            notify();
            if (sleepFor(3s)) continue;
        }
        {
            std::lock_guard lock(mutex_);
            qrImage_.reset();
            progressNote_.reset();
            lastErrorTransient_ = qrShown ? false : isTransientLinkError(failure);
            errorText_ = linkErrorMessage(failure);
            status_ = WaState::error;
        }
        notify();
        return;
    }
}

std::filesystem::path WhatsAppService::sessionFolder() const { return options_.folder() / "session"; }

// Runs as a hook inside the automation's connect(). What it throws is meant to come out there and
// end as that attempt's failure text.
std::shared_ptr<WaBrowser> WhatsAppService::startBrowser() {
    const auto session = sessionFolder();
    std::filesystem::create_directories(session);
    std::filesystem::permissions(session, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    closeBrowser();
    options_.driver->stopLeftoverBrowsers(session);
    // Chromium marks a profile as in use with these files, and ones left by a crash can keep a new
    // browser from starting. They are removed only after the service's own browser and leftover
    // ones were told to end, since two browsers must not share a profile.
    for (const char* name : {"SingletonLock", "SingletonCookie", "SingletonSocket"}) {
        std::error_code ignored;
        std::filesystem::remove(session / name, ignored);
    }
    setStatus(WaState::downloading);
    const auto executable = options_.driver->ensureBrowserBuild(
        options_.folder() / "chromium", [this](std::int64_t received, std::int64_t total) {
            // An unknown total would mean dividing by zero, so such reports are skipped. 50 of 200
            // bytes gives 0.25.
            if (total <= 0) return;
            {
                std::lock_guard lock(mutex_);
                downloadProgress_ = static_cast<double>(received) / static_cast<double>(total);
            }
            notify();
        });
    setStatus(WaState::starting);
    auto browser = options_.driver->startBrowser(executable, session);
    std::lock_guard lock(mutex_);
    browser_ = browser;
    return browser;
}

void WhatsAppService::closeBrowser() {
    std::shared_ptr<WaBrowser> browser;
    {
        std::lock_guard lock(mutex_);
        // Swapping under the lock gives the browser to exactly one caller when stop() and a
        // failing connect() close at the same time; the other finds none and returns.
        browser.swap(browser_);
    }
    if (!browser) return;
    try {
        browser->close(8s);
    } catch (...) {
    }
}

void WhatsAppService::stop(bool logOut) {
    std::shared_ptr<WaClient> client;
    {
        std::lock_guard lock(mutex_);
        client.swap(client_);
        lastErrorTransient_ = false;
        progressNote_.reset();
        status_ = WaState::off;
    }
    notify();
    // Logging out needs the page, so it comes before the browser is closed. The profile is deleted
    // last, after the browser that writes to it has been closed.
    if (client && logOut) {
        try {
            client->logOut(15s);
        } catch (...) {
        }
    }
    closeBrowser();
    if (client) {
        try {
            client->close();
        } catch (...) {
        }
    }
    if (logOut) {
        // The profile is the WhatsApp Web login: an unlinked device keeps nothing of it.
        std::error_code ignored;
        std::filesystem::remove_all(sessionFolder(), ignored);
    }
}

void WhatsAppService::shutdown(std::chrono::milliseconds limit) {
    std::optional<std::shared_future<void>> pending;
    {
        std::lock_guard lock(mutex_);
        // The flag and the copy of the pending result belong under one lock: from here on
        // ensureConnected() starts no new thread, and a connect already running is the one waited
        // for.
        shuttingDown_ = true;
        pending = pending_;
    }
    wake_.notify_all();
    stop(false);
    if (pending && pending->wait_for(limit) != std::future_status::ready) {
        // A driver that does not return in time keeps its thread; the process is ending.
        if (connectThread_.joinable()) connectThread_.detach();
        return;
    }
    if (connectThread_.joinable()) connectThread_.join();
    // A connect that was still running may have set a client, browser or status after the first
    // stop(); this second call clears them.
    stop(false);
}

// The local copy keeps the client alive if stop() drops client_ during the send. A failure of the
// client goes on to the caller unchanged.
void WhatsAppService::sendText(const std::string& number, const std::string& text) {
    std::shared_ptr<WaClient> client;
    {
        std::lock_guard lock(mutex_);
        client = client_;
    }
    if (!client) throw std::runtime_error(std::string(kWaNotLinked));
    client->sendText(number, text);
}

void WhatsAppService::sendFile(const std::string& number, const std::string& bytes, const std::string& fileName,
                               const std::optional<std::string>& caption) {
    std::shared_ptr<WaClient> client;
    {
        std::lock_guard lock(mutex_);
        client = client_;
    }
    if (!client) throw std::runtime_error(std::string(kWaNotLinked));
    // The ending is compared without regard to case, so "Invoice.PDF" is sent as a PDF as well.
    const bool pdf = utf8::asciiLower(fileName).ends_with(".pdf");
    client->sendFile(number, bytes, fileName, caption, pdf ? WaFileType::pdf : WaFileType::document,
                     pdf ? "application/pdf" : whatsAppMimeType(fileName));
}

// False means that the last 30 messages were read and none matched, so a message further back also
// gives false. Callers must keep that apart from none, which says nothing about delivery.
std::optional<bool> WhatsAppService::confirmDelivered(const std::string& number, const std::string& fileName,
                                                      std::chrono::system_clock::time_point since,
                                                      const std::optional<std::string>& text) {
    std::shared_ptr<WaClient> client;
    {
        std::lock_guard lock(mutex_);
        client = client_;
    }
    if (!client) return std::nullopt;
    try {
        const auto messages = parseOutsideJson(client->lastMessages(number, 30, 20s));
        if (!messages) return std::nullopt;
        return findSentInChat(*messages, fileName, since, text);
    } catch (...) {
        return std::nullopt;
    }
}

void setProcessWhatsAppService(std::shared_ptr<WhatsAppService> service) {
    std::lock_guard lock(serviceMutex);
    processService() = std::move(service);
}

// Returns a shared owner, so the service lives on for the caller even if another one is set
// meanwhile. It is null while none has been set.
std::shared_ptr<WhatsAppService> processWhatsAppService() {
    std::lock_guard lock(serviceMutex);
    return processService();
}

}  // namespace tesvar
