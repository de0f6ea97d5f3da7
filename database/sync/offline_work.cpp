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
#include "database/sync/device_copy.h"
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
constexpr const char* kSyncIdKey = "branch.sync_id";
// The request id of the balance changes of the upload: kept with the capture, so that a replay that runs
// again after a cut-off sends them under the same id and the server applies them once.
constexpr const char* kBalanceIdKey = "branch.balance_id";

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

Value valueOfJson(const Json& v) {
    if (v.is_null()) return Value();
    if (v.is_boolean()) return Value(static_cast<std::int64_t>(v.get<bool>()));
    if (v.is_number_integer()) return Value(v.get<std::int64_t>());
    if (v.is_number()) return Value(v.get<double>());
    if (v.is_string()) return Value(v.get<std::string>());
    return Value(v.dump());
}

Json jsonOfValue(const Value& v) {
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

Json rowJson(const Row& row) {
    Json out = Json::object();
    for (std::size_t i = 0; i < row.size(); ++i) out[row.columns()[i]] = jsonOfValue(row[i]);
    return out;
}


// Columns that several devices move at once. Their offline change never travels as the value the device
// ended with (two devices that each sold 100 of 1 000 both end at 900, and taking either value loses the
// other's sales; two that each received at their own cost end at two averages, neither of them the true
// one): the merge leaves them as the server has them, and what this device did to them follows the merge
// as a change made on the server's values.
//   stock.qty, cost_layers.qty_left: the amount this device moved the balance by is added.
//   stock.avg_cost: the value this device added or took (balance × average, after less before) joins the
//     value the server holds, over the balance the server then holds: the weighted average of every
//     device's receipts, as one device saving them all would reach.
//   items.avg_cost: worked out again from the item's balances, once they are all in.
//   items.max_cost (when this device raised it): the higher of the server's and this device's.
struct OfflineReplayChanges {
    std::vector<SqlStatement> balances;  // sent first
    std::vector<SqlStatement> followers;  // sent after them: they read the balances
};

double offlineReplayNumber(const Row* row, const char* column) {
    const Value* v = row ? row->find(column) : nullptr;
    return valueToDoubleOrZero(v ? std::optional<Value>(*v) : std::nullopt);
}

void replayMovingColumns(const std::string& table, const std::vector<std::string>& keys, const Args& keyValues,
                         const Row* before, const Row& after, Json& rowObject, OfflineReplayChanges& out) {
    auto keepServers = [&](const char* column) {
        const Value* was = before ? before->find(column) : nullptr;
        if (was) rowObject[column] = jsonOfValue(*was);
        else rowObject.erase(column);
    };
    auto where = [&](Args& args) {
        std::string text;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            text += (i ? " AND " : "") + keys[i] + " = ?";
            args.push_back(keyValues[i]);
        }
        return text;
    };
    auto number = [&](const Row* row, const char* column) { return offlineReplayNumber(row, column); };
    if (table == "stock") {
        const double q0 = number(before, "qty"), q1 = number(&after, "qty");
        const double a0 = number(before, "avg_cost"), a1 = number(&after, "avg_cost");
        keepServers("qty");
        keepServers("avg_cost");
        const double dq = q1 - q0;
        if (!before || a1 != a0) {
            // SQLite reads every column of the row as it was before the update, so qty below is the
            // server's balance before this device's amount joins it. A balance that ends at nothing or
            // below has no value to spread: it keeps the average this device reached.
            const double dv = q1 * a1 - q0 * a0;
            Args args{dq, dv, dq, a1, dq};
            const std::string w = where(args);
            out.balances.push_back({"UPDATE stock SET avg_cost = CASE WHEN qty + ? > 0 THEN (qty * avg_cost + ?) / (qty + ?) ELSE ? END, "
                                    "qty = qty + ? WHERE " + w,
                                    std::move(args)});
        } else if (dq != 0.0) {
            Args args{dq};
            const std::string w = where(args);
            out.balances.push_back({"UPDATE stock SET qty = qty + ? WHERE " + w, std::move(args)});
        }
    } else if (table == "cost_layers") {
        const double dq = number(&after, "qty_left") - number(before, "qty_left");
        keepServers("qty_left");
        if (dq != 0.0) {
            Args args{dq};
            const std::string w = where(args);
            out.balances.push_back({"UPDATE cost_layers SET qty_left = qty_left + ? WHERE " + w, std::move(args)});
        }
    } else if (table == "items" && before) {
        if (number(before, "avg_cost") != number(&after, "avg_cost")) {
            keepServers("avg_cost");
            Args args;
            const std::string w = where(args);
            out.followers.push_back({"UPDATE items SET avg_cost = COALESCE((SELECT SUM(s.qty * s.avg_cost) / SUM(s.qty) FROM stock s "
                                     "WHERE s.item_id = items.id AND s.qty > 0), avg_cost) WHERE " + w,
                                     std::move(args)});
        }
        const double m1 = number(&after, "max_cost");
        if (m1 > number(before, "max_cost")) {
            keepServers("max_cost");
            Args args{m1};
            const std::string w = where(args);
            out.followers.push_back({"UPDATE items SET max_cost = MAX(max_cost, ?) WHERE " + w, std::move(args)});
        }
    }
}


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
// The acts the server refused at the first try of this upload: a replay sent again after a lost reply keeps
// them, since its own merged rows would now fail the same conditions.
constexpr const char* kRefusedActsKey = "branch.refused_acts";
constexpr const char* kActsChangedMeanwhile =
    "تغيّرت على الخادم أثناء الرفع بياناتٌ يعتمد عليها ما حُفظ دون اتصال فلم يُرفع شيء — يُعاد الرفع بعد قليل";
