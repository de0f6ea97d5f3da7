#include <fcntl.h>
#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "database/gateway/sql_json.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/conflict_settlement.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/row_dependencies.h"
#include "database/schema/schema_tables.h"
#include "database/schema/text_indexes.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/log/program_log.h"
#include "dataserver/server_impl.h"

namespace fs = std::filesystem;

// The feed every device pulls, the merge of a device's offline changes, and id blocks.

namespace tesvar::dataserver {

void DataServer::Impl::ensureFeed(Context& c, LocalDatabase& db, bool backfill) {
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
    const std::set<std::string> autoincrement = autoincrementTables(db);
    for (const std::string& t : tables) {
        const auto info = tableInfo(db, t);
        if (!info || !info->idKeyed) continue;
        if (!autoincrement.count(t)) serverIds.insert(lower(t));
    }
    std::lock_guard lock(c.state->mutex);
    c.state->triggerSignature = signature;
    // Read again: the triggers made above changed the schema.
    c.state->triggerSchemaVersion = queryInt(db, "PRAGMA schema_version");
    c.state->serverIdTables = std::move(serverIds);
}

std::string DataServer::Impl::pull(LocalDatabase& db, const Json& body) {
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

namespace {

// What the clerk reads of a change the merge could not take: SQLite's words never reach the list.
std::string mergeRefusalText(std::string_view why) {
    const auto has = [&](std::string_view word) { return why.find(word) != std::string_view::npos; };
    if (has("UNIQUE constraint failed") || has("PRIMARY KEY constraint failed"))
        return "سجلٌّ بالقيمة نفسها موجودٌ على الخادم فلم يُضَف هذا ثانيةً — راجعه وأدخله من جديد إن لزم";
    if (has("NOT NULL constraint failed")) return "ينقصه حقلٌ مطلوب فلم يقبله الخادم";
    if (has("unknown table") || has("unknown column")) return "جدولٌ أو حقلٌ لا يعرفه الخادم — حدّث البرنامج على الخادم";
    return "لم يقبله الخادم لأنّه يخالف قواعد قاعدة المنشأة";
}

// A column that holds the id of another row: a device's ids come from its own block, one per row across
// every table, so such a value names exactly one row the device made.
bool referenceColumn(const std::string& name) {
    return name.size() > 3 && name.compare(name.size() - 3, 3, "_id") == 0;
}

// A setting that only says when a background pull last ended (each device writes its own clock's moment
// after it pulled the same shared feed). Two devices that pulled apart hold two true moments of one fact,
// so the later of both stands and nobody is asked to choose. Settings a user decides stay field conflicts.
bool lastDoneAtSetting(const std::string& table, const Json& pk, const std::string& col) {
    if (table != "settings" || col != "v") return false;
    const auto key = pk.find("k");
    return key != pk.end() && key->is_string() && key->get<std::string>() == "leads.synced_at";
}

// Both moments as "yyyy-MM-ddTHH:mm:ss" local texts, with or without a fraction: they sort as texts.
bool isMomentText(const Json& v) {
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// The records a device row hangs on, as the device held them (its item, its account), for the card's words.
Json parentsOf(const Json& change) {
    const auto it = change.find("parents");
    if (it == change.end() || !it->is_array()) return Json::array();
    Json out = Json::array();
    for (const Json& p : *it)
        if (p.is_object() && p.contains("t") && p["t"].is_string() && p.contains("row") && p["row"].is_object()) out.push_back(p);
    return out;
}

// What a card keeps of its act: the other rows settled with it, and the records they hang on as the device
// held them; none when it has neither.
Json cardAct(const Json& with, const Json& parents) {
    if (with.empty() && parents.empty()) return Json(nullptr);
    Json out = Json::object();
    if (!with.empty()) out["with"] = with;
    if (!parents.empty()) out["parents"] = parents;
    return out;
}

// A row's key as text whatever the order its columns came in (a device lists them its own way).
std::string keyText(const Json& pk) {
    std::map<std::string, std::string> sorted;
    for (auto it = pk.begin(); it != pk.end(); ++it) sorted[it.key()] = it.value().is_number() ? valueFromJson(it.value()).toText() : it.value().dump();
    std::string out;
    for (const auto& [k, v] : sorted) out += k + "=" + v + "\n";
    return out;
}

// One changed row of an upload as the act grouping reads it.
struct ActRow {
    std::size_t change = 0;  // its place in the upload
    std::string table;
    Json pk;
    Json base;  // null when made offline
    bool deleted = false;
};

// The rows of an upload that belong together: rows joined by a dependency of rowDependencies, both deleted
// or both still there. Every deleted row of a table of the list is in an act, alone or not.
struct UploadActs {
    std::vector<ActRow> rows;
    std::map<std::size_t, std::size_t> actOf;               // change → act
    std::map<std::size_t, std::vector<std::size_t>> members;  // act → indexes of rows
    std::map<std::size_t, std::size_t> head;                 // act → index of the row a user acted on
};

UploadActs uploadActsOf(const Json& changes) {
    UploadActs out;
    std::set<std::string_view> listed;
    for (const RowDependency& d : rowDependencies()) {
        listed.insert(d.child);
        listed.insert(d.parent);
    }
    std::map<std::pair<std::string, std::int64_t>, std::size_t> byId;  // (table, id) → row
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Json& c = changes[i];
        if (!c.is_object() || !c.contains("t") || !c["t"].is_string() || !c.contains("pk") || !c["pk"].is_object()) continue;
        const std::string table = c["t"].get<std::string>();
        if (!listed.count(table)) continue;
        ActRow r;
        r.change = i;
        r.table = table;
        r.pk = c["pk"];
        r.base = c.contains("base") && c["base"].is_object() ? c["base"] : Json(nullptr);
        r.deleted = !(c.contains("row") && c["row"].is_object());
        if (r.deleted && r.base.is_null()) continue;
        if (const auto id = r.pk.find("id"); id != r.pk.end() && id->is_number_integer())
            byId[{table, id->get<std::int64_t>()}] = out.rows.size();
        out.rows.push_back(std::move(r));
    }
    std::vector<std::size_t> parent(out.rows.size());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
    const auto find = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::set<std::size_t> linked;
    std::vector<bool> dependent(out.rows.size(), false);  // another row of its act is what the user acted on
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        const ActRow& r = out.rows[i];
        const Json& c = changes[r.change];
        const Json& values = r.deleted ? r.base : c["row"];
        for (const RowDependency& d : rowDependencies()) {
            if (d.child != r.table) continue;
            const auto v = values.find(std::string(d.column));
            if (v == values.end() || !v->is_number_integer()) continue;
            const auto p = byId.find({std::string(d.parent), v->get<std::int64_t>()});
            if (p == byId.end() || p->second == i || out.rows[p->second].deleted != r.deleted) continue;
            parent[find(i)] = find(p->second);
            linked.insert(i);
            linked.insert(p->second);
            dependent[d.parentBelongsToChild ? p->second : i] = true;
        }
    }
    // A document's stock moves, cost layers and cost-centre rows name it by its kind and id: deleted with it,
    // they are its act's own (a purchase deleted whole, or held whole with its moves).
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        const ActRow& r = out.rows[i];
        if (!r.deleted || !r.base.is_object()) continue;
        const auto docId = r.base.find("doc_id");
        const auto docType = r.base.find("doc_type");
        if (docId == r.base.end() || !docId->is_number_integer() || docType == r.base.end() || !docType->is_string()) continue;
        const auto p = byId.find({"invoices", docId->get<std::int64_t>()});
        if (p == byId.end() || p->second == i || !out.rows[p->second].deleted) continue;
        const Json& document = out.rows[p->second].base;
        const auto kind = document.find("kind");
        if (docType->get<std::string>() != "invoice" && (kind == document.end() || *kind != *docType)) continue;
        parent[find(i)] = find(p->second);
        linked.insert(i);
        linked.insert(p->second);
        dependent[i] = true;
    }
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        if (!out.rows[i].deleted && !linked.count(i)) continue;
        const std::size_t act = find(i);
        out.actOf[out.rows[i].change] = act;
        out.members[act].push_back(i);
    }
    for (const auto& [act, members] : out.members) {
        std::size_t head = members.front();
        for (const std::size_t m : members)
            if (!dependent[m]) {
                head = m;
                break;
            }
        out.head[act] = head;
    }
    return out;
}

