// The synced gateway without its server: the switch to the device copy, the capture of every row written
// there, the replay of the net changes when the server answers again, and the status it publishes.
//
// Nothing written offline may be lost and nothing may reach the server twice:
// - no write lands on the copy before the baseline, the triggers and the marker are all in place;
// - keys are captured as JSON arrays, so a key holding "|" or a NULL part is read back exactly;
// - an update that moves a row's key records the old key too, so the server loses the old row as well;
// - the changes travel in parts of one group that the server merges in one transaction with the last part;
// - the upload id is removed in the same local batch that removes the capture;
// - every offline save notes where its changes begin and end, with the conditions its once-only acts stated
//   (queryCondition): at replay an act whose condition no longer holds on the server is refused whole, with
//   every save that shares one of its rows, and the balances it moved are taken back.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/dates/dates.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/gateway/sql_json.h"
#include "database/schema/schema.h"
#include "database/sync/internal/sync_texts.h"
#include "database/sync/device_copy.h"
#include "database/sync/internal/offline_acts.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/synced_database.h"
#include "database/sync/transaction_recorder.h"

namespace tesvar {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* kOfflineWorkLostNotSaved = "انقطع الاتصال بالخادم فلم يُحفظ هذا — صار البرنامجُ يعمل على نسخة الجهاز: أعد الحفظ";
constexpr const char* kOfflineWorkCutOffDuringSave =
    "انقطع الاتصال بالخادم أثناء الحفظ فلم يُحفظ — صار البرنامجُ يعمل على نسخة الجهاز: أعد الحفظ";
constexpr const char* kUpgradeNeedsServer = "ترقية قاعدة البيانات تحتاج الاتصال بالخادم — اتّصل بالإنترنت ثمّ افتح المنشأة";

// One key value as JSON text, written with SQLite's plain functions only: the copy runs with an untrusted
// schema, where triggers may not call the JSON functions.
std::string jsonKeyPart(const std::string& ref) {
    std::string out =
        R"(CASE typeof(X) WHEN 'null' THEN 'null' WHEN 'integer' THEN X WHEN 'real' THEN printf('%!.17g', X) )"
        R"(WHEN 'text' THEN '"' || replace(replace(replace(replace(replace(X, '\', '\\'), '"', '\"'), char(10), '\n'), )"
        R"(char(13), '\r'), char(9), '\t') || '"' ELSE '"' || hex(X) || '"' END)";
    std::string result;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == 'X' && (i + 1 == out.size() || out[i + 1] == ',' || out[i + 1] == ')' || out[i + 1] == ' ')) {
            result += ref;
        } else {
            result += out[i];
        }
    }
    return result;
}

// The key as a JSON array of its values, in key order.
std::string keyArray(const std::vector<std::string>& keys, const char* row) {
    std::string out = "'[' || ";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) out += " || ',' || ";
        out += "(" + jsonKeyPart(std::string(row) + "." + keys[i]) + ")";
    }
    return out + " || ']'";
}

}  // namespace

Value sync_detail::valueOfJson(const Json& v) {
    if (v.is_null()) return Value();
    if (v.is_boolean()) return Value(static_cast<std::int64_t>(v.get<bool>()));
    if (v.is_number_integer()) return Value(v.get<std::int64_t>());
    if (v.is_number()) return Value(v.get<double>());
    if (v.is_string()) return Value(v.get<std::string>());
    return Value(v.dump());
}

Json sync_detail::jsonOfValue(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::null:
        return nullptr;
    case Value::Kind::integer:
        return v.intValue();
    case Value::Kind::real:
        return v.realValue();
    case Value::Kind::text:
        return v.textValue();
    case Value::Kind::bytes: {
        Json list = Json::array();
        for (auto b : v.bytesValue()) list.push_back(static_cast<int>(b));
        return list;
    }
    }
    return nullptr;
}

