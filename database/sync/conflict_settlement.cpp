/*
 * Settles one card of _sync_conflicts by keeping the server's side or applying the branch's, or
 * refuses with a sentence for the user. settleConflictIn loads the card, has settlingStatements
 * turn the choice into SQL, asks settlementRefusal whether other rows stand in the way, and runs
 * the statements in one transaction. The order of rows comes from rowDependencies through
 * dependencyDepth: inserts run parents first, deletes children first. Each of these statements
 * also tests that its card is still open, so a card's own status change has to come after its data
 * statements. Table and column names taken from a card are joined into the SQL as text and must
 * pass plainName before that, while values travel as bound arguments.
 */
#include "database/sync/conflict_settlement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/sql_json.h"
#include "database/schema/row_dependencies.h"

namespace tesvar {

namespace {

using OrderedJson = nlohmann::ordered_json;

// Its one placeholder is the card's id. The condition stands at the end of each statement that
// uses it, so the id must be the last argument bound. Once the card is closed the condition is
// false and the statement touches no row.
constexpr const char* kStillOpen = "EXISTS (SELECT 1 FROM _sync_conflicts WHERE id = ? AND status = 'open')";
// Given when the stored key is unreadable, not an object or empty; a key that exists but has an
// odd column name gets kUnknownNames instead.
constexpr const char* kNoKey = "تعذّر الحسم: لا مفتاح لهذا السجلّ";
constexpr const char* kUnknownNames = "تعذّر الحسم: البطاقة تسمّي جدولاً أو حقلاً لا يعرفه البرنامج";
constexpr const char* kNoSuchCard = "تعذّر الحسم: لا بطاقة بهذا الرقم على قاعدة المنشأة";

// SQL cannot bind a table or column name as an argument, so this test decides what may be joined
// into a statement: an ASCII letter or underscore, then ASCII letters, digits and underscores.
// "unit1" passes; "1unit", "a b", an empty name and a name in Arabic letters do not. The cast to
// unsigned char is needed because isalpha and isalnum are undefined for negative values, and the
// 0x80 test keeps a locale from admitting more letters.
bool plainName(std::string_view name) {
    if (name.empty()) return false;
    const auto first = static_cast<unsigned char>(name.front());
    if (!(std::isalpha(first) || first == '_') || first >= 0x80) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || !(std::isalnum(c) || c == '_')) return false;
    }
    return true;
}

// Goes by SQLite's own wording, looked for in both the message and the cause. A missing column
// counts the same as a missing table.
bool missingTable(const DbException& e) {
    const std::string words = e.message() + " " + e.cause().value_or("");
    return words.find("no such table") != std::string::npos || words.find("no such column") != std::string::npos;
}

// The card's value as the branch had it: decoded JSON, or the raw text when it is not JSON.
std::optional<OrderedJson> branchValue(const Row& conflict) {
    // A null column gives no value at all, which differs from the stored text null, which decodes
    // to a JSON null.
    const auto local = conflict.optionalText("local");
    if (!local) return std::nullopt;
    // With exceptions off, bad JSON comes back as a discarded value instead of a throw. The text
    // 12.5 becomes a number, while 0007 is not valid JSON and comes back as a string with its
    // zeros kept.
    OrderedJson v = OrderedJson::parse(*local, nullptr, false);
    if (v.is_discarded()) return OrderedJson(*local);
    return v;
}

// An act that is absent, null, malformed or not an object becomes an empty object, so the caller
// can search it without further checks. A discarded parse result is not an object either and takes
// the same way out.
OrderedJson actOf(const Row& conflict) {
    const Value* act = conflict.find("act");
    if (!act || act->isNull()) return OrderedJson::object();
    OrderedJson v = OrderedJson::parse(act->toText(), nullptr, false);
    return v.is_object() ? v : OrderedJson::object();
}

// How deep a table hangs in rowDependencies: a parent is made before the rows that hang on it and deleted
// after them. A ring of tables that point at each other is cut where it closes.
int dependencyDepth(std::string_view table) {
    // Worked out once, at the first call, and kept for the life of the process; the language makes
    // this first initialisation happen once even with several threads.
    static const std::map<std::string, int, std::less<>> depths = [] {
        std::map<std::string, std::vector<std::string>> parents;
        // A table that points at itself is left out, as it would otherwise count as its own parent
        // and sit one level too deep.
        for (const RowDependency& d : rowDependencies())
            if (d.child != d.parent) parents[std::string(d.child)].emplace_back(d.parent);
        std::map<std::string, int, std::less<>> out;
        std::set<std::string> onPath;
        // The depth is the longest way up: a table with no parent has 0, a document that hangs on
        // it 1, and a line of that document 2. With several parents the deepest one decides, so a
        // row comes after all of them.
        std::function<int(const std::string&)> depthOf = [&](const std::string& t) {
            if (const auto known = out.find(t); known != out.end()) return known->second;
            // The table is already being worked out further up the call chain, so the ring is cut
            // with 0, and nothing is stored because its real depth is not known yet. If A and B
            // point at each other and A is entered first, B gets 1 and A gets 2.
            if (!onPath.insert(t).second) return 0;
            int depth = 0;
            if (const auto it = parents.find(t); it != parents.end())
                for (const std::string& p : it->second) depth = std::max(depth, 1 + depthOf(p));
            // Taken off the path once done, so that the set holds just the tables between the
            // starting one and the current one.
            onPath.erase(t);
            out[t] = depth;
            return depth;
        };
        for (const auto& [t, list] : parents) depthOf(t);
        return out;
    }();
    const auto it = depths.find(table);
    // A table that takes no part in any dependency gets 0 and sorts with the topmost parents.
    return it == depths.end() ? 0 : it->second;
}

