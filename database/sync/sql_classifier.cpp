/*
 * Answers questions about a statement from its text alone, with regular expressions and no SQL
 * parser. The yes-or-no tests ask one or two patterns whether they occur; the target functions
 * also cut out table names and column lists by the spans of the match. The patterns are compiled
 * once and then only read, so threads share them, while each thread writes its match results into
 * a block of its own. The tests see words and not syntax, so a keyword inside a string literal
 * counts as well.
 */
#include "database/sync/sql_classifier.h"

// Must stand before pcre2.h is included: it makes the generic pcre2_ names mean the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/errors/errors.h"

namespace tesvar {

namespace {

using ClassifierJson = nlohmann::ordered_json;

// Group spans of one match; a group that took no part is none.
struct Span {
    // Byte offsets into the subject, the end exclusive: in "DELETE FROM items" the table name
    // spans 12 to 17.
    std::size_t start = 0;
    std::size_t end = 0;
};
struct Match {
    Span whole;
    std::vector<std::optional<Span>> groups;  // groups[0] is group 1
};

// One compiled pattern. Without PCRE2_UTF the subject is matched byte by byte, so a statement that is not
// valid UTF-8 is still classified, and "\w", "\d", "\s" and "\b" stay ASCII as in ECMAScript.
class Pattern {
public:
    // With no flag given a pattern ignores case and "." stops at a newline.
    enum Flags : std::uint32_t { caseSensitive = 1, dotAll = 2 };

    explicit Pattern(const char* text, std::uint32_t flags = 0) {
        // Without this option "$" would also match before a final newline, and "items\n" would
        // pass as a safe identifier.
        std::uint32_t options = PCRE2_DOLLAR_ENDONLY;
        if (!(flags & caseSensitive)) options |= PCRE2_CASELESS;
        if (flags & dotAll) options |= PCRE2_DOTALL;
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text), PCRE2_ZERO_TERMINATED, options, &error, &offset, nullptr);
        if (!code_) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(error, message, sizeof message);
            throw std::logic_error(std::string("bad classifier pattern: ") + reinterpret_cast<const char*>(message));
        }
        // JIT is an optimisation: where it is not available the interpreter gives the same answers.
        jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
        std::uint32_t captures = 0;
        pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures);
        groups_ = captures;
    }
    ~Pattern() { pcre2_code_free(code_); }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    bool found(std::string_view subject) const { return run(subject, 0) > 0; }

    // The search starts at `from` but still sees the bytes before it, so "\b" and "^" judge the
    // real surroundings, which a shortened subject would hide.
    std::optional<Match> match(std::string_view subject, std::size_t from = 0) const {
        if (run(subject, from) <= 0) return std::nullopt;
        // The offsets live in the thread's shared block and the next match overwrites them, so
        // they are copied into the Match here.
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data());
        Match m;
        m.whole = {ov[0], ov[1]};
        // Runs over every group of the pattern and not just those that matched, so that a caller
        // may index any group the pattern defines.
        for (std::uint32_t g = 1; g <= groups_; ++g) {
            if (ov[2 * g] == PCRE2_UNSET) {
                m.groups.emplace_back();
            } else {
                m.groups.push_back(Span{ov[2 * g], ov[2 * g + 1]});
            }
        }
        return m;
    }

private:
    // One match-data block per thread, large enough for every pattern here.
    static pcre2_match_data* data() {
        struct Holder {
            // Sixteen pairs hold the whole match and up to 15 groups. If a higher group matched,
            // pcre2_match() would return 0, which found() and match() take for no match; raise
            // this number before adding such a pattern.
            pcre2_match_data* d = pcre2_match_data_create(16, nullptr);
            ~Holder() { pcre2_match_data_free(d); }
        };
        thread_local Holder holder;
        if (!holder.d) throw std::bad_alloc();
        return holder.d;
    }

    // Gives a positive number for a match and 0 for none. Any other outcome, such as a match limit
    // reached, throws, so that a statement that could not be examined is not mistaken for one that
    // does not match.
    int run(std::string_view subject, std::size_t from) const {
        const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.data());
        int rc = pcre2_match(code_, s, subject.size(), from, 0, data(), nullptr);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT && jit_) {
            // The interpreter keeps its backtracking state on the heap and cannot run out of stack.
            rc = pcre2_match(code_, s, subject.size(), from, PCRE2_NO_JIT, data(), nullptr);
        }
        if (rc == PCRE2_ERROR_NOMATCH) return 0;
        if (rc < 0) throw DbException("تعذّر فحص نصّ الاستعلام", "pcre2 error " + std::to_string(rc));
        return rc;
    }

    pcre2_code* code_ = nullptr;
    bool jit_ = false;
    std::uint32_t groups_ = 0;
};

