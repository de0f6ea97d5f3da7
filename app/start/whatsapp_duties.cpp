/*
 * Runs the WhatsApp service and its outbox worker for the whole process, and supplies the shell's
 * connect and watchdog duties. startWhatsAppRuntime() creates both once and publishes them;
 * kickOutboxWorker() then stores the settings to use and wakes a single background thread that
 * drains the outbox. The watchdog tick compares the service's state with the settings, connects or
 * stops it, and kicks the worker. stopWhatsAppAtExit() ends the thread for good, after which kicks
 * are ignored.
 */
#include "app/start/whatsapp_duties.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "access/auth/session_view.h"
#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "accounting/payments/payment_methods.h"
#include "accounting/posting/trade_document.h"
#include "company/messaging/whatsapp_outbox.h"
#include "company/messaging/whatsapp_report.h"

namespace tesvar {

namespace {

using namespace std::chrono_literals;

// One thread runs the worker's loops: a kick while it drains asks for one more loop, however many kicks came.
struct Runtime {
    // Guards the fields below. The worker is the exception: the loop uses it without the lock,
    // which works because it is set once, before the thread can start.
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<WhatsAppService> service;
    std::shared_ptr<OutboxWorker> worker;
    std::thread loop;
    bool kicked = false;
    bool stopping = false;
    // Borrowed from the last kick. The store has to outlive a drain that uses it, since the daily
    // report text is read through this pointer.
    SettingsStore* store = nullptr;
    SettingsSnapshot settings;
    std::function<void(const std::string&)> onAlert;