// One row a settlement touches: its table, its key and (to make it again) its columns.
struct SettledRow {
    std::string table;
    // An object of key columns and their values. For the card's own row it is empty when the
    // stored key cannot be read as an object, so users of it test it with plainKey or idOf first.
    OrderedJson pk;
    OrderedJson row;  // null for a row that is deleted
};

// The card's own row and the rows of its act, in the order they are made (parents first).
std::vector<SettledRow> settledRows(const Row& conflict, const std::optional<OrderedJson>& local) {
    std::vector<SettledRow> out;
    OrderedJson pk = OrderedJson::parse(conflict.text("pk"), nullptr, false);
    // The card's own row goes in first, before the sort, and carries columns only if the caller
    // passed a local value that is an object. A caller that wants to delete passes none.
    out.push_back({conflict.text("tbl"), pk.is_object() ? pk : OrderedJson::object(),
                   local && local->is_object() ? *local : OrderedJson(nullptr)});
    const OrderedJson act = actOf(conflict);
    if (const auto with = act.find("with"); with != act.end() && with->is_array())
        for (const OrderedJson& w : *with) {
            // An entry of the act needs a table name in "t" and an object in "pk"; one without
            // them is passed over and the rest still count. "row" is optional, and without it the
            // entry can be deleted but not made again.
            if (!w.is_object() || !w.contains("t") || !w["t"].is_string() || !w.contains("pk") || !w["pk"].is_object()) continue;
            out.push_back({w["t"].get<std::string>(), w["pk"], w.contains("row") && w["row"].is_object() ? w["row"] : OrderedJson(nullptr)});
        }
    // The sort must be stable: rows of equal depth keep the order they were listed in, with the
    // card's own row ahead of the act's rows at its depth. For deletes the caller walks the result
    // backwards.
    std::stable_sort(out.begin(), out.end(),
                     [](const SettledRow& a, const SettledRow& b) { return dependencyDepth(a.table) < dependencyDepth(b.table); });
    return out;
}

// An empty object fails as well, because keyConditions would make an empty condition of it. Only
// the names are tested, since the values are bound.
bool plainKey(const OrderedJson& pk) {
    if (!pk.is_object() || pk.empty()) return false;
    for (auto it = pk.begin(); it != pk.end(); ++it)
        if (!plainName(it.key())) return false;
    return true;
}

// "k1 = ? AND k2 = ?" with its arguments.
std::string keyConditions(const OrderedJson& pk, Args& args) {
    // Appends to args and never clears it, so the caller must have put in the arguments of earlier
    // placeholders already and adds those of later ones afterwards. The names are joined
    // unchecked: the key has to pass plainKey first.
    std::string out;
    for (auto it = pk.begin(); it != pk.end(); ++it) {
        if (!out.empty()) out += " AND ";
        out += it.key() + " = ?";
        args.push_back(valueFromJson(it.value()));
    }
    return out;
}

