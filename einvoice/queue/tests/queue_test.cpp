// The queue against the fake gateway on 127.0.0.1, on real company files: which saves are queued, one
// preparation and one send for two callers, failures handed back and never thrown, what is sent as stored
// and what is made again, the batches (order, limit, duplicates, the network stop, one at a time), sales
// without a document, the reachability test and the shell's tick.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "core/errors/errors.h"
#include "database/testing/forwarding_gateway.h"
#include "einvoice/queue/tests/queue_fixture.h"

namespace tesvar {
namespace {

using namespace testing;

// Passes everything to the file; can hold the first chain read until released, and fail the writes of
// generation (the batch that stores the document) a number of times with a database or another error.
class Interposed : public testing::ForwardingGateway {
public:
    explicit Interposed(std::shared_ptr<DataGateway> inner) : ForwardingGateway(std::move(inner), "interposed") {}
    Rows query(std::string_view sql, const Args& args = {}) override {
        if (sql.rfind("SELECT invoice_hash, icv FROM zatca_docs", 0) == 0) {
            std::unique_lock lock(mutex_);
            ++chainReads;
            if (holdFirstChainRead && !heldOnce_) {
                heldOnce_ = true;
                held_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return !held_; });
            }
        }
        return ForwardingGateway::query(sql, args);
    }
    void batch(const std::vector<SqlStatement>& statements) override {
        if (dbFailures > 0) {
            --dbFailures;
            throw DbException("database is locked");
        }
        if (otherFailures > 0) {
            --otherFailures;
            throw std::runtime_error("disk I/O error");
        }
        ForwardingGateway::batch(statements);
    }

    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }

    bool holdFirstChainRead = false;
    int dbFailures = 0, otherFailures = 0;
    int chainReads = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, heldOnce_ = false;
};

struct Queue : ::testing::Test, LinkedCompany {
    ZatcaQueue queue(std::shared_ptr<DataGateway> db = nullptr, std::string base = "") {
        return ZatcaQueue(db ? db : file.db(), settings, options(std::move(base)));
    }
    std::string status(std::int64_t id) {
        return queryScalar(*file.db(), "SELECT status FROM zatca_docs WHERE invoice_id = ?", {id}).value_or(Value()).toText();
    }
    std::string uuid(std::int64_t id) {
        return queryScalar(*file.db(), "SELECT uuid FROM zatca_docs WHERE invoice_id = ?", {id}).value_or(Value()).toText();
    }
    std::int64_t docs() { return queryInt(*file.db(), "SELECT COUNT(*) FROM zatca_docs"); }
    // A document made and stored, not sent.
    void prepare(std::int64_t id) { ASSERT_TRUE(queue().prepareZatcaDocument(id)); }
    static bool allow(std::string_view) { return true; }
};

