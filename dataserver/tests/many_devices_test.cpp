// Several devices on one company through the real data server on loopback, behind a proxy that can cut the
// link: a device copy made by an earlier version that captured the text index's own tables, a start after a
// run without the server, the loser of a race on a unique row, and numbers drawn by devices working apart.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <tuple>
#include <set>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/document_numbering.h"
#include "database/schema/schema.h"
#include "database/schema/text_indexes.h"
#include "database/sync/device_copy.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/data_server.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/test_server.h"
#include "dataserver/testing/program_schema_company.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FaultProxy;
using testing::TestDataServer;
using Action = FaultProxy::Action;

constexpr const char* kManyDevicesA = "AAAA1111AAAA1111AA1A";
constexpr const char* kManyDevicesB = "BBBB2222BBBB2222BB2B";

class ManyDevicesTest : public ::testing::Test {
protected:
    TestDataServer server;
    FaultProxy proxy{server.port()};
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    testing::ManualClock time;
    testing::TempFolder folder;
    int pauses = 0;  // every wait the gateways asked for

    void SetUp() override {
        testing::startWithProgramSchema(server);
        ensureSchema(direct);
        direct.batch({{"INSERT INTO partners (id, code, name, kind) VALUES (7, 'C7', 'مؤسسة النور', 'customer')"},
                      {"INSERT INTO items (id, code, name) VALUES (1, 'A1', 'سكر')"},
                      {"CREATE TABLE IF NOT EXISTS dispenses (id INTEGER PRIMARY KEY, order_ref TEXT NOT NULL UNIQUE)"}});
    }

    // `keepsUnsettled`: with a pending file, as the program runs it, so a write no resend settled is kept.
    std::unique_ptr<SyncedDatabase> device(const std::string& code, bool keepsUnsettled = false) {
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        const fs::path where = folder.path() / code;
        if (keepsUnsettled) options.pendingFile = (where / "pending.json").string();
        options.branchFolder = [where] { return where; };
        options.copyPullWait = 1min;
        options.pause = [this](std::chrono::milliseconds d) {
            ++pauses;
            time.advance(d);
        };
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        return db;
    }
    void cut() {
        proxy.rule([](const FaultProxy::Request&, std::size_t) { return Action::dropBeforeForwarding; });
    }
    void mend() { proxy.rule({}); }
    void goOffline(SyncedDatabase& db) {
        cut();
        try {
            db.execute("UPDATE units SET name = name WHERE id = -1");
        } catch (const OfflineSwitchException&) {
        }
        ASSERT_FALSE(db.online());
    }

