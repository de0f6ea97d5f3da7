/*
 * Sends queued WhatsApp rows at a limited pace and queues a daily report into the same outbox. A
 * trigger enters a loop that first queues the report if it is due, then builds a run from the
 * settings and drains pending rows through a sender that wraps the service. Row state lives in the
 * wa_outbox table, so attempts, errors and the daily count carry over from one run to the next.
 * One mutex in the worker guards its run, status line and callbacks, while each run has its own
 * mutex and condition so that a stop can cut its waits short.
 */
#include "company/messaging/whatsapp_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "company/messaging/whatsapp_report.h"
#include "company/messaging/whatsapp_service.h"
#include "core/files/file_io.h"
#include "core/format/utf8.h"
#include "database/gateway/local_database.h"

namespace tesvar {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// A whole number with an optional leading minus and nothing else; none otherwise.
std::optional<long long> wholeNumber(std::string_view text) {
    // Surrounding spaces are dropped and a leading plus is accepted as well as a minus.
    text = utf8::trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The sign is already removed, so up to 12 digits remain, which fit a long long without an
    // overflow check in the loop below. A lone sign ends here as empty.
    if (text.empty() || text.size() > 12) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// A missing key and an unreadable text both give the fallback, and the result is then held within
// low and high. For wa.min_gap, "abc" gives 20 and "5" gives 15.
int planValue(const WaSettings& settings, std::string_view key, int fallback, int low, int high) {
    const auto it = settings.find(key);
    long long value = fallback;
    if (it != settings.end())
        if (const auto n = wholeNumber(it->second)) value = *n;
    if (value < low) value = low;
    if (value > high) value = high;
    return static_cast<int>(value);
}

std::tm localTm(Clock::time_point moment) {
    const std::time_t t = Clock::to_time_t(moment);
    std::tm local{};
    // The reentrant form fills the caller's own struct, so threads converting times do not share a
    // static buffer.
    localtime_r(&t, &local);
    return local;
}

// created_at as the outbox writes it, read as a local moment; now when unreadable.
Clock::time_point readLocalTime(const std::string& text, Clock::time_point now) {
    std::tm tm{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Five fields are enough: a text without seconds is accepted and s keeps its 0.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) < 5) return now;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value lets mktime work out whether daylight saving applied at that moment.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return now;
    return Clock::from_time_t(t);
}

// Reads a file of the files folder without following a link at its last step.
std::string readOutboxFile(const std::string& path) {
    // Each failure in this function is thrown, so the drain records it on the row as a failed
    // attempt instead of sending an empty or partial file.
    if (!isInsideWhatsAppFilesFolder(path)) throw std::runtime_error("الملف غير موجود: " + path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("الملف غير موجود: " + path);
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            throw std::runtime_error("تعذّرت قراءة الملف: " + path);
        }
        if (n == 0) break;
        // A read may return fewer bytes than asked for, so only n bytes are added and the loop
        // goes on until a read returns 0.
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// The same name is used for sending and for the later search in the chat, so both must come from
// here. Without a stored name, the last part of the path is taken.
std::string rowFileName(const OutboxRow& row) {
    const std::string name = row.text("file_name");
    if (!name.empty()) return name;
    return std::filesystem::path(row.text("file_path")).filename().string();
}

// Adapts the service to the sender interface the drain works with, and shares ownership so the
// service outlives any run that still holds this sender.
class ServiceSender final : public WaSender {
public:
    explicit ServiceSender(std::shared_ptr<WhatsAppService> service) : service_(std::move(service)) {}
    bool ready() override { return service_->status() == WaState::connected && service_->isReady(); }
    void sendText(const std::string& number, const std::string& text) override { service_->sendText(number, text); }
    void sendFile(const std::string& number, const std::string& bytes, const std::string& fileName,
                  const std::optional<std::string>& caption) override {
        service_->sendFile(number, bytes, fileName, caption);
    }
    std::optional<bool> confirmDelivered(const std::string& number, const std::string& fileName, Clock::time_point since,
                                         const std::optional<std::string>& text) override {
        return service_->confirmDelivered(number, fileName, since, text);
    }

private:
    std::shared_ptr<WhatsAppService> service_;
};

// Guards the pointer that processWorker() hands out by reference; hold it for as long as that
// reference is used.
std::mutex workerMutex;
std::shared_ptr<OutboxWorker>& processWorker() {
    static std::shared_ptr<OutboxWorker> worker;
    return worker;
}

}  // namespace

std::string waSetting(const WaSettings& settings, std::string_view key, std::string_view fallback) {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string(fallback) : it->second;
}

// The lower bound of 1 for the batch size matters beyond pacing: outboxSendDelay divides by it.
// failuresBeforeStop has no setting here and keeps its default.
SendPlan readWhatsAppSendPlan(const WaSettings& settings) {
    SendPlan plan;
    plan.minGap = planValue(settings, "wa.min_gap", 20, 15, 1'000'000);
    plan.jitter = planValue(settings, "wa.jitter", 15, 0, 600);
    plan.batchSize = planValue(settings, "wa.batch_size", 25, 1, 1'000'000);
    plan.batchPause = planValue(settings, "wa.batch_pause", 10, 0, 240);
    plan.dailyCap = planValue(settings, "wa.daily_cap", 200, 1, 1'000'000);
    return plan;
}

// With the default plan, 25 rows sent and a draw of 7, the wait is 20 + 7 + 10 * 60 = 627 seconds;
// after 24 rows and the same draw it is 27. A count of 0 is excluded because 0 % batchSize is also
// 0, which would add the batch pause after a failed first row.
std::chrono::seconds outboxSendDelay(const SendPlan& plan, int sent, const WaRandom& random) {
    long long seconds = plan.minGap;
    if (plan.jitter > 0) seconds += random(plan.jitter);
    if (sent > 0 && sent % plan.batchSize == 0) seconds += static_cast<long long>(plan.batchPause) * 60;
    return std::chrono::seconds(seconds);
}

std::string_view waRunStopText(WaRunStop stop) {
    switch (stop) {
    case WaRunStop::empty: return "لا رسائل بالانتظار";
    case WaRunStop::notReady: return "واتساب غير مربوط";
    case WaRunStop::dailyCap: return "بلغ السقف اليومي — يُستأنف غداً";
    case WaRunStop::tooManyFails: return "توقّف بعد فشلٍ متتابع — تحقّق من الجلسة ثم استأنف";
    case WaRunStop::stopped: return "أُوقف";
    }
    // Reached only by a value outside the enum, since each named reason returns above.
    return {};
}

std::optional<std::pair<int, int>> scanReportTime(std::string_view text) {
    const auto colon = text.find(':');
    // Exactly two characters must follow the colon: "7:05" has its colon at 1 and a size of 4,
    // while "7:5" is refused.
    if (colon == std::string_view::npos || colon < 1 || colon > 2 || text.size() != colon + 3) return std::nullopt;
    int hour = 0, minute = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == colon) continue;
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        (i < colon ? hour : minute) = (i < colon ? hour : minute) * 10 + (c - '0');
    }
    return std::pair{hour, minute};
}

