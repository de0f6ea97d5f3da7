// The synced gateway against the real data server on loopback, behind a proxy that counts the requests
// and can drop or hold them: all-or-nothing saves, the query cache and shared reads, a lost server, and the
// tick's pacing on a clock the test moves.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "core/errors/errors.h"
#include "core/testing/db_error.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/test_server.h"
#include "dataserver/testing/program_schema_company.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;
using SyncedDatabaseJson = nlohmann::json;
using testing::dbErrorOf;
using testing::FaultProxy;
using testing::TestDataServer;
using Action = FaultProxy::Action;

// Expected when the failure leaves no doubt about the statement itself: a read, a write whose
// connection was refused, or a write held back because an older kept one could not be settled.
constexpr const char* kNoDeviceCopy =
    "انقطع الاتصال بالخادم، ولا نسخةَ على هذا الجهاز بعد للعمل دون اتصال — أعد المحاولة حين يعود الإنترنت";
// Expected when a write may have reached the server and the gateway has no pending file. It asks
// the user to check before saving again, because the first save may have been applied.
constexpr const char* kUnconfirmed = "انقطع الاتصال بالخادم قبل أن يؤكّد الحفظ — تحقّق ممّا حُفظ قبل أن تعيد الحفظ";
// The same doubt for a gateway with a pending file. The write is kept there and finished at the
// next contact, so the user is told not to repeat it.
constexpr const char* kUnconfirmedKept =
    "انقطع الاتصال بالخادم قبل أن يؤكّد الحفظ — لا تُعِد الحفظ: يُستكمَل وحده حين يعود الاتصال";
// Expected when an insert inside a transaction needs a new id and the gateway has no id block to
// take it from.
constexpr const char* kNoIds = "تعذّر الحفظ على الخادم: لم يُمنح هذا الجهاز أرقاماً للسجلّات الجديدة — أعد الاتصال ثمّ أعد الحفظ";

// Waits for a state that another thread brings about; gives up after a minute so that a broken test fails
// instead of hanging.
template <class F>
bool waitUntil(F&& done) {
    // Uses the real steady clock. The tests' ManualClock moves only when a test or a pause moves
    // it, so a limit set on that clock might never be reached.
    const auto limit = std::chrono::steady_clock::now() + 1min;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The OfflineSwitchException a call fails with; none (and a test failure) for any other outcome.
template <class F>
std::optional<OfflineSwitchException> offlineErrorOf(F&& call) {
    // Handlers are tried in order, so the specific type stands before the general one. Any other
    // exception is reported with its text, and the caller's ASSERT_TRUE on the empty result then
    // ends the test.
    try {
        call();
    } catch (const OfflineSwitchException& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected failure: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no failure";
    return std::nullopt;
}

// Runs a gateway through a counting proxy, beside a direct connection that bypasses both proxy and
// cache. Member order matters: the proxy needs the server's port, and db needs the proxy's
// address, the clock and the pause function, which writes to waited and time. Destruction runs in
// reverse, so db goes before everything it uses.
class SyncedDatabaseTest : public ::testing::Test {
protected:
    // The waits between resends move the test's clock and are counted; nothing sleeps.
    std::function<void(std::chrono::milliseconds)> pauses() {
        // Moves the clock by exactly the pause asked for, so a time window measured on that clock
        // runs out as it would if the thread had slept.
        return [this](std::chrono::milliseconds d) {
            waited.push_back(d);
            time.advance(d);
        };
    }
    std::vector<std::chrono::milliseconds> waited;
    TestDataServer server;
    FaultProxy proxy{server.port()};
    testing::ManualClock time;
    // Looks at the server without the proxy and without any cache.
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    // Has neither a device code nor a pending file, so it gets no id blocks and keeps no unsettled
    // writes. With the scheduler off, no background tick adds requests to the counts.
    SyncedDatabase db{std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany),
                      SyncedDatabase::Options{.clock = time.clock(), .scheduler = false, .pause = pauses()}};

    void SetUp() override {
        // Goes through the direct connection, so the proxy's counts do not include it. Tests rely
        // on the two units with ids 1 and 2, and on the counter 'inv' starting at 1.
        direct.batch({{"CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT, name TEXT)"},
                      {"CREATE TABLE units (id INTEGER PRIMARY KEY, name TEXT)"},
                      {"CREATE TABLE invoices (id INTEGER PRIMARY KEY, no TEXT, total REAL)"},
                      {"CREATE TABLE settings (k TEXT PRIMARY KEY, v TEXT)"},
                      {"CREATE TABLE sequences (name TEXT PRIMARY KEY, next_no INTEGER, prefix TEXT)"},
                      {"CREATE TABLE log (v INTEGER)"},
                      {"INSERT INTO units (id, name) VALUES (1, 'حبة'), (2, 'كرتون')"},
                      {"INSERT INTO sequences VALUES ('inv', 1, 'F-')"}});
        db.open();
    }

    std::int64_t serverCount(const std::string& table) { return queryInt(direct, "SELECT COUNT(*) FROM " + table); }
    // Does not count writes made through query, such as an UPDATE with RETURNING, because those
    // travel to /api/select.
    std::size_t writeRequests() const { return proxy.count("/api/exec") + proxy.count("/api/batch"); }
    // Keeps the order in which the proxy saw the requests and includes dropped sends and resends,
    // so a slice taken from an earlier size holds exactly the sends of one save.
    std::vector<FaultProxy::Request> batchRequests() const {
        std::vector<FaultProxy::Request> out;
        for (const auto& r : proxy.seen())
            if (r.path == "/api/batch") out.push_back(r);
        return out;
    }
    // The log table has no key, so a statement applied twice shows up as an extra row instead of
    // being refused as a duplicate.
    static std::vector<SqlStatement> logInserts(int n) {
        std::vector<SqlStatement> s;
        for (int i = 0; i < n; ++i) s.push_back({"INSERT INTO log (v) VALUES (?)", {i}});
        return s;
    }
};

// ---------------------------------------------------------------------------------------------------------
// All or nothing

TEST_F(SyncedDatabaseTest, BodyThatFailsAfterThreeWritesSendsNothing) {
    // Compared as a difference, so requests made before the body do not matter.
    const std::size_t before = writeRequests();
    EXPECT_THROW(db.transaction([&] {
        // A held-back insert answers 0, even where it names its own id as the invoice below does.
        // The update answers 1 although units has two rows: nothing has run yet, so that 1 is not
        // a count of changed rows.
        EXPECT_EQ(db.execute("INSERT INTO settings (k, v) VALUES ('a', '1')"), 0);
        EXPECT_EQ(db.execute("UPDATE units SET name = 'x'"), 1);
        EXPECT_EQ(db.execute("INSERT INTO invoices (id, no, total) VALUES (7, 'F-7', 10.5)"), 0);
        throw ValidationError("رفض");
    }),
                 ValidationError);
    EXPECT_EQ(writeRequests(), before);
    EXPECT_EQ(serverCount("settings"), 0);
    EXPECT_EQ(serverCount("invoices"), 0);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units WHERE name = 'x'"), 0);
}

TEST_F(SyncedDatabaseTest, HeldStatementsGoAfterTheBodyAsOneGroupOfPieces) {
    db.transaction([&] {
        // A piece holds at most 2000 statements, so 4500 make pieces of 2000, 2000 and 500. The
        // short last piece shows that the remainder is sent too.
        for (const SqlStatement& s : logInserts(4500)) db.execute(s.sql, s.args);
        EXPECT_EQ(writeRequests(), 0u) << "nothing leaves while the body runs";
    });
    EXPECT_EQ(serverCount("log"), 4500);
    const auto pieces = batchRequests();
    ASSERT_EQ(pieces.size(), 3u);
    const std::size_t sizes[] = {2000, 2000, 500};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(SyncedDatabaseJson::parse(pieces[i].body)["ops"].size(), sizes[i]);
        // The parts read 1/3, 2/3 and 3/3 under one shared batch id, which lets the server hold
        // the pieces back until the group is complete.
        EXPECT_EQ(pieces[i].header("x-batch-part"), std::to_string(i + 1) + "/3");
        EXPECT_EQ(pieces[i].header("x-batch-id"), pieces[0].header("x-batch-id"));
    }
    // Checked separately because three empty ids would also have passed the comparison in the
    // loop.
    EXPECT_FALSE(pieces[0].header("x-batch-id").empty());
}