    // What an earlier version installed: capture triggers on every keyed table, the text index's own
    // tables (its shadow tables and its list of rows to take in) among them. They are written into the closed
    // file's schema as they stood there: SQLite 3.45 and later refuse to create a trigger on a shadow table.
    static void installOldShadowCapture(const std::string& file) {
        std::vector<std::array<std::string, 2>> triggers;  // name, table; the text follows from them
        std::vector<std::string> texts;
        {
            LocalDatabase copy(file);
            copy.open();
            for (const std::string& table : textIndexOwnTables(copy)) {
                std::vector<std::string> keys;
                for (const Row& c : copy.query("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", {table}))
                    keys.push_back(c.text("name"));
                if (keys.empty()) continue;
                auto key = [&](const char* row) {
                    std::string out = "'[' || ";
                    for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? " || ',' || " : "") + std::string("quote(") + row + "." + keys[i] + ")";
                    return out + " || ']'";
                };
                const std::string into = "INSERT INTO _changes (tbl, pk, op) VALUES ('" + table + "', ";
                for (const auto& [op, when, row] : {std::tuple{"i", "INSERT", "NEW"}, {"u", "UPDATE", "NEW"}, {"d", "DELETE", "OLD"}}) {
                    const std::string name = std::string("_c_") + op + "_" + table;
                    triggers.push_back({name, table});
                    texts.push_back("CREATE TRIGGER " + name + " AFTER " + when + " ON " + table + " BEGIN " + into + key(row) +
                                    ", '" + op + "'); END");
                }
            }
            copy.close();
        }
        ASSERT_FALSE(triggers.empty());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
        std::string sql = "PRAGMA writable_schema = ON; BEGIN;";
        for (std::size_t i = 0; i < triggers.size(); ++i) {
            char* row = sqlite3_mprintf(" INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('trigger', %Q, %Q, 0, %Q);",
                                        triggers[i][0].c_str(), triggers[i][1].c_str(), texts[i].c_str());
            sql += row;
            sqlite3_free(row);
        }
        sql += " PRAGMA schema_version = 4242; COMMIT; PRAGMA writable_schema = OFF;";
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // The capture triggers in a file's schema, read past what a newer SQLite refuses to load.
    static std::int64_t triggersInFile(const std::string& file) {
        sqlite3* db = nullptr;
        std::int64_t n = -1;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
            sqlite3_stmt* count = nullptr;
            if (sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr) == SQLITE_OK &&
                sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '\\_c\\_%' ESCAPE '\\'",
                                   -1, &count, nullptr) == SQLITE_OK &&
                sqlite3_step(count) == SQLITE_ROW)
                n = sqlite3_column_int64(count, 0);
            sqlite3_finalize(count);
        }
        sqlite3_close(db);
        return n;
    }
    static std::int64_t shadowTriggers(DataGateway& copy) {
        std::int64_t n = 0;
        for (const std::string& table : textIndexOwnTables(copy))
            n += queryInt(copy, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ? AND name LIKE '\\_c\\_%' ESCAPE '\\'", {table});
        return n;
    }
    static std::int64_t shadowChanges(DataGateway& copy) {
        if (copy.query("SELECT 1 FROM sqlite_master WHERE name = '_changes'").empty()) return 0;
        std::int64_t n = 0;
        for (const std::string& table : textIndexOwnTables(copy)) n += queryInt(copy, "SELECT COUNT(*) FROM _changes WHERE tbl = ?", {table});
        return n;
    }
};

TEST_F(ManyDevicesTest, NoCaptureOnTheTextIndexTables) {
    auto a = device(kManyDevicesA);
    a->execute("INSERT INTO units (name) VALUES ('online')");
    goOffline(*a);
    LocalDatabase& copy = *a->deviceCopy();
    ASSERT_GE(virtualShadowTables(copy).size(), 15u) << "three text indexes of five tables each";
    EXPECT_EQ(shadowTriggers(copy), 0);
    for (const auto& [table, keys] : keyedTables(copy)) EXPECT_EQ(table.find("search_") == 0 && table.find("_pending") == std::string::npos, false) << table;
    a->execute("INSERT INTO partners (code, name) VALUES ('C8', 'شركة الأفق')");
    catchUpTextIndexes(*a);
    EXPECT_EQ(shadowChanges(copy), 0);
    EXPECT_EQ(queryInt(*a, "SELECT COUNT(*) FROM search_partners WHERE search_partners MATCH 'الأفق'"), 1) << "the index is rebuilt offline";
}

