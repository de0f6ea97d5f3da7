#pragma once
// The send plan and the outbox worker. The worker sends the WhatsApp outbox through the linked session one
// row at a time, with a gap and a random extra between messages, a pause after each batch, a daily cap and a
// stop after three failures in a row — courtesy limits for the company's own messages. A row counts as sent
// only when the session's client returned from the send; a row that may have gone out in an earlier attempt
// is looked for in the chat first and never sent twice. The same worker queues the daily report once a day.
//
// Everything here is synchronous; the program runs triggers on a background thread. Sleeps are
// interruptible: a stop request or the program's exit ends them at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "company/messaging/whatsapp_outbox.h"
#include "core/dates/dates.h"

namespace tesvar {

class WhatsAppService;

using WaSettings = std::map<std::string, std::string, std::less<>>;

struct SendPlan {
    int minGap = 20;      // seconds, at least 15
    int jitter = 15;      // seconds, 0 to 600
    int batchSize = 25;   // messages, at least 1
    int batchPause = 10;  // minutes, 0 to 240
    int dailyCap = 200;   // messages a local day, at least 1
    int failuresBeforeStop = 3;
};

// The stored text, or the fallback when the key is missing (an empty stored text stays empty).
std::string waSetting(const WaSettings& settings, std::string_view key, std::string_view fallback = {});

SendPlan readWhatsAppSendPlan(const WaSettings& settings);

// A random whole number from 0 to `high` inclusive.
using WaRandom = std::function<int(int high)>;
std::chrono::seconds outboxSendDelay(const SendPlan& plan, int sent, const WaRandom& random);

enum class WaRunStop { empty, notReady, dailyCap, tooManyFails, stopped };
std::string_view waRunStopText(WaRunStop stop);

// "H:mm" or "HH:mm" (one or two digits, a colon, two digits), read as hour and minute without range
// checks; none for anything else.
std::optional<std::pair<int, int>> scanReportTime(std::string_view text);
// The settings editor's stricter form: hour 0–23 with one or two digits, minutes 00–59.
bool isValidReportTime(std::string_view text);

// Today's local midnight plus the hour and minute, rolled over as a calendar does (24:00 is the next
// midnight, 7:75 is 8:15).
std::chrono::system_clock::time_point localDueTime(std::chrono::system_clock::time_point now, int hour, int minute);

bool isDailyReportDue(const WaSettings& settings, std::chrono::system_clock::time_point now,
                      const std::optional<std::string>& sentOn);

// The first `count` code points of a UTF-8 text (a stored error never ends in half a character).
std::string cutCodePoints(std::string_view text, std::size_t count);

// Sends rows through a service; the worker's run and the tests' fakes both use it.
class WaSender {
public:
    virtual ~WaSender() = default;
    virtual bool ready() = 0;
    virtual void sendText(const std::string& number, const std::string& text) = 0;
    virtual void sendFile(const std::string& number, const std::string& bytes, const std::string& fileName,
                          const std::optional<std::string>& caption) = 0;
    virtual std::optional<bool> confirmDelivered(const std::string& number, const std::string& fileName,
                                                 std::chrono::system_clock::time_point since,
                                                 const std::optional<std::string>& text) = 0;
};
// The sender of a WhatsAppService: ready while connected with a live client.
std::shared_ptr<WaSender> serviceSender(std::shared_ptr<WhatsAppService> service);

class OutboxRun {
public:
    OutboxRun(WhatsAppOutbox& store, std::shared_ptr<WaSender> sender, SendPlan plan);

    WhatsAppOutbox& store;
    std::shared_ptr<WaSender> sender;
    SendPlan plan;
    // Waits the time; false when cut short by a stop. The default waits on the run's own condition.
    std::function<bool(std::chrono::seconds)> sleep;
    WaRandom random;
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };

    void requestStop();
    bool stopRequested() const { return stopRequested_; }
    bool draining() const { return draining_; }

private:
    friend std::pair<WaRunStop, int> drainWhatsAppOutbox(OutboxRun&, const std::function<void(const OutboxRow&, bool)>&);
    bool defaultSleep(std::chrono::seconds wait);

    std::atomic<bool> stopRequested_ = false;
    std::atomic<bool> draining_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::mt19937 engine_{std::random_device{}()};
};

// Sends pending rows until one of the stop reasons; the number counted as sent.
std::pair<WaRunStop, int> drainWhatsAppOutbox(OutboxRun& run,
                                              const std::function<void(const OutboxRow&, bool)>& onRow = {});

// today's sent rows, by the range of sent_at that the (status, sent_at) index serves.
std::int64_t countSentOn(WhatsAppOutbox& store, const std::string& isoDate);

class OutboxWorker {
public:
    using ReportText = std::function<std::string(const std::string& isoDate)>;
    using ReportPdf = std::function<std::optional<std::string>(const std::string& isoDate)>;
    using RunSetup = std::function<void(OutboxRun&)>;

    OutboxWorker(std::function<WhatsAppOutbox&()> store, std::shared_ptr<WaSender> sender);

    // Runs the loop on the calling thread; a trigger while the loop is active asks for one more run and
    // returns at once. Errors of a run reach the caller after `running` is cleared.
    void trigger(const ReportText& reportText, const WaSettings& settings,
                 const std::function<void(const std::string&)>& onAlert = {});

    std::string statusLine() const;
    int addStatusListener(std::function<void(const std::string&)> listener);
    void removeStatusListener(int id);

    bool running() const { return running_; }
    bool rerunRequested() const { return rerunRequested_; }
    std::shared_ptr<OutboxRun> currentRun() const;
    // The outbox tab's "stop": no further run, and the current one ends before its next row.
    void stopRun();

    void setReportPdfBuilder(ReportPdf builder);
    // Tests replace the sleeper, the random draw and the clock of every run.
    void setRunSetup(RunSetup setup);
    void setClock(std::function<std::chrono::system_clock::time_point()> clock);

private:
    void runOnce(const ReportText& reportText, const WaSettings& settings,
                 const std::function<void(const std::string&)>& onAlert);
    void queueDailyReport(WhatsAppOutbox& store, const ReportText& reportText, const WaSettings& settings,
                          std::chrono::system_clock::time_point now);
    void setStatusLine(std::string line);

    std::function<WhatsAppOutbox&()> store_;
    std::shared_ptr<WaSender> sender_;
    mutable std::mutex mutex_;
    std::atomic<bool> running_ = false;
    std::atomic<bool> rerunRequested_ = false;
    std::shared_ptr<OutboxRun> currentRun_;
    std::string statusLine_;
    ReportPdf reportPdf_;
    RunSetup runSetup_;
    std::function<std::chrono::system_clock::time_point()> clock_ = [] { return std::chrono::system_clock::now(); };
    std::map<int, std::function<void(const std::string&)>> listeners_;
    int nextListener_ = 1;
};

// Removes the files of sent or cancelled rows queued more than 30 days before `now`.
int removeOldOutboxFiles(WhatsAppOutbox& store, std::chrono::system_clock::time_point now);

// The process's worker, set by the program at start.
void setProcessOutboxWorker(std::shared_ptr<OutboxWorker> worker);
std::shared_ptr<OutboxWorker> processOutboxWorker();

}  // namespace tesvar
