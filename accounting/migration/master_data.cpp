// The master data sections of a run: accounts, warehouses, item groups and units, items with their price
// tables, partners; and the key maps the documents section matches further master data with.

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "accounting/migration/migration_engine.h"
#include "accounting/migration/migration_sections.h"
#include "core/errors/errors.h"
#include "core/format/exact_amount.h"
#include "core/format/loose_value.h"
#include "core/format/numbers.h"
#include "core/text/import_numbers.h"
#include "database/gateway/local_database.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

using namespace migration;

namespace migration {

// A missing table gives an empty result, so the callers' loops and tallies run over nothing
// without a special case.
Rows readSourceTable(LocalDatabase& source, std::string_view sql, const Args& args) {
    try {
        return source.query(sql, args);
    } catch (const DbException& e) {
        // An older file may lack a whole table; that table then has nothing to bring. Any other failure of the
        // source ends the run.
        if (isMissingTableError(e)) return {};
        throw;
    }
}

// Looks in the message and in the cause, as the database's own words may stand in either. A
// missing column is worded differently by SQLite, so it does not match and readSourceTable throws
// it on.
bool isMissingTableError(const DbException& e) {
    const std::string text = e.message() + " " + e.cause().value_or("");
    return text.find("no such table") != std::string::npos;
}

// Returns the code as text with its outer blanks kept, so the sections below match codes exactly:
// " 12" and "12" are two codes. NULL, empty text and text of blanks alone give no code.
std::optional<std::string> codeOf(const Row& row, std::string_view column) {
    const Value& v = row[column];
    if (v.isNull()) return std::nullopt;
    std::string t = v.toText();
    if (t.empty()) return std::nullopt;
    // Only blanks counts as no code too: such a row cannot be matched or found again.
    if (t.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
    return t;
}

std::string noCodeNote(const Row& row) { return "بلا رمز — لم يُرحَّل: " + row.text("name"); }

// Only NULL takes the fallback; an empty text or a zero is a stored value and passes through.
Value storedOr(const Row& row, std::string_view column, Value fallback) {
    const Value& v = row[column];
    return v.isNull() ? fallback : v;
}
Value asReal(const Row& row, std::string_view column) { return row.number(column); }
Value asInt(const Row& row, std::string_view column) { return row.integer(column); }

// Turns a source id into the id the same record has in the target. NULL, zero, a value that reads
// as zero and an id that is not in the map all give NULL, so a reference to a skipped record ends
// up empty instead of pointing at whatever target row happens to have that number. With ids
// holding 7 to 42, a 7 gives 42 and a 9 gives NULL.
Value mapped(const std::map<std::int64_t, std::int64_t>& ids, const Value& v) {
    if (v.isNull()) return Value();
    const std::int64_t id = toIntOrZero(v);
    if (id == 0) return Value();
    auto it = ids.find(id);
    return it == ids.end() ? Value() : Value(it->second);
}

namespace {

// The figure's name as the user knows it, with the column it was read from.
std::string figureName(std::string_view column) {
    static const std::map<std::string_view, std::string_view> names{
        {"avg_cost", "متوسط التكلفة"}, {"last_cost", "آخر تكلفة"}, {"cost", "التكلفة"},       {"unit_cost", "تكلفة الوحدة"},
        {"price", "السعر"},            {"qty", "الكمية"},           {"debit", "المدين"},       {"credit", "الدائن"},
        {"total", "الإجمالي"},         {"net_total", "الصافي"},     {"credit_limit", "حدّ الائتمان"}, {"amount", "المبلغ"},
        {"total_debit", "إجمالي المدين"}, {"total_credit", "إجمالي الدائن"},
        // A document's own figures, so that the refusal of an invoice names each in words too.
        {"total_before", "الإجمالي قبل الخصم والضريبة"}, {"discount_value", "قيمة الخصم"}, {"discount_rate", "نسبة الخصم"},
        {"extra_value", "الإضافات"}, {"tax_value", "الضريبة"}, {"tax2_value", "الضريبة الثانية"},
        {"paid_amount", "المدفوع"}, {"cost_total", "إجمالي التكلفة"}, {"rounding_value", "التقريب"},
        {"rate", "سعر الصرف"}, {"tax_rate", "نسبة الضريبة"}, {"base_qty", "الكمية بالوحدة الأساسية"},
        {"unit_factor", "معامل الوحدة"}, {"tax2_rate", "نسبة الضريبة الثانية"}, {"consume_qty", "كمية الاستهلاك"},
        {"vat_declared", "الضريبة المصرّح بها"}};
    // A column missing from the list is shown by its bare name, so a new figure column still gets
    // a usable message.
    const auto it = names.find(column);
    return it == names.end() ? std::string(column) : std::string(it->second) + " (" + std::string(column) + ")";
}

}  // namespace

// Returns the reason for refusing a figure, or nothing when it is accepted. The finite test comes
// first because NaN compares false with every limit and could pass a plain size check.
std::optional<std::string> refusedAmount(std::string_view what, double value) {
    if (!std::isfinite(value)) return figureName(what) + " ليس عدداً محدوداً";
    if (exceedsLargestAmount(value)) return figureName(what) + " يتجاوز أكبر مبلغ يقبله النظام (" + largestAmountText() + ")";
    return std::nullopt;
}

// Turns figures that a source kept as text into numbers, touching only text cells in the table's
// figure columns. At the first text that cannot be read it returns the original row with the
// reason, so a caller must look at refusal before it writes anything from the row.
SourceFigures readSourceFigures(MigrationEngine& engine, std::string_view table, const Row& row) {
    // The figure columns are looked up once per table and kept in the engine, not worked out again
    // for every row.
    auto figures = engine.figureColumns.find(std::string(table));
    if (figures == engine.figureColumns.end())
        figures = engine.figureColumns.emplace(std::string(table), tableFigureColumns(table)).first;
    std::vector<Value> values = row.values();
    bool changed = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].isText() || !figures->second.count(row.columns()[i])) continue;
        // Any magnitude reads here: a figure beyond what the program accepts is refused by the checks every
        // number of the source passes, with the same words whether it was kept as a number or as a text.
        const ImportedNumber n = readImportedNumber(values[i].textValue(), std::numeric_limits<double>::max());
        // A blank text is no figure, so it becomes NULL rather than a refusal.
        if (n.blank) {
            values[i] = Value();
        } else if (n.value) {
            values[i] = *n.value;
        } else {
            return {row, figureName(row.columns()[i]) + ": " + n.refusal};
        }
        changed = true;
    }
    if (!changed) return {row, std::nullopt};
    // Values are replaced in place and never moved, so the copied column names still line up with
    // them.
    return {Row(std::make_shared<const Row::Columns>(row.columns()), std::move(values)), std::nullopt};
}

