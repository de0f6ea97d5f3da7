#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>

#include "database/schema/ledger_totals.h"
#include "database/schema/sales_item_totals.h"
#include "database/schema/schema_tables.h"
#include "dataserver/listener.h"
#include "dataserver/server_common.h"

// The authorizer and the time budget every SQL connection of the server runs under.

namespace tesvar::dataserver {

thread_local const Budget* tlBudget = nullptr;
thread_local bool tlClientStatement = false;
thread_local bool tlClientSql = false;
thread_local const std::set<std::string>* tlOwnTriggers = nullptr;
thread_local std::string tlDroppedTable;
thread_local bool tlSchemaChanges = false;

namespace {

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
    // Nothing to take back unless the priority is lowered below: a thread already at or under the given-way
    // priority (a server started with nice) keeps its own, never raised to a previous request's.
    tlNiceBefore = kGiveWayNice;
    errno = 0;
    const int before = ::getpriority(PRIO_PROCESS, threadIdForPriority());
    if (errno != 0 || before >= kGiveWayNice) return;
    if (::setpriority(PRIO_PROCESS, threadIdForPriority(), kGiveWayNice) == 0) tlNiceBefore = before;
}


std::string lowerName(const char* text) {
    std::string name = text ? text : "";
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The server's own tables and feed triggers begin with "_"; the totals the company schema keeps are its own.
bool serverPrivateName(const char* name) {
    if (!name || name[0] != '_') return false;
    const std::string lower = lowerName(name);
    const auto& kept = schema::keptTotalsTables();
    return std::find(kept.begin(), kept.end(), lower) == kept.end();
}

// Functions the server's own setup added to its connections (tests add ones they control): served too.
std::shared_mutex addedMutex;
std::set<std::string>& added() {
    static std::set<std::string> names;
    return names;
}

bool addedFunction(const std::string& name) {
    std::shared_lock lock(addedMutex);
    return added().count(name) > 0;
}

// The functions a statement on the server may call: those the program's own SQL uses, and the plain core
// functions of SQLite beside them (text, numbers, dates, aggregates, windows, JSON values, the text index's
// MATCH and ranking). Everything else is refused, loading code (load_extension) and fts3_tokenizer, whose
// answer is an address in the server's memory, among them.
bool servedFunction(const std::string& name) {
    static const std::set<std::string> served = {
        // text
        "char", "concat", "concat_ws", "format", "glob", "hex", "instr", "length", "like", "lower", "ltrim",
        "octet_length", "printf", "quote", "replace", "rtrim", "soundex", "substr", "substring", "trim", "unhex",
        "unicode", "upper",
        // values and choices
        "abs", "coalesce", "iif", "if", "ifnull", "likelihood", "likely", "nullif", "typeof", "unlikely", "zeroblob",
        "random", "randomblob",
        // what a write did
        "changes", "last_insert_rowid", "total_changes",
        // numbers
        "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees",
        "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "round", "sign",
        "sin", "sinh", "sqrt", "tan", "tanh", "trunc",
        // dates
        "date", "datetime", "julianday", "strftime", "time", "timediff", "unixepoch",
        // aggregates and windows
        "avg", "count", "group_concat", "max", "min", "string_agg", "sum", "total", "cume_dist", "dense_rank",
        "first_value", "lag", "last_value", "lead", "nth_value", "ntile", "percent_rank", "rank", "row_number",
        // JSON values
        "json", "json_array", "json_array_length", "json_each", "json_extract", "json_group_array",
        "json_group_object", "json_insert", "json_object", "json_patch", "json_quote", "json_remove", "json_replace",
        "json_set", "json_tree", "json_type", "json_valid", "->", "->>",
        // the text indexes
        "match", "bm25", "highlight", "snippet",
        // SQLite's own, for ALTER TABLE; no statement can call them itself
        "sqlite_drop_column", "sqlite_rename_column", "sqlite_rename_quotefix", "sqlite_rename_table", "sqlite_rename_test",
    };
    return served.count(name) > 0 || addedFunction(name);
}

// Statements that change what the file holds beside its rows: tables, indexes, triggers, views and text indexes.
bool changesSchema(int action) {
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
        return true;
    default:
        return false;
    }
}

int authorizeClientSchema(int action, const char* a1, const char* a2) {
    // A key without the right to change the schema changes none of it, whatever else would allow it.
    if (!tlSchemaChanges && changesSchema(action)) return SQLITE_DENY;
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
        // The schema's text indexes are FTS5 tables, and the lists of their terms (which a two-letter search
        // reads) fts5vocab tables over them; no other module is served.
        return !serverPrivateName(a1) && (lowerName(a2) == "fts5" || lowerName(a2) == "fts5vocab") ? SQLITE_OK : SQLITE_DENY;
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
        return servedFunction(lowerName(a2)) ? SQLITE_OK : SQLITE_DENY;
    default:
        return tlClientSql ? authorizeClientSchema(action, a1, a2) : SQLITE_OK;
    }
}

