// Saves through the synced gateway on the real data server on loopback: the atomic attempt run on the device
// copy and checked by the server, its conflicts and fallbacks, two devices selling one item at once, and a
// commit that reaches the server exactly once through a link that drops.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/document_numbering.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/test_server.h"
#include "dataserver/testing/program_schema_company.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using AtomicCommitJson = nlohmann::json;
using testing::FaultProxy;
using testing::TestDataServer;
using Action = FaultProxy::Action;

constexpr const char* kAtomicCommitUnconfirmedKept =
    "انقطع الاتصال بالخادم قبل أن يؤكّد الحفظ — لا تُعِد الحفظ: يُستكمَل وحده حين يعود الاتصال";

class AtomicCommitTest : public ::testing::Test {
protected:
    // Made in SetUp, where a derived fixture's server settings are known.
    std::unique_ptr<TestDataServer> server;
    std::unique_ptr<FaultProxy> proxy;
    std::unique_ptr<ServerDatabase> direct;
    testing::ManualClock time;
    testing::TempFolder folder;

    virtual dataserver::DataServerConfig serverConfig() { return {}; }

    // A device on its own branch folder; `url` is the proxy (counted, faults) or the server itself.
    std::unique_ptr<SyncedDatabase> device(const std::string& url, const std::string& code, const std::string& name) {
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        const fs::path where = folder.path() / name;
        options.branchFolder = [where] { return where; };
        options.copyPullWait = 1min;  // an attempt that pulls first always sees the pull end
        options.pause = [this](std::chrono::milliseconds d) { time.advance(d); };
        options.pendingFile = (folder.path() / name / "pending.json").string();
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(url, TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();  // its first copy
        return db;
    }

    std::unique_ptr<SyncedDatabase> a;  // through the proxy
    std::unique_ptr<SyncedDatabase> b;  // straight to the server

    void SetUp() override {
        server = std::make_unique<TestDataServer>(serverConfig());
        proxy = std::make_unique<FaultProxy>(server->port());
        direct = std::make_unique<ServerDatabase>(server->url(), TestDataServer::kKey, TestDataServer::kCompany);
        testing::startWithProgramSchema(*server);
        ensureSchema(*direct);
        direct->batch({{"INSERT INTO partners (id, code, name, kind) VALUES (7, 'C7', 'مؤسسة النور', 'customer')"},
                      {"INSERT INTO items (id, code, name) VALUES (1, 'A1', 'سكر')"},
                      {"INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي')"},
                      {"INSERT INTO stock (item_id, warehouse_id, qty) VALUES (1, 1, 100)"}});
        a = device(proxy->url(), "AAAA1111BBBB2222CCCC", "a");
        b = device(server->url(), "DDDD3333EEEE4444FFFF", "b");
    }

    double serverStock() { return queryDouble(*direct, "SELECT qty FROM stock WHERE item_id = 1 AND warehouse_id = 1"); }

    // A sale: reads the customer, the item and its stock, writes the invoice with one line and the new stock.
    static std::int64_t sell(SyncedDatabase& db, double qty, const std::function<void()>& midway = {},
                             std::function<void()> onRetry = [] {}) {
        return db.transaction(
            [&] {
                const Rows partner = db.query("SELECT name FROM partners WHERE id = ?", {7});
                const Rows item = db.query("SELECT code, name FROM items WHERE id = ?", {1});
                const double stock = queryDouble(db, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = ?", {1, 1});
                if (partner.empty() || item.empty()) throw ValidationError("لا عميل أو لا صنف");
                if (stock < qty) throw ValidationError("الكمية غير كافية");
                if (midway) midway();
                const std::int64_t id = db.execute(
                    "INSERT INTO invoices (doc_no, kind, doc_date, partner_id) VALUES (?, 'sale', '2026-12-16', ?)", {"F-1", 7});
                db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty) VALUES (?, ?, ?)", {id, 1, qty});
                db.execute("UPDATE stock SET qty = ? WHERE item_id = ? AND warehouse_id = ?", {stock - qty, 1, 1});
                return id;
            },
            std::move(onRetry));
    }

    std::vector<AtomicCommitJson> commitsSent() const {
        std::vector<AtomicCommitJson> out;
        for (const auto& r : proxy->seen())
            if (r.path == "/api/commit") out.push_back(AtomicCommitJson::parse(r.body));
        return out;
    }
};

TEST_F(AtomicCommitTest, SaleIsOneCommitOfItsReadsAndWritesAndTheCopyShowsItAtOnce) {
    const std::int64_t id = sell(*a, 5);
    ASSERT_GT(id, 0);
    const auto commits = commitsSent();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(proxy->count("/api/batch"), 0u);
    const AtomicCommitJson& steps = commits[0]["steps"];
    ASSERT_EQ(steps.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(steps[i].contains("rows")) << "read step " << i;
        EXPECT_FALSE(steps[i].contains("n"));
    }
    EXPECT_EQ(steps[2]["rows"], AtomicCommitJson::parse(R"([{"qty": 100.0}])"));
    for (int i = 3; i < 6; ++i) EXPECT_EQ(steps[i]["n"], 1) << "write step " << i;
    EXPECT_EQ(steps[3]["args"][0], id) << "the invoice carries its block id";
    EXPECT_FALSE(commits[0].contains("dry"));
    EXPECT_EQ(serverStock(), 95);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = ?", {id}), 1);
    // The copy has the rows without a pull, and nothing of the rolled-back run stayed in it twice.
    EXPECT_EQ(queryInt(*a->deviceCopy(), "SELECT COUNT(*) FROM invoices WHERE id = ?", {id}), 1);
    EXPECT_EQ(queryDouble(*a->deviceCopy(), "SELECT qty FROM stock WHERE item_id = 1"), 95);
}

// A save rehearses on a connection to the copy kept from the save before; once the copy has been replaced by
// a fresh one, the next save rehearses on the fresh copy, not on the file it replaced: its reads are the
// server's, and it commits at the first try.
TEST_F(AtomicCommitTest, AfterTheCopyIsReplacedTheSaveRehearsesOnTheNewCopy) {
    sell(*a, 5);
    sell(*a, 1);  // on the connection the first save left
    sell(*b, 10);
    ASSERT_EQ(serverStock(), 84);
    ASSERT_TRUE(a->refreshDeviceCopy());
    ASSERT_EQ(queryDouble(*a->deviceCopy(), "SELECT qty FROM stock WHERE item_id = 1"), 84);
    const std::size_t before = commitsSent().size();
    sell(*a, 4);
    const auto commits = commitsSent();
    ASSERT_EQ(commits.size(), before + 1) << "one commit, no conflict";
    EXPECT_EQ(commits.back()["steps"][2]["rows"], AtomicCommitJson::parse(R"([{"qty": 84.0}])"));
    EXPECT_EQ(serverStock(), 80);
    EXPECT_EQ(queryDouble(*a->deviceCopy(), "SELECT qty FROM stock WHERE item_id = 1"), 80);
}

TEST_F(AtomicCommitTest, TwoDevicesSellingOneItemAtOnceBothCountOnTheServer) {
    int retries = 0;
    bool sold = false;
    // Device b sells while a's body runs: a's read of the stock is stale when its commit arrives.
    const std::int64_t id = sell(*a, 5, [&] {
        if (!sold) {
            sold = true;
            sell(*b, 3);
        }
    }, [&] { ++retries; });
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(commitsSent().size(), 2u) << "a conflict, then a commit on fresh stock";
    EXPECT_EQ(proxy->count("/api/batch"), 0u);
    EXPECT_EQ(serverStock(), 100 - 5 - 3);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM invoices WHERE id = ?", {id}), 1);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM invoices"), 2);
}