// What an older device uploads of the text indexes' own tables (the list of rows to take in, a shadow
// table) leaves the server's as they are: its index still takes in the invoice it noted, and the rest of
// the upload merges.
TEST_F(ManyDevicesTest, AnUploadLeavesTheServersTextIndexesAlone) {
    const std::int64_t invoice = direct.execute("INSERT INTO invoices (doc_no, kind, doc_date) VALUES ('SRV-9', 'sale', '2026-12-18')");
    ASSERT_EQ(queryInt(direct, "SELECT COUNT(*) FROM search_invoices_pending WHERE invoice_id = ?", {invoice}), 1);
    const std::int64_t data = queryInt(direct, "SELECT COUNT(*) FROM search_invoices_data");
    nlohmann::json changes = nlohmann::json::array();
    changes.push_back({{"t", "search_invoices_pending"}, {"pk", {{"invoice_id", invoice}}}, {"base", {{"invoice_id", invoice}}}, {"row", nullptr}});
    changes.push_back({{"t", "search_invoices_data"}, {"pk", {{"id", 999}}}, {"base", nullptr}, {"row", {{"id", 999}, {"block", "x"}}}});
    changes.push_back({{"t", "units"}, {"pk", {{"id", 99}}}, {"base", nullptr}, {"row", {{"id", 99}, {"name", "uploaded"}}}});
    const nlohmann::json body = {{"device", kManyDevicesB}, {"sync_id", std::string(kManyDevicesB) + "-1"}, {"changes", changes}};
    const nlohmann::json reply = nlohmann::json::parse(direct.postJsonUnslotted("/api/sync", body.dump(), 300s));
    EXPECT_EQ(reply.value("conflicts", -1), 0) << reply.dump();
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units WHERE id = 99"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM search_invoices_pending WHERE invoice_id = ?", {invoice}), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM search_invoices_data"), data);
    catchUpTextIndexes(direct);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM search_invoices WHERE search_invoices MATCH '\"SRV-9\"'"), 1);
}

// A copy whose capture an earlier version installed on the text index's tables, holding an invoice, an
// item and a partner saved offline: it is mended when it opens, its work reaches the server, and it starts.
TEST_F(ManyDevicesTest, AnOldCopyThatCapturedTheTextIndexIsMendedAndReplays) {
    std::string file;
    {
        auto a = device(kManyDevicesA);
        a->execute("INSERT INTO units (name) VALUES ('online')");
        goOffline(*a);
        a->transaction([&] {
            const std::int64_t item = a->execute("INSERT INTO items (code, name) VALUES ('OFF-ITEM', 'صنف بلا اتصال')");
            const std::int64_t partner = a->execute("INSERT INTO partners (code, name) VALUES ('OFF-P', 'عميل بلا اتصال')");
            const std::int64_t invoice = a->execute(
                "INSERT INTO invoices (doc_no, kind, doc_date, partner_id) VALUES ('OFF-INV-1', 'sale', '2026-12-17', ?)", {partner});
            a->execute("INSERT INTO invoice_lines (invoice_id, item_id, qty) VALUES (?, ?, 2)", {invoice, item});
        });
        // What the old triggers recorded of the index's tables. Catching the index up on such a copy, as
        // every start does, never returns: each write to those tables runs their trigger inside the index's
        // own write, over and over, until the stack is gone.
        LocalDatabase& copy = *a->deviceCopy();
        copy.batch({{"INSERT INTO _changes (tbl, pk, op) VALUES ('search_invoices_data', '[10]', 'i')"},
                    {"INSERT INTO _changes (tbl, pk, op) VALUES ('search_invoices_idx', '[0,\"OFF\"]', 'i')"},
                    {"INSERT INTO _changes (tbl, pk, op) VALUES ('search_items_docsize', '[3]', 'u')"}});
        ASSERT_GT(shadowChanges(copy), 0);
        ASSERT_GT(queryInt(copy, "SELECT COUNT(*) FROM search_invoices_pending"), 0) << "the index has work waiting";
        file = copy.path();
        a->close();
    }
    installOldShadowCapture(file);
    ASSERT_GT(triggersInFile(file), 0);
    {
        // A start without the server: the copy is mended as it opens, and the index catches up on it.
        auto offline = device(kManyDevicesA);
        ASSERT_FALSE(offline->online());
        EXPECT_EQ(shadowTriggers(*offline->deviceCopy()), 0);
        catchUpTextIndexes(*offline);
        EXPECT_EQ(queryInt(*offline, "SELECT COUNT(*) FROM search_invoices_pending"), 0);
        EXPECT_EQ(shadowChanges(*offline->deviceCopy()), 0);
        offline->close();
    }
    mend();
    auto again = device(kManyDevicesA);
    LocalDatabase& copy = *again->deviceCopy();
    EXPECT_EQ(shadowTriggers(copy), 0);
    EXPECT_EQ(shadowChanges(copy), 0);
    EXPECT_TRUE(again->online()) << "the work was sent at the start";
    EXPECT_EQ(again->pendingChangeCount(), 0);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM invoices WHERE doc_no = 'OFF-INV-1'"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM items WHERE code = 'OFF-ITEM'"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM partners WHERE code = 'OFF-P'"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id WHERE i.doc_no = 'OFF-INV-1'"), 1);
    // The start goes on: the indexes catch up and find what was saved offline.
    catchUpTextIndexes(*again);
    catchUpTextIndexes(direct);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM search_invoices WHERE search_invoices MATCH '\"OFF-INV\"'"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM search_items WHERE search_items MATCH 'بلا اتصال'"), 1);
    again->execute("INSERT INTO units (name) VALUES ('after')");
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units WHERE name = 'after'"), 1);
}

