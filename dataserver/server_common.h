#pragma once
// What the parts of the data server share: the hardening state of the running request, the refusals a client
// reads, one client statement, the helpers over a company's file and the state the server keeps per company.
// Internal to the server; the endpoints live in the *_routes.cpp files behind the one table in data_server.cpp.

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/gateway/sql_json.h"
#include "dataserver/data_server.h"

namespace tesvar::dataserver {

using Json = nlohmann::ordered_json;

using Clock = std::chrono::steady_clock;

constexpr int kBlockSize = 5000;

// "select_request_id": a write that returns its rows (through select) is recorded by its id as well.
constexpr const char* kCaps[] = {"commit", "batch_group", "request_id", "select_request_id"};

// The time budget of the request running on this thread; none for the server's own work.
struct Budget {
    Clock::time_point deadline;
    const std::function<Clock::time_point()>* clock;
    Clock::time_point started;  // on the real clock: when its statements could start
};

extern thread_local const Budget* tlBudget;

void takeBackPriority();

// Set while a client's statement is prepared: a transaction opened or closed by a client would outlive its
// request on the company's connection.
extern thread_local bool tlClientStatement;

// A CREATE TRIGGER statement in the form two are compared in: blank runs as one blank, "IF NOT EXISTS" and a
// final ";" left out, as SQLite keeps the text of a trigger it made.
std::string triggerForm(std::string_view sql);

// The program's own triggers (the ledger totals, the text indexes, the guard of traced items) by name, each in
// the form compared.
const std::map<std::string, std::string>& ownTriggerStatements();
// The text the program creates its own trigger of that name with; none for any other name.
std::optional<std::string_view> ownTriggerSql(const std::string& name);

// Set while a client's SQL is prepared and run (a select, an exec, the statements of a batch or a commit): the
// schema and the connection's settings are the program's, never a client's to change.
extern thread_local bool tlClientSql;

// The program's own triggers the current client statements create, by name (see clientTriggerNames).
extern thread_local const std::set<std::string>* tlOwnTriggers;

// The table a client's DROP TABLE drops: its triggers (the feed's among them) go with it.
extern thread_local std::string tlDroppedTable;
// Set while the client statements of a key with the right to change the schema are prepared and run.
extern thread_local bool tlSchemaChanges;

class ClientSqlScope {
public:
    explicit ClientSqlScope(const std::set<std::string>* ownTriggers = nullptr, bool schemaChanges = false)
        : before_(tlClientSql), triggersBefore_(tlOwnTriggers), schemaBefore_(tlSchemaChanges) {
        tlClientSql = true;
        tlOwnTriggers = ownTriggers;
        tlSchemaChanges = schemaChanges;
        tlDroppedTable.clear();
    }
    ~ClientSqlScope() {
        tlClientSql = before_;
        tlOwnTriggers = triggersBefore_;
        tlSchemaChanges = schemaBefore_;
    }
    ClientSqlScope(const ClientSqlScope&) = delete;
    ClientSqlScope& operator=(const ClientSqlScope&) = delete;

private:
    bool before_;
    const std::set<std::string>* triggersBefore_;
    bool schemaBefore_;
};

// Counts from its making, which is when the request's statements may start: time spent waiting for a place
// or for the company's turn is not the request's own.
class RequestBudget {
public:
    RequestBudget(std::chrono::milliseconds budget, const std::function<Clock::time_point()>& clock)
        : budget_{clock() + budget, &clock, Clock::now()} {
        tlBudget = &budget_;
    }
    ~RequestBudget() {
        tlBudget = nullptr;
        takeBackPriority();
    }
    RequestBudget(const RequestBudget&) = delete;
    RequestBudget& operator=(const RequestBudget&) = delete;

private:
    Budget budget_;
};

// Opens an uploaded or copied file on a connection of its own, defensively.
struct RawDb {
    sqlite3* db = nullptr;
    RawDb(const std::string& path, bool writable) {
        const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
        const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            std::string m = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close_v2(db);
            db = nullptr;
            throw std::runtime_error(m);
        }
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_busy_timeout(db, 8000);
        exec("PRAGMA cell_size_check = ON");
    }
    ~RawDb() { sqlite3_close_v2(db); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string m = err ? err : "error";
            sqlite3_free(err);
            throw std::runtime_error(m);
        }
    }
    // The first column of every row, as text.
    std::vector<std::optional<std::string>> column(const std::string& sql) {
        std::vector<std::optional<std::string>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            out.push_back(t ? std::optional<std::string>(reinterpret_cast<const char*>(t)) : std::nullopt);
        }
        std::string m = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) throw std::runtime_error(m);
        return out;
    }
};