TEST_F(SyncedDatabaseTest, LinkLostDuringAGroupAppliesItOnceOrNotAtAll) {
    struct Case {
        const char* what;
        std::size_t piece;  // 1-based piece of the save that meets the fault
        Action action;
        bool lasting;       // every later send of that piece meets it too
        std::int64_t rows;  // what the server holds afterwards
    };
    // The row count depends on whether the last piece arrived. Without piece 2 the group stays
    // incomplete and none of it is applied, so 0 rows. Once piece 3 is in, the whole group is
    // applied, so 4500 rows even if no reply ever comes back.
    const Case cases[] = {
        {"second piece dropped once before reaching the server", 2, Action::dropBeforeForwarding, false, 4500},
        {"first piece accepted, its reply lost once", 1, Action::dropAfterForwarding, false, 4500},
        {"group applied with its last piece, that reply lost once", 3, Action::dropAfterForwarding, false, 4500},
        {"the link stays down from the second piece", 2, Action::dropBeforeForwarding, true, 0},
        {"group applied, and every reply of its last piece lost", 3, Action::dropAfterForwarding, true, 4500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty log, cleared past the proxy so that the clearing is
        // neither counted nor caught by a rule.
        direct.execute("DELETE FROM log");
        // The rule runs under the proxy's lock, one request at a time.
        auto pieces = std::make_shared<std::size_t>(0);
        proxy.rule([&c, pieces](const FaultProxy::Request& r, std::size_t) {
            if (r.path != "/api/batch") return Action::forward;
            // Counts sends, not distinct pieces. With a single fault on piece 2, send 2 is
            // dropped, send 3 is its resend and send 4 carries piece 3.
            const std::size_t n = ++*pieces;
            // A lasting fault also catches every later send. For piece 3 these are sends 3, 4, 5
            // and 6, which is the first try and all three resends.
            return n == c.piece || (c.lasting && n > c.piece) ? c.action : Action::forward;
        });
        const std::size_t sentBefore = batchRequests().size();
        auto save = [&] {
            db.transaction([&] {
                for (const SqlStatement& s : logInserts(4500)) db.execute(s.sql, s.args);
            });
        };
        if (c.lasting) {
            const auto e = offlineErrorOf(save);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->message(), kUnconfirmed) << "the outcome is not known, so the user is not told to save again";
            EXPECT_TRUE(e->cause().has_value());
            // The pieces before the failing one go once each and the failing one goes four times.
            // For piece 2 that is 1 + 4 = 5 sends, for piece 3 it is 2 + 4 = 6. No piece after the
            // failing one is sent.
            EXPECT_EQ(batchRequests().size() - sentBefore, c.piece + 3) << "the failing piece is sent 1 + 3 times";
        } else {
            EXPECT_NO_THROW(save());
            EXPECT_EQ(batchRequests().size() - sentBefore, 4u) << "three pieces and one resend";
        }
        // The rows are counted only when the proxy has no request under way, because a send whose
        // reply was dropped is still passed on to the server.
        ASSERT_TRUE(proxy.waitIdle());
        EXPECT_EQ(serverCount("log"), c.rows);
        // Every send of a piece carries one id, and only its own resends share it.
        const auto sent = batchRequests();
        std::set<std::string> ids;
        for (std::size_t i = sentBefore; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].header("x-request-id").size(), 32u);
            ids.insert(sent[i].header("x-request-id"));
        }
        // With a lasting fault on piece 2 only two pieces were ever sent, so five sends carry two
        // ids. In the single-fault cases four sends carry three ids, because the resend repeats
        // the id of its first send.
        EXPECT_EQ(ids.size(), c.lasting ? c.piece : 3u);
        // Removes the rule so that the next case and the save after the loop meet a working link.
        proxy.rule({});
    }
    // Saved again once the link holds: the abandoned pieces stay out of it.
    direct.execute("DELETE FROM log");
    db.transaction([&] {
        for (const SqlStatement& s : logInserts(4500)) db.execute(s.sql, s.args);
    });
    // The fourth case left its first piece of 2000 rows waiting at the server. Were it taken into
    // this save, the count would be 6500.
    EXPECT_EQ(serverCount("log"), 4500);
}

