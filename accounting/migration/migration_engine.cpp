/*
 * Copies an older SQLite company file into the current database and checks that the result adds
 * up. runMigration opens the source read-only and sends it through runMigrationSections in a fixed
 * order, with one MigrationEngine holding the tallies and cached column lists that the sections
 * share. Rows are fitted to the target by reading column names and defaults out of the schema's
 * own CREATE TABLE text. A local or mirrored target gets the whole run in one transaction, while a
 * server target commits section by section and keeps a progress record in app_meta. Reconciliation
 * and a before-and-after integrity comparison close the run.
 */
#include "accounting/migration/migration_engine.h"

#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "accounting/migration/integrity_check.h"
#include "accounting/migration/migration_internal.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/loose_value.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/legacy_mirror_database.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace fs = std::filesystem;

namespace {

// The app_meta key that pendingMigration reads, and that runMigration writes and deletes. A cut
// run is found again only under this exact text, so changing it would orphan the record of a run
// still pending.
constexpr const char* kPendingKey = "migration.pending";

// Handed to LocalDatabase as the onConnect hook by openMigrationSource, so the settings belong to
// the connection that reads the source and not to the target.
void applyOutsideFileSettings(sqlite3* db) {
    // An older company file is outside input: its schema (views, triggers, defaults) must not run anything
    // that could act beyond reading, and a damaged page must be reported rather than read.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_exec(db, "PRAGMA trusted_schema = OFF; PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
}

// A plain prefix test: it does not check that the word ends there, so a caller that needs a whole
// word must look at the next character itself. The casts to unsigned char are required because
// toupper is undefined for negative char values.
bool startsWithNoCase(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(word[i]))) return false;
    return true;
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Returns a copy, so the result may outlive the viewed text. For text that is all spaces the first
// loop takes a up to b and the result is empty.
std::string trimmed(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

// The literal default of a column definition's rest: 'text' or a number; none for anything else.
Value literalDefault(std::string_view rest) {
    // Each failed attempt goes on to the next DEFAULT in the text, so the word may turn up earlier
    // without hiding the real clause. " NOT NULL DEFAULT 0.5" gives the real 0.5, " DEFAULT -1"
    // the integer -1, and an expression such as "DEFAULT (1+2)" gives a null Value. The search is
    // case-sensitive, so the schema must write DEFAULT in capitals.
    for (std::size_t at = rest.find("DEFAULT"); at != std::string_view::npos; at = rest.find("DEFAULT", at + 1)) {
        std::size_t i = at + 7;
        // A space must follow the seven letters, which rules out a longer word that merely begins
        // with DEFAULT.
        if (i >= rest.size() || !std::isspace(static_cast<unsigned char>(rest[i]))) continue;
        while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i]))) ++i;
        if (i < rest.size() && rest[i] == '\'') {
            const std::size_t end = rest.find('\'', i + 1);
            if (end == std::string_view::npos) continue;
            return std::string(rest.substr(i + 1, end - i - 1));
        }
        std::size_t j = i;
        if (j < rest.size() && rest[j] == '-') ++j;
        const std::size_t digits = j;
        while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) ++j;
        // No digits after the optional minus sign means a keyword, an expression or nothing at
        // all, none of which can be used as a literal.
        if (j == digits) continue;
        bool real = false;
        // A point counts as a decimal point only when a digit follows it, and that alone decides
        // whether the default becomes a real or an integer.
        if (j + 1 < rest.size() && rest[j] == '.' && std::isdigit(static_cast<unsigned char>(rest[j + 1]))) {
            real = true;
            ++j;
            while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) ++j;
        }
        const std::string number(rest.substr(i, j - i));
        if (real) return std::stod(number);
        return static_cast<std::int64_t>(std::stoll(number));
    }
    return Value();
}

}  // namespace