bool isValidReportTime(std::string_view text) {
    const auto time = scanReportTime(text);
    return time && time->first <= 23 && time->second <= 59;
}

Clock::time_point localDueTime(Clock::time_point now, int hour, int minute) {
    std::tm local = localTm(now);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    // The flag copied from now may not fit the new hour on a day the clocks change, so mktime is
    // asked to decide again.
    local.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&local));
}

// Once the time has passed, the report stays due for the rest of that local day: with 18:00 set, a
// first trigger at 20:30 still queues it. An empty recipient or an unreadable time turns it off.
bool isDailyReportDue(const WaSettings& settings, Clock::time_point now, const std::optional<std::string>& sentOn) {
    const std::string to(utf8::trim(waSetting(settings, "wa.report_to", "")));
    const std::string time(utf8::trim(waSetting(settings, "wa.report_time", "")));
    if (to.empty()) return false;
    const auto hm = scanReportTime(time);
    if (!hm) return false;
    if (now < localDueTime(now, hm->first, hm->second)) return false;
    // An absent sentOn differs from any date, so a report that was never sent counts as due.
    return sentOn != localIsoDate(now);
}

std::string cutCodePoints(std::string_view text, std::size_t count) { return std::string(utf8::prefix(text, count)); }

std::shared_ptr<WaSender> serviceSender(std::shared_ptr<WhatsAppService> service) {
    return std::make_shared<ServiceSender>(std::move(service));
}

