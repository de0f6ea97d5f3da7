#include "dataserver/data_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>

#include "database/gateway/sql_json.h"
#include "database/sync/sql_classifier.h"
#include "dataserver/company_store.h"
#include "dataserver/listener.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/schema_tables.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/log/program_log.h"

namespace fs = std::filesystem;

namespace tesvar::dataserver {

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr int kBlockSize = 5000;
constexpr const char* kCaps[] = {"commit", "batch_group", "request_id"};

// ---------------------------------------------------------------------------------------------------------
// Connection hardening

// The time budget of the request running on this thread; none for the server's own work.
struct Budget {
    Clock::time_point deadline;
    const std::function<Clock::time_point()>* clock;
    Clock::time_point started;  // on the real clock: when its statements could start
};
thread_local const Budget* tlBudget = nullptr;

// A request whose statements have run this long gives way to the others: its thread runs at a lower
// processor priority until the request ends, so the short requests of every company (a ping, a one-row
// read) never wait for a processor behind one company's long reads.
constexpr std::chrono::milliseconds kGiveWayAfter{10};
constexpr int kGiveWayNice = 10;
thread_local bool tlGaveWay = false;
thread_local int tlNiceBefore = 0;

id_t threadIdForPriority() { return static_cast<id_t>(::syscall(SYS_gettid)); }

void giveWay() {
    tlGaveWay = true;  // tried once per request, whatever the system says
    errno = 0;
    const int before = ::getpriority(PRIO_PROCESS, threadIdForPriority());
    if (errno != 0 || before >= kGiveWayNice) return;
    if (::setpriority(PRIO_PROCESS, threadIdForPriority(), kGiveWayNice) == 0) tlNiceBefore = before;
    else tlNiceBefore = kGiveWayNice;
}

void takeBackPriority() {
    if (!tlGaveWay) return;
    tlGaveWay = false;
    if (tlNiceBefore == kGiveWayNice) return;
    errno = 0;
    if (::getpriority(PRIO_PROCESS, threadIdForPriority()) == tlNiceBefore && errno == 0) return;
    // Without the right to raise a priority again the thread keeps the lower one: it serves the rest of
    // this connection and then ends instead of serving others.
    if (::setpriority(PRIO_PROCESS, threadIdForPriority(), tlNiceBefore) != 0) Listener::endThreadAfterConnection();
}

// Set while a client's statement is prepared: a transaction opened or closed by a client would outlive its
// request on the company's connection.
thread_local bool tlClientStatement = false;

// A CREATE TRIGGER statement in the form two are compared in: blank runs as one blank, "IF NOT EXISTS" and a
// final ";" left out, as SQLite keeps the text of a trigger it made.
std::string triggerForm(std::string_view sql) {
    std::string out;
    bool blank = false;
    for (char c : sql) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    while (!out.empty() && (out.back() == ';' || out.back() == ' ')) out.pop_back();
    std::string upper = out.substr(0, 32);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.rfind("CREATE TRIGGER IF NOT EXISTS ", 0) == 0) out.erase(15, 14);
    return out;
}

// The leading words of a statement, comments and blanks skipped, upper-cased: enough to tell a CREATE TRIGGER.
std::vector<std::string> leadingWords(std::string_view sql, std::size_t count) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < sql.size() && words.size() < count) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            std::string word;
            while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_'))
                word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
            words.push_back(std::move(word));
        } else {
            words.emplace_back(1, c);
            ++i;
        }
    }
    return words;
}

// The program's own triggers (the ledger totals, the text indexes, the guard of traced items) by name, each in
// the form compared.
const std::map<std::string, std::string>& ownTriggerStatements() {
    static const std::map<std::string, std::string> triggers = [] {
        std::map<std::string, std::string> out;
        std::vector<std::string_view> all(schema::ledgerTotalsTriggerStatements().begin(),
                                          schema::ledgerTotalsTriggerStatements().end());
        all.insert(all.end(), schema::postUpgradeIndexStatements().begin(), schema::postUpgradeIndexStatements().end());
        all.insert(all.end(), schema::patientTextIndexStatements().begin(), schema::patientTextIndexStatements().end());
        all.insert(all.end(), schema::pilgrimTextIndexStatements().begin(), schema::pilgrimTextIndexStatements().end());
        all.push_back(schema::itemsKeepTracedTriggerStatement());
        for (std::string_view sql : all) {
            const std::string form = triggerForm(sql);
            if (form.rfind("CREATE TRIGGER ", 0) != 0) continue;
            const std::size_t from = 15, end = form.find(' ', from);
            out[form.substr(from, end - from)] = form;
        }
        return out;
    }();
    return triggers;
}

// Set while a client's SQL is prepared and run (a select, an exec, the statements of a batch or a commit): the
// schema and the connection's settings are the program's, never a client's to change.
thread_local bool tlClientSql = false;
// The program's own triggers the current client statements create, by name (see clientTriggerNames).
thread_local const std::set<std::string>* tlOwnTriggers = nullptr;
// The table a client's DROP TABLE drops: its triggers (the feed's among them) go with it.
thread_local std::string tlDroppedTable;

class ClientSqlScope {
public:
    explicit ClientSqlScope(const std::set<std::string>* ownTriggers = nullptr)
        : before_(tlClientSql), triggersBefore_(tlOwnTriggers) {
        tlClientSql = true;
        tlOwnTriggers = ownTriggers;
        tlDroppedTable.clear();
    }
    ~ClientSqlScope() {
        tlClientSql = before_;
        tlOwnTriggers = triggersBefore_;
    }
    ClientSqlScope(const ClientSqlScope&) = delete;
    ClientSqlScope& operator=(const ClientSqlScope&) = delete;

private:
    bool before_;
    const std::set<std::string>* triggersBefore_;
};

std::string lowerName(const char* text) {
    std::string name = text ? text : "";
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The server's own tables and feed triggers begin with "_"; the ledger totals' table is the company schema's.
bool serverPrivateName(const char* name) {
    return name && name[0] == '_' && lowerName(name) != "_ledger_totals";
}

// Functions no statement of a company may call: loading code into the server, and fts3_tokenizer, whose
// answer is an address in the server's memory (and which would let a tokenizer be swapped in).
bool refusedFunction(const std::string& name) {
    return name == "load_extension" || name == "fts3_tokenizer" || name == "fts5" || name == "readfile" ||
           name == "writefile" || name == "edit";
}

int authorizeClientSchema(int action, const char* a1, const char* a2) {
    switch (action) {
    case SQLITE_CREATE_TRIGGER:
        // Only a trigger of the program's own schema, sent as the schema sends it.
        return tlOwnTriggers && a1 && tlOwnTriggers->count(a1) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_DROP_TRIGGER:
        if (a1 && ownTriggerStatements().count(a1)) return SQLITE_OK;
        return a2 && !tlDroppedTable.empty() && lowerName(a2) == tlDroppedTable ? SQLITE_OK : SQLITE_DENY;
    // A temporary object would outlive the request on the company's connection and could stand in for a table
    // of the file in every later statement; the schema has no views.
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_VIEW:
        return SQLITE_DENY;
    case SQLITE_CREATE_TABLE:
        return serverPrivateName(a1) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_DROP_TABLE:
        if (serverPrivateName(a1)) return SQLITE_DENY;
        tlDroppedTable = lowerName(a1);
        return SQLITE_OK;
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
    case SQLITE_ALTER_TABLE:
        return serverPrivateName(a1) || serverPrivateName(a2) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        // The schema's text indexes are FTS5 tables; no other module is served.
        return !serverPrivateName(a1) && lowerName(a2) == "fts5" ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

int authorize(void*, int action, const char* a1, const char* a2, const char*, const char*) {
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return tlClientStatement ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA: {
        // data_version only reads a counter; the text index of the item search asks it to notice changes.
        static const std::set<std::string> allowed = {"table_info", "table_xinfo", "index_list", "index_info",
                                                      "foreign_keys", "data_version"};
        const std::string name = lowerName(a1);
        // The server itself reads the schema's version to notice new tables; no one may set it.
        if (name == "schema_version") return !tlClientSql && !a2 ? SQLITE_OK : SQLITE_DENY;
        if (!allowed.count(name)) return SQLITE_DENY;
        // A client reads whether foreign keys are enforced; it never switches them off for everyone.
        if (tlClientSql && name == "foreign_keys" && a2) return SQLITE_DENY;
        return SQLITE_OK;
    }
    case SQLITE_FUNCTION:
        return refusedFunction(lowerName(a2)) ? SQLITE_DENY : SQLITE_OK;
    default:
        return tlClientSql ? authorizeClientSchema(action, a1, a2) : SQLITE_OK;
    }
}

int progress(void*) {
    if (!tlBudget) return 0;
    if (!tlGaveWay && Clock::now() - tlBudget->started > kGiveWayAfter) giveWay();
    return (*tlBudget->clock)() > tlBudget->deadline ? 1 : 0;
}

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

// ---------------------------------------------------------------------------------------------------------
// Small helpers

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
std::set<std::string> clientTriggerNames(const std::vector<SqlStatement>& statements) {
    std::set<std::string> names;
    for (const SqlStatement& st : statements) {
        const std::vector<std::string> words = leadingWords(st.sql, 3);
        if (words.empty() || words[0] != "CREATE") continue;
        const bool temporary = words.size() > 1 && (words[1] == "TEMP" || words[1] == "TEMPORARY");
        if (words.size() < 2 || words[temporary ? 2 : 1] != "TRIGGER") continue;
        const std::string form = triggerForm(st.sql);
        bool own = false;
        for (const auto& [name, text] : ownTriggerStatements()) {
            if (text != form) continue;
            names.insert(name);
            own = true;
        }
        if (!own) throw HttpError(422, kForeignTrigger);
    }
    return names;
}

// A complete reply other than 200 that is not a failure (a commit's conflict verdict).
struct StatusReply {
    int status;
    Json body;
};

// Bytes below 0x20 other than the tab, and DEL.
bool hasControlCharacter(std::string_view s) {
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
    }
    return false;
}

bool isSafeIdentifier(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

std::string quoteIdent(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) throw std::runtime_error("no random bytes");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : buf) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// Deeply nested JSON is refused before it is parsed.
bool nestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

Json parseBody(const std::string& body) {
    if (!nestingWithin(body, 64)) throw HttpError(400, "جسم الطلب متداخل أكثر من المسموح");
    Json value = Json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) throw HttpError(400, "جسم الطلب ليس كائن JSON صالحاً");
    return value;
}

SqlStatement statementOf(const Json& json) {
    if (!json.is_object()) throw HttpError(400, "عبارة غير صالحة في الطلب");
    auto sql = json.find("sql");
    if (sql == json.end() || !sql->is_string()) throw HttpError(400, "العبارة بلا نصّ SQL");
    auto args = json.find("args");
    if (args != json.end() && !args->is_null() && !args->is_array()) throw HttpError(400, "معاملات العبارة ليست قائمة");
    return sqlStatementFromJson(json);
}

// Texts of the refusals a client reads in "error".
constexpr const char* kOneStatement = "طلب واحد لعبارة واحدة";
constexpr const char* kBusy = "الخادم مشغول — أعد المحاولة";
constexpr const char* kOverBudget = "تجاوز الطلبُ المهلةَ المسموحة على الخادم";
constexpr const char* kReplyTooLarge = "جواب الاستعلام أكبر من الحدّ المسموح على الخادم";
constexpr const char* kSelectWrites = "طلب القراءة لا يقبل كتابةً لا تُرجع صفوفاً";
constexpr const char* kControlInHeader = "في ترويسة الطلب محرفُ تحكّم";
constexpr const char* kBadRequestId = "معرّف الطلب غير صالح";

HttpError HttpError::busy() {
    HttpError e(503, kBusy);
    e.notStarted_ = true;
    return e;
}