namespace {

using sync_detail::jsonOfValue;
using sync_detail::kBalanceIdKey;
using sync_detail::kRefusedActsKey;
using sync_detail::kSyncIdKey;
using sync_detail::valueOfJson;

// ----- once-only acts done offline
//
// Each offline save is an act: the changes it captured (seq from_seq+1 .. to_seq of _changes), the conditions
// its once-only acts stated, and the balances it left on the shared rows it moved. At replay an act's
// conditions are read on the baseline (what this device started from) and on the server: rows another
// device changed meanwhile refuse the act, and with it every act that wrote one of its rows, so no save
// reaches the server half. The rows several acts move at once (stock, cost layers, an item's costs, the
// document counters) never join acts; a refused act's amount on them is taken back instead.

constexpr const char* kActsTable =
    "CREATE TABLE IF NOT EXISTS _acts (id INTEGER PRIMARY KEY AUTOINCREMENT, from_seq INTEGER NOT NULL, "
    "to_seq INTEGER NOT NULL, conditions TEXT NOT NULL, images TEXT NOT NULL)";

// A save running on the copy, on this thread.
struct OfflineAct {
    const SyncedDatabase* gateway = nullptr;
    bool tracked = false;
    std::int64_t fromSeq = 0;
    Json conditions = Json::array();
};
thread_local OfflineAct* tlOfflineAct = nullptr;

bool plainSelect(const std::string& sql) {
    const auto b = sql.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos || sql.size() - b < 7) return false;
    for (std::size_t i = 0; i < 6; ++i)
        if (std::toupper(static_cast<unsigned char>(sql[b + i])) != "SELECT"[i]) return false;
    const unsigned char next = static_cast<unsigned char>(sql[b + 6]);
    return (std::isspace(next) || next == '(') && !SqlClassifier::isWriteStatement(sql);
}

bool sharedRowTable(const std::string& table) {
    return table == "stock" || table == "cost_layers" || table == "items" || table == "sequences";
}

// The balance column of a shared row that acts move by amounts.
const char* actMovingColumn(const std::string& table) {
    if (table == "stock") return "qty";
    if (table == "cost_layers") return "qty_left";
    return nullptr;
}

bool hasTable(DataGateway& db, const char* name) {
    return queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {std::string(name)}) > 0;
}

std::vector<std::string> tableKeys(DataGateway& db, const std::string& table) {
    std::vector<std::string> keys;
    for (const Row& c : db.query("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", {table})) {
        const std::string name = c.text("name");
        if (!SqlClassifier::isSafeIdentifier(name)) return {};
        keys.push_back(name);
    }
    return keys;
}

// The key values of a captured key (a JSON array), or none when it does not fit the keys.
std::optional<Args> capturedKeyValues(const std::string& pkText, std::size_t keys) {
    const Json pk = Json::parse(pkText, nullptr, false);
    if (!pk.is_array() || pk.size() != keys || keys == 0) return std::nullopt;
    Args values;
    for (const Json& v : pk) values.push_back(valueOfJson(v));
    return values;
}

std::string keyWhere(const std::vector<std::string>& keys) {
    std::string where;
    for (std::size_t i = 0; i < keys.size(); ++i) where += (i ? " AND " : "") + keys[i] + " IS ?";
    return where;
}

// The balance of a shared row as this database holds it (0 without the row).
double movingBalance(DataGateway* db, const std::string& table, const std::vector<std::string>& keys, const Args& values) {
    const char* column = actMovingColumn(table);
    if (!db || !column || keys.empty() || !SqlClassifier::isSafeIdentifier(table)) return 0.0;
    try {
        const auto v = queryScalar(*db, "SELECT " + std::string(column) + " FROM " + table + " WHERE " + keyWhere(keys), values);
        return valueToDoubleOrZero(v);
    } catch (const DbException&) {
        return 0.0;
    }
}

std::int64_t recordOfflineAct(LocalDatabase& copy, const OfflineAct& act) {
    const std::int64_t to = queryInt(copy, "SELECT COALESCE(MAX(seq), 0) FROM _changes");
    if (to <= act.fromSeq && act.conditions.empty()) return 0;
    Json images = Json::array();
    std::map<std::string, std::vector<std::string>> keys;
    for (const Row& r : copy.query("SELECT DISTINCT tbl, pk FROM _changes WHERE seq > ? AND seq <= ? AND tbl IN ('stock', 'cost_layers')",
                                   {act.fromSeq, to})) {
        const std::string table = r.text("tbl");
        if (!keys.count(table)) keys[table] = tableKeys(copy, table);
        const auto values = capturedKeyValues(r.text("pk"), keys[table].size());
        if (!values) continue;
        images.push_back({{"t", table}, {"pk", r.text("pk")}, {"v", movingBalance(&copy, table, keys[table], *values)}});
    }
    if (!hasTable(copy, "_acts")) copy.execute(kActsTable);  // a capture begun by an older program
    return copy.execute("INSERT INTO _acts (from_seq, to_seq, conditions, images) VALUES (?, ?, ?, ?)",
                        {act.fromSeq, to, act.conditions.dump(), images.dump()});
}

