#pragma once
// The slots of the shell's periodic and start-up duties. The shell owns the schedule (the order of the start-up
// sequence, the periods, the module and right conditions: app/start/startup_tasks.h); each area fills the
// slots of its own duties (`add<Area>ShellDuties`, beside its screen registration, with what
// ui/shell/shell_duties.h gives it of the shell), called in layer order for every new shell, so the shell
// itself names no area. A slot left empty is a duty that does not run. Plain C++.

#include <functional>
#include <string>
#include <string_view>

namespace tesvar {

class StartupTasks;

// A duty that may wait for something (a dialog, a worker) before the next one starts: it calls done() when it
// has finished, once. A duty that throws counts as finished.
using DutyDone = std::function<void()>;
using SequenceDuty = std::function<void(DutyDone done)>;

// The services the duties call. Each is a slot its subsystem fills; an empty slot is a duty not built yet
// (its timer still starts where the duty's own timer is the shell's, so the order stays as it will be).
struct ShellDuties {
    // Creation, step 2: the window-close listener, then the scheduled backups. The backups register their
    // own timers on the tasks they are given (tasks.every / tasks.after); those stop with the shell.
    std::function<void()> registerWindowCloseListener;
    std::function<void(StartupTasks&)> startAutoBackupTimers;

    // Property and hotel automation (every 15 minutes from the first frame): called with the two module
    // switches and whether the rent instalments are invoiced (prop.auto_invoice, only "0" switches it off).
    std::function<void(bool hotelOn, bool propertyOn, bool autoInvoice)> runPropertyHotelAutomation;
    // Media migration, once after the first frame; its error is logged as "MediaMigration: …".
    std::function<void()> runMediaMigration;

    // The start-up sequence, in this order.
    SequenceDuty openRoomsBoard;         // when the hotel module is on and the user has hotel.view
    SequenceDuty offerRecoveryCode;
    SequenceDuty offerMoveToDataServer;
    SequenceDuty runNtmpDailyCheck;      // also the hourly tick from the shell's creation
    SequenceDuty hrDailyReminder;        // when a database is open, the hr module on and hr.view held
    SequenceDuty webLeadsDailyReminder;  // when a database is open, the clinic module on and clinic.leads held

    std::function<void()> runCrmAutomations;  // at once, then every hour
    std::function<void()> ensureWhatsAppConnected;  // at the start when wa.auto_connect is "1", whatsapp on, messaging.whatsapp held
    std::function<void()> whatsAppWatchdogTick;     // every 60 seconds
    // E-invoice resends (every 180 seconds, only when the phase is 2 at login). The tick reports the number
    // of invoices it sent; the shell's notice shows it when above 0.
    std::function<void(const std::function<void(int)>& sent)> einvoiceResendTick;
    std::function<void(int sent)> einvoiceResendNotice;
    // Attendance devices (a tick every 60 seconds; a pull only when hr is on and the pull interval passed).
    std::function<void()> pullAttendance;
    // Tourism uploads (every hour).
    std::function<void()> tourismUploadTick;
    // Web leads: one sync; its number of new leads.
    std::function<int()> syncWebLeads;
    std::function<void(int newLeads)> webLeadsNotice;
    // Given the restart of the web-leads timer (from leads.sync_minutes; 0 stops it) once the schedule is
    // registered, and an empty function when the schedule ends with its shell: a restart asked for after that
    // does nothing.
    std::function<void(std::function<void()> restart)> webLeadsSyncRestartReady;
};

// Once-a-day markers of the reminders, in the device preferences: the prefix followed by the company.
inline constexpr const char* kTourismMarker = "ntmp.alerted_on:";
inline constexpr const char* kHrMarker = "hr.alerted_on:";
inline constexpr const char* kWebLeadsMarker = "leads.alerted_on:";
inline std::string dailyMarkerKey(std::string_view prefix, std::string_view companyName) {
    return std::string(prefix) + std::string(companyName);
}

}  // namespace tesvar