// The first call for a key fixes its label, table, condition and arguments; later calls with the
// same key get the same tally and their other arguments are ignored. An empty label marks a tally
// as new, so callers must pass a non-empty one. An empty countTable means the key is itself the
// table name.
MigrationTally& MigrationEngine::tally(const std::string& key, const std::string& label, const std::string& countTable,
                                       const std::string& countCondition, const Args& countArgs) {
    MigrationTally& t = tallies[key];
    if (t.label.empty()) {
        t.label = label;
        t.countTable = countTable.empty() ? key : countTable;
        t.countCondition = countCondition;
        t.countArgs = countArgs;
    }
    return t;
}

// ---------------------------------------------------------------------------------------------------------
// The source

std::unique_ptr<LocalDatabase> openMigrationSource(const std::string& path) {
    std::error_code ec;
    // With the error_code overload an unreadable path gives false instead of a filesystem
    // exception, so it is reported as a missing source like an empty path or a directory.
    if (path.empty() || !fs::is_regular_file(fs::path(path), ec)) throw DbException(std::string(kMigrationSourceMissing) + path);
    auto source = std::make_unique<LocalDatabase>(
        path, LocalDatabase::Options{.separateConnection = true, .onConnect = applyOutsideFileSettings, .readOnly = true});
    source->open();
    // The whole file is checked before any of it is read: a damaged page found half-way through a run would
    // leave the user with a half-read source.
    try {
        const Rows check = source->query("PRAGMA quick_check");
        // SQLite answers quick_check with a single row "ok" when it finds nothing, and with a
        // description of the problems otherwise. The throw below lands in the catch of this same
        // try, so the source is closed on that path too.
        if (check.size() != 1 || check.front().size() != 1 || check.front()[std::size_t{0}].toText() != "ok")
            throw DbException(std::string(kMigrationSourceDamaged));
    } catch (const DbException& e) {
        source->close();
        // The damage error raised above goes on unchanged. Any other DbException, such as the
        // check itself failing on a broken file, is wrapped as damage with the first error kept as
        // its cause.
        if (e.message() == kMigrationSourceDamaged) throw;
        throw DbException(std::string(kMigrationSourceDamaged), e);
    }
    return source;
}

// Answers true whenever it cannot tell: when a file does not exist, or when the comparison fails.
// runMigration refuses to run on true, so doubt stops the run instead of letting a file be
// migrated into itself. fs::equivalent compares the files and not the spelling, so two paths to
// one file match.
bool isSameDatabaseFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (!fs::exists(fs::path(a), ec) || ec || !fs::exists(fs::path(b), ec) || ec) return true;
    const bool same = fs::equivalent(fs::path(a), fs::path(b), ec);
    return ec ? true : same;
}

// A source may lack a table that the current schema has, so a failed query counts as zero rows.
// The caller cannot tell an absent table from an empty one.
std::int64_t countRows(LocalDatabase& source, std::string_view table) {
    if (!isSafeIdentifier(table)) return 0;
    try {
        return queryInt(source, "SELECT COUNT(*) FROM " + std::string(table));
    } catch (const std::exception&) {
        return 0;
    }
}

// The condition goes into the SQL as written and only the table name is checked, so it must be
// fixed text from the code, with every outside value passed through args.
std::int64_t countRowsWhere(LocalDatabase& source, std::string_view table, std::string_view condition, const Args& args) {
    if (!isSafeIdentifier(table)) return 0;
    try {
        return queryInt(source, "SELECT COUNT(*) FROM " + std::string(table) + " WHERE " + std::string(condition), args);
    } catch (const std::exception&) {
        return 0;
    }
}

namespace migration {

const std::vector<std::string>& invoiceKinds() {
    static const std::vector<std::string> k = {"sale", "sale_return", "purchase", "purchase_return"};
    return k;
}
const std::vector<std::string>& voucherKinds() {
    static const std::vector<std::string> k = {"receipt", "payment", "expense"};
    return k;
}
const std::vector<std::string>& documentKinds() {
    static const std::vector<std::string> k = {"sale",     "sale_return",     "quote",          "sale_order", "purchase",
                                               "purchase_return", "purchase_order", "transfer", "stock_in", "stock_out"};
    return k;
}
Args toArgs(const std::vector<std::string>& values) {
    Args a;
    for (const auto& v : values) a.emplace_back(v);
    return a;
}

}  // namespace migration

