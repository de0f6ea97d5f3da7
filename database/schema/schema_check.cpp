#include "database/schema/schema_check.h"

#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/earlier_schema_texts.h"
#include "database/schema/schema_tables.h"
#include "database/schema/statement_recorder.h"

namespace tesvar {

// Kept in a namespace of its own: the schema sources are built together, and their helpers share names.
namespace schema_check_parts {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string trimmed(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && text[a] == ' ') ++a;
    while (b > a && text[b - 1] == ' ') --b;
    return std::string(text.substr(a, b - a));
}

// Where the quoted text or name that opens at `i` ends (one past its closing quote); a doubled quote inside
// stays part of it.
std::size_t quotedEnd(std::string_view text, std::size_t i) {
    const char close = text[i] == '[' ? ']' : text[i];
    std::size_t j = i + 1;
    while (j < text.size()) {
        if (text[j] == close) {
            if (close != ']' && j + 1 < text.size() && text[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return text.size();
}

bool opensQuote(char c) { return c == '\'' || c == '"' || c == '`' || c == '['; }

// A CREATE statement as SQLite keeps it in the schema: without "IF NOT EXISTS" (SQLite writes the text from
// the object's name on).
std::string storedForm(std::string_view sql) {
    std::string text = normalisedSchemaText(sql);
    for (std::string_view head : {"CREATE TABLE ", "CREATE VIRTUAL TABLE ", "CREATE INDEX ", "CREATE UNIQUE INDEX ",
                                  "CREATE TRIGGER ", "CREATE VIEW "}) {
        if (!startsWith(text, head)) continue;
        static constexpr std::string_view kIfNotExists = "IF NOT EXISTS ";
        if (upper(std::string_view(text).substr(head.size(), kIfNotExists.size())) == kIfNotExists)
            text.erase(head.size(), kIfNotExists.size());
        break;
    }
    return text;
}

// An ordinary table's text in parts: "CREATE TABLE <name>", its definitions, and what follows the closing
// parenthesis (WITHOUT ROWID, STRICT).
struct TableShape {
    std::string head;
    std::vector<std::string> columns;      // column definitions
    std::vector<std::string> constraints;  // table constraints
    std::string tail;
};

bool isConstraintItem(std::string_view item) {
    std::size_t end = 0;
    while (end < item.size() && isWordChar(item[end])) ++end;
    const std::string word = upper(item.substr(0, end));
    return word == "CONSTRAINT" || word == "PRIMARY" || word == "UNIQUE" || word == "CHECK" || word == "FOREIGN";
}

std::optional<TableShape> tableShape(std::string_view text) {
    if (!startsWith(text, "CREATE TABLE ")) return std::nullopt;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        if (opensQuote(text[i])) {
            i = quotedEnd(text, i);
        } else if (text[i] == '(') {
            open = i;
            break;
        } else {
            ++i;
        }
    }
    if (open == std::string_view::npos) return std::nullopt;
    TableShape shape;
    shape.head = trimmed(text.substr(0, open));
    int depth = 0;
    std::size_t itemStart = open + 1;
    const auto take = [&](std::size_t end) {
        std::string item = trimmed(text.substr(itemStart, end - itemStart));
        (isConstraintItem(item) ? shape.constraints : shape.columns).push_back(std::move(item));
    };
    for (std::size_t i = open + 1; i < text.size();) {
        const char c = text[i];
        if (opensQuote(c)) {
            i = quotedEnd(text, i);
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                take(i);
                shape.tail = trimmed(text.substr(i + 1));
                return shape;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            take(i);
            itemStart = i + 1;
        }
        ++i;
    }
    return std::nullopt;  // no closing parenthesis
}

std::string columnName(std::string_view item) {
    if (!item.empty() && opensQuote(item[0])) return std::string(item.substr(0, quotedEnd(item, 0)));
    std::size_t end = 0;
    while (end < item.size() && !isBlank(item[end])) ++end;
    return std::string(item.substr(0, end));
}

struct TableReference {
    std::set<std::string> columns;         // the definitions of a new file
    std::set<std::string> columnNames;     // their names
    std::set<std::string> allowedColumns;  // those and every definition an upgrade adds
    std::set<std::string> constraints;
    std::string tail;
};

// A plain index on columns of one table: "CREATE [UNIQUE] INDEX <name> ON <table>(<column>, ...)" with nothing
// but names inside.
bool isPlainColumnIndex(std::string_view text) {
    std::size_t i = 0;
    for (std::string_view head : {"CREATE UNIQUE INDEX ", "CREATE INDEX "}) {
        if (startsWith(text, head)) {
            i = head.size();
            break;
        }
    }
    if (i == 0) return false;
    const auto word = [&] {
        const std::size_t start = i;
        while (i < text.size() && isWordChar(text[i])) ++i;
        return i > start;
    };
    const auto blanks = [&] {
        while (i < text.size() && text[i] == ' ') ++i;
    };
    if (!word()) return false;
    blanks();
    if (text.substr(i, 3) != "ON ") return false;
    i += 3;
    if (!word()) return false;
    blanks();
    if (i >= text.size() || text[i] != '(') return false;
    ++i;
    for (;;) {
        blanks();
        if (!word()) return false;
        blanks();
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        break;
    }
    if (i >= text.size() || text[i] != ')') return false;
    return i + 1 == text.size();
}

std::string indexNameOf(std::string_view text) {
    for (std::string_view head : {"CREATE UNIQUE INDEX ", "CREATE INDEX "}) {
        if (!startsWith(text, head)) continue;
        std::size_t end = head.size();
        while (end < text.size() && isWordChar(text[end])) ++end;
        return std::string(text.substr(head.size(), end - head.size()));
    }
    return {};
}

struct Reference {
    std::set<std::string> currentObjects;  // a new file's objects other than its ordinary tables
    std::set<std::string> everObjects;     // those, what any upgrade step creates and what earlier versions wrote
    std::map<std::string, TableReference> tables;  // by "CREATE TABLE <name>"
    std::set<std::string> droppedIndexes;          // names an upgrade step drops
    std::map<std::string, std::string> indexTables;  // the program's index names at any version, with their table
    std::set<std::string> remadeNames;  // indexes and triggers every opening of an older file makes again
};

// "CREATE [UNIQUE] INDEX <name> ON <table>(" split into the name, the table and where the parenthesis opens.
struct IndexHead {
    std::string name, table;
    std::size_t open = 0;
};

std::optional<IndexHead> indexHead(std::string_view text) {
    std::size_t i = 0;
    for (std::string_view head : {"CREATE UNIQUE INDEX ", "CREATE INDEX "}) {
        if (startsWith(text, head)) {
            i = head.size();
            break;
        }
    }
    if (i == 0) return std::nullopt;
    const auto word = [&] {
        const std::size_t start = i;
        while (i < text.size() && isWordChar(text[i])) ++i;
        return std::string(text.substr(start, i - start));
    };
    IndexHead h;
    h.name = word();
    if (h.name.empty() || text.substr(i, 4) != " ON ") return std::nullopt;
    i += 4;
    h.table = word();
    while (i < text.size() && text[i] == ' ') ++i;
    if (h.table.empty() || i >= text.size() || text[i] != '(') return std::nullopt;
    h.open = i;
    return h;
}

// The name a trigger's text gives itself.
std::string triggerNameOf(std::string_view text) {
    static constexpr std::string_view kHead = "CREATE TRIGGER ";
    if (!startsWith(text, kHead)) return {};
    std::size_t end = kHead.size();
    while (end < text.size() && isWordChar(text[end])) ++end;
    return std::string(text.substr(kHead.size(), end - kHead.size()));
}

void addTable(Reference& ref, const std::string& text) {
    const std::optional<TableShape> shape = tableShape(text);
    if (!shape) {
        ref.currentObjects.insert(text);
        return;
    }
    TableReference& table = ref.tables[shape->head];
    for (const std::string& c : shape->columns) {
        table.columns.insert(c);
        table.columnNames.insert(columnName(c));
        table.allowedColumns.insert(c);
    }
    table.constraints.insert(shape->constraints.begin(), shape->constraints.end());
    table.tail = shape->tail;
}

Reference buildReference() {
    Reference ref;
    LocalDatabase scratch(":memory:", LocalDatabase::Options{.separateConnection = true});
    scratch.open();
    StatementRecorder recorder(scratch);
    ensureSchema(recorder);
    // A new file's objects. A text index's own tables are made by SQLite for the virtual table, in a text of
    // its own: they are compared whole like the other objects.
    const Rows rows = scratch.query("SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL");
    std::set<std::string> shadowTables;
    for (const Row& r : rows) {
        if (!startsWith(r.text("sql"), "CREATE VIRTUAL TABLE")) continue;
        for (const char* suffix : {"_data", "_idx", "_content", "_docsize", "_config"}) shadowTables.insert(r.text("name") + suffix);
    }
    for (const Row& r : rows) {
        const std::string text = normalisedSchemaText(r.text("sql"));
        const std::string name = r.text("name");
        if (r.text("type") == "table" && startsWith(text, "CREATE TABLE ") && !startsWith(name, "sqlite_") &&
            !shadowTables.count(name))
            addTable(ref, text);
        else
            ref.currentObjects.insert(text);
    }
    // Every step from the first version on: what an older file of any version was sent.
    runSchemaMigrations(recorder, 0);
    upgradeHotelSchema(recorder, 0);
    upgradeClinicSchema(recorder, 0);
    // SQLite's own tables: the sequences of AUTOINCREMENT and the statistics of ANALYZE (an upgrade step ran it).
    scratch.execute("ANALYZE");
    for (const Row& r : scratch.query("SELECT sql FROM sqlite_schema WHERE name LIKE 'sqlite\\_%' ESCAPE '\\' AND sql IS NOT NULL"))
        ref.currentObjects.insert(normalisedSchemaText(r.text("sql")));
    ref.currentObjects.insert("CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)");
    scratch.close();

    ref.everObjects = ref.currentObjects;
    // What the versions before wrote, as they wrote it: texts that today's statements no longer send.
    for (std::string_view sql : earlierSchemaObjectTexts()) ref.everObjects.insert(normalisedSchemaText(sql));
    for (const EarlierColumn& c : earlierColumnDefinitions()) {
        const auto found = ref.tables.find("CREATE TABLE " + std::string(c.table));
        if (found != ref.tables.end()) found->second.allowedColumns.insert(normalisedSchemaText(c.definition));
    }
    for (const std::string& sql : recorder.statements) {
        const std::string text = storedForm(sql);
        const std::string head = upper(std::string_view(text).substr(0, 24));
        if (startsWith(head, "ALTER TABLE ")) {
            // ALTER TABLE <table> ADD COLUMN <definition>
            std::size_t i = 12;
            const std::size_t nameStart = i;
            while (i < text.size() && isWordChar(text[i])) ++i;
            const std::string table = text.substr(nameStart, i - nameStart);
            static constexpr std::string_view kAdd = " ADD COLUMN ";
            if (upper(std::string_view(text).substr(i, kAdd.size())) != kAdd) continue;
            const auto found = ref.tables.find("CREATE TABLE " + table);
            if (found != ref.tables.end()) found->second.allowedColumns.insert(trimmed(text.substr(i + kAdd.size())));
        } else if (startsWith(head, "DROP INDEX IF EXISTS ")) {
            ref.droppedIndexes.insert(trimmed(text.substr(21)));
        } else if (startsWith(head, "CREATE TABLE ")) {
            // A table an older step creates is one a new file has too; its columns are those of its CREATE.
            if (const std::optional<TableShape> shape = tableShape(text)) {
                const auto found = ref.tables.find(shape->head);
                if (found != ref.tables.end())
                    for (const std::string& c : shape->columns) found->second.allowedColumns.insert(c);
            }
        } else if (startsWith(head, "CREATE ")) {
            ref.everObjects.insert(text);
        }
    }
    for (const std::string& text : ref.everObjects)
        if (const std::optional<IndexHead> h = indexHead(text)) ref.indexTables.emplace(h->name, h->table);
    // The indexes and triggers of the statements every upgrade runs after its steps (all with IF NOT EXISTS):
    // one such object an older file holds in another text is dropped before, and so made again in today's.
    std::vector<std::string_view> remade(coreSchemaStatements().begin(), coreSchemaStatements().end());
    remade.insert(remade.end(), postUpgradeIndexStatements().begin(), postUpgradeIndexStatements().end());
    remade.push_back(schema::itemsKeepTracedTriggerStatement());
    for (std::string_view sql : remade) {
        const std::string text = storedForm(sql);
        if (const std::optional<IndexHead> h = indexHead(text)) ref.remadeNames.insert(h->name);
        if (const std::string trigger = triggerNameOf(text); !trigger.empty()) ref.remadeNames.insert(trigger);
    }
    return ref;
}

const Reference& reference() {
    static const Reference ref = buildReference();
    return ref;
}

// An index of one of the program's index names on the table that name indexes, over that table's columns:
// its keys and its condition hold nothing but the table's column names, literals, operators and a few of
// SQLite's plain functions. Such an index is what an earlier version made in a text no longer known; an
// index cannot run anything, and the upgrade makes it again in today's text.
bool ownNamedIndex(std::string_view text) {
    // A unique index decides which rows a file may hold (one of an unknown text could let no partner have a
    // second document of a kind): it passes only in a text the program has written, and is never made again.
    if (startsWith(text, "CREATE UNIQUE ")) return false;
    const std::optional<IndexHead> h = indexHead(text);
    if (!h) return false;
    const Reference& ref = reference();
    const auto named = ref.indexTables.find(h->name);
    if (named == ref.indexTables.end() || named->second != h->table) return false;
    const auto table = ref.tables.find("CREATE TABLE " + h->table);
    if (table == ref.tables.end()) return false;
    std::set<std::string> columns;
    for (const std::string& c : table->second.allowedColumns) columns.insert(upper(columnName(c)));
    static const std::set<std::string> kWords = {"AND", "OR", "NOT", "IS", "NULL", "IN", "GLOB", "LIKE", "BETWEEN",
                                                 "CAST", "AS", "INTEGER", "TEXT", "REAL", "NUMERIC", "COLLATE",
                                                 "NOCASE", "RTRIM", "BINARY", "ASC", "DESC", "ESCAPE", "WHERE"};
    static const std::set<std::string> kFunctions = {"LENGTH", "SUBSTR", "TRIM", "LTRIM", "RTRIM", "CHAR", "LOWER", "UPPER",
                                                     "ABS", "ROUND", "COALESCE", "IFNULL", "NULLIF", "DATE",
                                                     "JULIANDAY", "CAST"};
    int depth = 0;
    bool closed = false;
    for (std::size_t i = h->open; i < text.size();) {
        const char c = text[i];
        if (c == '\'') {
            i = quotedEnd(text, i);
        } else if (c == '"' || c == '`' || c == '[') {
            return false;  // a quoted name may be any text
        } else if (isWordChar(c)) {
            const std::size_t start = i;
            while (i < text.size() && (isWordChar(text[i]) || text[i] == '.')) ++i;  // a number's point too
            const std::string word = upper(text.substr(start, i - start));
            if (word[0] >= '0' && word[0] <= '9') continue;  // a number
            std::size_t next = i;
            while (next < text.size() && text[next] == ' ') ++next;
            const bool call = next < text.size() && text[next] == '(';
            if (call ? !kFunctions.count(word) : !(kWords.count(word) || columns.count(word))) return false;
        } else if (c == '(') {
            ++depth;
            ++i;
        } else if (c == ')') {
            if (--depth < 0) return false;
            if (depth == 0 && !closed) {
                closed = true;
                // Nothing but the condition may follow the keys.
                std::size_t next = i + 1;
                while (next < text.size() && text[next] == ' ') ++next;
                if (next < text.size() && text.substr(next, 6) != "WHERE ") return false;
            }
            ++i;
        } else if (std::string_view(" ,=<>!+-*/%|.").find(c) != std::string_view::npos) {
            ++i;
        } else {
            return false;  // ";" or anything else
        }
    }
    return closed && depth == 0;
}

std::string described(const SchemaObject& o) {
    bool plain = !o.name.empty() && o.name.size() <= 64;
    for (char c : o.name) plain = plain && isWordChar(c);
    const std::string type = o.type.empty() || o.type.size() > 16 ? std::string("object") : o.type;
    return plain ? type + " " + o.name : type;
}

// Whether an ordinary table's text is the program's table: `full` at the current versions.
bool programTable(const TableShape& shape, bool full) {
    const auto found = reference().tables.find(shape.head);
    if (found == reference().tables.end()) return false;
    const TableReference& table = found->second;
    if (shape.tail != table.tail) return false;
    if (std::set<std::string>(shape.constraints.begin(), shape.constraints.end()) != table.constraints ||
        shape.constraints.size() != table.constraints.size())
        return false;
    std::set<std::string> names;
    for (const std::string& c : shape.columns) {
        if (!table.allowedColumns.count(c)) return false;
        if (!names.insert(columnName(c)).second) return false;
    }
    if (full) return names == table.columnNames;
    for (const std::string& n : names)
        if (!table.columnNames.count(n)) return false;
    return true;
}

bool programObject(const SchemaObject& o, bool full, const std::set<std::string>& more) {
    if (!o.sql) return o.type == "index" && startsWith(o.name, "sqlite_autoindex_");
    const std::string text = normalisedSchemaText(*o.sql);
    const Reference& ref = reference();
    if (ref.currentObjects.count(text) || more.count(text)) return true;
    if (const std::optional<TableShape> shape = tableShape(text); shape && ref.tables.count(shape->head))
        return programTable(*shape, full);
    if (full) return false;
    if (ref.everObjects.count(text)) return true;
    // (A unique one only in a text the program wrote, as ownNamedIndex says.)
    if (isPlainColumnIndex(text) && !startsWith(text, "CREATE UNIQUE ") && ref.droppedIndexes.count(indexNameOf(text)) > 0)
        return true;
    return o.type == "index" && ownNamedIndex(text);
}

bool atCurrentVersions(const SchemaVersions& v) {
    return v.core == kCoreSchemaVersion && v.hotel == kHotelSchemaVersion && v.clinic == kClinicSchemaVersion;
}

}  // namespace schema_check_parts

namespace parts = schema_check_parts;

std::string normalisedSchemaText(std::string_view sql) {
    std::string out;
    bool blank = false;
    const auto put = [&](std::string_view piece) {
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out.append(piece);
    };
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (parts::isBlank(c)) {
            blank = true;
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
            blank = true;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
            blank = true;
        } else if (parts::opensQuote(c)) {
            const std::size_t end = parts::quotedEnd(sql, i);
            put(sql.substr(i, end - i));
            i = end;
        } else {
            put(sql.substr(i, 1));
            ++i;
        }
    }
    while (!out.empty() && (out.back() == ';' || out.back() == ' ')) out.pop_back();
    return out;
}

std::optional<std::string> foreignSchemaObject(const std::vector<SchemaObject>& objects,
                                               const std::function<SchemaVersions()>& readVersions,
                                               const std::vector<std::string>& moreStatements) {
    std::set<std::string> more;
    for (const std::string& sql : moreStatements) more.insert(parts::storedForm(sql));
    for (const SchemaObject& o : objects)
        if (!parts::programObject(o, false, more)) return parts::described(o);
    // Every object is the program's at some version, app_meta included: its versions can be read now.
    if (!parts::atCurrentVersions(readVersions())) return std::nullopt;
    for (const SchemaObject& o : objects)
        if (!parts::programObject(o, true, more)) return parts::described(o);
    return std::nullopt;
}

std::vector<SchemaObject> readSchemaObjects(DataGateway& file) {
    std::vector<SchemaObject> out;
    for (const Row& r : file.query("SELECT type, name, sql FROM sqlite_schema")) {
        SchemaObject o{r.text("type"), r.text("name"), std::nullopt};
        if (!r["sql"].isNull()) o.sql = r.text("sql");
        out.push_back(std::move(o));
    }
    return out;
}

std::optional<std::string> foreignSchemaObject(DataGateway& file, const std::vector<std::string>& moreStatements) {
    return foreignSchemaObject(readSchemaObjects(file), [&] { return readSchemaVersions(file); }, moreStatements);
}

namespace {

// Opens the file at `path` read-only with the settings for a file from outside, hands it to `look` and closes
// it; none when the file does not exist or is empty.
template <class T>
std::optional<T> lookIntoFile(const std::string& path, const std::function<std::optional<T>(DataGateway&)>& look) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || std::filesystem::file_size(path, ec) == 0 || ec) return std::nullopt;
    LocalDatabase::Options options;
    options.readOnly = true;
    options.onConnect = [](sqlite3* db) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_exec(db, "PRAGMA trusted_schema = OFF; PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
    };
    LocalDatabase file(path, options);
    file.open();
    struct Close {
        LocalDatabase& f;
        ~Close() {
            try {
                f.close();
            } catch (...) {
            }
        }
    } close{file};
    return look(file);
}

}  // namespace