constexpr int kActRounds = 3;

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

// What the replay does with the acts saved offline.
struct ActsVerdict {
    std::set<std::pair<std::string, std::string>> withheld;  // rows (table, captured key) not sent
    std::vector<SqlStatement> takenBack;                     // the amounts refused acts moved, taken back
    OrderedJson checks = OrderedJson::array();               // conditions the merge must still find holding
    OrderedJson refused = OrderedJson::array();              // the refused acts, for the conflicts list
    bool any() const { return !checks.empty() || !refused.empty(); }
};

ActsVerdict settleOfflineActs(SyncedDatabase& gateway, LocalDatabase& copy, LocalDatabase* base) {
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

    std::set<std::string> listed;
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
                if (listed.insert(records[k].first.dump()).second) verdict.refused.push_back(std::move(records[k].first));
                break;
            }
    }
    return verdict;
}
}  // namespace

std::int64_t sync_detail::noteCarriedAct(LocalDatabase& copy, std::int64_t afterSeq) {
    OfflineAct act;
    act.fromSeq = afterSeq;
    return recordOfflineAct(copy, act);
}

void sync_detail::refuseCarriedAct(LocalDatabase& copy, std::int64_t act) {
    if (act <= 0 || !hasTable(copy, "_acts")) return;
    copy.execute("UPDATE _acts SET conditions = ? WHERE id = ?", {Json::array({Json{{"refused", true}}}).dump(), act});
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
    statements.push_back({"DELETE FROM sync_meta WHERE k IN (?, ?, ?, ?)", {kOfflineMarkerKey, kSyncIdKey, kBalanceIdKey, kRefusedActsKey}});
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
    copy->transaction([&] {
        if (hasTable(*copy, "_changes")) {
            act.fromSeq = queryInt(*copy, "SELECT COALESCE(MAX(seq), 0) FROM _changes");
            act.tracked = true;
        }
        body();
        if (act.tracked) recordOfflineAct(*copy, act);
    });
}