std::map<std::string, std::int64_t> countSourceRows(LocalDatabase& source) {
    using namespace migration;
    std::map<std::string, std::int64_t> counts;
    for (const char* t : {"items", "partners", "accounts", "item_groups", "units", "warehouses"}) counts[t] = countRows(source, t);
    // The 4 here and the 3 for vouchers below must equal the sizes of invoiceKinds and
    // voucherKinds. Adding a kind to either list without changing its number leaves placeholders
    // and arguments unequal.
    counts["invoices"] = countRowsWhere(source, "invoices", "kind IN (" + placeholdersFor(4) + ")", toArgs(invoiceKinds()));
    counts["stock_in"] = countRowsWhere(source, "invoices", "kind IN (?)", {"stock_in"});
    counts["stock_out"] = countRowsWhere(source, "invoices", "kind IN (?)", {"stock_out"});
    counts["vouchers"] = countRowsWhere(source, "journals", "source_type IN (" + placeholdersFor(3) + ")", toArgs(voucherKinds()));
    // Journals are what remains once the ten document kinds and three voucher kinds are excluded,
    // so the query gets thirteen placeholders. A new kind added to either list leaves this count
    // by itself.
    std::vector<std::string> all = documentKinds();
    all.insert(all.end(), voucherKinds().begin(), voucherKinds().end());
    counts["journals"] = countRowsWhere(source, "journals", "source_type NOT IN (" + placeholdersFor(all.size()) + ")", toArgs(all));
    return counts;
}

// ---------------------------------------------------------------------------------------------------------
// Columns and inserts

namespace {

struct SchemaColumn {
    std::string name;
    std::string type;  // INTEGER, TEXT, REAL, BLOB or NUMERIC, as written
    // Null when the column has no literal default.
    Value fallback;
};

// Reads columns from the schema text itself, so the migration follows the schema without a second
// list to maintain. This relies on its layout: the exact CREATE TABLE opening below, and one
// column to a line. "qty REAL NOT NULL DEFAULT 0, -- note" yields the name qty, the type REAL and
// the fallback 0.
std::vector<SchemaColumn> schemaColumns(std::string_view table) {
    const std::string head = "CREATE TABLE IF NOT EXISTS " + std::string(table) + " (";
    std::string_view text;
    for (std::string_view s : coreSchemaStatements())
        if (s.substr(0, head.size()) == head) {
            text = s;
            break;
        }
    if (text.empty()) throw DbException("جدول غير معروف في المخطط: " + std::string(table));
    const std::size_t open = text.find('(');
    // The last closing bracket ends the column list, because brackets inside it, as in "UNIQUE (a,
    // b)", close earlier.
    const std::size_t close = text.rfind(')');
    const std::string_view body = text.substr(open + 1, close - open - 1);
    std::vector<SchemaColumn> out;
    std::size_t pos = 0;
    // The last line has no newline, so nl becomes body.size() and pos ends one past it, which
    // stops the loop.
    while (pos <= body.size()) {
        std::size_t nl = body.find('\n', pos);
        if (nl == std::string_view::npos) nl = body.size();
        std::string_view line = body.substr(pos, nl - pos);
        pos = nl + 1;
        // The comment has to go before the trim and the comma check, since the comma stands in
        // front of it.
        if (const std::size_t c = line.find("--"); c != std::string_view::npos) line = line.substr(0, c);
        std::string l = trimmed(line);
        if (!l.empty() && l.back() == ',') l.pop_back();
        std::size_t i = 0;
        while (i < l.size() && isWordChar(l[i])) ++i;
        if (i == 0 || i >= l.size() || !std::isspace(static_cast<unsigned char>(l[i]))) continue;
        const std::string name = l.substr(0, i);
        while (i < l.size() && std::isspace(static_cast<unsigned char>(l[i]))) ++i;
        const std::string_view restAll = std::string_view(l).substr(i);
        std::string_view typed;
        for (std::string_view type : {"INTEGER", "TEXT", "REAL", "BLOB", "NUMERIC"}) {
            // The character after the type must not continue the word, otherwise a longer word
            // beginning with TEXT would pass as TEXT.
            if (startsWithNoCase(restAll, type) && (restAll.size() == type.size() || !isWordChar(restAll[type.size()]))) {
                typed = type;
                break;
            }
        }
        // Leaving out id lets the target number its own rows. Source ids could collide with rows
        // already there, so references are translated through id maps, as in mapIdList.
        if (typed.empty() || name == "id") continue;
        // A table constraint ("PRIMARY KEY (...)", "UNIQUE (...)") never has a type word after its first word.
        out.push_back({name, std::string(typed), literalDefault(restAll.substr(typed.size()))});
    }
    return out;
}

}  // namespace

