#include "company/linking/sync_conflicts.h"

#include <algorithm>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "access/auth/signed_in_user.h"
#include "access/permissions/permission_check.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/row_dependencies.h"
#include "database/gateway/server_database.h"
#include "database/sync/conflict_settlement.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/synced_database.h"

namespace tesvar {

namespace {

using OrderedJson = nlohmann::ordered_json;

Value valueOf(const OrderedJson& v) {
    if (v.is_null()) return Value();
    if (v.is_boolean()) return Value(static_cast<std::int64_t>(v.get<bool>()));
    if (v.is_number_integer()) return Value(v.get<std::int64_t>());
    if (v.is_number()) return Value(v.get<double>());
    if (v.is_string()) return Value(v.get<std::string>());
    return Value(v.dump());
}


}  // namespace

ConflictKindTexts conflictKindTexts(std::string_view kind) {
    if (kind == "deleted_here") return {"حُذف في الفرع وعُدّل على الخادم", "احذفه", "أبقِه"};
    if (kind == "deleted_there") return {"عُدّل في الفرع وحُذف على الخادم", "أعِده كما في الفرع", "اتركه محذوفاً"};
    if (kind == "error") return {"لم يُقبل من الفرع", std::nullopt, "تمّ"};
    return {"اختلفا في الحقل نفسِه", "اعتمد قيمة الفرع", "أبقِ قيمة الخادم"};
}

std::string conflictTableLabel(std::string_view table) { return settlementTableLabel(table); }

ConflictKey conflictKeyFromRow(const Row& row) {
    const OrderedJson pk = OrderedJson::parse(row.text("pk"), nullptr, false);
    ConflictKey key;
    if (!pk.is_object()) return key;
    for (auto it = pk.begin(); it != pk.end(); ++it) key.emplace_back(it.key(), valueOf(it.value()));
    return key;
}

namespace {

// The words a record is known by: the name or number of the row of `table` with that id; none when the
// table has none or the row is gone. The tables and columns are fixed names, never outside text.
std::optional<std::string> recordWords(DataGateway& gateway, std::string_view table, const Value& id) {
    static const std::map<std::string, std::string, std::less<>> named = {
        {"items", "SELECT name FROM items WHERE id = ?"},           {"partners", "SELECT name FROM partners WHERE id = ?"},
        {"accounts", "SELECT name FROM accounts WHERE id = ?"},     {"warehouses", "SELECT name FROM warehouses WHERE id = ?"},
        {"users", "SELECT full_name FROM users WHERE id = ?"},      {"invoices", "SELECT doc_no FROM invoices WHERE id = ?"},
        {"journals", "SELECT doc_no FROM journals WHERE id = ?"},   {"branches", "SELECT name FROM branches WHERE id = ?"},
        {"cost_centers", "SELECT name FROM cost_centers WHERE id = ?"},
        {"hr_runs", "SELECT doc_no FROM hr_runs WHERE id = ?"},     {"htl_rooms", "SELECT room_no FROM htl_rooms WHERE id = ?"},
        {"htl_room_types", "SELECT name FROM htl_room_types WHERE id = ?"},
        {"htl_reservations", "SELECT conf_no FROM htl_reservations WHERE id = ?"},
        // An instalment by its lease as well: "L-2024-9 — القسط 3".
        {"prop_rent_schedule", "SELECT COALESCE((SELECT lease_no FROM prop_leases l WHERE l.id = s.lease_id) || ' — ', '') || "
                               "'القسط ' || s.no FROM prop_rent_schedule s WHERE s.id = ?"},
        {"rest_orders", "SELECT order_no FROM rest_orders WHERE id = ?"},
        {"prop_leases", "SELECT lease_no FROM prop_leases WHERE id = ?"}};
    const auto sql = named.find(table);
    if (sql == named.end()) return std::nullopt;
    try {
        if (const auto v = queryScalar(gateway, sql->second, {id}); v && !v->isNull() && !v->toText().empty()) return v->toText();
    } catch (const DbException&) {
    }
    return std::nullopt;
}

// The table a key column such as item_id points to.
std::optional<std::string_view> referencedTable(std::string_view column) {
    static const std::map<std::string, std::string, std::less<>> tables = {
        {"item_id", "items"},       {"partner_id", "partners"}, {"account_id", "accounts"}, {"warehouse_id", "warehouses"},
        {"user_id", "users"},       {"invoice_id", "invoices"}, {"journal_id", "journals"}, {"branch_id", "branches"},
        {"cost_center_id", "cost_centers"}};
    const auto it = tables.find(column);
    if (it == tables.end()) return std::nullopt;
    return std::string_view(it->second);
}

// The row of a table of the dependency list with that id, as the server holds it; none when it is gone.
// Only a table of the list is read: a card's table came from a device.
std::optional<OrderedJson> listedRow(DataGateway& gateway, std::string_view table, const Value& id) {
    static const std::set<std::string, std::less<>> listed = [] {
        std::set<std::string, std::less<>> out;
        for (const RowDependency& d : rowDependencies()) {
            out.emplace(d.child);
            out.emplace(d.parent);
        }
        return out;
    }();
    if (!listed.count(table)) return std::nullopt;
    try {
        const Rows rows = gateway.query("SELECT * FROM " + std::string(table) + " WHERE id = ?", {id});
        if (rows.empty()) return std::nullopt;
        OrderedJson out = OrderedJson::object();
        const Row& r = rows.front();
        for (std::size_t i = 0; i < r.size(); ++i) {
            const Value& v = r[i];
            out[r.columns()[i]] = v.isNull() ? OrderedJson(nullptr) : v.isInt() ? OrderedJson(v.intValue()) : OrderedJson(v.toText());
        }
        return out;
    } catch (const DbException&) {
        return std::nullopt;
    }
}

}  // namespace

std::string conflictRowLabel(DataGateway& gateway, std::string_view table, const ConflictKey& key) {
    return conflictRowLabel(gateway, table, key, std::nullopt);
}

std::string conflictRowLabel(DataGateway& gateway, std::string_view table, const ConflictKey& key,
                             const std::optional<std::string>& deviceRow) {
    return conflictRowLabel(gateway, table, key, deviceRow, std::nullopt);
}

std::string conflictRowLabel(DataGateway& gateway, std::string_view table, const ConflictKey& key,
                             const std::optional<std::string>& deviceRow, const std::optional<std::string>& act) {
    // Each part of the key in words: a row's own id by the row's name or number, a column that points
    // to an item, a warehouse or a partner by that record's name ("سكر · المستودع الرئيسي", not "70 · 1"),
    // a price level as one ("المستوى 1"). A record the server no longer holds is named from the device's
    // own row, which the conflict keeps: its name (and code) rather than its id.
    std::optional<OrderedJson> own;
    if (deviceRow) {
        OrderedJson v = OrderedJson::parse(*deviceRow, nullptr, false);
        if (v.is_object()) own = std::move(v);
    }
    auto wordsOf = [](const OrderedJson& row) -> std::optional<std::string> {
        auto textOf = [&](const char* column) -> std::string {
            const auto it = row.find(column);
            if (it == row.end() || it->is_null()) return {};
            return it->is_string() ? it->get<std::string>() : it->dump();
        };
        for (const char* column : {"name", "full_name", "doc_no", "lease_no", "order_no", "conf_no", "room_no"}) {
            const std::string words = textOf(column);
            if (words.empty()) continue;
            const std::string code = textOf("code");
            return code.empty() || code == words ? words : words + " (" + code + ")";
        }
        return std::nullopt;
    };
    auto fromOwnRow = [&]() -> std::optional<std::string> { return own ? wordsOf(*own) : std::nullopt; };
    // A record the device's row hangs on, gone from the server: by the device's own row of it.
    OrderedJson parents = OrderedJson::array();
    if (act) {
        const OrderedJson a = OrderedJson::parse(*act, nullptr, false);
        if (a.is_object() && a.contains("parents") && a["parents"].is_array()) parents = a["parents"];
    }
    auto fromDevice = [&](std::string_view target, const Value& id) -> std::optional<std::string> {
        for (const OrderedJson& p : parents) {
            if (!p.is_object() || p.value("t", std::string()) != target || !p.contains("row") || !p["row"].is_object()) continue;
            const auto pid = p["row"].find("id");
            if (pid != p["row"].end() && valueOf(*pid).toText() == id.toText()) return wordsOf(p["row"]);
        }
        return std::nullopt;
    };
    // A record's words wherever they are: the server's row, or the device's row of a record gone here.
    auto recordNamed = [&](std::string_view target, const Value& id) -> std::optional<std::string> {
        if (auto words = recordWords(gateway, target, id)) return words;
        if (const auto row = listedRow(gateway, target, id))
            if (auto words = wordsOf(*row)) return words;
        return fromDevice(target, id);
    };
    // A row with no name of its own (a line, a stock move, a till's shift): by the records it belongs to,
    // as its screen shows it under them ("0002-1 · سكر"); a shift by its till and the moment it opened.
    auto withoutName = [&](const Value& id) -> std::optional<std::string> {
        std::optional<OrderedJson> row = listedRow(gateway, table, id);
        if (!row) row = own;
        if (!row) return std::nullopt;
        if (auto words = wordsOf(*row)) return words;
        std::string out;
        int named = 0;
        for (const RowDependency& d : rowDependencies()) {
            if (d.child != table || named == 2) continue;
            const auto v = row->find(std::string(d.column));
            if (v == row->end() || !v->is_number_integer() || v->get<std::int64_t>() == 0) continue;
            const auto words = recordNamed(d.parent, valueOf(*v));
            if (!words || out.find(*words) != std::string::npos) continue;
            out += (out.empty() ? "" : " · ") + *words;
            ++named;
        }
        if (!out.empty()) return out;
        const auto terminal = row->find("terminal");
        const auto opened = row->find("opened_at");
        if (terminal != row->end() && terminal->is_string() && opened != row->end() && opened->is_string()) {
            std::string at = opened->get<std::string>().substr(0, 16);
            std::replace(at.begin(), at.end(), 'T', ' ');
            return terminal->get<std::string>() + " — " + at;
        }
        return std::nullopt;
    };
    std::string out;
    for (const auto& [name, value] : key) {
        std::optional<std::string> words;
        if (name == "id") {
            words = recordWords(gateway, table, value);
            if (!words) words = fromOwnRow();
            if (!words) words = withoutName(value);
        } else if (const auto target = referencedTable(name)) {
            words = recordWords(gateway, *target, value);
            if (!words) words = fromDevice(*target, value);
        } else if (name == "level") {
            words = tr("المستوى") + " " + value.toText();
        }
        if (!out.empty()) out += name == "level" ? " — " : " · ";
        out += words ? *words : value.toText();
    }
    return out;
}

std::string conflictColumnLabel(std::string_view column) { return settlementColumnLabel(column); }

std::string conflictHeading(const Row& conflict, const std::string& recordLabel) {
    std::string head = tr(conflictTableLabel(conflict.text("tbl"))) + ": " + recordLabel;
    if (conflict.text("col") != "*") head += "  ·  " + tr(conflictColumnLabel(conflict.text("col")));
    return head;
}

std::string conflictValueText(const std::optional<std::string>& value) {
    if (!value) return "—";
    const OrderedJson v = OrderedJson::parse(*value, nullptr, false);
    if (v.is_discarded()) return *value;
    if (v.is_null()) return "—";
    if (v.is_object()) return tr("السجلّ كاملاً");
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

bool canResolveConflicts(DataGateway* gateway) {
    if (!gateway) throw DbException(kNoGateway);
    if (auto* synced = dynamic_cast<SyncedDatabase*>(gateway)) return synced->online();
    return true;
}

std::optional<std::string> branchSideRefusal(DataGateway& gateway, const Row& conflict) {
    return settlementRefusal(gateway, conflict);
}

ResolveOutcome resolveConflict(DataGateway* gateway, const SignedInUser* user, const Row& conflict, bool branchSide,
                               const std::string& now) {
    return resolveConflict(gateway, user, conflict, branchSide, now, {});
}

namespace {

// The settlement on the data server, in its transaction: one request, sent again with the same moment when
// its reply was lost (the server answers a settlement it already made as made).
SettleVerdict settleOnServer(ServerDatabase& server, const SettleRequest& request) {
    nlohmann::json body = nlohmann::json::object();
    body["conflict"] = request.conflict;
    body["side"] = request.branchSide ? "branch" : "server";
    body["by"] = request.by;
    body["at"] = request.at;
    body["twins"] = request.twins;
    if (request.seen) body["seen"] = *request.seen;
    for (int attempt = 0;; ++attempt) {
        try {
            long status = 0;
            const std::string reply = server.postJsonUnslotted("/api/settle", body.dump(), std::chrono::seconds(60), &status);
            if (status == 404 || status == 405) return {SettleVerdict::Kind::refused, kSettleNeedsNewerServer};
            const nlohmann::json v = nlohmann::json::parse(reply, nullptr, false);
            if (v.is_object() && v.value("settled", false)) return {SettleVerdict::Kind::settled, {}};
            if (v.is_object() && v.contains("already") && v["already"].is_string())
                return {SettleVerdict::Kind::settledAlready, v["already"].get<std::string>()};
            if (v.is_object() && v.contains("refused") && v["refused"].is_string())
                return {SettleVerdict::Kind::refused, v["refused"].get<std::string>(), v.value("card_changed", false)};
            throw DbException("استجابة غير متوقّعة من الخادم", reply.substr(0, 200));
        } catch (const ServerUnreachableException&) {
            if (attempt >= 2) throw;
        }
    }
}

}  // namespace

ResolveOutcome resolveConflict(DataGateway* gateway, const SignedInUser* user, const Row& conflict, bool branchSide,
                               const std::string& now, const Rows& twins) {
    if (!hasPermission(user, "tools.maintenance")) return {false, kNoResolveRight, true};
    try {
        if (!canResolveConflicts(gateway)) return {false, kResolveOffline, true};
    } catch (const DbException& e) {
        return {false, std::string(kResolveFailed) + e.message(), true};
    }
    SettleRequest request;
    request.conflict = valueToIntOrZero(conflict["id"]);
    request.branchSide = branchSide;
    request.by = (user ? user->username : std::string()) + " · " + (branchSide ? "الفرع" : "الخادم");
    request.at = now;
    // The same edit listed under another record (a customer's credit limit and its ledger account's) is
    // settled with it, the same way, in the same transaction.
    for (const Row& twin : twins) request.twins.push_back(valueToIntOrZero(twin["id"]));
    request.seen = conflict.optionalText("server");
    SettleVerdict verdict;
    try {
        // Decided where the cards and the company's rows are: on the data server in its own transaction; a
        // file that holds the cards itself settles them in one of its own.
        ServerDatabase* server = dynamic_cast<ServerDatabase*>(gateway);
        if (auto* synced = dynamic_cast<SyncedDatabase*>(gateway)) server = &synced->server();
        if (server) verdict = settleOnServer(*server, request);
        else verdict = gateway->transaction([&] { return settleConflictIn(*gateway, request); });
    } catch (const DbException& e) {
        return {false, std::string(kResolveFailed) + e.message(), true};
    }
    switch (verdict.kind) {
    case SettleVerdict::Kind::settled: return {true, kResolved, false};
    case SettleVerdict::Kind::settledAlready: return {false, verdict.sentence, true};
    case SettleVerdict::Kind::refused: break;
    }
    ResolveOutcome refused{false, verdict.sentence, true};
    refused.cardChanged = verdict.cardChanged;
    return refused;
}

SyncConflictsState::SyncConflictsState(std::function<std::shared_ptr<DataGateway>()> gateway,
                                       std::function<const SignedInUser*()> user)
    : gateway_(std::move(gateway)), user_(std::move(user)) {}

void SyncConflictsState::loadOpenConflicts() { apply(fetchOpenConflicts()); }

SyncConflictsState::Fetched SyncConflictsState::fetchOpenConflicts() const {
    Fetched out;
    const std::shared_ptr<DataGateway> gateway = gateway_ ? gateway_() : nullptr;
    if (!gateway) return out;
    try {
        out.rows = gateway->query("SELECT * FROM _sync_conflicts WHERE status = 'open' ORDER BY id DESC LIMIT 500");
    } catch (const DbException&) {
        out.rows.clear();
    }
    // One edit the program writes to two records at once (a customer's credit limit, and its ledger
    // account's) conflicts on both: it is listed once, under the customer, and settled as one.
    Rows shown;
    std::vector<bool> twin(out.rows.size(), false);
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        const Row& r = out.rows[i];
        if (r.text("tbl") != "partners" || r.text("col") == "*") continue;
        const ConflictKey key = conflictKeyFromRow(r);
        if (key.size() != 1 || key.front().first != "id") continue;
        std::optional<Value> account;
        try {
            account = queryScalar(*gateway, "SELECT account_id FROM partners WHERE id = ?", {key.front().second});
        } catch (const DbException&) {
        }
        if (!account || account->isNull()) continue;
        for (std::size_t j = 0; j < out.rows.size(); ++j) {
            const Row& a = out.rows[j];
            if (twin[j] || a.text("tbl") != "accounts" || a.text("col") != r.text("col") || a.text("kind") != r.text("kind") ||
                a.optionalText("local") != r.optionalText("local") || a.optionalText("server") != r.optionalText("server") ||
                a.optionalText("device") != r.optionalText("device"))
                continue;
            const ConflictKey accountKey = conflictKeyFromRow(a);
            if (accountKey.size() != 1 || accountKey.front().first != "id" || accountKey.front().second.toText() != account->toText()) continue;
            twin[j] = true;
            out.twins[r.text("id")].push_back(a);
        }
    }
    for (std::size_t i = 0; i < out.rows.size(); ++i)
        if (!twin[i]) shown.push_back(out.rows[i]);
    out.rows = std::move(shown);
    for (const Row& r : out.rows) {
        const std::string cacheKey = r.text("tbl") + ":" + r.text("pk");
        if (labels_.count(cacheKey) || out.newLabels.count(cacheKey)) continue;
        out.newLabels[cacheKey] =
            conflictRowLabel(*gateway, r.text("tbl"), conflictKeyFromRow(r), r.optionalText("local"), r.optionalText("act"));
    }
    for (const Row& r : out.rows) {
        try {
            if (const auto why = branchSideRefusal(*gateway, r)) out.blocked[r.text("id")] = *why;
        } catch (const DbException&) {
        }
    }
    return out;
}

void SyncConflictsState::apply(Fetched fetched) {
    for (auto& [k, v] : fetched.newLabels) labels_.emplace(k, std::move(v));
    conflicts_ = std::move(fetched.rows);
    twins_ = std::move(fetched.twins);
    blocked_ = std::move(fetched.blocked);
    loading_ = false;
}

std::optional<std::string> SyncConflictsState::branchBlocked(const Row& conflict) const {
    const auto it = blocked_.find(conflict.text("id"));
    if (it == blocked_.end()) return std::nullopt;
    return it->second;
}

std::string SyncConflictsState::recordLabel(const Row& conflict) const {
    const auto it = labels_.find(conflict.text("tbl") + ":" + conflict.text("pk"));
    return it == labels_.end() ? std::string() : it->second;
}

ResolveOutcome SyncConflictsState::resolveOnly(const Row& conflict, bool branchSide) const {
    const std::shared_ptr<DataGateway> gateway = gateway_ ? gateway_() : nullptr;
    const auto twins = twins_.find(conflict.text("id"));
    return resolveConflict(gateway.get(), user_ ? user_() : nullptr, conflict, branchSide, nowIsoText(),
                           twins == twins_.end() ? Rows{} : twins->second);
}

ResolveOutcome SyncConflictsState::resolve(const Row& conflict, bool branchSide) {
    ResolveOutcome outcome = resolveOnly(conflict, branchSide);
    if (outcome.resolved || outcome.cardChanged) loadOpenConflicts();
    return outcome;
}

}  // namespace tesvar
