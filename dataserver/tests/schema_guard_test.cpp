// What one company's key holder cannot do to the company's database on the server: change its schema beyond
// its key's right (none for a data key, the program's own statements for any other), call a function or a
// pragma the server does not serve, or bring a trigger or view of its own in an uploaded file. Each case runs against a real server on 127.0.0.1 with real company files.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/tests/schema_test_support.h"
#include "dataserver/data_server.h"

namespace tesvar::dataserver::schema_guard {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kNoSchemaRight = "مفتاح هذا الجهاز لا يغيّر مخطط قاعدة المنشأة؛ تُرقّى القاعدة من جهاز مفتاحُه يملك ذلك";
constexpr const char* kNotProgramSchema = "لا يقبل الخادم تغييراً في مخطط قاعدة المنشأة إلا ما يرسله البرنامج نفسه عند ترقيتها";
constexpr const char* kSchemaKey = "schema-key-acme-0123456789";
constexpr const char* kDataKey = "data-key-acme-0123456789";
constexpr const char* kAnyKey = "any-key-acme-0123456789";

struct Answer {
    int status = 0;
    Json body;
    std::string error() const { return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : ""; }
};

// One company with a key of the program's right (a line without a mark: it upgrades the schema) and a data key,
// on a server of its own.
class GuardedServer : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    void TearDown() override {
        if (server) server->stop();
    }
    void start(DataServerConfig config) {
        config.dataFolder = folder.file(dataName);
        config.keys = {{"acme", keyDigestHex(kSchemaKey)}, {"acme", keyDigestHex(kDataKey), SchemaRight::none},
                       {"acme", keyDigestHex(kAnyKey), SchemaRight::any}};
        config.log = false;
        server = std::make_unique<DataServer>(std::move(config));
        port = server->start("127.0.0.1", 0);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

    Answer post(const std::string& path, const Json& body, const std::string& key, httplib::Headers more = {}) const {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60, 0);
        more.emplace("x-api-key", key);
        more.emplace("x-company", "acme");
        auto res = client.Post(path.c_str(), more, body.dump(), "application/json");
        if (!res) return {};
        return {res->status, Json::parse(res->body, nullptr, false)};
    }

    testing::TempFolder folder;
    std::string dataName = "data";
    std::unique_ptr<DataServer> server;
    int port = 0;
};

Json one(const std::string& sql) { return Json({{"sql", sql}, {"args", Json::array()}}); }

// The body of a path carrying these statements.
Json bodyFor(const std::string& path, std::initializer_list<std::string> sqls) {
    Json list = Json::array();
    for (const std::string& sql : sqls) list.push_back(one(sql));
    if (path == "/api/batch") return Json({{"ops", list}});
    if (path == "/api/commit") return Json({{"steps", list}});
    return list.at(0);
}

TEST(AccessKeys, ADataKeyIsMarkedOnItsLineAndNothingElseIsTaken) {
    testing::TempFolder folder;
    const std::string digest(64, 'a');
    const struct {
        const char* line;
        bool valid;
        SchemaRight schema;
    } cases[] = {
        {"acme aaaa", false, SchemaRight::none},
        {"acme DIGEST", true, SchemaRight::program},
        {"acme DIGEST data", true, SchemaRight::none},
        {"acme DIGEST data  # a branch's device", true, SchemaRight::none},
        {"acme DIGEST schema", false, SchemaRight::none},
        {"acme DIGEST any", false, SchemaRight::none},
        {"acme DIGEST data extra", false, SchemaRight::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        if (const auto at = line.find("DIGEST"); at != std::string::npos) line.replace(at, 6, digest);
        std::ofstream(folder.file("keys")) << "# keys\n" << line << "\n";
        if (!c.valid) {
            EXPECT_THROW(loadAccessKeys(folder.file("keys")), std::runtime_error);
            continue;
        }
        const auto keys = loadAccessKeys(folder.file("keys"));
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].company, "acme");
        EXPECT_EQ(keys[0].digestHex, digest);
        EXPECT_EQ(keys[0].schema, c.schema);
    }
}

