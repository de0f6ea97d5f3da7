#include "einvoice/queue/zatca_queue.h"

#include <netdb.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "core/log/program_log.h"
#include "core/net/http_client.h"
#include "einvoice/xml/invoice_identity.h"

namespace tesvar {

std::string preparationWarning(std::string_view docNo, std::string_view failure) {
    return "حُفظت الفاتورة " + std::string(docNo) + " وتعذّر تجهيز الفاتورة الإلكترونية: " + std::string(failure);
}

// ---------------------------------------------------------------------------------------------------------
// The send worker.

struct ZatcaSendWorker::State {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> jobs;
    bool busy = false, stopping = false;
    std::thread thread;
};

ZatcaSendWorker::ZatcaSendWorker() : state_(std::make_unique<State>()) {
    state_->thread = std::thread([s = state_.get()] {
        std::unique_lock lock(s->mutex);
        for (;;) {
            s->wake.wait(lock, [s] { return s->stopping || !s->jobs.empty(); });
            if (s->jobs.empty()) return;  // stopping with nothing left
            auto job = std::move(s->jobs.front());
            s->jobs.pop_front();
            s->busy = true;
            lock.unlock();
            try {
                job();
            } catch (...) {
                // A send's outcome is in its row; nothing of it may end the worker.
            }
            lock.lock();
            s->busy = false;
            if (s->jobs.empty()) s->idle.notify_all();
        }
    });
}

ZatcaSendWorker::~ZatcaSendWorker() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->thread.join();
}

ZatcaSendWorker& ZatcaSendWorker::shared() {
    static ZatcaSendWorker worker;
    return worker;
}

void ZatcaSendWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

void ZatcaSendWorker::waitIdle() {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [this] { return state_->jobs.empty() && !state_->busy; });
}

// ---------------------------------------------------------------------------------------------------------
// Name resolution.