TEST_F(SyncedDatabaseTest, BatchOutsideATransactionIsOneGroupToo) {
    // With the failing statement added there are 4501, so the pieces are 2000, 2000 and 501. The
    // error sits at the very end of the last piece, after everything before it was accepted.
    std::vector<SqlStatement> statements = logInserts(4500);
    statements.push_back({"INSERT INTO missing VALUES (1)"});
    try {
        db.batch(statements);
        ADD_FAILURE() << "no failure";
    } catch (const OfflineSwitchException& e) {
        ADD_FAILURE() << "the server's refusal is no lost server: " << e.message();
    } catch (const DbException& e) {
        // The user's message must not show SQL. The server's own words stay available in the
        // cause.
        EXPECT_EQ(e.message().find("INSERT"), std::string::npos) << e.message();
        EXPECT_NE(e.cause().value_or("").find("no such table"), std::string::npos) << e.what();
    }
    EXPECT_EQ(serverCount("log"), 0) << "the two accepted pieces were not applied";
}

TEST_F(SyncedDatabaseTest, InsertThatNeedsAServerIdRefusesTheWholeSave) {
    const std::size_t before = writeRequests();
    // The error is taken from the outer transaction, not from the insert. The body catches the
    // insert's error, so this passes only if the gateway remembers the refusal and raises it again
    // at the end.
    const DbException e = dbErrorOf([&] {
        db.transaction([&] {
            db.execute("INSERT INTO settings (k, v) VALUES ('a', '1')");
            try {
                db.execute("INSERT INTO invoices (no, total) VALUES ('F-1', 5)");
            } catch (const DbException&) {
                // A body that swallows the refusal still does not get its save.
            }
            // A statement after the refusal is still accepted by the body, yet it must not be
            // sent, or half of the save would land.
            db.execute("UPDATE units SET name = 'y'");
        });
    });
    EXPECT_EQ(e.message(), kNoIds);
    EXPECT_FALSE(db.idBlocksOn()) << "a gateway without a device code gets no id blocks";
    EXPECT_EQ(writeRequests(), before);
    EXPECT_EQ(serverCount("settings"), 0);
    EXPECT_EQ(serverCount("invoices"), 0);
    // Outside a transaction the insert is sent at once and its id is the server's.
    EXPECT_EQ(db.execute("INSERT INTO invoices (no, total) VALUES ('F-1', 5)"), 1);
}

TEST_F(SyncedDatabaseTest, ReadsInsideATransactionAndWhatTheyCanSee) {
    EXPECT_TRUE(db.readsSeeOwnWrites());
    // Baseline for the select counts below, which grow by one for the first read, one for the
    // drawing UPDATE and one for the read repeated after it.
    const std::size_t selects = proxy.count("/api/select");
    db.transaction([&] {
        // Tells code inside the body that a read will not show its own writes, since they are held
        // back until the body ends.
        EXPECT_FALSE(db.readsSeeOwnWrites());
        db.execute("INSERT INTO settings (k, v) VALUES ('a', '1')");
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM settings"), 0) << "held-back writes exist nowhere yet";
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM settings"), 0);
        EXPECT_EQ(proxy.count("/api/select"), selects + 1) << "the body's second identical read is its own";
        // The number counter is a write through query: it goes to the server at once.
        const Rows n = db.query("UPDATE sequences SET next_no = next_no + 1 WHERE name = ? RETURNING next_no - 1 AS n, prefix", {"inv"});
        // The counter cannot be held back because the body needs its number now. It starts at 1
        // and becomes 2, and next_no - 1 returns the 1 that was drawn.
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0]["n"], Value(1));
        // Sending the counter's update did not take the held insert along, so the server still
        // counts no settings.
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM settings"), 0);
        EXPECT_EQ(proxy.count("/api/select"), selects + 3) << "that write emptied the body's reads";
        db.transaction([&] {
            EXPECT_FALSE(db.readsSeeOwnWrites()) << "an inner transaction joins the outer one";
            db.execute("INSERT INTO settings (k, v) VALUES ('b', '2')");
        });
        // The end of the inner transaction sends nothing. Both inserts leave together when the
        // outer body ends, and the count is then 2.
        EXPECT_EQ(serverCount("settings"), 0);
    });
    EXPECT_TRUE(db.readsSeeOwnWrites());
    EXPECT_EQ(serverCount("settings"), 2);
    // The draw ran once, during the body. Sent again with the held statements, it would have left
    // 3 here.
    EXPECT_EQ(queryInt(direct, "SELECT next_no FROM sequences"), 2);
}

TEST_F(SyncedDatabaseTest, WriteThroughBodyReadsBackWhatItWrote) {
    // Here statements are not held back, so the insert returns the server's id at once and later
    // statements of the body can use it without an id block.
    const std::int64_t id = db.transactionWriteThrough([&] {
        EXPECT_TRUE(db.readsSeeOwnWrites());
        const std::int64_t newId = db.execute("INSERT INTO invoices (no, total) VALUES ('F-9', 3)");
        EXPECT_GT(newId, 0);
        // An inner transaction must not bring holding back into a write-through body. If its
        // update were still waiting, the read below would give 3 and not 4.
        db.transaction([&] { db.execute("UPDATE invoices SET total = 4 WHERE id = ?", {newId}); });
        EXPECT_EQ(queryDouble(db, "SELECT total FROM invoices WHERE id = ?", {newId}), 4.0);
        return newId;
    });
    EXPECT_EQ(queryInt(direct, "SELECT id FROM invoices WHERE no = 'F-9'"), id);
}

// ---------------------------------------------------------------------------------------------------------
// Id blocks: new records of a save carry their ids from this device's block

class IdBlockTest : public ::testing::Test {
protected:
    // The default device. Gateways opened with the same code are given the block the server holds
    // for that device, while another code has a block of its own.
    static constexpr const char* kDevice = "ABCDEF0123456789ABCD";
    TestDataServer server;
    FaultProxy proxy{server.port()};
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};

    // The tables used here, such as journals, units and accounts, come from the program's schema,
    // which must be in place before a gateway is opened.
    void SetUp() override {
        testing::startWithProgramSchema(server);
        ensureSchema(direct);
    }

    std::unique_ptr<SyncedDatabase> gateway(std::string device = kDevice) {
        SyncedDatabase::Options options{.scheduler = false};
        // Captures the code by value because the gateway may call this function after the
        // parameter has gone.
        options.deviceCode = [device] { return device; };
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        return db;
    }
    std::string lastSent(const std::string& path) const {
        const auto seen = proxy.seen();
        // Searches from the newest request back, so it returns the latest body sent to that path.
        // With no such request it returns an empty string, which the JSON parser refuses with an
        // exception.
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->path == path) return it->body;
        return {};
    }
};