namespace {

// The names of the program's figure columns (REAL or NUMERIC in any of its tables). An older file whose
// column is NUMERIC or untyped keeps a whole figure as an integer, which is no less beyond the largest amount
// than the same figure kept as a real; its ids, flags and counts are no figures.
const std::set<std::string>& figureColumnNames() {
    // Gathered once from the schema statements, on the first call. The names of all tables are
    // pooled, so a name that is a figure column in one table counts as one in every table checked.
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        static constexpr std::string_view kHead = "CREATE TABLE IF NOT EXISTS ";
        for (std::string_view sql : coreSchemaStatements()) {
            // Statements that do not open with these exact words, such as those for indexes, are
            // passed over.
            if (sql.substr(0, kHead.size()) != kHead) continue;
            // The table name runs to the next space: "CREATE TABLE IF NOT EXISTS items (" gives
            // "items".
            const std::size_t end = sql.find(' ', kHead.size());
            if (end == std::string_view::npos) continue;
            for (const std::string& c : tableFigureColumns(sql.substr(kHead.size(), end - kHead.size()))) out.insert(c);
        }
        return out;
    }();
    return names;
}

}  // namespace

// Returns the first reason found in the row. Reals are checked in any column, integers only in
// figure columns, so that a large id is not taken for an amount. Text and NULL cells pass, which
// is why text figures go through readSourceFigures first.
std::optional<std::string> refusedNumberIn(const Row& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i].isReal()) {
            if (auto reason = refusedAmount(row.columns()[i], row[i].realValue())) return reason;
        } else if (row[i].isInt() && figureColumnNames().count(row.columns()[i])) {
            // Compared as the integer it is: 9 000 000 000 000 000 000 read as a double first would round.
            constexpr std::int64_t kLargestWhole = kLargestAmountHalalas / 100;
            const std::int64_t whole = row[i].intValue();
            // Both bounds are compared instead of taking an absolute value, which would overflow
            // for the smallest 64-bit integer.
            if (whole > kLargestWhole || whole < -kLargestWhole)
                return refusedAmount(row.columns()[i], static_cast<double>(whole));
        }
    }
    return std::nullopt;
}

}  // namespace migration