int progress(void*) {
    if (!tlBudget) return 0;
    if (!tlGaveWay && Clock::now() - tlBudget->started > kGiveWayAfter) giveWay();
    return (*tlBudget->clock)() > tlBudget->deadline ? 1 : 0;
}

}  // namespace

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

namespace {

// The program's own triggers by name: the form compared, and the text the program sends.
struct OwnTrigger {
    std::string form;
    std::string_view sql;
};

const std::map<std::string, OwnTrigger>& ownTriggers() {
    static const std::map<std::string, OwnTrigger> triggers = [] {
        std::map<std::string, OwnTrigger> out;
        std::vector<std::string_view> all(schema::ledgerTotalsTriggerStatements().begin(),
                                          schema::ledgerTotalsTriggerStatements().end());
        all.insert(all.end(), schema::postUpgradeIndexStatements().begin(), schema::postUpgradeIndexStatements().end());
        all.insert(all.end(), schema::patientTextIndexStatements().begin(), schema::patientTextIndexStatements().end());
        all.insert(all.end(), schema::orderWorklistStatements().begin(), schema::orderWorklistStatements().end());
        all.insert(all.end(), schema::pilgrimTextIndexStatements().begin(), schema::pilgrimTextIndexStatements().end());
        all.push_back(schema::itemsKeepTracedTriggerStatement());
        for (std::string_view sql : all) {
            const std::string form = triggerForm(sql);
            if (form.rfind("CREATE TRIGGER ", 0) != 0) continue;
            const std::size_t from = 15, end = form.find(' ', from);
            out[form.substr(from, end - from)] = {form, sql};
        }
        return out;
    }();
    return triggers;
}

}  // namespace

const std::map<std::string, std::string>& ownTriggerStatements() {
    static const std::map<std::string, std::string> forms = [] {
        std::map<std::string, std::string> out;
        for (const auto& [name, own] : ownTriggers()) out[name] = own.form;
        return out;
    }();
    return forms;
}

std::optional<std::string_view> ownTriggerSql(const std::string& name) {
    const auto it = ownTriggers().find(name);
    if (it == ownTriggers().end()) return std::nullopt;
    return it->second.sql;
}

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

void hardenConnection(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // No database can be attached: ATTACH, and VACUUM (which attaches its target), fail.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_set_authorizer(db, &authorize, nullptr);
    sqlite3_progress_handler(db, 2000, &progress, nullptr);
}

namespace {

// The application-defined functions of the connection, read past the authorizer (the server's own look).
std::set<std::string> applicationFunctions(sqlite3* db) {
    sqlite3_set_authorizer(db, nullptr, nullptr);
    std::set<std::string> names;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_function_list WHERE builtin = 0", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) names.insert(lowerName(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    }
    sqlite3_finalize(st);
    sqlite3_set_authorizer(db, &authorize, nullptr);
    return names;
}

}  // namespace

void addServedFunctions(sqlite3* db, const std::function<void(sqlite3*)>& add) {
    const std::set<std::string> before = applicationFunctions(db);
    add(db);
    std::set<std::string> names;
    for (const std::string& name : applicationFunctions(db))
        if (!before.count(name)) names.insert(name);
    // Whatever the setup did, these stay refused: code loaded into the server, an address of its memory.
    for (const char* refused : {"load_extension", "fts3_tokenizer", "fts5", "fts5_source_id", "readfile", "writefile", "edit"})
        names.erase(refused);
    if (names.empty()) return;
    std::unique_lock lock(addedMutex);
    added().insert(names.begin(), names.end());
}

SchemaStatement schemaStatementOf(std::string_view sql) {
    const std::vector<std::string> words = leadingWords(sql, 9);
    if (words.empty() || (words[0] != "CREATE" && words[0] != "ALTER" && words[0] != "DROP")) return {};
    SchemaStatement out{SchemaStatement::Kind::change, {}};
    if (words[0] != "CREATE") return out;
    std::size_t at = 1;
    if (at < words.size() && (words[at] == "UNIQUE" || words[at] == "VIRTUAL")) ++at;
    if (at >= words.size() || (words[at] != "TABLE" && words[at] != "INDEX" && words[at] != "TRIGGER")) return out;
    ++at;
    if (at + 3 >= words.size() || words[at] != "IF" || words[at + 1] != "NOT" || words[at + 2] != "EXISTS") return out;
    const std::string& name = words[at + 3];
    // A plain name only; a qualified or quoted one is read as a change.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) || (at + 4 < words.size() && words[at + 4] == "."))
        return out;
    return {SchemaStatement::Kind::createIfMissing, name};
}

}  // namespace tesvar::dataserver