// Accepts a whole number under "id" and nothing else: the text "12" and the fraction 12.0 both
// give no id. Rows keyed by other columns therefore have none, and the checks that follow ids skip
// them.
std::optional<std::int64_t> idOf(const OrderedJson& obj) {
    if (!obj.is_object()) return std::nullopt;
    const auto it = obj.find("id");
    if (it == obj.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

// The ordered object keeps the columns in the order of the query, so its dumped text lists them as
// the table does.
OrderedJson rowJson(const Row& r) {
    OrderedJson out = OrderedJson::object();
    for (std::size_t i = 0; i < r.size(); ++i) out[r.columns()[i]] = valueToJson(r[i]);
    return out;
}

// Whole numbers are compared exactly, since as doubles two different ones above 2^53 could look
// equal. If either is a fraction a difference up to 1e-9 is ignored, so 5 equals 5.0, and 0.1 +
// 0.2 equals 0.3. A number never equals a text: 5 and "5" count as different.
bool sameValue(const OrderedJson& a, const OrderedJson& b) {
    if (a.is_number() && b.is_number()) {
        if (a.is_number_integer() && b.is_number_integer()) return a.get<std::int64_t>() == b.get<std::int64_t>();
        return std::fabs(a.get<double>() - b.get<double>()) <= 1e-9;
    }
    return a == b;
}

// A quoted name inside a sentence: «…».
std::string inQuotes(const std::string& words) { return "«" + words + "»"; }

// The words a row is known by: its table's label and its name or number, and the device that made it; a
// line with none by the document it is a line of ("فاتورة «0007-1» من الجهاز «…»").
std::string rowInWords(DataGateway& db, std::string_view table, const Row& row, int depth = 0) {
    // A column the table does not have and a null one both read as empty text, which lets the same
    // list of columns serve every table.
    auto textOf = [&](std::string_view column) -> std::string {
        const Value* v = row.find(column);
        return v && !v->isNull() ? v->toText() : std::string();
    };
    std::string out = settlementTableLabel(table);
    std::string words;
    // The order is a ranking: the first column that holds text wins, so a document number is
    // preferred to a name and a name to a code.
    for (const char* column : {"doc_no", "name", "full_name", "conf_no", "room_no", "order_no", "lease_no", "code"}) {
        words = textOf(column);
        if (!words.empty()) break;
    }
    if (!words.empty()) {
        out += " " + inQuotes(words);
    } else if (depth == 0) {
        // Climbs at most one level, because the nested call has depth 1 and does not come here
        // again. This also keeps a ring of tables from recursing without end.
        for (const RowDependency& d : rowDependencies()) {
            if (d.child != table || !d.lineOfParent) continue;
            const Value* parent = row.find(d.column);
            // Zero stands for "no parent" here, as it does in goneParent.
            if (!parent || !parent->isInt() || parent->intValue() == 0) continue;
            // A lookup that fails is ignored and the next dependency is tried: the worst outcome
            // is a sentence that names just the table, not a settlement that stops over its
            // wording.
            try {
                const Rows found = db.query("SELECT * FROM " + std::string(d.parent) + " WHERE id = ?", {*parent});
                // The parent's words replace those of the line completely, its label and device
                // included.
                if (!found.empty()) return rowInWords(db, d.parent, found.front(), depth + 1);
            } catch (const DbException&) {
            }
        }
    }
    const std::string device = textOf("device");
    if (!device.empty()) out += " من الجهاز " + inQuotes(device);
    return out;
}

// A row's count over a table this file does not hold (a module not set up here) finds nothing.
Rows rowsOrNone(DataGateway& db, const std::string& sql, const Args& args) {
    try {
        return db.query(sql, args);
    } catch (const DbException& e) {
        // Other failures must go up: taken for "no rows", they would let a delete go ahead over
        // rows that still hang on the record.
        if (!missingTable(e)) throw;
        return {};
    }
}

// The first row, not of the settlement's own, that hangs on a record the settlement deletes.
std::optional<std::string> rowThatNeeds(DataGateway& db, const std::vector<SettledRow>& rows) {
    for (const SettledRow& r : rows) {
        const auto id = idOf(r.pk);
        // Dependencies are matched against the parent's id, so a row without a whole-number id is
        // not checked.
        if (!id || !plainName(r.table)) continue;
        for (const RowDependency& d : rowDependencies()) {
            if (d.parent != r.table) continue;
            const std::string child(d.child), column(d.column);
            // The id comes first because it fills the first placeholder; the keys of the excluded
            // rows are appended behind it in the order their conditions are added.
            Args args{*id};
            std::string sql = "SELECT * FROM " + child + " WHERE " + column + " = ?";
            for (const SettledRow& own : rows)
                if (own.table == child && plainKey(own.pk)) sql += " AND NOT (" + keyConditions(own.pk, args) + ")";
            const Rows found = rowsOrNone(db, sql + " LIMIT 1", args);
            if (!found.empty()) return rowInWords(db, child, found.front());
        }
    }
    return std::nullopt;
}

// The first record a restored row hangs on that is not here and does not come back with it.
std::optional<std::string> goneParent(DataGateway& db, const std::vector<SettledRow>& rows) {
    for (const SettledRow& r : rows) {
        if (!r.row.is_object()) continue;
        for (const RowDependency& d : rowDependencies()) {
            if (d.child != r.table) continue;
            const auto v = r.row.find(std::string(d.column));
            // A column that is absent, not a whole number or 0 links to nothing and needs no
            // parent.
            if (v == r.row.end() || !v->is_number_integer() || v->get<std::int64_t>() == 0) continue;
            const std::int64_t parentId = v->get<std::int64_t>();
            bool comesBack = false;
            // The parent may come back in this same settlement, in which case it need not exist
            // yet. A listed row without columns to restore has null here, idOf gives nothing for
            // it, and it does not count as coming back.
            for (const SettledRow& other : rows) comesBack |= other.table == d.parent && idOf(other.row) == parentId;
            if (comesBack) continue;
            try {
                if (queryInt(db, "SELECT COUNT(*) FROM " + std::string(d.parent) + " WHERE id = ?", {parentId}) == 0)
                    return settlementTableLabel(d.parent);
            } catch (const DbException& e) {
                // A parent table that is not in this database is not treated as a deleted parent;
                // any other failure is passed on.
                if (!missingTable(e)) throw;
            }
        }
    }
    return std::nullopt;
}

// The argument is the wording from rowInWords, already labelled and quoted, so it is joined in as
// it stands.
std::string deleteRefusal(const std::string& needs) {
    return "لا يُحذف: عليه الآن " + needs + " — بقي كما على الخادم. اختر «أبقِه»، أو احذف ذلك أوّلاً ثمّ احسم";
}

// The restored row names no gone record in words: the card already names the record by the device's row.
constexpr const char* kRestoreWithoutParent =
    "لا يُعاد كما في الفرع: السجلّ الذي يتبعه حُذف على الخادم — يبقى محذوفاً، وأدخله من جديد إن لزم";

// Characters U+0600 to U+06FF are two bytes in UTF-8, the first of them D8 to DB and the second a
// continuation byte; alef, U+0627, is D8 A7. Arabic digits and punctuation of that block count
// too. The bound i + 1 keeps the look at the second byte inside the text, also when it is empty.
bool hasArabicLetter(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xD8 && lead <= 0xDB && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) return true;
    }
    return false;
}