// A request id: 16 to 64 letters, digits, "-" or "_" (a client sends 32 hex digits).
bool isValidRequestId(std::string_view id) {
    if (id.size() < 16 || id.size() > 64) return false;
    for (const char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') || static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

std::string upper(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// The "error" conflict of a row made offline under an id that another row holds on the server.
constexpr const char* kIdTaken = "رقم هذا السجلّ مستعمل على الخادم لسجلّ آخر — لم يُضَف";

// Only blanks, ";" and comments: what may follow the one statement of a select or exec.
bool onlyBlanksAndComments(const char* p, const char* end) {
    while (p < end) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';') {
            ++p;
        } else if (c == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n') ++p;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p < end && !(*p == '*' && p + 1 < end && p[1] == '/')) ++p;
            p = p < end ? p + 2 : end;  // an unclosed comment runs to the end, as SQLite reads it
        } else {
            return false;
        }
    }
    return true;
}

// The statement is a CREATE [TEMP] TRIGGER, whose body holds statements of its own.
bool startsCreateTrigger(std::string_view sql) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < sql.size() && words.size() < 3) {
        while (i < sql.size() && !std::isalpha(static_cast<unsigned char>(sql[i]))) {
            if (sql[i] != ' ' && sql[i] != '\t' && sql[i] != '\n' && sql[i] != '\r') return false;
            ++i;
        }
        std::string word;
        while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
            word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++]))));
        if (!word.empty()) words.push_back(word);
    }
    if (words.empty() || words[0] != "CREATE") return false;
    for (std::size_t w = 1; w < words.size(); ++w)
        if (words[w] == "TRIGGER") return true;
    return false;
}

// True when sql holds at most one statement: after the ";" that ends the first one (outside quotes,
// comments and a trigger's body) come only blanks, ";" and comments. Decided from the text alone, so a
// batch can be checked before its first statement runs.
bool holdsOneStatement(std::string_view sql) {
    const bool trigger = startsCreateTrigger(sql);
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const auto end = sql.find(close, i + 1);
            if (end == std::string_view::npos) return true;  // unclosed: SQLite refuses it whole
            i = end;  // a doubled quote is two quoted runs back to back
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            i = sql.find('\n', i);
            if (i == std::string_view::npos) return true;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            i = sql.find("*/", i + 2);
            if (i == std::string_view::npos) return true;
            ++i;
        } else if (c == ';') {
            if (trigger && !sqlite3_complete(std::string(sql.substr(0, i + 1)).c_str())) continue;
            return onlyBlanksAndComments(sql.data() + i + 1, sql.data() + sql.size());
        }
    }
    return true;
}

// One SELECT statement: a read that changes nothing.
bool isPlainSelect(std::string_view sql) {
    const auto b = sql.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos || sql.size() - b < 7) return false;
    static constexpr std::string_view kSelect = "SELECT";
    for (std::size_t i = 0; i < kSelect.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(sql[b + i])) != kSelect[i]) return false;
    const unsigned char next = static_cast<unsigned char>(sql[b + kSelect.size()]);
    return (std::isspace(next) || next == '(') && holdsOneStatement(sql);
}

void bindArgument(sqlite3_stmt* st, int index, const Value& v) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
    case Value::Kind::null:
        rc = sqlite3_bind_null(st, index);
        break;
    case Value::Kind::integer:
        rc = sqlite3_bind_int64(st, index, v.intValue());
        break;
    case Value::Kind::real:
        rc = sqlite3_bind_double(st, index, v.realValue());
        break;
    case Value::Kind::text:
        rc = sqlite3_bind_text64(st, index, v.textValue().data(), v.textValue().size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
    case Value::Kind::bytes: {
        const Bytes& b = v.bytesValue();
        rc = sqlite3_bind_blob64(st, index, b.empty() ? "" : static_cast<const void*>(b.data()), b.size(), SQLITE_STATIC);
        break;
    }
    }
    if (rc != SQLITE_OK) throw HttpError(422, sqlite3_errmsg(sqlite3_db_handle(st)));
}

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
    void keepWrites() {
        if (!savepoint_) return;
        savepoint_ = false;
        if (sqlite3_exec(db_, "RELEASE client", nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_extended_errcode(db_));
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
void reserveFor(std::string& out, std::size_t more, std::size_t limit) {
    if (more < (std::size_t{1} << 20)) return;
    out.reserve(std::min(limit + 64, out.size() + more));
}

// The JSON text of one column of the current row, appended to out. A value that would carry out past limit
// is refused before its text is made.
void appendColumn(std::string& out, sqlite3_stmt* st, int i, std::size_t limit) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        out += std::to_string(sqlite3_column_int64(st, i));
        return;
    case SQLITE_FLOAT:
        out += Json(sqlite3_column_double(st, i)).dump();
        return;
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
        if (out.size() + n + 2 > limit) throw HttpError(422, kReplyTooLarge);
        reserveFor(out, 6 * n + 2, limit);
        out += Json(std::string(p, n)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    case SQLITE_BLOB: {
        // A byte string travels as a list of numbers: at least two characters a byte.
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
        if (out.size() + 2 * n + 2 > limit) throw HttpError(422, kReplyTooLarge);
        reserveFor(out, 4 * n + 2, limit);
        static const auto kNumbers = [] {
            std::array<std::string, 256> t;
            for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = std::to_string(b);
            return t;
        }();
        out.push_back('[');
        for (std::size_t k = 0; k < n; ++k) {
            if (k) out.push_back(',');
            out += kNumbers[p[k]];
            if ((k & 0xffff) == 0 && out.size() > limit) throw HttpError(422, kReplyTooLarge);
        }
        out.push_back(']');
        return;
    }
    default:
        out += "null";
    }
}

Json rowToJson(const Row& row) {
    Json out = Json::object();
    for (std::size_t i = 0; i < row.size(); ++i) out[row.columns()[i]] = valueToJson(row[i]);
    return out;
}

// Equal values as a commit or merge compares them: numbers by value (5 equals 5.0, reals within 1e-9),
// everything else by kind and value.
bool jsonValuesEqual(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) {
        if (a.is_number_integer() && b.is_number_integer()) return a.get<std::int64_t>() == b.get<std::int64_t>();
        return std::fabs(a.get<double>() - b.get<double>()) <= 1e-9;
    }
    return a == b;
}

bool rowsEqual(const Json& expected, const Json& actual) {
    if (!expected.is_array() || expected.size() != actual.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Json& e = expected[i];
        const Json& a = actual[i];
        if (!e.is_object() || e.size() != a.size()) return false;
        auto ai = a.begin();
        for (auto ei = e.begin(); ei != e.end(); ++ei, ++ai) {
            if (ei.key() != ai.key() || !jsonValuesEqual(ei.value(), ai.value())) return false;
        }
    }
    return true;
}

std::string messageOf(const std::exception& e) {
    if (const auto* db = dynamic_cast<const DbException*>(&e)) {
        return db->cause() ? db->message() + " — " + *db->cause() : db->message();
    }
    return e.what();
}

bool interrupted(const std::exception& e) {
    const std::string text = errorText(e);
    return text.find("interrupted") != std::string::npos;
}

// User tables: not SQLite's own, not the server's private "_" tables, and neither a virtual table (a text
// index) nor the tables SQLite keeps for one: those get no feed triggers and take no part in id blocks.
std::vector<std::string> userTables(DataGateway& db) {
    const Rows rows = db.query("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                               "AND name NOT LIKE '\\_%' ESCAPE '\\' ORDER BY name");
    std::vector<std::string> virtualTables;
    for (const Row& r : rows) {
        if (r.text("sql").rfind("CREATE VIRTUAL TABLE", 0) == 0) virtualTables.push_back(r.text("name"));
    }
    static constexpr std::string_view kShadowSuffixes[] = {"_data", "_idx", "_content", "_docsize", "_config"};
    auto keptBySqlite = [&virtualTables](const std::string& name) {
        for (const std::string& v : virtualTables) {
            if (name == v) return true;
            for (std::string_view suffix : kShadowSuffixes)
                if (name.size() == v.size() + suffix.size() && name.rfind(v, 0) == 0 && name.ends_with(suffix)) return true;
        }
        return false;
    };
    std::vector<std::string> out;
    for (const Row& r : rows) {
        if (!keptBySqlite(r.text("name"))) out.push_back(r.text("name"));
    }
    return out;
}

struct TableInfo {
    std::vector<std::string> columns;
    std::vector<std::string> keys;  // primary key columns in key order
    bool idKeyed = false;           // first column is id INTEGER PRIMARY KEY
};

std::optional<TableInfo> tableInfo(DataGateway& db, const std::string& table) {
    if (!isSafeIdentifier(table)) return std::nullopt;
    const Rows rows = db.query("PRAGMA table_info(" + quoteIdent(table) + ")");
    if (rows.empty()) return std::nullopt;
    TableInfo info;
    std::vector<std::pair<std::int64_t, std::string>> keys;
    for (const Row& r : rows) {
        info.columns.push_back(r.text("name"));
        const std::int64_t pk = valueToIntOrZero(r["pk"]);
        if (pk > 0) keys.emplace_back(pk, r.text("name"));
    }
    std::sort(keys.begin(), keys.end());
    for (auto& [n, name] : keys) info.keys.push_back(name);
    std::string type = rows.front().text("type");
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    info.idKeyed = rows.front().text("name") == "id" && type == "INTEGER" && valueToIntOrZero(rows.front()["pk"]) == 1 &&
                   keys.size() == 1;
    return info;
}

bool feedTable(const std::string& name) {
    return isSafeIdentifier(name) && name != "sync_queue" && name != "sync_conflicts" && name != "sync_meta";
}

void ensureServerTables(DataGateway& db) {
    db.batch({
        {"CREATE TABLE IF NOT EXISTS _server_meta (k TEXT PRIMARY KEY, v TEXT)"},
        {"CREATE TABLE IF NOT EXISTS _feed (seq INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, k1, k2, k3, k4)"},
        {"CREATE TABLE IF NOT EXISTS _id_blocks (device TEXT PRIMARY KEY, start INTEGER NOT NULL, \"end\" INTEGER NOT NULL)"},
        {"CREATE TABLE IF NOT EXISTS _sync_conflicts (id INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, pk TEXT NOT NULL, "
         "col TEXT NOT NULL, kind TEXT NOT NULL, device TEXT, at TEXT NOT NULL, local TEXT, server TEXT, "
         "status TEXT NOT NULL DEFAULT 'open', resolved_by TEXT, resolved_at TEXT)"},
        {"CREATE INDEX IF NOT EXISTS _sync_conflicts_open ON _sync_conflicts (tbl, pk) WHERE status = 'open'"},
        {"CREATE TABLE IF NOT EXISTS _requests (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
         "reply TEXT NOT NULL, at INTEGER NOT NULL)"},
        {"CREATE INDEX IF NOT EXISTS _requests_at ON _requests (at)"},
        // Each merged device upload by its id, with its reply and every row it brought and what became of
        // it: a retry is answered from here and never merged again.
        {"CREATE TABLE IF NOT EXISTS _uploads (seq INTEGER PRIMARY KEY AUTOINCREMENT, device TEXT NOT NULL, id TEXT NOT NULL, "
         "reply TEXT NOT NULL, at INTEGER NOT NULL, UNIQUE (device, id))"},
        {"CREATE TABLE IF NOT EXISTS _upload_rows (upload INTEGER NOT NULL, tbl TEXT NOT NULL, pk TEXT NOT NULL, "
         "row TEXT NOT NULL, applied INTEGER NOT NULL, PRIMARY KEY (upload, tbl, pk)) WITHOUT ROWID"},
    });
}

std::string feedEpoch(DataGateway& db) {
    auto v = queryScalar(db, "SELECT v FROM _server_meta WHERE k = 'feed.epoch'");
    if (v && v->isText() && !v->textValue().empty()) return v->textValue();
    const std::string epoch = randomHex(8);
    db.execute("INSERT OR REPLACE INTO _server_meta (k, v) VALUES ('feed.epoch', ?)", {epoch});
    return epoch;
}

// The feed keeps a changed row's key values in typed columns k1..k4: triggers may not call functions such as
// json_object() while the schema is not trusted.
constexpr std::size_t kMaxFeedKeys = 4;

std::string keyValues(const std::vector<std::string>& keys, const char* which) {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ", ";
        out += std::string(which) + "." + quoteIdent(keys[i]);
    }
    return out;
}