TEST_F(Queue, OnlyPostedSalesAndReturnsOfPhaseTwoAreQueued) {
    struct Case {
        const char* name;
        const char* kind;
        int posted;
        const char* status;
        std::map<std::string, std::string> settings;
        bool queued;
    };
    const Case cases[] = {
        {"posted sale", "sale", 1, "", {}, true},
        {"posted sales return", "sale_return", 1, "", {}, true},
        {"purchase", "purchase", 1, "", {}, false},
        {"quotation", "quote", 1, "", {}, false},
        {"unposted sale", "sale", 0, "", {}, false},
        {"draft sale", "sale", 1, "draft", {}, false},
        {"phase 1", "sale", 1, "", {{"zatca.phase", "phase1"}}, false},
        // The older switch is phase 2 wherever the phase is asked.
        {"older switch", "sale", 1, "", {{"zatca.phase", ""}, {"zatca.enabled", "1"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings = phaseTwoSettings();
        for (const auto& [k, v] : c.settings) settings[k] = v;
        const std::int64_t id = file.addSale();
        // A return goes to the authority with the invoice it returns.
        const Value source = std::string_view(c.kind) == "sale_return" ? Value(file.addSale()) : Value();
        file.db()->execute("UPDATE invoices SET kind = ?, is_posted = ?, status = ?, source_doc_id = ? WHERE id = ?",
                           {c.kind, c.posted, c.status, source, id});
        const std::size_t before = gateway.requests().size();
        const ZatcaQueueOutcome outcome = queue().queueZatcaSubmission(id, c.kind);
        worker.waitIdle();
        EXPECT_EQ(outcome.prepared, c.queued);
        EXPECT_FALSE(outcome.failure);
        EXPECT_EQ(status(id), c.queued ? "accepted" : "");
        EXPECT_EQ(gateway.requests().size(), before + (c.queued ? 1 : 0));
    }
}

TEST_F(Queue, TwoCallersForOneInvoiceMakeOneDocumentAndOnePost) {
    const std::int64_t id = file.addSale();
    auto held = std::make_shared<Interposed>(file.db());
    held->holdFirstChainRead = true;
    ZatcaQueueOutcome first, second;
    std::thread a([&] { first = queue(held).queueZatcaSubmission(id, "sale"); });
    held->waitUntilHeld();  // the first caller is generating, inside its transaction
    // The second caller, through its own connection as another saver's worker would be.
    std::thread b([&] { second = queue(file.secondGateway()).queueZatcaSubmission(id, "sale"); });
    while (zatcaPreparationWaiters(id) == 0) std::this_thread::yield();
    held->release();
    a.join();
    b.join();
    worker.waitIdle();
    EXPECT_TRUE(first.prepared);
    EXPECT_TRUE(second.prepared);
    EXPECT_EQ(held->chainReads, 1) << "one generation";
    EXPECT_EQ(queryInt(*file.db(), "SELECT icv FROM zatca_docs WHERE invoice_id = ?", {id}), 1);
    EXPECT_EQ(queryInt(*file.db(), "SELECT COUNT(*) FROM zatca_doc_versions"), 0);
    EXPECT_EQ(gateway.requests().size(), 1u) << "one POST";
    EXPECT_EQ(status(id), "accepted");
}

TEST_F(Queue, ASaverIsNeverThrownAtAndADatabaseFailureIsRetriedOnceInANewTransaction) {
    // Not ready: nothing is written, and that is no failure.
    {
        const std::int64_t id = file.addSale();
        settings.erase("zatca.street");
        settings["zatca.street"] = "";
        const ZatcaQueueOutcome outcome = queue().queueZatcaSubmission(id, "sale");
        EXPECT_FALSE(outcome.prepared);
        EXPECT_FALSE(outcome.failure);
        EXPECT_EQ(docs(), 0);
        settings = phaseTwoSettings();
    }
    // A failing write that is not the database's: handed back as a warning and logged, nothing sent.
    {
        const std::int64_t id = file.addSale();
        auto failing = std::make_shared<Interposed>(file.db());
        failing->otherFailures = 1;
        ZatcaQueueOutcome outcome;
        EXPECT_NO_THROW(outcome = queue(failing).queueZatcaSubmission(id, "sale"));
        worker.waitIdle();
        EXPECT_FALSE(outcome.prepared);
        EXPECT_EQ(outcome.failure, "disk I/O error");
        EXPECT_EQ(preparationWarning("S-2", *outcome.failure),
                  "حُفظت الفاتورة S-2 وتعذّر تجهيز الفاتورة الإلكترونية: disk I/O error");
        EXPECT_EQ(docs(), 0);
        EXPECT_TRUE(gateway.requests().empty());
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("disk I/O error"), std::string::npos);
        // The hand-over of the trading documents never throws either.
        failing->otherFailures = 1;
        EXPECT_NO_THROW(queue(failing).queueZatcaSubmission(id));
    }
    // A database failure: one more try, in a new transaction; a second failure is handed back.
    {
        const std::int64_t id = file.addSale();
        auto failing = std::make_shared<Interposed>(file.db());
        failing->dbFailures = 1;
        EXPECT_TRUE(queue(failing).queueZatcaSubmission(id, "sale").prepared);
        worker.waitIdle();
        EXPECT_EQ(status(id), "accepted");
        EXPECT_EQ(failing->chainReads, 2);

        const std::int64_t again = file.addSale();
        failing->dbFailures = 2;
        const ZatcaQueueOutcome outcome = queue(failing).queueZatcaSubmission(again, "sale");
        EXPECT_FALSE(outcome.prepared);
        EXPECT_EQ(outcome.failure, "database is locked");
        EXPECT_EQ(status(again), "");
    }
}

TEST_F(Queue, AStoredDocumentIsSentAsItIsUnlessItCannotPassAsItIs) {
    struct Case {
        const char* name;
        const char* status;
        bool unsigned_, olderCertificate;
        bool regenerated, sent;
    };
    const Case cases[] = {
        {"failed, signed with the certificate in use", "failed", false, false, false, true},
        // It may have reached the authority: the same UUID and hash go again.
        {"failed, signed with an older certificate", "failed", false, true, false, true},
        {"failed, unsigned", "failed", true, false, true, true},
        {"ready, current", "ready", false, false, false, true},
        {"ready, never sent, older certificate", "ready", false, true, true, true},
        {"rejected", "rejected", false, false, true, true},
        {"accepted", "accepted", false, false, false, false},
        {"reported with warnings", "reported_with_warnings", false, false, false, false},
    };
    for (const bool byHand : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (byHand ? " (by hand)" : " (after a save)"));
            const std::int64_t id = file.addSale();
            prepare(id);
            file.db()->execute("UPDATE zatca_docs SET status = ? WHERE invoice_id = ?", {c.status, id});
            if (c.unsigned_) file.db()->execute("UPDATE zatca_docs SET qr = '' WHERE invoice_id = ?", {id});
            if (c.olderCertificate)
                file.db()->execute("UPDATE zatca_docs SET xml = replace(xml, '<ds:X509Certificate>', "
                                   "'<ds:X509Certificate>MIIOLD') WHERE invoice_id = ?",
                                   {id});
            const std::string before = uuid(id);
            const std::size_t posts = gateway.requests().size();
            if (byHand) {
                const ZatcaSubmitResult result = queue().resendEInvoice(id, allow);
                if (!c.sent) {
                    EXPECT_EQ(result.status, "accepted");  // the authority has it already
                }
            } else {
                queue().queueZatcaSubmission(id, "sale");
            }
            worker.waitIdle();
            EXPECT_EQ(uuid(id) != before, c.regenerated);
            // After a save a final document is left alone; by hand the list offers no send for it, and the
            // service sends nothing it would not send after a save either.
            if (!byHand) EXPECT_EQ(gateway.requests().size(), posts + (c.sent ? 1 : 0));
            if (c.sent) EXPECT_EQ(gateway.requests().back().hashMatches, true);
        }
    }
}

