#pragma once
// The e-invoice queue: every posted sale and sales return of phase 2 is prepared into this device's chain
// right after its save and sent to the authority without the saver waiting for the network; what could not
// be sent waits in zatca_docs and is sent again in batches (the shell's tick, the queue screen, the banner).
//
// Threads. The saver's worker calls queueZatcaSubmission and waits for the readiness check and the
// preparation; the exchange with the authority then runs on the queue's own send worker. What outlives a
// call is process-wide and guarded by a mutex: the preparations under way (invoice id → a shared future, so
// a second caller for one invoice waits for the first and gets its outcome), the submissions under way (in
// ZatcaService), and the one batch that may run at a time (a second caller waits for it and gets its
// result).
//
// The queue never throws into a saver: a failure after the commit is logged and handed back as a warning,
// and the sale stays saved.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/settings/settings_store.h"
#include "core/net/host_probe.h"
#include "einvoice/generation/zatca_service.h"
#include "trade/documents/einvoice_handover.h"

namespace tesvar {

class DataGateway;

// What a saver learns of its hand-over.
struct ZatcaQueueOutcome {
    // A document of this device is ready and its send has started.
    bool prepared = false;
    // The text of a failure, for the saver's warning; none when nothing failed (a document that is not
    // queued, or a link that is not ready, is no failure).
    std::optional<std::string> failure;
};

// "حُفظت الفاتورة " doc_no " وتعذّر تجهيز الفاتورة الإلكترونية: " failure — the saver's warning.
std::string preparationWarning(std::string_view docNo, std::string_view failure);

struct BulkSendResult {
    std::optional<std::string> message;  // set only when the batch could not start; every count is then 0
    int failed = 0;
    bool stoppedByNetwork = false;
    int regenerated = 0;
    int sent = 0;
    int prepared = 0;  // sales without a document that the batch prepared first
};

// Looks the host name up through the system's resolver and answers whether an address came back within
// the limit. Never throws.
using HostResolver = std::function<bool(const std::string& host, std::chrono::milliseconds limit)>;
// The host part of an http(s) URL ("" when there is none).
std::string urlHost(std::string_view url);

// The refusal of a manual send without zatca.send.
inline constexpr const char* kNoSendRight = "لا تملك صلاحية إرسال الفواتير للهيئة";

using RightCheck = std::function<bool(std::string_view permission)>;

// The worker the sends run on: one thread, jobs in order. Process-wide unless a test gives its own.
class ZatcaSendWorker {
public:
    ZatcaSendWorker();
    ~ZatcaSendWorker();  // lets every queued job finish
    ZatcaSendWorker(const ZatcaSendWorker&) = delete;
    ZatcaSendWorker& operator=(const ZatcaSendWorker&) = delete;
    static ZatcaSendWorker& shared();
    void post(std::function<void()> job);
    // Returns when no job is queued or running (the event itself, never a time).
    void waitIdle();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// How many callers wait for another caller's preparation of the invoice.
std::size_t zatcaPreparationWaiters(std::int64_t invoiceId);
// How many callers wait for the batch that runs.
std::size_t zatcaBatchWaiters();

class ZatcaQueue : public EInvoiceQueue {
public:
    struct Options {
        // A client or secret store given here must outlive the sends this queue starts on the worker.
        ZatcaService::Options service;
        HostResolver resolver;            // resolveHostWithin when empty
        ZatcaSendWorker* worker = nullptr;  // the shared worker when none
        std::size_t batchLimit = 200;
        // The local date "yyyy-MM-dd" (todayIsoDate when empty): the look-back of sales without a document.
        std::function<std::string()> today;
        // Failures after a save are written here ("e-invoice queue: …"); empty: stderr.
        std::function<void(const std::string&)> log;
    };

    ZatcaQueue(std::shared_ptr<DataGateway> gateway, SettingsMap settings);
    ZatcaQueue(std::shared_ptr<DataGateway> gateway, SettingsMap settings, Options options);

    ZatcaService& service() { return service_; }

    // The trading documents' hand-over (the kind read from the row): never throws.
    void queueZatcaSubmission(std::int64_t invoiceId) override;
    // Only a posted sale or sales return whose row is not a draft, in phase 2; other calls return at once.
    // Waits for readiness and preparation; the send runs on the send worker. Never throws.
    ZatcaQueueOutcome queueZatcaSubmission(std::int64_t invoiceId, std::string_view kind);
    // Readiness, then the preparation in one transaction (one retry in a new transaction after a database
    // failure), then the send started. Throws what the preparation throws.
    bool runZatcaSubmission(std::int64_t invoiceId);
    // The invoice has a usable document of this device afterwards (generated when it had none, or when its
    // stored one may not be sent as it stands).
    bool prepareZatcaDocument(std::int64_t invoiceId);
    // Sends the document when it waits (ready, failed or rejected, of this device or of none). Never throws.
    void sendZatcaIfPending(std::int64_t invoiceId);

    // The waiting documents of this device (and of none), in chain order, at most batchLimit; sales issued
    // here without a document are prepared first. Stops at a network failure. One batch per process at a
    // time: a caller that finds one running waits for it and gets its result.
    BulkSendResult sendWaitingZatcaDocuments(bool includeRejected = false, std::optional<std::string> periodStart = {},
                                             std::optional<std::string> periodEnd = {});
    // The same, for a person pressing a button: needs zatca.send.
    BulkSendResult sendWaitingAsUser(const RightCheck& may);
    // Refused documents whose stored answer says the authority already has them become accepted.
    int repairDuplicateZatcaRejections();
    // Ready and failed documents of this device (or none), plus the sales issued here that have no document
    // and are due one (see unbuiltSales).
    std::int64_t countWaitingZatcaDocuments();
    // Posted sales and returns issued here without a document, oldest first: at most 30 days old and not
    // before this device's first document.
    std::vector<std::int64_t> unbuiltSales(std::size_t limit);
    bool isZatcaGatewayReachable();
    // The shell's tick: nothing waiting, or the gateway out of reach: nothing; else a batch, and sent(n) with
    // the number sent when above 0. Never throws.
    void autoResendZatcaTick(const std::function<void(int)>& sent);

    // The documents list's and the queue screen's send of one invoice: needs zatca.send. A failed or ready
    // document is sent as it is stored while it carries its signature and the certificate in use (a ready
    // one never sent is regenerated after a certificate change, a failed one never: it may have reached the
    // authority); a rejected one is always regenerated.
    ZatcaSubmitResult resendEInvoice(std::int64_t invoiceId, const RightCheck& may);

    // Is the failure a socket error or a time-out (the batch then stops)?
    static bool isNetworkFailure(const std::exception& error);

private:
    bool prepareOnce(std::int64_t invoiceId);
    BulkSendResult runBatch(bool includeRejected, const std::optional<std::string>& start,
                            const std::optional<std::string>& end);
    void logFailure(const std::string& text) const;
    std::string today() const;

    std::shared_ptr<DataGateway> gateway_;
    SettingsMap settings_;
    Options options_;
    class NetworkWatch;
    std::shared_ptr<NetworkWatch> watch_;
    ZatcaService service_;
};

}  // namespace tesvar