// A rule of the file refused a statement: its own sentence when it has one (a trigger's), else the rule's
// kind in words. The statement's text and values never reach the sentence.
std::string ruleWords(const DbException& e, const std::string& sql) {
    std::string cause = e.cause().value_or("");
    // The cause can carry the statement behind a dash. Everything from that dash on is cut before
    // the cause is considered as a sentence for the user.
    if (const auto at = cause.find(" — " + sql); at != std::string::npos) cause.erase(at);
    for (const std::string& words : {e.message(), cause}) {
        // The message is tried before the cause. Words without Arabic are SQLite's own and not fit
        // to show, and Arabic ones that open with «فشل» ("failed") are passed over too.
        if (!hasArabicLetter(words) || words.rfind("فشل", 0) == 0) continue;
        return words;
    }
    // Looks in the cause alone. "UNIQUE constraint failed: items.code", for example, becomes the
    // sentence that a record with the same value exists on the server.
    const auto has = [&](std::string_view w) { return cause.find(w) != std::string::npos; };
    if (has("UNIQUE constraint failed") || has("PRIMARY KEY constraint failed")) return "سجلٌّ بالقيمة نفسها موجودٌ على الخادم";
    if (has("NOT NULL constraint failed")) return "ينقصه حقلٌ مطلوب";
    // Catches what the tests above did not name, such as a CHECK or FOREIGN KEY failure.
    return "يخالف قواعد قاعدة المنشأة";
}

// Thrown to leave settlingStatements or the transaction body at once, and caught in
// settleConflictIn, which turns it into a refused verdict. It is not a DbException, so the handler
// around each statement does not catch it.
struct Refusal {
    std::string sentence;
};

// The statements that settle one card (its status change last).
std::vector<SqlStatement> settlingStatements(const Row& conflict, bool branchSide, const std::string& by, const std::string& at) {
    const std::string table = conflict.text("tbl");
    const std::string kind = conflict.text("kind");
    const Value id = conflict["id"];
    std::vector<SqlStatement> statements;
    // With the server's side chosen nothing in the data changes, and the card's status change is
    // the only statement.
    if (branchSide) {
        if (!plainName(table)) throw Refusal{kUnknownNames};
        const OrderedJson pk = OrderedJson::parse(conflict.text("pk"), nullptr, false);
        // Without a key the statement would touch every row of the table.
        if ((kind == "both" || kind == "deleted_here") && !plainKey(pk))
            throw Refusal{!pk.is_object() || pk.empty() ? kNoKey : kUnknownNames};
        const auto local = branchValue(conflict);
        if (kind == "both") {
            const std::string col = conflict.text("col");
            if (!plainName(col)) throw Refusal{kUnknownNames};
            // Arguments go in the order of the placeholders: new value, key, card id. For key
            // {"id": 7} and column price the statement is UPDATE items SET price = ? WHERE id = ?
            // AND EXISTS (...), with the value, 7 and the card's id.
            Args args{local ? valueFromJson(*local) : Value()};
            const std::string where = keyConditions(pk, args);
            args.push_back(id);
            statements.push_back({"UPDATE " + table + " SET " + col + " = ? WHERE " + where + " AND " + kStillOpen, args});
        } else if (kind == "deleted_here") {
            // The record and the rows of its act go together, the rows that hang on another first.
            const std::vector<SettledRow> rows = settledRows(conflict, std::nullopt);
            // settledRows lists parents first, so walking it from the end deletes the rows that
            // hang on others before those others.
            for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
                // For the card's own row both tests have already passed above; here they drop rows
                // of the act with an odd name or an empty key, without refusing the whole card.
                if (!plainName(r->table) || !plainKey(r->pk)) continue;
                Args args;
                const std::string where = keyConditions(r->pk, args);
                args.push_back(id);
                statements.push_back({"DELETE FROM " + r->table + " WHERE " + where + " AND " + kStillOpen, args});
            }
        } else if (kind == "deleted_there" && local && local->is_object()) {
            // The record comes back with the rows of its act, each parent before the rows that hang on it.
            for (const SettledRow& r : settledRows(conflict, local)) {
                // A row of the act that brought no columns cannot be made again and is passed
                // over.
                if (!plainName(r.table) || !r.row.is_object()) continue;
                std::string names, marks;
                Args args;
                for (auto it = r.row.begin(); it != r.row.end(); ++it) {
                    // A column with an odd name is left out of the insert while the rest of the
                    // row is still restored.
                    if (!plainName(it.key())) continue;
                    names += (names.empty() ? "" : ", ") + it.key();
                    marks += marks.empty() ? "?" : ", ?";
                    args.push_back(valueFromJson(it.value()));
                }
                if (names.empty()) continue;
                args.push_back(id);
                // VALUES takes no WHERE, so the row is inserted from a SELECT of its placeholders,
                // as in INSERT INTO items (id, name) SELECT ?, ? WHERE EXISTS (...). With the card
                // closed the SELECT gives no row and nothing is inserted. A key that is already
                // taken is not overwritten but fails as a broken constraint.
                statements.push_back({"INSERT INTO " + r.table + " (" + names + ") SELECT " + marks + " WHERE " + kStillOpen, args});
            }
        }
    }
    // Stays last because it makes kStillOpen false for this card, and data statements placed after
    // it would match nothing. A card of another kind, or a deleted_there card whose row is not an
    // object, gets this statement alone.
    statements.push_back({"UPDATE _sync_conflicts SET status = 'resolved', resolved_by = ?, resolved_at = ? WHERE id = ? AND status = 'open'",
                          {by, at, id}});
    return statements;
}