Rows SyncedDatabase::queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct& act) {
    if (TransactionRecorder* a = atomicRecorder()) a->onceOnly = true;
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

std::int64_t SyncedDatabase::pendingChangeCount() {
    const std::shared_ptr<LocalDatabase> copy = deviceCopy();
    if (!copy) return 0;
    try {
        if (!hasOfflineMarker(*copy)) return 0;
        return queryInt(*copy, "SELECT COUNT(DISTINCT tbl || pk) FROM _changes");
    } catch (const DbException&) {
        return 0;
    }
}

bool SyncedDatabase::rowMatchesExpected(const Row& expected, const Row& row) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& name = expected.columns()[i];
        const Value& e = expected[i];
        const Value* r = row.find(name);
        if (!r) {
            if (!e.isNull()) return false;
            continue;
        }
        const bool eNum = e.kind() == Value::Kind::integer || e.kind() == Value::Kind::real;
        const bool rNum = r->kind() == Value::Kind::integer || r->kind() == Value::Kind::real;
        if (eNum && rNum) {
            auto number = [](const Value& v) {
                return v.kind() == Value::Kind::integer ? static_cast<double>(v.intValue()) : v.realValue();
            };
            if (std::fabs(number(e) - number(*r)) > 1e-9) return false;
            continue;
        }
        if (!(e == *r)) return false;
    }
    return true;
}

std::pair<std::int64_t, std::int64_t> SyncedDatabase::pushOfflineChanges(LocalDatabase& copy) {
    std::shared_ptr<LocalDatabase> base;
    const auto basePath = branchCopyPath(".base.db");
    std::error_code ec;
    if (basePath && fs::exists(*basePath, ec)) {
        base = std::make_shared<LocalDatabase>(
            basePath->string(), LocalDatabase::Options{.separateConnection = true, .onConnect = applyUntrustedFileSettings});
        base->open();
    }
    struct CloseBase {
        std::shared_ptr<LocalDatabase>& b;
        ~CloseBase() {
            if (!b) return;
            try {
                b->close();
            } catch (...) {
            }
        }
    } closeBase{base};

    std::map<std::string, std::vector<std::string>> keys;
    for (auto& [table, k] : keyedTables(copy)) keys.emplace(table, std::move(k));
    auto readRow = [](LocalDatabase* db, const std::string& table, const std::vector<std::string>& k,
                      const Args& values) -> std::optional<Row> {
        if (!db) return std::nullopt;
        std::string where;
        for (std::size_t i = 0; i < k.size(); ++i) {
            if (i) where += " AND ";
            where += k[i] + " IS ?";  // IS: a NULL key part finds its row
        }
        try {
            const Rows rows = db->query("SELECT * FROM " + table + " WHERE " + where, values);
            if (rows.empty()) return std::nullopt;
            return rows.front();
        } catch (const DbException&) {
            return std::nullopt;
        }
    };

    // Every changed row once, in the order of its first change, read a part at a time: each part is built,
    // sent and dropped before the next is read, so memory holds one part whatever the offline work was.
    // A once-only act whose condition another device broke meanwhile leaves its rows out; when a condition
    // breaks between the verdict and the merge, the merge takes nothing and the upload is built again.
    for (int round = 1;; ++round) {
        const ActsVerdict acts = settleOfflineActs(*this, copy, base.get());
        std::string actsBody;
        if (acts.any()) actsBody = ",\"checks\":" + acts.checks.dump() + ",\"refused\":" + acts.refused.dump();
        bool changed = false;
        const std::int64_t touched = queryInt(copy, "SELECT COUNT(*) FROM (SELECT 1 FROM _changes GROUP BY tbl, pk)");
        const auto partSize = static_cast<std::int64_t>(kReplayPart);
        const auto parts = static_cast<std::size_t>((touched + partSize - 1) / partSize);
        const std::string device = options_.deviceCode ? normalizeDeviceCode(options_.deviceCode()) : std::string();
        std::string uploadId;
        // One group per attempt: a group cut off midway is never merged, and the next attempt sends it whole.
        const std::string group = parts > 1 ? ServerDatabase::newBatchGroupId() : std::string();
        OfflineReplayChanges moving;  // sent after the merge
        std::size_t heldEmpty = 0;  // empty parts not sent yet: with no change at all nothing is sent
        std::size_t sent = 0;
        std::pair<std::int64_t, std::int64_t> result{0, 0};
        auto send = [&](const std::string& changes) {
            if (uploadId.empty()) {
                if (const auto v = queryScalar(copy, "SELECT v FROM sync_meta WHERE k = ?", {kSyncIdKey})) uploadId = v->toText();
                if (uploadId.empty()) {
                    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count();
                    uploadId = device + "-" + std::to_string(micros);
                    copy.execute("INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)", {kSyncIdKey, uploadId});
                }
            }
            ++sent;
            result = postSyncPart(device, uploadId, changes, group, sent, parts, sent == parts ? actsBody : std::string(), &changed);
        };
        for (std::size_t p = 0; p < parts; ++p) {
            const Rows page = copy.query("SELECT tbl, pk, MIN(seq) AS s FROM _changes GROUP BY tbl, pk ORDER BY s LIMIT ? OFFSET ?",
                                         {partSize, static_cast<std::int64_t>(p) * partSize});
            Json part = Json::array();
            for (const Row& t : page) {
                const std::string table = t.text("tbl");
                const auto k = keys.find(table);
                if (k == keys.end() || k->second.empty()) continue;
                const Json pk = Json::parse(t.text("pk"), nullptr, false);
                if (!pk.is_array() || pk.size() != k->second.size()) continue;
                if (acts.withheld.count({table, t.text("pk")})) continue;
                Args values;
                for (const Json& v : pk) values.push_back(valueOfJson(v));
                const auto before = readRow(base.get(), table, k->second, values);
                const auto after = readRow(&copy, table, k->second, values);
                if (!before && !after) continue;
                if (before && after && rowMatchesExpected(*before, *after)) continue;
                Json keyObject = Json::object();
                const Row& source = after ? *after : *before;
                for (const std::string& column : k->second) {
                    const Value* v = source.find(column);
                    keyObject[column] = v ? jsonOfValue(*v) : Json(nullptr);
                }
                Json rowObject = after ? rowJson(*after) : Json(nullptr);
                if (after) replayMovingColumns(table, k->second, values, before ? &*before : nullptr, *after, rowObject, moving);
                part.push_back({{"t", table}, {"pk", keyObject}, {"base", before ? rowJson(*before) : Json(nullptr)},
                                {"row", std::move(rowObject)}});
            }
            if (part.empty() && sent == 0) {
                ++heldEmpty;
                continue;
            }
            for (; heldEmpty > 0; --heldEmpty) send("[]");
            send(part.dump());
        }
        // Every row withheld: the refusals still reach the conflicts list.
        if (sent == 0 && acts.any())
            for (; heldEmpty > 0; --heldEmpty) send("[]");
        if (changed) {
            copy.execute("DELETE FROM sync_meta WHERE k = ?", {kRefusedActsKey});
            if (round == kActRounds) throw DbException(kActsChangedMeanwhile);
            continue;
        }
        std::vector<SqlStatement> balanceChanges = std::move(moving.balances);
        for (const SqlStatement& s : acts.takenBack) balanceChanges.push_back(s);
        for (SqlStatement& s : moving.followers) balanceChanges.push_back(std::move(s));
        if (!balanceChanges.empty()) pushBalanceChanges(copy, balanceChanges);
        return result;
    }
}

