// The pending file of writes whose fate stayed unknown: keeping them and sending them again (see
// pending_writes.h).

#include "database/sync/pending_writes.h"

#include <filesystem>

#include "core/errors/errors.h"
#include "core/files/file_io.h"
#include "database/gateway/local_database.h"
#include "database/gateway/sql_json.h"
#include "database/sync/device_copy.h"
#include "database/schema/document_numbering.h"
#include "database/schema/schema.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/internal/sync_texts.h"
#include "database/sync/synced_database.h"
#include "database/sync/transaction_recorder.h"

namespace tesvar {

namespace {

using FeedSupport = SyncedDatabase::FeedSupport;

constexpr const char* kSavedOnce = "ما انقطع الاتصال قبل أن يصل ردّه حُفظ على الخادم مرّةً واحدة";
constexpr const char* kCarriedNotHeld =
    "قال الخادم إنّ الحفظ تمّ ولم يجد ما حُفظ — لم يُحفظ على الخادم: أعد الحفظ";

}  // namespace

bool PendingWrites::serverHoldsCarried(const nlohmann::json& carried) {
    const std::shared_ptr<LocalDatabase> copy = gateway_.deviceCopy();
    if (!copy || !hasOfflineMarker(*copy)) return true;  // nothing of it waits in a replay
    // The records the save added on the copy under this device's own ids (and did not take away again):
    // each must be on the server under the same id. A row whose key the server chooses cannot be looked for.
    const Rows made = copy->query(
        "SELECT tbl, pk FROM _changes c WHERE seq BETWEEN ? AND ? AND op = 'i' AND NOT EXISTS (SELECT 1 FROM _changes d "
        "WHERE d.seq > c.seq AND d.seq <= ? AND d.tbl = c.tbl AND d.pk = c.pk AND d.op = 'd') GROUP BY tbl, pk",
        {carried.value("from", 0), carried.value("to", -1), carried.value("to", -1)});
    std::size_t looked = 0;
    for (const Row& r : made) {
        const std::string table = r.text("tbl");
        if (!idKeyedTables().count(table) || !SqlClassifier::isSafeIdentifier(table)) continue;
        const nlohmann::json pk = nlohmann::json::parse(r.text("pk"), nullptr, false);
        if (!pk.is_array() || pk.size() != 1 || !pk[0].is_number_integer()) continue;
        gateway_.noteServerRequest();
        if (gateway_.server_->query("SELECT 1 AS held FROM " + table + " WHERE id = ? LIMIT 1", {pk[0].get<std::int64_t>()}).empty())
            return false;
        ++looked;
    }
    if (looked > 0) return true;  // a commit is applied whole: one of its records there is all of it
    // A save that added no record of its own (a shift closed, a status set) is held when the rows it changed
    // read on the server as it left them; a "done" for one that never arrived finds them as they were.
    for (const auto& image : carried.value("updated", nlohmann::json::array())) {
        if (!image.is_object() || !image.contains("t") || !image["t"].is_string() || !image.contains("id") ||
            !image["id"].is_number_integer() || !image.contains("row") || !image["row"].is_object())
            continue;
        const std::string table = image["t"].get<std::string>();
        if (!idKeyedTables().count(table) || !SqlClassifier::isSafeIdentifier(table)) continue;
        gateway_.noteServerRequest();
        const Rows rows = gateway_.server_->query("SELECT * FROM " + table + " WHERE id = ?", {image["id"].get<std::int64_t>()});
        if (rows.size() != 1) return false;
        const nlohmann::json there = nlohmann::json::parse(rowsToJson(rows).front().dump());
        for (auto it = image["row"].begin(); it != image["row"].end(); ++it) {
            if (!there.contains(it.key())) continue;
            const nlohmann::json& mine = it.value();
            const nlohmann::json& theirs = there[it.key()];
            const bool same = mine.is_number() && theirs.is_number() ? mine.get<double>() == theirs.get<double>() : mine == theirs;
            if (!same) return false;
        }
    }
    return true;
}

void PendingWrites::settleCarried(const nlohmann::json& carried) {
    // The server applied the save: the baseline takes the same writes, and the rows they made leave the
    // replay (later offline changes of the same rows still count against the new baseline).
    const std::shared_ptr<LocalDatabase> copy = gateway_.deviceCopy();
    const auto base = gateway_.branchCopyPath(".base.db");
    if (!copy || !base || !hasOfflineMarker(*copy)) return;
    std::vector<SqlStatement> statements;
    for (const auto& st : carried.value("statements", nlohmann::json::array())) statements.push_back(sqlStatementFromJson(OrderedJson::parse(st.dump())));
    std::error_code ec;
    if (std::filesystem::exists(*base, ec)) {
        LocalDatabase baseline(base->string(), LocalDatabase::Options{.separateConnection = true, .onConnect = applyUntrustedFileSettings});
        baseline.open();
        try {
            baseline.transaction([&] {
                for (const SqlStatement& st : statements) baseline.execute(st.sql, st.args);
            });
        } catch (const DbException&) {
            baseline.close();
            return;  // the rows stay in the replay, which the merge takes as already in place
        }
        baseline.close();
    }
    copy->execute("DELETE FROM _changes WHERE seq BETWEEN ? AND ?", {carried.value("from", 0), carried.value("to", -1)});
}

void PendingWrites::giveBackTaken(const ServerDatabase::WriteRequest& taken, const std::string& reply) {
    const OrderedJson body = OrderedJson::parse(taken.body, nullptr, false);
    if (!body.is_object() || !body.contains("sql") || !body["sql"].is_string()) return;
    Args args;
    for (const auto& a : body.value("args", OrderedJson::array())) args.push_back(valueFromJson(a));
    const auto back = DocumentNumbering::givingBackTaken(body["sql"].get<std::string>(), args, ServerDatabase::selectRows(reply));
    if (!back) return;
    gateway_.noteServerRequest();
    gateway_.sendSettling(ServerDatabase::execRequest(back->sql, back->args), ServerDatabase::newRequestId());
}

bool PendingWrites::keepPending(const std::vector<ServerDatabase::WriteRequest>& requests, std::size_t from,
                                const std::string& id, const nlohmann::json& carried, bool giveBack) {
    if (gateway_.options_.pendingFile.empty() || !gateway_.serverRecordsRequests()) return false;
    std::lock_guard lock(pendingMutex_);
    try {
        nlohmann::json list = nlohmann::json::array();
        if (const auto bytes = readFileBytes(gateway_.options_.pendingFile)) {
            list = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
            if (!list.is_array()) list = nlohmann::json::array();
        }
        for (std::size_t i = from; i < requests.size(); ++i) {
            nlohmann::json headers = nlohmann::json::array();
            for (const auto& [k, v] : requests[i].headers) headers.push_back({k, v});
            list.push_back({{"path", requests[i].path},
                            {"body", requests[i].body},
                            {"headers", headers},
                            {"id", i == from ? id : ServerDatabase::newRequestId()}});
            if (!carried.is_null() && i + 1 == requests.size()) list.back()["carry"] = carried;
            if (giveBack && i == from) list.back()["give_back"] = true;
        }
        createFolders(std::filesystem::path(gateway_.options_.pendingFile).parent_path(), 0700);
        writeFileAtomically(gateway_.options_.pendingFile, list.dump(), 0600);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::string> PendingWrites::flushPending(const ServerDatabase::WriteRequest* repeat) {
    if (gateway_.options_.pendingFile.empty()) return std::nullopt;
    std::lock_guard lock(pendingMutex_);
    const auto bytes = readFileBytes(gateway_.options_.pendingFile);
    if (!bytes) return std::nullopt;
    std::optional<std::string> answered;
    nlohmann::json list = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    auto keep = [&] {
        std::error_code ec;
        if (list.empty()) std::filesystem::remove(gateway_.options_.pendingFile, ec);
        else writeFileAtomically(gateway_.options_.pendingFile, list.dump(), 0600);
    };
    if (!list.is_array()) list = nlohmann::json::array();
    while (!list.empty()) {
        const nlohmann::json& entry = list.front();
        ServerDatabase::WriteRequest request;
        request.path = entry.value("path", "");
        request.body = entry.value("body", "");
        if (auto h = entry.find("headers"); h != entry.end() && h->is_array())
            for (const auto& pair : *h)
                if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
                    request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        const std::string id = entry.value("id", "");
        // Only the write requests this gateway keeps are sent; anything else in the file is dropped.
        if ((request.path == "/api/exec" || request.path == "/api/batch" || request.path == "/api/commit" ||
             request.path == "/api/select") &&
            !id.empty()) {
            // A kept write changes the server like any other: a snapshot being taken must notice it.
            gateway_.beginServerWrite();
            struct End {
                SyncedDatabase* g;
                ~End() { g->endServerWrite(); }
            } end{&gateway_};
            try {
                gateway_.noteServerRequest();
                std::string reply = gateway_.sendSettling(request, id);
                const bool claimed = repeat && !answered && !entry.contains("carry") && repeat->path == request.path &&
                                     repeat->body == request.body && repeat->headers == request.headers;
                if (claimed) {
                    answered = reply;
                } else if (entry.value("give_back", false) && request.path == "/api/select") {
                    // A number taken for a save that never left, and no save made again took it: it goes back
                    // while it is still the last one handed out, so that none is drawn and never given. The
                    // user was told that save was not saved, which stays true: nothing is said of it now.
                    giveBackTaken(request, reply);
                    list.erase(list.begin());
                    keep();
                    continue;
                }
                if (auto carried = entry.find("carry"); carried != entry.end() && carried->is_object()) {
                    // A "done" is taken out of the replay only when what the save made is on the server. One
                    // that is not (the first send never arrived, and what answered held nothing) is sent once
                    // more under a new id, so that the server checks it afresh; a second "done" without the
                    // rows refuses it, and the user is told.
                    if (!serverHoldsCarried(*carried)) {
                        gateway_.noteServerRequest();
                        gateway_.sendSettling(request, ServerDatabase::newRequestId());
                        if (!serverHoldsCarried(*carried)) throw DbException(kCarriedNotHeld);
                    }
                    try {
                        settleCarried(*carried);
                    } catch (const std::exception&) {
                        // the rows stay in the replay
                    }
                }
                // The user was told it may not have been saved: what became of it is told once it is known.
                if (request.path == "/api/select") {
                    {
                        std::lock_guard stateLock(gateway_.mutex_);
                        gateway_.lastRefusedPending_ = kSavedOnce;
                        gateway_.lastPendingSaved_ = true;
                    }
                    gateway_.publishSyncStatus();
                }
                // It was never applied to the device copy; the copy learns of it from the feed or a new copy.
                std::lock_guard stateLock(gateway_.mutex_);
                if (gateway_.copy_) {
                    if (gateway_.feedSupport_ == FeedSupport::yes && gateway_.feed_.seq) {
                        gateway_.copyBehind_ = true;
                        gateway_.caughtUpAt_.reset();
                    } else {
                        gateway_.copyBroken_ = true;
                    }
                }
            } catch (const SyncedDatabase::Unsettled& u) {
                // Still kept; the write that asked for this flush was not sent.
                throw OfflineSwitchException(sync_detail::kNoDeviceCopy, u.cause);
            } catch (const ServerUnreachableException&) {
                throw;
            } catch (const DbException& e) {
                // The server answered with a refusal (a commit whose reads no longer hold): settled, nothing of
                // it was applied, and the user is told. An act that happens once takes the rows it left on the
                // copy out of the replay; any other save's rows merge as offline work.
                if (auto carried = entry.find("carry"); carried != entry.end() && carried->is_object() && carried->contains("act"))
                    if (const auto copy = gateway_.deviceCopy(); copy && (*carried)["act"].is_number_integer()) {
                        try {
                            sync_detail::refuseCarriedAct(*copy, (*carried)["act"].get<std::int64_t>());
                        } catch (const DbException&) {
                        }
                    }
                {
                    std::lock_guard stateLock(gateway_.mutex_);
                    gateway_.lastRefusedPending_ = e.message();
                    gateway_.lastPendingSaved_ = false;
                }
                gateway_.publishSyncStatus();  // the status bar tells what became of that save
            }
            gateway_.cache_.invalidate();
        }
        list.erase(list.begin());
        keep();
    }
    keep();
    return answered;
}

}  // namespace tesvar