ColumnDefaults tableColumnDefaults(std::string_view table) {
    ColumnDefaults out;
    for (SchemaColumn& c : schemaColumns(table)) out.emplace_back(std::move(c.name), std::move(c.fallback));
    return out;
}

std::set<std::string> tableFigureColumns(std::string_view table) {
    std::set<std::string> out;
    for (const SchemaColumn& c : schemaColumns(table))
        if (c.type == "REAL" || c.type == "NUMERIC") out.insert(c.name);
    return out;
}

namespace {
// The schema text is parsed once per table and engine; buildInsertFromSource asks for the columns
// with every row it builds.
const ColumnDefaults& cachedColumns(MigrationEngine& engine, std::string_view table) {
    auto it = engine.columnDefaults.find(std::string(table));
    if (it == engine.columnDefaults.end()) it = engine.columnDefaults.emplace(std::string(table), tableColumnDefaults(table)).first;
    return it->second;
}
}  // namespace

// Walks the target's columns, not the source's, so a column found only in the old file is dropped
// and one the old file lacks gets its default. An override wins even when its value is null. An
// override for a name outside the column list, id included, has no effect.
SqlStatement buildInsertFromSource(MigrationEngine& engine, std::string_view table, const Row& sourceRow,
                                   const std::map<std::string, Value>& overrides) {
    ValueMap values;
    for (const auto& [column, fallback] : cachedColumns(engine, table)) {
        if (auto o = overrides.find(column); o != overrides.end()) {
            values.emplace_back(column, o->second);
            continue;
        }
        const Value* v = sourceRow.find(column);
        // A null in the source is treated like a missing column, so a column declared NOT NULL
        // with a literal default still accepts the row.
        values.emplace_back(column, v && !v->isNull() ? *v : fallback);
    }
    return buildInsertStatement(table, values);
}

std::int64_t insertFromSource(MigrationEngine& engine, std::string_view table, const Row& sourceRow,
                              const std::map<std::string, Value>& overrides) {
    const SqlStatement s = buildInsertFromSource(engine, table, sourceRow, overrides);
    return engine.target.execute(s.sql, s.args);
}

// Rewrites a comma-separated list of source ids as target ids, keeping order and repeats and
// skipping parts that are not integers. With 3 mapped to 12 and 7 unmapped, "3, 7, x" becomes
// "12".
std::string mapIdList(const std::optional<std::string>& text, const std::map<std::int64_t, std::int64_t>& ids) {
    std::vector<std::int64_t> found;
    const std::string t = text.value_or("");
    std::size_t pos = 0;
    while (pos <= t.size()) {
        std::size_t comma = t.find(',', pos);
        if (comma == std::string::npos) comma = t.size();
        const std::string part = trimmed(std::string_view(t).substr(pos, comma - pos));
        pos = comma + 1;
        if (auto n = parseIntOrNull(part)) found.push_back(*n);
    }
    if (found.empty()) return {};
    std::string out;
    for (std::int64_t id : found) {
        auto it = ids.find(id);
        if (it == ids.end()) continue;
        if (!out.empty()) out += ",";
        out += std::to_string(it->second);
    }
    // A list that named ids, none of which were carried over, becomes "0" and not empty text, so
    // it stays distinct from a list that named nothing.
    return out.empty() ? "0" : out;
}