TEST_F(IdBlockTest, SavedDocumentAndItsLinesShareTheRealId) {
    auto db = gateway();
    // The insert's id comes from the local block while the body runs, so the lines can refer to
    // their journal before anything is sent. The transaction passes the body's result on to the
    // caller.
    const std::int64_t journal = db->transaction([&] {
        const std::int64_t id = db->execute("INSERT INTO journals (doc_no, doc_date) VALUES (?, ?)", {"J-1", "2026-12-16"});
        for (int line = 1; line <= 3; ++line)
            db->execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit) VALUES (?, ?, ?, ?)", {id, line, 1, 10.0});
        return id;
    });
    EXPECT_GT(journal, 0);
    EXPECT_TRUE(db->idBlocksOn());
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM journals WHERE id = ? AND doc_no = 'J-1'", {journal}), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM journal_lines WHERE journal_id = ?", {journal}), 3);
    // Ids are reserved in requests of their own, ahead of the save. The save itself stays one
    // batch and needs no answer from the server halfway through.
    EXPECT_EQ(proxy.count("/api/ids"), 2u) << "the block and its spare";
    EXPECT_EQ(proxy.count("/api/batch"), 1u) << "the whole save in one request";
}

TEST_F(IdBlockTest, OnlySingleRowInsertsThatLeaveTheIdOpenAreRewritten) {
    // A table without an id column, created before the gateway opens. Inserts into it must pass
    // through unchanged.
    direct.execute("CREATE TABLE kv (k TEXT, v TEXT)");
    auto db = gateway();
    struct Case {
        const char* sql;
        Args args;
        const char* sent;
    };
    // The first two get an id column and one more placeholder in front, with the rest of the text
    // kept as written. The others stay as they are: the id is already named (in any letter case),
    // the statement is a REPLACE, the table has no id column, or the statement inserts two rows
    // and one id would not do.
    const Case cases[] = {
        {"INSERT OR IGNORE INTO units (name) VALUES (?)", {"حبة"}, "INSERT OR IGNORE INTO units (id, name) VALUES (?, ?)"},
        {"  insert into units(name, name_lat) values (?, ?)", {"كرتون", "box"}, "  insert into units(id, name, name_lat) values (?, ?, ?)"},
        {"INSERT INTO units (ID, name) VALUES (?, ?)", {900000, "x"}, "INSERT INTO units (ID, name) VALUES (?, ?)"},
        {"REPLACE INTO units (name) VALUES (?)", {"y"}, "REPLACE INTO units (name) VALUES (?)"},
        {"INSERT INTO kv (k, v) VALUES (?, ?)", {"a", "1"}, "INSERT INTO kv (k, v) VALUES (?, ?)"},
        {"INSERT INTO units (name) VALUES (?), (?)", {"p", "q"}, "INSERT INTO units (name) VALUES (?), (?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        db->execute(c.sql, c.args);
        EXPECT_EQ(SyncedDatabaseJson::parse(lastSent("/api/exec"))["sql"], c.sent);
    }
    // An ignored insert made no row under its block id.
    direct.execute("INSERT INTO accounts (code, name) VALUES ('1101', 'الصندوق')");
    // The code 1101 is taken, so the insert is ignored. Answering with the id set aside for it
    // would have the caller refer to a row that does not exist, so the answer is 0.
    EXPECT_EQ(db->execute("INSERT OR IGNORE INTO accounts (code, name) VALUES (?, ?)", {"1101", "مكرر"}), 0);
    EXPECT_GT(db->execute("INSERT OR IGNORE INTO accounts (code, name) VALUES (?, ?)", {"1102", "البنك"}), 0);
}

// A gateway opened again takes the block the server holds for the device (the spare of its last run), unless
// at most a thousand ids are left in it.
TEST_F(IdBlockTest, BlockIsRenewedWhenAtMostAThousandIdsAreLeft) {
    struct Case {
        const char* device;
        std::int64_t usedFromEnd;  // the highest id already used in the block, counted back from its end
        bool renewed;
    };
    // With exactly 1000 ids left the block is used further, with 999 left it is replaced. If the
    // spare ended at 10000, the first device has used up to 9000 and goes on at 9001, while the
    // second has used up to 9001 and gets an id above 10000.
    const Case cases[] = {{"1111111111AAAAAAAAAA", 1000, false}, {"2222222222BBBBBBBBBB", 999, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        std::int64_t end = 0;
        {
            auto first = gateway(c.device);
            first->execute("INSERT INTO units (name) VALUES ('a')");
            // The first insert loads the block together with its spare, so the spare's bounds are
            // known from here on. It is the spare that the reopened gateway will take over.
            end = first->idBlock().spareEnd;
            ASSERT_EQ(end, first->idBlock().spareStart + 4999);  // blocks hold 5,000 ids
        }
        // Plants the highest used id past the gateway, so the reopened one can learn of it only
        // from the server.
        direct.execute("INSERT INTO units (id, name) VALUES (?, 'used')", {end - c.usedFromEnd});
        auto again = gateway(c.device);
        const std::int64_t id = again->execute("INSERT INTO units (name) VALUES ('b')");
        if (c.renewed) {
            EXPECT_GT(id, end);
        } else {
            // Numbering goes on right after the highest used id. Starting again at the block's
            // beginning would sooner or later run into the planted row.
            EXPECT_EQ(id, end - c.usedFromEnd + 1);
        }
    }
}

TEST_F(IdBlockTest, ConcurrentInsertsShareOneBlockLoad) {
    auto db = gateway();
    std::vector<std::future<std::int64_t>> inserts;
    // Ten threads make their first insert with no block loaded yet, so all of them may find it
    // missing at the same time.
    for (int i = 0; i < 10; ++i)
        inserts.push_back(std::async(std::launch::async, [&db, i] {
            return db->execute("INSERT INTO units (name) VALUES (?)", {"u" + std::to_string(i)});
        }));
    std::vector<std::int64_t> ids;
    for (auto& f : inserts) ids.push_back(f.get());
    std::sort(ids.begin(), ids.end());
    // Once sorted, the ids must run without a gap or a repeat. Two threads given one id, or a
    // second block loaded beside the first, would break the run.
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[0] + static_cast<std::int64_t>(i));
    EXPECT_EQ(proxy.count("/api/ids"), 2u) << "one load: the block and its spare";
}

// ---------------------------------------------------------------------------------------------------------
// The query cache and shared reads

TEST_F(SyncedDatabaseTest, MasterDataReadsAreCachedUntilAWriteOrTheirTimeRunsOut) {
    const std::size_t selects = proxy.count("/api/select");
    Rows first = db.query("SELECT name FROM units ORDER BY id");
    ASSERT_EQ(first.size(), 2u);
    // Empties only the caller's rows. If the cache handed out its own copy, the next read would
    // find it empty.
    first.clear();
    EXPECT_EQ(db.query("SELECT name FROM units ORDER BY id").size(), 2u) << "the caller's rows were its own";
    EXPECT_EQ(proxy.count("/api/select"), selects + 1);

    // A write through this gateway must drop the cached units, so the next read asks the server
    // again and sees the new name.
    db.execute("UPDATE units SET name = ? WHERE id = 1", {"علبة"});
    EXPECT_EQ(db.query("SELECT name FROM units ORDER BY id")[0]["name"], Value("علبة"));
    EXPECT_EQ(proxy.count("/api/select"), selects + 2);

    // Another device's write is seen once the entry has lived its 120 seconds.
    direct.execute("UPDATE units SET name = 'z' WHERE id = 2");
    // The direct write went past this gateway, so its cache knows nothing of it and still gives
    // the old name.
    EXPECT_EQ(db.query("SELECT name FROM units ORDER BY id")[1]["name"], Value("كرتون"));
    // The clock has stood still since the entry was stored, so its age is now exactly 120 seconds,
    // which already counts as run out.
    time.advance(120s);
    EXPECT_EQ(db.query("SELECT name FROM units ORDER BY id")[1]["name"], Value("z"));

    const std::size_t now = proxy.count("/api/select");
    // Reads made one after the other share nothing unless they are cached, so these two make two
    // requests.
    db.query("SELECT * FROM invoices");
    db.query("SELECT * FROM invoices");
    EXPECT_EQ(proxy.count("/api/select"), now + 2) << "invoices are not master data";
}

TEST_F(SyncedDatabaseTest, IdenticalReadsShareOneRequestAndItsFailure) {
    struct Case {
        const char* what;
        const char* sql;
        bool fails;
    };
    const Case cases[] = {
        {"rows", "SELECT * FROM invoices", false},
        {"failure", "SELECT * FROM invoices WHERE nothing = 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t selects = proxy.count("/api/select");
        const std::uint64_t joins = db.sharedReadJoins();
        proxy.hold();
        // Holds the first read at the proxy, which keeps it open long enough for the second to
        // join it.
        proxy.rule([](const FaultProxy::Request& r, std::size_t) {
            return r.path == "/api/select" ? Action::holdBeforeForwarding : Action::forward;
        });
        // Turns each outcome into text so the two threads can be compared. A lost link gets a word
        // of its own, so it cannot pass for the server's refusal that the failing case expects.
        auto read = [&] {
            try {
                return std::string(db.query(c.sql).empty() ? "rows:0" : "rows");
            } catch (const OfflineSwitchException&) {
                return std::string("lost");
            } catch (const DbException& e) {
                return std::string("error:") + e.message();
            }
        };
        auto a = std::async(std::launch::async, read);
        ASSERT_TRUE(proxy.waitForCount("/api/select", selects + 1));
        auto b = std::async(std::launch::async, read);
        // The release must wait until the second read has joined. Released earlier, the first
        // could finish before the second began, and the second would rightly send a request of its
        // own.
        ASSERT_TRUE(waitUntil([&] { return db.sharedReadJoins() == joins + 1; }));
        proxy.release();
        const std::string ra = a.get(), rb = b.get();
        EXPECT_EQ(ra, rb);
        EXPECT_EQ(ra.rfind("error:", 0) == 0, c.fails) << ra;
        EXPECT_EQ(proxy.count("/api/select"), selects + 1);
        proxy.rule({});
        // Neither the rows nor the failure is remembered once the shared request is over, so this
        // read makes the second request.
        read();
        EXPECT_EQ(proxy.count("/api/select"), selects + 2) << "a read made afterwards asks again";
    }
}

// ---------------------------------------------------------------------------------------------------------
// A lost server

TEST_F(SyncedDatabaseTest, LostServerFailsAReadAtOnceAndAWriteAfterItsResends) {
    db.query("SELECT * FROM units");  // now cached
    // Drops every path before it reaches the server, so none of the writes below can have been
    // applied.
    proxy.rule([](const FaultProxy::Request&, std::size_t) { return Action::dropBeforeForwarding; });
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* path;
        bool write;
    };
    // The last two both travel as a batch, one called directly and one made from a transaction's
    // held statements. Both must follow the same resend rule as a single write.
    const Case cases[] = {
        {"read", [&] { db.query("SELECT * FROM invoices"); }, "/api/select", false},
        {"write", [&] { db.execute("INSERT INTO settings (k, v) VALUES ('a', '1')"); }, "/api/exec", true},
        {"batch", [&] { db.batch(logInserts(3)); }, "/api/batch", true},
        {"save", [&] { db.transaction([&] { db.execute("INSERT INTO settings (k, v) VALUES ('b', '1')"); }); }, "/api/batch", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = proxy.count(c.path);
        waited.clear();
        const auto e = offlineErrorOf(c.run);
        ASSERT_TRUE(e);
        // A write that may have left is sent again; one whose fate stays unknown is not called unsaved.
        EXPECT_EQ(e->message(), c.write ? kUnconfirmed : kNoDeviceCopy);
        EXPECT_TRUE(e->cause().has_value());
        // A write is sent once and then three more times, with a pause before each resend. A read
        // goes once and does not wait, because failing loses nothing.
        EXPECT_EQ(proxy.count(c.path), before + (c.write ? 4 : 1));
        EXPECT_EQ(waited.size(), c.write ? 3u : 0u);
    }
    // The writes' pauses have moved the clock, but by less than the 120 seconds a cached entry
    // lives.
    EXPECT_EQ(db.query("SELECT * FROM units").size(), 2u) << "a cached read needs no server";
    proxy.rule({});
    // No request has got through since the drops began, so failed statements alone do not turn
    // this off.
    EXPECT_TRUE(db.online());
    EXPECT_EQ(db.query("SELECT * FROM invoices").size(), 0u) << "the next statement tries the server again";
    EXPECT_EQ(serverCount("settings") + serverCount("log"), 0);

    SyncedDatabase closed(std::make_shared<ServerDatabase>("http://127.0.0.1:1", "k", "acme"),
                          SyncedDatabase::Options{.scheduler = false});
    EXPECT_EQ(dbErrorOf([&] { closed.open(); }).message(),
              "لا يمكن الاتصال بالخادم http://127.0.0.1:1 — تحقّق من العنوان ومفتاح الدخول");
    // A refused connection sent nothing: the write fails at once and is not sent again.
    waited.clear();
    SyncedDatabase refused(std::make_shared<ServerDatabase>("http://127.0.0.1:1", "k", "acme"),
                           SyncedDatabase::Options{.scheduler = false, .pause = pauses()});
    // This gateway was never opened, so the execute is its first contact with the address.
    const auto e = offlineErrorOf([&] { refused.execute("INSERT INTO settings (k, v) VALUES ('c', '1')"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), kNoDeviceCopy);
    EXPECT_TRUE(waited.empty());
}

TEST_F(SyncedDatabaseTest, WriteWhoseReplyIsLostIsSentAgainAndAppliedOnce) {
    struct Case {
        const char* what;
        Action action;
        std::size_t faults;  // sends of the write that meet the fault
    };
    const Case cases[] = {
        {"dropped before it reached the server", Action::dropBeforeForwarding, 1},
        {"applied, its reply lost", Action::dropAfterForwarding, 1},
        {"applied, three replies lost", Action::dropAfterForwarding, 3},
    };
    // Counts up by one for each case, so id - 100 is the number of writes made so far. The check
    // on request ids relies on that.
    std::int64_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto seen = std::make_shared<std::size_t>(0);
        proxy.rule([&c, seen](const FaultProxy::Request& r, std::size_t) {
            if (r.path != "/api/exec") return Action::forward;
            // Only the first sends meet the fault. With three faults the fourth send, the last one
            // allowed, is the one whose answer comes back.
            return ++*seen <= c.faults ? c.action : Action::forward;
        });
        const std::size_t before = proxy.count("/api/exec");
        waited.clear();
        ++id;
        EXPECT_EQ(db.execute("INSERT INTO invoices (id, no, total) VALUES (?, 'F', 1)", {id}), id)
            << "the answer, first or from the record, is what the caller gets";
        ASSERT_TRUE(proxy.waitIdle());
        // The invoice id is a primary key, so running the insert again would have ended in an
        // error. A resend that returns the id was answered from the server's record of the first
        // run.
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM invoices WHERE id = ?", {id}), 1);
        EXPECT_EQ(proxy.count("/api/exec") - before, c.faults + 1);
        EXPECT_EQ(waited.size(), c.faults) << "a pause before each resend, on the test's clock";
        std::set<std::string> ids;
        for (const auto& r : proxy.seen())
            if (r.path == "/api/exec") ids.insert(r.header("x-request-id"));
        // The proxy's list covers the whole test, so after the third case it holds three ids
        // although that write alone was sent four times.
        EXPECT_EQ(ids.size(), static_cast<std::size_t>(id - 100)) << "one id per write, shared by its resends";
        proxy.rule({});
    }
    // An update that the server applied but whose reply was lost is not applied a second time.
    direct.execute("UPDATE sequences SET next_no = 1");
    // An increment shows a repeat that a keyed insert would refuse: applied twice, the counter
    // would stand at 3 and not 2.
    auto lostOnce = std::make_shared<bool>(false);
    proxy.rule([lostOnce](const FaultProxy::Request& r, std::size_t) {
        if (r.path != "/api/exec" || *lostOnce) return Action::forward;
        *lostOnce = true;
        return Action::dropAfterForwarding;
    });
    EXPECT_EQ(db.execute("UPDATE sequences SET next_no = next_no + 1 WHERE name = 'inv'"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT next_no FROM sequences WHERE name = 'inv'"), 2);
}

TEST_F(SyncedDatabaseTest, ResendsStopWhenTheWindowHasPassed) {
    // Each send waits 31 s before its reply is lost: after one resend the window is over.
    proxy.rule([this](const FaultProxy::Request& r, std::size_t) {
        if (r.path != "/api/exec") return Action::forward;
        // The clock reads 31 s after the first send, which still allows a resend. After the second
        // it is past 62 s, and the two remaining resends are given up.
        time.advance(31s);
        return Action::dropAfterForwarding;
    });
    const std::size_t before = proxy.count("/api/exec");
    const auto e = offlineErrorOf([&] { db.execute("INSERT INTO settings (k, v) VALUES ('w', '1')"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), kUnconfirmed);
    EXPECT_EQ(proxy.count("/api/exec") - before, 2u) << "one resend, then the window was over";
    EXPECT_EQ(serverCount("settings"), 1) << "the true outcome: applied once";
}

TEST_F(SyncedDatabaseTest, UnsettledWriteIsKeptAndSentFirstAtTheNextContactAlsoAfterARestart) {
    struct Case {
        const char* what;
        Action action;
        std::int64_t rowsWhileDown;  // the true outcome before the link returns
    };
    const Case cases[] = {
        {"never reached the server", Action::dropBeforeForwarding, 0},
        {"applied, every reply lost", Action::dropAfterForwarding, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder folder;
        const std::string pending = folder.file("pending.json");
        // Both gateways of a case use the same pending file, so the second finds what the first
        // left behind, as a restarted program would.
        auto gateway = [&] {
            return std::make_unique<SyncedDatabase>(
                std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany),
                SyncedDatabase::Options{.clock = time.clock(), .scheduler = false, .pause = pauses(), .pendingFile = pending});
        };
        // The settings table is shared by the cases, so each uses its own key (p1, p2) to avoid a
        // clash on the primary key.
        const std::string key = "p" + std::to_string(++n);
        {
            auto first = gateway();
            first->open();
            proxy.rule([&c](const FaultProxy::Request& r, std::size_t) {
                return r.path == "/api/exec" ? c.action : Action::forward;
            });
            const auto e = offlineErrorOf([&] { first->execute("INSERT INTO settings (k, v) VALUES (?, '1')", {key}); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->message(), kUnconfirmedKept);
            ASSERT_TRUE(proxy.waitIdle());
            EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM settings WHERE k = ?", {key}), c.rowsWhileDown);
            ASSERT_TRUE(std::filesystem::exists(pending));
            // The file holds statements with their data, so only its owner may read or write it.
            EXPECT_EQ(std::filesystem::status(pending).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            // Still down at the next write: that one is not sent, the kept one stays.
            const std::size_t before = proxy.count("/api/exec");
            const auto next = offlineErrorOf([&] { first->execute("INSERT INTO settings (k, v) VALUES ('never', '1')"); });
            // The kept write must be settled before a newer one may go, or the two could land in
            // the wrong order. The newer one was never sent, so it gets the plain sentence about
            // the lost link and is not kept.
            ASSERT_TRUE(next);
            EXPECT_EQ(next->message(), kNoDeviceCopy);
            EXPECT_EQ(proxy.count("/api/exec") - before, 4u) << "only the kept write, with its resends";
            EXPECT_TRUE(std::filesystem::exists(pending));
        }
        proxy.rule({});
        // After a restart, the first contact sends the kept write before anything else.
        auto second = gateway();
        const std::size_t before = proxy.seen().size();
        second->open();
        // The file goes once the kept write has its answer. Left in place, it would be sent again
        // at every start.
        EXPECT_FALSE(std::filesystem::exists(pending));
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM settings WHERE k = ?", {key}), 1) << "applied exactly once";
        // Each case adds one row, so the count equals the number of cases so far.
        EXPECT_EQ(serverCount("settings"), n) << "the write refused while the kept one waited never landed";
        const auto seen = proxy.seen();
        std::size_t execs = 0;
        for (std::size_t i = before; i < seen.size(); ++i) execs += seen[i].path == "/api/exec";
        // One send is enough in both cases. In the second the row was already there, and the
        // server recognises the request's id and does not apply it again.
        EXPECT_EQ(execs, 1u);
    }
}

// A write that returns its rows (a document number drawn) travels under an id like any other write: a
// lost reply is sent again and told the number the server drew, counted once. One whose every reply is lost
// says it may not have been saved; made again, it is recognised by the kept id and answered with that
// first number, so nothing is drawn twice and no number is skipped.
TEST_F(SyncedDatabaseTest, DrawWhoseReplyIsLostIsAnsweredFromTheRecordAndItsRepeatIsRecognised) {
    const std::string draw = "UPDATE sequences SET next_no = next_no + 1 WHERE name = 'inv' RETURNING next_no - 1 AS no";
    // Reads past the proxy, so looking at the counter does not add to the select counts.
    auto nextNo = [&] { return queryInt(direct, "SELECT next_no FROM sequences WHERE name = 'inv'"); };
    auto lost = std::make_shared<std::size_t>(0);  // replies of the draw still to drop after it ran
    proxy.rule([lost](const FaultProxy::Request& r, std::size_t) {
        // Draws share their path with ordinary reads, so the statement's text tells them apart.
        // Other requests pass and do not use up the count of replies to drop.
        if (r.path != "/api/select" || r.body.find("RETURNING") == std::string::npos || *lost == 0) return Action::forward;
        --*lost;
        return Action::dropAfterForwarding;
    });

    *lost = 1;
    const std::size_t before = proxy.count("/api/select");
    const Rows first = db.query(draw);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.front().integer("no"), 1) << "the resend is told the number the first send drew";
    EXPECT_EQ(nextNo(), 2) << "drawn once";
    EXPECT_EQ(proxy.count("/api/select") - before, 2u);
    std::set<std::string> ids;
    for (const auto& r : proxy.seen())
        if (r.path == "/api/select" && r.body.find("RETURNING") != std::string::npos) ids.insert(r.header("x-request-id"));
    EXPECT_EQ(ids.size(), 1u) << "the resend carries the first send's id";
    EXPECT_EQ(ids.begin()->size(), 32u);

    testing::TempFolder folder;
    SyncedDatabase kept(std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany),
                        SyncedDatabase::Options{.clock = time.clock(), .scheduler = false, .pause = pauses(),
                                                .pendingFile = folder.file("pending.json")});
    kept.open();
    *lost = 1 + SyncedDatabase::kResends;
    // Every reply is lost, the first and those of all resends, so the caller never learns the
    // number although the server has drawn it.
    const auto e = offlineErrorOf([&] { kept.query(draw); });
    ASSERT_TRUE(e);
    EXPECT_NE(e->message().find("ربما لم يُحفظ"), std::string::npos) << e->message();
    EXPECT_NE(e->message().find("وإن أعدت الحفظ عُرف فلم يُحفظ مرّتين"), std::string::npos) << e->message();
    // Nothing has been settled yet. The field is filled only when a kept write gets its answer at
    // a later contact.
    EXPECT_FALSE(kept.syncStatus().settledLater);
    ASSERT_TRUE(proxy.waitIdle());
    EXPECT_EQ(nextNo(), 3) << "the server drew once, whatever the resends";
    EXPECT_TRUE(std::filesystem::exists(folder.file("pending.json")));

    // The same statement is matched with the kept one and sent under its id. The lost draw took 2
    // and moved the counter to 3, and the repeat is told that 2.
    const Rows again = kept.query(draw);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front().integer("no"), 2) << "the repeat gets the number the lost draw took";
    EXPECT_EQ(nextNo(), 3) << "the repeat drew nothing more";
    EXPECT_EQ(kept.syncStatus().settledLater.value_or(""), "ما انقطع الاتصال قبل أن يصل ردّه حُفظ على الخادم مرّةً واحدة");
    EXPECT_TRUE(kept.syncStatus().settledLaterSaved) << "told as kept, not as refused";
    EXPECT_FALSE(std::filesystem::exists(folder.file("pending.json")));
    // The kept draw is settled and forgotten, so the same text now counts as a new draw. It takes
    // 3 and moves the counter to 4.
    EXPECT_EQ(kept.query(draw).front().integer("no"), 3) << "a later draw is a new one";
    EXPECT_EQ(nextNo(), 4);
}

TEST_F(SyncedDatabaseTest, KeptPiecesOfAGroupCompleteItOnceAtTheNextContact) {
    testing::TempFolder folder;
    const std::string pending = folder.file("pending.json");
    SyncedDatabase kept(std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany),
                        SyncedDatabase::Options{.clock = time.clock(), .scheduler = false, .pause = pauses(), .pendingFile = pending});
    kept.open();
    // The second of three pieces never gets through: it and the third are kept, the first is staged.
    auto pieces = std::make_shared<std::size_t>(0);
    proxy.rule([pieces](const FaultProxy::Request& r, std::size_t) {
        if (r.path != "/api/batch") return Action::forward;
        // Send 1 is the first piece and passes. Every send from the second on is dropped, so piece
        // 2 uses up its resends and piece 3 is never tried.
        return ++*pieces >= 2 ? Action::dropBeforeForwarding : Action::forward;
    });
    const auto e = offlineErrorOf([&] {
        kept.transaction([&] {
            for (const SqlStatement& s : logInserts(4500)) kept.execute(s.sql, s.args);
        });
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), kUnconfirmedKept);
    ASSERT_TRUE(proxy.waitIdle());
    EXPECT_EQ(serverCount("log"), 0) << "the group waits for its last piece";
    proxy.rule({});
    // An unrelated write is enough to bring the kept pieces along. They go before it, so the older
    // save is complete when the newer one lands.
    kept.execute("INSERT INTO settings (k, v) VALUES ('after', '1')");
    EXPECT_EQ(serverCount("log"), 4500) << "the kept pieces went first and completed the group once";
    EXPECT_EQ(serverCount("settings"), 1);
    EXPECT_FALSE(std::filesystem::exists(pending));
}

class OldServerTest : public ::testing::Test {
protected:
    // A server that keeps no record of request ids cannot recognise a resend and would apply the
    // write a second time.
    static dataserver::DataServerConfig old() {
        dataserver::DataServerConfig c;
        c.recordRequests = false;
        return c;
    }
    TestDataServer server{old()};
    FaultProxy proxy{server.port()};
    testing::ManualClock time;
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    // Declared before db, whose pause function counts in it. It must stay 0, because a write that
    // is not sent again needs no pause.
    int pauses = 0;
    SyncedDatabase db{std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany),
                      SyncedDatabase::Options{.clock = time.clock(), .scheduler = false,
                                              .pause = [this](std::chrono::milliseconds) { ++pauses; }}};
};

TEST_F(OldServerTest, LostReplyIsNeverSentAgainToAServerThatWouldApplyItTwice) {
    direct.execute("CREATE TABLE settings (k TEXT PRIMARY KEY, v TEXT)");
    direct.execute("CREATE TABLE log (v INTEGER)");
    db.open();
    // Read after open(), and it decides whether a write with a lost reply may be sent again.
    EXPECT_FALSE(db.serverRecordsRequests());
    // The server applies each write and only the reply is lost, which is the case where a resend
    // would do harm.
    proxy.rule([](const FaultProxy::Request& r, std::size_t) {
        return r.path == "/api/exec" || r.path == "/api/batch" ? Action::dropAfterForwarding : Action::forward;
    });
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* path;
    };
    const Case cases[] = {
        {"write", [&] { db.execute("INSERT INTO log (v) VALUES (1)"); }, "/api/exec"},
        {"save", [&] { db.transaction([&] { db.execute("INSERT INTO log (v) VALUES (2)"); }); }, "/api/batch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = proxy.count(c.path);
        const auto e = offlineErrorOf(c.run);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message(), kUnconfirmed);
        EXPECT_EQ(proxy.count(c.path) - before, 1u) << "sent once";
    }
    EXPECT_EQ(pauses, 0);
    // The log has no key to refuse a repeat, so any resend would have added a third row.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM log"), 2) << "each applied once, as the true outcome";
}

// ---------------------------------------------------------------------------------------------------------
// The tick

TEST_F(SyncedDatabaseTest, TickPingsAQuietLinkButNotAnIdleGateway) {
    auto pings = [&] { return proxy.count("/api/ping"); };
    const std::size_t start = pings();
    struct Step {
        const char* what;
        std::chrono::milliseconds advance;
        bool statement;  // the gateway is used before the tick
        bool pings;
    };
    // Two times count: a ping needs more than 30 s since the last contact and less than 30 min
    // since the last use. At 29 min both hold. One minute later the link has been quiet for 60 s,
    // but the use is exactly 30 min old, so no ping goes. Pings count as contact but not as use.
    const Step steps[] = {
        {"just opened", 0ms, false, false},
        {"30 s quiet is not yet more than 30 s", 30s, false, false},
        {"just over 30 s", 1ms, false, true},
        {"the ping itself was server activity", 1s, false, false},
        {"quiet again", 31s, false, true},
        {"a statement is server activity", 31s, true, false},
        {"29 min after the last use", 29min, false, true},
        {"30 min after the last use: idle", 1min, false, false},
        {"used again after the pause", 31s, true, false},
        {"and quiet again", 31s, false, true},
    };
    std::size_t expected = start;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        time.advance(s.advance);
        // Reads invoices because they are not cached. A cached read would not reach the server and
        // would be no server activity.
        if (s.statement) db.query("SELECT * FROM invoices");
        // Asked before the tick, since the tick's own ping is server activity and would change the
        // answer.
        EXPECT_EQ(db.shouldPingServer(), s.pings);
        db.syncTick();
        if (s.pings) ++expected;
        EXPECT_EQ(pings(), expected);
    }
}