// The mark of an act the server already refused: no condition to ask about.
bool actRefusedAlready(const Json& conditions) {
    for (const Json& c : conditions)
        if (c.is_object() && c.value("refused", false) == true) return true;
    return false;
}

}  // namespace

sync_detail::ActsVerdict sync_detail::settleOfflineActs(SyncedDatabase& gateway, LocalDatabase& copy, LocalDatabase* base) {
    ActsVerdict verdict;
    // Only an act with a condition can be refused: without one every save goes as before.
    if (!hasTable(copy, "_acts") || queryInt(copy, "SELECT COUNT(*) FROM _acts WHERE conditions <> '[]'") == 0) return verdict;
    struct Act {
        std::int64_t id = 0;
        Json conditions;
        Json images;
        OrderedJson steps = OrderedJson::array();
        std::vector<std::pair<std::string, std::string>> rows;
        std::vector<std::ptrdiff_t> stepOf;  // per condition, its place in steps (-1: not read)
        bool refused = false;
    };
    std::vector<Act> acts;
    bool conditioned = false;
    for (const Row& r : copy.query("SELECT id, from_seq, to_seq, conditions, images FROM _acts ORDER BY id")) {
        Act a;
        a.id = r["id"].intValue();
        a.conditions = Json::parse(r.text("conditions"), nullptr, false);
        a.images = Json::parse(r.text("images"), nullptr, false);
        if (!a.conditions.is_array()) a.conditions = Json::array();
        if (!a.images.is_array()) a.images = Json::array();
        for (const Row& c : copy.query("SELECT DISTINCT tbl, pk FROM _changes WHERE seq > ? AND seq <= ?",
                                       {r["from_seq"].intValue(), r["to_seq"].intValue()}))
            a.rows.emplace_back(c.text("tbl"), c.text("pk"));
        // Without a baseline nothing tells what another device changed: the conditions are not read.
        if (base) {
            for (const Json& c : a.conditions) {
                a.stepOf.push_back(-1);
                // Only a plain SELECT is a condition the server reads (it refuses an upload with any other).
                if (!c.is_object() || !c.contains("sql") || !c["sql"].is_string() || !plainSelect(c["sql"].get<std::string>())) continue;
                a.stepOf.back() = static_cast<std::ptrdiff_t>(a.steps.size());
                Args args;
                if (c.contains("args") && c["args"].is_array())
                    for (const Json& v : c["args"]) args.push_back(valueOfJson(v));
                std::string sql = c["sql"].get<std::string>();
                if (c.contains("need") && c["need"].is_number() && c.contains("left") && c["left"].is_number()) {
                    // A capacity: what this device's earlier offline acts took of it is what was left where it
                    // started less what was left when this act was saved. The server must still leave that
                    // plus this act's need; the baseline does, by the act's own check.
                    double started = 0.0;
                    try {
                        started = valueToDoubleOrZero(queryScalar(*base, "SELECT COALESCE((" + sql + "), 0) AS left", args));
                    } catch (const DbException&) {
                    }
                    const double needed = started - c["left"].get<double>() + c["need"].get<double>();
                    args.push_back(needed - kCapacitySlack);
                    sql = capacityHoldsSql(sql);
                }
                Rows rows;
                try {
                    rows = base->query(sql, args);
                } catch (const DbException&) {
                    rows.clear();  // a table the baseline did not have yet: it held no rows
                }
                OrderedJson step = OrderedJson::object();
                step["sql"] = sql;
                OrderedJson argList = OrderedJson::array();
                for (const Value& v : args) argList.push_back(valueToJson(v));
                step["args"] = std::move(argList);
                step["rows"] = rowsToJson(rows);
                a.steps.push_back(std::move(step));
            }
        }
        conditioned |= !a.steps.empty() || actRefusedAlready(a.conditions);
        acts.push_back(std::move(a));
    }
    if (!conditioned) return verdict;

    // The server's verdict on each act with conditions, asked once per upload.
    std::set<std::int64_t> refusedIds;
    const auto stored = queryScalar(copy, "SELECT v FROM sync_meta WHERE k = ?", {kRefusedActsKey});
    if (stored && !stored->isNull()) {
        const Json ids = Json::parse(stored->toText(), nullptr, false);
        if (ids.is_array())
            for (const Json& id : ids)
                if (id.is_number_integer()) refusedIds.insert(id.get<std::int64_t>());
    } else {
        for (const Act& a : acts) {
            if (a.steps.empty()) continue;
            CommitResult result;
            try {
                result = gateway.server().commit(a.steps.dump(), true, ServerDatabase::newRequestId());
            } catch (const ReplyLostException& e) {
                throw ServerUnreachableException(e.message(), e.cause().value_or(""));
            }
            // A server that cannot check a commit cannot refuse one: the act goes as before.
            if (!result.ok && !result.unsupported && result.conflicts > 0) refusedIds.insert(a.id);
        }
        Json ids = Json::array();
        for (std::int64_t id : refusedIds) ids.push_back(id);
        copy.execute("INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)", {kRefusedActsKey, ids.dump()});
    }

    for (const Act& a : acts)
        if (actRefusedAlready(a.conditions)) refusedIds.insert(a.id);

    // Every act that wrote a row of a refused act is refused with it.
    std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> actsOfRow;
    for (std::size_t i = 0; i < acts.size(); ++i)
        for (const auto& row : acts[i].rows)
            if (!sharedRowTable(row.first)) actsOfRow[row].push_back(i);
    std::deque<std::size_t> todo;
    for (std::size_t i = 0; i < acts.size(); ++i)
        if (refusedIds.count(acts[i].id)) {
            acts[i].refused = true;
            todo.push_back(i);
        }
    while (!todo.empty()) {
        const std::size_t i = todo.front();
        todo.pop_front();
        for (const auto& row : acts[i].rows) {
            if (sharedRowTable(row.first)) continue;
            verdict.withheld.insert(row);
            for (std::size_t j : actsOfRow[row])
                if (!acts[j].refused) {
                    acts[j].refused = true;
                    todo.push_back(j);
                }
        }
    }

    // What each refused act moved a shared balance by: its balance after it, less the one before it (the
    // previous act's, or the baseline's).
    std::map<std::pair<std::string, std::string>, double> last;
    std::map<std::string, std::vector<std::string>> keys;
    for (const Act& a : acts) {
        for (const Json& image : a.images) {
            if (!image.is_object() || !image.contains("t") || !image.contains("pk") || !image["t"].is_string() ||
                !image["pk"].is_string())
                continue;
            const std::string table = image["t"].get<std::string>();
            const std::pair<std::string, std::string> row{table, image["pk"].get<std::string>()};
            const double after = image.contains("v") && image["v"].is_number() ? image["v"].get<double>() : 0.0;
            if (!keys.count(table)) keys[table] = tableKeys(copy, table);
            const auto values = capturedKeyValues(row.second, keys[table].size());
            const char* column = actMovingColumn(table);
            if (!values || !column) continue;
            double before = 0.0;
            if (auto it = last.find(row); it != last.end()) before = it->second;
            else before = movingBalance(base, table, keys[table], *values);
            last[row] = after;
            if (!a.refused || after == before) continue;
            Args args{after - before};
            args.insert(args.end(), values->begin(), values->end());
            verdict.takenBack.push_back(
                {"UPDATE " + table + " SET " + column + " = " + column + " - ? WHERE " + keyWhere(keys[table]), std::move(args)});
        }
    }

    // A user's act is one card: refused saves that name the same record (a check-out that invoices the stay
    // and then lets it leave) or wrote the same rows are listed once, their sentences together.
    struct Listed {
        std::size_t at;  // in verdict.refused
        std::set<std::pair<std::string, std::string>> rows;
    };
    std::vector<Listed> listedActs;
    auto listRefusal = [&](OrderedJson item, const Act& a) {
        const std::set<std::pair<std::string, std::string>> rows(a.rows.begin(), a.rows.end());
        for (Listed& l : listedActs) {
            OrderedJson& shown = verdict.refused[l.at];
            bool shares = shown["t"] == item["t"] && shown["pk"] == item["pk"];
            for (const auto& row : rows) shares |= !sharedRowTable(row.first) && l.rows.count(row) > 0;
            if (!shares) continue;
            const std::string sentence = item["s"].get<std::string>();
            std::string words = shown["s"].get<std::string>();
            if (!sentence.empty() && words.find(sentence) == std::string::npos) shown["s"] = words.empty() ? sentence : words + "؛ " + sentence;
            l.rows.insert(rows.begin(), rows.end());
            return;
        }
        listedActs.push_back({verdict.refused.size(), rows});
        verdict.refused.push_back(std::move(item));
    };
    for (const Act& a : acts) {
        if (!a.refused) {
            for (const auto& step : a.steps) verdict.checks.push_back(step);
            continue;
        }
        if (!refusedIds.count(a.id)) continue;  // refused only for sharing a row: the act it followed is listed
        // The records the act's conditions name, each with the reads that stated it.
        std::vector<std::pair<OrderedJson, OrderedJson>> records;
        for (std::size_t k = 0; k < a.conditions.size(); ++k) {
            const Json& c = a.conditions[k];
            if (!c.is_object() || !c.contains("t") || !c["t"].is_string()) continue;
            OrderedJson item = OrderedJson::object();
            item["t"] = c["t"].get<std::string>();
            OrderedJson pk = OrderedJson::object();
            pk["id"] = valueToJson(valueOfJson(c.contains("id") ? c["id"] : Json(nullptr)));
            item["pk"] = std::move(pk);
            item["s"] = c.contains("s") && c["s"].is_string() ? c["s"].get<std::string>() : std::string();
            auto at = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.first == item; });
            if (at == records.end()) {
                records.emplace_back(std::move(item), OrderedJson::array());
                at = std::prev(records.end());
            }
            if (k < a.stepOf.size() && a.stepOf[k] >= 0) at->second.push_back(a.steps[static_cast<std::size_t>(a.stepOf[k])]);
        }
        // An act that names several records (a night audit that also invoices a stay's window, a stay of a
        // type in a given room) is listed once, by the first of them whose reads no longer hold on the server.
        std::vector<bool> broken(records.size(), true);
        if (records.size() > 1) {
            bool any = false;
            for (std::size_t k = 0; k < records.size() && !any; ++k) {
                if (records[k].second.empty()) {
                    broken[k] = false;
                    continue;
                }
                try {
                    const CommitResult result = gateway.server().commit(records[k].second.dump(), true, ServerDatabase::newRequestId());
                    broken[k] = !result.ok && !result.unsupported && result.conflicts > 0;
                } catch (const DbException&) {
                    broken[k] = true;
                }
                any |= broken[k];
            }
            if (!any) broken.assign(records.size(), false);
            if (!any) broken.front() = true;
        }
        for (std::size_t k = 0; k < records.size(); ++k)
            if (broken[k]) {
                listRefusal(std::move(records[k].first), a);
                break;
            }
    }
    return verdict;
}

