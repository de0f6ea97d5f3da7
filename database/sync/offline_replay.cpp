// The replay of offline work: the net change of every captured row, sent in parts of one group, the
// balances it moved, and the return online (see offline_replay.h).

#include "database/sync/offline_replay.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/gateway/sql_json.h"
#include "database/schema/row_dependencies.h"
#include "database/sync/device_copy.h"
#include "database/sync/internal/offline_acts.h"
#include "database/sync/synced_database.h"

namespace tesvar {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using sync_detail::ActsVerdict;
using sync_detail::jsonOfValue;
using sync_detail::kBalanceIdKey;
using sync_detail::kRefusedActsKey;
using sync_detail::kSyncIdKey;
using sync_detail::settleOfflineActs;
using sync_detail::valueOfJson;

constexpr const char* kActsChangedMeanwhile =
    "تغيّرت على الخادم أثناء الرفع بياناتٌ يعتمد عليها ما حُفظ دون اتصال فلم يُرفع شيء — يُعاد الرفع بعد قليل";
constexpr int kActRounds = 3;
constexpr const char* kNoCompanyOnServer =
    "لا يحمل الخادم هذه المنشأة: ملفّها ليس عليه — ما عُمل على هذا الجهاز باقٍ في نسخته، ويُرفع حين يُعاد ملفّ "
    "المنشأة إلى الخادم";

// Whether the server answers for a company of this name without holding its data (its file was lost or
// moved, and the server began an empty one), while this device's copy holds the company.
bool serverLacksCompany(ServerDatabase& server, LocalDatabase& copy) {
    const char* sql = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'app_meta'";
    if (queryInt(copy, sql) == 0) return false;
    try {
        return queryInt(server, sql) == 0;
    } catch (const ServerUnreachableException&) {
        throw;
    } catch (const DbException&) {
        return false;  // the replay says what went wrong
    }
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
//   physio_plans.sessions_total: the sessions this device added to the plan are added to the server's count.
struct OfflineReplayChanges {
    std::vector<SqlStatement> balances;  // sent first
    std::vector<SqlStatement> followers;  // sent after them: they read the balances
};

double offlineReplayNumber(const Row* row, const char* column) {
    const Value* v = row ? row->find(column) : nullptr;
    return valueToDoubleOrZero(v ? std::optional<Value>(*v) : std::nullopt);
}

// `heldQty` and `heldValue`: what moves of this device the merge held back (with the act they belong to) put
// into the balance; they stay out of what is added.
void replayMovingColumns(const std::string& table, const std::vector<std::string>& keys, const Args& keyValues,
                         const Row* before, const Row& after, Json& rowObject, OfflineReplayChanges& out, double heldQty = 0,
                         double heldValue = 0) {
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
        const double dq = q1 - q0 - heldQty;
        if (!before || a1 != a0) {
            // SQLite reads every column of the row as it was before the update, so qty below is the
            // server's balance before this device's amount joins it. A balance that ends at nothing or
            // below has no value to spread: it keeps the average this device reached.
            const double dv = q1 * a1 - q0 * a0 - heldValue;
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
        const double dq = number(&after, "qty_left") - number(before, "qty_left") - heldQty;
        keepServers("qty_left");
        if (dq != 0.0) {
            Args args{dq};
            const std::string w = where(args);
            out.balances.push_back({"UPDATE cost_layers SET qty_left = qty_left + ? WHERE " + w, std::move(args)});
        }
    } else if (table == "physio_plans" && before) {
        const double added = number(&after, "sessions_total") - number(before, "sessions_total");
        keepServers("sessions_total");
        if (added != 0.0) {
            Args args{added};
            const std::string w = where(args);
            out.balances.push_back({"UPDATE physio_plans SET sessions_total = sessions_total + ? WHERE " + w, std::move(args)});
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

// Every changed row of the device copy once, with the sequence number of its first change, kept for one round
// of a replay in a table of the copy's own connection (gone with it; dropped when the round ends) and read by
// that number from where the last part ended.
class ReplayOrder {
public:
    explicit ReplayOrder(LocalDatabase& copy) : copy_(copy) {
        copy_.execute("DROP TABLE IF EXISTS temp._replay_order");
        copy_.execute("CREATE TEMP TABLE _replay_order AS SELECT tbl, pk, MIN(seq) AS s FROM _changes GROUP BY tbl, pk");
        copy_.execute("CREATE INDEX temp._replay_order_by_first ON _replay_order (s)");
    }
    ~ReplayOrder() {
        try {
            copy_.execute("DROP TABLE IF EXISTS temp._replay_order");
        } catch (...) {
            // A closed copy took it with its connection.
        }
    }
    ReplayOrder(const ReplayOrder&) = delete;
    ReplayOrder& operator=(const ReplayOrder&) = delete;

    std::int64_t rows() { return queryInt(copy_, "SELECT COUNT(*) FROM temp._replay_order"); }
    // The next `count` rows whose first change came after `after`.
    Rows next(std::int64_t after, std::int64_t count) {
        return copy_.query("SELECT tbl, pk, s FROM temp._replay_order WHERE s > ? ORDER BY s LIMIT ?", {after, count});
    }

private:
    LocalDatabase& copy_;
};

}  // namespace

std::int64_t OfflineReplay::pendingChangeCount() {
    const std::shared_ptr<LocalDatabase> copy = gateway_.deviceCopy();
    if (!copy) return 0;
    try {
        if (!hasOfflineMarker(*copy)) return 0;
        return queryInt(*copy, "SELECT COUNT(DISTINCT tbl || pk) FROM _changes");
    } catch (const DbException&) {
        return 0;
    }
}

bool OfflineReplay::rowMatchesExpected(const Row& expected, const Row& row) {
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

std::pair<std::int64_t, std::int64_t> OfflineReplay::pushOfflineChanges(LocalDatabase& copy) {
    // Before any amount is worked out afresh against the baseline.
    settleKeptBalances(copy);
    std::shared_ptr<LocalDatabase> base;
    const auto basePath = gateway_.branchCopyPath(".base.db");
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

    // The records a made or edited row hangs on (a sale on its customer, an item's price on its item), as
    // this device holds them, by the words they are known by: a card of a row whose record another device
    // deleted names it by these, not by its id. Only those words travel, so an upload grows by a few bytes a
    // row, and each record is read once an upload.
    std::map<std::pair<std::string, std::string>, std::optional<Json>> wordsRead;
    auto parentRows = [&](const std::string& table, const Row& source) {
        Json out = Json::array();
        for (const RowDependency& d : rowDependencies()) {
            if (d.child != table) continue;
            const Value* id = source.find(std::string(d.column));
            if (!id || id->isNull() || (id->isInt() && id->intValue() == 0)) continue;
            const std::string parent(d.parent);
            auto known = wordsRead.find({parent, id->toText()});
            if (known == wordsRead.end()) {
                auto found = readRow(&copy, parent, {"id"}, {*id});
                if (!found) found = readRow(base.get(), parent, {"id"}, {*id});
                std::optional<Json> words;
                if (found) {
                    words = Json{{"id", jsonOfValue(*id)}};
                    for (const char* column : {"code", "name", "full_name", "doc_no", "conf_no", "room_no"})
                        if (const Value* v = found->find(column); v && !v->isNull()) (*words)[column] = jsonOfValue(*v);
                }
                known = wordsRead.emplace(std::make_pair(parent, id->toText()), std::move(words)).first;
            }
            if (known->second) out.push_back({{"t", parent}, {"row", *known->second}});
        }
        return out;
    };
    // Every changed row once, in the order of its first change, read a part at a time: each part is built,
    // sent and dropped before the next is read, so memory holds one part whatever the offline work was.
    // A once-only act whose condition another device broke meanwhile leaves its rows out; when a condition
    // breaks between the verdict and the merge, the merge takes nothing and the upload is built again.
    for (int round = 1;; ++round) {
        const ActsVerdict acts = settleOfflineActs(gateway_, copy, base.get());
        std::string actsBody;
        if (acts.any()) actsBody = ",\"checks\":" + acts.checks.dump() + ",\"refused\":" + acts.refused.dump();
        bool changed = false;
        // The changed rows in the order of their first change, grouped once per round into a table of this
        // connection and read from it a part at a time by that order: grouping the whole log again for every
        // part made a long offline day's replay grow with the square of its rows.
        ReplayOrder order(copy);
        const std::int64_t touched = order.rows();
        const auto partSize = static_cast<std::int64_t>(SyncedDatabase::kReplayPart);
        const auto parts = static_cast<std::size_t>((touched + partSize - 1) / partSize);
        const std::string device = gateway_.options_.deviceCode ? normalizeDeviceCode(gateway_.options_.deviceCode()) : std::string();
        std::string uploadId;
        // One group per attempt: a group cut off midway is never merged, and the next attempt sends it whole.
        const std::string group = parts > 1 ? ServerDatabase::newBatchGroupId() : std::string();
        // The rows whose amounts follow the merge, worked out once the merge said which moves it held back.
        struct MovingRow {
            std::string table;
            Args keyValues;
            std::optional<Row> before;
            Row after;
        };
        std::vector<MovingRow> movingRows;
        Json unmoved = Json::array();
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
            result = postSyncPart(device, uploadId, changes, group, sent, parts, sent == parts ? actsBody : std::string(), &changed,
                                  &unmoved);
        };
        std::int64_t after = 0;
        for (std::size_t p = 0; p < parts; ++p) {
            const Rows page = order.next(after, partSize);
            if (!page.empty()) after = page.back().integer("s");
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
                if (after) {
                    OfflineReplayChanges ignored;  // worked out again after the merge
                    replayMovingColumns(table, k->second, values, before ? &*before : nullptr, *after, rowObject, ignored);
                    if (!ignored.balances.empty() || !ignored.followers.empty()) movingRows.push_back({table, values, before, *after});
                }
                Json change = {{"t", table}, {"pk", keyObject}, {"base", before ? rowJson(*before) : Json(nullptr)},
                               {"row", std::move(rowObject)}};
                if (after)
                    if (Json parents = parentRows(table, source); !parents.empty()) change["parents"] = std::move(parents);
                part.push_back(std::move(change));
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
        // What the held moves put into a balance (a sale held with its act took from the item's balance and its
        // cost layers on this device) stays out of it on the server: it comes with its act, or never.
        std::map<std::string, std::pair<double, double>> held;  // balance key text → (quantity, value)
        auto heldKey = [](const std::string& table, const Args& key) {
            std::string text = table;
            for (const Value& v : key) text += "|" + v.toText();
            return text;
        };
        for (const Json& u : unmoved) {
            if (!u.is_object() || !u.contains("t") || !u["t"].is_string() || !u.contains("pk") || !u["pk"].is_object()) continue;
            const std::string table = u["t"].get<std::string>();
            const auto id = u["pk"].find("id");
            if ((table != "stock_moves" && table != "cost_layer_uses") || id == u["pk"].end()) continue;
            const auto was = readRow(base.get(), table, {"id"}, {valueOfJson(*id)});
            const auto now = readRow(&copy, table, {"id"}, {valueOfJson(*id)});
            if (was.has_value() == now.has_value()) continue;  // an edited move moved no balance by itself
            const Row& r = now ? *now : *was;
            const double sign = now ? 1.0 : -1.0;  // made here, or deleted here
            if (table == "stock_moves") {
                const double q = sign * (offlineReplayNumber(&r, "qty_in") - offlineReplayNumber(&r, "qty_out"));
                auto& h = held[heldKey("stock", {r["item_id"], r["warehouse_id"]})];
                h.first += q;
                h.second += q * offlineReplayNumber(&r, "unit_cost");
            } else {
                held[heldKey("cost_layers", {r["layer_id"]})].first -= sign * offlineReplayNumber(&r, "qty");
            }
        }
        OfflineReplayChanges moving;  // sent after the merge
        for (MovingRow& m : movingRows) {
            Json scratch = Json::object();
            const auto h = held.find(heldKey(m.table, m.keyValues));
            replayMovingColumns(m.table, keys[m.table], m.keyValues, m.before ? &*m.before : nullptr, m.after, scratch, moving,
                                h == held.end() ? 0.0 : h->second.first, h == held.end() ? 0.0 : h->second.second);
        }
        std::vector<SqlStatement> balanceChanges = std::move(moving.balances);
        for (const SqlStatement& s : acts.takenBack) balanceChanges.push_back(s);
        for (SqlStatement& s : moving.followers) balanceChanges.push_back(std::move(s));
        if (!balanceChanges.empty()) pushBalanceChanges(copy, balanceChanges);
        return result;
    }
}

void OfflineReplay::settleKeptBalances(LocalDatabase& copy) {
    // A group kept from an earlier link-back whose fate stayed unknown: sent again as it was, under its ids
    // (the server applies it once, or answers from its record), then taken into the baseline, so that what
    // the device moved since is all the next group carries. Under the old group's ids the server would
    // answer the new amounts from the old record and never add them.
    const auto id = queryScalar(copy, "SELECT v FROM sync_meta WHERE k = ?", {kBalanceIdKey});
    const auto body = queryScalar(copy, "SELECT v FROM sync_meta WHERE k = ?", {sync_detail::kBalanceBodyKey});
    if (!id || id->isNull() || !body || body->isNull()) return;
    std::vector<SqlStatement> kept;
    const Json list = Json::parse(body->toText(), nullptr, false);
    if (list.is_array())
        for (const Json& st : list) kept.push_back(sqlStatementFromJson(OrderedJson::parse(st.dump())));
    if (!kept.empty()) {
        sendBalanceGroup(kept, id->toText());
        if (const auto base = gateway_.branchCopyPath(".base.db"); base && fs::exists(*base)) {
            LocalDatabase baseline(base->string(), LocalDatabase::Options{.separateConnection = true, .onConnect = applyUntrustedFileSettings});
            baseline.open();
            try {
                baseline.transaction([&] {
                    for (const SqlStatement& st : kept) baseline.execute(st.sql, st.args);
                });
            } catch (...) {
                baseline.close();
                throw;
            }
            baseline.close();
        }
    }
    copy.execute("DELETE FROM sync_meta WHERE k IN (?, ?)", {kBalanceIdKey, sync_detail::kBalanceBodyKey});
}

void OfflineReplay::pushBalanceChanges(LocalDatabase& copy, const std::vector<SqlStatement>& changes) {
    // Sent as one group under ids kept in the copy with the group itself: a replay cut off after this
    // reached the server sends the same group again under the same ids (settleKeptBalances), which the
    // server answers from its record instead of adding twice.
    // A group an older program kept its id for, without its statements, goes under that id as it did there.
    if (const auto old = queryScalar(copy, "SELECT v FROM sync_meta WHERE k = ?", {kBalanceIdKey}); old && !old->isNull()) {
        sendBalanceGroup(changes, old->toText());
        return;
    }
    const std::string id = ServerDatabase::newRequestId();
    Json body = Json::array();
    for (const SqlStatement& st : changes) body.push_back(Json::parse(sqlStatementToMap(st).dump()));
    copy.batch({{"INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)", {kBalanceIdKey, id}},
                {"INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)", {sync_detail::kBalanceBodyKey, body.dump()}}});
    sendBalanceGroup(changes, id);
}

void OfflineReplay::sendBalanceGroup(const std::vector<SqlStatement>& changes, const std::string& id) {
    const std::size_t parts = ServerDatabase::batchPieces(changes.size());
    const std::string group = parts > 1 ? id.substr(0, 24) + "-balances" : std::string();
    for (std::size_t part = 0; part < parts; ++part) {
        const std::string partId = parts > 1 ? id + "-" + std::to_string(part) : id;
        try {
            gateway_.noteServerRequest();
            gateway_.sendSettling(ServerDatabase::batchPieceRequest(changes, group, part), partId);
        } catch (const SyncedDatabase::Unsettled& u) {
            throw ServerUnreachableException(u.cause, u.cause);
        }
    }
}

std::pair<std::int64_t, std::int64_t> OfflineReplay::postSyncPart(const std::string& device, const std::string& uploadId,
                                                                    const std::string& changes, const std::string& group,
                                                                    std::size_t part, std::size_t parts, const std::string& acts,
                                                                    bool* changed, Json* unmoved) {
    const std::string body = "{\"device\":" + Json(device).dump() + ",\"sync_id\":" + Json(uploadId).dump() +
                             ",\"changes\":" + changes + acts + "}";
    std::vector<std::pair<std::string, std::string>> headers;
    if (!group.empty()) {
        headers.emplace_back("x-batch-id", group);
        headers.emplace_back("x-batch-part", std::to_string(part) + "/" + std::to_string(parts));
    }
    std::string reply;
    try {
        reply = gateway_.server_->postJsonUnslotted("/api/sync", body, std::chrono::seconds(300), nullptr, headers);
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
    if (unmoved && value.is_object())
        if (const auto it = value.find("unmoved"); it != value.end() && it->is_array())
            for (const Json& u : *it) unmoved->push_back(u);
    return {number("applied"), number("conflicts")};
}

bool OfflineReplay::reconnectAndReplay() {
    {
        std::lock_guard lock(gateway_.mutex_);
        if (gateway_.online_) return true;
        if (gateway_.exclusive_ || gateway_.offlineTransactions_ > 0 || !gateway_.copy_) return false;
    }
    if (!gateway_.pingServer()) return false;
    // Merged into an empty company, the offline work would wait as conflicts of tables the server lacks and
    // the copy would then follow the empty server: it stays here, and the bar says why.
    {
        std::shared_ptr<LocalDatabase> held;
        {
            std::lock_guard lock(gateway_.mutex_);
            held = gateway_.copy_;
        }
        try {
            if (held && serverLacksCompany(*gateway_.server_, *held)) {
                {
                    std::lock_guard lock(gateway_.mutex_);
                    gateway_.serverRefusal_ = kNoCompanyOnServer;
                }
                gateway_.publishSyncStatus();
                return false;
            }
        } catch (const DbException&) {
            return false;
        }
    }
    // A write whose reply was lost goes first, with its own id: the server applies it at most once.
    try {
        gateway_.pending_.flushPending();
    } catch (const DbException&) {
        return false;
    }
    std::shared_ptr<LocalDatabase> copy;
    {
        std::lock_guard lock(gateway_.mutex_);
        if (gateway_.online_) return true;
        if (gateway_.exclusive_ || gateway_.offlineTransactions_ > 0 || !gateway_.copy_) return false;
        gateway_.exclusive_ = true;
        gateway_.uploading_ = true;
        copy = gateway_.copy_;
    }
    gateway_.publishSyncStatus();
    auto release = [&] {
        {
            std::lock_guard lock(gateway_.mutex_);
            gateway_.exclusive_ = false;
            gateway_.uploading_ = false;
        }
        gateway_.slotFree_.notify_all();
        gateway_.publishSyncStatus();
    };
    try {
        // A capture that never completed holds no offline write (they were refused): nothing to send.
        if (hasOfflineMarker(*copy) && pendingChangeCount() > 0) {
            const auto result = pushOfflineChanges(*copy);
            std::lock_guard lock(gateway_.mutex_);
            lastUploadResult_ = result;
        }
        gateway_.dropChangeCapture(*copy);
        if (const auto base = gateway_.branchCopyPath(".base.db")) removeDatabaseFiles(*base);
        {
            std::lock_guard lock(gateway_.mutex_);
            ++gateway_.readGeneration_;
            gateway_.online_ = true;
            gateway_.captureReady_ = false;
            gateway_.lastUploadError_.reset();
            gateway_.offlineRetryDueAt_.reset();
        }
        gateway_.cache_.invalidate();
        gateway_.copyFeed_.clearFeedPositionInMemory();
    } catch (const ServerUnreachableException&) {
        release();
        return false;
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(gateway_.mutex_);
            const auto* db = dynamic_cast<const DbException*>(&e);
            gateway_.lastUploadError_ = db ? db->message() : std::string(e.what());
        }
        release();
        return false;
    }
    release();
    try {
        gateway_.refreshDeviceCopy();
    } catch (...) {
    }
    return true;
}

std::optional<std::pair<std::int64_t, std::int64_t>> OfflineReplay::lastUploadResult() const {
    std::lock_guard lock(gateway_.mutex_);
    return lastUploadResult_;
}

}  // namespace tesvar