// Works in two passes: first every source account gets a target id, by matching its code or by
// inserting it, then the parents are set. One pass would not do, as a parent may come after its
// child. Without createMissing, unmatched accounts are only counted as skipped. The ids left in
// engine.accountIds are what migratePartners uses for its account links.
void migrateAccounts(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result, bool createMissing) {
    DataGateway& target = engine.target;
    // Starting from the codes already in the target is what makes a repeated run match accounts
    // instead of inserting them twice.
    for (const Row& r : target.query("SELECT id, code FROM accounts")) engine.accountIdsByCode[r.text("code")] = r.integer("id");
    const Rows rows = readSourceTable(source, "SELECT * FROM accounts ORDER BY code");
    MigrationTally& tally = engine.tally("accounts", "الحسابات");
    tally.source += static_cast<std::int64_t>(rows.size());
    for (const Row& r : rows) {
        const auto code = codeOf(r, "code");
        if (!code) {
            result.notes.push_back(noCodeNote(r));
            ++tally.skipped;
            continue;
        }
        const std::int64_t sourceId = r.integer("id");
        // An account that is already there keeps its name and other fields; only its parent may
        // change, in the second pass.
        if (auto it = engine.accountIdsByCode.find(*code); it != engine.accountIdsByCode.end()) {
            engine.accountIds[sourceId] = it->second;
            ++tally.present;
            continue;
        }
        if (!createMissing) {
            ++tally.skipped;
            continue;
        }
        const std::int64_t level = r.integer("level");
        // The parent is left out of the insert because its target id may not be known yet. A level
        // of zero is stored as 1, and NULL type, nature and category take the defaults given here.
        const std::int64_t id = target.execute(
            "INSERT INTO accounts (code, name, name_lat, level, acc_type, nature, category, party_kind, is_active) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)",
            {*code, r["name"].isNull() ? std::string("null") : r.text("name"), r["name_lat"], level != 0 ? level : 1,
             storedOr(r, "acc_type", "normal"), storedOr(r, "nature", "debit"), storedOr(r, "category", "asset"), r["party_kind"]});
        engine.accountIds[sourceId] = id;
        // A later source row with the same code then finds this account and shares its id.
        engine.accountIdsByCode[*code] = id;
        ++result.newAccounts;
        ++tally.copied;
    }

    // The tree as the source draws it, also over accounts that were here before. A move that would put an
    // account under one of its own descendants would cut that branch off the tree, so it is not made.
    std::map<std::int64_t, std::int64_t> parents;
    // A working copy of the target's tree, with 0 for no parent, which lets the cycle check run
    // without a query per step.
    for (const Row& r : target.query("SELECT id, parent_id FROM accounts")) parents[r.integer("id")] = r.integer("parent_id");
    for (const Row& r : rows) {
        // A root in the source does not detach an account that has a parent in the target.
        if (r["parent_id"].isNull()) continue;
        const auto self = engine.accountIds.find(r.integer("id"));
        const auto parent = engine.accountIds.find(r.integer("parent_id"));
        // Either account may have been skipped above and so have no target id; the link is then
        // left alone.
        if (self == engine.accountIds.end() || parent == engine.accountIds.end()) continue;
        if (parents[self->second] == parent->second) continue;
        bool cycle = false;
        std::set<std::int64_t> seen;
        // Walks up from the new parent to the root. Meeting the account itself means the new
        // parent lies below it: if 5 is under 3, putting 3 under 5 starts at 5, reaches 3 and is
        // refused. The seen set ends the walk even if the target's tree already holds a ring.
        for (std::int64_t at = parent->second; at != 0 && seen.insert(at).second; at = parents[at])
            if (at == self->second) {
                cycle = true;
                break;
            }
        if (cycle) {
            result.notes.push_back("الحساب " + r.text("code") + ": جعلُه تحت أبيه يجعله من فروع نفسه — بقي في مكانه");
            continue;
        }
        target.execute("UPDATE accounts SET parent_id = ? WHERE id = ?", {parent->second, self->second});
        // Keeps the copy in step with the table, as the checks for later rows must see the moves
        // already made.
        parents[self->second] = parent->second;
    }
}