std::int64_t sync_detail::noteCarriedAct(LocalDatabase& copy, std::int64_t afterSeq, const std::vector<OnceOnlyAct>& records) {
    OfflineAct act;
    act.fromSeq = afterSeq;
    // Its records without their reads: the server checks the save itself when it is sent again, and a
    // refusal then is listed under them.
    for (const OnceOnlyAct& r : records) {
        const Json named = {{"t", r.table}, {"id", jsonOfValue(r.id)}, {"s", r.sentence}};
        if (std::find(act.conditions.begin(), act.conditions.end(), named) == act.conditions.end()) act.conditions.push_back(named);
    }
    return recordOfflineAct(copy, act);
}

void sync_detail::refuseCarriedAct(LocalDatabase& copy, std::int64_t act) {
    if (act <= 0 || !hasTable(copy, "_acts")) return;
    Json conditions = Json::array();
    if (const auto stored = queryScalar(copy, "SELECT conditions FROM _acts WHERE id = ?", {act}); stored && !stored->isNull())
        conditions = Json::parse(stored->toText(), nullptr, false);
    if (!conditions.is_array()) conditions = Json::array();
    for (Json& c : conditions)
        if (c.is_object()) c["refused"] = true;
    if (conditions.empty()) conditions.push_back({{"refused", true}});
    copy.execute("UPDATE _acts SET conditions = ? WHERE id = ?", {conditions.dump(), act});
}