// A text index, its own tables and its list of rows to take in: this database's upkeep, never merged.
bool textIndexUpkeep(const std::string& table) {
    const auto cut = table.rfind('_');
    return isTextIndexTable(table) || (cut != std::string::npos && isTextIndexTable(table.substr(0, cut)));
}

// What the card of a held act says of the record it hangs on, in words: the device's name or number of it.
std::string goneRecordWords(const std::string& table, std::int64_t id, const Json& parents) {
    static const std::map<std::string, std::string> kinds = {
        {"partners", "العميل أو المورّد"}, {"items", "الصنف"},        {"invoices", "المستند"},  {"accounts", "الحساب"},
        {"hr_employees", "الموظف"},       {"hr_runs", "مسير الرواتب"}, {"journals", "القيد"},    {"warehouses", "المستودع"},
        {"users", "المستخدم"},            {"branches", "الفرع"},       {"cost_centers", "مركز التكلفة"}};
    const auto kind = kinds.find(table);
    std::string out = kind == kinds.end() ? "السجلّ" : kind->second;
    for (const Json& p : parents) {
        if (p.value("t", std::string()) != table) continue;
        const Json& row = p["row"];
        const auto pid = row.find("id");
        if (pid == row.end() || !pid->is_number_integer() || pid->get<std::int64_t>() != id) continue;
        for (const char* column : {"name", "full_name", "doc_no", "conf_no", "room_no", "code"})
            if (const auto v = row.find(column); v != row.end() && v->is_string() && !v->get<std::string>().empty())
                return out + " «" + v->get<std::string>() + "»";
    }
    return out;
}

// The rows an upload makes (or points elsewhere) that would hang on a record the server no longer holds:
// another device deleted it meanwhile. Each is held with the rest of its act and nothing else: the rows that
// need a held row through rowDependencies (a sale's lines, the cost-layer uses and stock moves that name it
// by kind, a collection against it), its own journal, and the document of a held line. A record or document
// that only shares another row with it (a new item it sells, the new customer of another sale, the shift it
// was rung up in) does not need it and is applied. An edit that points a row at such a record is held alone.
struct HeldActs {
    std::map<std::size_t, std::size_t> actOf;                  // change → act (its head: the row the user acted on)
    std::map<std::size_t, std::vector<std::size_t>> members;   // act → changes, in upload order
    std::map<std::size_t, std::vector<std::pair<std::string, std::int64_t>>> gone;  // act → the records gone here
};

// A row that names its document by kind and id (a stock move, a cost layer or its use, a cost-centre split):
// the invoice of the upload it names, when its kind is that document's.
std::optional<std::pair<std::string, std::int64_t>> documentNamed(const Json& row, const Json& changes,
                                                                   const std::map<std::pair<std::string, std::int64_t>, std::size_t>& rowById) {
    const auto docId = row.find("doc_id");
    const auto docType = row.find("doc_type");
    if (docId == row.end() || !docId->is_number_integer() || docType == row.end() || !docType->is_string()) return std::nullopt;
    const std::pair<std::string, std::int64_t> invoice{"invoices", docId->get<std::int64_t>()};
    const auto p = rowById.find(invoice);
    if (p == rowById.end()) return std::nullopt;
    const Json& document = changes[p->second]["row"];
    const auto kind = document.find("kind");
    if (docType->get<std::string>() != "invoice" && (kind == document.end() || *kind != *docType)) return std::nullopt;
    return invoice;
}