TEST_F(ManyDevicesTest, AStartAfterARunWithoutTheServerOpensOnline) {
    device(kManyDevicesA)->execute("INSERT INTO units (name) VALUES ('online')");
    struct Case {
        const char* what;
        std::vector<std::string> offlineWrites;
    };
    const std::vector<Case> cases = {
        {"a run that only read", {}},
        {"a run that saved", {"INSERT INTO units (name) VALUES ('offline 1')", "INSERT INTO units (name) VALUES ('offline 2')"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cut();
        {
            auto offline = device(kManyDevicesA);
            ASSERT_FALSE(offline->online());
            EXPECT_GE(queryInt(*offline, "SELECT COUNT(*) FROM units"), 1);
            for (const std::string& sql : c.offlineWrites) offline->execute(sql);
            offline->close();
        }
        mend();
        auto again = device(kManyDevicesA);
        EXPECT_TRUE(again->online());
        EXPECT_FALSE(hasOfflineMarker(*again->deviceCopy()));
        EXPECT_FALSE(fs::exists(*again->branchCopyPath(".base.db")));
        EXPECT_EQ(again->pendingChangeCount(), 0);
        EXPECT_EQ(queryInt(*again->deviceCopy(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '\\_c\\_%' ESCAPE '\\'"), 0)
            << "no capture is left on the copy";
        for (const std::string& sql : c.offlineWrites) {
            const std::string name = sql.substr(sql.find('\'') + 1, sql.rfind('\'') - sql.find('\'') - 1);
            EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units WHERE name = ?", {name}), 1) << name;
        }
        // What it writes now is on the server at once: no other device can take it meanwhile.
        again->execute("INSERT INTO dispenses (order_ref) VALUES (?)", {std::string("R-") + c.what});
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM dispenses WHERE order_ref = ?", {std::string("R-") + c.what}), 1);
        again->close();
    }
}

// Two devices dispense one order at once; the one the server refuses hears why in a sentence, at once: a
// checked save runs once more on fresh data without a pause, and no write is sent again after a pause.
TEST_F(ManyDevicesTest, TheLoserOfARaceReadsASentenceAtOnce) {
    auto a = device(kManyDevicesA);
    auto b = device(kManyDevicesB);
    b->execute("INSERT INTO dispenses (order_ref) VALUES ('ORDER-9')");
    struct Case {
        const char* what;
        std::function<void()> lose;
    };
    const std::vector<Case> cases = {
        {"a checked save whose copy had not seen the winner",
         [&] {
             a->transaction(
                 [&] {
                     ASSERT_EQ(a->query("SELECT name FROM items WHERE id = 1").size(), 1u);
                     a->execute("INSERT INTO dispenses (order_ref) VALUES ('ORDER-9')");
                 },
                 [] {});
         }},
        {"a single write", [&] { a->execute("INSERT INTO dispenses (order_ref) VALUES ('ORDER-9')"); }},
        {"a save sent whole", [&] { a->transaction([&] { a->execute("INSERT INTO dispenses (order_ref) VALUES ('ORDER-9')"); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pauses = 0;
        try {
            c.lose();
            ADD_FAILURE() << "the second dispense was saved";
        } catch (const DbException& e) {
            const std::string text = e.message();
            for (const char* raw : {"422", "{", "UNIQUE", "constraint", "INSERT", "dispenses"})
                EXPECT_EQ(text.find(raw), std::string::npos) << raw << " in: " << text;
            EXPECT_NE(text.find("جهازٌ آخر"), std::string::npos) << text;
        }
        EXPECT_EQ(pauses, 0) << "a refusal is not waited out";
        EXPECT_TRUE(a->online());
    }
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM dispenses WHERE order_ref = 'ORDER-9'"), 1);
}

// Two devices working apart draw journal and payroll-run numbers, with and without their codes in the
// settings and with per-terminal numbering off; after both replay every number is unique.
TEST_F(ManyDevicesTest, NumbersDrawnApartAreUniqueAcrossDevices) {
    direct.batch({{"INSERT OR REPLACE INTO sequences (name, prefix, next_no) VALUES ('journal', 'JV-', 20)"},
                  {"INSERT OR REPLACE INTO sequences (name, prefix, next_no) VALUES ('hr_run', '', 13)"},
                  {"DELETE FROM settings WHERE k = 'sequences.per_terminal'"}});
    auto a = device(kManyDevicesA);
    auto b = device(kManyDevicesB);
    auto draw = [](SyncedDatabase& db, const SettingsMap& settings, const char* kind) {
        db.transaction([&] {
            DocumentNumbering numbering(db, settings);
            const std::string no = numbering.nextDocumentNumber(kind);
            db.execute("INSERT INTO units (name) VALUES (?)", {std::string(kind) + " " + no});
        });
    };
    // Online, both draw from the one counter the server checks.
    draw(*a, {}, "journal");
    draw(*b, {}, "journal");
    goOffline(*a);
    goOffline(*b);
    for (SyncedDatabase* db : {a.get(), b.get()}) {
        const std::string code = db == a.get() ? kManyDevicesA : kManyDevicesB;
        // The settings carry the code as the program shows it.
        for (const SettingsMap& settings : {SettingsMap{}, SettingsMap{{"device.code", deviceCodeDisplay(code)}}}) {
            for (int i = 0; i < 3; ++i) {
                draw(*db, settings, "journal");
                draw(*db, settings, "hr_run");
            }
        }
    }
    for (SyncedDatabase* db : {a.get(), b.get()})
        EXPECT_EQ(queryInt(*db->deviceCopy(), "SELECT COUNT(*) FROM units WHERE name IN ('journal JV-22', 'hr_run 13')"), 0)
            << "both would have drawn them from the counter they share";
    mend();
    ASSERT_TRUE(a->reconnectAndReplay());
    ASSERT_TRUE(b->reconnectAndReplay());
    EXPECT_EQ(b->lastUploadResult()->second, 0) << "no conflicts";
    draw(*a, {}, "journal");
    draw(*b, {{"device.code", deviceCodeDisplay(kManyDevicesB)}}, "hr_run");
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units WHERE name LIKE 'journal %' OR name LIKE 'hr_run %'"), 2 + 24 + 2);
    const Rows twice = direct.query("SELECT name, COUNT(*) AS n FROM units GROUP BY name HAVING n > 1");
    for (const Row& r : twice) ADD_FAILURE() << r.text("name") << " drawn " << r.text("n") << " times";
    // Each device's numbers carry its code after the kind's prefix.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units WHERE name LIKE 'journal JV-AA1A-%'"), 6);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units WHERE name LIKE 'hr_run BB2B-%'"), 6);
    // Back online, the shared counter the server checks goes on where it stood.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units WHERE name IN ('journal JV-22', 'hr_run 13')"), 2);
}

// Numbering per device switched on after the kind handed out numbers: the first device to count under the
// kind's prefix begins after them, the second counts under its own part, online and after both worked apart,
// and no number of the kind is issued twice.
TEST_F(ManyDevicesTest, PerDeviceNumberingBeginsAfterTheKindsNumbers) {
    direct.batch({{"INSERT OR REPLACE INTO sequences (name, prefix, next_no) VALUES ('sale', 'INV-', 40)"},
                  {"INSERT OR REPLACE INTO settings (k, v) VALUES ('sequences.per_terminal', '1')"}});
    for (int n = 1; n < 40; ++n) direct.execute("INSERT INTO units (name) VALUES (?)", {"sale INV-" + std::to_string(n)});
    auto a = device(kManyDevicesA);
    auto b = device(kManyDevicesB);
    const SettingsMap codeOf[2] = {{{"device.code", deviceCodeDisplay(kManyDevicesA)}}, {{"device.code", deviceCodeDisplay(kManyDevicesB)}}};
    auto draw = [](SyncedDatabase& db, const SettingsMap& settings) {
        return db.transaction([&] {
            DocumentNumbering numbering(db, settings);
            const std::string no = numbering.nextDocumentNumber("sale");
            db.execute("INSERT INTO units (name) VALUES (?)", {"sale " + no});
            return no;
        });
    };
    EXPECT_EQ(draw(*a, codeOf[0]), "INV-40") << "the first device under the kind's prefix goes on after its numbers";
    EXPECT_EQ(draw(*b, codeOf[1]), "INV-BB2B-1");
    EXPECT_EQ(draw(*a, codeOf[0]), "INV-41");
    goOffline(*a);
    goOffline(*b);
    for (int i = 0; i < 3; ++i) {
        draw(*a, codeOf[0]);
        draw(*b, codeOf[1]);
    }
    mend();
    ASSERT_TRUE(a->reconnectAndReplay());
    ASSERT_TRUE(b->reconnectAndReplay());
    EXPECT_EQ(b->lastUploadResult()->second, 0) << "no conflicts";
    EXPECT_EQ(draw(*a, codeOf[0]), "INV-45");
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units WHERE name LIKE 'sale %'"), 39 + 3 + 6 + 1);
    const Rows twice = direct.query("SELECT name, COUNT(*) AS n FROM units GROUP BY name HAVING n > 1");
    for (const Row& r : twice) ADD_FAILURE() << r.text("name") << " drawn " << r.text("n") << " times";
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// What a save made online tells the user when the server refuses this device's key (what to do, not a
// status number), and when the reply of a write went missing after it left (it may stand on the server,
// so the user is not sent to make it again blindly).
TEST_F(ManyDevicesTest, ASaveSaysWhatTheServersAnswerMeans) {
    auto db = device(kManyDevicesA);
    proxy.canned(401, R"({"error":"مفتاح الدخول مفقود أو غير صحيح"})");
    proxy.rule([](const FaultProxy::Request&, std::size_t) { return Action::answerCanned; });
    const std::function<void()> saves[] = {
        [&] { db->execute("INSERT INTO units (name) VALUES ('علبة')"); },
        [&] {
            db->transaction(
                [&] {
                    db->execute("INSERT INTO units (name) VALUES ('كرتون')");
                    db->execute("INSERT INTO units (name) VALUES ('حزمة')");
                },
                [] {});
        },
    };
    for (const auto& save : saves) {
        try {
            save();
            ADD_FAILURE() << "a save with a refused key went through";
        } catch (const DbException& e) {
            EXPECT_EQ(e.message().rfind("وصل الخادمَ وردّ المفتاح (401)", 0), 0u) << e.message();
            EXPECT_NE(e.message().find("انسخ «رابط الاتصال» من جديد"), std::string::npos) << e.message();
        }
        EXPECT_TRUE(db->online()) << "a refused key is no lost link";
    }
    mend();
    // A write that returns its rows, whose reply is lost after the server ran it.
    proxy.rule([](const FaultProxy::Request& r, std::size_t) {
        return r.body.find("RETURNING") != std::string::npos ? Action::dropAfterForwarding : Action::forward;
    });
    try {
        db->query("UPDATE items SET name = 'سكر ناعم' WHERE id = 1 RETURNING id");
        ADD_FAILURE() << "the lost reply was not told";
    } catch (const OfflineSwitchException& e) {
        EXPECT_NE(e.message().find("ربما لم يُحفظ"), std::string::npos) << e.message();
        EXPECT_EQ(e.message().find("فلم يُحفظ"), std::string::npos) << e.message();
    }
    mend();
    EXPECT_EQ(direct.query("SELECT name FROM items WHERE id = 1").front().text("name"), "سكر ناعم") << "it was saved after all";
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A number drawn online whose reply is lost: one lost reply is sent again under its id and the device stays
// online with the number the server drew; when every reply is lost the user is told it may not have been
// saved, and the draw made again on the device copy and the kept one count once at the reconnect. Another
// device drawing meanwhile never gets a number twice.
TEST_F(ManyDevicesTest, ADrawWhoseReplyIsLostCountsOnceOnEveryDevice) {
    direct.execute("INSERT OR REPLACE INTO sequences (name, prefix, next_no) VALUES ('tst', 'T-', 5)");
    const std::string draw = "UPDATE sequences SET next_no = next_no + 1 WHERE name = 'tst' RETURNING next_no - 1 AS no";
    auto nextNo = [&] { return queryInt(direct, "SELECT next_no FROM sequences WHERE name = 'tst'"); };
    auto a = device(kManyDevicesA, true);
    auto b = device(kManyDevicesB);
    auto lost = std::make_shared<int>(0);
    proxy.rule([lost](const FaultProxy::Request& r, std::size_t) {
        if (r.body.find("RETURNING") == std::string::npos || *lost == 0) return Action::forward;
        --*lost;
        return Action::dropAfterForwarding;
    });

    *lost = 1;
    EXPECT_EQ(a->query(draw).front().integer("no"), 5);
    EXPECT_TRUE(a->online()) << "a resend settled it";
    EXPECT_EQ(b->query(draw).front().integer("no"), 6);
    EXPECT_EQ(nextNo(), 7) << "each draw counted once";

    *lost = 1 + SyncedDatabase::kResends;
    try {
        a->query(draw);
        ADD_FAILURE() << "the lost reply was not told";
    } catch (const OfflineSwitchException& e) {
        EXPECT_NE(e.message().find("ربما لم يُحفظ"), std::string::npos) << e.message();
    }
    EXPECT_FALSE(a->online());
    EXPECT_EQ(nextNo(), 8) << "drawn once on the server, whatever the resends";
    a->query(draw);  // the user makes it again, on the copy
    EXPECT_EQ(b->query(draw).front().integer("no"), 8);
    mend();
    ASSERT_TRUE(a->reconnectAndReplay());
    EXPECT_EQ(a->lastUploadResult()->second, 0) << "no conflicts";
    EXPECT_FALSE(fs::exists(folder.path() / kManyDevicesA / "pending.json")) << "the kept draw was settled";
    EXPECT_EQ(a->syncStatus().settledLater.value_or(""), "ما انقطع الاتصال قبل أن يصل ردّه حُفظ على الخادم مرّةً واحدة");
    EXPECT_EQ(nextNo(), 9) << "the kept draw and its repeat are one draw";
    EXPECT_EQ(b->query(draw).front().integer("no"), 9);
}

// The server lost the company's file and began an empty one under its name: the device's offline work is
// not merged into nothing, its copy is not replaced by the empty company, and the bar says the server has
// no such company rather than that a request failed.
TEST_F(ManyDevicesTest, AServerWithoutTheCompanysFileLeavesTheOfflineWorkOnTheDevice) {
    auto db = device(kManyDevicesA);
    goOffline(*db);
    db->execute("INSERT INTO units (name) VALUES ('كيس')");
    const int port = server.port();
    server.server().stop();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(server.companyFile() + suffix);
    dataserver::DataServerConfig config{.uploadsHoldOnlyProgramSchema = false};
    config.dataFolder = server.dataFolder();
    config.keys = {{TestDataServer::kCompany, dataserver::keyDigestHex(TestDataServer::kKey), dataserver::SchemaRight::any}};
    config.log = false;
    auto restarted = std::make_unique<dataserver::DataServer>(std::move(config));
    ASSERT_EQ(restarted->start("127.0.0.1", port), port);
    mend();

    EXPECT_FALSE(db->reconnectAndReplay());
    const SyncStatus s = db->syncStatus();
    EXPECT_FALSE(s.online);
    EXPECT_GT(s.pendingChanges, 0);
    ASSERT_TRUE(s.serverRefusal);
    EXPECT_EQ(s.serverRefusal->rfind("لا يحمل الخادم هذه المنشأة", 0), 0u) << *s.serverRefusal;
    EXPECT_FALSE(s.lastUploadError) << *s.lastUploadError;
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM units WHERE name = 'كيس'"), 1) << "the offline work is still on the device";
    restarted->stop();
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// The key of this company taken off the server while the device is online (a new connection link was
// issued): whichever way a save goes, checked, held back and sent as a group, a lone write or a number drawn,
// it says what to do about the key, as the status bar does, and the gateway stays online.
TEST_F(ManyDevicesTest, ASaveAfterTheKeyWasRevokedSaysTheKeysSentence) {
    auto db = device(kManyDevicesA, true);
    ASSERT_TRUE(db->pullFeed());
    server.server().setKeys({{TestDataServer::kOtherCompany, dataserver::keyDigestHex(TestDataServer::kOtherKey), dataserver::SchemaRight::any}});
    const std::pair<const char*, std::function<void()>> saves[] = {
        {"a checked save",
         [&] {
             db->transaction(
                 [&] {
                     const Rows rows = db->query("SELECT name FROM items WHERE id = 1");
                     db->execute("UPDATE items SET name = ? WHERE id = 1", {rows.front().text("name") + " ناعم"});
                 },
                 [] {});
         }},
        {"a group held back",
         [&] {
             db->transaction([&] {
                 db->execute("INSERT INTO units (name) VALUES ('كرتون')");
                 db->execute("INSERT INTO units (name) VALUES ('حزمة')");
             });
         }},
        {"a lone write", [&] { db->execute("INSERT INTO units (name) VALUES ('علبة')"); }},
        {"a number drawn", [&] { db->query("UPDATE items SET name = 'ملح' WHERE id = 1 RETURNING id"); }},
    };
    for (const auto& [what, save] : saves) {
        try {
            save();
            ADD_FAILURE() << what << " went through with a revoked key";
        } catch (const DbException& e) {
            EXPECT_EQ(e.message().rfind("وصل الخادمَ وردّ المفتاح (401)", 0), 0u) << what << ": " << e.message();
            EXPECT_EQ(e.message().find("الخادم أعاد الحالة"), std::string::npos) << what << ": " << e.message();
        }
        EXPECT_TRUE(db->online()) << what << ": a revoked key is no lost link";
    }
    server.server().setKeys({{TestDataServer::kCompany, dataserver::keyDigestHex(TestDataServer::kKey), dataserver::SchemaRight::any}});
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM units"), 0);
    EXPECT_EQ(direct.query("SELECT name FROM items WHERE id = 1").front().text("name"), "سكر");
}

}  // namespace
}  // namespace tesvar