// ---------------------------------------------------------------------------------------------------------
// Capture

void SyncedDatabase::installChangeCapture(DataGateway& copy) {
    std::vector<SqlStatement> statements{
        {"CREATE TABLE IF NOT EXISTS _changes (seq INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, "
         "pk TEXT NOT NULL, op TEXT NOT NULL)"},
        {kActsTable}};
    for (const auto& [table, keys] : keyedTables(copy)) {
        bool plain = true;
        for (const auto& k : keys) plain &= SqlClassifier::isSafeIdentifier(k);
        if (!plain) continue;
        const std::string into = "INSERT INTO _changes (tbl, pk, op) ";
        std::string keyMoved;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i) keyMoved += " OR ";
            keyMoved += "OLD." + keys[i] + " IS NOT NEW." + keys[i];
        }
        statements.push_back({"CREATE TRIGGER IF NOT EXISTS _c_i_" + table + " AFTER INSERT ON " + table + " BEGIN " + into +
                              "VALUES ('" + table + "', " + keyArray(keys, "NEW") + ", 'i'); END"});
        // A key that moved: the old key is a row the server must lose.
        statements.push_back({"CREATE TRIGGER IF NOT EXISTS _c_u_" + table + " AFTER UPDATE ON " + table + " BEGIN " + into +
                              "SELECT '" + table + "', " + keyArray(keys, "OLD") + ", 'u' WHERE " + keyMoved + "; " + into +
                              "VALUES ('" + table + "', " + keyArray(keys, "NEW") + ", 'u'); END"});
        statements.push_back({"CREATE TRIGGER IF NOT EXISTS _c_d_" + table + " AFTER DELETE ON " + table + " BEGIN " + into +
                              "VALUES ('" + table + "', " + keyArray(keys, "OLD") + ", 'd'); END"});
    }
    copy.batch(statements);
}