// The card's record as it stands now, when it differs from what the card showed: the columns that differ.
std::vector<std::string> changedSinceShown(const OrderedJson& now, const std::optional<std::string>& shownText) {
    // An empty result means "nothing to warn about": the same comes back when nothing was shown,
    // when the shown text is not a JSON object and when the rows agree. Shown with price 10 and
    // now at 12, a record gives just "price".
    std::vector<std::string> changed;
    if (!shownText) return changed;
    const OrderedJson shown = OrderedJson::parse(*shownText, nullptr, false);
    if (!shown.is_object()) return changed;
    // What the card showed of another row (the act's edited price under its item's card) says nothing of
    // this one; a column it did not show (one an upgrade added since) is not compared.
    const auto shownId = shown.find("id");
    const auto nowId = now.find("id");
    // A table without an id column skips this test and goes straight to comparing its columns.
    if (nowId != now.end() && (shownId == shown.end() || !sameValue(*shownId, *nowId))) return changed;
    for (auto it = now.begin(); it != now.end(); ++it) {
        const auto was = shown.find(it.key());
        if (was != shown.end() && !sameValue(*was, it.value())) changed.push_back(it.key());
    }
    return changed;
}

}  // namespace

// Looks the table up in a map built at the first call; a table that is not listed is shown under
// its database name, so a missing entry affects the wording and nothing else. The transparent
// comparator std::less<> allows the search by string_view without making a string first.
std::string settlementTableLabel(std::string_view table) {
    static const std::map<std::string, std::string, std::less<>> labels = {
        {"accounts", "حساب"}, {"addon_groups", "مجموعة إضافات"}, {"addon_links", "ربط إضافات"}, {"addons", "إضافة صنف"},
        {"admissions", "تنويم"}, {"appointments", "موعد"}, {"asset_depr", "إهلاك أصل"}, {"assets", "أصل ثابت"},
        {"bed_moves", "نقل سرير"}, {"beds", "سرير"}, {"bnpl_payments", "دفعة تقسيط"}, {"bnpl_refunds", "استرداد تقسيط"},
        {"bom_lines", "سطر قائمة مواد"}, {"boms", "قائمة مواد"}, {"branches", "فرع"}, {"claim_attachments", "مرفق مطالبة"},
        {"claim_diagnoses", "تشخيص مطالبة"}, {"claim_items", "بند مطالبة"}, {"claims", "مطالبة تأمين"},
        {"clinic_bill_lines", "سطر فاتورة عيادة"}, {"clinic_bills", "فاتورة عيادة"}, {"clinics", "عيادة"},
        {"cost_centers", "مركز تكلفة"}, {"cost_layer_uses", "استهلاك طبقة تكلفة"}, {"cost_layers", "طبقة تكلفة"},
        {"crm_activities", "نشاط علاقات عملاء"}, {"crm_campaign_recipients", "مستلم حملة"},
        {"crm_campaigns", "حملة تسويقية"}, {"crm_complaints", "شكوى"}, {"crm_feedback", "تقييم زيارة"},
        {"crm_loyalty", "نقاط ولاء"}, {"crm_recall_rules", "قاعدة استدعاء"}, {"crm_segments", "شريحة عملاء"},
        {"crm_sources", "مصدر عملاء"}, {"crm_tasks", "مهمة متابعة"}, {"crm_templates", "قالب رسالة"}, {"currencies", "عملة"},
        {"currency_rates", "سعر صرف"}, {"doc_cost_centers", "توزيع مراكز التكلفة"}, {"doctor_leaves", "إجازة طبيب"},
        {"doctor_schedules", "جدول طبيب"}, {"doctors", "طبيب"}, {"drug_codes", "رمز دواء"},
        {"eligibility_checks", "تحقق أهلية"}, {"er_visits", "زيارة طوارئ"}, {"ext_prescriptions", "وصفة خارجية"},
        {"held_order_lines", "سطر طلب معلّق"}, {"held_orders", "طلب معلّق"}, {"hr_adjust", "تعديل راتب"},
        {"hr_attendance", "سجل حضور"}, {"hr_company_docs", "وثيقة منشأة"}, {"hr_contacts", "جهة اتصال موظف"},
        {"hr_contracts", "عقد عمل"}, {"hr_custody", "عهدة"}, {"hr_departments", "إدارة"}, {"hr_dependents", "مرافق موظف"},
        {"hr_devices", "جهاز بصمة"}, {"hr_documents", "وثيقة موظف"}, {"hr_emp_pay", "بند راتب موظف"},
        {"hr_emp_schedule", "جدول دوام موظف"}, {"hr_employees", "موظف"}, {"hr_grades", "درجة وظيفية"}, {"hr_jobs", "وظيفة"},
        {"hr_leave_adjust", "تعديل رصيد إجازة"}, {"hr_leave_types", "نوع إجازة"}, {"hr_leaves", "إجازة"},
        {"hr_loan_plan", "قسط سلفة"}, {"hr_loans", "سلفة"}, {"hr_pay_items", "بند رواتب"}, {"hr_perf_cycles", "دورة تقييم"},
        {"hr_perf_goals", "هدف أداء"}, {"hr_perf_reviews", "تقييم أداء"}, {"hr_probation_reviews", "تقييم فترة تجربة"},
        {"hr_provisions", "مخصص نهاية خدمة"}, {"hr_punches", "بصمة"}, {"hr_roster", "مناوبة"},
        {"hr_run_emps", "موظف في مسير"}, {"hr_run_lines", "سطر مسير رواتب"}, {"hr_runs", "مسير رواتب"},
        {"hr_schedule_days", "يوم جدول دوام"}, {"hr_schedules", "جدول دوام"}, {"hr_settlements", "مخالصة"},
        {"hr_shifts", "فترة دوام"}, {"hr_task_steps", "خطوة مهمة"}, {"hr_tasks", "مهمة موظف"}, {"htl_changes", "تغيير حجز"},
        {"htl_fixed_charges", "رسم ثابت"}, {"htl_folio_lines", "سطر حساب نزيل"}, {"htl_folios", "حساب نزيل"},
        {"htl_gov_queue", "إبلاغ نزلاء"}, {"htl_group_blocks", "حجز غرف مجموعة"}, {"htl_groups", "مجموعة نزلاء"},
        {"htl_guests", "نزيل"}, {"htl_hk_tasks", "مهمة تنظيف"}, {"htl_lost_found", "مفقودات"}, {"htl_notes", "ملاحظة نزيل"},
        {"htl_rate_plans", "خطة أسعار"}, {"htl_rate_prices", "سعر غرفة"}, {"htl_res_guests", "نزيل في حجز"},
        {"htl_reservations", "حجز فندقي"}, {"htl_room_moves", "نقل غرفة"}, {"htl_room_types", "نوع غرفة"},
        {"htl_rooms", "غرفة"}, {"htl_routing", "توجيه رسوم"}, {"htl_seasons", "موسم"}, {"htl_staff", "عامل تنظيف"},
        {"htl_trx_codes", "رمز حركة فندقية"}, {"install_plans", "خطة تقسيط"}, {"installments", "قسط"},
        {"insurance_policies", "وثيقة تأمين"}, {"invoice_collections", "تحصيل فاتورة"}, {"invoice_lines", "سطر فاتورة"},
        {"invoice_payments", "دفعة فاتورة"}, {"invoice_vat_groups", "ضريبة فاتورة بنسبتها"}, {"invoices", "فاتورة"}, {"item_groups", "مجموعة أصناف"},
        {"item_prices", "سعر الصنف"}, {"item_serials", "رقم تسلسلي"}, {"item_unit_costs", "تكلفة وحدة الصنف"},
        {"item_unit_prices", "سعر وحدة الصنف"}, {"items", "صنف"}, {"journal_lines", "سطر قيد"}, {"journals", "قيد"},
        {"lab_result_history", "تعديل نتيجة مختبر"}, {"lab_results", "نتيجة مختبر"}, {"lab_samples", "عينة مختبر"},
        {"lab_tests", "فحص مختبر"}, {"leads", "عميل محتمل"}, {"med_admin", "إعطاء دواء"}, {"med_orders", "أمر دوائي"},
        {"medical_docs", "تقرير طبي"}, {"ntmp_docs", "مستند منصة السياحة"}, {"ntmp_facilities", "منشأة منصة السياحة"},
        {"ntmp_map", "ربط منصة السياحة"}, {"nursing_notes", "ملاحظة تمريض"}, {"partners", "عميل/مورد"},
        {"patient_coverages", "تغطية تأمينية"}, {"patient_docs", "وثيقة مريض"}, {"patients", "مريض"},
        {"payer_prices", "سعر جهة دافعة"}, {"payers", "جهة دافعة"}, {"payment_links", "رابط دفع"},
        {"payment_recon_lines", "سطر تسوية دفعة"}, {"payment_reconciliations", "تسوية دفعة تأمين"},
        {"payment_term_tiers", "شريحة شرط دفع"}, {"payment_terms", "شرط دفع"}, {"pharmacy_dispense_lines", "سطر صرف دواء"},
        {"pharmacy_dispenses", "صرف دواء"}, {"physio_plans", "خطة علاج طبيعي"}, {"physio_sessions", "جلسة علاج طبيعي"},
        {"policy_classes", "فئة وثيقة تأمين"}, {"portal_requests", "طلب من البوابة"}, {"pos_card_charges", "دفعة بطاقة"},
        {"pos_cart_commits", "بيع من نقطة البيع"}, {"pos_shifts", "وردية"}, {"prescription_lines", "سطر وصفة"},
        {"prescriptions", "وصفة طبية"}, {"prior_auth_items", "بند موافقة مسبقة"}, {"prior_auths", "موافقة مسبقة"},
        {"prod_orders", "أمر إنتاج"}, {"prop_assoc_charges", "رسم اتحاد ملاك"}, {"prop_buildings", "مبنى"},
        {"prop_leases", "عقد إيجار"}, {"prop_maint_plans", "خطة صيانة"}, {"prop_maint_requests", "طلب صيانة"},
        {"prop_meters", "عداد"}, {"prop_owner_payouts", "دفعة مالك"}, {"prop_owners", "مالك"},
        {"prop_payments", "دفعة إيجار"}, {"prop_rent_schedule", "قسط إيجار"}, {"prop_technicians", "فني صيانة"},
        {"prop_unit_owners", "حصة مالك في وحدة"}, {"prop_units", "وحدة عقارية"}, {"prop_utility_bills", "فاتورة خدمات"},
        {"queue_calls", "نداء دور"}, {"rad_images", "صورة أشعة"}, {"rad_reports", "تقرير أشعة"}, {"rasd_events", "حركة رصد"},
        {"report_templates", "قالب تقرير"}, {"rest_order_lines", "سطر طلب مطعم"}, {"rest_orders", "طلب مطعم"},
        {"rest_tables", "طاولة"}, {"role_perms", "صلاحية دور"}, {"roles", "دور مستخدمين"}, {"service_catalog", "خدمة"},
        {"stock", "رصيد مخزون"}, {"stock_moves", "حركة مخزون"}, {"stock_take_lines", "سطر جرد"}, {"stock_takes", "جرد"},
        {"surgeries", "عملية جراحية"}, {"tax_rates", "نسبة ضريبة"}, {"umr_agents", "وكيل عمرة"},
        {"umr_booking_pilgrims", "معتمر في حجز"}, {"umr_bookings", "حجز عمرة"}, {"umr_costs", "تكلفة رحلة"},
        {"umr_departures", "رحلة عمرة"}, {"umr_documents", "وثيقة معتمر"}, {"umr_journey", "مرحلة رحلة معتمر"},
        {"umr_packages", "باقة عمرة"}, {"umr_payments", "دفعة حجز عمرة"}, {"umr_pilgrims", "معتمر"},
        {"umr_requests", "طلب معتمر"}, {"umr_visa_log", "حالة تأشيرة"}, {"users", "مستخدم"},
        {"visit_diagnoses", "تشخيص زيارة"}, {"visit_orders", "طلب زيارة"}, {"visit_vitals", "علامات حيوية"},
        {"visits", "زيارة"}, {"wards", "جناح"}, {"warehouses", "مستودع"}, {"warranty_policies", "سياسة ضمان"},
        {"zatca_doc_versions", "نسخة فاتورة إلكترونية"}, {"zatca_docs", "فاتورة إلكترونية"},
        {"settings", "إعداد"}, {"item_barcodes", "باركود صنف"}, {"htl_audit_days", "تدقيق ليلي"}, {"units", "وحدة"},
        {"sequences", "ترقيم المستندات"}, {"employees", "موظف"},
    };
    const auto it = labels.find(table);
    return it == labels.end() ? std::string(table) : it->second;
}