TEST_F(Queue, OtherDevicesDocumentsAreNeitherMadeNorSentHere) {
    const std::int64_t theirs = file.addSale(1, kDeviceB);
    const std::int64_t chained = file.addSale(1, kDeviceA);
    file.db()->execute("INSERT INTO zatca_docs (invoice_id, uuid, icv, status, egs) VALUES (?, 'u', 1, 'rejected', ?)",
                       {chained, kDeviceB});
    for (const std::int64_t id : {theirs, chained}) {
        EXPECT_FALSE(queue().queueZatcaSubmission(id, "sale").prepared);
        EXPECT_EQ(queue().resendEInvoice(id, allow).status, "other_device");
    }
    worker.waitIdle();
    EXPECT_EQ(docs(), 1);
    EXPECT_EQ(uuid(chained), "u");
    EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(Queue, ManualSendingNeedsTheSendRight) {
    const std::int64_t id = file.addSale();
    prepare(id);
    auto deny = [](std::string_view) { return false; };
    try {
        queue().resendEInvoice(id, deny);
        ADD_FAILURE() << "sent without the right";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), kNoSendRight);
    }
    EXPECT_THROW(queue().sendWaitingAsUser(deny), ValidationError);
    EXPECT_TRUE(gateway.requests().empty());
    EXPECT_EQ(queue().sendWaitingAsUser([](std::string_view p) { return p == "zatca.send"; }).sent, 1);
}