TEST_F(SyncedDatabaseTest, SchedulerTicksFromOpenToClose) {
    // The scheduler ticks every real millisecond, but the quiet time is measured on the test's
    // clock. No ping falls due until that clock is moved past 30 s.
    SyncedDatabase ticking(std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany),
                           SyncedDatabase::Options{.clock = time.clock(), .tickPeriod = 1ms});
    EXPECT_FALSE(ticking.schedulerRunning());
    ticking.open();
    EXPECT_TRUE(ticking.schedulerRunning());
    const std::size_t pings = proxy.count("/api/ping");
    time.advance(31s);
    EXPECT_TRUE(proxy.waitForCount("/api/ping", pings + 1));
    ticking.close();
    EXPECT_FALSE(ticking.schedulerRunning());
}

TEST(SyncedDatabasePacing, PullIntervalWidensWithIdleness) {
    struct Case {
        std::chrono::seconds idle, interval;
    };
    // The values on either side of each limit show that the limit itself belongs to the wider
    // interval: 119 s of idleness still pulls every 3 s, 120 s already every 15 s, and from 1800 s
    // on it stays at 300 s.
    const Case cases[] = {{0s, 3s}, {119s, 3s}, {120s, 15s}, {1799s, 15s}, {1800s, 300s}, {24h, 300s}};
    for (const Case& c : cases) EXPECT_EQ(SyncedDatabase::pullInterval(c.idle), c.interval) << c.idle.count();
}

}  // namespace
}  // namespace tesvar