// Works like the table labels: a column without an entry keeps its database name. Labels need not
// be unique, as name and full_name share one, so they cannot be turned back into column names.
std::string settlementColumnLabel(std::string_view column) {
    static const std::map<std::string, std::string, std::less<>> labels = {
        {"price", "السعر"},          {"credit_limit", "حدّ الائتمان"}, {"name", "الاسم"},       {"name_lat", "الاسم اللاتيني"},
        {"code", "الرمز"},           {"qty", "الكمية"},             {"phone", "الهاتف"},      {"mobile", "الجوال"},
        {"email", "البريد"},         {"address", "العنوان"},         {"notes", "ملاحظات"},     {"status", "الحالة"},
        {"tax_rate", "نسبة الضريبة"}, {"vat_no", "الرقم الضريبي"},   {"barcode1", "الباركود"}, {"unit1", "الوحدة"},
        {"avg_cost", "متوسط التكلفة"}, {"last_cost", "آخر تكلفة"},   {"is_active", "نشط"},     {"discount", "الخصم"},
        {"amount", "المبلغ"},         {"doc_date", "التاريخ"},       {"due_date", "تاريخ الاستحقاق"},
        {"group_id", "المجموعة"},     {"account_id", "الحساب"},      {"full_name", "الاسم"},
    };
    const auto it = labels.find(column);
    return it == labels.end() ? std::string(column) : it->second;
}