TEST_F(Queue, ABatchSendsThisDevicesWaitingDocumentsInChainOrder) {
    // Three waiting documents of this chain, one rejected, one accepted, one of another device, one of none.
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 6; ++i) {
        ids.push_back(file.addSale());
        prepare(ids.back());
    }
    file.db()->execute("UPDATE zatca_docs SET status = 'failed' WHERE invoice_id = ?", {ids[1]});
    file.db()->execute("UPDATE zatca_docs SET status = 'rejected', response_body = 'Schema error' WHERE invoice_id = ?", {ids[2]});
    file.db()->execute("UPDATE zatca_docs SET status = 'accepted' WHERE invoice_id = ?", {ids[3]});
    file.db()->execute("UPDATE zatca_docs SET egs = ? WHERE invoice_id = ?", {kDeviceB, ids[4]});
    file.db()->execute("UPDATE zatca_docs SET egs = NULL WHERE invoice_id = ?", {ids[5]});
    // A refusal that says the authority has it already becomes accepted first, whichever device it is of.
    const std::int64_t duplicate = file.addSale(1, kDeviceB);
    file.db()->execute(
        "INSERT INTO zatca_docs (invoice_id, uuid, icv, status, egs, response_body) VALUES (?, 'd', 99, 'rejected', ?, "
        "'{\"message\":\"Invoice was Previously Submitted\"}')",
        {duplicate, kDeviceB});

    EXPECT_EQ(queue().countWaitingZatcaDocuments(), 3);
    const BulkSendResult result = queue().sendWaitingZatcaDocuments();
    EXPECT_FALSE(result.message);
    EXPECT_EQ(result.sent, 3);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(result.regenerated, 0);
    EXPECT_FALSE(result.stoppedByNetwork);
    EXPECT_EQ(status(duplicate), "accepted");
    EXPECT_EQ(status(ids[2]), "rejected") << "rejected documents wait for the screen";
    EXPECT_EQ(status(ids[4]), "ready");
    // In chain order: the requests carry the documents of ICV 1, 2, 6.
    std::vector<std::string> uuids;
    for (const FakeGatewayRequest& r : gateway.requests()) uuids.push_back(nlohmann::json::parse(r.body).at("uuid"));
    EXPECT_EQ(uuids, (std::vector<std::string>{uuid(ids[0]), uuid(ids[1]), uuid(ids[5])}));

    // With rejected documents: the rejected one is made again first.
    const std::string old = uuid(ids[2]);
    const BulkSendResult withRejected = queue().sendWaitingZatcaDocuments(true);
    EXPECT_EQ(withRejected.sent, 1);
    EXPECT_EQ(withRejected.regenerated, 1);
    EXPECT_NE(uuid(ids[2]), old);
    EXPECT_EQ(queue().countWaitingZatcaDocuments(), 0);
}

TEST_F(Queue, ABatchTakesAtMostItsLimitAndAPeriod) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(file.addSale());
        prepare(ids.back());
    }
    file.db()->execute("UPDATE invoices SET doc_date = '2026-03-01' WHERE id = ?", {ids[0]});
    auto o = options();
    o.batchLimit = 2;
    EXPECT_EQ(ZatcaQueue(file.db(), settings, o).sendWaitingZatcaDocuments(false, "2026-03-02", "2026-03-31").sent, 2);
    EXPECT_EQ(status(ids[0]), "ready");
    EXPECT_EQ(status(ids[1]), "accepted");
    EXPECT_EQ(status(ids[3]), "ready");
}

TEST_F(Queue, ABatchThatCannotStartSaysWhy) {
    settings["zatca.city"] = "";
    EXPECT_EQ(queue().sendWaitingZatcaDocuments().message, "العنوان الوطني ناقص في إعدادات الهيئة: المدينة");
    settings = phaseTwoSettings();
    file.db()->execute("UPDATE zatca_certs SET production_cert = NULL");
    bumpCredentialsGeneration();
    EXPECT_EQ(queue().sendWaitingZatcaDocuments().message, "لم تُصدَر شهادة الإنتاج بعد — فعّل الربط أولاً");
    bumpCredentialsGeneration();
}

