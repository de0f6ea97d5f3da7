#pragma once
// The program's WhatsApp: the one service over the installed Chromium, the one outbox worker, the shell's
// start-up connect and its 60-second watchdog, and the stop at exit.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "company/messaging/whatsapp_service.h"
#include "access/settings/settings_store.h"
#include "company/messaging/whatsapp_worker.h"

namespace tesvar {

class SessionView;

// Makes the process's service and worker once, over the browser the program gives (tests give none and the
// duties do nothing).
void startWhatsAppRuntime(std::shared_ptr<WaBrowserDriver> driver, std::shared_ptr<WaAutomation> automation,
                          std::function<std::optional<std::string>()> pageScript);

// Runs the worker on its own thread (a trigger while it drains only asks for one more run).
void kickOutboxWorker(SettingsStore& store, std::function<void(const std::string&)> onAlert = {});

// The daily sales journal PDF of a date for the worker's daily report and the screen's send by hand; it is
// called from the worker's thread and must hand its drawing to the UI thread itself.
void setDailyJournalPdfBuilder(std::function<std::optional<std::string>(const std::string& isoDate)> builder);

// The outbox tab's stop: no further loop, and the current drain ends before its next row.
void stopOutboxWorkerRun();

// What the watchdog does for the state it finds.
enum class WaWatchdogAction { none, stop, connect };
struct WaWatchdogView {
    bool moduleOn = false;
    WaState status = WaState::off;
    bool ready = false;
    bool connecting = false;
    bool lastErrorTransient = false;
    bool autoConnect = false;  // wa.auto_connect "1" and messaging.whatsapp held
    std::optional<std::chrono::system_clock::time_point> connectStartedAt;
};
WaWatchdogAction whatsAppWatchdogAction(const WaWatchdogView& view, std::chrono::system_clock::time_point now);

// The shell's two slots.
std::function<void()> whatsAppConnectDuty();
std::function<void()> whatsAppWatchdogDuty(SessionView& session, std::function<void(const std::string&)> onAlert);

// Stops the service without logging out and ends the worker, within 12 seconds.
void stopWhatsAppAtExit();

}  // namespace tesvar