std::optional<std::string> foreignSchemaObjectInFile(const std::string& path) {
    return lookIntoFile<std::string>(path, [](DataGateway& file) { return foreignSchemaObject(file); });
}

bool newerThanProgram(DataGateway& file) {
    // Its versions are read only from the program's own app_meta table: a view of that name could be anything.
    const Rows meta = file.query("SELECT type, name, sql FROM sqlite_schema WHERE name = 'app_meta'");
    if (meta.size() != 1 || meta.front().text("type") != "table") return false;
    const std::optional<parts::TableShape> shape = parts::tableShape(normalisedSchemaText(meta.front().text("sql")));
    if (!shape || !parts::programTable(*shape, false)) return false;
    const SchemaVersions v = readSchemaVersions(file);
    return v.core > kCoreSchemaVersion || v.hotel > kHotelSchemaVersion || v.clinic > kClinicSchemaVersion;
}

bool newerThanProgramInFile(const std::string& path) {
    return lookIntoFile<bool>(path, [](DataGateway& file) { return std::optional<bool>(newerThanProgram(file)); }).value_or(false);
}

std::vector<std::string> outdatedProgramObjects(DataGateway& file) {
    const parts::Reference& ref = parts::reference();
    std::vector<std::string> out;
    for (const Row& r : file.query("SELECT type, name, sql FROM sqlite_schema WHERE type IN ('index', 'trigger') AND sql IS NOT NULL")) {
        const std::string type = r.text("type"), name = r.text("name");
        const std::string text = normalisedSchemaText(r.text("sql"));
        // A unique index stays: made again it could fail on rows the older text let in, and stop the opening.
        if (!ref.remadeNames.count(name) || ref.currentObjects.count(text) || parts::startsWith(text, "CREATE UNIQUE")) continue;
        out.push_back((type == "index" ? "DROP INDEX IF EXISTS " : "DROP TRIGGER IF EXISTS ") + name);
    }
    return out;
}

std::string schemaObjectInWords(const std::string& described) {
    static const std::pair<std::string_view, std::string_view> kWords[] = {
        {"table", "جدول"}, {"index", "فهرس"}, {"trigger", "مشغّل"}, {"view", "عرض"}};
    for (const auto& [type, word] : kWords) {
        if (described == type) return std::string(word);
        if (parts::startsWith(described, std::string(type) + " ")) return std::string(word) + described.substr(type.size());
    }
    return "عنصر";
}

}  // namespace tesvar