std::string urlHost(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

// ---------------------------------------------------------------------------------------------------------
// The HTTP client the queue's service sends through: it notes, per thread, whether the last exchange ended
// without an answer for a network reason, so a batch tells a socket failure from a refusal although the
// submission turns both into a "failed" row.

class ZatcaQueue::NetworkWatch : public HttpClient {
public:
    explicit NetworkWatch(HttpClient* inner) : inner_(inner) {}
    HttpResponse send(const HttpRequest& request) override {
        setLast(false);
        try {
            return client().send(request);
        } catch (const HttpError& e) {
            if (e.kind() == HttpErrorKind::timeout || e.kind() == HttpErrorKind::connection) setLast(true);
            throw;
        } catch (const std::system_error&) {
            setLast(true);
            throw;
        }
    }
    bool lastWasNetworkFailure() const {
        std::lock_guard lock(mutex_);
        auto it = last_.find(std::this_thread::get_id());
        return it != last_.end() && it->second;
    }

private:
    HttpClient& client() { return inner_ ? *inner_ : curl_; }
    void setLast(bool network) {
        std::lock_guard lock(mutex_);
        last_[std::this_thread::get_id()] = network;
    }
    HttpClient* inner_;
    CurlHttpClient curl_;
    mutable std::mutex mutex_;
    std::map<std::thread::id, bool> last_;
};

// ---------------------------------------------------------------------------------------------------------
// Process-wide state.

namespace {

struct Preparations {
    std::mutex mutex;
    std::map<std::int64_t, std::shared_future<ZatcaQueueOutcome>> running;
    std::map<std::int64_t, int> waiting;  // callers waiting for another's preparation
};

Preparations& preparations() {
    static Preparations p;
    return p;
}

// The one batch of the process.
struct BatchGate {
    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
    int waiting = 0;
    std::uint64_t finished = 0;
    BulkSendResult last;
};

BatchGate& batchGate() {
    static BatchGate gate;
    return gate;
}

bool isWaitingStatus(const std::string& status) { return status == "ready" || status == "failed" || status == "rejected"; }

// How many days back a sale without a document is still prepared by the batch.
constexpr int kUnbuiltLookBackDays = 30;

}  // namespace

ZatcaQueue::ZatcaQueue(std::shared_ptr<DataGateway> gateway, SettingsMap settings)
    : ZatcaQueue(std::move(gateway), std::move(settings), Options{}) {}

namespace {
ZatcaService::Options watched(ZatcaService::Options options, HttpClient* watch) {
    options.http = watch;
    return options;
}
}  // namespace

ZatcaQueue::ZatcaQueue(std::shared_ptr<DataGateway> gateway, SettingsMap settings, Options options)
    : gateway_(gateway),
      settings_(settings),
      options_(std::move(options)),
      watch_(std::make_shared<NetworkWatch>(options_.service.http)),
      service_(std::move(gateway), std::move(settings), watched(options_.service, watch_.get())) {
    if (!gateway_) throw DbException("لا يوجد اتصال بقاعدة البيانات");
}

void ZatcaQueue::logFailure(const std::string& text) const {
    if (options_.log) options_.log("e-invoice queue: " + text);
    else logWarning("e-invoice queue: " + text);
}

std::string ZatcaQueue::today() const { return options_.today ? options_.today() : todayIsoDate(); }

bool ZatcaQueue::isNetworkFailure(const std::exception& error) {
    if (const auto* http = dynamic_cast<const HttpError*>(&error))
        return http->kind() == HttpErrorKind::timeout || http->kind() == HttpErrorKind::connection;
    return dynamic_cast<const ServerUnreachableException*>(&error) != nullptr ||
           dynamic_cast<const std::system_error*>(&error) != nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// After a save.

void ZatcaQueue::queueZatcaSubmission(std::int64_t invoiceId) {
    try {
        const Rows rows = gateway_->query("SELECT kind FROM invoices WHERE id = ?", {invoiceId});
        if (rows.empty()) return;
        const ZatcaQueueOutcome outcome = queueZatcaSubmission(invoiceId, rows.front().text("kind"));
        (void)outcome;  // logged where it failed; the saver that wants the warning calls the other form
    } catch (const std::exception& e) {
        logFailure(e.what());
    }
}

ZatcaQueueOutcome ZatcaQueue::queueZatcaSubmission(std::int64_t invoiceId, std::string_view kind) {
    try {
        if (!isZatcaDocumentKind(kind) || !zatcaPhase2On(settings_)) return {};
        // Only a posted document that is no draft: a draft may still change or go.
        const Rows rows = gateway_->query("SELECT is_posted, status FROM invoices WHERE id = ?", {invoiceId});
        if (rows.empty() || valueToIntOrZero(rows.front()["is_posted"]) != 1 || rows.front().text("status") == "draft")
            return {};
    } catch (const std::exception& e) {
        logFailure(e.what());
        return {false, std::string(e.what())};
    }

    std::promise<ZatcaQueueOutcome> promise;
    std::shared_future<ZatcaQueueOutcome> mine = promise.get_future().share();
    {
        std::unique_lock lock(preparations().mutex);
        auto it = preparations().running.find(invoiceId);
        if (it != preparations().running.end()) {
            std::shared_future<ZatcaQueueOutcome> theirs = it->second;
            ++preparations().waiting[invoiceId];
            lock.unlock();
            const ZatcaQueueOutcome outcome = theirs.get();  // the first caller's outcome, its failure included
            lock.lock();
            if (--preparations().waiting[invoiceId] == 0) preparations().waiting.erase(invoiceId);
            return outcome;
        }
        preparations().running.emplace(invoiceId, mine);
    }
    ZatcaQueueOutcome outcome;
    try {
        outcome.prepared = runZatcaSubmission(invoiceId);
    } catch (const DbException& e) {
        logFailure("invoice " + std::to_string(invoiceId) + ": " + e.what());
        outcome.failure = e.message();  // the user's text, without the type's prefix
    } catch (const std::exception& e) {
        logFailure("invoice " + std::to_string(invoiceId) + ": " + e.what());
        outcome.failure = e.what();
    } catch (...) {
        logFailure("invoice " + std::to_string(invoiceId) + ": unknown error");
        outcome.failure = "unknown error";
    }
    promise.set_value(outcome);
    {
        std::lock_guard lock(preparations().mutex);
        // Only the caller that placed the entry removes it, and nobody places another while it is there.
        preparations().running.erase(invoiceId);
    }
    return outcome;
}

std::size_t zatcaPreparationWaiters(std::int64_t invoiceId) {
    std::lock_guard lock(preparations().mutex);
    auto it = preparations().waiting.find(invoiceId);
    return it == preparations().waiting.end() ? 0 : static_cast<std::size_t>(it->second);
}

bool ZatcaQueue::runZatcaSubmission(std::int64_t invoiceId) {
    if (!service_.checkZatcaReadiness().ok) return false;
    bool prepared = false;
    try {
        prepared = gateway_->transaction([&] { return prepareOnce(invoiceId); });
    } catch (const DbException&) {
        // One more try, again as one transaction: the chain is never read and written apart.
        prepared = gateway_->transaction([&] { return prepareOnce(invoiceId); });
    }
    if (!prepared) return false;
    // The send outlives this queue (its caller builds one per call): the job makes its own.
    ZatcaSendWorker& worker = options_.worker ? *options_.worker : ZatcaSendWorker::shared();
    worker.post([gateway = gateway_, settings = settings_, options = options_, invoiceId] {
        ZatcaQueue(gateway, settings, options).sendZatcaIfPending(invoiceId);
    });
    return true;
}

namespace {

// A stored document goes out again as it is while the authority could accept it as it is: a failed one
// may already be there (a time-out after sending), so it keeps its UUID and hash and the authority answers
// "already submitted" when it has it. A rejected one was refused for what it says, an unsigned one cannot
// pass, and a ready one never sent that names an older certificate is made again with the current one.
bool needsRegeneration(ZatcaService& service, const std::string& status, const std::string& qr, const std::string& xml) {
    if (status == "rejected") return true;
    if (!qrHasSignatureTags(qr)) return true;
    return status == "ready" && !service.isSignedWithCurrentCertificate(xml);
}

}  // namespace

bool ZatcaQueue::prepareOnce(std::int64_t invoiceId) {
    const Rows rows = gateway_->query("SELECT egs, qr, status, xml FROM zatca_docs WHERE invoice_id = ?", {invoiceId});
    if (!service_.isInvoiceOfThisDevice(invoiceId, rows)) return false;
    bool generate = rows.empty();
    if (!rows.empty()) {
        const std::string status = rows.front().text("status");
        if (isWaitingStatus(status))
            generate = needsRegeneration(service_, status, rows.front().text("qr"), rows.front().text("xml"));
    }
    if (generate) service_.generateZatcaDocument(invoiceId);
    return true;
}

bool ZatcaQueue::prepareZatcaDocument(std::int64_t invoiceId) {
    try {
        return prepareOnce(invoiceId);
    } catch (const std::exception& e) {
        logFailure("invoice " + std::to_string(invoiceId) + ": " + e.what());
        return false;
    }
}

void ZatcaQueue::sendZatcaIfPending(std::int64_t invoiceId) {
    try {
        std::string sql = "SELECT COUNT(*) FROM zatca_docs z WHERE z.invoice_id = ? AND z.status IN ('ready', 'failed', 'rejected')";
        Args args{invoiceId};
        if (!service_.deviceCode().empty()) {
            sql += " AND (z.egs IS NULL OR z.egs = ?)";
            args.push_back(service_.deviceCode());
        }
        if (queryInt(*gateway_, sql, args) == 0) return;
        service_.submitZatcaOnce(invoiceId);
    } catch (const std::exception& e) {
        logFailure("send of invoice " + std::to_string(invoiceId) + ": " + e.what());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Batches.

int ZatcaQueue::repairDuplicateZatcaRejections() {
    int changed = 0;
    for (const Row& r : gateway_->query(
             "SELECT invoice_id, response_body FROM zatca_docs WHERE status = 'rejected' AND response_body IS NOT NULL")) {
        std::string body = r.text("response_body");
        for (char& c : body) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (body.find("previously submitted") == std::string::npos && body.find("already submitted") == std::string::npos &&
            body.find("duplicate invoice") == std::string::npos)
            continue;
        changed += static_cast<int>(gateway_->execute(
            "UPDATE zatca_docs SET status = 'accepted' WHERE invoice_id = ? AND status = 'rejected'", {r["invoice_id"]}));
    }
    return changed;
}

namespace {

// The conditions of sales issued here without a document, with their arguments appended.
std::string unbuiltConditions(const std::string& deviceCode, const std::string& since, Args& args) {
    std::string sql =
        " FROM invoices i WHERE i.kind IN ('sale', 'sale_return') AND i.is_posted = 1 AND COALESCE(i.status, '') <> 'draft'"
        " AND NOT EXISTS (SELECT 1 FROM zatca_docs z WHERE z.invoice_id = i.id) AND i.doc_date >= ?";
    args.push_back(since);
    if (!deviceCode.empty()) {
        sql += " AND (i.device IS NULL OR i.device = '' OR i.device = ?)"
               " AND i.doc_date >= COALESCE((SELECT MIN(fi.doc_date) FROM zatca_docs fz JOIN invoices fi ON fi.id = fz.invoice_id"
               " WHERE fz.egs = ?), '')";
        args.push_back(deviceCode);
        args.push_back(deviceCode);
    }
    return sql;
}

}  // namespace

std::vector<std::int64_t> ZatcaQueue::unbuiltSales(std::size_t limit) {
    Args args;
    const std::string sql = "SELECT i.id" +
                            unbuiltConditions(service_.deviceCode(), addDaysIsoDate(today(), -kUnbuiltLookBackDays), args) +
                            " ORDER BY i.doc_date, i.id LIMIT ?";
    args.push_back(static_cast<std::int64_t>(limit));
    std::vector<std::int64_t> ids;
    for (const Row& r : gateway_->query(sql, args)) ids.push_back(valueToIntOrZero(r["id"]));
    return ids;
}

std::int64_t ZatcaQueue::countWaitingZatcaDocuments() {
    std::string sql =
        "SELECT COUNT(*) FROM zatca_docs z JOIN invoices i ON i.id = z.invoice_id WHERE z.status IN ('ready', 'failed')"
        " AND i.kind IN ('sale', 'sale_return')";
    Args args;
    if (!service_.deviceCode().empty()) {
        sql += " AND (z.egs IS NULL OR z.egs = ?)";
        args.push_back(service_.deviceCode());
    }
    std::int64_t waiting = queryInt(*gateway_, sql, args);
    if (zatcaPhase2On(settings_)) {
        Args more;
        const std::string unbuilt =
            "SELECT COUNT(*)" + unbuiltConditions(service_.deviceCode(), addDaysIsoDate(today(), -kUnbuiltLookBackDays), more);
        waiting += queryInt(*gateway_, unbuilt, more);
    }
    return waiting;
}

bool ZatcaQueue::isZatcaGatewayReachable() {
    const std::string base = options_.service.baseUrl.empty() ? zatcaBaseUrl(settings_) : options_.service.baseUrl;
    const HostResolver& resolve = options_.resolver ? options_.resolver : HostResolver(resolveHostWithin);
    try {
        return resolve(urlHost(base), std::chrono::seconds(5));
    } catch (...) {
        return false;
    }
}

std::size_t zatcaBatchWaiters() {
    std::lock_guard lock(batchGate().mutex);
    return static_cast<std::size_t>(batchGate().waiting);
}

BulkSendResult ZatcaQueue::sendWaitingZatcaDocuments(bool includeRejected, std::optional<std::string> periodStart,
                                                     std::optional<std::string> periodEnd) {
    BatchGate& gate = batchGate();
    {
        std::unique_lock lock(gate.mutex);
        if (gate.running) {
            const std::uint64_t awaited = gate.finished + 1;
            ++gate.waiting;
            gate.ended.wait(lock, [&] { return gate.finished >= awaited; });
            --gate.waiting;
            return gate.last;
        }
        gate.running = true;
    }
    BulkSendResult result;
    try {
        result = runBatch(includeRejected, periodStart, periodEnd);
    } catch (...) {
        std::lock_guard lock(gate.mutex);
        gate.running = false;
        gate.last = {};
        ++gate.finished;
        gate.ended.notify_all();
        throw;
    }
    std::lock_guard lock(gate.mutex);
    gate.running = false;
    gate.last = result;
    ++gate.finished;
    gate.ended.notify_all();
    return result;
}

BulkSendResult ZatcaQueue::sendWaitingAsUser(const RightCheck& may) {
    if (!may || !may("zatca.send")) throw ValidationError(kNoSendRight);
    return sendWaitingZatcaDocuments();
}

BulkSendResult ZatcaQueue::runBatch(bool includeRejected, const std::optional<std::string>& start,
                                    const std::optional<std::string>& end) {
    BulkSendResult result;
    const ZatcaReadiness readiness = service_.checkZatcaReadiness();
    if (!readiness.ok) {
        result.message = readiness.message;
        return result;
    }
    repairDuplicateZatcaRejections();
    if (credentialText(service_.loadZatcaCredentials(), "production_cert").empty()) {
        result.message = "لم تُصدَر شهادة الإنتاج بعد — فعّل الربط أولاً";
        return result;
    }

    // Sales that never got a document (saved while the link was not ready, or whose hand-over never ran)
    // are prepared first, oldest first, so they join the chain and this batch.
    if (!start && !end && zatcaPhase2On(settings_)) {
        for (const std::int64_t id : unbuiltSales(options_.batchLimit)) {
            try {
                if (gateway_->transaction([&] { return prepareOnce(id); })) ++result.prepared;
            } catch (const std::exception& e) {
                if (isNetworkFailure(e)) {
                    result.stoppedByNetwork = true;
                    return result;
                }
                logFailure("invoice " + std::to_string(id) + ": " + e.what());
                ++result.failed;
            }
        }
    }

    std::string sql = "SELECT z.invoice_id, z.xml, z.qr, z.status FROM zatca_docs z JOIN invoices i ON i.id = z.invoice_id WHERE ";
    sql += includeRejected ? "z.status IN ('ready', 'failed', 'rejected')" : "z.status IN ('ready', 'failed')";
    sql += " AND i.kind IN ('sale', 'sale_return')";
    Args args;
    if (!service_.deviceCode().empty()) {
        sql += " AND (z.egs IS NULL OR z.egs = ?)";
        args.push_back(service_.deviceCode());
    }
    if (start) {
        sql += " AND i.doc_date >= ?";
        args.push_back(*start);
    }
    if (end) {
        sql += " AND i.doc_date <= ?";
        args.push_back(*end);
    }
    sql += " ORDER BY z.icv ASC LIMIT ?";
    args.push_back(static_cast<std::int64_t>(options_.batchLimit));

    for (const Row& row : gateway_->query(sql, args)) {
        if (!row["invoice_id"].isInt()) continue;
        const std::int64_t id = row["invoice_id"].intValue();
        try {
            if (needsRegeneration(service_, row.text("status"), row.text("qr"), row.text("xml"))) {
                service_.generateZatcaDocument(id);
                ++result.regenerated;
            }
            const ZatcaSubmitResult sent = service_.submitZatcaOnce(id);
            if (sent.ok) {
                ++result.sent;
                continue;
            }
            ++result.failed;
            // A socket failure or time-out, or the gateway saying it is overloaded or down: the rest waits.
            const int code = sent.code ? std::atoi(sent.code->c_str()) : 0;
            if ((sent.status == "failed" && watch_->lastWasNetworkFailure()) || code == 429 || code >= 500) {
                result.stoppedByNetwork = true;
                return result;
            }
        } catch (const std::exception& e) {
            if (isNetworkFailure(e)) {
                result.stoppedByNetwork = true;
                return result;
            }
            logFailure("invoice " + std::to_string(id) + ": " + e.what());
            ++result.failed;
        }
    }
    return result;
}

void ZatcaQueue::autoResendZatcaTick(const std::function<void(int)>& sent) {
    try {
        if (countWaitingZatcaDocuments() == 0) return;
        if (!isZatcaGatewayReachable()) return;
        const BulkSendResult result = sendWaitingZatcaDocuments();
        if (result.sent > 0 && sent) sent(result.sent);
    } catch (const std::exception& e) {
        logFailure(e.what());
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------------------
// One invoice, by hand.

ZatcaSubmitResult ZatcaQueue::resendEInvoice(std::int64_t invoiceId, const RightCheck& may) {
    if (!may || !may("zatca.send")) throw ValidationError(kNoSendRight);
    if (!service_.isInvoiceOfThisDevice(invoiceId))
        return {false, "other_device", std::nullopt, std::string("هذه الفاتورة صادرةٌ من جهازٍ آخر — تُرسل منه بربطه وسلسلته")};
    const Rows rows = gateway_->query("SELECT qr, status, xml FROM zatca_docs WHERE invoice_id = ?", {invoiceId});
    if (!rows.empty()) {
        const std::string status = rows.front().text("status");
        if (isWaitingStatus(status) && needsRegeneration(service_, status, rows.front().text("qr"), rows.front().text("xml")))
            service_.generateZatcaDocument(invoiceId);
    }
    return service_.submitZatcaOnce(invoiceId);
}

}  // namespace tesvar