class HttpError : public std::runtime_error {
public:
    HttpError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const noexcept { return status_; }
    // The request was turned away before anything of it ran: the client may send it again as it is.
    bool notStarted() const noexcept { return notStarted_; }
    static HttpError busy();

private:
    int status_;
    bool notStarted_ = false;
};

constexpr const char* kForeignTrigger = "لا يقبل الخادم مشغّلاً (trigger) ليس من مخطط البرنامج";

// The names of the program's own triggers the statements create. A statement that creates any other trigger
// (or the program's with another text) refuses the whole request before anything of it runs.
std::set<std::string> clientTriggerNames(const std::vector<SqlStatement>& statements);

// A complete reply other than 200 that is not a failure (a commit's conflict verdict).
struct StatusReply {
    int status;
    Json body;
};

// Bytes below 0x20 other than the tab, and DEL.
bool hasControlCharacter(std::string_view s);

bool isSafeIdentifier(std::string_view s);

std::string quoteIdent(std::string_view name);

std::string randomHex(std::size_t bytes);

// Deeply nested JSON is refused before it is parsed.
bool nestingWithin(std::string_view text, int limit);

Json parseBody(const std::string& body);

SqlStatement statementOf(const Json& json);

// Texts of the refusals a client reads in "error".
constexpr const char* kOneStatement = "طلب واحد لعبارة واحدة";

constexpr const char* kBusy = "الخادم مشغول — أعد المحاولة";

constexpr const char* kOverBudget = "تجاوز الطلبُ المهلةَ المسموحة على الخادم";

constexpr const char* kReplyTooLarge = "جواب الاستعلام أكبر من الحدّ المسموح على الخادم";

constexpr const char* kSelectWrites = "طلب القراءة لا يقبل كتابةً لا تُرجع صفوفاً";

constexpr const char* kControlInHeader = "في ترويسة الطلب محرفُ تحكّم";

constexpr const char* kBadRequestId = "معرّف الطلب غير صالح";

// A request id: 16 to 64 letters, digits, "-" or "_" (a client sends 32 hex digits).
bool isValidRequestId(std::string_view id);

std::string lower(std::string text);

std::string upper(std::string text);

// The "error" conflict of a row made offline under an id that another row holds on the server.
constexpr const char* kIdTaken = "رقم هذا السجلّ مستعمل على الخادم لسجلّ آخر — لم يُضَف";

// Only blanks, ";" and comments: what may follow the one statement of a select or exec.
bool onlyBlanksAndComments(const char* p, const char* end);

// The statement is a CREATE [TEMP] TRIGGER, whose body holds statements of its own.
bool startsCreateTrigger(std::string_view sql);

// True when sql holds at most one statement: after the ";" that ends the first one (outside quotes,
// comments and a trigger's body) come only blanks, ";" and comments. Decided from the text alone, so a
// batch can be checked before its first statement runs.
bool holdsOneStatement(std::string_view sql);

// One SELECT statement: a read that changes nothing.
bool isPlainSelect(std::string_view sql);

void bindArgument(sqlite3_stmt* st, int index, const Value& v);

