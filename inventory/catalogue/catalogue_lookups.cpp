/*
 * Reads and saves the catalogue's item groups and units, and refuses to delete one that is still
 * used. Every write first asks for the items.edit right, then changes the database, and records
 * the change in the audit log last. A new group without a code gets one worked out from the stored
 * codes, inside the same transaction as the insert. Each delete runs its checks and the DELETE in
 * one transaction and hands back a refusal as text, while a missing right is thrown as a
 * ValidationError.
 */
#include "inventory/catalogue/catalogue_lookups.h"

#include <algorithm>
#include <set>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"

namespace tesvar {

namespace {

// Text that is not a number counts as 0, so a code such as "A5" never raises the highest number
// found.
std::int64_t integerOrZero(std::string_view text) { return parseIntOrNull(text).value_or(0); }

constexpr std::string_view kUnitInUse = "لا يمكن الحذف: الوحدة مستعملة في ";

}  // namespace

// Built once on the first call and kept for the life of the program, so the returned reference
// stays valid. The three numbers of an entry are its red, green and blue.
const std::vector<PaletteColour>& itemGroupPalette() {
    static const std::vector<PaletteColour> palette = {
        {"red", "أحمر", 192, 57, 43},        {"orange", "برتقالي", 211, 84, 0},   {"amber", "عنبري", 154, 123, 10},
        {"green", "أخضر", 27, 110, 75},      {"teal", "أزرق مخضرّ", 17, 114, 107}, {"blue", "أزرق", 29, 95, 168},
        {"indigo", "نيليّ", 63, 74, 138},    {"purple", "بنفسجي", 107, 63, 160},  {"pink", "وردي", 168, 50, 99},
        {"brown", "بنّي", 109, 76, 51},      {"slate", "رصاصي", 68, 85, 96},      {"olive", "زيتوني", 90, 107, 34},
    };
    return palette;
}

// The match is exact after trimming; a null or blank key becomes an empty text, which equals none
// of the palette's keys, so the answer is false.
bool hasPaletteColour(const std::optional<std::string>& key) {
    // The trimmed view must look into a string that outlives it, not into value_or's temporary.
    const std::string text = key.value_or("");
    const std::string_view k = utf8::trim(text);
    const auto& palette = itemGroupPalette();
    return std::any_of(palette.begin(), palette.end(), [k](const PaletteColour& c) { return c.key == k; });
}

ItemCatalogLookups::ItemCatalogLookups(DataGateway* gateway, InventoryContext context)
    : db_(requireGateway(gateway)), context_(std::move(context)) {}

void ItemCatalogLookups::requireEditRight() const {
    if (!context_.allowed("items.edit")) throw ValidationError(std::string(kNoItemsEditRight));
}

// ---- groups ----

Rows ItemCatalogLookups::listItemGroups() { return db_.query("SELECT * FROM item_groups ORDER BY code"); }

ParentTree ItemCatalogLookups::loadGroupTree() {
    std::vector<ParentTreeNode> nodes;
    for (const Row& row : listItemGroups()) {
        ParentTreeNode node;
        node.id = row.integer("id");
        node.code = row["code"].toText();
        node.name = row["name"].toText();
        // A null parent_id leaves parentId empty, which is what tells a top-level group from a
        // child; the whole row travels along in record.
        if (!row["parent_id"].isNull()) node.parentId = row.integer("parent_id");
        node.record = row;
        nodes.push_back(std::move(node));
    }
    return buildParentTree(std::move(nodes));
}

std::optional<Row> ItemCatalogLookups::itemGroupById(std::int64_t id) {
    Rows rows = db_.query("SELECT * FROM item_groups WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// Takes the highest number among the groups with the same parent, adds one, and goes on until no
// group has the resulting code. Top-level codes 1, 2 and 7 give 8; under parent "01", children
// "0101" and "0102" give "0103". Called by itself it reserves nothing: the code is only taken once
// a group is inserted with it.
std::string ItemCatalogLookups::nextItemGroupCode(std::optional<std::int64_t> parentId) {
    struct Group {
        std::int64_t id;
        std::string code;
        std::optional<std::int64_t> parent;
    };
    // A device working apart from the others cannot see the groups they add meanwhile: its codes carry its
    // own part ("0002-1", or after the parent's code "01-0002-01") and count among its own, which are all on
    // its copy. Online, inside a save, the codes read are the save's condition.
    const std::string apartPart = apartNumberPart(db_);
    const std::string readSql = "SELECT id, code, parent_id FROM item_groups";
    std::vector<Group> groups;
    std::set<std::string, std::less<>> codes;
    for (const Row& row : apartPart.empty() ? queryCondition(db_, readSql, {}, OnceOnlyAct{"item_groups", Value(), "رمز مجموعة أُعطي مرتين"})
                                            : db_.query(readSql)) {
        Group g{row.integer("id"), row["code"].toText(), std::nullopt};
        if (!row["parent_id"].isNull()) g.parent = row.integer("parent_id");
        codes.insert(g.code);
        groups.push_back(std::move(g));
    }
    std::int64_t highest = 0;
    std::string prefix;
    if (!apartPart.empty()) {
        // The head is the fixed part before the running number. With the part "0002-" a top-level
        // group gets "0002-1"; under parent "01" the head is "01-0002-" and the first child
        // "01-0002-01".
        std::string head = apartPart;
        if (parentId) {
            for (const Group& g : groups)
                if (g.id == *parentId) head = g.code + "-" + apartPart;
        }
        for (const Group& g : groups) {
            if (g.parent != parentId || !g.code.starts_with(head) || g.code.size() <= head.size()) continue;
            const std::string_view rest = std::string_view(g.code).substr(head.size());
            if (rest.find_first_not_of("0123456789") != std::string_view::npos) continue;
            highest = std::max(highest, integerOrZero(rest));
        }
        for (std::int64_t n = highest + 1;; ++n) {
            std::string digits = std::to_string(n);
            if (parentId && digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
            // codes holds the codes of all groups, so one already used under another parent is
            // stepped over, although it did not count towards highest.
            if (!codes.contains(head + digits)) return head + digits;
        }
    }
    if (!parentId) {
        for (const Group& g : groups) {
            if (!g.parent) highest = std::max(highest, integerOrZero(g.code));
        }
    } else {
        for (const Group& g : groups) {
            if (g.id == *parentId) prefix = g.code;
        }
        for (const Group& g : groups) {
            if (g.parent != parentId || !g.code.starts_with(prefix) || g.code.size() <= prefix.size()) continue;
            // Only what follows the parent's code counts: under "01", "0109" gives 9 and the next
            // candidate is "0110".
            highest = std::max(highest, integerOrZero(std::string_view(g.code).substr(prefix.size())));
        }
    }
    for (std::int64_t n = highest + 1;; ++n) {
        std::string candidate;
        if (!parentId) {
            candidate = std::to_string(n);
        } else {
            std::string digits = std::to_string(n);
            // Children get at least two digits: 7 becomes "07", while 12 and 100 stay as they are.
            if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
            candidate = prefix + digits;
        }
        if (!codes.contains(candidate)) return candidate;
    }
}

// Inserts when the row has no id, a null id or 0; otherwise updates just the columns given. The
// group's id is returned in both cases.
std::int64_t ItemCatalogLookups::saveItemGroup(ValueMap row) {
    requireEditRight();
    std::optional<std::int64_t> id;
    std::string name;
    ValueMap columns;
    std::optional<std::size_t> codeAt;
    std::optional<std::int64_t> parent;
    for (auto& [column, value] : row) {
        if (column == "id") {
            if (!value.isNull() && toIntOrZero(value.loose()) != 0) id = toIntOrZero(value.loose());
            continue;
        }
        if (column == "name") name = value.toText();
        // The size before the column is added is the index it will get. An index stays right when
        // later additions move the elements.
        if (column == "code") codeAt = columns.size();
        if (column == "parent_id" && !value.isNull()) parent = toIntOrZero(value.loose());
        columns.emplace_back(column, std::move(value));
    }
    std::int64_t saved = 0;
    if (id) {
        const SqlStatement update = buildUpdateStatement("item_groups", columns, "id = ?", {*id});
        db_.execute(update.sql, update.args);
        saved = *id;
    } else {
        // A new group without a code gets the next one inside the save, where on the data server the codes
        // read are its condition: two devices adding a group at once give two codes.
        const bool drawCode = !codeAt || utf8::trim(columns[*codeAt].second.toText()).empty();
        if (drawCode && !codeAt) {
            codeAt = columns.size();
            columns.emplace_back("code", Value(std::string()));
        }
        saved = db_.transaction([&] {
            // The code is assigned into its place, not appended, so running this function again
            // would draw a fresh code rather than leave two code columns.
            if (drawCode) columns[*codeAt].second = Value(nextItemGroupCode(parent));
            const SqlStatement insert = buildInsertStatement("item_groups", columns);
            return db_.execute(insert.sql, insert.args);
        });
    }
    context_.ledger.writeAudit(id ? "update" : "create", "item_groups", saved, name);
    return saved;
}

// Returns nullopt when nothing stood in the way and otherwise the reason, as text to show. A group
// with both subgroups and items is refused for its subgroups, which are checked first.
std::optional<std::string> ItemCatalogLookups::deleteItemGroup(std::int64_t id) {
    requireEditRight();
    // The checks and the delete in one transaction: an item filed under the group meanwhile cannot slip in.
    std::optional<std::string> refusal = db_.transaction([&]() -> std::optional<std::string> {
        if (queryInt(db_, "SELECT COUNT(*) FROM item_groups WHERE parent_id = ?", {id}) > 0)
            return std::string("لا يمكن الحذف: للمجموعة مجموعات فرعية");
        if (const std::int64_t n = queryInt(db_, "SELECT COUNT(*) FROM items WHERE group_id = ?", {id}); n > 0)
            return "لا يمكن الحذف: في المجموعة " + std::to_string(n) + " مادة";
        db_.execute("DELETE FROM item_groups WHERE id = ?", {id});
        return std::nullopt;
    });
    if (!refusal) context_.ledger.writeAudit("delete", "item_groups", id, "");
    return refusal;
}

// ---- units ----

Rows ItemCatalogLookups::listUnits() { return db_.query("SELECT * FROM units ORDER BY id"); }

std::vector<std::string> ItemCatalogLookups::listActiveUnitNames() {
    std::vector<std::string> names;
    for (const Row& row : db_.query("SELECT name FROM units WHERE is_active = 1 ORDER BY id")) names.push_back(row["name"].toText());
    return names;
}

// Units with a null or empty name_lat are left out, so a name missing from the map means there is
// no translation.
std::map<std::string, std::string> ItemCatalogLookups::loadUnitTranslations() {
    std::map<std::string, std::string> out;
    for (const Row& row : db_.query("SELECT name, name_lat FROM units WHERE COALESCE(name_lat, '') <> ''"))
        out[row["name"].toText()] = row["name_lat"].toText();
    return out;
}

std::int64_t ItemCatalogLookups::insertUnit(const std::string& name, const std::optional<std::string>& nameLat) {
    requireEditRight();
    const std::int64_t id = db_.execute("INSERT INTO units (name, name_lat) VALUES (?, ?)", {name, Value(nameLat)});
    context_.ledger.writeAudit("create", "units", id, name);
    return id;
}

void ItemCatalogLookups::updateUnit(std::int64_t id, const std::string& name, const std::optional<std::string>& nameLat) {
    requireEditRight();
    db_.execute("UPDATE units SET name = ?, name_lat = ? WHERE id = ?", {name, Value(nameLat), id});
    context_.ledger.writeAudit("update", "units", id, name);
}

// The row stays, and listUnits and loadUnitTranslations still return it; of the reads here, only
// listActiveUnitNames leaves out a deactivated unit.
void ItemCatalogLookups::setUnitActive(std::int64_t id, bool active) {
    requireEditRight();
    db_.execute("UPDATE units SET is_active = ? WHERE id = ?", {active ? 1 : 0, id});
    context_.ledger.writeAudit(active ? "activate" : "deactivate", "units", id, "");
}

// A unit that does not exist also returns nullopt, like a successful delete; deletedName tells the
// two apart, so the audit log gets an entry only when a unit was found and deleted.
std::optional<std::string> ItemCatalogLookups::deleteUnit(std::int64_t id) {
    requireEditRight();
    std::optional<std::string> deletedName;
    std::optional<std::string> refusal = db_.transaction([&]() -> std::optional<std::string> {
        // Items store the unit's name, not its id, so the name has to be read before its uses can
        // be counted.
        const auto name = queryScalar(db_, "SELECT name FROM units WHERE id = ?", {id});
        if (!name) return std::nullopt;
        // All six unit columns: an item that counts in this unit as its fourth to sixth unit still needs it.
        const Value n = *name;
        // The same name fills all six placeholders. An item that holds it in several columns is
        // still counted once, because the conditions are joined by OR on one row.
        const std::int64_t used = queryInt(db_,
                                           "SELECT COUNT(*) FROM items WHERE unit1 = ? OR unit2 = ? OR unit3 = ? "
                                           "OR unit4 = ? OR unit5 = ? OR unit6 = ?",
                                           Args(6, n));
        if (used > 0) return std::string(kUnitInUse) + std::to_string(used) + " مادة — أوقفها بدل حذفها";
        db_.execute("DELETE FROM units WHERE id = ?", {id});
        deletedName = n.toText();
        return std::nullopt;
    });
    if (deletedName) context_.ledger.writeAudit("delete", "units", id, *deletedName);
    return refusal;
}

}  // namespace tesvar