void SyncedDatabase::pushBalanceChanges(LocalDatabase& copy, const std::vector<SqlStatement>& changes) {
    // Sent as one group under ids kept in the copy: a replay cut off after this reached the server sends
    // it again under the same ids, which the server answers from its record instead of adding twice.
    std::string id;
    if (const auto v = queryScalar(copy, "SELECT v FROM sync_meta WHERE k = ?", {kBalanceIdKey})) id = v->toText();
    if (id.empty()) {
        id = ServerDatabase::newRequestId();
        copy.execute("INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)", {kBalanceIdKey, id});
    }
    const std::size_t parts = ServerDatabase::batchPieces(changes.size());
    const std::string group = parts > 1 ? id.substr(0, 24) + "-balances" : std::string();
    for (std::size_t part = 0; part < parts; ++part) {
        const std::string partId = parts > 1 ? id + "-" + std::to_string(part) : id;
        try {
            noteServerRequest();
            sendSettling(ServerDatabase::batchPieceRequest(changes, group, part), partId);
        } catch (const Unsettled& u) {
            throw ServerUnreachableException(u.cause, u.cause);
        }
    }
}

std::pair<std::int64_t, std::int64_t> SyncedDatabase::postSyncPart(const std::string& device, const std::string& uploadId,
                                                                    const std::string& changes, const std::string& group,
                                                                    std::size_t part, std::size_t parts, const std::string& acts,
                                                                    bool* changed) {
    const std::string body = "{\"device\":" + Json(device).dump() + ",\"sync_id\":" + Json(uploadId).dump() +
                             ",\"changes\":" + changes + acts + "}";
    std::vector<std::pair<std::string, std::string>> headers;
    if (!group.empty()) {
        headers.emplace_back("x-batch-id", group);
        headers.emplace_back("x-batch-part", std::to_string(part) + "/" + std::to_string(parts));
    }
    std::string reply;
    try {
        reply = server_->postJsonUnslotted("/api/sync", body, std::chrono::seconds(300), nullptr, headers);
    } catch (const ReplyLostException& e) {
        throw ServerUnreachableException(e.message(), e.cause().value_or(""));
    }
    const Json value = Json::parse(reply, nullptr, false);
    auto number = [&](const char* name) -> std::int64_t {
        if (!value.is_object()) return 0;
        const auto it = value.find(name);
        if (it == value.end() || !it->is_number()) return 0;
        return it->is_number_integer() ? it->get<std::int64_t>() : static_cast<std::int64_t>(it->get<double>());
    };
    if (changed && value.is_object())
        if (const auto it = value.find("changed"); it != value.end() && it->is_boolean() && it->get<bool>()) *changed = true;
    return {number("applied"), number("conflicts")};
}