// A save whose reads keep changing runs again on fresh data each time and is never sent as the unchecked
// group (its absolute stock write would undo the other device's sales); past the limit nothing is saved.
TEST_F(AtomicCommitTest, ConflictsRunTheBodyAgainCheckedAndPastTheLimitNothingIsSaved) {
    struct Case {
        const char* name;
        int changes;  // attempts of a that meet a sale of b
    };
    for (const Case& c : {Case{"two conflicts", 2}, Case{"every attempt", SyncedDatabase::kConflictAttempts}}) {
        SCOPED_TRACE(c.name);
        const std::size_t commits = commitsSent().size();
        const double before = serverStock();
        const std::int64_t invoices = queryInt(*direct, "SELECT COUNT(*) FROM invoices");
        int retries = 0;
        int runs = 0;
        auto save = [&] {
            return sell(*a, 5, [&] {
                if (++runs <= c.changes) sell(*b, 1);
            }, [&] { ++retries; });
        };
        const bool limit = c.changes == SyncedDatabase::kConflictAttempts;
        if (limit) {
            EXPECT_THROW(save(), DbException);
        } else {
            save();
        }
        EXPECT_EQ(runs, limit ? c.changes : c.changes + 1);
        EXPECT_EQ(retries, c.changes);
        EXPECT_EQ(commitsSent().size() - commits, static_cast<std::size_t>(limit ? c.changes : c.changes + 1));
        EXPECT_EQ(proxy->count("/api/batch"), 0u) << "no unchecked group";
        EXPECT_EQ(serverStock(), before - c.changes - (limit ? 0 : 5));
        EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM invoices"), invoices + c.changes + (limit ? 0 : 1));
    }
}