// The default callbacks capture this. That holds because the mutex member makes a run neither
// copyable nor movable.
OutboxRun::OutboxRun(WhatsAppOutbox& s, std::shared_ptr<WaSender> sd, SendPlan p)
    : store(s), sender(std::move(sd)), plan(p) {
    sleep = [this](std::chrono::seconds wait) { return defaultSleep(wait); };
    random = [this](int high) { return std::uniform_int_distribution<int>(0, high)(engine_); };
}

void OutboxRun::requestStop() {
    {
        // The flag changes under the mutex so that a sleeper cannot check it, miss the
        // notification and then wait out its full time.
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

bool OutboxRun::defaultSleep(std::chrono::seconds wait) {
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's last value, true for a stop, hence the negation. A stop
    // that is already set ends the wait at once.
    return !wake_.wait_for(lock, wait, [this] { return stopRequested_.load(); });
}

std::int64_t countSentOn(WhatsAppOutbox& store, const std::string& isoDate) {
    // The same rows as substr(sent_at, 1, 10) = date, as a range the index can seek.
    std::string next = isoDate;
    // Raising the last character gives an upper bound just past the day: "2024-05-09" becomes
    // "2024-05-0:", which sorts after every text starting with "2024-05-09" and before
    // "2024-05-10". The date must not be empty.
    next.back() = static_cast<char>(next.back() + 1);
    return queryInt(store.database(),
                    "SELECT COUNT(*) FROM wa_outbox WHERE status = 'sent' AND sent_at >= ? AND sent_at < ?",
                    {isoDate, next});
}

std::pair<WaRunStop, int> drainWhatsAppOutbox(OutboxRun& run, const std::function<void(const OutboxRow&, bool)>& onRow) {
    bool expected = false;
    // Only one drain at a time may use a run; a second call returns with 0 sent and touches no
    // row.
    if (!run.draining_.compare_exchange_strong(expected, true)) return {WaRunStop::stopped, 0};
    struct Clear {
        OutboxRun& run;
        // Lowered by a destructor so that an exception from the database or a callback also frees
        // the run for another drain.
        ~Clear() { run.draining_ = false; }
    } clear{run};
    run.stopRequested_ = false;
    int sent = 0;
    int failures = 0;
    auto& db = run.store.database();
    while (true) {
        if (run.stopRequested_) return {WaRunStop::stopped, sent};
        if (!run.sender->ready()) return {WaRunStop::notReady, sent};
        const auto row = run.store.nextPendingRow();
        if (!row) return {WaRunStop::empty, sent};
        const auto now = run.clock();
        // Counted from the table before each row, so messages from earlier runs today use up the
        // cap too, and a run that passes local midnight starts on the new day's count.
        if (countSentOn(run.store, localIsoDate(now)) >= run.plan.dailyCap) return {WaRunStop::dailyCap, sent};

        const std::int64_t id = (*row)["id"].intValue();
        const std::string to = row->text("to_no");
        const std::string filePath = row->text("file_path");
        const bool hasFile = !filePath.empty();
        const std::string fileName = hasFile ? rowFileName(*row) : std::string();
        const std::string body = row->text("body");
        const std::string oldError = row->text("error");
        bool ok = false;
        bool confirmed = false;
        try {
            // A past attempt or a stored error means the message may already have left, so the
            // chat is searched before sending. A fresh row skips the search.
            if ((*row)["attempts"].intValue() > 0 || !oldError.empty()) {
                const auto since = readLocalTime(row->text("created_at"), now);
                // A file row is looked up by its name with no text; a text row passes its body and
                // an empty file name.
                const auto answer = run.sender->confirmDelivered(
                    to, fileName, since, hasFile ? std::nullopt : std::optional<std::string>(body));
                // Only a definite yes skips the send; a no and a missing answer both go on to it.
                if (answer == true) {
                    db.execute("UPDATE wa_outbox SET status = 'sent', sent_at = ?, error = ? WHERE id = ?",
                               {outboxTimeText(run.clock()), "خرجت في المحاولة الأولى ولم تُعَد — " + oldError, id});
                    confirmed = true;
                }
            }
            if (!confirmed) {
                if (!hasFile) {
                    run.sender->sendText(to, body);
                } else {
                    const std::string bytes = readOutboxFile(filePath);
                    run.sender->sendFile(to, bytes, fileName,
                                         body.empty() ? std::nullopt : std::optional<std::string>(body));
                }
                // Written after the send returned. If this write throws, the handler below records
                // an error on the row, which makes the next attempt search the chat first.
                db.execute("UPDATE wa_outbox SET status = 'sent', sent_at = ?, error = ? WHERE id = ?",
                           {outboxTimeText(run.clock()), nullptr, id});
            }
            ok = true;
        } catch (const std::exception& e) {
            // SQL reads the old attempts on the right-hand side: the first failure goes from 0 to
            // 1 and stays pending, the second reaches 2 and becomes failed.
            db.execute(
                "UPDATE wa_outbox SET attempts = attempts + 1, error = ?, status = CASE WHEN attempts + 1 >= 2 THEN "
                "'failed' ELSE 'pending' END WHERE id = ?",
                {cutCodePoints(e.what(), 300), id});
        }
        if (ok) {
            ++sent;
            failures = 0;
        } else {
            ++failures;
        }
        // The callback gets the row as it was read, before the updates above; the outcome is in
        // ok.
        if (onRow) onRow(*row, ok);
        // Nothing was sent just now for a confirmed row, so it needs no gap before the next one.
        if (confirmed) continue;
        if (failures >= run.plan.failuresBeforeStop) return {WaRunStop::tooManyFails, sent};
        if (run.stopRequested_) return {WaRunStop::stopped, sent};
        // The wait also follows a failed row and the last one, so rows queued during it are picked
        // up before the run ends as empty.
        if (!run.sleep(outboxSendDelay(run.plan, sent, run.random))) return {WaRunStop::stopped, sent};
    }
}

OutboxWorker::OutboxWorker(std::function<WhatsAppOutbox&()> store, std::shared_ptr<WaSender> sender)
    : store_(std::move(store)), sender_(std::move(sender)) {}

std::string OutboxWorker::statusLine() const {
    std::lock_guard lock(mutex_);
    return statusLine_;
}

int OutboxWorker::addStatusListener(std::function<void(const std::string&)> listener) {
    std::lock_guard lock(mutex_);
    const int id = nextListener_++;
    listeners_[id] = std::move(listener);
    return id;
}

void OutboxWorker::removeStatusListener(int id) {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

// Listeners are copied and called with the lock released, since one that calls statusLine() or
// removes itself would otherwise deadlock. A listener removed meanwhile may therefore still get
// this one line.
void OutboxWorker::setStatusLine(std::string line) {
    std::vector<std::function<void(const std::string&)>> copy;
    {
        std::lock_guard lock(mutex_);
        statusLine_ = line;
        for (const auto& [id, l] : listeners_) copy.push_back(l);
    }
    for (const auto& l : copy) l(line);
}

// The last run stays here after it ends, so a non-null result does not mean sending is under way;
// ask draining().
std::shared_ptr<OutboxRun> OutboxWorker::currentRun() const {
    std::lock_guard lock(mutex_);
    return currentRun_;
}

void OutboxWorker::stopRun() {
    // Cleared before the run is stopped, so the loop in trigger() does not take up an earlier
    // request for another run.
    rerunRequested_ = false;
    if (const auto run = currentRun()) run->requestStop();
}

void OutboxWorker::setReportPdfBuilder(ReportPdf builder) {
    std::lock_guard lock(mutex_);
    reportPdf_ = std::move(builder);
}

void OutboxWorker::setRunSetup(RunSetup setup) {
    std::lock_guard lock(mutex_);
    runSetup_ = std::move(setup);
}

void OutboxWorker::setClock(std::function<Clock::time_point()> clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void OutboxWorker::trigger(const ReportText& reportText, const WaSettings& settings,
                           const std::function<void(const std::string&)>& onAlert) {
    {
        std::lock_guard lock(mutex_);
        // Checked and set under one lock, so two triggers cannot both start. The extra run uses
        // the active call's settings and callbacks, not those of the trigger that asked for it.
        if (running_ || (currentRun_ && currentRun_->draining())) {
            rerunRequested_ = true;
            return;
        }
        running_ = true;
    }
    struct Clear {
        std::atomic<bool>& running;
        ~Clear() { running = false; }
    } clear{running_};
    {
        // Each start clears out the files of finished rows; a failure here must not hold the queue back.
        try {
            removeOldOutboxFiles(store_(), clock_());
        } catch (...) {
        }
    }
    do {
        // Lowered before the run, so a trigger arriving during it is still seen by the loop
        // condition.
        rerunRequested_ = false;
        runOnce(reportText, settings, onAlert);
    } while (rerunRequested_);
}

void OutboxWorker::queueDailyReport(WhatsAppOutbox& store, const ReportText& reportText, const WaSettings& settings,
                                    Clock::time_point now) {
    const std::string day = localIsoDate(now);
    const auto recipients = splitRecipientList(waSetting(settings, "wa.report_to", ""));
    // Built before the day is marked: if this throws, nothing is queued and the report stays due.
    const std::string text = reportText(day);
    std::optional<std::filesystem::path> pdf;
    ReportPdf builder;
    {
        std::lock_guard lock(mutex_);
        builder = reportPdf_;
    }
    const std::string fileName = "daily-report-" + day + ".pdf";
    if (builder && waSetting(settings, "wa.report_pdf", "1") != "0") {
        try {
            if (const auto bytes = builder(day); bytes && !bytes->empty()) {
                const auto millis =
                    std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
                // The time prefix keeps stored files apart, while recipients see the plain
                // fileName.
                const auto file = whatsAppFilesFolder() / (std::to_string(millis) + "-" + fileName);
                writeFileAtomically(file, *bytes, 0600);
                // Set only after the write succeeded; any failure leaves the report to go out as
                // text alone.
                pdf = file;
            }
        } catch (...) {
            pdf.reset();
        }
    }
    // Marked before queueing, so a failure part way through does not queue the report again for
    // recipients who already have it.
    store.writeReportSentOn(day);
    const std::string country = waSetting(settings, "company.phone_country", "966");
    for (const auto& to : recipients) {
        WhatsAppMessage m;
        m.body = text;
        m.kind = "report";
        m.number = to;
        m.countryCode = country;
        // Every recipient's row points to the same stored file.
        if (pdf) {
            m.fileName = fileName;
            m.filePath = pdf->string();
        }
        try {
            enqueueWhatsApp(store, m);
        } catch (const std::exception&) {
            // One invalid number does not hold the others back.
        }
    }
}

void OutboxWorker::runOnce(const ReportText& reportText, const WaSettings& settings,
                           const std::function<void(const std::string&)>& onAlert) {
    WhatsAppOutbox& store = store_();
    std::function<Clock::time_point()> clock;
    RunSetup setup;
    {
        std::lock_guard lock(mutex_);
        clock = clock_;
        setup = runSetup_;
    }
    const auto now = clock();
    // An unlinked session leaves the day unmarked, so a later trigger can still queue the report.
    if (sender_->ready() && isDailyReportDue(settings, now, store.readReportSentOn()))
        queueDailyReport(store, reportText, settings, now);
    if (!sender_->ready() || store.countPending() == 0) return;
    auto run = std::make_shared<OutboxRun>(store, sender_, readWhatsAppSendPlan(settings));
    run->clock = clock;
    // Runs after the clock is assigned, so the setup may replace that too.
    if (setup) setup(*run);
    {
        std::lock_guard lock(mutex_);
        // Published before the drain starts, so that stopRun() can reach it.
        currentRun_ = run;
    }
    setStatusLine("جارٍ الإرسال…");
    const auto [stop, sent] = drainWhatsAppOutbox(*run, [this](const OutboxRow& row, bool ok) {
        setStatusLine(std::string(ok ? "أُرسلت: " : "فشلت: ") + row.text("to_no"));
    });
    setStatusLine(std::string(waRunStopText(stop)) + " — أُرسل " + std::to_string(sent));
    if (stop == WaRunStop::tooManyFails && onAlert) onAlert(statusLine());
}

int removeOldOutboxFiles(WhatsAppOutbox& store, Clock::time_point now) {
    return store.removeFinishedFiles(outboxTimeText(now - std::chrono::hours(24 * 30)));
}

void setProcessOutboxWorker(std::shared_ptr<OutboxWorker> worker) {
    std::lock_guard lock(workerMutex);
    processWorker() = std::move(worker);
}

// Returns a shared copy, so a caller's worker stays alive even if another one is set meanwhile.
std::shared_ptr<OutboxWorker> processOutboxWorker() {
    std::lock_guard lock(workerMutex);
    return processWorker();
}

}  // namespace tesvar
