// What one company's key holder cannot do to the company's database on the server: change its schema with a
// key that has no right to, call a function the server does not serve, or bring a trigger or view of its own
// in an uploaded file. Each case runs against a real server on 127.0.0.1 with real company files.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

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
#include "dataserver/data_server.h"

namespace tesvar::dataserver::schema_guard {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kNoSchemaRight = "مفتاح هذا الجهاز لا يغيّر مخطط قاعدة المنشأة؛ تُرقّى القاعدة من جهاز مفتاحُه يملك ذلك";
constexpr const char* kSchemaKey = "schema-key-acme-0123456789";
constexpr const char* kDataKey = "data-key-acme-0123456789";

struct Answer {
    int status = 0;
    Json body;
    std::string error() const { return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : ""; }
};

// One company with a key that upgrades its schema and a data key, on a server of its own.
class GuardedServer : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    void TearDown() override {
        if (server) server->stop();
    }
    void start(DataServerConfig config) {
        config.dataFolder = folder.file("data");
        config.keys = {{"acme", keyDigestHex(kSchemaKey)}, {"acme", keyDigestHex(kDataKey), false}};
        config.log = false;
        server = std::make_unique<DataServer>(std::move(config));
        port = server->start("127.0.0.1", 0);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

    Answer post(const std::string& path, const Json& body, const std::string& key) const {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60, 0);
        auto res = client.Post(path.c_str(), httplib::Headers{{"x-api-key", key}, {"x-company", "acme"}}, body.dump(), "application/json");
        if (!res) return {};
        return {res->status, Json::parse(res->body, nullptr, false)};
    }

    testing::TempFolder folder;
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
        bool changesSchema;
    } cases[] = {
        {"acme aaaa", false, false},
        {"acme DIGEST", true, true},
        {"acme DIGEST data", true, false},
        {"acme DIGEST data  # a branch's device", true, false},
        {"acme DIGEST schema", false, false},
        {"acme DIGEST data extra", false, false},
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
        EXPECT_EQ(keys[0].changesSchema, c.changesSchema);
    }
}