// The patterns, compiled on first use.
struct Patterns {
    // Looks only at the first word: a DELETE behind a WITH clause is matched by `read` and not
    // here, and `writeWords` is what finds its verb.
    Pattern write{R"re(^\s*(UPDATE|INSERT|DELETE|REPLACE)\b)re"};
    Pattern returning{R"re(\bRETURNING\b)re"};
    // dotAll lets the clause run over line breaks to the end of the statement.
    Pattern returningClause{R"re(\s+RETURNING\s+.*$)re", Pattern::dotAll};
    Pattern read{R"re(^\s*(SELECT|WITH)\b)re"};
    // REPLACE counts only before INTO, so a call of the replace() function is no write word here.
    // `writeVerbAnywhere` makes no such exception, and isPureRead() therefore refuses a SELECT
    // that calls it.
    Pattern writeWords{R"re(\b(INSERT|UPDATE|DELETE|RETURNING|PRAGMA)\b|\bREPLACE\s+INTO\b)re"};
    // The text indexes (search_…) and their lists of rows to take in are each database's own: while the
    // server answers, it answers every read of them, from its index, never the copy's.
    Pattern serverOnly{R"re(\b(sequences|zatca_\w+|ntmp_\w+|sync_\w+|app_meta|sqlite_\w+|pragma_\w+|search_\w+)\b|(^|[^\w])_\w)re"};
    // The last alternative finds names that begin with an underscore: "_changes" matches,
    // "item_id" does not.
    Pattern passThrough{R"re(^\s*PRAGMA\b|\b(sync_\w+|app_meta|sqlite_\w+|pragma_\w+|search_\w+)\b|(^|[^\w])_\w)re"};
    // The function names count only before a parenthesis, so a column called "changes" does not
    // match.
    Pattern nonDeterministic{R"re('now'|\bCURRENT_(?:TIME|DATE|TIMESTAMP)\b|\b(?:random|randomblob|changes|total_changes|last_insert_rowid)\s*\()re"};
    Pattern schemaChange{R"re(^\s*(CREATE|ALTER|DROP)\b)re"};
    Pattern updateOrDelete{R"re(^\s*(UPDATE|DELETE)\b)re"};
    Pattern select{R"re(\bSELECT\b)re"};
    // Needs both a column list and VALUES, so INSERT ... SELECT is not matched. The match ends
    // just after the parenthesis that opens the first row.
    Pattern mirrorInsert{R"re(^\s*(?:INSERT(?:\s+OR\s+\w+)?|REPLACE)\s+INTO\s+"?(\w+)"?\s*\(([^)]*)\)\s*VALUES\s*\()re"};
    // Narrower than `mirrorInsert`: neither a quoted table name nor REPLACE INTO is matched.
    Pattern blockIdInsert{R"re(^\s*INSERT\s+(?:OR\s+\w+\s+)?INTO\s+(\w+)\s*\(([^)]*)\)\s*VALUES\s*\()re"};
    // The column list is optional here, so INSERT INTO items SELECT ... matches too, with group 2
    // unset.
    Pattern insert{R"re(^\s*(?:INSERT(?:\s+OR\s+\w+)?|REPLACE)\s+INTO\s+"?(\w+)"?\s*(?:\(([^)]*)\))?)re"};
    Pattern multiRow{R"re(\)\s*,\s*\()re", Pattern::caseSensitive};
    Pattern cacheableHead{R"re(^\s*SELECT\b)re"};
    Pattern pureReadHead{R"re(^\s*(?:SELECT|WITH)\b)re"};
    Pattern writeVerbAnywhere{R"re(\b(?:INSERT|UPDATE|DELETE|REPLACE)\b)re"};
    // Refuses quoted table names and comma joins because `readTables` sees only a bare name right
    // after FROM or JOIN: of "FROM items, partners" it would report items alone, and a write to
    // partners would leave the cached rows in place.
    Pattern uncacheable{
        R"re(\b(?:FROM|JOIN)\s+["'`\[]|\bFROM\s+[A-Za-z_]\w*(?:\s+(?:AS\s+)?[A-Za-z_]\w*)?\s*,|\bnow\b|\bCURRENT_|\brandom\s*\()re"};
    Pattern readTables{R"re(\b(?:FROM|JOIN)\s+([A-Za-z_][A-Za-z0-9_]*))re"};
    Pattern writeTarget{
        R"re(^\s*(?:(?:INSERT|REPLACE)(?:\s+OR\s+\w+)?\s+INTO|UPDATE(?:\s+OR\s+\w+)?|DELETE\s+FROM)\s+([A-Za-z_][A-Za-z0-9_]*))re"};
    // Anchored at both ends, so the whole name must fit; a leading underscore is refused.
    Pattern safeIdentifier{R"re(^[A-Za-z][A-Za-z0-9_]*$)re", Pattern::caseSensitive};
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

std::string slice(std::string_view text, const Span& span) {
    return std::string(text.substr(span.start, span.end - span.start));
}

// Expects the table as group 1 and the column list as group 2. An absent list stays unset, which
// insertNeedsServerId() tells apart from an empty one.
std::optional<InsertTarget> targetOf(const Pattern& pattern, std::string_view sql) {
    const auto m = pattern.match(sql);
    if (!m || m->groups.empty() || !m->groups[0]) return std::nullopt;
    InsertTarget t;
    t.table = slice(sql, *m->groups[0]);
    if (m->groups.size() > 1 && m->groups[1]) t.columns = slice(sql, *m->groups[1]);
    t.matchEnd = m->whole.end;
    return t;
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool SqlClassifier::isWriteStatement(std::string_view sql) { return patterns().write.found(sql); }
bool SqlClassifier::hasReturning(std::string_view sql) { return patterns().returning.found(sql); }
bool SqlClassifier::isReadStatement(std::string_view sql) { return patterns().read.found(sql); }
bool SqlClassifier::hasWriteWords(std::string_view sql) { return patterns().writeWords.found(sql); }
bool SqlClassifier::readsServerOnlyTables(std::string_view sql) { return patterns().serverOnly.found(sql); }
bool SqlClassifier::isServerPassThrough(std::string_view sql) { return patterns().passThrough.found(sql); }
bool SqlClassifier::isNonDeterministic(std::string_view sql) { return patterns().nonDeterministic.found(sql); }
bool SqlClassifier::isSchemaChange(std::string_view sql) { return patterns().schemaChange.found(sql); }
bool SqlClassifier::isUpdateOrDelete(std::string_view sql) { return patterns().updateOrDelete.found(sql); }
bool SqlClassifier::containsSelect(std::string_view sql) { return patterns().select.found(sql); }
bool SqlClassifier::isCacheableHead(std::string_view sql) { return patterns().cacheableHead.found(sql); }
bool SqlClassifier::multiRowValues(std::string_view sql) { return patterns().multiRow.found(sql); }
bool SqlClassifier::isUncacheable(std::string_view sql) { return patterns().uncacheable.found(sql); }
bool SqlClassifier::isSafeIdentifier(std::string_view name) { return patterns().safeIdentifier.found(name); }

// Cuts from the blanks before the first RETURNING: "DELETE FROM items WHERE id = ? RETURNING id"
// becomes "DELETE FROM items WHERE id = ?".
std::string SqlClassifier::stripReturning(std::string_view sql) {
    const auto m = patterns().returningClause.match(sql);
    if (!m) return std::string(sql);
    return std::string(sql.substr(0, m->whole.start));
}

bool SqlClassifier::isPureRead(std::string_view sql) {
    return patterns().pureReadHead.found(sql) && !patterns().writeVerbAnywhere.found(sql);
}

std::optional<InsertTarget> SqlClassifier::mirrorInsertTarget(std::string_view sql) {
    return targetOf(patterns().mirrorInsert, sql);
}
std::optional<InsertTarget> SqlClassifier::blockIdInsertTarget(std::string_view sql) {
    return targetOf(patterns().blockIdInsert, sql);
}
std::optional<InsertTarget> SqlClassifier::insertTarget(std::string_view sql) { return targetOf(patterns().insert, sql); }

// Names come in the order of the text, with their case and duplicates kept. The name of a WITH
// clause is reported like a table when it is read from.
std::vector<std::string> SqlClassifier::readTables(std::string_view sql) {
    std::vector<std::string> tables;
    std::size_t from = 0;
    while (from <= sql.size()) {
        const auto m = patterns().readTables.match(sql, from);
        if (!m) break;
        tables.push_back(slice(sql, *m->groups[0]));
        from = m->whole.end > m->whole.start ? m->whole.end : m->whole.start + 1;
    }
    return tables;
}

std::optional<std::string> SqlClassifier::writeTarget(std::string_view sql) {
    const auto m = patterns().writeTarget.match(sql);
    if (!m) return std::nullopt;
    return slice(sql, *m->groups[0]);
}

// Trims the outer blanks, then drops every double quote and folds A to Z: ` "Id" ` becomes `id`.
std::string SqlClassifier::normalizedColumnName(std::string_view item) {
    std::size_t b = 0, e = item.size();
    while (b < e && isBlank(item[b])) ++b;
    while (e > b && isBlank(item[e - 1])) --e;
    std::string out;
    out.reserve(e - b);
    for (std::size_t i = b; i < e; ++i)
        if (item[i] != '"') out.push_back(item[i]);
    return lowerAscii(out);
}

// True for an insert into an id-keyed table that names no id while no block id is at hand.
// `idKeyed` must hold lower-case names. Without a column list the text does not show which value
// is the id, so the answer is true.
bool SqlClassifier::insertNeedsServerId(std::string_view sql, std::optional<std::int64_t> blockId, const TableSet& idKeyed) {
    if (blockId) return false;
    const auto target = insertTarget(sql);
    if (!target) return false;
    if (!idKeyed.count(lowerAscii(target->table))) return false;
    if (!target->columns) return true;
    std::string_view list = *target->columns;
    std::size_t start = 0;
    while (true) {
        // For "name, id" the first comma is at 4, giving "name"; the next item starts at 5, and "
        // id" normalizes to "id", which ends the search with false.
        const std::size_t comma = list.find(',', start);
        const std::string_view item = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (normalizedColumnName(item) == "id") return false;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return true;
}

// The key is the SQL, a zero byte and the arguments as a JSON array, so that the integer 1 and the
// text '1' differ, as [1] and ["1"]. None means that these arguments have no key.
std::optional<std::string> SqlClassifier::requestKey(std::string_view sql, const Args& args) {
    ClassifierJson list = ClassifierJson::array();
    for (const Value& v : args) {
        switch (v.kind()) {
        case Value::Kind::null:
            list.push_back(nullptr);
            break;
        case Value::Kind::integer:
            list.push_back(v.intValue());
            break;
        case Value::Kind::real:
            // JSON has no form for these; writing them as null would make them one key with a real null.
            if (!std::isfinite(v.realValue())) return std::nullopt;
            list.push_back(v.realValue());
            break;
        case Value::Kind::text:
            list.push_back(v.textValue());
            break;
        case Value::Kind::bytes:
            return std::nullopt;
        }
    }
    std::string key(sql);
    // JSON escapes control characters, so the last zero byte in a key is this one and no two pairs
    // of SQL and argument list run together.
    key.push_back('\0');
    try {
        key += list.dump();
    } catch (const ClassifierJson::exception&) {
        return std::nullopt;  // a text that is not valid UTF-8
    }
    return key;
}

// Doubles each inner quote, so that a"b becomes "a""b" and the name cannot end the quoting early.
std::string SqlClassifier::quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string SqlClassifier::quotedAssignment(std::string_view name) { return quoteIdentifier(name) + " = ?"; }

}  // namespace tesvar