// Reads the database and writes nothing. Only the two deletion kinds can be refused here; a card
// of kind "both" changes one value of a row and gets no objection.
std::optional<std::string> settlementRefusal(DataGateway& db, const Row& conflict) {
    const std::string kind = conflict.text("kind");
    if (kind == "deleted_here") {
        // The card's own record is asked first: a sale is named before the journal line on its account.
        std::vector<SettledRow> rows = settledRows(conflict, std::nullopt);
        // Gives up the parents-first order, which matters for running statements but not for this
        // search; here the order decides which blocking row gets named.
        std::stable_partition(rows.begin(), rows.end(), [&](const SettledRow& r) { return r.table == conflict.text("tbl"); });
        if (const auto needs = rowThatNeeds(db, rows)) return deleteRefusal(*needs);
    } else if (kind == "deleted_there") {
        // goneParent returns the label of the missing parent, but only whether there is one is
        // used, since the sentence is fixed.
        if (goneParent(db, settledRows(conflict, branchValue(conflict)))) return std::string(kRestoreWithoutParent);
    }
    return std::nullopt;
}

// First come the card and its twins, then the statements, then the checks, and last the writes. A
// DbException from one of the reads is not caught here and reaches the caller.
SettleVerdict settleConflictIn(DataGateway& db, const SettleRequest& request) {
    using Kind = SettleVerdict::Kind;
    const Rows found = db.query("SELECT * FROM _sync_conflicts WHERE id = ?", {request.conflict});
    if (found.empty()) return {Kind::refused, kNoSuchCard};
    const Row& conflict = found.front();
    // A repeat is recognised by the same person and the same time as stored on the card, so a
    // caller that sends a request again must keep its original "at" value; a new one would be
    // answered as settled already.
    if (conflict.text("status") != "open") {
        // The same settlement sent again (its reply was lost) is the one that settled it.
        if (conflict.text("resolved_by") == request.by && conflict.text("resolved_at") == request.at) return {Kind::settled, {}};
        return {Kind::settledAlready, kSettledAlready};
    }
    // Twins are further cards settled the same way in the same transaction. The card itself and
    // twins that are missing or no longer open are left out without a refusal. If a twin is listed
    // twice, its second set of statements finds the card closed and matches nothing.
    std::vector<Row> twins;
    for (const std::int64_t twin : request.twins) {
        if (twin == request.conflict) continue;
        const Rows t = db.query("SELECT * FROM _sync_conflicts WHERE id = ? AND status = 'open'", {twin});
        if (!t.empty()) twins.push_back(t.front());
    }
    try {
        // Building the statements also checks the card's table and key names. It must stay ahead
        // of the SELECT further down, which joins these names without testing them again.
        std::vector<SqlStatement> statements = settlingStatements(conflict, request.branchSide, request.by, request.at);
        for (const Row& twin : twins) {
            std::vector<SqlStatement> more = settlingStatements(twin, request.branchSide, request.by, request.at);
            statements.insert(statements.end(), more.begin(), more.end());
        }
        const std::string kind = conflict.text("kind");
        if (request.branchSide) {
            // Asked before any write, so a refusal here leaves the database as it was.
            if (const auto why = settlementRefusal(db, conflict)) return {Kind::refused, *why};
            if (kind == "deleted_here") {
                // An edit of the record since the card showed it would go with the record unsaid: the card
                // is given the record as it is now and says so first.
                const OrderedJson pk = OrderedJson::parse(conflict.text("pk"), nullptr, false);
                Args args;
                const std::string where = keyConditions(pk, args);
                const Rows now = db.query("SELECT * FROM " + conflict.text("tbl") + " WHERE " + where, args);
                // If the record is already gone there is nothing to compare; the DELETE then
                // matches no row and the card is closed.
                if (!now.empty()) {
                    const OrderedJson current = rowJson(now.front());
                    const std::vector<std::string> changed =
                        changedSinceShown(current, request.seen ? request.seen : conflict.optionalText("server"));
                    if (!changed.empty()) {
                        std::string fields;
                        for (const std::string& c : changed) {
                            if (c == "id") continue;
                            const OrderedJson& v = current[c];
                            // A string is taken as it is because dump would add JSON quotes to it,
                            // a null is shown as a dash, and other values are dumped: a price now
                            // at 12.5 reads as its label followed by «12.5».
                            fields += (fields.empty() ? "" : "، ") + settlementColumnLabel(c) + " " +
                                      inQuotes(v.is_string() ? v.get<std::string>() : v.is_null() ? "—" : v.dump());
                        }
                        // The card now holds the current record, so a second request that brings
                        // no "seen" is compared with this version and goes through unless the
                        // record changes again. This write comes before the transaction below and
                        // belongs with the refusal: a caller that rolled back on a refused verdict
                        // would lose the renewed card.
                        db.execute("UPDATE _sync_conflicts SET server = ? WHERE id = ? AND status = 'open'", {current.dump(), request.conflict});
                        // This is the one refusal that sets the third field, and the one that has
                        // rewritten the card.
                        return {Kind::refused,
                                "لم يُحذف: عُدّل على الخادم بعد عرض البطاقة — " + fields +
                                    ". تعرض البطاقة الآن السجلّ كما هو؛ «احذفه» ثانيةً يحذفه مع هذا التعديل، و«أبقِه» يبقيه",
                                true};
                    }
                }
            }
        }
        // In a savepoint of its own: a statement a rule of the file refuses leaves nothing of the others.
        db.transaction([&] {
            for (const SqlStatement& st : statements) {
                try {
                    db.execute(st.sql, st.args);
                } catch (const DbException& e) {
                    // With no such table there is no row to delete, so the step counts as done. An
                    // UPDATE or INSERT that meets a missing table or column is refused instead, as
                    // its value would be lost.
                    if (missingTable(e) && st.sql.rfind("DELETE", 0) == 0) continue;  // a module not set up here
                    // Throwing out of the body is what undoes the statements that have already
                    // run, those of the twins included.
                    throw Refusal{"تعذّر الحسم: " + ruleWords(e, st.sql)};
                }
            }
        });
    } catch (const Refusal& r) {
        // Takes refusals from both places: names or keys rejected while the statements were built,
        // and a statement rejected while they ran.
        return {Kind::refused, r.sentence};
    }
    return {Kind::settled, {}};
}

}  // namespace tesvar