void SyncedDatabase::dropChangeCapture(DataGateway& copy) {
    std::vector<SqlStatement> statements;
    for (const Row& r : copy.query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE '\\_c\\_%' ESCAPE '\\'")) {
        const std::string name = r.text("name");
        if (isCaptureTriggerName(name)) statements.push_back({"DROP TRIGGER IF EXISTS " + name});
    }
    statements.push_back({"DROP TABLE IF EXISTS _changes"});
    statements.push_back({"DROP TABLE IF EXISTS _acts"});
    statements.push_back({"DELETE FROM sync_meta WHERE k IN (?, ?, ?, ?, ?)",
                          {kOfflineMarkerKey, kSyncIdKey, kBalanceIdKey, sync_detail::kBalanceBodyKey, kRefusedActsKey}});
    copy.batch(statements);
}

bool SyncedDatabase::captureOfflineWork(LocalDatabase& copy) {
    try {
        if (!hasOfflineMarker(copy)) {
            // The baseline first, before any trigger and any offline write; the marker last, so that the
            // three always describe the same offline period.
            if (const auto base = branchCopyPath(".base.db")) {
                removeDatabaseFiles(*base);
                copy.execute("VACUUM INTO ?", {base->string()});
                std::error_code ec;
                fs::permissions(*base, fs::perms::owner_read | fs::perms::owner_write, ec);
            }
            installChangeCapture(copy);
            copy.execute("INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)", {kOfflineMarkerKey, nowIsoText()});
        }
        std::lock_guard lock(mutex_);
        captureReady_ = true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SyncedDatabase::offlineCaptureReady() const {
    std::lock_guard lock(mutex_);
    return captureReady_;
}

// ---------------------------------------------------------------------------------------------------------
// The switch

bool SyncedDatabase::switchToDeviceCopy() {
    std::promise<bool> mine;
    std::shared_future<bool> flight;
    bool runs = false;
    {
        std::lock_guard lock(mutex_);
        if (switch_.valid()) {
            flight = switch_;
        } else {
            flight = mine.get_future().share();
            switch_ = flight;
            runs = true;
        }
    }
    if (runs) {
        bool ready = false;
        try {
            switchBody();
            ready = offlineCaptureReady();
        } catch (...) {
        }
        {
            std::lock_guard lock(mutex_);
            switch_ = {};
        }
        mine.set_value(ready);
        publishSyncStatus();
    }
    return flight.get();
}

void SyncedDatabase::switchBody() {
    const std::shared_ptr<LocalDatabase> copy = deviceCopy();
    if (!copy) throw DbException("لا نسخةَ على هذا الجهاز");
    {
        std::lock_guard lock(mutex_);
        online_ = false;
        ++readGeneration_;
        offlineRetryDueAt_ = options_.clock() + kOfflineRetryPeriod;
    }
    cache_.invalidate();
    captureOfflineWork(*copy);
}

void SyncedDatabase::checkOfflineWrite(std::string_view sql) {
    // A newer program must not upgrade a copy that the server has not seen: the replay would carry rows
    // of a schema the server does not have.
    if (SqlClassifier::isSchemaChange(sql)) throw OfflineSwitchException(kUpgradeNeedsServer);
    if (offlineCaptureReady()) return;
    const std::shared_ptr<LocalDatabase> copy = deviceCopy();
    if (!copy || !captureOfflineWork(*copy)) throw OfflineSwitchException(kOfflineWorkLostNotSaved);
}

std::shared_ptr<LocalDatabase> SyncedDatabase::offlineCopy() {
    // Counted in the same step that finds the slot free: a replay never starts while a statement is on the
    // copy, so no offline write can land after its changes were read and before the capture is dropped.
    std::unique_lock lock(mutex_);
    slotFree_.wait(lock, [&] { return !exclusive_; });
    if (online_) return nullptr;
    if (!copy_) throw OfflineSwitchException(kOfflineWorkLostNotSaved);
    ++offlineTransactions_;
    return copy_;
}

void SyncedDatabase::releaseOfflineCopy() {
    std::lock_guard lock(mutex_);
    --offlineTransactions_;
}

namespace {
struct OfflineUse {
    SyncedDatabase* gateway;
    std::function<void()> release;
    ~OfflineUse() {
        if (release) release();
    }
};
}  // namespace

Rows SyncedDatabase::offlineQuery(std::string_view sql, const Args& args) {
    const auto copy = offlineCopy();
    if (!copy) return query(sql, args);
    OfflineUse use{this, [this] { releaseOfflineCopy(); }};
    if (SqlClassifier::isWriteStatement(sql)) checkOfflineWrite(sql);
    return copy->query(sql, args);
}

std::int64_t SyncedDatabase::offlineExecute(std::string_view sql, const Args& args) {
    const auto copy = offlineCopy();
    if (!copy) return execute(sql, args);
    OfflineUse use{this, [this] { releaseOfflineCopy(); }};
    checkOfflineWrite(sql);
    auto [id, statement] = withBlockId(sql, args);
    const std::int64_t result = copy->execute(statement.sql, statement.args);
    if (id && result != 0) return *id;
    return result;
}

void SyncedDatabase::offlineBatch(const std::vector<SqlStatement>& statements) {
    const auto copy = offlineCopy();
    if (!copy) return batch(statements);
    OfflineUse use{this, [this] { releaseOfflineCopy(); }};
    std::vector<SqlStatement> sent;
    sent.reserve(statements.size());
    for (const SqlStatement& s : statements) {
        checkOfflineWrite(s.sql);
        sent.push_back(withBlockId(s.sql, s.args).second);
    }
    copy->batch(sent);
}

void SyncedDatabase::runOfflineTransaction(const std::function<void()>& body) {
    std::shared_ptr<LocalDatabase> copy;
    {
        // Counted in the same step that finds the slot free, so a replay never starts between the two.
        std::unique_lock lock(mutex_);
        slotFree_.wait(lock, [&] { return !exclusive_; });
        if (!online_) {
            if (!copy_) throw OfflineSwitchException(kOfflineWorkLostNotSaved);
            copy = copy_;
            ++offlineTransactions_;
        }
    }
    if (!copy) return runSave(body, {}, false);
    struct Count {
        SyncedDatabase* g;
        ~Count() {
            std::lock_guard lock(g->mutex_);
            --g->offlineTransactions_;
        }
    } count{this};
    // One real transaction on the copy: the body's statements join it on this thread, and a body that
    // fails leaves the copy (and its capture) as it was. A save inside a save is part of its act.
    if (tlOfflineAct && tlOfflineAct->gateway == this) {
        copy->transaction([&] { body(); });
        return;
    }
    OfflineAct act;
    act.gateway = this;
    struct ActScope {
        OfflineAct* outer;
        explicit ActScope(OfflineAct& a) : outer(tlOfflineAct) { tlOfflineAct = &a; }
        ~ActScope() { tlOfflineAct = outer; }
    } scope(act);
    // A save that fails leaves no row on the copy: the ids it took from the block are given back with them,
    // so a smaller save after one refused at the block's end still finds what is left.
    const IdsMark idsBefore = idsMark();
    try {
        copy->transaction([&] {
            if (hasTable(*copy, "_changes")) {
                act.fromSeq = queryInt(*copy, "SELECT COALESCE(MAX(seq), 0) FROM _changes");
                act.tracked = true;
            }
            body();
            if (act.tracked) recordOfflineAct(*copy, act);
        });
    } catch (...) {
        giveBackIdsSince(idsBefore);
        throw;
    }
}

Rows SyncedDatabase::queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct& act) {
    if (TransactionRecorder* a = atomicRecorder()) {
        a->onceOnly = true;
        a->onceOnlyActs.push_back(act);
    }
    if (TransactionRecorder* plain = plainRecorder(); plain && online()) {
        // A save sent as a held-back group (no checked commit): the condition is read on the server itself,
        // never from a cache, and goes with the group for the server to find unchanged.
        Rows rows;
        try {
            noteServerRequest();
            rows = server().query(sql, args);
        } catch (const ServerUnreachableException& e) {
            onServerLost(e);
        }
        OrderedJson step = OrderedJson::object();
        step["sql"] = std::string(sql);
        OrderedJson argList = OrderedJson::array();
        for (const Value& v : args) argList.push_back(valueToJson(v));
        step["args"] = std::move(argList);
        step["rows"] = rowsToJson(rows);
        plain->checks.push_back(std::move(step));
        plain->onceOnly = true;
        plain->onceOnlyActs.push_back(act);
        return rows;
    }
    OfflineAct* running = tlOfflineAct && tlOfflineAct->gateway == this ? tlOfflineAct : nullptr;
    if (!running || online() || currentTransactionRecorder()) return query(sql, args);
    Rows rows = query(sql, args);
    Json argList = Json::array();
    for (const Value& v : args) argList.push_back(jsonOfValue(v));
    running->conditions.push_back(
        {{"sql", std::string(sql)}, {"args", std::move(argList)}, {"t", act.table}, {"id", jsonOfValue(act.id)}, {"s", act.sentence}});
    return rows;
}

bool SyncedDatabase::queryCapacity(std::string_view leftSql, const Args& args, double need, const OnceOnlyAct& act) {
    Args withNeed = args;
    withNeed.push_back(need - kCapacitySlack);
    const std::string holds = capacityHoldsSql(leftSql);
    OfflineAct* running = tlOfflineAct && tlOfflineAct->gateway == this ? tlOfflineAct : nullptr;
    if (!running || online() || currentTransactionRecorder()) {
        // Online inside a save the answer is what the server checks: only a change that leaves less than
        // the need refuses the commit (or the held-back group).
        const Rows rows = currentTransactionRecorder() ? queryCondition(holds, withNeed, act) : query(holds, withNeed);
        return !rows.empty() && valueToIntOrZero(rows.front()["ok"]) != 0;
    }
    const double left = valueToDoubleOrZero(queryScalar(*this, "SELECT COALESCE((" + std::string(leftSql) + "), 0) AS left", args));
    // An act the device let take more than was left rests on no capacity.
    if (left < need - kCapacitySlack) return false;
    Json argList = Json::array();
    for (const Value& v : args) argList.push_back(jsonOfValue(v));
    running->conditions.push_back({{"sql", std::string(leftSql)},
                                   {"args", std::move(argList)},
                                   {"t", act.table},
                                   {"id", jsonOfValue(act.id)},
                                   {"s", act.sentence},
                                   {"need", need},
                                   {"left", left}});
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Replay

std::int64_t SyncedDatabase::pendingChangeCount() { return replay_.pendingChangeCount(); }

bool SyncedDatabase::rowMatchesExpected(const Row& expected, const Row& row) {
    return OfflineReplay::rowMatchesExpected(expected, row);
}

std::pair<std::int64_t, std::int64_t> SyncedDatabase::pushOfflineChanges(LocalDatabase& copy) {
    return replay_.pushOfflineChanges(copy);
}

bool SyncedDatabase::reconnectAndReplay() { return replay_.reconnectAndReplay(); }

std::optional<std::pair<std::int64_t, std::int64_t>> SyncedDatabase::lastUploadResult() const {
    return replay_.lastUploadResult();
}







// ---------------------------------------------------------------------------------------------------------
// Status

int SyncedDatabase::addSyncStatusListener(SyncStatusListener listener) { return status_.addListener(std::move(listener)); }

void SyncedDatabase::removeSyncStatusListener(int handle) { status_.removeListener(handle); }

SyncStatus SyncedDatabase::syncStatus() const { return status_.current(); }

void SyncedDatabase::publishSyncStatus() {
    SyncStatus s;
    bool offline = false;
    {
        std::lock_guard lock(mutex_);
        s.online = online_;
        offline = !online_;
        s.deviceCopyPresent = copy_ != nullptr;
        s.uploading = uploading_;
        s.lastUploadError = lastUploadError_;
        s.settledLater = lastRefusedPending_;
        s.settledLaterSaved = lastRefusedPending_ && lastPendingSaved_;
        s.serverRefusal = serverRefusal_;
        if (waitingSaid_ && online_) s.waitingForServer = sync_detail::kWaitingForServer;
        if (const auto ahead = server_->serverClockAhead(); ahead && (*ahead > SyncStatus::kClockTolerance || *ahead < -SyncStatus::kClockTolerance))
            s.clockSkew = *ahead;
    }
    s.pendingChanges = offline ? pendingChangeCount() : 0;
    status_.publish(s);
}

}  // namespace tesvar
