#pragma once
// All state, rules and actions of the e-invoicing link screen, testable without a window: what is loaded,
// the stage reports and log lines of the link run, busy, and the texts of the toasts. The link run goes to
// a worker; its reports come back to the UI thread in order. The send buttons call the e-invoice queue
// through the hooks given by whoever builds the screen (the queue is its own part of the system).
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "access/settings/settings_store.h"
#include "database/gateway/data_gateway.h"
#include "einvoice/generation/zatca_service.h"
#include "einvoice/onboarding/device_link_run.h"
#include "einvoice/onboarding/link_lists.h"

namespace tesvar {

// What one press of a send button did.
struct EInvoiceSendSummary {
    std::optional<std::string> message;  // why nothing was sent
    int sent = 0;
    int failed = 0;
    int regenerated = 0;
    bool stoppedByNetwork = false;
};

// The queue's operations the link screen uses. Empty hooks: the screen shows no send button.
struct EInvoiceQueueHooks {
    std::function<int()> countWaiting;
    std::function<EInvoiceSendSummary(bool includeRejected, const std::optional<std::string>& from,
                                      const std::optional<std::string>& to)>
        sendWaiting;
    std::function<void()> repairRejections;
};

struct LinkScreenContext {
    std::shared_ptr<DataGateway> gateway;
    SettingsStore* settings = nullptr;
    ZatcaService::Options serviceOptions;  // rights, secret store, client, application folder
    EInvoiceQueueHooks queue;
};

struct LinkStageReport {
    LinkState state = LinkState::waiting;
    std::optional<std::string> note;
};

// saveSetting into the store; none without one.
SettingWriter settingWriter(SettingsStore* store);

// The stage's title and the note cut to 34 characters and "…".
std::string linkStageTitle(LinkStage stage);
std::string linkStageNote(const std::string& note);

class LinkScreenState : public QObject {
    Q_OBJECT
public:
    explicit LinkScreenState(LinkScreenContext context, QObject* parent = nullptr);

    // ---- loaded ----
    ZatcaCredentials credentials;
    Rows invoices;
    Rows devices;
    int waitingCount = 0;
    bool keyMismatch = false;
    std::optional<std::string> periodStart, periodEnd;
    std::optional<bool> statusFilter;
    // ---- the link run ----
    std::vector<std::string> logLines;
    std::map<LinkStage, LinkStageReport> stages;
    bool busy = false;
    std::string otp;

    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" without an open company.
    ZatcaService service() const;
    SettingsMap settings() const;
    void load();

    bool hasBasicData() const;
    bool hasCompliance() const { return !credentialText(credentials, "compliance_cert").empty(); }
    bool hasProduction() const { return !credentialText(credentials, "production_cert").empty(); }
    bool canSend() const { return static_cast<bool>(context_.queue.sendWaiting); }
    // The state a stage's box shows.
    LinkStageReport stageShown(LinkStage stage) const;

    // The actions. confirm(title, message, ok label) asks the user; toast(text, error) tells the outcome.
    using Confirm = std::function<bool(const std::string&, const std::string&, const std::string&)>;
    using Toast = std::function<void(const std::string&, bool error)>;
    // Starts the link run on a worker; false when it did not start (busy, no OTP, not confirmed).
    bool activateLink(bool freshStart, const Confirm& confirm, const Toast& toast);
    // These run their work on a worker too, busy until it is back; then the toast, the reload and actionEnded.
    void regenerateCsr(const Confirm& confirm, const Toast& toast);
    void sendWaitingFromLinkScreen(const Toast& toast);
    void sendProcessedInPeriod(const Toast& toast);
    void prepareAndSendPeriod(const Toast& toast);

    // The toast of a send: its text and whether it is an error.
    static std::pair<std::string, bool> sendToastText(const EInvoiceSendSummary& summary, bool withRegenerated);

signals:
    // Something shown changed (a report, a line, busy, a load).
    void changed();
    // The link run ended (after the final toast and reload).
    void linkRunEnded(bool ok);
    // A request, send or period preparation ended (after its toast and reload).
    void actionEnded();

private:
    bool mayChange(const std::string& right, const Toast& toast) const;
    // Runs `work` on a worker while busy; its (text, error) is the toast. The work must hold its own copies.
    void runBusy(std::function<std::pair<std::string, bool>()> work, const Toast& toast);

    LinkScreenContext context_;
    bool reported_ = false;  // a run has reported something since the screen opened
};

}  // namespace tesvar