// A data key changes no table, index or trigger through exec, batch or commit, and what it refuses leaves nothing
// behind. A "CREATE … IF NOT EXISTS" of what the company already holds (code making sure of its table on every
// run) passes over as done.
TEST_F(GuardedServer, OnlyAKeyWithTheRightChangesTheSchema) {
    ServerDatabase owner(url(), kSchemaKey, "acme");
    ensureSchema(owner);
    const std::int64_t objects = queryInt(owner, "SELECT COUNT(*) FROM sqlite_master");

    const struct {
        const char* path;
        std::initializer_list<std::string> sqls;
    } refused[] = {
        {"/api/exec", {"CREATE TABLE evil (x)"}},
        {"/api/exec", {"CREATE TABLE IF NOT EXISTS evil (x)"}},
        {"/api/exec", {"/* hidden */ ALTER TABLE partners ADD COLUMN evil TEXT"}},
        {"/api/exec", {"DROP INDEX IF EXISTS ux_crm_tasks_key"}},
        {"/api/exec", {"CREATE INDEX IF NOT EXISTS main.ix_evil ON partners (name)"}},
        // The program's own statement, from a key without the right.
        {"/api/exec", {"DROP INDEX IF EXISTS ix_jl_acc_journal"}},
        {"/api/batch", {"INSERT INTO settings VALUES ('guard.a', '1')", "DROP TABLE crm_tasks"}},
        {"/api/batch", {"INSERT INTO settings VALUES ('guard.a', '1')", "CREATE UNIQUE INDEX IF NOT EXISTS ix_evil ON settings (v)"}},
        {"/api/batch", {"INSERT INTO settings VALUES ('guard.a', '1')", "DROP TRIGGER tg_lt_line_replace"}},
        {"/api/commit", {"INSERT INTO settings VALUES ('guard.a', '1')", "DROP TABLE crm_tasks"}},
        {"/api/commit", {"ALTER TABLE settings RENAME TO settings_gone"}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.path) + " " + *r.sqls.begin());
        const Answer a = post(r.path, bodyFor(r.path, r.sqls), kDataKey);
        EXPECT_EQ(a.status, 403);
        EXPECT_EQ(a.error(), kNoSchemaRight);
    }
    // A part of a batch group is refused before it is staged; a change the text does not show at once (an
    // EXPLAIN prepares the statement it explains) meets the authorizer.
    EXPECT_EQ(post("/api/batch", bodyFor("/api/batch", {"CREATE INDEX ix_evil ON settings (v)"}), kDataKey,
                   {{"x-batch-id", "g1"}, {"x-batch-part", "1/2"}}).status,
              403);
    EXPECT_EQ(post("/api/exec", one("EXPLAIN CREATE TABLE evil (x)"), kDataKey).status, 422);
    EXPECT_EQ(queryInt(owner, "SELECT COUNT(*) FROM sqlite_master"), objects) << "no table, index or trigger came or went";
    EXPECT_EQ(queryInt(owner, "SELECT COUNT(*) FROM settings WHERE k LIKE 'guard.%'"), 0) << "nothing of a refused request is applied";

    ServerDatabase device(url(), kDataKey, "acme");
    // What the file already holds is created as done, beside the rows of the same request.
    EXPECT_EQ(device.execute("CREATE TABLE IF NOT EXISTS settings (k TEXT PRIMARY KEY, v TEXT)"), 0);
    device.batch({{schema::kCrmTaskKeyIndexSql},
                  {"INSERT INTO settings VALUES ('guard.b', '2')"}});
    EXPECT_EQ(post("/api/commit", bodyFor("/api/commit", {"CREATE TABLE IF NOT EXISTS settings (k TEXT PRIMARY KEY, v TEXT)",
                                                         "INSERT INTO settings VALUES ('guard.c', '3')"}),
                   kDataKey).status,
              200);
    EXPECT_EQ(queryInt(device, "SELECT COUNT(*) FROM settings WHERE k LIKE 'guard.%'"), 2);
    // A company already at the program's schema opens from a data key: its schema step only reads.
    EXPECT_NO_THROW(ensureSchema(device));
    EXPECT_EQ(queryInt(owner, "SELECT COUNT(*) FROM sqlite_master"), objects);
    // An EXPLAIN of a schema statement that the key may prepare changes nothing and leaves no transaction open on
    // the company's connection: the writes after it are kept for every device.
    EXPECT_EQ(post("/api/exec", one("EXPLAIN CREATE TABLE evil (x)"), kAnyKey).status, 200);
    owner.execute("INSERT INTO settings VALUES ('guard.d', '4')");
    EXPECT_EQ(queryInt(device, "SELECT COUNT(*) FROM settings WHERE k LIKE 'guard.%'"), 3);
    EXPECT_EQ(queryInt(owner, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'evil'"), 0);
}

// A key of the program's right (every line of a keys file without "data") sends only the program's own schema
// statements: another table, index, trigger, column or drop is refused through exec, every part of a batch
// group and commit before anything of the request runs; the program's own statement passes in any spacing.
TEST_F(GuardedServer, AKeyOfTheProgramsRightSendsOnlyTheProgramsSchema) {
    ServerDatabase owner(url(), kSchemaKey, "acme");
    ensureSchema(owner);
    owner.execute("INSERT INTO partners (code, name, mobile) VALUES ('121001', 'مؤسسة الريان', '0551234567')");
    const std::string objects = testing::dumpSchemaAndMeta(owner);

    const char* paths[] = {"/api/exec", "/api/batch", "/api/commit"};
    const char* refused[] = {
        "CREATE TABLE evil (x)",
        "CREATE TABLE IF NOT EXISTS evil (x)",
        "CREATE VIRTUAL TABLE IF NOT EXISTS evil USING fts5(a)",
        "CREATE INDEX IF NOT EXISTS ix_evil ON partners (mobile)",
        // The name of an index the program drops, or a column it adds, with another text.
        "CREATE INDEX IF NOT EXISTS ix_jl_acc_journal ON partners (name, code, mobile)",
        "ALTER TABLE partners ADD COLUMN evil TEXT",
        "ALTER TABLE items ADD COLUMN description TEXT NOT NULL DEFAULT 'x'",
        // A comment that would take the end of the program's statement with it.
        "ALTER TABLE items ADD COLUMN description -- TEXT",
        "ALTER TABLE partners RENAME TO gone",
        "DROP TABLE partners",
        "DROP INDEX IF EXISTS ix_partners_name",
        "DROP TRIGGER IF EXISTS tg_lt_line_insert",
    };
    for (const char* path : paths) {
        for (const char* sql : refused) {
            SCOPED_TRACE(std::string(path) + " " + sql);
            const std::initializer_list<std::string> sqls = {"INSERT INTO settings VALUES ('guard.a', '1')", sql};
            const Answer a = post(path, path == std::string("/api/exec") ? one(sql) : bodyFor(path, sqls), kSchemaKey);
            EXPECT_EQ(a.status, 403);
            EXPECT_EQ(a.error(), kNotProgramSchema);
        }
    }
    // The last part of a batch group: the parts before it were staged, the group is applied not at all.
    EXPECT_EQ(post("/api/batch", bodyFor("/api/batch", {"INSERT INTO settings VALUES ('guard.b', '1')"}), kSchemaKey,
                   {{"x-batch-id", "g1"}, {"x-batch-part", "1/2"}}).status,
              200);
    EXPECT_EQ(post("/api/batch", bodyFor("/api/batch", {"DROP TABLE partners"}), kSchemaKey, {{"x-batch-id", "g1"}, {"x-batch-part", "2/2"}})
                  .status,
              403);
    // A trigger calling load_extension is no trigger of the program's: it is never made, whatever the key.
    const std::string evilTrigger = "CREATE TRIGGER evil AFTER INSERT ON partners BEGIN SELECT load_extension('/tmp/x.so'); END";
    for (const char* key : {kSchemaKey, kAnyKey}) EXPECT_NE(post("/api/exec", one(evilTrigger), key).status, 200);
    EXPECT_EQ(testing::dumpSchemaAndMeta(owner), objects) << "no table, index, trigger or column came or went";
    EXPECT_EQ(queryInt(owner, "SELECT COUNT(*) FROM settings WHERE k LIKE 'guard.%'"), 0) << "nothing of a refused request is applied";

    // The program's own statements, in other spacing and with a comment, reach the file: a column it has already
    // is refused by SQLite itself, an index the upgrade drops is dropped.
    const Answer again = post("/api/exec", one("ALTER  TABLE items\n ADD COLUMN /* again */ description TEXT ;"), kSchemaKey);
    EXPECT_EQ(again.status, 422);
    EXPECT_NE(again.error().find("duplicate column"), std::string::npos) << again.error();
    owner.execute(schema::kPartnersByNameIndexSql);
    EXPECT_EQ(post("/api/exec", one("DROP INDEX IF EXISTS ix_jl_acc_journal"), kSchemaKey).status, 200);
    EXPECT_NO_THROW(owner.execute("INSERT INTO partners (code, name, mobile) VALUES ('121002', 'مؤسسة النور', '0557654321')"));
}

// An older company file seeded on the server is upgraded through it by the program's own statements from a key
// of the program's right: it ends with the tables, columns, indexes and triggers of a new file, its modules'
// steps included, as the same file upgraded on this computer does.
TEST_F(GuardedServer, AnOlderCompanyFileIsUpgradedThroughTheServer) {
    LocalDatabase fresh(folder.file("fresh.db"), {.separateConnection = true});
    fresh.open();
    ensureSchema(fresh);
    const std::vector<std::string> tables = [&] {
        std::vector<std::string> out;
        for (const Row& r : fresh.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                        "AND sql NOT LIKE 'CREATE VIRTUAL%' AND name NOT LIKE 'search\\_%' ESCAPE '\\'"))
            out.push_back(r.text("name"));
        return out;
    }();
    const auto objects = [](DataGateway& db) {
        std::set<std::string> out;
        for (const Row& r : db.query("SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE '\\_%' ESCAPE '\\' "
                                     "AND name NOT LIKE 'sqlite%'"))
            out.insert(r.values().at(0).toText());
        return out;
    };
    for (const int version : {1}) {
        SCOPED_TRACE("from version " + std::to_string(version));
        server->stop();
        dataName = "data" + std::to_string(version);
        start({});
        const std::string path = folder.file("old" + std::to_string(version) + ".db");
        {
            LocalDatabase old(path, {.separateConnection = true});
            old.open();
            testing::createOldCoreFile(old, version);
            // Modules of their first version: their upgrade steps run too.
            ensureHotelSchema(old);
            ensureClinicSchema(old);
            old.execute("UPDATE app_meta SET v = '1' WHERE k IN ('hotel_schema_version', 'clinic_schema_version')");
            old.close();
        }
        std::ifstream in(path, std::ios::binary);
        ServerDatabase db(url(), kSchemaKey, "acme");
        db.uploadSeed(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        int upgrades = 0;
        ensureSchema(db, [&] { ++upgrades; });
        EXPECT_EQ(upgrades, 1);
        EXPECT_EQ(readSchemaVersions(db), (SchemaVersions{kCoreSchemaVersion, kHotelSchemaVersion, kClinicSchemaVersion}));
        EXPECT_EQ(testing::columnSets(db, tables), testing::columnSets(fresh, tables));
        // Named one by one, so that a missing or extra object says which.
        const std::set<std::string> upgraded = objects(db), made = objects(fresh);
        std::set<std::string> missing, extra;
        std::set_difference(made.begin(), made.end(), upgraded.begin(), upgraded.end(), std::inserter(missing, missing.end()));
        std::set_difference(upgraded.begin(), upgraded.end(), made.begin(), made.end(), std::inserter(extra, extra.end()));
        EXPECT_EQ(missing, std::set<std::string>{});
        EXPECT_EQ(extra, std::set<std::string>{});
    }
}

// A function is served only when the program's SQL or SQLite's plain core needs it (or the server's own setup
// added it); every other one is refused before the statement runs.
TEST_F(GuardedServer, OnlyTheFunctionsTheProgramUsesAreServed) {
    server->stop();
    DataServerConfig config;
    config.onConnect = [](sqlite3* db) {
        sqlite3_create_function(db, "twice", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                [](sqlite3_context* c, int, sqlite3_value** v) { sqlite3_result_int64(c, 2 * sqlite3_value_int64(v[0])); },
                                nullptr, nullptr);
    };
    start(std::move(config));
    ServerDatabase db(url(), kSchemaKey, "acme");
    ensureSchema(db);
    db.execute("INSERT INTO partners (code, name, mobile) VALUES ('121001', 'مؤسسة الريان', '0551234567')");

    const char* refused[] = {
        "SELECT sqlite_compileoption_get(0)",
        "SELECT sqlite_compileoption_used('ENABLE_FTS5')",
        "SELECT fts5_source_id()",
        "SELECT fts3_tokenizer('simple')",
        "SELECT load_extension('/tmp/x.so')",
        "SELECT COUNT(*) FROM partners WHERE name = readfile('/etc/passwd')",
        "SELECT sqlite_offset(name) FROM partners",
    };
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        const Answer a = post("/api/select", one(sql), kSchemaKey);
        EXPECT_EQ(a.status, 422);
        EXPECT_FALSE(a.error().empty());
    }
    EXPECT_EQ(post("/api/exec", one("UPDATE partners SET name = sqlite_source_id()"), kSchemaKey).status, 422);
    EXPECT_EQ(queryScalar(db, "SELECT name FROM partners")->toText(), "مؤسسة الريان");

    // The functions the program's own queries call, and one the server's setup added.
    const struct {
        const char* sql;
        const char* expected;
    } served[] = {
        {"SELECT printf('%05.2f', ROUND(SUM(2.5) * 4, 2)) FROM partners", "10.00"},
        {"SELECT COALESCE(NULLIF(TRIM('  '), ''), IFNULL(NULL, 'x'))", "x"},
        {"SELECT strftime('%Y', date('2024-02-28', '+1 day')) || '-' || CAST(julianday('2024-01-02') - julianday('2024-01-01') AS INTEGER)",
         "2024-1"},
        {"SELECT group_concat(upper(substr(code, 1, 3)), ',') FROM partners", "121"},
        {"SELECT instr(name, 'الريان') > 0 AND length(mobile) = 10 AND typeof(id) = 'integer' FROM partners", "1"},
        {"SELECT row_number() OVER (ORDER BY id) FROM partners", "1"},
        {"SELECT json_extract(json_object('a', 5), '$.a') + abs(-1) + MAX(1, 2) + MIN(3, 4)", "11"},
        {"SELECT replace(ltrim('00123', '0'), '3', '4') || hex('A') || char(66) || lower('C')", "124" "41" "Bc"},
        {"SELECT COUNT(*) FROM partners WHERE name LIKE '%الريان%'", "1"},
        {"SELECT twice(21)", "42"},
    };
    for (const auto& s : served) {
        SCOPED_TRACE(s.sql);
        const auto v = queryScalar(db, s.sql);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->toText(), s.expected);
    }
}