// Matches warehouses by code and leaves existing ones unchanged. Found or inserted, each gets an
// entry in engine.warehouseIds, which leads from its source id to its target id.
void migrateWarehouses(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result) {
    std::map<std::string, std::int64_t> codes;
    for (const Row& r : engine.target.query("SELECT id, code FROM warehouses")) codes[r.text("code")] = r.integer("id");
    const Rows rows = readSourceTable(source, "SELECT * FROM warehouses");
    MigrationTally& tally = engine.tally("warehouses", "المستودعات");
    tally.source += static_cast<std::int64_t>(rows.size());
    for (const Row& r : rows) {
        const auto code = codeOf(r, "code");
        if (!code) {
            result.notes.push_back(noCodeNote(r));
            ++tally.skipped;
            continue;
        }
        if (auto it = codes.find(*code); it != codes.end()) {
            engine.warehouseIds[r.integer("id")] = it->second;
            ++tally.present;
            continue;
        }
        const std::int64_t id = engine.target.execute("INSERT INTO warehouses (code, name, is_active) VALUES (?, ?, 1)",
                                                      {*code, r["name"].isNull() ? std::string("null") : r.text("name")});
        engine.warehouseIds[r.integer("id")] = id;
        ++result.warehouses;
        ++tally.copied;
    }
}

// Has to run before migrateItems, which translates each item's group through the groupIds filled
// here. An item whose group is missing from that map is stored without one.
void migrateItemGroupsAndUnits(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result) {
    std::map<std::string, std::int64_t> codes;
    for (const Row& r : engine.target.query("SELECT id, code FROM item_groups")) codes[r.text("code")] = r.integer("id");
    const Rows groups = readSourceTable(source, "SELECT * FROM item_groups");
    MigrationTally& gt = engine.tally("item_groups", "المجموعات");
    gt.source += static_cast<std::int64_t>(groups.size());
    for (const Row& r : groups) {
        const auto code = codeOf(r, "code");
        if (!code) {
            result.notes.push_back(noCodeNote(r));
            ++gt.skipped;
            continue;
        }
        if (auto it = codes.find(*code); it != codes.end()) {
            engine.groupIds[r.integer("id")] = it->second;
            ++gt.present;
            continue;
        }
        const std::int64_t id = engine.target.execute("INSERT INTO item_groups (code, name, is_active) VALUES (?, ?, 1)",
                                                      {*code, r["name"].isNull() ? std::string("null") : r.text("name")});
        engine.groupIds[r.integer("id")] = id;
        // Two source groups with one code end up as a single target group, and both source ids
        // lead to it.
        codes[*code] = id;
        ++result.groups;
        ++gt.copied;
    }

    // Units are matched by name and get no id map, because items hold their units as text and not
    // as ids.
    std::set<std::string> names;
    for (const Row& r : engine.target.query("SELECT name FROM units")) names.insert(r.text("name"));
    const Rows units = readSourceTable(source, "SELECT * FROM units");
    MigrationTally& ut = engine.tally("units", "الوحدات");
    ut.source += static_cast<std::int64_t>(units.size());
    for (const Row& r : units) {
        const auto name = codeOf(r, "name");
        if (!name) {
            // No note is written here, as the row has no name to show.
            ++ut.skipped;
            continue;
        }
        if (names.count(*name)) {
            ++ut.present;
            continue;
        }
        engine.target.execute("INSERT INTO units (name, name_lat, is_active) VALUES (?, ?, 1)", {*name, r["name_lat"]});
        names.insert(*name);
        ++result.units;
        ++ut.copied;
    }
}