TEST_F(Queue, ANetworkFailureEndsTheBatchAndTheRestWaits) {
    struct Case {
        const char* name;
        std::vector<FakeReply> replies;
        bool refused;  // nothing listens
        int sent, failed;
        bool timeOut = false;  // the gateway keeps its answer past the client's limit
    };
    const Case cases[] = {
        // First: the fake's hold ends for good with its release.
        {"time-out", {{200, "{}"}, {200, "{}", true}}, false, 1, 1, true},
        {"503", {{200, "{}"}, {503, ""}}, false, 1, 1},
        {"429", {{200, "{}"}, {429, ""}}, false, 1, 1},
        {"refused connection", {}, true, 0, 1},
        // A refusal does not stop the batch.
        {"400", {{400, R"({"validationResults":{"errorMessages":[{"code":"BR-01","message":"x"}]}})"}}, false, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 4; ++i) {
            ids.push_back(file.addSale());
            prepare(ids.back());
        }
        gateway.script(c.replies);
        auto o = options(c.refused ? refusingBaseUrl() : "");
        // Long enough that the answer before it never passes it on a loaded machine.
        if (c.timeOut) o.service.sendLimit = std::chrono::seconds(3);
        const BulkSendResult result = ZatcaQueue(file.db(), settings, o).sendWaitingZatcaDocuments();
        if (c.timeOut) gateway.release();
        EXPECT_EQ(result.sent, c.sent);
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_EQ(result.stoppedByNetwork, c.sent + c.failed < 4);
        if (result.stoppedByNetwork) EXPECT_EQ(status(ids.back()), "ready") << "the rest keeps its status";
        file.db()->execute("UPDATE zatca_docs SET status = 'accepted'");
    }
}

TEST_F(Queue, OneBatchAtATimeASecondCallerGetsItsResult) {
    for (int i = 0; i < 3; ++i) prepare(file.addSale());
    gateway.script({{200, "{}", true}});
    BulkSendResult first, second;
    std::thread a([&] { first = queue().sendWaitingZatcaDocuments(); });
    gateway.waitForRequests(1);  // the first batch waits for the authority
    std::thread b([&] { second = queue().sendWaitingZatcaDocuments(); });
    while (zatcaBatchWaiters() == 0) std::this_thread::yield();
    gateway.release();
    a.join();
    b.join();
    EXPECT_EQ(first.sent, 3);
    EXPECT_EQ(second.sent, 3);
    EXPECT_EQ(gateway.requests().size(), 3u);
}

TEST_F(Queue, SalesWithoutADocumentAreCountedAndPreparedOldestFirst) {
    // The fixture's sales are of 2026-03-05; today is 2026-03-20 in these tests.
    const std::int64_t early = file.addSale();
    file.db()->execute("UPDATE invoices SET doc_date = '2026-03-03' WHERE id = ?", {early});
    const std::int64_t first = file.addSale();
    prepare(first);
    file.db()->execute("UPDATE zatca_docs SET status = 'accepted' WHERE invoice_id = ?", {first});
    const std::int64_t missed = file.addSale(1, kDeviceA);
    const std::int64_t unbound = file.addSale();
    const std::int64_t older = file.addSale();
    file.db()->execute("UPDATE invoices SET doc_date = '2026-03-04' WHERE id = ?", {older});
    const std::int64_t foreign = file.addSale(1, kDeviceB);
    const std::int64_t draft = file.addSale();
    file.db()->execute("UPDATE invoices SET status = 'draft' WHERE id = ?", {draft});
    const std::int64_t quote = file.addSale();
    file.db()->execute("UPDATE invoices SET kind = 'quote' WHERE id = ?", {quote});
    // The first document of this device is of 2026-03-05: the sale of 2026-03-03 came before e-invoicing.
    file.db()->execute("UPDATE invoices SET doc_date = '2026-03-04' WHERE id = ?", {first});

    EXPECT_EQ(queue().unbuiltSales(10), (std::vector<std::int64_t>{older, missed, unbound}));
    EXPECT_EQ(queue().countWaitingZatcaDocuments(), 3);
    const BulkSendResult result = queue().sendWaitingZatcaDocuments();
    EXPECT_EQ(result.prepared, 3);
    EXPECT_EQ(result.sent, 3);
    for (const std::int64_t id : {older, missed, unbound}) EXPECT_EQ(status(id), "accepted");
    for (const std::int64_t id : {early, foreign, draft, quote}) EXPECT_EQ(status(id), "");
    // More than 30 days old: no longer picked.
    const std::int64_t stale = file.addSale();
    file.db()->execute("UPDATE invoices SET doc_date = '2026-02-10' WHERE id = ?", {stale});
    EXPECT_EQ(queue().countWaitingZatcaDocuments(), 0);
}

