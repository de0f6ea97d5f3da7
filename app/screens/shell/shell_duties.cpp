#include "app/screens/shell/shell_duties.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <iostream>

#include "access/auth/password_recovery.h"
#include "access/auth/signed_in_user.h"
#include "access/permissions/permission_check.h"
#include "access/screens/recovery_dialog.h"
#include "access/settings/settings_store.h"
#include "access/modules/module_catalogue.h"
#include "app/screens/shell/home_shell.h"
#include "app/screens/shell/shell_reminder_dialog.h"
#include "app/start/backup_duties.h"
#include "app/start/hotel_reporting.h"
#include "app/start/qt_duty_timers.h"
#include "app/start/startup_tasks.h"
#include "crm/screens/crm_screens.h"
#include "app/start/whatsapp_duties.h"
#include "app/start/crm_automation_duty.h"
#include "pos/shifts/screens/daily_sales_journal_pdf.h"
#include "app/state/app_state.h"
#include "company/screens/company_screens.h"
#include "core/files/app_folders.h"
#include "core/files/preferences.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/text/translation.h"
#include "crm/leads/lead_store.h"
#include "crm/leads/web_leads_alert.h"
#include "database/gateway/data_gateway.h"
#include "database/media/media_migration.h"
#include "einvoice/queue/zatca_queue.h"
#include "einvoice/xml/invoice_identity.h"
#include "health/common/health_session.h"
#include "hr/alerts/hr_alerts.h"
#include "hr/common/hr_session.h"
#include "hr/devices/device_collector.h"
#include "property/common/property_context.h"
#include "property/jobs/property_jobs.h"
#include "tourism/ntmp/ntmp_triggers.h"
#include "ui/widgets/feedback.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

struct ShellDutiesHost::Parts {
    QtDutyTimerFactory timers;
    SystemDutyClock clock;
    StartupTasks tasks{timers, clock};
    std::unique_ptr<ShellStartup> startup;
};

namespace {

std::optional<AppModule> moduleByKey(std::string_view key) {
    for (const ModuleInfo& info : moduleCatalogue())
        if (info.key == key) return info.module;
    return std::nullopt;
}

DatabaseLocation locationOf(const AppState& state) {
    DatabaseLocation location;
    if (const auto profile = state.profile()) {
        location.remote = profile->mode == DbMode::remote;
        location.sharedFolder = profile->mode == DbMode::shared;
        if (!location.remote) location.databasePath = profile->path;
    }
    return location;
}

}  // namespace