// Inserts the items the target lacks, then copies the three price tables, which need the finished
// itemIds. An item is written only after its text figures, its stored numbers and finally the
// values about to be inserted have passed the amount checks; a refused one gets a note and no id,
// so its prices are left out too.
void migrateItems(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result) {
    std::map<std::string, std::int64_t> codes;
    for (const Row& r : engine.target.query("SELECT id, code FROM items")) codes[r.text("code")] = r.integer("id");
    const Rows rows = readSourceTable(source, "SELECT * FROM items ORDER BY id");
    MigrationTally& tally = engine.tally("items", "المنتجات");
    tally.source += static_cast<std::int64_t>(rows.size());
    // An older file without the column knows no rate at all: its items take the schema's rate rather than
    // becoming tax-free one by one. A null cell of a file that has the column stays 0.
    const bool hasTaxRate = rows.empty() || rows.front().contains("tax_rate");
    // Used only when the schema gives no default for tax_rate; otherwise the loop below replaces
    // it.
    Value defaultTax = 15.0;
    for (const auto& [column, value] : tableColumnDefaults("items"))
        if (column == "tax_rate" && !value.isNull()) defaultTax = toDoubleOrZero(value);
    // Said once for the whole table, not once per item.
    if (!hasTaxRate)
        result.notes.push_back("المنتجات: المصدر بلا نسبة ضريبة — أُخذت النسبة المعتادة " + formatNumberTrimmed(defaultTax));
    for (const Row& sourceRow : rows) {
        const SourceFigures read = readSourceFigures(engine, "items", sourceRow);
        const Row& r = read.row;
        const auto code = codeOf(r, "code");
        if (!code) {
            result.notes.push_back(noCodeNote(r));
            ++tally.skipped;
            continue;
        }
        // Comes before the refusal check on purpose: an item already in the target needs no
        // figures from the source, so a bad one must not cost it its id mapping.
        if (auto it = codes.find(*code); it != codes.end()) {
            engine.itemIds[r.integer("id")] = it->second;
            ++tally.present;
            continue;
        }
        // A text that could not be read is reported first; otherwise the stored numbers of the row
        // are checked.
        if (auto reason = read.refusal ? read.refusal : refusedNumberIn(r)) {
            result.notes.push_back("المنتج " + *code + ": " + *reason + " — لم يُرحَّل");
            ++tally.skipped;
            continue;
        }
        ValueMap v = {{"code", *code},
                      {"name", r["name"].isNull() ? std::string("null") : r.text("name")},
                      {"name_lat", r["name_lat"]},
                      {"group_id", mapped(engine.groupIds, r["group_id"])},
                      {"item_type", storedOr(r, "item_type", "stock")},
                      {"unit1", storedOr(r, "unit1", "قطعة")},
                      {"barcode1", r["barcode1"]}};
        // Units 2 to 6 follow one pattern of column names, such as unit2, factor2 and barcode2.
        // The first unit is set above and has no factor.
        for (int u = 2; u <= 6; ++u) {
            const std::string n = std::to_string(u);
            v.emplace_back("unit" + n, r["unit" + n]);
            v.emplace_back("factor" + n, asReal(r, "factor" + n));
            v.emplace_back("barcode" + n, r["barcode" + n]);
        }
        v.emplace_back("default_unit", r["default_unit"].isNull() ? Value(1) : asInt(r, "default_unit"));
        v.emplace_back("tax_rate", hasTaxRate ? asReal(r, "tax_rate") : defaultTax);
        for (const char* c : {"min_qty", "max_qty", "reorder_qty", "last_cost", "avg_cost"}) v.emplace_back(c, asReal(r, c));
        v.emplace_back("pricing_policy", storedOr(r, "pricing_policy", "fixed"));
        v.emplace_back("profit_rate", asReal(r, "profit_rate"));
        v.emplace_back("notes", r["notes"]);
        v.emplace_back("is_active", 1);
        // A figure kept as text reads as a number here: it passes the same check.
        std::optional<std::string> unreadable;
        // Keeps the first reason only, and names the column it came from.
        for (const auto& [column, value] : v)
            if (!unreadable && value.isReal()) unreadable = refusedAmount(column, value.realValue());
        if (unreadable) {
            result.notes.push_back("المنتج " + *code + ": " + *unreadable + " — لم يُرحَّل");
            ++tally.skipped;
            continue;
        }
        const SqlStatement s = buildInsertStatement("items", v);
        const std::int64_t id = engine.target.execute(s.sql, s.args);
        engine.itemIds[r.integer("id")] = id;
        codes[*code] = id;
        ++result.items;
        ++tally.copied;
    }
    copyItemPriceTable(engine, source, "item_prices", "level, price");
    copyItemPriceTable(engine, source, "item_unit_prices", "unit_no, level, price");
    copyItemPriceTable(engine, source, "item_unit_costs", "unit_no, cost");
    // copyItemPriceTable has no access to the result, so it leaves its notes in the engine. They
    // are moved over here and the list is cleared, or a later use of it would report them again.
    for (std::string& note : engine.pendingNotes) result.notes.push_back(std::move(note));
    engine.pendingNotes.clear();
}