// The program's schema upgrade runs from a key with the right; a data key changes no table, index or trigger
// through exec, batch or commit, and what it refuses leaves nothing behind. A "CREATE TABLE IF NOT EXISTS" of a
// table the company already holds (code making sure of its table on every run) passes over as done.
TEST_F(GuardedServer, OnlyAKeyWithTheRightChangesTheSchema) {
    ServerDatabase owner(url(), kSchemaKey, "acme");
    ensureSchema(owner);
    owner.execute("CREATE TABLE IF NOT EXISTS run_meta (k TEXT PRIMARY KEY, v TEXT)");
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
        {"/api/batch", {"INSERT INTO run_meta VALUES ('a', '1')", "DROP TABLE run_meta"}},
        {"/api/batch", {"INSERT INTO run_meta VALUES ('a', '1')", "CREATE UNIQUE INDEX IF NOT EXISTS ix_evil ON run_meta (v)"}},
        {"/api/batch", {"INSERT INTO run_meta VALUES ('a', '1')", "DROP TRIGGER tg_lt_line_replace"}},
        {"/api/commit", {"INSERT INTO run_meta VALUES ('a', '1')", "DROP TABLE run_meta"}},
        {"/api/commit", {"ALTER TABLE run_meta RENAME TO run_gone"}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.path) + " " + *r.sqls.begin());
        const Answer a = post(r.path, bodyFor(r.path, r.sqls), kDataKey);
        EXPECT_EQ(a.status, 403);
        EXPECT_EQ(a.error(), kNoSchemaRight);
    }
    // A part of a batch group is refused before it is staged; a change the text does not show at once (an
    // EXPLAIN prepares the statement it explains) meets the authorizer.
    {
        httplib::Client client("127.0.0.1", port);
        auto res = client.Post("/api/batch",
                               httplib::Headers{{"x-api-key", kDataKey}, {"x-company", "acme"}, {"x-batch-id", "g1"}, {"x-batch-part", "1/2"}},
                               bodyFor("/api/batch", {"CREATE INDEX ix_evil ON run_meta (v)"}).dump(), "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403);
    }
    EXPECT_EQ(post("/api/exec", one("EXPLAIN CREATE TABLE evil (x)"), kDataKey).status, 422);
    EXPECT_EQ(queryInt(owner, "SELECT COUNT(*) FROM sqlite_master"), objects) << "no table, index or trigger came or went";
    EXPECT_EQ(queryInt(owner, "SELECT COUNT(*) FROM run_meta"), 0) << "nothing of a refused request is applied";

    ServerDatabase device(url(), kDataKey, "acme");
    // What the file already holds is created as done, beside the rows of the same request.
    EXPECT_EQ(device.execute("CREATE TABLE IF NOT EXISTS run_meta (k TEXT PRIMARY KEY, v TEXT)"), 0);
    device.batch({{schema::kCrmTaskKeyIndexSql},
                  {"INSERT INTO run_meta VALUES ('b', '2')"}});
    EXPECT_EQ(post("/api/commit", bodyFor("/api/commit", {"CREATE TABLE IF NOT EXISTS run_meta (k TEXT PRIMARY KEY, v TEXT)",
                                                         "INSERT INTO run_meta VALUES ('c', '3')"}),
                   kDataKey).status,
              200);
    EXPECT_EQ(queryInt(device, "SELECT COUNT(*) FROM run_meta"), 2);
    // A company already at the program's schema opens from a data key: its schema step only reads.
    EXPECT_NO_THROW(ensureSchema(device));
    EXPECT_EQ(queryInt(owner, "SELECT COUNT(*) FROM sqlite_master"), objects);
    // The key with the right still changes the schema. An EXPLAIN of a schema statement changes nothing and
    // leaves no transaction open on the company's connection: the writes after it are kept for every device.
    EXPECT_EQ(post("/api/exec", one("EXPLAIN CREATE TABLE evil (x)"), kSchemaKey).status, 200);
    owner.execute("INSERT INTO run_meta VALUES ('d', '4')");
    EXPECT_EQ(queryInt(device, "SELECT COUNT(*) FROM run_meta"), 3);
    owner.execute("ALTER TABLE run_meta ADD COLUMN note TEXT");
    owner.execute("DROP TABLE run_meta");
    EXPECT_EQ(queryInt(owner, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'run_meta'"), 0);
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

// A restored or seeded file brings no trigger or view the program does not define: a trigger that makes every
// insert fail is dropped, a view too, and one of the program's triggers given another text is made again from
// the program's text, before any device writes to the file.
TEST_F(GuardedServer, AnUploadedFileKeepsOnlyTheProgramsTriggers) {
    const std::string own = "tg_lt_line_insert";
    const std::vector<SqlStatement> hostile = {
        {"CREATE TRIGGER evil BEFORE INSERT ON partners BEGIN SELECT RAISE(ABORT, 'broken for every device'); END"},
        {"CREATE VIEW partner_names AS SELECT name FROM partners"},
        {"DROP TRIGGER " + own},
        {"CREATE TRIGGER " + own + " AFTER INSERT ON journal_lines BEGIN SELECT RAISE(ABORT, 'no journal'); END"},
    };
    const Bytes upload = programFile(folder.file("upload.db"), hostile);
    std::string ownText;
    {
        LocalDatabase reference(folder.file("reference.db"));
        reference.open();
        ensureSchema(reference);
        ownText = queryScalar(reference, "SELECT sql FROM sqlite_master WHERE name = ?", {own})->toText();
        reference.close();
    }
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "seed");
        ServerDatabase db(url(), kSchemaKey, "acme");
        if (restore) db.uploadRestore(upload);
        else db.uploadSeed(upload);
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('evil', 'partner_names')"), 0);
        EXPECT_EQ(queryScalar(db, "SELECT sql FROM sqlite_master WHERE name = ?", {own})->toText(), ownText);
        EXPECT_GE(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'tg\\_%' ESCAPE '\\'"), 20)
            << "the program's own triggers stay";
        ServerDatabase device(url(), kDataKey, "acme");
        EXPECT_EQ(device.execute("INSERT INTO partners (code, name, mobile) VALUES ('121002', 'مؤسسة النور', '0557654321')") > 0, true);
        EXPECT_EQ(queryInt(device, "SELECT COUNT(*) FROM partners WHERE code = '121002'"), 1);
    }
}

}  // namespace
}  // namespace tesvar::dataserver::schema_guard