ShellDutiesHost::ShellDutiesHost(HomeShell& shell, AppState& state) : QObject(&shell), parts_(new Parts) {
    QPointer<HomeShell> shown(&shell);
    QPointer<ShellDutiesHost> self(this);
    const SettingsSnapshot atLogin = state.settingsStore().snapshot();

    DutyConditions conditions;
    conditions.moduleOn = [&state](std::string_view key) {
        const auto module = moduleByKey(key);
        return module && isModuleOn(*state.settingsStore().snapshot(), *module);
    };
    conditions.may = [&state](std::string_view key) {
        const auto user = state.user();
        return user && hasPermission(user.get(), key);
    };
    conditions.setting = [&state](std::string_view key) { return settingOr(*state.settingsStore().snapshot(), key); };
    conditions.databaseOpen = [&state] { return state.settingsStore().gateway() != nullptr; };
    // The phase at login decides; a later change counts at the next login.
    const bool phase2 = zatcaPhase2On(*atLogin);
    conditions.einvoicePhase2 = [phase2] { return phase2; };

    ShellDuties duties;
    duties.runMediaMigration = [&state, self] {
        const auto gateway = state.settingsStore().gateway();
        if (!gateway) return;
        const DatabaseLocation location = locationOf(state);
        // The pictures are read and rewritten on a worker; only the logo's new name comes back here.
        WorkerPool::shared().post([gateway, location, self, &state] {
            try {
                const auto result = runMediaMigrationOnce(gateway, location);
                if (!result || !result->newLogoName) return;
                const std::string logo = *result->newLogoName;
                QMetaObject::invokeMethod(
                    qApp, [self, &state, logo] {
                        if (self) state.settingsStore().updateMap([&](SettingsMap& m) { m["company.logo"] = logo; });
                    },
                    Qt::QueuedConnection);
            } catch (const std::exception& e) {
                std::cerr << "tesvar: MediaMigration: " << e.what() << '\n';
            }
        });
    };
    // The hotel's users start on the room rack; the sequence has tested the module and hotel.view.
    duties.openRoomsBoard = [shown](DutyDone done) {
        if (shown && shown->isVisible())
            shown->openHomeTab("الفندق/لوحة الغرف", "لوحة الغرف", moduleColorText(AppModule::hotel),
                               [] { return screenRegistry().build(ScreenRef{"RoomRackScreen", {}}); });
        done();
    };
    duties.offerRecoveryCode = [&state, shown](DutyDone done) {
        const auto user = state.user();
        const auto gateway = state.settingsStore().gateway();
        if (shown && user && user->isAdmin && gateway) {
            const std::string company = settingOr(*state.settingsStore().snapshot(), "company.name");
            PasswordRecoveryService service(gateway.get(), state.settingsStore().deviceCode(), company);
            offerRecoveryCode(shown, service, *user, company);
        }
        done();
    };
    // A device still on the older branch link is offered the move to the data server (administrators only;
    // the offer itself tests the link, the profile and the user).
    duties.offerMoveToDataServer = [&state, shown](DutyDone done) {
        if (shown && shown->isVisible()) {
            LinkContext context = linkContextFor(state, shown);
            offerMoveToNewLink(context);
        }
        done();
    };
    duties.startAutoBackupTimers = autoBackupDuty(state);
    // The hotel's step of the automation: the government reporting queue runs on a worker, its errors dropped.
    // The property step follows: leases ended, plans run, due rent invoiced, on a worker of its own run; a tick
    // that comes while the last property run goes on does nothing.
    duties.runPropertyHotelAutomation = [&state, propertyRunner = std::make_shared<PropertyJobRunner>()](
                                            bool hotelOn, bool propertyOn, bool autoInvoice) {
        const auto gateway = state.settingsStore().gateway();
        if (!gateway) return;
        const auto snapshot = state.settingsStore().snapshot();
        if (hotelOn) {
            WorkerPool::shared().post([gateway, settings = HotelSettings(snapshot->begin(), snapshot->end())]() mutable {
                runHotelAutomationStep(true, [&] { runCompanyGovQueue(gateway, std::move(settings)); });
            });
        }
        if (propertyOn && !propertyRunner->running()) {
            PropertyContext context = propertyContextFor(state);
            context.einvoice = std::make_shared<ZatcaQueue>(gateway, *snapshot);
            context.einvoiceFailed = [](std::int64_t invoiceId, const std::string& failure) {
                std::cerr << "tesvar: the e-invoice of rent invoice " << invoiceId << " was not prepared: " << failure << '\n';
            };
            WorkerPool::shared().post([propertyRunner, context = std::move(context), autoInvoice] {
                propertyRunner->tick(context, autoInvoice, [](const std::string& line) { std::cerr << "tesvar: " << line << '\n'; });
            });
        }
    };
    // Attendance devices: when the shell's tick finds a pull due, the collector reads this computer's
    // hr.collector preference and pulls every device on a worker; a tick during a run does nothing.
    {
        auto collector = std::make_shared<DeviceCollector>(
            DeviceCollector::ContextSource{}, [] { return readCollectorFlag(devicePreferences()); },
            [&state] { return isModuleOn(*state.settingsStore().snapshot(), AppModule::hr); });
        duties.pullAttendance = [&state, collector] {
            if (collector->busy() || !state.settingsStore().gateway()) return;
            // The context is built here, on the UI thread, and only read on the worker.
            HrContext context = hrContextFor(state);
            WorkerPool::shared().post([collector, context = std::move(context)] { collector->runCollection(context); });
        };
    }
    duties.einvoiceResendTick = [&state](const std::function<void(int)>& sent) {
        const auto gateway = state.settingsStore().gateway();
        if (!gateway) {
            sent(0);
            return;
        }
        const SettingsMap settings = *state.settingsStore().snapshot();
        // The batch waits on the network: it runs on a worker, its count comes back through `sent`.
        WorkerPool::shared().post([gateway, settings, sent] {
            int n = 0;
            ZatcaQueue(gateway, settings).autoResendZatcaTick([&n](int count) { n = count; });
            sent(n);
        });
    };
    duties.einvoiceResendNotice = [shown](int n) {
        const std::string text = einvoiceResentNotice(n);
        QMetaObject::invokeMethod(
            qApp, [shown, text] {
                if (shown) showToast(shown, text);
            },
            Qt::QueuedConnection);
    };
    // Web leads: the quiet import waits on the network, so it runs on a worker and reports its new leads
    // itself; an import of this company file already running (a manual pull) makes it do nothing.
    duties.syncWebLeads = [&state, shown]() {
        if (!state.settingsStore().gateway()) return 0;
        CrmContext context = CrmContext::forSession(state);
        if (!context.allowed("clinic.leads")) return 0;
        SettingsVault vault(state.settingsStore().deviceCode(), deviceSecretStore());
        WorkerPool::shared().post([context = std::move(context), vault, shown] {
            int fresh = 0;
            try {
                fresh = LeadStore(context, vault, std::make_shared<CurlHttpClient>()).importLeadsQuietly().value_or(0);
            } catch (const std::exception&) {
                // The quiet import never shows a failure: the next tick tries again.
            }
            if (fresh <= 0) return;
            const std::string text = webLeadsArrivedText(fresh);
            QMetaObject::invokeMethod(
                qApp, [shown, text] {
                    if (shown) showToast(shown, text);
                },
                Qt::QueuedConnection);
        });
        return 0;
    };
    duties.webLeadsNotice = [shown](int n) {
        if (shown) showToast(shown, webLeadsArrivedText(n));
    };
    // The daily leads alert: at most once a day per company on this computer, and only on a day with
    // something to show. The quiet import and the counts wait on the network and the file, so they run on a
    // worker; the marker, the dialog and the tab belong to the UI thread. A failure shows nothing.
    duties.webLeadsDailyReminder = [&state, shown, parts = parts_](DutyDone done) {
        try {
            if (!shown || !shown->isVisible() || !state.settingsStore().gateway()) {
                done();
                return;
            }
            const auto profile = state.profile();
            const std::string company = webLeadsAlertCompany(settingOr(*state.settingsStore().snapshot(), "company.name"),
                                                             profile ? profile->identity() : std::string());
            const std::string key = DailyMarkers::key(kWebLeadsMarker, company);
            const std::string today = parts->clock.today();
            auto preferences = std::make_shared<DevicePreferences>(devicePreferences());
            if (preferences->text(key) == today) {
                done();
                return;
            }
            CrmContext context = CrmContext::forSession(state);
            SettingsVault vault(state.settingsStore().deviceCode(), deviceSecretStore());
            std::function<LeadCounts()> work = [context, vault, today]() -> LeadCounts {
                try {
                    LeadStore(context, vault, std::make_shared<CurlHttpClient>()).importLeadsQuietly();
                } catch (const std::exception&) {
                    // The alert counts what the file holds; the next tick fetches again.
                }
                return webLeadCounts(context.db(), today);
            };
            runInBackground<LeadCounts>(
                shown, std::move(work), [shown, preferences, key, today, done](ActionOutcome<LeadCounts> outcome) {
                    try {
                        if (outcome.ok() && !outcome.value->empty() && shown && shown->isVisible()) {
                            preferences->setText(key, today);
                            const LeadCounts counts = *outcome.value;
                            if (showReminderDialog(shown, std::string(kWebLeadsAlertTitle), webLeadsAlertLines(counts),
                                                   std::string(kWebLeadsAlertOpen)) &&
                                shown)
                                openScreenTab(shown, std::string(kWebLeadsTabKey), std::string(kWebLeadsTabTitle),
                                              moduleColorText(AppModule::clinic),
                                              ScreenRef{"WebLeadsScreen", {{"status", webLeadsAlertBasis(counts)}}});
                        }
                    } catch (const std::exception&) {
                        // The alert is a convenience: nothing is shown.
                    }
                    done();
                });
        } catch (const std::exception&) {
            done();
        }
    };

    // The ministry uploads: the hourly tick runs for whoever is signed in while the tourism module is on; the
    // daily check asks only users with ntmp.send. Both upload on a worker; the file's upload lock keeps them
    // and the screens from sending a day twice.
    const auto tourismService = [&state]() -> std::shared_ptr<NtmpService> {
        const auto gateway = state.settingsStore().gateway();
        if (!gateway) return nullptr;
        const auto snapshot = state.settingsStore().snapshot();
        return std::make_shared<NtmpService>(gateway, SettingsMap(snapshot->begin(), snapshot->end()));
    };
    const auto uploadedToast = [shown](int n) {
        const std::string text = ntmpUploadedToast(n);
        QMetaObject::invokeMethod(
            qApp, [shown, text] {
                if (shown) showToast(shown, tesvar::tr(text));
            },
            Qt::QueuedConnection);
    };
    duties.tourismUploadTick = [&state, tourismService, uploadedToast] {
        const bool tourismOn = isModuleOn(*state.settingsStore().snapshot(), AppModule::tourism);
        if (!tourismOn) return;
        std::shared_ptr<NtmpService> service;
        try {
            service = tourismService();
        } catch (const std::exception& e) {
            std::cerr << "tesvar: tourism upload: " << e.what() << '\n';
        }
        if (!service) return;
        WorkerPool::shared().post([service, uploadedToast] { autoUploadTick(*service, [] { return true; }, uploadedToast); });
    };
    duties.runNtmpDailyCheck = [&state, shown, tourismService, parts = parts_](DutyDone done) {
        NtmpDailyCheckHooks h;
        h.shown = [shown] { return shown && shown->isVisible(); };
        h.ready = [&state] {
            const auto user = state.user();
            return state.settingsStore().gateway() != nullptr &&
                   isModuleOn(*state.settingsStore().snapshot(), AppModule::tourism) && user &&
                   hasPermission(user.get(), "ntmp.send");
        };
        h.service = tourismService;
        auto preferences = std::make_shared<DevicePreferences>(devicePreferences());
        h.readPreference = [preferences](const std::string& key) { return preferences->text(key); };
        h.writePreference = [preferences](const std::string& key, const std::string& value) {
            preferences->setText(key, value);
        };
        h.today = parts->clock.today();
        const auto profile = state.profile();
        h.markerKey = ntmpAlertKey(kTourismMarker, profile ? profile->identity() : std::string());
        h.legacyMarkerKey = std::string(kTourismMarker) + settingOr(*state.settingsStore().snapshot(), "company.name");
        h.onWorker = [](std::function<void()> work, std::function<void()> then) {
            WorkerPool::shared().post([work = std::move(work), then = std::move(then)] {
                work();
                QMetaObject::invokeMethod(qApp, then, Qt::QueuedConnection);
            });
        };
        h.toastSent = [shown](int n) {
            if (shown) showToast(shown, tesvar::tr(ntmpUploadedToast(n)));
        };
        h.ask = [shown](const NtmpWaitingSummary& summary) {
            const NtmpQuestion q = ntmpQuestion(summary, [](const std::string& text) { return tesvar::tr(text); });
            std::vector<std::string> lines;
            std::string rest = q.text;
            for (std::size_t cut; (cut = rest.find('\n')) != std::string::npos; rest = rest.substr(cut + 1))
                lines.push_back(rest.substr(0, cut));
            lines.push_back(rest);
            return shown && showReminderDialog(shown, ntmpQuestion(summary).title, lines, ntmpQuestion(summary).open);
        };
        h.openUploadedDays = [shown] {
            if (shown)
                openScreenTab(shown, kNtmpUploadTabKey, kNtmpUploadTitle, moduleColorText(AppModule::accounting),
                              ScreenRef{kNtmpUploadScreen, {}});
        };
        runNtmpDailyCheck(std::move(h), std::move(done));
    };
    duties.runCrmAutomations = crmAutomationDuty(state, state.settingsStore());
    duties.ensureWhatsAppConnected = whatsAppConnectDuty();
    duties.whatsAppWatchdogTick = whatsAppWatchdogDuty(state, [shown](const std::string& text) {
        const std::string toast = "واتساب: " + text;
        QMetaObject::invokeMethod(
            qApp, [shown, toast] {
                if (shown) showToast(shown, toast, /*error=*/true);
            },
            Qt::QueuedConnection);
    });

    // The journal is drawn by widgets: from the worker's thread the drawing waits for the UI thread.
    setDailyJournalPdfBuilder([&state](const std::string& day) -> std::optional<std::string> {
        const auto gateway = state.settingsStore().gateway();
        if (!gateway) return std::nullopt;
        const auto snapshot = state.settingsStore().snapshot();
        const LedgerSettings settings(snapshot->begin(), snapshot->end());
        std::optional<std::string> pdf;
        const auto draw = [&] {
            try {
                pdf = renderDailySalesJournalPdf(*gateway, settings, day);
            } catch (...) {
                pdf.reset();
            }
        };
        if (QThread::currentThread() == qApp->thread())
            draw();
        else
            QMetaObject::invokeMethod(qApp, draw, Qt::BlockingQueuedConnection);
        return pdf;
    });

    // The HR notice of the day: overdue and due-today tasks and expired documents, once a day per device and
    // company. The marker names the company's database as well as its name, so two companies of one name each
    // get their notice. Any failure ends the step without a word; the next start looks again.
    duties.hrDailyReminder = [&state, shown](DutyDone done) {
        try {
            if (shown && shown->isVisible()) {
                const HrContext context = hrContextFor(state);
                const auto profile = state.profile();
                const std::string key = hrAlertMarkerKey(settingOr(*state.settingsStore().snapshot(), "company.name"),
                                                         profile ? profile->identity() : std::string());
                auto preferences = std::make_shared<DevicePreferences>(devicePreferences());
                const HrNoticeMarker marker{[preferences](const std::string& k) { return preferences->text(k); },
                                            [preferences](const std::string& k, const std::string& v) { preferences->setText(k, v); }};
                runHrDailyNotice(context, key, marker, [shown](const HrDailyNotice& notice) {
                    if (!shown || !shown->isVisible()) return;
                    if (showReminderDialog(shown, std::string(kHrNoticeTitle), notice.lines, std::string(kHrNoticeOpen)) && shown)
                        openScreenTab(shown, "الموارد البشرية/التنبيهات والامتثال", "التنبيهات والامتثال",
                                      moduleColorText(AppModule::hr), ScreenRef{"HrComplianceScreen", {}});
                });
            }
        } catch (const std::exception&) {
            // The notice is a convenience: a failing read shows nothing.
        }
        done();
    };

    parts_->startup = std::make_unique<ShellStartup>(parts_->tasks, std::move(conditions), std::move(duties));
    parts_->startup->registerAll();
    // A sheet link saved on the web leads screen restarts the quiet import on its new period (0 stops it).
    webLeadsSyncRestart() = [startup = parts_->startup.get()] { startup->scheduleWebLeadsSync(); };
}

ShellDutiesHost::~ShellDutiesHost() {
    webLeadsSyncRestart() = {};
    parts_->tasks.stopAll();
    delete parts_;
}

StartupTasks& ShellDutiesHost::tasks() { return parts_->tasks; }

ShellDutiesHost* startShellDuties(HomeShell& shell, AppState& state) {
    auto* host = new ShellDutiesHost(shell, state);
    QPointer<ShellDutiesHost> guard(host);
    // After the first frame: the event loop runs again only once the shell has been painted.
    QTimer::singleShot(0, host, [guard] {
        if (guard) guard->tasks().firstFrameDrawn();
    });
    return host;
}

}  // namespace tesvar