// Copies one price or cost table, with item_id translated through engine.itemIds. The columns
// argument is a comma-separated list without item_id, which is added here to both the read and the
// insert.
void copyItemPriceTable(MigrationEngine& engine, LocalDatabase& source, std::string_view table, std::string_view columns) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    const std::string list(columns);
    // Running while pos is equal to the length or less lets the last name, which has no comma
    // after it, be handled in the loop. "unit_no, level, price" gives three names with their
    // blanks trimmed.
    while (pos <= list.size()) {
        std::size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        std::string n = list.substr(pos, comma - pos);
        n.erase(0, n.find_first_not_of(' '));
        n.erase(n.find_last_not_of(' ') + 1);
        // Names become part of the SQL text and cannot be bound as parameters, so each must pass
        // this check before any statement is built.
        if (!isSafeIdentifier(n)) throw DbException("اسم عمود غير صالح: " + n);
        names.push_back(n);
        pos = comma + 1;
    }
    if (!isSafeIdentifier(table)) throw DbException("اسم جدول غير صالح: " + std::string(table));
    Rows rows;
    try {
        rows = source.query("SELECT item_id, " + list + " FROM " + std::string(table));
    } catch (const std::exception&) {
        return;
    }
    // For "level, price" the column text becomes ", level, price" and the marks "?,?,?", the first
    // mark being for item_id.
    std::string joined, marks = "?";
    for (const auto& n : names) {
        joined += ", " + n;
        marks += ",?";
    }
    // A row that clashes with a unique key of the target is ignored, so prices already there win
    // over those of the source.
    const std::string sql = "INSERT OR IGNORE INTO " + std::string(table) + " (item_id" + joined + ") VALUES (" + marks + ")";
    std::vector<SqlStatement> batch;
    for (const Row& sourceRow : rows) {
        const SourceFigures read = readSourceFigures(engine, table, sourceRow);
        const Row& r = read.row;
        // The map also holds items that were in the target before, so those can receive price rows
        // they lack. Rows of items that were not brought over are dropped without a note.
        auto it = engine.itemIds.find(r.integer("item_id"));
        if (it == engine.itemIds.end()) continue;
        if (auto reason = read.refusal ? read.refusal : refusedNumberIn(r)) {
            // The note shows the item's code from the source, or its source id when no code is
            // found.
            std::string code = std::to_string(r.integer("item_id"));
            if (auto c = queryScalar(source, "SELECT code FROM items WHERE id = ?", {r.integer("item_id")}); c && !c->isNull())
                code = c->toText();
            engine.pendingNotes.push_back("سعرٌ للمنتج " + code + " (" + std::string(table) + "): " + *reason + " — لم يُرحَّل");
            continue;
        }
        // The values must follow the order of the insert's columns: the target's item id first,
        // then the listed names.
        Args args{it->second};
        for (const auto& n : names) args.push_back(r[n]);
        batch.push_back({sql, std::move(args)});
    }
    engine.target.batch(batch);
}