bool SyncedDatabase::reconnectAndReplay() {
    {
        std::lock_guard lock(mutex_);
        if (online_) return true;
        if (exclusive_ || offlineTransactions_ > 0 || !copy_) return false;
    }
    noteServerRequest();
    if (!server_->ping()) return false;
    // A write whose reply was lost goes first, with its own id: the server applies it at most once.
    try {
        flushPending();
    } catch (const DbException&) {
        return false;
    }
    std::shared_ptr<LocalDatabase> copy;
    {
        std::lock_guard lock(mutex_);
        if (online_) return true;
        if (exclusive_ || offlineTransactions_ > 0 || !copy_) return false;
        exclusive_ = true;
        uploading_ = true;
        copy = copy_;
    }
    publishSyncStatus();
    auto release = [&] {
        {
            std::lock_guard lock(mutex_);
            exclusive_ = false;
            uploading_ = false;
        }
        slotFree_.notify_all();
        publishSyncStatus();
    };
    try {
        // A capture that never completed holds no offline write (they were refused): nothing to send.
        if (hasOfflineMarker(*copy) && pendingChangeCount() > 0) {
            const auto result = pushOfflineChanges(*copy);
            std::lock_guard lock(mutex_);
            lastUploadResult_ = result;
        }
        dropChangeCapture(*copy);
        if (const auto base = branchCopyPath(".base.db")) removeDatabaseFiles(*base);
        {
            std::lock_guard lock(mutex_);
            ++readGeneration_;
            online_ = true;
            captureReady_ = false;
            lastUploadError_.reset();
            offlineRetryDueAt_.reset();
        }
        cache_.invalidate();
        copyFeed_.clearFeedPositionInMemory();
    } catch (const ServerUnreachableException&) {
        release();
        return false;
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(mutex_);
            const auto* db = dynamic_cast<const DbException*>(&e);
            lastUploadError_ = db ? db->message() : std::string(e.what());
        }
        release();
        return false;
    }
    release();
    try {
        refreshDeviceCopy();
    } catch (...) {
    }
    return true;
}

std::optional<std::pair<std::int64_t, std::int64_t>> SyncedDatabase::lastUploadResult() const {
    std::lock_guard lock(mutex_);
    return lastUploadResult_;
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
    }
    s.pendingChanges = offline ? pendingChangeCount() : 0;
    status_.publish(s);
}

}  // namespace tesvar