HeldActs heldActsOf(DataGateway& t, const Json& changes) {
    HeldActs out;
    auto idOf = [](const Json& row) -> std::optional<std::int64_t> {
        const auto id = row.find("id");
        if (id == row.end() || !id->is_number_integer()) return std::nullopt;
        return id->get<std::int64_t>();
    };
    auto rowOf = [&](std::size_t i) -> const Json* {
        const Json& c = changes[i];
        if (!c.is_object() || !c.contains("t") || !c["t"].is_string() || !c.contains("row") || !c["row"].is_object()) return nullptr;
        if (textIndexUpkeep(c["t"].get<std::string>())) return nullptr;
        return &c["row"];
    };
    auto madeOffline = [&](std::size_t i) { return !(changes[i].contains("base") && changes[i]["base"].is_object()); };
    std::multimap<std::string_view, const RowDependency*> dependenciesOf;  // child table → its columns
    for (const RowDependency& d : rowDependencies()) dependenciesOf.emplace(d.child, &d);
    std::map<std::pair<std::string, std::int64_t>, std::size_t> rowById;  // (table, id) → the change that leaves it there
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (const Json* row = rowOf(i))
            if (const auto id = idOf(*row)) rowById[{changes[i]["t"].get<std::string>(), *id}] = i;
    std::vector<std::size_t> parent(changes.size());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
    const auto find = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    // Whether the server holds the record, read once per record; a table it lacks holds back nothing.
    std::map<std::pair<std::string, std::int64_t>, bool> holds;
    std::map<std::string, bool> keyedById;
    auto serverHolds = [&](const std::string& table, std::int64_t id) {
        const auto known = holds.find({table, id});
        if (known != holds.end()) return known->second;
        auto keyed = keyedById.find(table);
        if (keyed == keyedById.end())
            keyed = keyedById.emplace(table, queryInt(t, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = 'id'", {table}) > 0).first;
        // The table's name is one of the list's, never outside text.
        const bool there = !keyed->second || !t.query("SELECT 1 FROM " + quoteIdent(table) + " WHERE id = ?", {id}).empty();
        holds[{table, id}] = there;
        return there;
    };
    auto parentThere = [&](const std::string& table, std::int64_t id) {
        const auto p = rowById.find({table, id});
        if (p != rowById.end() && madeOffline(p->second)) return true;  // made with it
        return serverHolds(table, id);
    };
    // The records each row would hang on that are gone here; rows that hang on one such record are held as
    // one (an item's new balance with the purchase of it).
    std::map<std::size_t, std::vector<std::pair<std::string, std::int64_t>>> goneOf;
    std::map<std::pair<std::string, std::int64_t>, std::size_t> firstOnGone;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Json* row = rowOf(i);
        if (!row) continue;
        const std::string table = changes[i]["t"].get<std::string>();
        const Json& base = changes[i].contains("base") ? changes[i]["base"] : Json(nullptr);
        const auto [from, to] = dependenciesOf.equal_range(table);
        for (auto e = from; e != to; ++e) {
            const RowDependency& d = *e->second;
            const auto v = row->find(std::string(d.column));
            if (v == row->end() || !v->is_number_integer() || v->get<std::int64_t>() == 0) continue;
            // An edit is held only for a reference it changed: what it pointed at before stands or was the
            // delete's to hold.
            if (base.is_object()) {
                const auto was = base.find(std::string(d.column));
                if (was != base.end() && jsonValuesEqual(*was, *v)) continue;
            }
            const std::pair<std::string, std::int64_t> record{std::string(d.parent), v->get<std::int64_t>()};
            if (parentThere(record.first, record.second)) continue;
            goneOf[i].push_back(record);
            const auto first = firstOnGone.emplace(record, i).first->second;
            parent[find(i)] = find(first);
        }
    }
    if (goneOf.empty()) return out;
    // An edit that still points at such a record (a balance of the deleted item the device moved) goes with
    // the act held on it: applied alone, it would stand where its record does not.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Json* row = rowOf(i);
        if (!row || madeOffline(i) || goneOf.count(i)) continue;
        const std::string table = changes[i]["t"].get<std::string>();
        // The device's edit of the gone record itself (the item's cost a purchase moved) goes with it too.
        if (const auto id = idOf(*row))
            if (const auto first = firstOnGone.find({table, *id}); first != firstOnGone.end()) parent[find(i)] = find(first->second);
        const auto [from, to] = dependenciesOf.equal_range(table);
        for (auto e = from; e != to; ++e) {
            const RowDependency& d = *e->second;
            const auto v = row->find(std::string(d.column));
            if (v == row->end() || !v->is_number_integer()) continue;
            const auto first = firstOnGone.find({std::string(d.parent), v->get<std::int64_t>()});
            if (first != firstOnGone.end()) parent[find(i)] = find(first->second);
        }
    }
    // The edges of the upload a held row passes its hold along. `needs`: the rows that point at a row (they
    // cannot stand without it). `takes`: the rows made in the same save that go with a held one whatever
    // else points at them (a document's own journal, the document of a held line, and a document with the
    // moves and layers that name it by kind, both ways).
    std::map<std::size_t, std::vector<std::size_t>> needs, takes;
    std::vector<std::pair<std::size_t, std::size_t>> under;  // (row, the row of its act it is a part of)
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Json* row = rowOf(i);
        if (!row) continue;
        const std::string table = changes[i]["t"].get<std::string>();
        const Json& base = madeOffline(i) ? Json(nullptr) : changes[i]["base"];
        const auto [from, to] = dependenciesOf.equal_range(table);
        for (auto e = from; e != to; ++e) {
            const RowDependency& d = *e->second;
            const auto v = row->find(std::string(d.column));
            if (v == row->end() || !v->is_number_integer() || v->get<std::int64_t>() == 0) continue;
            const auto p = rowById.find({std::string(d.parent), v->get<std::int64_t>()});
            if (p == rowById.end() || p->second == i || !madeOffline(p->second)) continue;
            // An edit needs a row made here only where it points at it now and did not before.
            if (base.is_object())
                if (const auto was = base.find(std::string(d.column)); was != base.end() && jsonValuesEqual(*was, *v)) continue;
            needs[p->second].push_back(i);
            if (madeOffline(i) && (d.parentBelongsToChild || d.lineOfParent)) takes[i].push_back(p->second);
            under.emplace_back(d.parentBelongsToChild ? p->second : i, d.parentBelongsToChild ? i : p->second);
        }
        if (!madeOffline(i)) continue;
        if (const auto document = documentNamed(*row, changes, rowById)) {
            const std::size_t d = rowById.at(*document);
            if (d == i || !madeOffline(d)) continue;
            takes[i].push_back(d);
            takes[d].push_back(i);
            under.emplace_back(i, d);
        }
    }
    std::vector<bool> held(changes.size(), false);
    std::vector<std::size_t> pending;
    std::set<std::size_t> heldRoots;
    for (const auto& [i, records] : goneOf) heldRoots.insert(find(i));
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (rowOf(i) && heldRoots.count(find(i))) {
            held[i] = true;
            pending.push_back(i);
        }
    while (!pending.empty()) {
        const std::size_t i = pending.back();
        pending.pop_back();
        for (const auto* edges : {&needs, &takes}) {
            const auto it = edges->find(i);
            if (it == edges->end()) continue;
            for (const std::size_t j : it->second) {
                parent[find(j)] = find(i);
                if (held[j]) continue;
                held[j] = true;
                pending.push_back(j);
            }
        }
    }
    // Each act under the row the user acted on (the sale, not its journal or its lines), in upload order.
    std::vector<bool> dependent(changes.size(), false);  // another row of its act is what the user acted on
    for (const auto& [part, whole] : under)
        if (held[part] && held[whole] && find(part) == find(whole)) dependent[part] = true;
    std::map<std::size_t, std::vector<std::size_t>> byRoot;
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (held[i]) byRoot[find(i)].push_back(i);
    std::map<std::size_t, std::size_t> headOf;  // root → head
    for (const auto& [root, members] : byRoot) {
        std::size_t head = members.front();
        for (const std::size_t m : members)
            if (!dependent[m]) {
                head = m;
                break;
            }
        headOf[root] = head;
        for (const std::size_t m : members) out.actOf[m] = head;
        out.members[head] = members;
    }
    for (const auto& [i, records] : goneOf) {
        auto& gone = out.gone[headOf.at(find(i))];
        gone.insert(gone.end(), records.begin(), records.end());
    }
    return out;
}

}  // namespace