// Must follow migrateAccounts, since the account link is translated through accountIds. Partners
// are matched by code, and existing ones stay as they are. No id map is filled here.
void migratePartners(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result) {
    std::set<std::string> codes;
    for (const Row& r : engine.target.query("SELECT code FROM partners")) codes.insert(r.text("code"));
    const Rows rows = readSourceTable(source, "SELECT * FROM partners ORDER BY id");
    MigrationTally& tally = engine.tally("partners", "العملاء والموردون");
    tally.source += static_cast<std::int64_t>(rows.size());
    for (const Row& sourceRow : rows) {
        const SourceFigures read = readSourceFigures(engine, "partners", sourceRow);
        const Row& r = read.row;
        const auto code = codeOf(r, "code");
        if (!code) {
            result.notes.push_back(noCodeNote(r));
            ++tally.skipped;
            continue;
        }
        if (codes.count(*code)) {
            ++tally.present;
            continue;
        }
        std::optional<std::string> reason = read.refusal ? read.refusal : refusedNumberIn(r);
        // refusedNumberIn passes over text cells, so the limit is checked once more in the numeric
        // form in which it will be stored.
        if (!reason) reason = refusedAmount("credit_limit", r.number("credit_limit"));
        if (reason) {
            result.notes.push_back("الجهة " + *code + ": " + *reason + " — لم تُرحَّل");
            ++tally.skipped;
            continue;
        }
        engine.target.execute(
            "INSERT INTO partners (code, name, kind, account_id, phone, mobile, email, address, city, tax_number, "
            "commercial_reg, business_name, is_taxable, credit_limit, notes, is_active) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1)",
            {*code, r["name"].isNull() ? std::string("null") : r.text("name"), storedOr(r, "kind", "customer"),
             mapped(engine.accountIds, r["account_id"]), r["phone"], r["mobile"], r["email"], r["address"], r["city"],
             r["tax_number"], r["commercial_reg"], r["business_name"], asInt(r, "is_taxable"), asReal(r, "credit_limit"), r["notes"]});
        // A second source partner with this code then counts as present.
        codes.insert(*code);
        ++result.partners;
        ++tally.copied;
    }
}

// Pairs the rows of one table in both databases by the text of a key column and returns source id
// to target id. It writes nothing. A source row without a counterpart has no entry, so a caller
// must expect ids that are missing from the map.
std::map<std::int64_t, std::int64_t> buildKeyMap(MigrationEngine& engine, LocalDatabase& source, std::string_view table,
                                                 std::string_view keyColumn) {
    std::map<std::int64_t, std::int64_t> out;
    // Both names go into the SQL text; an unsuitable one gives an empty map, not an exception.
    if (!isSafeIdentifier(table) || !isSafeIdentifier(keyColumn)) return out;
    const std::string sql = "SELECT id, " + std::string(keyColumn) + " AS k FROM " + std::string(table);
    // Text of blanks alone is handled too: the first erase empties it, and in the second npos + 1
    // wraps to 0, which is a valid position in an empty string. Unlike codeOf, this makes " A1 "
    // and "A1" the same key.
    const auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(" \t\r\n"));
        s.erase(s.find_last_not_of(" \t\r\n") + 1);
        return s;
    };
    std::map<std::string, std::int64_t> targetKeys;
    try {
        // If several target rows share a trimmed key, the one read last is kept.
        for (const Row& r : engine.target.query(sql)) targetKeys[trim(r.text("k"))] = r.integer("id");
    } catch (const std::exception&) {
        return out;
    }
    try {
        for (const Row& r : source.query(sql)) {
            // A NULL key identifies nothing, so the row is left out of the matching.
            if (r["k"].isNull()) continue;
            if (auto it = targetKeys.find(trim(r.text("k"))); it != targetKeys.end()) out[r.integer("id")] = it->second;
        }
    } catch (const std::exception&) {
    }
    return out;
}

}  // namespace tesvar