// Gives "?, ?, ?" for 3 and an empty string for 0.
std::string placeholdersFor(std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += i ? ", ?" : "?";
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// The run

std::string migrationOptionsKey(const MigrationOptions& o) {
    // ordered_json keeps the order of insertion, so equal options give equal text, and
    // runMigration compares keys as plain strings. Reordering or adding a field changes the key,
    // and a run pending under the old one would then no longer match.
    nlohmann::ordered_json j;
    j["items"] = o.items;
    j["partners"] = o.partners;
    j["accounts"] = o.accounts;
    j["balances"] = o.balances;
    j["stock"] = o.stock;
    j["groups"] = std::vector<std::string>(o.documentGroups.begin(), o.documentGroups.end());
    j["from"] = o.fromDate;
    j["to"] = o.toDate;
    j["opening"] = o.openingDate;
    return j.dump();
}

std::optional<MigrationOptions> migrationOptionsFromKey(const std::string& key) {
    try {
        const auto j = nlohmann::json::parse(key);
        // allowed and afterSectionWrites are not part of the key, so they keep their defaults here
        // and the caller has to set them again. A field missing from the text makes at() throw,
        // which gives nullopt.
        MigrationOptions o;
        o.items = j.at("items").get<bool>();
        o.partners = j.at("partners").get<bool>();
        o.accounts = j.at("accounts").get<bool>();
        o.balances = j.at("balances").get<bool>();
        o.stock = j.at("stock").get<bool>();
        for (const auto& g : j.at("groups")) o.documentGroups.insert(g.get<std::string>());
        o.fromDate = j.at("from").get<std::string>();
        o.toDate = j.at("to").get<std::string>();
        o.openingDate = j.at("opening").get<std::string>();
        return o;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// No record, an unreadable record and a failed query all give nullopt, which runMigration takes as
// no run pending.
std::optional<PendingMigration> pendingMigration(DataGateway& target) {
    try {
        const auto v = queryScalar(target, "SELECT v FROM app_meta WHERE k = ?", {kPendingKey});
        if (!v || v->isNull()) return std::nullopt;
        const auto j = nlohmann::json::parse(v->toText());
        return PendingMigration{j.at("source").get<std::string>(), j.at("options").get<std::string>()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Rewrites the dates in place, so it must run before migrationOptionsKey for a resumed run to
// produce the same key. The opening date may be left empty only when balances are not migrated; an
// empty from or to date is accepted.
void validateMigrationDates(MigrationOptions& options) {
    const auto check = [](std::string& date, bool required) {
        const std::string t = trimmed(date);
        if (t.empty() && !required) {
            date.clear();
            return;
        }
        const auto normal = normalizeDateText(std::optional<std::string_view>(t));
        if (!normal) throw ValidationError(invalidDateMessage(t));
        date = normal->substr(0, 10);
    };
    check(options.fromDate, false);
    check(options.toDate, false);
    check(options.openingDate, options.balances);
}

namespace {

// The label is announced before the transaction opens. The rows, the hook and the progress mark
// then share one transaction, so a section cannot be recorded as done without its rows, and an
// exception from the hook undoes the section.
void runSection(MigrationEngine& engine, const MigrationOptions& options, const std::string& label,
                const std::function<void(const std::string&)>& onSection,
                const std::function<void(const std::string&)>& markDone, const std::function<void()>& body) {
    if (onSection) onSection(label);
    engine.target.transaction([&] {
        body();
        if (options.afterSectionWrites) options.afterSectionWrites(label);
        if (markDone) markDone(label);
    });
}

// Leaves the transaction as an exception because that is what rolls the run back. It carries the
// result out to runMigration, which turns it into MigrationFailed.
class MigrationMismatch : public DbException {
public:
    MigrationMismatch(MigrationResult result)
        : DbException(std::string(kMigrationDoesNotAddUp)), result(std::move(result)) {}
    MigrationResult result;
};

}  // namespace

void runMigrationSections(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result,
                          const MigrationOptions& options, const std::function<void(const std::string&)>& onSection,
                          const std::function<void(const std::string&, std::int64_t)>& markDone) {
    const auto done = [&](const std::string& label) {
        // A count of -1 tells markDone that a whole section has finished; zero or more is the
        // document progress reported after a chunk.
        if (markDone) markDone(label, -1);
    };
    // Accounts and warehouses run whatever the options say; migrateAccounts is told through its
    // last argument whether accounts were chosen.
    runSection(engine, options, "الحسابات", onSection, done, [&] { migrateAccounts(engine, source, result, options.accounts); });
    runSection(engine, options, "المستودعات", onSection, done, [&] { migrateWarehouses(engine, source, result); });
    if (options.items) {
        runSection(engine, options, "المجموعات والوحدات", onSection, done, [&] { migrateItemGroupsAndUnits(engine, source, result); });
        runSection(engine, options, "المواد", onSection, done, [&] { migrateItems(engine, source, result); });
    }
    if (options.partners)
        runSection(engine, options, "العملاء والموردون", onSection, done, [&] { migratePartners(engine, source, result); });
    if (!options.documentGroups.empty()) {
        if (onSection) onSection("المستندات");
        // Every chunk of documents is its own unit of work: on a local target it joins the run's one
        // transaction; on a server target it commits with the run's progress, so a cut run resumes there.
        migrateDocuments(engine, source, result, options, [&](std::int64_t n) {
            if (options.afterSectionWrites) options.afterSectionWrites("المستندات");
            if (markDone) markDone("المستندات", n);
        });
        // The section is marked done only after migrateDocuments returns, in a transaction of its
        // own because the last chunk has already ended its unit of work.
        engine.target.transaction([&] { done("المستندات"); });
    }
    if (options.balances)
        runSection(engine, options, "الأرصدة الافتتاحية", onSection, done,
                   [&] { migrateOpeningBalances(engine, source, result, options.openingDate); });
    // Stock balances need all three choices, so turning off either balances or items leaves them
    // out even when stock is on.
    if (options.balances && options.items && options.stock)
        runSection(engine, options, "أرصدة المخزون", onSection, done,
                   [&] { migrateStockBalances(engine, source, result, options.openingDate); });
    runSection(engine, options, "المستخدمون", onSection, done, [&] { migrateUsersAndRoles(engine, source, result); });
}

MigrationResult runMigration(DataGateway& target, const std::string& targetPath, const std::string& sourcePath,
                             const MigrationOptions& givenOptions, const std::function<void(const std::string&)>& onSection) {
    if (!givenOptions.allowed) throw ValidationError(std::string(kNoMigrateRight));
    MigrationOptions options = givenOptions;
    validateMigrationDates(options);
    std::unique_ptr<LocalDatabase> source = openMigrationSource(sourcePath);
    // Closes the source on every way out, exceptions included. It is declared after source and so
    // is destroyed first, while the database object still exists.
    struct Closer {
        LocalDatabase& db;
        ~Closer() { db.close(); }
    } closer{*source};
    auto* local = dynamic_cast<LocalDatabase*>(&target);
    auto* legacy = dynamic_cast<LegacyMirrorDatabase*>(&target);
    // A server target has no file of its own here, so the caller's targetPath is used; when that
    // is empty the check below is skipped.
    const std::string ownPath = local ? local->path() : legacy ? legacy->mirror().path() : targetPath;
    if (!ownPath.empty() && isSameDatabaseFile(ownPath, sourcePath)) throw DbException(std::string(kMigrationIntoItself));

    MigrationResult result;
    if (local || legacy) {
        // One transaction for the whole run: a file on this machine through its raw transaction, the older
        // link's mirror through its own (which records the queue rows of the same writes with them).
        const auto whole = [&](DataGateway& unit) {
            MigrationEngine engine(unit);
            // Taken before anything is written, so that warnings can be limited to findings the
            // run brought in.
            const IntegrityFindings before = runIntegrityQueries(unit);
            runMigrationSections(engine, *source, result, options, onSection);
            // Runs inside the transaction, where the run's uncommitted rows are visible and can
            // still be rolled back.
            reconcileMigration(engine, *source, result);
            result.report.warnings = newIntegrityFindings(before, runIntegrityQueries(unit));
            // A run that does not add up is rolled back whole; the report goes with the error.
            if (!result.report.mismatches.empty()) throw MigrationMismatch(result);
        };
        try {
            if (local) {
                // The engine must write through the gateway handed in here, not through target, to
                // be part of the raw transaction.
                local->rawTransaction([&](TransactionGateway& t) { whole(t); });
            } else {
                target.transaction([&] { whole(target); });
            }
        } catch (const MigrationMismatch& m) {
            throw MigrationFailed(m.result);
        }
        return result;
    }

    // A server target: a resumable plan. Each section, and each chunk of documents, commits with the run's
    // progress in app_meta. A cut run leaves that record; only the same source and options may run until it
    // has finished, and what was finished is recognised (codes, names, document keys) and not written again.
    const std::string key = migrationOptionsKey(options);
    // Compares against the record of a cut run before writeProgress below replaces it.
    if (const auto pending = pendingMigration(target); pending && (pending->sourcePath != sourcePath || pending->optionsKey != key))
        throw ValidationError(std::string(kMigrationPendingOther));
    nlohmann::ordered_json progress;
    progress["source"] = sourcePath;
    progress["options"] = key;
    progress["done"] = nlohmann::json::array();
    progress["documents"] = 0;
    const auto writeProgress = [&] {
        target.execute("INSERT OR REPLACE INTO app_meta (k, v) VALUES (?, ?)", {kPendingKey, progress.dump()});
    };
    // Committed before the first section, so a run cut at any later point leaves a record. On a
    // resumed run this starts the progress afresh and all sections are gone through again.
    target.transaction([&] { writeProgress(); });
    MigrationEngine engine(target);
    const IntegrityFindings before = runIntegrityQueries(target);
    runMigrationSections(engine, *source, result, options, onSection, [&](const std::string& label, std::int64_t n) {
        if (n >= 0) {
            progress["documents"] = n;
        } else {
            progress["done"].push_back(label);
        }
        writeProgress();
    });
    reconcileMigration(engine, *source, result);
    result.report.warnings = newIntegrityFindings(before, runIntegrityQueries(target));
    // The record goes only after reconciliation, so a run cut during the checks still counts as
    // pending. The sections are already committed by now, so a mismatch is reported below with the
    // rows left in place.
    target.transaction([&] { target.execute("DELETE FROM app_meta WHERE k = ?", {kPendingKey}); });
    if (!result.report.mismatches.empty()) throw MigrationFailed(result);
    return result;
}

// Copies of the exception share one result through the shared_ptr, so copying it while it is
// thrown or stored does not copy the report.
MigrationFailed::MigrationFailed(MigrationResult result)
    : DbException(std::string(kMigrationDoesNotAddUp)), result_(std::make_shared<MigrationResult>(std::move(result))) {}

// Keeps the fixed display order and drops zero counts, so a run that counted nothing gives an
// empty list.
std::vector<std::pair<std::string, std::int64_t>> migrationResultRows(const MigrationResult& r) {
    const std::vector<std::pair<std::string, std::int64_t>> all = {
        {"المنتجات", r.items},         {"العملاء والموردون", r.partners}, {"المجموعات", r.groups},
        {"الوحدات", r.units},           {"حسابات جديدة", r.newAccounts},   {"المستودعات", r.warehouses},
        {"أرصدة المخزون", r.stockBalances}, {"المستخدمون", r.users},       {"الفواتير", r.invoices},
        {"مذكرات المخزن", r.stockNotes}, {"السندات", r.vouchers},          {"القيود", r.journals},
        {"مستندات موجودة من قبل", r.existingDocuments}};
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& row : all)
        if (row.second != 0) out.push_back(row);
    return out;
}

bool migrationWroteSomething(const MigrationResult& r) {
    for (std::int64_t n : {r.groups, r.units, r.items, r.partners, r.newAccounts, r.stockBalances, r.users, r.invoices,
                           r.stockNotes, r.vouchers, r.journals})
        if (n != 0) return true;
    // Opening balances have no counter in the list above, so a non-zero debit total is what shows
    // they were written.
    return r.openingDebit != 0;
}

}  // namespace tesvar