// A numbered sale: the number is read and advanced inside the commit, so two devices drawing from one
// counter at once meet as a conflict and the later one runs again with the next number.
TEST_F(AtomicCommitTest, NumberedSaveDrawsItsNumberInsideTheCommit) {
    auto sellNumbered = [](SyncedDatabase& db, const std::function<void()>& midway = {}) {
        DocumentNumbering numbering(db, {});
        std::string number;
        db.transaction(
            [&] {
                number = numbering.nextDocumentNumber("sale");
                queryDouble(db, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = ?", {1, 1});
                if (midway) midway();
                const std::int64_t id = db.execute(
                    "INSERT INTO invoices (doc_no, kind, doc_date, partner_id) VALUES (?, 'sale', '2026-12-16', 7)", {number});
                db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty) VALUES (?, 1, 1)", {id});
                db.execute("UPDATE stock SET qty = qty - 1 WHERE item_id = 1 AND warehouse_id = 1");
            },
            [&] { number.clear(); });
        return number;
    };
    direct->execute("INSERT INTO sequences (name, prefix, next_no) VALUES ('sale', 'F-', 1)");
    a->pullFeed();
    b->pullFeed();
    EXPECT_EQ(sellNumbered(*a), "F-1");
    ASSERT_EQ(commitsSent().size(), 1u);
    EXPECT_EQ(proxy->count("/api/batch"), 0u);
    for (const auto& r : proxy->seen()) {
        if (r.path == "/api/commit") continue;
        EXPECT_EQ(r.body.find("sequences"), std::string::npos) << "a number taken outside the commit: " << r.path;
    }
    const AtomicCommitJson steps = commitsSent()[0]["steps"];
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0], AtomicCommitJson::parse(R"({"sql":"SELECT prefix, next_no FROM sequences WHERE name = ?","args":["sale"],
                                        "rows":[{"next_no":1,"prefix":"F-"}]})"));
    EXPECT_EQ(steps[1], AtomicCommitJson::parse(R"({"sql":"UPDATE sequences SET next_no = ? WHERE name = ?","args":[2,"sale"],"n":1})"));

    bool sold = false;
    const std::string number = sellNumbered(*a, [&] {
        if (!sold) {
            sold = true;
            EXPECT_EQ(sellNumbered(*b), "F-2");
        }
    });
    EXPECT_EQ(number, "F-3");
    EXPECT_EQ(proxy->count("/api/batch"), 0u);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(DISTINCT doc_no) FROM invoices"), 3);
    EXPECT_EQ(queryInt(*direct, "SELECT next_no FROM sequences WHERE name = 'sale'"), 4);
    EXPECT_EQ(serverStock(), 97);
}

