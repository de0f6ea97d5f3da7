/*
 * Checks and parses what a client sends, writes SQLite values as reply text, and reads or creates
 * the tables the server keeps in a company's file. A request body goes through nestingWithin and
 * parseBody, and statementOf turns its JSON into a statement; holdsOneStatement and isPlainSelect
 * judge SQL from its text alone, before anything is prepared. A bad request ends in an HttpError
 * carrying the status for the client. Nothing changes in memory between calls: lasting state sits
 * in the file, so ensureServerTables must have run before feedEpoch reads _server_meta.
 */
#include "dataserver/server_common.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "core/errors/errors.h"

namespace tesvar::dataserver {

bool hasControlCharacter(std::string_view s) {
    for (const char ch : s) {
        // Where char is signed, the bytes of non-ASCII UTF-8 text are negative and would pass for
        // values below 0x20; the cast keeps Arabic text from being taken for control characters.
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
    }
    return false;
}

// The first character must be a letter, so "items_2" passes while "2x" and the server's own
// "_feed" do not; tableInfo and feedTable rely on this to leave the underscore tables out.
bool isSafeIdentifier(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

std::string quoteIdent(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
        // early.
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
        // Each byte gives two digits, high half first: 0xAF becomes "af", and the 8 bytes
        // feedEpoch asks for become 16 characters.
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

bool nestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it are still read as text.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The limit itself is allowed: with 64, the 64th open bracket passes and the 65th is
            // refused.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

Json parseBody(const std::string& body) {
    if (!nestingWithin(body, 64)) throw HttpError(400, "جسم الطلب متداخل أكثر من المسموح");
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line must test; an empty body ends there too.
    Json value = Json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) throw HttpError(400, "جسم الطلب ليس كائن JSON صالحاً");
    return value;
}

SqlStatement statementOf(const Json& json) {
    if (!json.is_object()) throw HttpError(400, "عبارة غير صالحة في الطلب");
    auto sql = json.find("sql");
    if (sql == json.end() || !sql->is_string()) throw HttpError(400, "العبارة بلا نصّ SQL");
    auto args = json.find("args");
    // A missing or null "args" means no arguments; any other kind that is not a list is refused
    // here, before the conversion.
    if (args != json.end() && !args->is_null() && !args->is_array()) throw HttpError(400, "معاملات العبارة ليست قائمة");
    return sqlStatementFromJson(json);
}

HttpError HttpError::busy() {
    HttpError e(503, kBusy);
    // This flag sets the refusal apart from the 503 of a statement that ran out of time, which may
    // already have started.
    e.notStarted_ = true;
    return e;
}

bool isValidRequestId(std::string_view id) {
    if (id.size() < 16 || id.size() > 64) return false;
    // What isalnum accepts depends on the locale, so bytes from 0x80 up are refused explicitly and
    // an id stays plain ASCII.
    for (const char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') || static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

GroupPart groupPartOf(const std::string& groupId, const std::string& partText) {
    GroupPart p;
    try {
        const auto slash = partText.find('/');
        if (slash == std::string::npos) throw std::invalid_argument("part");
        // "2/5" gives part 2 of 5. A missing slash, text without a number and a number too large
        // for stoul all throw, and the catch below turns each into the same 400.
        p.part = std::stoul(partText.substr(0, slash));
        p.parts = std::stoul(partText.substr(slash + 1));
    } catch (const std::exception&) {
        throw HttpError(400, "رقم جزء الدفعة غير صالح");
    }
    const bool idOk = !groupId.empty() && groupId.size() <= 64 &&
                      groupId.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
    // Parts count from 1. The upper bound matters because stageGroupPart sizes its list of
    // received parts from this number as soon as the first part arrives.
    if (!idOk || p.part < 1 || p.parts < 1 || p.part > p.parts || p.parts > 100000) throw HttpError(400, "رقم جزء الدفعة غير صالح");
    return p;
}

// Works byte by byte; in the default C locale only ASCII letters change and UTF-8 text of other
// scripts stays as it is.
std::string lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

std::string upper(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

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

// Three words are enough because TEMP or TEMPORARY may stand between CREATE and TRIGGER: "CREATE
// TEMP TRIGGER" is recognised at its third word.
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

bool holdsOneStatement(std::string_view sql) {
    const bool trigger = startsCreateTrigger(sql);
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            // Jumping to the closing quote hides any semicolon in between, so SELECT ';' counts as
            // one statement.
            const auto end = sql.find(close, i + 1);
            if (end == std::string_view::npos) return true;  // unclosed: SQLite refuses it whole
            i = end;  // a doubled quote is two quoted runs back to back
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            i = sql.find('\n', i);
            if (i == std::string_view::npos) return true;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            i = sql.find("*/", i + 2);
            if (i == std::string_view::npos) return true;
            // The search stops on the star; this step moves to the slash and the loop's own step
            // moves past it.
            ++i;
        } else if (c == ';') {
            // Semicolons inside a trigger's body end its inner statements only. sqlite3_complete
            // accepts the text up to here only once the closing END; is reached, and it needs a
            // zero-terminated string, hence the copy.
            if (trigger && !sqlite3_complete(std::string(sql.substr(0, i + 1)).c_str())) continue;
            return onlyBlanksAndComments(sql.data() + i + 1, sql.data() + sql.size());
        }
    }
    // No semicolon ended a statement, so there is at most one; empty text passes too.
    return true;
}

bool isPlainSelect(std::string_view sql) {
    const auto b = sql.find_first_not_of(" \t\r\n\f\v");
    // Seven is the six letters of SELECT plus the character after them, which is read below
    // without a further bounds check.
    if (b == std::string_view::npos || sql.size() - b < 7) return false;
    static constexpr std::string_view kSelect = "SELECT";
    for (std::size_t i = 0; i < kSelect.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(sql[b + i])) != kSelect[i]) return false;
    const unsigned char next = static_cast<unsigned char>(sql[b + kSelect.size()]);
    // The following character must end the word, so "SELECTED" is no match. False means only that
    // the text is not of this simple form: a query starting with WITH or with a comment also gets
    // false.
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
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the Value must stay
        // alive and unchanged until the statement has finished; the same holds for the blob below.
        rc = sqlite3_bind_text64(st, index, v.textValue().data(), v.textValue().size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
    case Value::Kind::bytes: {
        const Bytes& b = v.bytesValue();
        // An empty byte list may have a null data pointer, which SQLite would bind as NULL; the
        // pointer to "" keeps an empty blob distinct from NULL.
        rc = sqlite3_bind_blob64(st, index, b.empty() ? "" : static_cast<const void*>(b.data()), b.size(), SQLITE_STATIC);
        break;
    }
    }
    if (rc != SQLITE_OK) throw HttpError(422, sqlite3_errmsg(sqlite3_db_handle(st)));
}

void reserveFor(std::string& out, std::size_t more, std::size_t limit) {
    if (more < (std::size_t{1} << 20)) return;
    // Callers pass a worst-case size, so the limit caps the reservation; otherwise a value that
    // fits could claim several times the memory it needs.
    out.reserve(std::min(limit + 64, out.size() + more));
}

void appendColumn(std::string& out, sqlite3_stmt* st, int i, std::size_t limit) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        out += std::to_string(sqlite3_column_int64(st, i));
        return;
    case SQLITE_FLOAT:
        // The JSON library writes a real so that it reads back as the same number, keeps 5.0
        // distinct from 5, and writes an infinity as null.
        out += Json(sqlite3_column_double(st, i)).dump();
        return;
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        // The length is asked for after the text, so it counts the bytes of the UTF-8 form just
        // fetched.
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
        if (out.size() + n + 2 > limit) throw HttpError(422, kReplyTooLarge);
        reserveFor(out, 6 * n + 2, limit);
        // Stored text may hold invalid UTF-8; the replace handler puts a replacement character
        // there, where the default would throw and lose the whole reply.
        out += Json(std::string(p, n)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    case SQLITE_BLOB: {
        // A byte string travels as a list of numbers: at least two characters a byte.
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
        if (out.size() + 2 * n + 2 > limit) throw HttpError(422, kReplyTooLarge);
        // At most three digits and a comma for each byte; the bytes 0 and 255 become [0,255].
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
            // The check above used the smallest possible size, so the real length is tested again
            // every 65536 bytes to stop a long blob midway.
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
    // Column order is kept, which rowsEqual depends on; when two columns share a name, the later
    // value replaces the earlier one.
    for (std::size_t i = 0; i < row.size(); ++i) out[row.columns()[i]] = valueToJson(row[i]);
    return out;
}

bool jsonValuesEqual(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) {
        // Integers are compared exactly, since a double cannot tell neighbouring integers apart
        // above 2^53.
        if (a.is_number_integer() && b.is_number_integer()) return a.get<std::int64_t>() == b.get<std::int64_t>();
        return std::fabs(a.get<double>() - b.get<double>()) <= 1e-9;
    }
    return a == b;
}

// Order counts for both rows and columns: {"a":1,"b":2} does not equal {"b":2,"a":1}.
bool rowsEqual(const Json& expected, const Json& actual) {
    if (!expected.is_array() || expected.size() != actual.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Json& e = expected[i];
        const Json& a = actual[i];
        // Equal sizes are also what keeps the second iterator in range in the loop below.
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
    // The interruption is recognised by SQLite's own wording, so code that rewraps an error must
    // keep that word in its text.
    return text.find("interrupted") != std::string::npos;
}

std::vector<std::string> userTables(DataGateway& db) {
    // An underscore in LIKE matches any character, so it is escaped; unescaped, the second pattern
    // would exclude every table.
    const Rows rows = db.query("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                               "AND name NOT LIKE '\\_%' ESCAPE '\\' ORDER BY name");
    std::vector<std::string> virtualTables;
    for (const Row& r : rows) {
        if (r.text("sql").rfind("CREATE VIRTUAL TABLE", 0) == 0) virtualTables.push_back(r.text("name"));
    }
    // The endings SQLite's FTS5 gives the tables it keeps behind a text index. The length test
    // below demands an exact match: for an index "notes", "notes_data" is left out but
    // "notes_old_data" stays.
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

std::optional<TableInfo> tableInfo(DataGateway& db, const std::string& table) {
    if (!isSafeIdentifier(table)) return std::nullopt;
    const Rows rows = db.query("PRAGMA table_info(" + quoteIdent(table) + ")");
    if (rows.empty()) return std::nullopt;
    TableInfo info;
    std::vector<std::pair<std::int64_t, std::string>> keys;
    for (const Row& r : rows) {
        info.columns.push_back(r.text("name"));
        // pk is 0 outside the primary key and otherwise the column's place in it, from 1. Sorting
        // by it gives key order: PRIMARY KEY (b, a) yields b, a even when a is declared first.
        const std::int64_t pk = valueToIntOrZero(r["pk"]);
        if (pk > 0) keys.emplace_back(pk, r.text("name"));
    }
    std::sort(keys.begin(), keys.end());
    for (auto& [n, name] : keys) info.keys.push_back(name);
    std::string type = rows.front().text("type");
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the exact type INTEGER on a sole key makes the column SQLite's rowid; INT or a
    // composite key does not, so the type is compared whole.
    info.idKeyed = rows.front().text("name") == "id" && type == "INTEGER" && valueToIntOrZero(rows.front()["pk"]) == 1 &&
                   keys.size() == 1;
    return info;
}

std::set<std::string> autoincrementTables(DataGateway& db) {
    std::set<std::string> out;
    for (const Row& r : db.query("SELECT name, sql FROM sqlite_master WHERE type = 'table'"))
        if (upper(r.text("sql")).find("AUTOINCREMENT") != std::string::npos) out.insert(r.text("name"));
    return out;
}

bool feedTable(const std::string& name) {
    return isSafeIdentifier(name) && name != "sync_queue" && name != "sync_conflicts" && name != "sync_meta";
}

void ensureServerTables(DataGateway& db) {
    // Safe to repeat on an existing file, as each statement does nothing where its object exists.
    // The columns k1 to k4 have no declared type, so a key value keeps its kind: the text '007' is
    // not turned into 7.
    db.batch({
        {"CREATE TABLE IF NOT EXISTS _server_meta (k TEXT PRIMARY KEY, v TEXT)"},
        {"CREATE TABLE IF NOT EXISTS _feed (seq INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, k1, k2, k3, k4)"},
        {"CREATE TABLE IF NOT EXISTS _id_blocks (device TEXT PRIMARY KEY, start INTEGER NOT NULL, \"end\" INTEGER NOT NULL)"},
        {"CREATE TABLE IF NOT EXISTS _sync_conflicts (id INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, pk TEXT NOT NULL, "
         "col TEXT NOT NULL, kind TEXT NOT NULL, device TEXT, at TEXT NOT NULL, local TEXT, server TEXT, "
         "status TEXT NOT NULL DEFAULT 'open', resolved_by TEXT, resolved_at TEXT, act TEXT)"},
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
    // The other rows of a conflict's user act (JSON), settled with it; a file of an older server lacks it.
    if (queryInt(db, "SELECT COUNT(*) FROM pragma_table_info('_sync_conflicts') WHERE name = 'act'") == 0)
        db.execute("ALTER TABLE _sync_conflicts ADD COLUMN act TEXT");
}

std::string feedEpoch(DataGateway& db) {
    auto v = queryScalar(db, "SELECT v FROM _server_meta WHERE k = 'feed.epoch'");
    // A stored epoch is returned unchanged on later calls; an empty or non-text value counts as
    // absent.
    if (v && v->isText() && !v->textValue().empty()) return v->textValue();
    const std::string epoch = randomHex(8);
    // REPLACE is needed because the row may exist with an unusable value, on which a plain INSERT
    // would fail.
    db.execute("INSERT OR REPLACE INTO _server_meta (k, v) VALUES ('feed.epoch', ?)", {epoch});
    return epoch;
}

// For the keys a and b and the prefix NEW this gives NEW."a", NEW."b", without a leading comma.
std::string keyValues(const std::vector<std::string>& keys, const char* which) {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ", ";
        out += std::string(which) + "." + quoteIdent(keys[i]);
    }
    return out;
}

// Each name brings its own leading comma, so 2 gives ", k1, k2", to be added after another column,
// and 0 gives nothing. _feed has columns only up to k4, so n must not exceed kMaxFeedKeys.
std::string keyColumns(std::size_t n) {
    std::string out;
    for (std::size_t i = 1; i <= n; ++i) out += ", k" + std::to_string(i);
    return out;
}

std::optional<Json> schemaVersionJson(DataGateway& db) {
    // The table is looked up first because selecting from a missing one is an error; no table, no
    // row and a null value all give an empty result.
    if (queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'app_meta'") == 0) return std::nullopt;
    auto v = queryScalar(db, "SELECT v FROM app_meta WHERE k = 'schema_version'");
    if (!v || v->isNull()) return std::nullopt;
    return valueToJson(*v);
}

}  // namespace tesvar::dataserver