Json DataServer::Impl::syncParts(Context& c, LocalDatabase& db, const httplib::Request& req, const Json& body) {
    const std::string groupId = req.get_header_value("x-batch-id");
    const std::string partText = req.get_header_value("x-batch-part");
    if (groupId.empty() && partText.empty()) return sync(db, body);
    auto changes = body.find("changes");
    if (changes == body.end() || !changes->is_array()) throw HttpError(400, "المزامنة بلا قائمة changes");
    const GroupPart p = groupPartOf(groupId, partText);
    Json all = Json::array();
    Json acts = Json::object();
    {
        std::lock_guard lock(c.state->mutex);
        const std::size_t size = changes->dump().size();
        std::optional<SyncGroup> whole =
            stageGroupPart(c.state->syncGroups, groupId, p, config_.clock(), config_.batchGroupLifetime,
                           config_.maxStagedBatchBytes, size, size, [&](SyncGroup& g) {
                               g.received[p.part - 1] = *changes;
                               for (const char* name : {"checks", "refused"})
                                   if (const auto it = body.find(name); it != body.end()) g.acts[name] = *it;
                           });
        if (!whole) return Json({{"staged", p.part}, {"parts", p.parts}});
        for (auto& part : whole->received)
            for (auto& change : *part) all.push_back(std::move(change));
        acts = std::move(whole->acts);
    }
    Json merged = Json::object();
    merged["device"] = body.contains("device") ? body["device"] : Json("");
    if (body.contains("sync_id")) merged["sync_id"] = body["sync_id"];
    merged["changes"] = std::move(all);
    for (auto it = acts.begin(); it != acts.end(); ++it) merged[it.key()] = it.value();
    return sync(db, merged);
}