// No pragma that weakens the file is served, to any key, through a statement or the pragma's table form: the
// file keeps its foreign keys, its journal, its checks and its schema guard for every device.
TEST_F(GuardedServer, NoPragmaWeakensTheFile) {
    ServerDatabase db(url(), kAnyKey, "acme");
    ensureSchema(db);
    const char* refused[] = {
        "PRAGMA foreign_keys = OFF",
        "PRAGMA main.foreign_keys = false",
        "PRAGMA foreign_keys=0",
        "SELECT * FROM pragma_foreign_keys(0)",
        "PRAGMA defer_foreign_keys = ON",
        "PRAGMA ignore_check_constraints = ON",
        "PRAGMA journal_mode = OFF",
        "SELECT * FROM pragma_journal_mode('off')",
        "PRAGMA synchronous = OFF",
        "PRAGMA locking_mode = EXCLUSIVE",
        "PRAGMA writable_schema = ON",
        "PRAGMA trusted_schema = ON",
        "PRAGMA legacy_alter_table = ON",
        "PRAGMA cell_size_check = OFF",
        "PRAGMA secure_delete = OFF",
        "PRAGMA recursive_triggers = ON",
        "PRAGMA query_only = ON",
        "PRAGMA schema_version = 1",
        "PRAGMA user_version = 7",
        "PRAGMA wal_autocheckpoint = 0",
        "PRAGMA max_page_count = 1",
    };
    for (const char* path : {"/api/exec", "/api/select"}) {
        for (const char* sql : refused) {
            SCOPED_TRACE(std::string(path) + " " + sql);
            const Answer a = post(path, one(sql), kAnyKey);
            EXPECT_EQ(a.status, 422);
            EXPECT_FALSE(a.error().empty());
        }
    }
    EXPECT_EQ(queryInt(db, "PRAGMA foreign_keys"), 1);
    db.execute("INSERT INTO partners (code, name, mobile) VALUES ('121001', 'مؤسسة الريان', '0551234567')");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM partners"), 1);
}