TEST_F(Queue, TheTickLooksUpTheGatewayOnlyWithSomethingWaiting) {
    std::vector<int> notices;
    auto notice = [&](int n) { notices.push_back(n); };
    queue().autoResendZatcaTick(notice);
    EXPECT_EQ(lookups.load(), 0);
    prepare(file.addSale());
    reachable = false;
    queue().autoResendZatcaTick(notice);
    EXPECT_EQ(lookups.load(), 1);
    EXPECT_TRUE(gateway.requests().empty());
    reachable = true;
    queue().autoResendZatcaTick(notice);
    EXPECT_EQ(notices, (std::vector<int>{1}));
}

TEST_F(Queue, AFirstDayOfferedOfflineTenSalesThenTheNetworkComesBack) {
    const std::string down = refusingBaseUrl();
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 10; ++i) {
        ids.push_back(file.addSale());
        EXPECT_TRUE(queue(nullptr, down).queueZatcaSubmission(ids.back(), "sale").prepared);
    }
    worker.waitIdle();
    for (const std::int64_t id : ids) EXPECT_EQ(status(id), "failed");
    EXPECT_EQ(queue(nullptr, down).countWaitingZatcaDocuments(), 10);
    // The tick while still down: the name resolves, the connection does not; one attempt, then it stops.
    std::vector<int> notices;
    queue(nullptr, down).autoResendZatcaTick([&](int n) { notices.push_back(n); });
    EXPECT_TRUE(notices.empty());
    // Up again: the next tick reports each invoice once, sent as it was stored.
    std::vector<std::string> uuids;
    for (const std::int64_t id : ids) uuids.push_back(uuid(id));
    queue().autoResendZatcaTick([&](int n) { notices.push_back(n); });
    EXPECT_EQ(notices, (std::vector<int>{10}));
    EXPECT_EQ(gateway.requests().size(), 10u);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(status(ids[i]), "accepted");
        EXPECT_EQ(uuid(ids[i]), uuids[i]);
    }
    queue().autoResendZatcaTick([&](int n) { notices.push_back(n); });
    EXPECT_EQ(notices.size(), 1u);
}

TEST(Reachability, TheHostOfTheBaseAndAResolverWithATimeLimit) {
    const std::pair<const char*, const char*> hosts[] = {
        {"https://gw-fatoora.zatca.gov.sa/e-invoicing/core", "gw-fatoora.zatca.gov.sa"},
        {"http://127.0.0.1:8443/e-invoicing/core", "127.0.0.1"},
        {"http://[::1]:80/x", "::1"},
        {"https://user@host.example:1/", "host.example"},
        {"no scheme", ""},
    };
    for (const auto& [url, host] : hosts) EXPECT_EQ(urlHost(url), host) << url;
    EXPECT_TRUE(resolveHostWithin("localhost", std::chrono::seconds(5)));
    EXPECT_TRUE(resolveHostWithin("127.0.0.1", std::chrono::seconds(5)));
    EXPECT_FALSE(resolveHostWithin("", std::chrono::seconds(5)));
    EXPECT_FALSE(resolveHostWithin("no-such-host.invalid", std::chrono::seconds(5)));
}

}  // namespace
}  // namespace tesvar