Json DataServer::Impl::sync(LocalDatabase& db, const Json& body) {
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
    // The stock moves and cost-layer uses of this upload the merge did not take (held with their act, or
    // refused): the device leaves what they moved out of the balances it sends after the merge.
    Json unmoved = Json::array();
    auto noteUnmoved = [&](const std::string& table, const Json& pk) {
        if (table == "stock_moves" || table == "cost_layer_uses") unmoved.push_back({{"t", table}, {"pk", pk}});
    };
    db.rawTransaction([&](TransactionGateway& t) {
        // The columns and keys of each table, read once an upload: of the tables a device may send, and of
        // any table whose rows may hang on a deleted one.
        std::map<std::string, std::optional<TableInfo>> infos;
        auto infoOf = [&](const std::string& table) -> const std::optional<TableInfo>& {
            auto it = infos.find(table);
            if (it == infos.end()) it = infos.emplace(table, feedTable(table) ? tableInfo(t, table) : std::nullopt).first;
            return it->second;
        };
        std::map<std::string, std::optional<TableInfo>> childInfos;
        auto childInfoOf = [&](const std::string& table) -> const std::optional<TableInfo>& {
            auto it = childInfos.find(table);
            if (it == childInfos.end()) it = childInfos.emplace(table, tableInfo(t, table)).first;
            return it->second;
        };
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
        // `act`: the other rows of the same user act (a record's own rows, its account), settled with it as
        // one; none for a row that stands alone.
        auto record = [&](const std::string& table, const Json& pk, const std::string& col, const std::string& kind,
                          const Json& local, const std::string& server, const Json& act = Json(nullptr)) {
            const Value actText = act.is_null() ? Value() : Value(act.dump());
            // A repeated upload (its reply was lost) finds the conflict it recorded still open: one row.
            const Rows open = t.query("SELECT 1 FROM _sync_conflicts WHERE status = 'open' AND tbl = ? AND pk = ? "
                                      "AND col = ? AND kind = ? AND device IS ? AND local IS ? AND server IS ? LIMIT 1",
                                      {table, pk.dump(), col, kind, device, local.dump(), server});
            if (open.empty())
                t.execute("INSERT INTO _sync_conflicts (tbl, pk, col, kind, device, at, local, server, status, act) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'open', ?)",
                          {table, pk.dump(), col, kind, device, at, local.dump(), server, actText});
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
        // Rows a device made that the server already holds as they are (an account, an item the program
        // makes on first use, made on two devices apart): the device's id, and the server's that stands for it.
        std::map<std::int64_t, std::int64_t> sameRecord;
        // The ids of the rows this upload made that were refused: a row that points to one (an item's price,
        // an invoice's line) is refused with it, so no row stands here whose parent is not.
        std::set<std::int64_t> refusedIds;
        auto pointsToRefused = [&](const Json& obj) {
            if (!obj.is_object() || refusedIds.empty()) return false;
            for (auto it = obj.begin(); it != obj.end(); ++it)
                if (referenceColumn(it.key()) && it.value().is_number_integer() && refusedIds.count(it.value().get<std::int64_t>()))
                    return true;
            return false;
        };
        auto toSameRecords = [&](Json& obj) {
            if (!obj.is_object() || sameRecord.empty()) return;
            for (auto it = obj.begin(); it != obj.end(); ++it)
                if (referenceColumn(it.key()) && it.value().is_number_integer())
                    if (const auto to = sameRecord.find(it.value().get<std::int64_t>()); to != sameRecord.end()) it.value() = to->second;
        };
        // The rows of one user act, found through the rows that hang on another (rowDependencies): a record
        // deleted with its own rows (an item with its prices and balances, a customer with its account) is
        // deleted whole or held whole, and what cannot be merged of one act is one card.
        const UploadActs uploadActs = uploadActsOf(*changes);
        // Rows made on a record another device deleted meanwhile: held with their act, one card for it.
        const HeldActs held = heldActsOf(t, *changes);
        std::map<std::size_t, std::size_t> heldOfUploadAct;      // act of the list → held act
        for (const auto& [c, h] : held.actOf)
            if (const auto a = uploadActs.actOf.find(c); a != uploadActs.actOf.end()) heldOfUploadAct.emplace(a->second, h);
        std::set<std::size_t> heldNow;                           // held acts this merge read
        std::map<std::size_t, std::vector<std::size_t>> heldGone;  // held act → its edited rows the server deleted
        std::map<std::size_t, bool> deleteActHeld;            // act → held, worked out at its first row
        std::map<std::size_t, bool> deleteActDone;            // act → deleted whole (false: refused whole)
        std::map<std::size_t, Json> heldServerRow;            // act → the server's row of its head
        std::map<std::size_t, std::vector<std::size_t>> goneThere;  // act → its rows the server deleted meanwhile
        auto holdDeleteAct = [&](std::size_t act) {
            if (const auto it = deleteActHeld.find(act); it != deleteActHeld.end()) return it->second;
            bool held = false;
            std::set<std::pair<std::string, std::string>> members;
            for (const std::size_t m : uploadActs.members.at(act)) members.insert({uploadActs.rows[m].table, keyText(uploadActs.rows[m].pk)});
            for (const std::size_t m : uploadActs.members.at(act)) {
                const ActRow& r = uploadActs.rows[m];
                const auto& info = infoOf(r.table);
                if (!info || r.pk.empty()) continue;
                std::string where;
                Args keyArgs;
                for (auto it = r.pk.begin(); it != r.pk.end(); ++it) {
                    if (!isSafeIdentifier(it.key())) continue;
                    where += (where.empty() ? "" : " AND ") + quoteIdent(it.key()) + " = ?";
                    keyArgs.push_back(valueFromJson(it.value()));
                }
                if (where.empty()) continue;
                const Rows found = t.query("SELECT * FROM " + quoteIdent(r.table) + " WHERE " + where, keyArgs);
                if (found.empty()) continue;
                const Json server = rowToJson(found.front());
                if (m == uploadActs.head.at(act)) heldServerRow[act] = server;
                for (auto it = r.base.begin(); it != r.base.end(); ++it)
                    if (!server.contains(it.key()) || !jsonValuesEqual(it.value(), server[it.key()])) held = true;
                // Rows here that hang on this one and are not the act's own (a price another device added,
                // a sale to the customer): deleting it would leave them pointing at nothing.
                const auto id = r.pk.find("id");
                if (id == r.pk.end() || !id->is_number_integer()) continue;
                for (const RowDependency& d : rowDependencies()) {
                    if (d.parent != r.table) continue;
                    const std::string child(d.child), column(d.column);
                    const auto& childInfo = childInfoOf(child);
                    if (!childInfo || childInfo->keys.empty() ||
                        std::find(childInfo->columns.begin(), childInfo->columns.end(), column) == childInfo->columns.end())
                        continue;
                    for (const Row& hanging : t.query("SELECT * FROM " + quoteIdent(child) + " WHERE " + quoteIdent(column) + " = ?",
                                                      {valueFromJson(*id)})) {
                        const Json h = rowToJson(hanging);
                        Json key = Json::object();
                        for (const std::string& k : childInfo->keys) key[k] = h.contains(k) ? h[k] : Json(nullptr);
                        if (!members.count({child, keyText(key)})) held = true;
                    }
                }
            }
            deleteActHeld[act] = held;
            return held;
        };
        for (std::size_t changeIndex = 0; changeIndex < changes->size(); ++changeIndex) {
            const Json& change = (*changes)[changeIndex];
            if (!change.is_object()) continue;
            const auto actOfChange = uploadActs.actOf.find(changeIndex);
            const std::optional<std::size_t> act =
                actOfChange == uploadActs.actOf.end() ? std::nullopt : std::optional<std::size_t>(actOfChange->second);
            const bool actHasOthers = act && uploadActs.members.at(*act).size() > 1;
            const std::string table = change.contains("t") && change["t"].is_string() ? change["t"].get<std::string>() : "";
            Json pk = change.contains("pk") && change["pk"].is_object() ? change["pk"] : Json::object();
            Json base = change.contains("base") && change["base"].is_object() ? change["base"] : Json(nullptr);
            const Json sent = change.contains("row") && change["row"].is_object() ? change["row"] : Json(nullptr);
            const std::string pkText = pk.dump();
            Json row = sent;
            // A key that points to a record the server already held (an item's price, keyed by the item) is
            // the key of the server's row. Not a balance's: what the device moved it by follows the merge as
            // amounts on the device's own key, so such a row stays where it was and is listed if it cannot go.
            toSameRecords(row);
            if (table != "stock" && table != "cost_layers") toSameRecords(pk);
            // A text index, its own tables and its list of rows to take in are this database's upkeep: a
            // device's copy keeps its own, and what it did to them (a copy made by an older program captured
            // them) never replaces the server's. Its rows reach the index through the server's own notes.
            if (textIndexUpkeep(table)) continue;
            if (auto seen = recorded.find({table, pkText}); seen != recorded.end()) {
                if (sameRow(seen->second.row, sent)) {
                    ++(seen->second.applied ? applied : conflicts);
                    if (!seen->second.applied) noteUnmoved(table, pk);
                    // A row the first merge took as the server's own record: its later rows point there again.
                    if (seen->second.applied && row.is_object() && row.contains("id") && row["id"].is_number_integer() &&
                        feedTable(table)) {
                        try {
                            if (t.query("SELECT 1 FROM " + quoteIdent(table) + " WHERE id = ?", {valueFromJson(row["id"])}).empty())
                                if (const auto held = sameRecordHere(t, table, row)) sameRecord[row["id"].get<std::int64_t>()] = *held;
                        } catch (const std::exception&) {
                        }
                    }
                    continue;
                }
                if (seen->second.applied) base = seen->second.row;
            }
            mergedAnything = true;
            const std::int64_t conflictsBefore = conflicts;
            bool heldInAct = false;  // held with its act, whose card names it
            // A row made with the row above it refused, or moved to it: refused too, and so are its own.
            auto refuseWithParent = [&](const std::string& why) {
                record(table, Json::parse(pkText), "*", "error", sent.is_null() ? Json(nullptr) : sent, why);
                if (row.is_object() && row.contains("id") && row["id"].is_number_integer() && base.is_null())
                    refusedIds.insert(row["id"].get<std::int64_t>());
            };
            if (const auto h = held.actOf.find(changeIndex); h != held.actOf.end()) {
                // Its card, under the act's first row, names the record it hangs on.
                heldNow.insert(h->second);
                if (row.is_object() && row.contains("id") && row["id"].is_number_integer() && base.is_null())
                    refusedIds.insert(row["id"].get<std::int64_t>());
                if (!uploadId.empty()) outcomes.emplace_back(table, pkText, sent.dump(), false);
                noteUnmoved(table, pk);
                continue;
            }
            if (!row.is_null() && (pointsToRefused(row) || pointsToRefused(pk))) {
                // Refused with the row it hangs on, whose card stands for both: no second card.
                if (row.is_object() && row.contains("id") && row["id"].is_number_integer() && base.is_null())
                    refusedIds.insert(row["id"].get<std::int64_t>());
                if (!uploadId.empty()) outcomes.emplace_back(table, pkText, sent.dump(), false);
                noteUnmoved(table, pk);
                continue;
            }
            try {
                const auto& info = infoOf(table);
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
                    if (row.is_null() && act && !base.is_null() && holdDeleteAct(*act)) {
                        // Held whole: one card under the act's head, naming the act's other rows.
                        if (uploadActs.rows[uploadActs.head.at(*act)].change != changeIndex) {
                            heldInAct = true;
                            return;
                        }
                        Json others = Json::array();
                        for (const std::size_t m : uploadActs.members.at(*act))
                            if (m != uploadActs.head.at(*act))
                                others.push_back({{"t", uploadActs.rows[m].table}, {"pk", uploadActs.rows[m].pk}});
                        const auto serverRow = heldServerRow.find(*act);
                        record(table, pk, "*", "deleted_here", nullptr,
                               serverRow == heldServerRow.end() ? server.dump() : serverRow->second.dump(),
                               cardAct(others, parentsOf(change)));
                        return;
                    }
                    if (row.is_null() && act && !base.is_null() && uploadActs.members.at(*act).size() > 1) {
                        // Deleted whole at its first row, in one savepoint: a rule of the file that refuses any
                        // of its rows (an item with movements here) leaves every one of them, with one card.
                        auto done = deleteActDone.find(*act);
                        if (done == deleteActDone.end()) {
                            std::string why;
                            try {
                                t.transaction([&] {
                                    for (const std::size_t m : uploadActs.members.at(*act)) {
                                        const ActRow& r = uploadActs.rows[m];
                                        if (!feedTable(r.table)) throw std::runtime_error("unknown table");
                                        std::string memberWhere;
                                        Args memberArgs;
                                        for (auto it = r.pk.begin(); it != r.pk.end(); ++it) {
                                            if (!isSafeIdentifier(it.key())) throw std::runtime_error("unknown column");
                                            memberWhere += (memberWhere.empty() ? "" : " AND ") + quoteIdent(it.key()) + " = ?";
                                            memberArgs.push_back(valueFromJson(it.value()));
                                        }
                                        if (memberWhere.empty()) throw std::runtime_error("unknown column");
                                        t.execute("DELETE FROM " + quoteIdent(r.table) + " WHERE " + memberWhere, memberArgs);
                                    }
                                });
                            } catch (const std::exception& e) {
                                why = mergeRefusalText(e.what());
                            }
                            done = deleteActDone.emplace(*act, why.empty()).first;
                            if (!why.empty()) {
                                const ActRow& head = uploadActs.rows[uploadActs.head.at(*act)];
                                Json others = Json::array();
                                for (const std::size_t m : uploadActs.members.at(*act))
                                    if (m != uploadActs.head.at(*act))
                                        others.push_back({{"t", uploadActs.rows[m].table}, {"pk", uploadActs.rows[m].pk}});
                                record(head.table, head.pk, "*", "error", nullptr, why, cardAct(others, Json::array()));
                            }
                        }
                        if (done->second) ++applied;
                        else heldInAct = true;  // its card stands for the act
                        return;
                    }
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
                            // Rows of one act the server deleted meanwhile become one card once the act is read.
                            if (const auto h = act ? heldOfUploadAct.find(*act) : heldOfUploadAct.end(); h != heldOfUploadAct.end()) {
                                heldGone[h->second].push_back(changeIndex);
                                heldInAct = true;
                            } else if (actHasOthers) {
                                goneThere[*act].push_back(changeIndex);
                                heldInAct = true;
                            } else {
                                record(table, pk, "*", "deleted_there", row, "null", cardAct(Json::array(), parentsOf(change)));
                            }
                            if (row.contains("id") && row["id"].is_number_integer()) refusedIds.insert(row["id"].get<std::int64_t>());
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
                        try {
                            t.execute("INSERT INTO " + quoteIdent(table) + " (" + names + ") VALUES (" + marks + ")", values);
                        } catch (const std::exception&) {
                            const auto held = info->idKeyed ? sameRecordHere(t, table, row) : std::nullopt;
                            if (!held || !row.contains("id") || !row["id"].is_number_integer()) throw;
                            sameRecord[row["id"].get<std::int64_t>()] = *held;
                        }
                        ++applied;
                        return;
                    }
                    // A row made offline whose id another row holds here: the branch's row is not this
                    // one, so merging its columns would overwrite a stranger. One refusal instead.
                    if (base.is_null() && info->idKeyed) {
                        if (equalOn(row, server)) {
                            ++applied;  // the same row again: a repeated upload
                        } else {
                            refuseWithParent(kIdTaken);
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
                        } else if (table == "sequences" && col == "next_no" && r.is_number() && s.is_number()) {
                            // A document counter both sides drew from goes on after the higher of the two,
                            // so no number is handed out again; never a conflict.
                            if (r.get<double>() > s.get<double>()) {
                                if (!sets.empty()) sets += ", ";
                                sets += quoteIdent(col) + " = ?";
                                values.push_back(valueFromJson(r));
                            }
                        } else if (lastDoneAtSetting(table, pk, col) && isMomentText(r) && isMomentText(s)) {
                            // The later of the two pulls is the last one; never a conflict.
                            if (r.get_ref<const std::string&>() > s.get_ref<const std::string&>()) {
                                if (!sets.empty()) sets += ", ";
                                sets += quoteIdent(col) + " = ?";
                                values.push_back(valueFromJson(r));
                            }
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
                refuseWithParent(mergeRefusalText(e.what()));
            }
            if (!uploadId.empty()) outcomes.emplace_back(table, pkText, sent.dump(), conflicts == conflictsBefore && !heldInAct);
            if (conflicts != conflictsBefore || heldInAct) noteUnmoved(table, pk);
        }
        // One card for each held act: kept whole with every row of it as the device made it, and in words,
        // the record it hangs on that is gone here. Nothing of it is applied, as a save against a deleted
        // record is refused online.
        for (const std::size_t h : heldNow) {
            const Json& head = (*changes)[h];
            Json others = Json::array();
            Json parents = parentsOf(head);
            auto keep = [&](std::size_t c) {
                const Json& other = (*changes)[c];
                others.push_back({{"t", other["t"]}, {"pk", other["pk"]}, {"row", other["row"]}});
                for (const Json& p : parentsOf(other)) parents.push_back(p);
            };
            for (const std::size_t c : held.members.at(h))
                if (c != h) keep(c);
            if (const auto gone = heldGone.find(h); gone != heldGone.end())
                for (const std::size_t c : gone->second) keep(c);
            std::string words;
            std::set<std::pair<std::string, std::int64_t>> named;
            for (const auto& [table, id] : held.gone.at(h)) {
                if (!named.insert({table, id}).second) continue;
                if (!words.empty()) words += "، و";
                words += goneRecordWords(table, id, parents);
            }
            record(head["t"].get<std::string>(), head["pk"], "*", "error", head["row"],
                   "حُذف على الخادم " + words + " الذي يتبعه هذا، فلم يُضَف شيءٌ منه — أدخله من جديد إن لزم", cardAct(others, parents));
        }
        // One card for the rows of an act the server deleted meanwhile, under the act's head when it is
        // among them: settled as one, they come back together or stay deleted together.
        for (const auto& [act, gone] : goneThere) {
            std::size_t headChange = gone.front();
            for (const std::size_t c : gone)
                if (uploadActs.rows[uploadActs.head.at(act)].change == c) headChange = c;
            Json others = Json::array();
            Json parents = parentsOf((*changes)[headChange]);
            for (const std::size_t c : gone)
                if (c != headChange) {
                    const Json& other = (*changes)[c];
                    others.push_back({{"t", other["t"]}, {"pk", other["pk"]}, {"row", other["row"]}});
                    for (const Json& p : parentsOf(other)) parents.push_back(p);
                }
            const Json& head = (*changes)[headChange];
            record(head["t"].get<std::string>(), head["pk"], "*", "deleted_there", head["row"], "null", cardAct(others, parents));
        }
        if (uploadId.empty()) return;
        if (upload && !mergedAnything) {
            recordedOutcome = recordedReplyText;  // the same upload again: its first reply
            return;
        }
        Json reply = Json::object();
        reply["applied"] = applied;
        reply["conflicts"] = conflicts;
        if (!unmoved.empty()) reply["unmoved"] = unmoved;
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
    if (!unmoved.empty()) out["unmoved"] = unmoved;
    return out;
}

bool DataServer::Impl::sameRow(const Json& a, const Json& b) {
    if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
    if (!a.is_object() || !b.is_object() || a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        const auto other = b.find(it.key());
        if (other == b.end() || !jsonValuesEqual(it.value(), *other)) return false;
    }
    return true;
}

std::optional<std::int64_t> DataServer::Impl::sameRecordHere(DataGateway& t, const std::string& table, const Json& row) {
    // The row that holds the device row's values of a unique index here, when it equals the device's row in
    // every column but its id: the same record, made twice.
    for (const Row& index : t.query("SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1 AND origin <> 'pk'", {table})) {
        std::string where;
        Args args;
        bool complete = true;
        for (const Row& column : t.query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {index.text("name")})) {
            const std::string name = column.text("name");
            if (name.empty() || !row.contains(name) || !isSafeIdentifier(name)) {
                complete = false;
                break;
            }
            where += (where.empty() ? "" : " AND ") + quoteIdent(name) + " IS ?";
            args.push_back(valueFromJson(row[name]));
        }
        if (!complete || where.empty()) continue;
        const Rows found = t.query("SELECT * FROM " + quoteIdent(table) + " WHERE " + where + " LIMIT 1", args);
        if (found.empty()) continue;
        const Json server = rowToJson(found.front());
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (it.key() == "id") continue;
            if (!server.contains(it.key()) || !jsonValuesEqual(it.value(), server[it.key()])) return std::nullopt;
        }
        const auto id = found.front().find("id");
        if (!id || !id->isInt()) return std::nullopt;
        return id->intValue();
    }
    return std::nullopt;
}

Json DataServer::Impl::ids(LocalDatabase& db, const Json& body) {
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
            const std::set<std::string> autoincrement = autoincrementTables(t);
            for (const std::string& table : idTables) {
                if (!autoincrement.count(table)) continue;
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

}  // namespace tesvar::dataserver

namespace tesvar::dataserver {

Json DataServer::Impl::settle(LocalDatabase& db, const Json& body) {
    const auto id = body.find("conflict");
    if (id == body.end() || !id->is_number_integer()) throw HttpError(400, "الحسم بلا رقم بطاقة");
    SettleRequest request;
    request.conflict = id->get<std::int64_t>();
    request.branchSide = body.value("side", std::string()) == "branch";
    if (const auto by = body.find("by"); by != body.end() && by->is_string()) request.by = by->get<std::string>();
    if (const auto at = body.find("at"); at != body.end() && at->is_string()) request.at = at->get<std::string>();
    if (request.by.empty() || request.at.empty() || request.by.size() > 512 || request.at.size() > 64)
        throw HttpError(400, "الحسم بلا اسم من يحسم أو وقته");
    if (const auto twins = body.find("twins"); twins != body.end() && twins->is_array()) {
        if (twins->size() > 64) throw HttpError(400, "بطاقات مرافقة أكثر من المسموح");
        for (const Json& t : *twins)
            if (t.is_number_integer()) request.twins.push_back(t.get<std::int64_t>());
    }
    if (const auto seen = body.find("seen"); seen != body.end() && seen->is_string()) request.seen = seen->get<std::string>();
    // In the company's turn, in one transaction: what needs the record is read where the delete runs.
    const SettleVerdict verdict = db.rawTransaction([&](TransactionGateway& t) { return settleConflictIn(t, request); });
    Json out = Json::object();
    switch (verdict.kind) {
    case SettleVerdict::Kind::settled: out["settled"] = true; break;
    case SettleVerdict::Kind::settledAlready: out["already"] = verdict.sentence; break;
    case SettleVerdict::Kind::refused:
        out["refused"] = verdict.sentence;
        out["card_changed"] = verdict.cardChanged;
        break;
    }
    return out;
}

}  // namespace tesvar::dataserver