// A company file as a device would upload it: the program's whole schema, with what the test adds.
Bytes programFile(const std::string& path, const std::vector<SqlStatement>& extra) {
    {
        LocalDatabase file(path);
        file.open();
        ensureSchema(file);
        file.batch(extra);
        file.close();
    }
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The message of a refused step.
std::string refusal(const std::function<void()>& step) {
    try {
        step();
    } catch (const DbException& e) {
        return e.message();
    }
    return "no refusal";
}

// A restored or seeded file holds only what the program's own schema makes, or it is refused whole: a
// trigger that makes every insert fail, a view, one of the program's triggers given another text, a table or
// an index of its own. Before, the triggers and views were dropped and a foreign table and index were kept.
TEST_F(GuardedServer, AnUploadedFileHoldingWhatTheProgramDoesNotMakeIsRefusedWhole) {
    const std::string own = "tg_lt_line_insert";
    const struct {
        const char* name;
        std::vector<SqlStatement> change;
        const char* found;
    } cases[] = {
        {"a trigger failing every insert",
         {{"CREATE TRIGGER evil BEFORE INSERT ON partners BEGIN SELECT RAISE(ABORT, 'broken for every device'); END"}},
         "مشغّل evil"},
        {"a view", {{"CREATE VIEW partner_names AS SELECT name FROM partners"}}, "عرض partner_names"},
        {"a program trigger with another text",
         {{"DROP TRIGGER " + own},
          {"CREATE TRIGGER " + own + " AFTER INSERT ON journal_lines BEGIN SELECT RAISE(ABORT, 'no journal'); END"}},
         "مشغّل tg_lt_line_insert"},
        {"a foreign table", {{"CREATE TABLE side_notes (id INTEGER PRIMARY KEY, t TEXT)"}}, "جدول side_notes"},
        {"a foreign index", {{"CREATE INDEX ix_partner_secret ON partners(mobile, name)"}}, "فهرس ix_partner_secret"},
    };
    ServerDatabase db(url(), kSchemaKey, "acme");
    const auto schemaNow = [&] {
        std::string out;
        for (const Row& r : db.query("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"))
            out += r.text("type") + " " + r.text("name") + " " + r.text("sql") + "\n";
        return out;
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes upload = programFile(folder.file("upload" + std::to_string(round++) + ".db"), c.change);
        const std::string expected = std::string("القاعدة المرفوعة تحمل ما لا يصنعه تسفار: ") + c.found + " — رُفضت كاملةً ولم يتغيّر شيء";
        // Seeding the still empty company.
        EXPECT_EQ(refusal([&] { db.uploadSeed(upload); }), expected);
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name NOT LIKE '\\_%' ESCAPE '\\'"), 0)
            << "nothing was seeded";
    }
    // Restoring over a company that holds a partner.
    db.uploadSeed(programFile(folder.file("genuine.db"), {}));
    db.execute("INSERT INTO partners (code, name, mobile) VALUES ('121001', 'مؤسسة الريان', '0551234567')");
    const std::string before = schemaNow();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("restore: ") + c.name);
        const Bytes upload = programFile(folder.file("upload" + std::to_string(round++) + ".db"), c.change);
        EXPECT_NE(refusal([&] { db.uploadRestore(upload); }), "no refusal");
        EXPECT_EQ(schemaNow(), before);
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM partners WHERE code = '121001'"), 1);
    }
    // A genuine file restores, and a device writes to it.
    db.uploadRestore(programFile(folder.file("again.db"), {}));
    ServerDatabase device(url(), kDataKey, "acme");
    EXPECT_GT(device.execute("INSERT INTO partners (code, name, mobile) VALUES ('121002', 'مؤسسة النور', '0557654321')"), 0);
    EXPECT_EQ(queryInt(device, "SELECT COUNT(*) FROM partners WHERE code = '121002'"), 1);
}

}  // namespace
}  // namespace tesvar::dataserver::schema_guard