// One statement a client sent to select or exec, prepared on the company's statement connection. Text after
// it other than blanks and comments is refused before anything runs, so no hidden second statement is
// applied or dropped.
class ClientStatement {
public:
    // failed: the start of the message for a failure ("فشل الاستعلام: " or "فشل التنفيذ: ").
    ClientStatement(sqlite3* db, const SqlStatement& s, const char* failed) : db_(db), sql_(s.sql), failed_(failed) {
        const char* tail = nullptr;
        tlClientStatement = true;
        const int rc = sqlite3_prepare_v2(db_, s.sql.data(), static_cast<int>(s.sql.size()), &st_, &tail);
        tlClientStatement = false;
        if (rc != SQLITE_OK) fail(rc);
        if (!st_) return;  // only blanks or comments: nothing to run
        if (!onlyBlanksAndComments(tail, s.sql.data() + s.sql.size())) throw HttpError(422, kOneStatement);
        const int params = sqlite3_bind_parameter_count(st_);
        if (static_cast<int>(s.args.size()) > params)
            throw HttpError(422, failed_ + sql_ + " — the statement has " + std::to_string(params) + " placeholders but " +
                                     std::to_string(s.args.size()) + " arguments were given");
        for (std::size_t i = 0; i < s.args.size(); ++i) bindArgument(st_, static_cast<int>(i + 1), s.args[i]);
    }
    ~ClientStatement() {
        sqlite3_finalize(st_);
        if (savepoint_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK TO client; RELEASE client", nullptr, nullptr, nullptr);
    }
    ClientStatement(const ClientStatement&) = delete;
    ClientStatement& operator=(const ClientStatement&) = delete;

    sqlite3_stmt* get() const { return st_; }
    bool writes() const { return st_ && !sqlite3_stmt_readonly(st_); }

    // A writing statement runs in a savepoint, so one that fails or is refused part way leaves nothing.
    void guardWrites() {
        if (!writes()) return;
        if (sqlite3_exec(db_, "SAVEPOINT client", nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_extended_errcode(db_));
        savepoint_ = true;
    }
    // The statement is done with first (an EXPLAIN still counts as running after its last row): a savepoint
    // that could not be released would stay open on the company's connection, and every later write of every
    // device would go into a transaction that never commits. One that fails is rolled back when this ends.
    void keepWrites() {
        if (!savepoint_) return;
        sqlite3_reset(st_);
        if (sqlite3_exec(db_, "RELEASE client", nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_extended_errcode(db_));
        savepoint_ = false;
    }

    // true: a row is ready; false: done.
    bool step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(rc);
    }

    [[noreturn]] void fail(int rc) {
        if ((rc & 0xff) == SQLITE_INTERRUPT) throw HttpError(503, kOverBudget);
        throw HttpError(422, failed_ + sql_ + " — " + sqlite3_errmsg(db_));
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    const std::string& sql_;
    std::string failed_;
    bool savepoint_ = false;
};

// Room for a large value at once, up to the limit: growing step by step would copy the reply each time.
void reserveFor(std::string& out, std::size_t more, std::size_t limit);

// The JSON text of one column of the current row, appended to out. A value that would carry out past limit
// is refused before its text is made.
void appendColumn(std::string& out, sqlite3_stmt* st, int i, std::size_t limit);

Json rowToJson(const Row& row);

// Equal values as a commit or merge compares them: numbers by value (5 equals 5.0, reals within 1e-9),
// everything else by kind and value.
bool jsonValuesEqual(const Json& a, const Json& b);

bool rowsEqual(const Json& expected, const Json& actual);

std::string messageOf(const std::exception& e);

bool interrupted(const std::exception& e);

// User tables: not SQLite's own, not the server's private "_" tables, and neither a virtual table (a text
// index) nor the tables SQLite keeps for one: those get no feed triggers and take no part in id blocks.
std::vector<std::string> userTables(DataGateway& db);

struct TableInfo {
    std::vector<std::string> columns;
    std::vector<std::string> keys;  // primary key columns in key order
    bool idKeyed = false;           // first column is id INTEGER PRIMARY KEY
};

std::optional<TableInfo> tableInfo(DataGateway& db, const std::string& table);

// The tables whose CREATE statement keeps AUTOINCREMENT (their ids run on in sqlite_sequence), by name as
// the schema holds it; one read of the schema, where asking it table by table read it whole for each.
std::set<std::string> autoincrementTables(DataGateway& db);

bool feedTable(const std::string& name);

void ensureServerTables(DataGateway& db);

std::string feedEpoch(DataGateway& db);

// The feed keeps a changed row's key values in typed columns k1..k4: triggers may not call functions such as
// json_object() while the schema is not trusted.
constexpr std::size_t kMaxFeedKeys = 4;

std::string keyValues(const std::vector<std::string>& keys, const char* which);

std::string keyColumns(std::size_t n);

std::optional<Json> schemaVersionJson(DataGateway& db);

struct BatchGroup {
    std::size_t parts = 0;
    std::vector<std::optional<std::vector<SqlStatement>>> received;
    std::size_t bytes = 0;
    Clock::time_point touched;
};

// The parts of one device upload, merged together with the last one.
struct SyncGroup {
    std::size_t parts = 0;
    std::vector<std::optional<Json>> received;  // each part's changes
    Json acts = Json::object();  // the once-only acts' checks and refusals, which the last part carries
    std::size_t bytes = 0;
    Clock::time_point touched;
};

// Which part of which group a request carries, from its x-batch-id and x-batch-part ("part/parts") headers.
struct GroupPart {
    std::size_t part = 0;
    std::size_t parts = 0;
};

// Reads the part and checks the group id (letters, digits, "_" and "-", at most 64); a bad one is refused
// with 400.
GroupPart groupPartOf(const std::string& groupId, const std::string& partText);

// Stages one part of a group in `groups` (the company's lock held): groups abandoned longer than `lifetime`
// are dropped first; a part whose count differs from the group's, or one that is not the last while
// everything staged and `limitBytes` pass `maxStaged`, drops the group and is refused. `put` stores the
// part's content in the group. The group, taken out of `groups`, once every part has arrived; none before.
template <class Group, class Put>
std::optional<Group> stageGroupPart(std::map<std::string, Group>& groups, const std::string& groupId, GroupPart p,
                                    Clock::time_point now, Clock::duration lifetime, std::size_t maxStaged,
                                    std::size_t limitBytes, std::size_t bytes, Put&& put) {
    std::size_t staged = 0;
    for (auto it = groups.begin(); it != groups.end();) {
        if (now - it->second.touched > lifetime) {
            it = groups.erase(it);  // abandoned: its parts are never applied
        } else {
            staged += it->second.bytes;
            ++it;
        }
    }
    Group& g = groups[groupId];
    if (g.parts == 0) {
        g.parts = p.parts;
        g.received.resize(p.parts);
    }
    if (g.parts != p.parts) {
        groups.erase(groupId);
        throw HttpError(400, "أجزاء الدفعة لا تتّفق في عددها");
    }
    if (staged + limitBytes > maxStaged && p.part < p.parts) {
        groups.erase(groupId);
        throw HttpError(413, "الدفعات المعلّقة أكبر من الحدّ المسموح");
    }
    g.bytes += bytes;
    g.touched = now;
    put(g);
    for (const auto& received : g.received)
        if (!received) return std::nullopt;
    std::optional<Group> whole(std::move(g));
    groups.erase(groupId);
    return whole;
}

// A company's share of the server: a few places for requests at work, a short line of requests waiting for
// one (first come, first served), and nothing more. Flooding one company so fills only its own places.
class CompanyGate {
public:
    // Holds a place while it lives.
    class Place {
    public:
        explicit Place(CompanyGate* gate) : gate_(gate) {}
        Place(Place&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Place& operator=(Place&&) = delete;
        ~Place() {
            if (gate_) gate_->leave();
        }

    private:
        CompanyGate* gate_;
    };

    // A place, after waiting in line for at most wait (on clock); 503 "busy" when the line is full or the
    // wait ends.
    Place enter(std::size_t places, std::size_t line, std::chrono::milliseconds wait, const std::function<Clock::time_point()>& clock) {
        std::unique_lock lock(mutex_);
        if (atWork_ < places && waiting_.empty()) {
            ++atWork_;
            return Place(this);
        }
        if (waiting_.size() >= line) {
            ++refused_;
            throw HttpError::busy();
        }
        const std::uint64_t ticket = nextTicket_++;
        waiting_.push_back(ticket);
        const auto until = clock() + wait;
        bool mine = false;
        while (!(mine = atWork_ < places && waiting_.front() == ticket) && clock() < until)
            changed_.wait_for(lock, std::chrono::milliseconds(100));
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
        changed_.notify_all();  // the next in line may now be first
        if (!mine) {
            ++refused_;
            throw HttpError::busy();
        }
        ++atWork_;
        return Place(this);
    }

    struct Load {
        std::size_t atWork, waiting, refused;
    };
    Load load() const {
        std::lock_guard lock(mutex_);
        return {atWork_, waiting_.size(), refused_};
    }

private:
    void leave() {
        {
            std::lock_guard lock(mutex_);
            --atWork_;
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;  // guards the members below
    std::condition_variable changed_;
    std::size_t atWork_ = 0;
    std::deque<std::uint64_t> waiting_;
    std::uint64_t nextTicket_ = 0;
    std::size_t refused_ = 0;
};

struct CompanyState {
    std::mutex mutex;  // guards the members below
    std::string triggerSignature;
    // The file's schema version when the signature was taken: while it stands, no table came or went.
    std::int64_t triggerSchemaVersion = -1;
    // Id-keyed tables without AUTOINCREMENT (lower case), found with the trigger signature: the server
    // chooses the ids of their new rows itself (see placeServerIds).
    std::set<std::string> serverIdTables;
    std::map<std::string, BatchGroup> groups;
    std::map<std::string, SyncGroup> syncGroups;
    std::mutex uploadMutex;  // one seed or restore of the company at a time
    std::mutex feedMutex;    // one look at the feed triggers at a time
    CompanyGate gate;
    // The company's statements run one request at a time (its database has one writer anyway); a request's
    // time budget starts when it gets the turn.
    std::mutex turn;
};

// Runs add on a hardened connection; the SQL functions it adds are served from then on, on every connection.
void addServedFunctions(sqlite3* db, const std::function<void(sqlite3*)>& add);

// The leading words of a statement, comments and blanks skipped, upper-cased (a sign other than a letter is a
// word of its own).
std::vector<std::string> leadingWords(std::string_view sql, std::size_t count);

// What a statement does to the schema, told from its leading words: nothing; a change; or the creation, "IF NOT
// EXISTS", of a table, index or trigger of a plain name (upper-cased), which changes nothing where it exists.
struct SchemaStatement {
    enum class Kind { none, change, createIfMissing };
    Kind kind = Kind::none;
    std::string name;
};
SchemaStatement schemaStatementOf(std::string_view sql);

// A schema statement in the form two are compared in: comments left out, every blank run outside quotes one
// blank, no blank at either end and no final ";".
std::string schemaForm(std::string_view sql);

// Whether the statement is one of the program's own schema statements (by its schema form): those the program's
// schema code sends to make a new company file and to upgrade one of any older version, the modules' included.
bool programSchemaStatement(std::string_view sql);

// The refusal a key of the program's right gets for a schema statement the program does not send.
constexpr const char* kNotProgramSchema =
    "لا يقبل الخادم تغييراً في مخطط قاعدة المنشأة إلا ما يرسله البرنامج نفسه عند ترقيتها";

// The refusal a key without the right to change the schema gets for a schema statement.
constexpr const char* kNoSchemaRight = "مفتاح هذا الجهاز لا يغيّر مخطط قاعدة المنشأة؛ تُرقّى القاعدة من جهاز مفتاحُه يملك ذلك";

}  // namespace tesvar::dataserver