std::string keyColumns(std::size_t n) {
    std::string out;
    for (std::size_t i = 1; i <= n; ++i) out += ", k" + std::to_string(i);
    return out;
}

std::optional<Json> schemaVersionJson(DataGateway& db) {
    if (queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'app_meta'") == 0) return std::nullopt;
    auto v = queryScalar(db, "SELECT v FROM app_meta WHERE k = 'schema_version'");
    if (!v || v->isNull()) return std::nullopt;
    return valueToJson(*v);
}

// A file gzipped as it is read, for a reply sent in pieces.
class GzipFileStream {
public:
    explicit GzipFileStream(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {
        if (fd_ < 0) throw std::runtime_error("cannot read the packed copy");
        // The fastest level: a copy of a company is mostly text that packs well at any level, and the time
        // of a large download is spent here.
        if (deflateInit2(&zs_, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            ::close(fd_);
            throw std::runtime_error("deflateInit2");
        }
    }
    ~GzipFileStream() { close(); }
    GzipFileStream(const GzipFileStream&) = delete;
    GzipFileStream& operator=(const GzipFileStream&) = delete;

    // Writes the next packed piece to the sink; false ends the reply as failed.
    bool next(httplib::DataSink& sink) {
        if (fd_ < 0) return false;
        const ssize_t got = ::read(fd_, in_.data(), in_.size());
        if (got < 0) return false;
        zs_.next_in = reinterpret_cast<Bytef*>(in_.data());
        zs_.avail_in = static_cast<uInt>(got);
        const int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs_.next_out = reinterpret_cast<Bytef*>(out_.data());
            zs_.avail_out = static_cast<uInt>(out_.size());
            if (deflate(&zs_, flush) == Z_STREAM_ERROR) return false;
            const std::size_t n = out_.size() - zs_.avail_out;
            if (n > 0 && !sink.write(out_.data(), n)) return false;
        } while (zs_.avail_out == 0);
        if (flush == Z_FINISH) {
            close();
            sink.done();
        }
        return true;
    }

    void close() {
        if (fd_ < 0) return;
        deflateEnd(&zs_);
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    z_stream zs_{};
    std::array<char, 1 << 16> in_{};
    std::array<char, 1 << 16> out_{};
};

// ---------------------------------------------------------------------------------------------------------
// Per-company state kept by the server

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

}  // namespace

// ---------------------------------------------------------------------------------------------------------

void hardenConnection(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // No database can be attached: ATTACH, and VACUUM (which attaches its target), fail.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_set_authorizer(db, &authorize, nullptr);
    sqlite3_progress_handler(db, 2000, &progress, nullptr);
}

std::size_t defaultCompanyWorkers() {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(cores, 4, 32);
}

bool companyHeaderAsSent(std::string_view head, std::string_view company) {
    if (head.empty()) return true;  // not read through the listener: the parsed headers are all there is
    const std::size_t end = std::min(head.find("\r\n\r\n"), head.find("\n\n"));
    head = head.substr(0, end);
    std::size_t seen = 0;
    bool exact = true;
    for (std::size_t at = head.find('\n'); at != std::string_view::npos && at < head.size();) {
        const std::size_t from = at + 1;
        at = head.find('\n', from);
        std::string_view line = head.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        if (colon != 9) continue;
        bool named = true;
        for (std::size_t i = 0; i < 9; ++i)
            named = named && std::tolower(static_cast<unsigned char>(line[i])) == "x-company"[i];
        if (!named) continue;
        ++seen;
        std::string_view value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        exact = exact && value == company;
    }
    return seen <= 1 && exact;
}

bool isValidCompanyName(const std::string& c) {
    if (c.empty() || c.size() > 64 || !std::isalnum(static_cast<unsigned char>(c[0]))) return false;
    for (char ch : c) {
        const auto u = static_cast<unsigned char>(ch);
        if (!(std::isalnum(u) || ch == '_' || ch == '.' || ch == '-') || u >= 0x80) return false;
    }
    return c.find("..") == std::string::npos;
}

std::string keyDigestHex(const std::string& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

std::vector<AccessKey> loadAccessKeys(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the keys file " + path);
    std::vector<AccessKey> keys;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        AccessKey key;
        std::string extra;
        if (!(fields >> key.company)) continue;
        if (!(fields >> key.digestHex) || (fields >> extra) || !isValidCompanyName(key.company) ||
            key.digestHex.size() != 64 || key.digestHex.find_first_not_of("0123456789abcdef") != std::string::npos)
            throw std::runtime_error("keys file line " + std::to_string(n) + ": expected \"<company> <sha256-hex>\"");
        keys.push_back(std::move(key));
    }
    return keys;
}

// ---------------------------------------------------------------------------------------------------------

// cpp-httplib's request processing and routing, fed by the server's own connections (listener.h).
class Router : public httplib::Server {
public:
    // cpp-httplib stops a reply sent in pieces as soon as it believes the server is shutting down, which it
    // tells by its own listening socket; the connections are the listener's, so the router holds a socket
    // of its own that is never bound, only to say it is running.
    Router() { svr_sock_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
    ~Router() override {
        if (svr_sock_ != INVALID_SOCKET) ::close(svr_sock_);
    }
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    bool serve(httplib::Stream& stream, bool closeConnection, bool& connectionClosed) {
        return process_request(stream, closeConnection, connectionClosed, nullptr);
    }
};

class DataServer::Impl {
public:
    explicit Impl(DataServerConfig config)
        : config_(withDefaults(std::move(config))),
          store_(std::make_unique<FolderCompanyStore>(config_.dataFolder, connectionSetup(config_), companiesOf(config_))),
          listener_(std::make_unique<Listener>(listenerLimits(config_), [this](httplib::Stream& s, bool close, bool& closed) {
              return router_.serve(s, close, closed);
          })) {
        for (const AccessKey& k : config_.keys) {
            registered_.insert(k.company);
            Digest d{};
            for (std::size_t i = 0; i < 32; ++i) d.bytes[i] = static_cast<unsigned char>(std::stoi(k.digestHex.substr(i * 2, 2), nullptr, 16));
            d.company = k.company;
            digests_.push_back(std::move(d));
        }
        setUpRoutes();
    }

    ~Impl() { stop(); }

    int start(const std::string& host, int port) {
        port_ = listener_->bind(host, port);
        thread_ = std::thread([this] { listener_->run(); });
        return port_;
    }

    void listenAndServe(const std::string& host, int port) {
        port_ = listener_->bind(host, port);
        logInfo("data server listening on " + host + ":" + std::to_string(port_));
        listener_->run();
    }

    void stop() {
        listener_->stop();
        if (thread_.joinable()) thread_.join();
    }

    int port() const { return port_; }
    std::size_t requestsPastTheirHead() const { return listener_->bodiesArriving(); }

    DataServer::CompanyLoad load(const std::string& company) {
        std::lock_guard lock(statesMutex_);
        auto it = states_.find(company);
        if (it == states_.end()) return {};
        const auto l = it->second->gate.load();
        return {l.atWork, l.waiting, l.refused};
    }

private:
    static DataServerConfig withDefaults(DataServerConfig config) {
        if (!config.clock) config.clock = [] { return Clock::now(); };
        return config;
    }

    static std::function<void(sqlite3*)> connectionSetup(const DataServerConfig& config) {
        return [extra = config.onConnect](sqlite3* db) {
            hardenConnection(db);
            if (extra) extra(db);
        };
    }

    static std::set<std::string> companiesOf(const DataServerConfig& config) {
        std::set<std::string> names;
        for (const AccessKey& k : config.keys) names.insert(k.company);
        return names;
    }

    static ListenerLimits listenerLimits(const DataServerConfig& config) {
        ListenerLimits l;
        l.maxConnections = config.maxConnections;
        l.maxConnectionsPerAddress = config.maxConnectionsPerAddress;
        l.headTimeout = config.headTimeout;
        l.idleTimeout = config.idleTimeout;
        l.readTimeout = config.readTimeout;
        l.writeTimeout = config.writeTimeout;
        l.minBodyBytesPerSecond = config.minBodyBytesPerSecond;
        l.bodyGrace = config.bodyGrace;
        l.tlsCertFile = config.tlsCertFile;
        l.tlsKeyFile = config.tlsKeyFile;
        l.clock = config.clock;
        return l;
    }

    struct Digest {
        unsigned char bytes[32];
        std::string company;
    };

    struct Context {
        std::string company;
        CompanyState* state;
        std::string requestId;  // empty: the request is not recorded
    };

    Json capsJson() const {
        Json caps = Json::array({kCaps[0], kCaps[1]});
        if (config_.recordRequests) caps.push_back(kCaps[2]);
        return caps;
    }

    // ----- recorded requests

    static constexpr const char* kRecordSql = "INSERT INTO _requests (id, reply, at) VALUES (?, ?, ?)";

    std::int64_t calendarSeconds() const { return static_cast<std::int64_t>(std::time(nullptr)); }

    // The reply a finished request of that id gave, if one is on record.
    static std::optional<std::string> recordedReply(DataGateway& db, const std::string& id) {
        const Rows rows = db.query("SELECT reply FROM _requests WHERE id = ?", {id});
        if (rows.empty()) return std::nullopt;
        return rows.front().text("reply");
    }

    // Records the reply in the transaction that holds the request's writes, and drops records past their
    // time or beyond the most kept.
    void recordRequest(DataGateway& t, const std::string& id, const std::string& reply) const {
        const std::int64_t now = calendarSeconds();
        t.execute("DELETE FROM _requests WHERE at < ?", {now - static_cast<std::int64_t>(config_.requestsKept.count())});
        t.execute(kRecordSql, {id, reply, now});
        t.execute("DELETE FROM _requests WHERE seq <= (SELECT MAX(seq) FROM _requests) - ?", {config_.maxRequests});
    }

    // The same on the statement connection, inside the transaction the caller opened there.
    void recordRequest(sqlite3* db, const std::string& id, const std::string& reply) const {
        const std::int64_t now = calendarSeconds();
        auto run = [&](const char* sql, const std::vector<Value>& args) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) throw HttpError(422, sqlite3_errmsg(db));
            for (std::size_t i = 0; i < args.size(); ++i) bindArgument(st, static_cast<int>(i + 1), args[i]);
            const int rc = sqlite3_step(st);
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE) throw HttpError(rc == SQLITE_INTERRUPT ? 503 : 422, sqlite3_errmsg(db));
        };
        run("DELETE FROM _requests WHERE at < ?", {Value(now - static_cast<std::int64_t>(config_.requestsKept.count()))});
        run(kRecordSql, {Value(id), Value(reply), Value(now)});
        run("DELETE FROM _requests WHERE seq <= (SELECT MAX(seq) FROM _requests) - ?", {Value(config_.maxRequests)});
    }

    // exec with its record: the statement and the record commit together or not at all.
    Json recordedExecute(sqlite3* db, const SqlStatement& s, const std::string& id) {
        auto plain = [&](const char* sql) {
            if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
                const int rc = sqlite3_extended_errcode(db);
                throw HttpError((rc & 0xff) == SQLITE_INTERRUPT ? 503 : 422, sqlite3_errmsg(db));
            }
        };
        plain("BEGIN IMMEDIATE");
        try {
            Json out = Json::object();
            out["result"] = execute(db, s);
            recordRequest(db, id, jsonText(out));
            plain("COMMIT");
            return out;
        } catch (...) {
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // ----- transport

    void setUpRoutes() {
        // Connections, keep-alive and time limits are the listener's (listener.h).
        router_.set_payload_max_length(std::max(config_.maxUpload, config_.maxJsonBody));

        router_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            Listener::headComplete();
            started() = Clock::now();
            // Header values are read up to a NUL elsewhere: "x-company: A\0/../x" would pass as "A". A control
            // character has no place in any header, so the request is refused whole.
            for (const auto& [name, value] : req.headers) {
                if (hasControlCharacter(name) || hasControlCharacter(value)) {
                    reply(res, 400, error(kControlInHeader));
                    return httplib::Server::HandlerResponse::Handled;
                }
            }
            // Compressed request bodies are refused: inflating them would bypass the body limits.
            const std::string encoding = req.get_header_value("Content-Encoding");
            if (!encoding.empty() && encoding != "identity") {
                reply(res, 415, error("ترميز محتوى الطلب غير مقبول"));
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        if (config_.log) {
            router_.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
                const std::string company = req.get_header_value("x-company");
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started()).count();
                // The path is the client's text: only printable characters reach the log.
                std::string path = req.path.substr(0, 64);
                for (char& ch : path)
                    if (ch < 0x21 || ch > 0x7e) ch = '?';
                char line[512];
                std::snprintf(line, sizeof line, "%s %s %s company=%s status=%d %.1fms", nowIsoSeconds().c_str(),
                              req.method.size() < 10 ? req.method.c_str() : "?", path.c_str(),
                              isValidCompanyName(company) ? company.c_str() : "-", res.status, ms);
                logInfo(line);
            });
        }

        companyRoute("/api/select", [this](Context&, CompanyStore::Lease& lease, const httplib::Request&, const Json& body) {
            ClientSqlScope client;
            return *select(lease.statements, statementOf(body), false);
        }, false, [this](Context& c, const Json& body) -> std::optional<std::string> {
            // A plain read runs on a reading connection of its own, beside the company's other reads and its
            // writer; a write that returns rows, and pragmas, wait for the company's turn.
            const SqlStatement statement = statementOf(body);
            if (!startsAsRead(statement.sql)) return std::nullopt;
            const CompanyStore::Reader reader = store_->reader(c.company);
            ClientSqlScope client;
            return select(reader.get(), statement, true);
        });
        jsonRoute("/api/exec", [this](Context& c, CompanyStore::Lease& lease, const httplib::Request&, const Json& body) {
            const SqlStatement statement = statementOf(body);
            const std::set<std::string> ownTriggers = clientTriggerNames({statement});
            ClientSqlScope client(&ownTriggers);
            const std::set<std::string> idTables = serverIdTables(c);
            if (serverIdPlan(idTables, statement.sql)) {
                { ClientStatement oneStatement(lease.statements, statement, "فشل التنفيذ: "); }
                // Through the server's own connection: the id is chosen and the row written in one transaction.
                return lease.db->rawTransaction([&](TransactionGateway& t) {
                    Json out = Json::object();
                    out["result"] = executePlacingIds(t, idTables, statement);
                    if (!c.requestId.empty()) recordRequest(t, c.requestId, jsonText(out));
                    return out;
                });
            }
            if (!c.requestId.empty()) return recordedExecute(lease.statements, statement, c.requestId);
            Json out = Json::object();
            out["result"] = execute(lease.statements, statement);
            return out;
        }, true);
        jsonRoute("/api/batch", [this](Context& c, CompanyStore::Lease& lease, const httplib::Request& req, const Json& body) {
            return batch(c, *lease.db, req, body);
        }, true);
        jsonRoute("/api/commit", [this](Context& c, CompanyStore::Lease& lease, const httplib::Request&, const Json& body) {
            return commit(c, *lease.db, body);
        }, true);
        companyRoute("/api/pull", [this](Context&, CompanyStore::Lease& lease, const httplib::Request&, const Json& body) {
            return pull(*lease.db, body);
        });
        jsonRoute("/api/sync", [this](Context& c, CompanyStore::Lease& lease, const httplib::Request& req, const Json& body) {
            return syncParts(c, *lease.db, req, body);
        });
        jsonRoute("/api/ids", [this](Context&, CompanyStore::Lease& lease, const httplib::Request&, const Json& body) {
            return ids(*lease.db, body);
        });
        uploadRoute("/api/restore", true);
        uploadRoute("/api/seed", false);

        router_.Get("/api/ping", [this](const httplib::Request& req, httplib::Response& res) {
            guarded(res, [&] {
                Context c = authorise(req);
                auto lease = store_->open(c.company);
                reply(res, 200, Json::object());
            });
        });
        router_.Get("/api/status", [this](const httplib::Request& req, httplib::Response& res) {
            guarded(res, [&] {
                Context c = authorise(req);
                const CompanyGate::Place place = enterGate(c);
                auto lease = store_->open(c.company);
                std::lock_guard turn(c.state->turn);
                RequestBudget budget(config_.requestBudget, config_.clock);
                Json out = Json::object();
                auto version = schemaVersionJson(*lease.db);
                out["schema_version"] = version ? *version : Json(nullptr);
                out["empty"] = userTables(*lease.db).empty();
                out["size"] = store_->size(c.company);
                out["caps"] = capsJson();
                reply(res, 200, out);
            });
        });
        router_.Get("/api/snapshot", [this](const httplib::Request& req, httplib::Response& res) {
            guarded(res, [&] { snapshot(req, res); });
        });
    }

    static Clock::time_point& started() {
        thread_local Clock::time_point t;
        return t;
    }

    static Json error(const std::string& message) {
        Json out = Json::object();
        out["error"] = message;
        return out;
    }

    static std::string jsonText(const Json& body) { return body.dump(-1, ' ', false, Json::error_handler_t::replace); }

    static void reply(httplib::Response& res, int status, const Json& body) { replyText(res, status, jsonText(body)); }

    // The text moves into the reply: a large select answer is not copied once more.
    static void replyText(httplib::Response& res, int status, std::string text) {
        res.status = status;
        res.body = std::move(text);
        res.set_header("Content-Type", "application/json; charset=utf-8");
    }

    CompanyGate::Place enterGate(Context& c) {
        return c.state->gate.enter(config_.companyWorkers, config_.companyQueue, config_.queueWait, config_.clock);
    }

    // ----- one client statement

    // The reply of a select; none when onlyReads and the statement would write.
    std::optional<std::string> select(sqlite3* db, const SqlStatement& s, bool onlyReads) {
        ClientStatement st(db, s, "فشل الاستعلام: ");
        if (onlyReads && st.writes()) return std::nullopt;
        std::string out = "{\"rows\":[";
        if (st.get()) {
            // A write that returns its rows (UPDATE … RETURNING: a document number) is read through select.
            if (st.writes() && sqlite3_column_count(st.get()) == 0) throw HttpError(422, kSelectWrites);
            st.guardWrites();
            const int n = sqlite3_column_count(st.get());
            std::vector<std::string> names;
            for (int i = 0; i < n; ++i) {
                const char* name = sqlite3_column_name(st.get(), i);
                names.push_back(jsonText(Json(name ? name : "")) + ":");
            }
            for (bool first = true; st.step(); first = false) {
                if (!first) out.push_back(',');
                out.push_back('{');
                for (int i = 0; i < n; ++i) {
                    if (i) out.push_back(',');
                    out += names[static_cast<std::size_t>(i)];
                    appendColumn(out, st.get(), i, config_.maxReply);
                }
                out.push_back('}');
                if (out.size() + 2 > config_.maxReply) throw HttpError(422, kReplyTooLarge);
            }
            st.keepWrites();
        }
        out += "]}";
        return out;
    }

    static std::int64_t execute(sqlite3* db, const SqlStatement& s) {
        ClientStatement st(db, s, "فشل التنفيذ: ");
        if (!st.get()) return 0;
        st.guardWrites();
        while (st.step()) {
        }
        // The same number as the gateway on a file gives: the new row id, the rows changed, or 0.
        std::int64_t result = 0;
        switch (statementKind(s.sql)) {
        case StatementKind::insert:
            result = sqlite3_changes64(db) == 0 ? 0 : sqlite3_last_insert_rowid(db);
            break;
        case StatementKind::update:
        case StatementKind::delete_:
            result = sqlite3_changes64(db);
            break;
        case StatementKind::other:
            break;
        }
        st.keepWrites();
        return result;
    }

    // Runs a handler and turns its failure into a status and an "error" member.
    template <class F>
    void guarded(httplib::Response& res, F&& f) {
        try {
            f();
        } catch (const StatusReply& r) {
            reply(res, r.status, r.body);
        } catch (const HttpError& e) {
            reply(res, e.status(), error(e.what()));
            if (e.notStarted()) res.set_header("Retry-After", "1");
        } catch (const std::exception& e) {
            if (interrupted(e)) {
                reply(res, 503, error(kOverBudget));
            } else {
                reply(res, 422, error(messageOf(e)));
            }
        }
    }

    Context authorise(const httplib::Request& req) {
        const std::string company = req.get_header_value("x-company");
        // One company, named exactly: a second x-company header, or white space (or an escape) around the
        // name that the header parser would take away, is no company at all.
        if (req.headers.count("x-company") > 1 || !companyHeaderAsSent(Listener::currentHead(), company))
            throw HttpError(400, "اسم المنشأة غير صالح");
        if (company.empty()) throw HttpError(404, "لم تُذكر المنشأة في الطلب");
        if (!isValidCompanyName(company)) throw HttpError(400, "اسم المنشأة غير صالح");

        std::string key = req.get_header_value("x-api-key");
        const std::string bearer = req.get_header_value("authorization");
        if (bearer.rfind("Bearer ", 0) == 0) {
            const std::string token = bearer.substr(7);
            if (!key.empty() && token != key) throw HttpError(401, "مفتاح الدخول مفقود أو غير صحيح");
            key = token;
        }
        if (key.empty()) throw HttpError(401, "مفتاح الدخول مفقود أو غير صحيح");

        unsigned char presented[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(key.data(), key.size(), presented, &length, EVP_sha256(), nullptr);
        // Every registered digest is compared, in constant time, whatever matches first.
        bool any = false;
        bool forCompany = false;
        for (const Digest& d : digests_) {
            const bool match = CRYPTO_memcmp(d.bytes, presented, 32) == 0;
            any |= match;
            forCompany |= match && d.company == company;
        }
        if (!any) throw HttpError(401, "مفتاح الدخول مفقود أو غير صحيح");
        if (!registered_.count(company)) throw HttpError(404, "المنشأة غير مسجّلة على هذا الخادم");
        if (!forCompany) throw HttpError(403, "هذا المفتاح لا يفتح هذه المنشأة");

        std::lock_guard lock(statesMutex_);
        auto& state = states_[company];
        if (!state) state = std::make_unique<CompanyState>();
        return Context{company, state.get()};
    }

    // The server-private tables exist, and every keyed user table writes its changes to the feed.
    // A table that gets its triggers only now was created since the last look (often by the same request that
    // filled it); its rows join the feed, so no device misses them. After an upload the new epoch sends every
    // device to a fresh copy instead.
    void ensureFeed(Context& c, LocalDatabase& db, bool backfill = true) {
        std::lock_guard feedLock(c.state->feedMutex);
        // Every request passes here: the schema's version, one read, spares the list of tables while it stands.
        const std::int64_t schemaVersion = queryInt(db, "PRAGMA schema_version");
        {
            std::lock_guard lock(c.state->mutex);
            if (!c.state->triggerSignature.empty() && schemaVersion == c.state->triggerSchemaVersion) return;
        }
        const std::vector<std::string> tables = userTables(db);
        std::string signature;
        for (const auto& t : tables) signature += t + "\n";
        {
            std::lock_guard lock(c.state->mutex);
            if (!signature.empty() && signature == c.state->triggerSignature) {
                c.state->triggerSchemaVersion = schemaVersion;
                return;
            }
        }
        ensureServerTables(db);
        std::set<std::string> existing;
        for (const Row& r : db.query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE '\\_f\\_%' ESCAPE '\\'"))
            existing.insert(r.text("name"));
        std::vector<SqlStatement> create;
        for (const std::string& t : tables) {
            if (!feedTable(t)) continue;
            const auto info = tableInfo(db, t);
            if (!info || info->keys.empty() || info->keys.size() > kMaxFeedKeys) continue;
            bool safe = true;
            for (const auto& k : info->keys) safe &= isSafeIdentifier(k);
            if (!safe) continue;
            const std::string into = "INSERT INTO _feed (tbl" + keyColumns(info->keys.size()) + ") ";
            const std::string newKey = keyValues(info->keys, "NEW");
            const std::string oldKey = keyValues(info->keys, "OLD");
            std::string keyChanged;
            for (std::size_t i = 0; i < info->keys.size(); ++i) {
                if (i) keyChanged += " OR ";
                keyChanged += "OLD." + quoteIdent(info->keys[i]) + " IS NOT NEW." + quoteIdent(info->keys[i]);
            }
            if (!existing.count("_f_i_" + t)) {
                create.push_back({"CREATE TRIGGER IF NOT EXISTS " + quoteIdent("_f_i_" + t) + " AFTER INSERT ON " + quoteIdent(t) +
                                  " BEGIN " + into + "VALUES ('" + t + "', " + newKey + "); END"});
                if (backfill) create.push_back({into + "SELECT '" + t + "', " + keyValues(info->keys, quoteIdent(t).c_str()) +
                                                " FROM " + quoteIdent(t)});
            }
            if (!existing.count("_f_u_" + t))
                create.push_back({"CREATE TRIGGER IF NOT EXISTS " + quoteIdent("_f_u_" + t) + " AFTER UPDATE ON " + quoteIdent(t) +
                                  " BEGIN " + into + "SELECT '" + t + "', " + oldKey + " WHERE " + keyChanged + "; " + into +
                                  "VALUES ('" + t + "', " + newKey + "); END"});
            if (!existing.count("_f_d_" + t))
                create.push_back({"CREATE TRIGGER IF NOT EXISTS " + quoteIdent("_f_d_" + t) + " AFTER DELETE ON " + quoteIdent(t) +
                                  " BEGIN " + into + "VALUES ('" + t + "', " + oldKey + "); END"});
        }
        db.batch(create);
        feedEpoch(db);
        std::set<std::string> serverIds;
        for (const std::string& t : tables) {
            const auto info = tableInfo(db, t);
            if (!info || !info->idKeyed) continue;
            const auto sql = queryScalar(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {t});
            if (upper(sql ? sql->toText() : "").find("AUTOINCREMENT") == std::string::npos) serverIds.insert(lower(t));
        }
        std::lock_guard lock(c.state->mutex);
        c.state->triggerSignature = signature;
        // Read again: the triggers made above changed the schema.
        c.state->triggerSchemaVersion = queryInt(db, "PRAGMA schema_version");
        c.state->serverIdTables = std::move(serverIds);
    }

    // ----- ids the server chooses

    // SQLite gives a new row of a table without AUTOINCREMENT the highest id plus one. When a device's rows
    // sit at the top of such a table, that id lies inside the device's block and its next insert would fail
    // on the key (or, with OR REPLACE, overwrite the server's row). So an insert into such a table that
    // leaves the id to the database gets it from the server: above every granted block and every id in use,
    // so the next block starts above it too.
    struct ServerIdPlan {
        std::string table;
        bool singleRow = false;  // rewritten to carry the id; else its new rows are moved after it ran
    };

    static std::optional<ServerIdPlan> serverIdPlan(const std::set<std::string>& tables, std::string_view sql) {
        if (tables.empty()) return std::nullopt;
        const auto target = SqlClassifier::insertTarget(sql);
        // Without a column list the id may be given by position: left as it is.
        if (!target || !target->columns) return std::nullopt;
        std::string table = target->table;
        if (table.size() >= 2 && table.front() == '"' && table.back() == '"') table = table.substr(1, table.size() - 2);
        table = lower(table);
        if (!tables.count(table)) return std::nullopt;
        std::string_view columns = *target->columns;
        while (!columns.empty()) {
            const auto comma = columns.find(',');
            if (SqlClassifier::normalizedColumnName(columns.substr(0, comma)) == "id") return std::nullopt;
            if (comma == std::string_view::npos) break;
            columns.remove_prefix(comma + 1);
        }
        ServerIdPlan plan{table, false};
        plan.singleRow = SqlClassifier::blockIdInsertTarget(sql).has_value() &&
                         !SqlClassifier::multiRowValues(sql.substr(SqlClassifier::blockIdInsertTarget(sql)->matchEnd));
        return plan;
    }

    // The id a new row gets from the server: above every granted block and every id in the table.
    static std::int64_t serverIdFloor(DataGateway& t, const std::string& table) {
        return std::max(queryInt(t, "SELECT COALESCE(MAX(id), 0) FROM " + quoteIdent(table)),
                        queryInt(t, "SELECT COALESCE(MAX(\"end\"), 0) FROM _id_blocks"));
    }

    // Runs one statement on the transaction, with the server's ids where they are needed; gives what
    // execute gave (for an insert the new row's id as it stands afterwards).
    static std::int64_t executePlacingIds(DataGateway& t, const std::set<std::string>& tables, const SqlStatement& st) {
        const auto plan = serverIdPlan(tables, st.sql);
        if (!plan) return t.execute(st.sql, st.args);
        const std::int64_t floor = serverIdFloor(t, plan->table);
        if (plan->singleRow) {
            const auto target = SqlClassifier::blockIdInsertTarget(st.sql);
            const std::size_t open = st.sql.find('(', 0) + 1;
            std::string sql = st.sql.substr(0, open) + "id, " + st.sql.substr(open, target->matchEnd - open) + "?, " +
                              st.sql.substr(target->matchEnd);
            Args args{Value(floor + 1)};
            args.insert(args.end(), st.args.begin(), st.args.end());
            return t.execute(sql, args);
        }
        // Several rows: they take the ids after the highest one, and are moved above the blocks when those
        // ids could lie in one. Two steps, so that no moved row meets another on its way.
        const std::int64_t before = queryInt(t, "SELECT COALESCE(MAX(id), 0) FROM " + quoteIdent(plan->table));
        std::int64_t result = t.execute(st.sql, st.args);
        const std::int64_t shift = floor - before;
        if (shift > 0 && queryInt(t, "SELECT COUNT(*) FROM " + quoteIdent(plan->table) + " WHERE id > ?", {before}) > 0) {
            t.execute("UPDATE " + quoteIdent(plan->table) + " SET id = -id WHERE id > ?", {before});
            t.execute("UPDATE " + quoteIdent(plan->table) + " SET id = ? - id WHERE id < ?", {shift, -before});
            if (result > before) result += shift;
        }
        return result;
    }

    std::set<std::string> serverIdTables(Context& c) {
        std::lock_guard lock(c.state->mutex);
        return c.state->serverIdTables;
    }

    static bool needsServerIds(const std::set<std::string>& tables, const std::vector<SqlStatement>& statements) {
        if (tables.empty()) return false;
        for (const auto& st : statements)
            if (serverIdPlan(tables, st.sql)) return true;
        return false;
    }

    // A handler of a company's JSON request: runs in one of the company's places, with the company's turn,
    // and gives the reply text.
    using TextHandler = std::function<std::string(Context&, CompanyStore::Lease&, const httplib::Request&, const Json&)>;
    using JsonHandler = std::function<Json(Context&, CompanyStore::Lease&, const httplib::Request&, const Json&)>;

    // A handler that may answer without the company's turn (a plain read); none: it needs the turn.
    using AsideHandler = std::function<std::optional<std::string>(Context&, const Json&)>;

    // The statement begins with SELECT, WITH or VALUES (after blanks and comments).
    static bool startsAsRead(std::string_view sql) {
        std::size_t i = 0;
        while (i < sql.size()) {
            if (std::isspace(static_cast<unsigned char>(sql[i]))) {
                ++i;
            } else if (sql.substr(i, 2) == "--") {
                i = sql.find('\n', i);
            } else if (sql.substr(i, 2) == "/*") {
                i = sql.find("*/", i + 2);
                if (i != std::string_view::npos) i += 2;
            } else {
                break;
            }
        }
        if (i >= sql.size()) return false;
        std::size_t j = i;
        while (j < sql.size() && std::isalpha(static_cast<unsigned char>(sql[j]))) ++j;
        const std::string first = upper(std::string(sql.substr(i, j - i)));
        return first == "SELECT" || first == "WITH" || first == "VALUES";
    }

    // recorded: a write whose x-request-id is honoured (see DataServerConfig::recordRequests).
    void jsonRoute(const std::string& path, JsonHandler handler, bool recorded = false) {
        companyRoute(path, [handler](Context& c, CompanyStore::Lease& lease, const httplib::Request& req, const Json& body) {
            return jsonText(handler(c, lease, req, body));
        }, recorded);
    }

    void companyRoute(const std::string& path, TextHandler handler, bool recorded = false, AsideHandler aside = {}) {
        router_.Post(path, [this, handler, recorded, aside](const httplib::Request& req, httplib::Response& res,
                                                     const httplib::ContentReader& reader) {
            guarded(res, [&] {
                Context c = authorise(req);  // before the body is read
                if (recorded && config_.recordRequests) {
                    c.requestId = req.get_header_value("x-request-id");
                    if (!c.requestId.empty() && !isValidRequestId(c.requestId)) throw HttpError(400, kBadRequestId);
                }
                std::string body;
                bool tooLarge = false;
                const bool complete = reader([&](const char* data, size_t n) {
                    if (body.size() + n > config_.maxJsonBody) {
                        tooLarge = true;
                        return false;
                    }
                    body.append(data, n);
                    return true;
                });
                if (tooLarge || !complete) throw HttpError(413, "الطلب أكبر من الحدّ المسموح");
                const Json json = parseBody(body);
                body = std::string();
                std::string out;
                {
                    const CompanyGate::Place place = enterGate(c);
                    auto lease = store_->open(c.company);
                    if (aside) {
                        RequestBudget budget(config_.requestBudget, config_.clock);
                        if (auto done = aside(c, json)) {
                            replyText(res, 200, std::move(*done));
                            return;
                        }
                    }
                    std::lock_guard turn(c.state->turn);
                    RequestBudget budget(config_.requestBudget, config_.clock);
                    ensureFeed(c, *lease.db);
                    // A repeat of a finished request gets the first one's reply and applies nothing. One that
                    // arrives while the first still runs waits above for the company's turn, so it finds the
                    // record once the first has finished.
                    if (auto known = c.requestId.empty() ? std::nullopt : recordedReply(*lease.db, c.requestId)) {
                        out = std::move(*known);
                    } else {
                        out = handler(c, lease, req, json);
                        ensureFeed(c, *lease.db);  // tables the request created join the feed
                    }
                }
                replyText(res, 200, std::move(out));
            });
        });
    }

    // ----- statements

    Json batch(Context& c, LocalDatabase& db, const httplib::Request& req, const Json& body) {
        auto ops = body.find("ops");
        if (ops == body.end() || !ops->is_array()) throw HttpError(400, "الدفعة بلا قائمة ops");
        std::vector<SqlStatement> statements;
        statements.reserve(ops->size());
        for (const Json& op : *ops) {
            statements.push_back(statementOf(op));
            if (!holdsOneStatement(statements.back().sql)) throw HttpError(422, kOneStatement);
        }
        clientTriggerNames(statements);  // a foreign trigger refuses the part before it is staged
        // The reads the save rested on (an act that happens once: the run still approved), each with the rows
        // it gave: the group is applied only while every one still gives them. They come with the last part.
        Json checks = Json::array();
        if (const auto it = body.find("checks"); it != body.end()) {
            if (!it->is_array()) throw HttpError(400, kOneStatement);
            for (const Json& check : *it)
                if (!check.is_object() || !isPlainSelect(statementOf(check).sql) || !check.contains("rows"))
                    throw HttpError(422, kOneStatement);
            checks = *it;
        }

        const std::string groupId = req.get_header_value("x-batch-id");
        const std::string partText = req.get_header_value("x-batch-part");
        if (groupId.empty() && partText.empty()) {
            applyRecorded(c, db, statements, checks);
            return Json::object();
        }
        std::size_t part = 0, parts = 0;
        {
            const auto slash = partText.find('/');
            try {
                if (slash == std::string::npos) throw std::invalid_argument("part");
                part = std::stoul(partText.substr(0, slash));
                parts = std::stoul(partText.substr(slash + 1));
            } catch (const std::exception&) {
                throw HttpError(400, "رقم جزء الدفعة غير صالح");
            }
        }
        const bool idOk = !groupId.empty() && groupId.size() <= 64 &&
                          groupId.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
        if (!idOk || part < 1 || parts < 1 || part > parts || parts > 100000) throw HttpError(400, "رقم جزء الدفعة غير صالح");

        std::vector<SqlStatement> all;
        {
            std::lock_guard lock(c.state->mutex);
            const auto now = config_.clock();
            std::size_t staged = 0;
            for (auto it = c.state->groups.begin(); it != c.state->groups.end();) {
                if (now - it->second.touched > config_.batchGroupLifetime) {
                    it = c.state->groups.erase(it);  // abandoned: its parts are never applied
                } else {
                    staged += it->second.bytes;
                    ++it;
                }
            }
            BatchGroup& g = c.state->groups[groupId];
            if (g.parts == 0) {
                g.parts = parts;
                g.received.resize(parts);
            }
            if (g.parts != parts) {
                c.state->groups.erase(groupId);
                throw HttpError(400, "أجزاء الدفعة لا تتّفق في عددها");
            }
            if (staged + req.body.size() + body.dump().size() > config_.maxStagedBatchBytes && part < parts) {
                c.state->groups.erase(groupId);
                throw HttpError(413, "الدفعات المعلّقة أكبر من الحدّ المسموح");
            }
            g.bytes += body.dump().size();
            g.touched = now;
            g.received[part - 1] = std::move(statements);
            for (const auto& p : g.received)
                if (!p) {
                    Json out = Json::object();
                    out["staged"] = part;
                    out["parts"] = parts;
                    return out;
                }
            for (auto& p : g.received)
                for (auto& st : *p) all.push_back(std::move(st));
            c.state->groups.erase(groupId);
        }
        // The whole group in one transaction: all parts or none. Its last piece's record goes with it, so
        // a repeat of that piece after the group was applied is answered, not staged as a new group.
        applyRecorded(c, db, all, checks);
        return Json::object();
    }

    // Statements applied together; with the request's record when it has an id. `checks`: reads that must
    // give the rows they carry first, else nothing is applied (409, "condition": how many no longer hold).
    void applyRecorded(Context& c, LocalDatabase& db, const std::vector<SqlStatement>& statements, const Json& checks = Json::array()) {
        const std::set<std::string> ownTriggers = clientTriggerNames(statements);
        ClientSqlScope client(&ownTriggers);
        const std::set<std::string> idTables = serverIdTables(c);
        const bool placing = needsServerIds(idTables, statements);
        if (c.requestId.empty() && !placing && checks.empty()) {
            db.batch(statements);
            return;
        }
        struct Changed {
            std::int64_t count;
        };
        try {
            db.rawTransaction([&](TransactionGateway& t) {
                std::int64_t changed = 0;
                for (const Json& check : checks) {
                    const SqlStatement st = statementOf(check);
                    if (!rowsEqual(check["rows"], rowsToJson(t.query(st.sql, st.args)))) ++changed;
                }
                // Nothing is written yet and nothing is recorded: a repeat is checked afresh.
                if (changed > 0) throw Changed{changed};
                applyRecordedIn(c, t, idTables, placing, statements);
            });
        } catch (const Changed& v) {
            throw StatusReply{409, Json::object({{"condition", v.count}})};
        }
    }

    void applyRecordedIn(Context& c, TransactionGateway& t, const std::set<std::string>& idTables, bool placing,
                         const std::vector<SqlStatement>& statements) {
        {
            if (placing) {
                for (const auto& st : statements) executePlacingIds(t, idTables, st);
            } else {
                t.batch(statements);
            }
            if (!c.requestId.empty()) recordRequest(t, c.requestId, jsonText(Json::object()));
        }
    }

    Json commit(Context& c, LocalDatabase& db, const Json& body) {
        if (config_.commitRefusedWith != 0) throw StatusReply{config_.commitRefusedWith, Json::object()};
        auto steps = body.find("steps");
        if (steps == body.end() || !steps->is_array()) throw HttpError(400, "الالتزام بلا خطوات");
        const bool dry = body.value("dry", false) == true;
        for (const Json& step : *steps)
            if (!holdsOneStatement(statementOf(step).sql)) throw HttpError(422, kOneStatement);
        std::vector<SqlStatement> stepStatements;
        for (const Json& step : *steps) stepStatements.push_back(statementOf(step));
        const std::set<std::string> ownTriggers = clientTriggerNames(stepStatements);
        ClientSqlScope client(&ownTriggers);
        const std::set<std::string> idTables = serverIdTables(c);
        struct Verdict {
            std::int64_t conflicts;
        };
        try {
            db.rawTransaction([&](TransactionGateway& t) {
                std::int64_t conflicts = 0;
                for (const Json& step : *steps) {
                    const SqlStatement st = statementOf(step);
                    if (auto rows = step.find("rows"); rows != step.end()) {
                        if (!rowsEqual(*rows, rowsToJson(t.query(st.sql, st.args)))) ++conflicts;
                        continue;
                    }
                    if (dry) continue;
                    executePlacingIds(t, idTables, st);
                    if (auto n = step.find("n"); n != step.end() && n->is_number()) {
                        if (queryInt(t, "SELECT changes()") != n->get<std::int64_t>()) ++conflicts;
                    }
                }
                if (conflicts > 0 || dry) throw Verdict{conflicts};
                // A conflict applied nothing and is not recorded: a repeat is checked afresh.
                if (!c.requestId.empty()) recordRequest(t, c.requestId, jsonText(Json::object()));
            });
        } catch (const Verdict& v) {
            if (v.conflicts > 0) throw StatusReply{409, Json::object({{"conflict", v.conflicts}})};
        }
        return Json::object();
    }

    // ----- feed

    // A page of the feed: at most limit entries, and no more rows than fill pullReplyBytes (one row at least,
    // so a page always moves on); "more" tells the device to ask for the next page.
    std::string pull(LocalDatabase& db, const Json& body) {
        const std::int64_t after = body.value("after", Json(0)).is_number() ? body["after"].get<std::int64_t>() : 0;
        std::int64_t limit = body.contains("limit") && body["limit"].is_number() ? body["limit"].get<std::int64_t>() : 500;
        limit = std::clamp<std::int64_t>(limit, 1, 1000);
        const std::string askedEpoch = body.contains("epoch") && body["epoch"].is_string() ? body["epoch"].get<std::string>() : "";
        return db.rawTransaction([&](TransactionGateway& t) {
            const std::string epoch = feedEpoch(t);
            const std::int64_t maxSeq = queryInt(t, "SELECT COALESCE(MAX(seq), 0) FROM _feed");
            // The feed keeps its newest entries; a device further behind is sent to a fresh copy (reset).
            t.execute("DELETE FROM _feed WHERE seq <= ?", {maxSeq - config_.feedKeep});
            const std::int64_t minSeq = queryInt(t, "SELECT COALESCE(MIN(seq), 0) FROM _feed");
            std::string rows = "[";
            bool reset = (!askedEpoch.empty() && askedEpoch != epoch) || (askedEpoch.empty() && after != 0) ||
                         after > maxSeq || after < 0 || (minSeq > 0 && after != 0 && after < minSeq - 1);
            std::int64_t to = after;
            bool more = false;
            if (!reset) {
                std::map<std::string, std::optional<TableInfo>> infos;
                const Rows feed = t.query("SELECT seq, tbl, k1, k2, k3, k4 FROM _feed WHERE seq > ? ORDER BY seq LIMIT ?", {after, limit});
                bool full = false;
                for (const Row& f : feed) {
                    if (rows.size() >= config_.pullReplyBytes) {
                        full = true;
                        break;
                    }
                    to = f["seq"].intValue();
                    const std::string table = f.text("tbl");
                    if (!infos.count(table)) infos[table] = tableInfo(t, table);
                    const auto& info = infos[table];
                    if (!info || info->keys.empty() || info->keys.size() > kMaxFeedKeys) continue;
                    std::string where;
                    Args args;
                    Json pk = Json::object();
                    for (std::size_t i = 0; i < info->keys.size(); ++i) {
                        if (!where.empty()) where += " AND ";
                        where += quoteIdent(info->keys[i]) + " = ?";
                        args.push_back(f[2 + i]);
                        pk[info->keys[i]] = valueToJson(f[2 + i]);
                    }
                    const Rows current = t.query("SELECT * FROM " + quoteIdent(table) + " WHERE " + where, args);
                    Json change = Json::object();
                    change["t"] = table;
                    change["pk"] = std::move(pk);
                    change["row"] = current.empty() ? Json(nullptr) : rowToJson(current.front());
                    if (rows.size() > 1) rows.push_back(',');
                    rows += jsonText(change);
                }
                more = (full || static_cast<std::int64_t>(feed.size()) == limit) && to < maxSeq;
            }
            rows.push_back(']');
            Json out = Json::object();
            out["to"] = to;
            out["more"] = more;
            out["reset"] = reset;
            out["epoch"] = epoch;
            auto version = schemaVersionJson(t);
            out["schema_version"] = version ? *version : Json(nullptr);
            out["caps"] = capsJson();
            std::string text = jsonText(out);
            return "{\"rows\":" + rows + "," + text.substr(1);
        });
    }

    // ----- merge of a device's offline changes

    // An upload in parts (x-batch-id, x-batch-part: i/n) is staged until its last part arrives and then
    // merged whole in one transaction, so no device ever sees half of it; a group whose last part never
    // comes is dropped after batchGroupLifetime.
    Json syncParts(Context& c, LocalDatabase& db, const httplib::Request& req, const Json& body) {
        const std::string groupId = req.get_header_value("x-batch-id");
        const std::string partText = req.get_header_value("x-batch-part");
        if (groupId.empty() && partText.empty()) return sync(db, body);
        auto changes = body.find("changes");
        if (changes == body.end() || !changes->is_array()) throw HttpError(400, "المزامنة بلا قائمة changes");
        std::size_t part = 0, parts = 0;
        try {
            const auto slash = partText.find('/');
            if (slash == std::string::npos) throw std::invalid_argument("part");
            part = std::stoul(partText.substr(0, slash));
            parts = std::stoul(partText.substr(slash + 1));
        } catch (const std::exception&) {
            throw HttpError(400, "رقم جزء الدفعة غير صالح");
        }
        const bool idOk = !groupId.empty() && groupId.size() <= 64 &&
                          groupId.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
        if (!idOk || part < 1 || parts < 1 || part > parts || parts > 100000) throw HttpError(400, "رقم جزء الدفعة غير صالح");
        Json all = Json::array();
        Json acts = Json::object();
        {
            std::lock_guard lock(c.state->mutex);
            const auto now = config_.clock();
            std::size_t staged = 0;
            for (auto it = c.state->syncGroups.begin(); it != c.state->syncGroups.end();) {
                if (now - it->second.touched > config_.batchGroupLifetime) {
                    it = c.state->syncGroups.erase(it);
                } else {
                    staged += it->second.bytes;
                    ++it;
                }
            }
            SyncGroup& g = c.state->syncGroups[groupId];
            if (g.parts == 0) {
                g.parts = parts;
                g.received.resize(parts);
            }
            if (g.parts != parts) {
                c.state->syncGroups.erase(groupId);
                throw HttpError(400, "أجزاء الدفعة لا تتّفق في عددها");
            }
            const std::size_t size = changes->dump().size();
            if (staged + size > config_.maxStagedBatchBytes && part < parts) {
                c.state->syncGroups.erase(groupId);
                throw HttpError(413, "الدفعات المعلّقة أكبر من الحدّ المسموح");
            }
            g.bytes += size;
            g.touched = now;
            g.received[part - 1] = *changes;
            for (const char* name : {"checks", "refused"})
                if (const auto it = body.find(name); it != body.end()) g.acts[name] = *it;
            for (const auto& p : g.received)
                if (!p) return Json({{"staged", part}, {"parts", parts}});
            for (auto& p : g.received)
                for (auto& change : *p) all.push_back(std::move(change));
            acts = std::move(g.acts);
            c.state->syncGroups.erase(groupId);
        }
        Json merged = Json::object();
        merged["device"] = body.contains("device") ? body["device"] : Json("");
        if (body.contains("sync_id")) merged["sync_id"] = body["sync_id"];
        merged["changes"] = std::move(all);
        for (auto it = acts.begin(); it != acts.end(); ++it) merged[it.key()] = it.value();
        return sync(db, merged);
    }

    Json sync(LocalDatabase& db, const Json& body) {
        auto changes = body.find("changes");
        if (changes == body.end() || !changes->is_array()) throw HttpError(400, "المزامنة بلا قائمة changes");
        const std::string device = body.contains("device") && body["device"].is_string() ? body["device"].get<std::string>() : "";
        const std::string uploadId = body.contains("sync_id") && body["sync_id"].is_string() ? body["sync_id"].get<std::string>() : "";
        if (!uploadId.empty() && (uploadId.size() > 160 || hasControlCharacter(uploadId)))
            throw HttpError(400, "معرّف الرفع غير صالح");
        std::int64_t applied = 0, conflicts = 0;
        std::optional<std::string> recordedOutcome;
        // The conditions of the once-only acts this upload brings: each a read that must give here the rows
        // it gave where the device started. One that does not merges nothing, and the device builds the
        // upload again; the acts it already found refused are listed as conflicts of their record.
        const Json checks = body.contains("checks") && body["checks"].is_array() ? body["checks"] : Json::array();
        const Json refusedActs = body.contains("refused") && body["refused"].is_array() ? body["refused"] : Json::array();
        for (const Json& check : checks)
            if (!check.is_object() || !isPlainSelect(statementOf(check).sql) || !check.contains("rows"))
                throw HttpError(422, kOneStatement);
        bool actsChanged = false;
        db.rawTransaction([&](TransactionGateway& t) {
            std::map<std::string, std::optional<TableInfo>> infos;
            // What an earlier merge of this upload did with each row. A row the device sends again unchanged
            // keeps that outcome and is not merged again: another device may have deleted or changed it since.
            // A row the device changed further since (it went on working offline while the reply was lost)
            // is merged against the row the server took from it, not against the device's old baseline.
            struct Recorded {
                Json row;
                bool applied;
            };
            std::map<std::pair<std::string, std::string>, Recorded> recorded;
            std::optional<std::int64_t> upload;
            std::string recordedReplyText;
            if (!uploadId.empty()) {
                const Rows known = t.query("SELECT seq, reply FROM _uploads WHERE device = ? AND id = ?", {device, uploadId});
                if (!known.empty()) {
                    upload = known.front()["seq"].intValue();
                    recordedReplyText = known.front().text("reply");
                    for (const Row& r : t.query("SELECT tbl, pk, row, applied FROM _upload_rows WHERE upload = ?", {*upload}))
                        recorded[{r.text("tbl"), r.text("pk")}] = {Json::parse(r.text("row"), nullptr, false),
                                                                   r["applied"].intValue() != 0};
                }
            }
            std::vector<std::tuple<std::string, std::string, std::string, bool>> outcomes;  // rows merged now
            bool mergedAnything = false;
            const std::string at = nowIsoSeconds();
            // A repeat of a merged upload keeps that merge's verdicts: its own rows now stand where the acts'
            // conditions read.
            if (!upload) {
                for (const Json& check : checks) {
                    const SqlStatement st = statementOf(check);
                    // Nothing is written yet: the transaction ends empty.
                    if (!rowsEqual(check["rows"], rowsToJson(t.query(st.sql, st.args)))) {
                        actsChanged = true;
                        return;
                    }
                }
            }
            auto record = [&](const std::string& table, const Json& pk, const std::string& col, const std::string& kind,
                              const Json& local, const std::string& server) {
                // A repeated upload (its reply was lost) finds the conflict it recorded still open: one row.
                const Rows open = t.query("SELECT 1 FROM _sync_conflicts WHERE status = 'open' AND tbl = ? AND pk = ? "
                                          "AND col = ? AND kind = ? AND device IS ? AND local IS ? AND server IS ? LIMIT 1",
                                          {table, pk.dump(), col, kind, device, local.dump(), server});
                if (open.empty())
                    t.execute("INSERT INTO _sync_conflicts (tbl, pk, col, kind, device, at, local, server, status) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'open')",
                              {table, pk.dump(), col, kind, device, at, local.dump(), server});
                ++conflicts;
            };
            if (!upload) {
                for (const Json& act : refusedActs) {
                    if (!act.is_object() || !act.contains("t") || !act["t"].is_string() || !act.contains("pk") ||
                        !act["pk"].is_object() || !act.contains("s") || !act["s"].is_string())
                        continue;
                    const std::string sentence = act["s"].get<std::string>();
                    record(act["t"].get<std::string>(), act["pk"], "*", "error", Json(sentence), sentence);
                    mergedAnything = true;
                }
            }
            for (const Json& change : *changes) {
                if (!change.is_object()) continue;
                const std::string table = change.contains("t") && change["t"].is_string() ? change["t"].get<std::string>() : "";
                const Json pk = change.contains("pk") && change["pk"].is_object() ? change["pk"] : Json::object();
                Json base = change.contains("base") && change["base"].is_object() ? change["base"] : Json(nullptr);
                const Json row = change.contains("row") && change["row"].is_object() ? change["row"] : Json(nullptr);
                const std::string pkText = pk.dump();
                if (auto seen = recorded.find({table, pkText}); seen != recorded.end()) {
                    if (sameRow(seen->second.row, row)) {
                        ++(seen->second.applied ? applied : conflicts);
                        continue;
                    }
                    if (seen->second.applied) base = seen->second.row;
                }
                mergedAnything = true;
                const std::int64_t conflictsBefore = conflicts;
                try {
                    if (!infos.count(table)) infos[table] = feedTable(table) ? tableInfo(t, table) : std::nullopt;
                    const auto& info = infos[table];
                    if (!info) throw std::runtime_error("unknown table");
                    const std::set<std::string> columns(info->columns.begin(), info->columns.end());
                    auto known = [&](const Json& obj) {
                        if (!obj.is_object()) return true;
                        for (auto it = obj.begin(); it != obj.end(); ++it)
                            if (!columns.count(it.key())) return false;
                        return true;
                    };
                    if (pk.empty() || !known(pk) || !known(row)) throw std::runtime_error("unknown column");
                    std::string where;
                    Args keyArgs;
                    for (auto it = pk.begin(); it != pk.end(); ++it) {
                        if (!where.empty()) where += " AND ";
                        where += quoteIdent(it.key()) + " = ?";
                        keyArgs.push_back(valueFromJson(it.value()));
                    }
                    const Rows found = t.query("SELECT * FROM " + quoteIdent(table) + " WHERE " + where, keyArgs);
                    const Json server = found.empty() ? Json(nullptr) : rowToJson(found.front());
                    auto equalOn = [](const Json& expected, const Json& actual) {
                        for (auto it = expected.begin(); it != expected.end(); ++it) {
                            if (!actual.contains(it.key()) || !jsonValuesEqual(it.value(), actual[it.key()])) return false;
                        }
                        return true;
                    };
                    // Each change applies in a savepoint, so a refused one leaves nothing behind.
                    t.transaction([&] {
                        if (row.is_null()) {
                            if (base.is_null() || server.is_null()) {
                                ++applied;
                            } else if (equalOn(base, server)) {
                                t.execute("DELETE FROM " + quoteIdent(table) + " WHERE " + where, keyArgs);
                                ++applied;
                            } else {
                                record(table, pk, "*", "deleted_here", nullptr, server.dump());
                            }
                            return;
                        }
                        if (server.is_null()) {
                            if (!base.is_null()) {
                                record(table, pk, "*", "deleted_there", row, "null");
                                return;
                            }
                            std::string names, marks;
                            Args values;
                            for (auto it = row.begin(); it != row.end(); ++it) {
                                if (!names.empty()) {
                                    names += ", ";
                                    marks += ", ";
                                }
                                names += quoteIdent(it.key());
                                marks += "?";
                                values.push_back(valueFromJson(it.value()));
                            }
                            t.execute("INSERT INTO " + quoteIdent(table) + " (" + names + ") VALUES (" + marks + ")", values);
                            ++applied;
                            return;
                        }
                        // A row made offline whose id another row holds here: the branch's row is not this
                        // one, so merging its columns would overwrite a stranger. One refusal instead.
                        if (base.is_null() && info->idKeyed) {
                            if (equalOn(row, server)) {
                                ++applied;  // the same row again: a repeated upload
                            } else {
                                record(table, pk, "*", "error", row, kIdTaken);
                            }
                            return;
                        }
                        std::string sets;
                        Args values;
                        bool conflicted = false;
                        for (auto it = row.begin(); it != row.end(); ++it) {
                            const std::string& col = it.key();
                            const Json& r = it.value();
                            const Json s = server.contains(col) ? server[col] : Json(nullptr);
                            const bool baseHas = base.is_object() && base.contains(col);
                            if (baseHas && jsonValuesEqual(r, base[col])) continue;  // not changed on the branch
                            if (jsonValuesEqual(s, r)) continue;                     // already in place
                            if (baseHas && jsonValuesEqual(s, base[col])) {
                                if (!sets.empty()) sets += ", ";
                                sets += quoteIdent(col) + " = ?";
                                values.push_back(valueFromJson(r));
                            } else {
                                record(table, pk, col, "both", r, s.dump());
                                conflicted = true;
                            }
                        }
                        if (!sets.empty()) {
                            for (auto& a : keyArgs) values.push_back(a);
                            t.execute("UPDATE " + quoteIdent(table) + " SET " + sets + " WHERE " + where, values);
                        }
                        // Applied: it wrote something, or all of it was already in place.
                        if (!sets.empty() || !conflicted) ++applied;
                    });
                } catch (const std::exception& e) {
                    record(table, pk, "*", "error", row, e.what());
                }
                if (!uploadId.empty()) outcomes.emplace_back(table, pkText, row.dump(), conflicts == conflictsBefore);
            }
            if (uploadId.empty()) return;
            if (upload && !mergedAnything) {
                recordedOutcome = recordedReplyText;  // the same upload again: its first reply
                return;
            }
            Json reply = Json::object();
            reply["applied"] = applied;
            reply["conflicts"] = conflicts;
            const std::int64_t now = calendarSeconds();
            if (!upload) {
                t.execute("INSERT INTO _uploads (device, id, reply, at) VALUES (?, ?, ?, ?)", {device, uploadId, jsonText(reply), now});
                upload = queryInt(t, "SELECT seq FROM _uploads WHERE device = ? AND id = ?", {device, uploadId});
            } else {
                t.execute("UPDATE _uploads SET reply = ?, at = ? WHERE seq = ?", {jsonText(reply), now, *upload});
            }
            for (const auto& [table, pk, row, rowApplied] : outcomes)
                t.execute("INSERT OR REPLACE INTO _upload_rows (upload, tbl, pk, row, applied) VALUES (?, ?, ?, ?, ?)",
                          {*upload, table, pk, row, rowApplied ? 1 : 0});
            // Records past their time or beyond the most kept go, with their rows.
            const std::int64_t oldest = now - static_cast<std::int64_t>(config_.uploadsKept.count());
            const std::string gone = "SELECT seq FROM _uploads WHERE at < ? OR seq <= (SELECT MAX(seq) FROM _uploads) - ?";
            t.execute("DELETE FROM _upload_rows WHERE upload IN (" + gone + ")", {oldest, config_.maxUploads});
            t.execute("DELETE FROM _uploads WHERE seq IN (" + gone + ")", {oldest, config_.maxUploads});
        });
        if (actsChanged) return Json::object({{"applied", 0}, {"conflicts", 0}, {"changed", true}});
        if (recordedOutcome) return parseBody(*recordedOutcome);
        Json out = Json::object();
        out["applied"] = applied;
        out["conflicts"] = conflicts;
        return out;
    }

    // The same row as a device sends it: both gone, or the same columns with equal values.
    static bool sameRow(const Json& a, const Json& b) {
        if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
        if (!a.is_object() || !b.is_object() || a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !jsonValuesEqual(it.value(), *other)) return false;
        }
        return true;
    }

    // ----- id blocks

    Json ids(LocalDatabase& db, const Json& body) {
        if (config_.idsRefusedWith != 0) throw StatusReply{config_.idsRefusedWith, Json::object()};
        const std::string device = body.contains("device") && body["device"].is_string() ? body["device"].get<std::string>() : "";
        if (device.empty() || device.size() > 128) throw HttpError(400, "رمز الجهاز مفقود أو غير صالح");
        const bool renew = body.value("renew", false) == true;
        return db.rawTransaction([&](TransactionGateway& t) {
            Json out = Json::object();
            if (!renew) {
                const Rows held = t.query("SELECT start, \"end\" FROM _id_blocks WHERE device = ?", {device});
                if (!held.empty()) {
                    out["start"] = held.front()["start"].intValue();
                    out["end"] = held.front()["end"].intValue();
                    return out;
                }
            }
            // Above every block granted so far, every id in use and every id the server would choose itself.
            std::int64_t floor = queryInt(t, "SELECT COALESCE(MAX(\"end\"), 0) FROM _id_blocks");
            const bool hasSequence = queryInt(t, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_sequence'") > 0;
            if (hasSequence) floor = std::max(floor, queryInt(t, "SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence"));
            std::vector<std::string> idTables;
            for (const std::string& table : userTables(t)) {
                const auto info = tableInfo(t, table);
                if (!info || !info->idKeyed) continue;
                idTables.push_back(table);
                floor = std::max(floor, queryInt(t, "SELECT COALESCE(MAX(id), 0) FROM " + quoteIdent(table)));
            }
            const std::int64_t start = floor + 1;
            const std::int64_t end = start + kBlockSize - 1;
            t.execute("INSERT OR REPLACE INTO _id_blocks (device, start, \"end\") VALUES (?, ?, ?)", {device, start, end});
            // Ids the server chooses itself (inserts without an id) then land above the block.
            if (hasSequence) {
                for (const std::string& table : idTables) {
                    const auto sql = queryScalar(t, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {table});
                    std::string text = sql ? sql->toText() : "";
                    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                    if (text.find("AUTOINCREMENT") == std::string::npos) continue;
                    if (t.execute("UPDATE sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?", {end, table, end}) == 0 &&
                        queryInt(t, "SELECT COUNT(*) FROM sqlite_sequence WHERE name = ?", {table}) == 0)
                        t.execute("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)", {table, end});
                }
            }
            out["start"] = start;
            out["end"] = end;
            return out;
        });
    }

    // ----- whole files

    void snapshot(const httplib::Request& req, httplib::Response& res) {
        Context c = authorise(req);
        const CompanyGate::Place place = enterGate(c);
        {
            auto lease = store_->open(c.company);
            std::lock_guard turn(c.state->turn);
            ensureFeed(c, *lease.db);
        }
        const std::string target = stagingPath("snapshot");
        struct Remove {
            std::string p;
            ~Remove() {
                std::error_code ec;
                fs::remove(p, ec);
            }
        } remove{target};
        store_->copyOut(c.company, target);
        const std::string packed = stagingPath("snapshot");
        Remove removePacked{packed};
        std::string seq = "0", epoch;
        {
            RawDb copy(target, true);
            // A work file of the request only: a crash loses nothing, so nothing is journalled or flushed.
            copy.exec("PRAGMA journal_mode = OFF");
            copy.exec("PRAGMA synchronous = OFF");
            if (!copy.column("SELECT name FROM sqlite_master WHERE name = '_feed'").empty())
                seq = copy.column("SELECT COALESCE(MAX(seq), 0) FROM _feed").front().value_or("0");
            if (!copy.column("SELECT name FROM sqlite_master WHERE name = '_server_meta'").empty()) {
                auto v = copy.column("SELECT v FROM _server_meta WHERE k = 'feed.epoch'");
                if (!v.empty() && v.front()) epoch = *v.front();
            }
            // The device copy carries none of the server's private tables or feed triggers.
            for (const auto& name : copy.column("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE '\\_f\\_%' ESCAPE '\\'"))
                if (name) copy.exec("DROP TRIGGER IF EXISTS " + quoteIdent(*name));
            // The ledger totals are the company schema's own: they travel with the lines they total.
            for (const auto& name : copy.column("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '\\_%' ESCAPE '\\' "
                                                "AND name <> '_ledger_totals'"))
                if (name) copy.exec("DROP TABLE IF EXISTS " + quoteIdent(*name));
            // Written packed into a second file in one pass (an in-place VACUUM writes it twice): the pages
            // the dropped tables held do not travel.
            sqlite3_stmt* st = nullptr;
            int rc = sqlite3_prepare_v2(copy.db, "VACUUM INTO ?", -1, &st, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_bind_text(st, 1, packed.c_str(), -1, SQLITE_TRANSIENT);
                rc = sqlite3_step(st);
            }
            const std::string message = sqlite3_errmsg(copy.db);
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE) throw std::runtime_error("VACUUM INTO failed: " + message);
        }
        // Packed as it is sent, a piece at a time: however large the company, the server holds a piece of it.
        // The file is opened now and stays readable after its name is removed below.
        auto packing = std::make_shared<GzipFileStream>(packed);
        res.status = 200;
        res.set_chunked_content_provider(
            "application/gzip", [packing](std::size_t, httplib::DataSink& sink) { return packing->next(sink); },
            [packing](bool) { packing->close(); });
        if (req.get_header_value("x-feed") == "1") {
            res.set_header("x-feed-seq", seq);
            res.set_header("x-feed-epoch", epoch);
        }
    }

    std::string stagingPath(const std::string& what) {
        return (fs::path(store_->stagingFolder()) / (what + "-" + randomHex(12) + ".db")).string();
    }

    // The checks an uploaded file passes before it can become a company database.
    long checkUpload(const std::string& path) {
        char magic[16] = {0};
        {
            std::ifstream in(path, std::ios::binary);
            in.read(magic, 16);
            if (in.gcount() != 16 || std::memcmp(magic, "SQLite format 3", 16) != 0)
                throw HttpError(422, "الملفّ المرفوع ليس قاعدة بيانات SQLite");
        }
        try {
            RawDb db(path, true);
            const auto check = db.column("PRAGMA quick_check");
            if (check.empty() || check.front().value_or("") != "ok") throw HttpError(422, "الملفّ المرفوع تالف (فشل فحص السلامة)");
            if (db.column("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'app_meta'").empty())
                throw HttpError(422, "الملفّ المرفوع ليس قاعدة بيانات تسفار");
            const auto v = db.column("SELECT v FROM app_meta WHERE k = 'schema_version'");
            long version = 0;
            try {
                std::size_t used = 0;
                const std::string text = v.empty() ? "" : v.front().value_or("");
                version = std::stol(text, &used);
                if (used != text.size()) throw std::invalid_argument("version");
            } catch (const std::exception&) {
                throw HttpError(422, "الملفّ المرفوع بلا رقم نسخة صالح للقاعدة");
            }
            if (version > config_.knownSchemaVersion) throw HttpError(422, "القاعدة المرفوعة من نسخةٍ أحدث من هذا الخادم");
            // Feed triggers and server tables come from this server alone.
            for (const auto& name : db.column("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE '\\_f\\_%' ESCAPE '\\'"))
                if (name) db.exec("DROP TRIGGER IF EXISTS " + quoteIdent(*name));
            db.exec("DROP TABLE IF EXISTS _feed; DROP TABLE IF EXISTS _server_meta; DROP TABLE IF EXISTS _id_blocks");
            return version;
        } catch (const HttpError&) {
            throw;
        } catch (const std::exception& e) {
            throw HttpError(422, std::string("الملفّ المرفوع لا يُقرأ: ") + e.what());
        }
    }

    void uploadRoute(const std::string& path, bool restore) {
        router_.Post(path, [this, restore](const httplib::Request& req, httplib::Response& res,
                                           const httplib::ContentReader& reader) {
            guarded(res, [&] {
                Context c = authorise(req);
                const std::string staged = stagingPath("upload");
                struct Remove {
                    std::string p;
                    ~Remove() {
                        std::error_code ec;
                        fs::remove(p, ec);
                    }
                } remove{staged};
                const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd < 0) throw std::runtime_error("cannot create the upload file");
                std::size_t total = 0;
                bool tooLarge = false, writeFailed = false;
                const bool complete = reader([&](const char* data, size_t n) {
                    total += n;
                    if (total > config_.maxUpload) {
                        tooLarge = true;
                        return false;
                    }
                    while (n > 0) {
                        const ssize_t w = ::write(fd, data, n);
                        if (w <= 0) {
                            writeFailed = true;
                            return false;
                        }
                        data += w;
                        n -= static_cast<size_t>(w);
                    }
                    return true;
                });
                ::fsync(fd);
                ::close(fd);
                if (writeFailed) throw std::runtime_error("cannot write the upload file");
                // A body the listener itself refused for its length arrives incomplete.
                if (tooLarge || !complete) throw HttpError(413, "الملفّ المرفوع أكبر من الحدّ المسموح");
                const long version = checkUpload(staged);

                std::lock_guard uploadLock(c.state->uploadMutex);
                const CompanyGate::Place place = enterGate(c);
                std::vector<Args> blocks;
                {
                    auto lease = store_->open(c.company);
                    std::lock_guard turn(c.state->turn);
                    ensureFeed(c, *lease.db);
                    if (!restore && !userTables(*lease.db).empty())
                        throw HttpError(409, "قاعدة المنشأة على الخادم ليست فارغة");
                    for (const Row& r : lease.db->query("SELECT device, start, \"end\" FROM _id_blocks"))
                        blocks.push_back({r["device"], r["start"], r["end"]});
                }
                const std::string aside = store_->replace(c.company, staged, restore);
                {
                    std::lock_guard lock(c.state->mutex);
                    c.state->triggerSignature.clear();
                    c.state->groups.clear();
                    c.state->syncGroups.clear();
                }
                auto lease = store_->open(c.company);
                std::lock_guard turn(c.state->turn);
                ensureServerTables(*lease.db);
                // A new epoch: every device's feed position belongs to the replaced database.
                std::vector<SqlStatement> fix{{"INSERT OR REPLACE INTO _server_meta (k, v) VALUES ('feed.epoch', ?)", {randomHex(8)}}};
                for (auto& b : blocks) fix.push_back({"INSERT OR REPLACE INTO _id_blocks (device, start, \"end\") VALUES (?, ?, ?)", b});
                lease.db->batch(fix);
                ensureFeed(c, *lease.db, false);
                Json out = Json::object();
                out["schema_version"] = version;
                out["size"] = store_->size(c.company);
                if (restore) out["aside"] = aside;
                reply(res, 200, out);
            });
        });
    }

    DataServerConfig config_;
    std::unique_ptr<CompanyStore> store_;
    std::set<std::string> registered_;
    std::vector<Digest> digests_;
    Router router_;
    std::unique_ptr<Listener> listener_;
    std::thread thread_;
    std::atomic<int> port_{0};
    std::mutex statesMutex_;  // guards states_
    std::map<std::string, std::unique_ptr<CompanyState>> states_;
};

DataServer::DataServer(DataServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}
DataServer::CompanyLoad DataServer::load(const std::string& company) const { return impl_->load(company); }
std::size_t DataServer::requestsPastTheirHead() const { return impl_->requestsPastTheirHead(); }
DataServer::~DataServer() = default;
int DataServer::start(const std::string& host, int port) { return impl_->start(host, port); }
void DataServer::listenAndServe(const std::string& host, int port) { impl_->listenAndServe(host, port); }
void DataServer::stop() { impl_->stop(); }
int DataServer::port() const { return impl_->port(); }

}  // namespace tesvar::dataserver