    void run() {
        std::unique_lock lock(mutex);
        while (true) {
            // The predicate also covers a kick that came before the thread began to wait, so that
            // wake-up is not lost.
            wake.wait(lock, [this] { return kicked || stopping; });
            if (stopping) return;
            // Cleared before the drain, not after it; otherwise a kick that arrives during the
            // drain would be wiped out.
            kicked = false;
            auto* s = store;
            const auto snapshot = settings;
            const auto alert = onAlert;
            // The copies above let the drain work on one consistent set of values while new kicks
            // replace the fields. Holding the lock would make each kick wait for the drain.
            lock.unlock();
            try {
                worker->trigger([s](const std::string& day) { return dailyWhatsAppReportText(*s, day); },
                                WaSettings(snapshot->begin(), snapshot->end()), alert);
            } catch (...) {
                // The next kick tries again; the rows stay pending.
            }
            lock.lock();
        }
    }
};

// Created on first use and shared by the functions below. Its thread must be joined before the
// program's statics are destroyed, as destroying a joinable std::thread terminates the process.
Runtime& runtime() {
    static Runtime r;
    return r;
}

}  // namespace

void startWhatsAppRuntime(std::shared_ptr<WaBrowserDriver> driver, std::shared_ptr<WaAutomation> automation,
                          std::function<std::optional<std::string>()> pageScript) {
    auto& r = runtime();
    std::lock_guard lock(r.mutex);
    // Only the first call takes effect; later ones leave the running service as it is.
    if (r.service) return;
    WhatsAppService::Options o;
    o.driver = std::move(driver);
    o.automation = std::move(automation);
    o.pageScript = std::move(pageScript);
    o.folder = [] { return whatsAppFolder(); };
    r.service = std::make_shared<WhatsAppService>(std::move(o));
    r.worker = std::make_shared<OutboxWorker>([]() -> WhatsAppOutbox& { return openWhatsAppOutbox(); },
                                              serviceSender(r.service));
    setProcessWhatsAppService(r.service);
    setProcessOutboxWorker(r.worker);
    WhatsAppProgramHooks hooks;
    // Passes no alert callback, so the one from an earlier kick stays in use.
    hooks.kickWorker = [](SettingsStore& store) { kickOutboxWorker(store); };
    hooks.stopWorkerRun = [] { stopOutboxWorkerRun(); };
    hooks.payMethodLabel = [](std::string_view method, std::string_view fallback) {
        return paymentMethodLabel(normalizePaymentMethod(method), fallback);
    };
    setWhatsAppProgramHooks(std::move(hooks));
}

void kickOutboxWorker(SettingsStore& store, std::function<void(const std::string&)> onAlert) {
    auto& r = runtime();
    {
        std::lock_guard lock(r.mutex);
        if (!r.worker || r.stopping) return;
        r.store = &store;
        r.settings = store.snapshot();
        if (onAlert) r.onAlert = std::move(onAlert);
        r.kicked = true;
        // The thread starts with the first kick and waits for the mutex until this block ends, so
        // it sees the store and settings written above.
        if (!r.loop.joinable()) r.loop = std::thread([&r] { r.run(); });
    }
    r.wake.notify_all();
}

// Has an effect only after startWhatsAppRuntime().
void setDailyJournalPdfBuilder(std::function<std::optional<std::string>(const std::string&)> builder) {
    auto& r = runtime();
    std::lock_guard lock(r.mutex);
    if (!r.worker) return;
    r.worker->setReportPdfBuilder(builder);
    // Starts from the current hooks and changes one, so the others keep working.
    WhatsAppProgramHooks hooks = whatsAppProgramHooks();
    hooks.dailyJournalPdf = std::move(builder);
    setWhatsAppProgramHooks(std::move(hooks));
}

void stopOutboxWorkerRun() {
    auto& r = runtime();
    std::lock_guard lock(r.mutex);
    // Dropping the waiting kick keeps the loop from draining again right after the stop. The
    // thread itself stays, and a later kick wakes it.
    r.kicked = false;
    if (r.worker) r.worker->stopRun();
}

// Decides from the given values alone. The order matters: a module that is off wins over
// everything, and a session that is ready or connecting is left alone.
WaWatchdogAction whatsAppWatchdogAction(const WaWatchdogView& v, std::chrono::system_clock::time_point now) {
    if (!v.moduleOn) return v.status != WaState::off ? WaWatchdogAction::stop : WaWatchdogAction::none;
    if (v.ready || v.connecting) return WaWatchdogAction::none;
    // Reported as connected but neither ready nor connecting: the connection is made again,
    // without asking for autoConnect.
    if (v.status == WaState::connected) return WaWatchdogAction::connect;
    // After a transient error the next attempt waits 300 s from the last start: 299 s gives none,
    // 300 s gives connect. With no recorded start it connects at once.
    if (v.status == WaState::error && v.lastErrorTransient && v.autoConnect &&
        (!v.connectStartedAt || now - *v.connectStartedAt >= 300s))
        return WaWatchdogAction::connect;
    return WaWatchdogAction::none;
}

std::function<void()> whatsAppConnectDuty() {
    return [] {
        if (const auto service = processWhatsAppService()) service->ensureConnected();
    };
}

std::function<void()> whatsAppWatchdogDuty(SessionView& session, std::function<void(const std::string&)> onAlert) {
    // The session is held by reference and must outlive the returned function; the service is
    // looked up on each tick.
    return [&session, onAlert] {
        const auto service = processWhatsAppService();
        if (!service) return;
        const auto settings = session.settingsStore().snapshot();
        const auto user = session.user();
        WaWatchdogView v;
        v.moduleOn = isWhatsappModuleOn(*settings);
        v.status = service->status();
        v.ready = service->isReady();
        v.connecting = service->connectInProgress();
        v.lastErrorTransient = service->lastErrorTransient();
        v.autoConnect = readSettingText(*settings, "wa.auto_connect") == "1" && user &&
                        hasPermission(user.get(), "messaging.whatsapp");
        v.connectStartedAt = service->connectStartedAt();
        switch (whatsAppWatchdogAction(v, std::chrono::system_clock::now())) {
        // The detached thread holds its own shared pointer, so the service lives until stop()
        // returns.
        case WaWatchdogAction::stop:
            // Logging out waits on the page: off the UI thread.
            std::thread([service] { service->stop(false); }).detach();
            return;
        case WaWatchdogAction::connect: service->ensureConnected(); break;
        case WaWatchdogAction::none: break;
        }
        // Kicks even when no action was needed, so pending rows are tried again on each tick.
        if (v.moduleOn) kickOutboxWorker(session.settingsStore(), onAlert);
    };
}

void stopWhatsAppAtExit() {
    auto& r = runtime();
    std::shared_ptr<WhatsAppService> service;
    {
        std::lock_guard lock(r.mutex);
        r.stopping = true;
        r.kicked = false;
        if (r.worker) r.worker->stopRun();
        // Copied out so that the shutdown and the join happen without the mutex. The loop needs it
        // to see stopping, and joining while holding it would deadlock.
        service = r.service;
    }
    r.wake.notify_all();
    if (service) service->shutdown(12s);
    // The drain ends at the stop: its sleep is cut short, and without a session it ends before its next row.
    if (r.loop.joinable()) r.loop.join();
}

}  // namespace tesvar