TEST_F(AtomicCommitTest, BodiesAnAttemptCannotCarryTakeThePlainPathAfterOnRetry) {
    direct->batch({{"CREATE TABLE photos (id INTEGER PRIMARY KEY, data BLOB)"}, {"INSERT INTO photos VALUES (1, x'0102')"}});
    a->refreshDeviceCopy();
    auto noBlocks = device(proxy->url(), "", "c");  // no device code: no id blocks
    struct Case {
        const char* name;
        SyncedDatabase* db;
        std::function<void(SyncedDatabase&)> body;
    };
    const Case cases[] = {
        {"today's date", a.get(), [](SyncedDatabase& db) {
             const std::string today = db.query("SELECT date('now') AS d")[0].text("d");
             db.execute("UPDATE stock SET qty = qty - 1 WHERE item_id = 1 AND ? <> ''", {today});
         }},
        {"a byte string read", a.get(), [](SyncedDatabase& db) {
             db.query("SELECT data FROM photos WHERE id = 1");
             db.execute("UPDATE stock SET qty = qty - 1 WHERE item_id = 1");
         }},
        {"insert without an id or a block", noBlocks.get(), [](SyncedDatabase& db) {
             db.execute("UPDATE stock SET qty = qty - 1 WHERE item_id = 1");
             db.batch({{"INSERT INTO units (name) VALUES ('كرتون')"}});
         }},
        {"an abort the body swallows", a.get(), [](SyncedDatabase& db) {
             try {
                 db.query("SELECT random() AS r");
             } catch (...) {
             }
             db.execute("UPDATE stock SET qty = qty - 1 WHERE item_id = 1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t commits = proxy->count("/api/commit");
        const std::size_t batches = proxy->count("/api/batch");
        const double before = serverStock();
        int retries = 0;
        c.db->transaction([&] { c.body(*c.db); }, [&] { ++retries; });
        EXPECT_EQ(retries, 1);
        EXPECT_EQ(proxy->count("/api/commit"), commits);
        EXPECT_EQ(proxy->count("/api/batch"), batches + 1);
        EXPECT_EQ(serverStock(), before - 1);
    }
}

TEST_F(AtomicCommitTest, ReadOnlyBodiesAndBodiesThatFailHaveTheirReadsVerified) {
    struct Case {
        const char* name;
        bool fails;          // the body ends with its own error
        bool staleFirst;     // another device changes the stock during the first run
        int commits;         // dry commits sent
        int retries;
        bool writesFirst = false;  // the body moves the stock and reads it back before its error
    };
    const Case cases[] = {
        {"read only, fresh", false, false, 1, 0},
        {"read only, stale", false, true, 2, 1},
        {"own error, fresh", true, false, 1, 0},
        {"own error, stale", true, true, 2, 1},
        // What it read after its own write is what that write left: the server finds the same, once.
        {"own error after a write, fresh", true, false, 1, 0, true},
        {"own error after a write, stale", true, true, 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = commitsSent().size();
        const double stockBefore = serverStock();
        int runs = 0;
        int retries = 0;
        auto body = [&] {
            double stock = queryDouble(*a, "SELECT qty FROM stock WHERE item_id = 1 AND warehouse_id = 1");
            if (++runs == 1 && c.staleFirst) sell(*b, 1);
            if (c.writesFirst) {
                a->execute("UPDATE stock SET qty = qty - 1000 WHERE item_id = 1 AND warehouse_id = 1");
                stock = queryDouble(*a, "SELECT qty FROM stock WHERE item_id = 1 AND warehouse_id = 1");
            }
            if (c.fails) throw ValidationError("الكمية " + std::to_string(static_cast<int>(stock)) + " غير كافية");
            return stock;
        };
        if (c.fails) {
            EXPECT_THROW(a->transaction(body, [&] { ++retries; }), ValidationError);
        } else {
            const double seen = a->transaction(body, [&] { ++retries; });
            EXPECT_EQ(seen, serverStock()) << "the value of the run whose reads the server confirmed";
        }
        const auto commits = commitsSent();
        EXPECT_EQ(commits.size() - before, static_cast<std::size_t>(c.commits));
        for (std::size_t i = before; i < commits.size(); ++i) EXPECT_EQ(commits[i].value("dry", false), true);
        EXPECT_EQ(retries, c.retries);
        EXPECT_EQ(proxy->count("/api/batch"), 0u);
        EXPECT_EQ(serverStock(), stockBefore - (c.staleFirst ? 1 : 0)) << "a dry commit applies nothing";
    }
}

TEST_F(AtomicCommitTest, InnerTransactionJoinsTheAttemptAndWriteThroughStaysAsItWas) {
    int innerRetries = 0;
    a->transaction([&] {
        a->execute("UPDATE stock SET qty = qty - 1 WHERE item_id = 1");
        a->transaction([&] { a->execute("UPDATE stock SET qty = qty - 1 WHERE item_id = 1"); }, [&] { ++innerRetries; });
    }, [] {});
    EXPECT_EQ(innerRetries, 0);
    EXPECT_EQ(commitsSent().size(), 1u);
    EXPECT_EQ(commitsSent()[0]["steps"].size(), 2u);
    EXPECT_EQ(serverStock(), 98);
    // Write-through tries an attempt too; one it cannot make runs each statement on its own and reads it back.
    const std::int64_t units = a->transactionWriteThrough([&] {
        a->execute("INSERT INTO units (name) VALUES (?)", {"علبة"});
        a->query("SELECT random() AS r");
        return queryInt(*a, "SELECT COUNT(*) FROM units WHERE name = 'علبة'");
    });
    EXPECT_EQ(units, 1);
}

// ---------------------------------------------------------------------------------------------------------
// Exactly once through a link that drops

TEST_F(AtomicCommitTest, CommitWhoseLinkDropsIsAppliedOnce) {
    struct Case {
        const char* name;
        Action first;
    };
    const Case cases[] = {{"cut after the server committed", Action::dropAfterForwarding},
                          {"cut before the server saw it", Action::dropBeforeForwarding}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> seen{0};
        proxy->rule([&](const FaultProxy::Request& r, std::size_t) {
            if (r.path == "/api/commit" && seen++ == 0) return c.first;
            return Action::forward;
        });
        const std::size_t before = commitsSent().size();
        const double stock = serverStock();
        const std::int64_t id = sell(*a, 2);
        const auto commits = proxy->seen();
        std::vector<std::string> ids;
        for (const auto& r : commits)
            if (r.path == "/api/commit") ids.push_back(r.header("x-request-id"));
        ASSERT_EQ(ids.size() - before, 2u);
        EXPECT_FALSE(ids.back().empty());
        EXPECT_EQ(ids.back(), ids[ids.size() - 2]) << "the resend carries the same request id";
        EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM invoices WHERE id = ?", {id}), 1);
        EXPECT_EQ(serverStock(), stock - 2);
        proxy->rule({});
    }
}

// A commit whose fate stays unknown goes on as an offline save: the sale is on the copy and the commit is
// kept. The next contact sends it first: while its reads hold it is applied once and its rows leave the
// replay; when they no longer hold it is refused, and its rows merge like any offline change (the invoice
// arrives, and the stock the server changed meanwhile moves by the sale's quantity: both changes count).
TEST_F(AtomicCommitTest, CommitUnsettledWhileTheServerIsGoneIsCompletedOnceOrRefusedWhenItsReadsChanged) {
    struct Case {
        const char* name;
        bool changedMeanwhile;
    };
    for (const Case& c : {Case{"reads still hold", false}, Case{"reads no longer hold", true}}) {
        SCOPED_TRACE(c.name);
        // The server stays away: every commit is cut before it arrives.
        proxy->rule([](const FaultProxy::Request& r, std::size_t) {
            return r.path == "/api/commit" ? Action::dropBeforeForwarding : Action::forward;
        });
        const double stock = serverStock();
        const std::size_t invoices = static_cast<std::size_t>(queryInt(*direct, "SELECT COUNT(*) FROM invoices"));
        const std::size_t conflicts = static_cast<std::size_t>(queryInt(*direct, "SELECT COUNT(*) FROM _sync_conflicts"));
        sell(*a, 4);
        EXPECT_FALSE(a->online()) << "the save went on as an offline save";
        EXPECT_EQ(queryDouble(*a, "SELECT qty FROM stock WHERE item_id = 1 AND warehouse_id = 1"), stock - 4);
        EXPECT_EQ(serverStock(), stock);
        if (c.changedMeanwhile) direct->execute("UPDATE stock SET qty = qty + 10 WHERE item_id = 1");
        proxy->rule({});
        a->syncTick();  // the next contact sends what was kept
        EXPECT_EQ(static_cast<bool>(a->lastRefusedPending()), c.changedMeanwhile);
        if (c.changedMeanwhile) EXPECT_FALSE(a->syncStatus().settledLaterSaved) << "told as refused";
        ASSERT_TRUE(a->reconnectAndReplay());
        EXPECT_EQ(serverStock(), c.changedMeanwhile ? stock + 10 - 4 : stock - 4);
        EXPECT_EQ(static_cast<std::size_t>(queryInt(*direct, "SELECT COUNT(*) FROM invoices")), invoices + 1);
        EXPECT_EQ(static_cast<std::size_t>(queryInt(*direct, "SELECT COUNT(*) FROM _sync_conflicts")), conflicts);
    }
}

// ---------------------------------------------------------------------------------------------------------
// A server that cannot commit

class OlderServerTest : public AtomicCommitTest, public ::testing::WithParamInterface<int> {
protected:
    dataserver::DataServerConfig serverConfig() override {
        dataserver::DataServerConfig config;
        config.commitRefusedWith = GetParam();
        return config;
    }
};

TEST_P(OlderServerTest, CommitRefusedTurnsAttemptsOffAndSavesStayOneGroup) {
    int retries = 0;
    sell(*a, 5, {}, [&] { ++retries; });
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(a->commitCapability());
    EXPECT_EQ(commitsSent().size(), 1u);
    EXPECT_EQ(proxy->count("/api/batch"), 1u);
    // Until a pull sees the capability again no attempt is made: the next save is one group at once.
    sell(*a, 5, {}, [&] { ++retries; });
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(commitsSent().size(), 1u);
    EXPECT_EQ(proxy->count("/api/batch"), 2u);
    EXPECT_EQ(serverStock(), 90);
}

INSTANTIATE_TEST_SUITE_P(Statuses, OlderServerTest, ::testing::Values(404, 405));

}  // namespace
}  // namespace tesvar
