#include "database/sync/feed_pull.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/errors/errors.h"
#include "core/format/outside_json.h"
#include "database/gateway/server_database.h"
#include "database/gateway/sql_json.h"
#include "database/schema/text_indexes.h"
#include "database/sync/sql_classifier.h"

namespace tesvar {

namespace {

using FeedJson = nlohmann::ordered_json;

std::string feedPullLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}


std::string textForm(const FeedJson& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::vector<std::pair<std::string, Value>> members(const FeedJson& object) {
    std::vector<std::pair<std::string, Value>> out;
    out.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) out.emplace_back(it.key(), valueFromJson(it.value()));
    return out;
}

}  // namespace

FeedPage parseFeedPage(const std::string& replyJson, std::int64_t after) {
    const FeedJson value = parseOutsideJson<FeedJson>(replyJson).value_or(FeedJson());
    FeedPage page;
    page.to = after;
    if (!value.is_object()) return page;
    if (auto it = value.find("rows"); it != value.end() && it->is_array()) {
        page.rows.reserve(it->size());
        for (const FeedJson& element : *it) {
            if (!element.is_object()) continue;
            const auto pk = element.find("pk");
            if (pk == element.end() || !pk->is_object()) continue;
            FeedChange change;
            if (auto t = element.find("t"); t != element.end()) change.table = textForm(*t);
            change.key = members(*pk);
            if (auto row = element.find("row"); row != element.end() && row->is_object()) change.row = members(*row);
            page.rows.push_back(std::move(change));
        }
    }
    if (auto it = value.find("to"); it != value.end() && it->is_number()) page.to = truncatedJsonNumber(*it);
    if (auto it = value.find("more"); it != value.end()) page.more = it->is_boolean() && it->get<bool>();
    if (auto it = value.find("reset"); it != value.end()) page.reset = it->is_boolean() && it->get<bool>();
    if (auto it = value.find("epoch"); it != value.end() && !it->is_null()) page.epoch = textForm(*it);
    if (auto it = value.find("schema_version"); it != value.end()) {
        if (it->is_number()) page.schemaVersion = truncatedJsonNumber(*it);
        else if (it->is_string()) page.schemaVersion = decimalInteger(it->get<std::string>());
    }
    if (auto it = value.find("caps"); it != value.end() && it->is_array())
        for (const FeedJson& cap : *it)
            if (cap.is_string()) page.caps.push_back(cap.get<std::string>());
    return page;
}

std::optional<FeedPage> requestFeedPage(ServerDatabase& server, std::int64_t after, const std::string& epoch) {
    FeedJson body = FeedJson::object();
    body["after"] = after;
    body["limit"] = kFeedPageLimit;
    body["epoch"] = epoch;
    // A pull changes nothing on the server, so one whose reply was lost on the way is simply asked again: a
    // copy left without its page stops following the server, and its device's saves lose their check.
    constexpr int kFeedPageAttempts = 4;
    for (int attempt = 1;; ++attempt) {
        try {
            const auto reply = server.postJsonSlotted("/api/pull", body.dump(), std::chrono::seconds(30));
            if (!reply) return std::nullopt;
            return parseFeedPage(*reply, after);
        } catch (const ReplyLostException&) {
            if (attempt == kFeedPageAttempts) throw;
        }
    }
}

bool isRefusedFeedTable(std::string_view table) {
    // SQLite compares table names without regard to letter case, so neither may we.
    const std::string name = feedPullLowerAscii(table);
    return name == "sync_meta" || name == "sync_queue" || name == "sync_conflicts" || name.rfind("sqlite_", 0) == 0;
}

std::optional<std::vector<SqlStatement>> feedPageStatements(DataGateway& db, const FeedPage& page,
                                                            FeedColumnCache& columns, std::optional<std::int64_t> position,
                                                            const std::string& epoch) {
    std::vector<SqlStatement> out;
    out.reserve(page.rows.size() + 2);
    for (const FeedChange& change : page.rows) {
        if (!SqlClassifier::isSafeIdentifier(change.table) || isRefusedFeedTable(change.table)) return std::nullopt;
        if (change.key.empty()) return std::nullopt;
        // The copy notes the rows its own indexes have yet to take in as the rows arrive; the server's notes
        // (worked off by a catch-up on the server) would take those away before the copy's index has them.
        if (isTextIndexPendingTable(change.table)) continue;
        auto cached = columns.find(change.table);
        if (cached == columns.end()) {
            std::set<std::string> names;
            try {
                for (const Row& r : db.query("SELECT name FROM pragma_table_info(?)", {change.table}))
                    names.insert(feedPullLowerAscii(r.text("name")));
            } catch (const DbException&) {
                return std::nullopt;
            }
            cached = columns.emplace(change.table, std::move(names)).first;
        }
        const std::set<std::string>& known = cached->second;
        if (known.empty()) return std::nullopt;  // no such table here
        auto knownColumn = [&](const std::string& name) {
            return SqlClassifier::isSafeIdentifier(name) && known.count(feedPullLowerAscii(name)) > 0;
        };
        for (const auto& [name, value] : change.key)
            if (!knownColumn(name)) return std::nullopt;
        if (change.row)
            for (const auto& [name, value] : *change.row)
                if (!knownColumn(name)) return std::nullopt;
        const std::string table = SqlClassifier::quoteIdentifier(change.table);
        if (!change.row) {
            std::string sql = "DELETE FROM " + table + " WHERE ";
            Args args;
            for (std::size_t i = 0; i < change.key.size(); ++i) {
                if (i) sql += " AND ";
                sql += SqlClassifier::quotedAssignment(change.key[i].first);
                args.push_back(change.key[i].second);
            }
            out.emplace_back(std::move(sql), std::move(args));
            continue;
        }
        // A row image without columns cannot be written; the feed never sends one.
        if (change.row->empty()) return std::nullopt;
        std::string sql = "INSERT OR REPLACE INTO " + table + " (";
        std::string marks;
        Args args;
        for (std::size_t i = 0; i < change.row->size(); ++i) {
            if (i) {
                sql += ", ";
                marks += ", ";
            }
            sql += SqlClassifier::quoteIdentifier((*change.row)[i].first);
            marks += "?";
            args.push_back((*change.row)[i].second);
        }
        sql += ") VALUES (" + marks + ")";
        out.emplace_back(std::move(sql), std::move(args));
    }
    if (out.empty() && position && page.to == *position && page.epoch == epoch) return out;
    out.push_back({"INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)", {kFeedSeqKey, std::to_string(page.to)}});
    out.push_back({"INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)", {kFeedEpochKey, page.epoch}});
    return out;
}

std::optional<std::int64_t> localSchemaVersion(DataGateway& db) {
    try {
        const Rows rows = db.query("SELECT v FROM app_meta WHERE k = 'schema_version'");
        if (rows.empty()) return std::nullopt;
        const Value& v = rows.front()["v"];
        if (v.isInt()) return v.intValue();
        if (v.isReal()) return static_cast<std::int64_t>(v.realValue());
        if (v.isText()) return decimalInteger(v.textValue());
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

FeedPosition readStoredFeedPosition(DataGateway& db) {
    FeedPosition position;
    try {
        const Rows rows = db.query("SELECT k, v FROM sync_meta WHERE k IN (?, ?)", {kFeedSeqKey, kFeedEpochKey});
        for (const Row& r : rows) {
            if (r.text("k") == kFeedSeqKey) position.seq = decimalInteger(r.text("v"));
            else position.epoch = r.text("v");
        }
    } catch (const std::exception&) {
        return {};
    }
    return position;
}

}  // namespace tesvar
