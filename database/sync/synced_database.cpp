#include "database/sync/synced_database.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/files/file_io.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/gateway/sql_json.h"
#include "database/sync/device_copy.h"
#include "database/sync/internal/sync_texts.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/transaction_recorder.h"

namespace tesvar {

namespace {

constexpr const char* kUnconfirmed =
    "انقطع الاتصال بالخادم قبل أن يؤكّد الحفظ — تحقّق ممّا حُفظ قبل أن تعيد الحفظ";
constexpr const char* kUnconfirmedKept =
    "انقطع الاتصال بالخادم قبل أن يؤكّد الحفظ — لا تُعِد الحفظ: يُستكمَل وحده حين يعود الاتصال";
constexpr const char* kLostNotSaved = "انقطع الاتصال بالخادم فلم يُحفظ هذا — صار البرنامجُ يعمل على نسخة الجهاز: أعد الحفظ";
constexpr const char* kLostMaybeSaved =
    "انقطع الاتصال بالخادم قبل أن يصل ردّه، فربما لم يُحفظ هذا وربما حُفظ — صار البرنامجُ يعمل على نسخة الجهاز: "
    "تحقّق ممّا حُفظ قبل أن تعيد الحفظ";
constexpr const char* kLostMaybeSavedKept =
    "انقطع الاتصال بالخادم قبل أن يصل ردّه، فربما لم يُحفظ هذا وربما حُفظ — يُستكمَل وحده حين يعود الاتصال، "
    "وإن أعدت الحفظ عُرف فلم يُحفظ مرّتين";
constexpr const char* kCutOffDuringSave =
    "انقطع الاتصال بالخادم أثناء الحفظ فلم يُحفظ — صار البرنامجُ يعمل على نسخة الجهاز: أعد الحفظ";
constexpr const char* kNoIdsForNewRecords =
    "تعذّر الحفظ على الخادم: لم يُمنح هذا الجهاز أرقاماً للسجلّات الجديدة — أعد الاتصال ثمّ أعد الحفظ";
constexpr const char* kNumberTakenMeanwhile =
    "رقم هذا المستند أخذه جهازٌ آخر قبل أن يصل الحفظ إلى الخادم فلم يُحفظ — أعد الحفظ";

// The one id of a captured key, when the key is a single integer.
std::optional<std::int64_t> capturedId(const std::string& pk) {
    const nlohmann::json key = nlohmann::json::parse(pk, nullptr, false);
    if (!key.is_array() || key.size() != 1 || !key[0].is_number_integer()) return std::nullopt;
    return key[0].get<std::int64_t>();
}

// The document a save numbered from the server's counter: the first record it added under an id of its own
// (the head the number is given to); none when it drew no number.
std::optional<OnceOnlyAct> numberedDocument(LocalDatabase& copy, std::int64_t first, std::int64_t last) {
    if (queryInt(copy, "SELECT COUNT(*) FROM _changes WHERE seq BETWEEN ? AND ? AND tbl = 'sequences'", {first, last}) == 0)
        return std::nullopt;
    for (const Row& r : copy.query("SELECT tbl, pk FROM _changes WHERE seq BETWEEN ? AND ? AND op = 'i' ORDER BY seq", {first, last})) {
        const std::string table = r.text("tbl");
        if (!idKeyedTables().count(table)) continue;
        if (const auto id = capturedId(r.text("pk"))) return OnceOnlyAct{table, Value(*id), kNumberTakenMeanwhile};
    }
    return std::nullopt;
}

// The rows a save changed in place (neither added nor removed by it), each as the save left it: what tells
// later whether the server holds a save that added no record of its own (a shift closed, a status set).
nlohmann::json updatedRowImages(LocalDatabase& copy, std::int64_t first, std::int64_t last) {
    constexpr std::size_t kEnough = 8;
    nlohmann::json out = nlohmann::json::array();
    for (const Row& r : copy.query("SELECT DISTINCT tbl, pk FROM _changes c WHERE seq BETWEEN ? AND ? AND op = 'u' AND NOT EXISTS "
                                   "(SELECT 1 FROM _changes d WHERE d.seq BETWEEN ? AND ? AND d.tbl = c.tbl AND d.pk = c.pk AND d.op <> 'u')",
                                   {first, last, first, last})) {
        if (out.size() >= kEnough) break;
        const std::string table = r.text("tbl");
        const auto id = capturedId(r.text("pk"));
        if (!id || !idKeyedTables().count(table) || !SqlClassifier::isSafeIdentifier(table)) continue;
        const Rows rows = copy.query("SELECT * FROM " + table + " WHERE id = ?", {*id});
        if (rows.size() != 1) continue;
        out.push_back({{"t", table}, {"id", *id}, {"row", nlohmann::json::parse(rowsToJson(rows).front().dump())}});
    }
    return out;
}

}  // namespace

using sync_detail::kNoDeviceCopy;
using sync_detail::RecorderScope;
using sync_detail::tlRecorders;

SyncedDatabase::SyncedDatabase(std::shared_ptr<ServerDatabase> server) : SyncedDatabase(std::move(server), Options{}) {}

SyncedDatabase::SyncedDatabase(std::shared_ptr<ServerDatabase> server, Options options)
    : server_(std::move(server)), options_(std::move(options)), cache_(options_.clock) {
    const auto now = options_.clock();
    lastActivity_ = now;
    serverLastActivity_ = now;
    // Any request the server answers by refusing the key (a sync, a ping, a save) is told at once, online
    // too, and so is the first answer after it.
    server_->setRefusalListener([this](const std::optional<std::string>& refusal) { noteServerRefusal(refusal); });
    // A save held by a silent server is told from the thread that waits for it, whatever the tick is doing
    // (its own pull may be waiting on the same silent server).
    server_->setWaitingListener([this] { noteWaitingSave(); });
}

SyncedDatabase::~SyncedDatabase() {
    server_->setRefusalListener({});
    server_->setWaitingListener({});
    stopScheduler();
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    waitForBackgroundWork();
}

TransactionRecorder* SyncedDatabase::currentTransactionRecorder() const {
    for (auto it = tlRecorders.rbegin(); it != tlRecorders.rend(); ++it)
        if ((*it)->gateway == this) return (*it)->finished ? nullptr : *it;
    return nullptr;
}

TransactionRecorder* SyncedDatabase::plainRecorder() const {
    TransactionRecorder* r = currentTransactionRecorder();
    return r && !r->writeThrough && !r->atomic ? r : nullptr;
}

TransactionRecorder* SyncedDatabase::atomicRecorder() const {
    TransactionRecorder* r = currentTransactionRecorder();
    return r && r->atomic ? r : nullptr;
}

bool SyncedDatabase::readsSeeOwnWrites() const { return plainRecorder() == nullptr; }

bool SyncedDatabase::numbersByReadThenWrite() const { return atomicRecorder() != nullptr; }

std::string SyncedDatabase::offlineTerminalCode() const {
    if (online() || !options_.deviceCode) return {};
    // In the form the settings carry it (device.code), so that a number drawn with the settings and one
    // drawn without them count in the same sequence.
    const std::string code = normalizeDeviceCode(options_.deviceCode());
    return code.empty() ? std::string() : deviceCodeDisplay(code);
}

void SyncedDatabase::touch() {
    const auto now = options_.clock();
    std::lock_guard lock(mutex_);
    lastActivity_ = now;
}

void SyncedDatabase::noteServerRequest() {
    const auto now = options_.clock();
    std::lock_guard lock(mutex_);
    serverLastActivity_ = now;
}

void SyncedDatabase::invalidateAfterWrite(std::string_view sql) {
    {
        std::lock_guard lock(mutex_);
        ++readGeneration_;
    }
    cache_.invalidateFor(sql);
}

void SyncedDatabase::beginServerWrite() {
    // No write reaches the server while a copy is swapped: the swap could not tell whether its snapshot
    // holds it. Waiting and counting are one step, so a swap never starts between them.
    std::unique_lock lock(mutex_);
    slotFree_.wait(lock, [&] { return !exclusive_; });
    countServerWrite();
    ++serverWriteCounter_;
}

void SyncedDatabase::countServerWrite() {
    if (serverWritesInFlight_++ == 0)
        writesWaitingSince_ = std::max<std::chrono::steady_clock::rep>(options_.clock().time_since_epoch().count(), 1);
}

void SyncedDatabase::endServerWrite() {
    bool said = false;
    {
        std::lock_guard lock(mutex_);
        if (--serverWritesInFlight_ == 0) {
            writesWaitingSince_ = 0;
            wentOnWithCopy_ = false;
            said = waitingSaid_.exchange(false);
        }
    }
    writesDone_.notify_all();
    if (said) publishSyncStatus();
}

void SyncedDatabase::noteWaitingSave() {
    // Called on the thread of a request while it waits, which may hold any lock of the gateway: it takes
    // none, and tells the status last published with the wait added.
    const auto since = writesWaitingSince_.load();
    if (since == 0 || waitingSaid_) return;
    const auto waited = options_.clock().time_since_epoch() - std::chrono::steady_clock::duration(since);
    if (waited < kWaitSaidAfter || waitingSaid_.exchange(true)) return;
    SyncStatus s = status_.current();
    if (!s.online) return;
    s.waitingForServer = sync_detail::kWaitingForServer;
    status_.publish(s);
}

void SyncedDatabase::goOnWithCopy() {
    {
        std::lock_guard lock(mutex_);
        if (serverWritesInFlight_ == 0) return;
        wentOnWithCopy_ = true;
    }
    wentOn_.notify_all();
    server_->giveUpWaiting();
}

bool SyncedDatabase::pauseBeforeResend(int resends) {
    const auto wait = kResendPauses[resends];
    if (wentOnWithCopy_) return false;
    if (options_.pause) {
        options_.pause(wait);
    } else {
        std::unique_lock lock(mutex_);
        wentOn_.wait_for(lock, wait, [&] { return wentOnWithCopy_.load(); });
    }
    return !wentOnWithCopy_;
}

void SyncedDatabase::onServerLost(const DbException& lost, bool wrote) {
    const std::string cause = lost.cause().value_or(lost.message());
    bool exists = false;
    try {
        exists = copiesOn() && openDeviceCopy();
    } catch (const DbException&) {
    }
    // With a copy the work goes on there; the statement itself is not retried: the user repeats it.
    if (exists) {
        switchToDeviceCopy();
        // A write that left before the link went may stand on the server: "not saved" would send the user
        // to make it twice.
        const bool maybeApplied = wrote && dynamic_cast<const ReplyLostException*>(&lost) != nullptr;
        throw OfflineSwitchException(maybeApplied ? kLostMaybeSaved : kLostNotSaved, cause);
    }
    // Without a device copy there is nothing to switch to: the statement fails, nothing of it is retried,
    // and the next statement tries the server again.
    throw OfflineSwitchException(kNoDeviceCopy, cause);
}

bool SyncedDatabase::serverRecordsRequests() {
    {
        std::lock_guard lock(mutex_);
        if (recordsRequests_) return *recordsRequests_;
    }
    try {
        const ServerStatus status = server_->fetchStatus();
        auto has = [&](const char* cap) { return std::find(status.caps.begin(), status.caps.end(), cap) != status.caps.end(); };
        std::lock_guard lock(mutex_);
        recordsRequests_ = has(kRequestIdCap);
        recordsSelects_ = *recordsRequests_ && has(kSelectRequestIdCap);
        return *recordsRequests_;
    } catch (const DbException&) {
        return false;  // not known yet: asked again next time
    }
}

bool SyncedDatabase::serverRecordsSelects() {
    if (!serverRecordsRequests()) return false;
    std::lock_guard lock(mutex_);
    return recordsSelects_.value_or(false);
}

std::string SyncedDatabase::sendSettling(const ServerDatabase::WriteRequest& request, const std::string& id) {
    std::optional<std::chrono::steady_clock::time_point> firstLoss;
    std::optional<DbException> loss;
    for (int resends = 0;; ++resends) {
        try {
            return server_->sendWrite(request, id);
        } catch (const ReplyLostException& e) {
            if (!firstLoss) firstLoss = options_.clock();
            loss = e;
        } catch (const ServerUnreachableException&) {
            // Nothing of this send left; but an earlier one may have been applied.
            if (!firstLoss) throw;
        }
        // A server that does not recognise the id would apply a resend a second time.
        if (resends >= kResends || options_.clock() - *firstLoss >= kResendWindow || !serverRecordsRequests() ||
            !pauseBeforeResend(resends))
            throw Unsettled{loss->cause().value_or(loss->message())};
    }
}

std::string SyncedDatabase::sendWrites(const std::vector<ServerDatabase::WriteRequest>& requests,
                                       const std::vector<SqlStatement>* carry, bool returnsRows, bool forHeldSave) {
    // A write that returns its rows, made again while the one whose reply was lost still waits to be sent,
    // is that one: it goes under the kept id and gets the rows the server took the first time.
    const ServerDatabase::WriteRequest* repeat =
        requests.size() == 1 && requests.front().path == "/api/select" ? &requests.front() : nullptr;
    if (auto answered = pending_.flushPending(repeat)) return std::move(*answered);
    std::string reply;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const std::string id = ServerDatabase::newRequestId();
        try {
            reply = sendSettling(requests[i], id);
        } catch (const Unsettled& u) {
            // One request whose fate is unknown: its writes go on on the copy, as an offline save.
            if (carry && requests.size() == 1)
                if (const auto result = carryIntoOfflineWork(requests.front(), id, *carry)) throw CarriedOffline{*result};
            const bool kept = pending_.keepPending(requests, i, id, nullptr, forHeldSave);
            // The server is not answering: with a copy the work goes on there. A kept write is sent again,
            // with its id, before the offline changes at reconnect.
            bool exists = false;
            try {
                exists = copiesOn() && openDeviceCopy();
            } catch (const DbException&) {
            }
            if (exists) switchToDeviceCopy();
            if (returnsRows) throw OfflineSwitchException(kept ? kLostMaybeSavedKept : kLostMaybeSaved, u.cause);
            if (kept) throw OfflineSwitchException(kUnconfirmedKept, u.cause);
            throw OfflineSwitchException(kUnconfirmed, u.cause);
        }
    }
    return reply;
}

std::optional<std::int64_t> SyncedDatabase::carryIntoOfflineWork(const ServerDatabase::WriteRequest& request,
                                                                  const std::string& id,
                                                                  const std::vector<SqlStatement>& statements) {
    bool exists = false;
    try {
        exists = copiesOn() && openDeviceCopy();
    } catch (const DbException&) {
    }
    if (!exists) return std::nullopt;
    switchToDeviceCopy();
    const std::shared_ptr<LocalDatabase> copy = offlineCopy();
    if (!copy) return std::nullopt;
    struct Release {
        SyncedDatabase* g;
        ~Release() { g->releaseOfflineCopy(); }
    } release{this};
    if (!offlineCaptureReady()) return std::nullopt;
    std::int64_t first = 0, last = 0, result = 0, act = 0;
    nlohmann::json updated = nlohmann::json::array();
    try {
        copy->transaction([&] {
            first = queryInt(*copy, "SELECT COALESCE(MAX(seq), 0) FROM _changes") + 1;
            for (const SqlStatement& st : statements) result = copy->execute(st.sql, st.args);
            last = queryInt(*copy, "SELECT COALESCE(MAX(seq), 0) FROM _changes");
            if (sync_detail::tlCommitOnceOnly) {
                act = sync_detail::noteCarriedAct(*copy, first - 1,
                                                  sync_detail::tlCommitActs ? *sync_detail::tlCommitActs : std::vector<OnceOnlyAct>{});
            } else if (const auto document = numberedDocument(*copy, first, last)) {
                // A document numbered from the server's counter: refused there, its rows cannot merge as
                // offline work, which numbers apart, without the number another device was given meanwhile.
                act = sync_detail::noteCarriedAct(*copy, first - 1, {*document});
            }
            // Only a save the server checks again when it is sent once more (a checked commit, a group with
            // its conditions) may be sent again on a doubt: a plain write would be applied twice.
            if (request.path == "/api/commit" || sync_detail::tlCommitOnceOnly) updated = updatedRowImages(*copy, first, last);
        });
    } catch (const DbException&) {
        return std::nullopt;
    }
    // Kept with the rows it made: when the server turns out to have applied it, they leave the replay.
    // When it cannot be kept the rows are replayed like any offline change, which the merge takes as
    // already in place where the server has them.
    nlohmann::json carried = {{"from", first}, {"to", last}, {"statements", nlohmann::json::array()}};
    if (act > 0) carried["act"] = act;
    if (!updated.empty()) carried["updated"] = std::move(updated);
    for (const SqlStatement& st : statements) carried["statements"].push_back(nlohmann::json::parse(sqlStatementToMap(st).dump()));
    pending_.keepPending({request}, 0, id, carried);
    publishSyncStatus();
    return result;
}




Rows SyncedDatabase::serverSelect(std::string_view sql, const Args& args) {
    noteServerRequest();
    return server_->query(sql, args);
}

Rows SyncedDatabase::sharedServerRead(const std::string& key, const std::function<Rows()>& loader) {
    std::promise<Rows> mine;
    std::shared_future<Rows> flight;
    std::string flightKey;
    bool runs = false;
    {
        std::lock_guard lock(mutex_);
        flightKey = std::to_string(readGeneration_) + '\x01' + key;
        if (auto it = readsInFlight_.find(flightKey); it != readsInFlight_.end()) {
            flight = it->second;
            ++sharedReadJoins_;
        } else {
            flight = mine.get_future().share();
            readsInFlight_.emplace(flightKey, flight);
            runs = true;
        }
    }
    if (runs) {
        try {
            Rows rows = loader();
            {
                std::lock_guard lock(mutex_);
                readsInFlight_.erase(flightKey);
            }
            mine.set_value(std::move(rows));
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                readsInFlight_.erase(flightKey);
            }
            mine.set_exception(std::current_exception());
        }
    }
    // Every waiter gets its own copy of the rows, and of the failure: one exception object rethrown on
    // several threads at once would be shared by them.
    try {
        return flight.get();
    } catch (const ServerUnreachableException& e) {
        throw ServerUnreachableException(e);
    } catch (const DbException& e) {
        throw DbException(e);
    }
}

Rows SyncedDatabase::query(std::string_view sql, const Args& args) {
    touch();
    if (TransactionRecorder* a = atomicRecorder()) return checked_.atomicQuery(*a, sql, args);
    if (!online()) {
        if (currentTransactionRecorder()) throw OfflineSwitchException(kCutOffDuringSave);
        return offlineQuery(sql, args);
    }
    const bool write = SqlClassifier::isWriteStatement(sql);
    TransactionRecorder* t = plainRecorder();
    std::optional<std::string> key;
    bool pure = false;
    if (!write) {
        key = SqlClassifier::requestKey(sql, args);
        pure = SqlClassifier::isPureRead(sql);
    }
    if (!write && !t) {
        if (auto copy = localReadCopy(sql)) {
            try {
                return copy->query(sql, args);
            } catch (const DbException&) {
                // The server answers instead.
            }
        }
    }
    if (key) {
        if (t && pure) {
            if (auto it = t->reads.find(*key); it != t->reads.end()) return it->second;
        }
        if (auto hit = cache_.get(*key)) return std::move(*hit);
    }
    if (write) {
        invalidateAfterWrite(sql);
        if (t) t->reads.clear();
        beginServerWrite();
    }
    const std::uint64_t generation = cache_.generation();
    auto finish = [&] {
        if (!write) return;
        endServerWrite();
        invalidateAfterWrite(sql);
    };
    Rows rows;
    try {
        if (key && pure && !t) {
            rows = sharedServerRead(*key, [&] { return serverSelect(sql, args); });
        } else if (write && serverRecordsSelects()) {
            // Under an id, like every other write: a resend after a lost reply is answered with the rows
            // the server took, never applied twice, and one no resend settled is kept to be sent first.
            noteServerRequest();
            try {
                rows = ServerDatabase::selectRows(sendWrites({ServerDatabase::selectRequest(sql, args)}, nullptr, true, t != nullptr));
            } catch (const OfflineSwitchException& e) {
                // Inside a save that holds its writes back, what the server may hold is this write alone (a
                // number drawn), kept to be settled at the link-back; the save itself never left, so the user
                // is told it was not saved. A save made again gets the kept write's rows.
                if (t) throw OfflineSwitchException(online() ? kNoDeviceCopy : kCutOffDuringSave, e.cause().value_or(e.message()));
                throw;
            }
        } else {
            rows = serverSelect(sql, args);
        }
        // The copy gets the write without its RETURNING clause: the rows came from the server.
        if (write) applyToDeviceCopy({SqlStatement(SqlClassifier::stripReturning(sql), args)});
        if (key) {
            if (t && pure) t->reads.insert_or_assign(*key, rows);
            cache_.put(*key, sql, rows, generation);
        }
    } catch (const ServerUnreachableException& e) {
        finish();
        // A read outside a save is answered from the copy, when there is one.
        if (!write && !t) {
            bool exists = false;
            try {
                exists = copiesOn() && openDeviceCopy();
            } catch (const DbException&) {
            }
            if (exists) {
                switchToDeviceCopy();
                return offlineQuery(sql, args);
            }
            throw OfflineSwitchException(kNoDeviceCopy, e.cause().value_or(e.message()));
        }
        // A write of a save that holds its writes back: the save never left, whatever became of this write.
        onServerLost(e, write && !t);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return rows;
}

std::int64_t SyncedDatabase::execute(std::string_view sql, const Args& args) {
    touch();
    if (TransactionRecorder* a = atomicRecorder()) return checked_.atomicExecute(*a, sql, args);
    if (!online()) {
        if (currentTransactionRecorder()) throw OfflineSwitchException(kCutOffDuringSave);
        return offlineExecute(sql, args);
    }
    TransactionRecorder* t = plainRecorder();
    auto [id, statement] = withBlockId(sql, args);
    invalidateAfterWrite(statement.sql);
    if (t) {
        // Nothing is sent before the body ends, so an insert cannot learn the id the server would give it.
        // Handing out 0 would let the body write child rows under id 0: the save is refused instead.
        if (SqlClassifier::insertNeedsServerId(statement.sql, id, idKeyedTables())) {
            t->refusal = DbException(kNoIdsForNewRecords, "insert without an id: " + statement.sql.substr(0, 200));
            throw *t->refusal;
        }
        t->statements.push_back(std::move(statement));
        if (id) return *id;
        return statementKind(sql) == StatementKind::insert ? 0 : 1;
    }
    beginServerWrite();
    std::int64_t result = 0;
    try {
        noteServerRequest();
        const std::vector<SqlStatement> carry{statement};
        result = ServerDatabase::execResult(sendWrites({ServerDatabase::execRequest(statement.sql, statement.args)}, &carry));
    } catch (const CarriedOffline& c) {
        endServerWrite();
        invalidateAfterWrite(statement.sql);
        if (id && c.result != 0) return *id;
        return c.result;
    } catch (const ServerUnreachableException& e) {
        endServerWrite();
        invalidateAfterWrite(statement.sql);
        onServerLost(e);
    } catch (...) {
        endServerWrite();
        invalidateAfterWrite(statement.sql);
        throw;
    }
    applyToDeviceCopy({statement});
    endServerWrite();
    invalidateAfterWrite(statement.sql);
    // An insert that the server ignored (INSERT OR IGNORE meeting a duplicate) made no row under that id.
    if (id && result != 0) return *id;
    return result;
}

void SyncedDatabase::batch(const std::vector<SqlStatement>& statements) {
    touch();
    if (TransactionRecorder* a = atomicRecorder()) return checked_.atomicBatch(*a, statements);
    if (!online()) {
        if (currentTransactionRecorder()) throw OfflineSwitchException(kCutOffDuringSave);
        return offlineBatch(statements);
    }
    TransactionRecorder* t = plainRecorder();
    std::vector<SqlStatement> sent;
    sent.reserve(statements.size());
    for (const SqlStatement& s : statements) sent.push_back(withBlockId(s.sql, s.args).second);
    if (t) {
        for (SqlStatement& s : sent) {
            invalidateAfterWrite(s.sql);
            t->statements.push_back(std::move(s));
        }
        return;
    }
    sendStatements(sent);
}

void SyncedDatabase::sendStatements(const std::vector<SqlStatement>& statements, const OrderedJson& checks) {
    if (statements.empty()) return;
    const std::string checksText = checks.empty() ? std::string() : checks.dump();
    for (const SqlStatement& s : statements) invalidateAfterWrite(s.sql);
    beginServerWrite();
    auto finish = [&] {
        endServerWrite();
        for (const SqlStatement& s : statements) invalidateAfterWrite(s.sql);
    };
    try {
        noteServerRequest();
        // Pieces of at most 2,000 statements that the server keeps apart until the last one arrives, then
        // applies together; a group whose last piece never comes is never applied.
        const std::size_t parts = ServerDatabase::batchPieces(statements.size());
        const std::string groupId = parts > 1 ? ServerDatabase::newBatchGroupId() : std::string();
        std::vector<ServerDatabase::WriteRequest> pieces;
        for (std::size_t part = 0; part < parts; ++part)
            pieces.push_back(ServerDatabase::batchPieceRequest(statements, groupId, part, checksText));
        sendWrites(pieces, &statements);
        // The server applied the group whole, so the copy takes it whole too.
        applyToDeviceCopy(statements);
    } catch (const CarriedOffline&) {
        finish();
        return;
    } catch (const ServerUnreachableException& e) {
        finish();
        onServerLost(e);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void SyncedDatabase::open() {
    noteServerRequest();
    try {
        server_->open();
    } catch (const DbException&) {
        // A server that does not answer while a copy exists: the work goes on on the copy.
        bool exists = false;
        try {
            exists = copiesOn() && openDeviceCopy();
        } catch (const DbException&) {
        }
        if (!exists) throw;
        {
            std::lock_guard lock(mutex_);
            closed_ = false;
            feedRefreshDueAt_ = options_.clock() + kRefreshPeriod;
        }
        // A server that answered by refusing this device was told by the open's own check, through the
        // refusal listener: asking again would only make an offline start wait twice for a server that is away.
        switchToDeviceCopy();
        startScheduler();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        online_ = true;
    }
    serverRecordsRequests();  // known before a reply is ever lost
    // A write kept from an earlier run goes before any other; still unsettled, it waits for the next contact.
    try {
        pending_.flushPending();
    } catch (const DbException&) {
    }
    bool needCopy = false;
    if (copiesOn()) {
        bool exists = false;
        try {
            exists = openDeviceCopy();
        } catch (const DbException&) {
            // A copy file that does not open is replaced, unless offline work may sit in it (the swap checks).
            std::lock_guard lock(mutex_);
            copyBroken_ = true;
        }
        std::lock_guard lock(mutex_);
        closed_ = false;
        feedRefreshDueAt_ = options_.clock() + kRefreshPeriod;
        needCopy = !exists || copyBroken_;
    }
    // Offline work of an earlier run that was not replayed yet goes before any new server work.
    bool pendingOffline = false;
    if (!needCopy) {
        if (const auto copy = deviceCopy()) {
            try {
                pendingOffline = hasOfflineMarker(*copy);
            } catch (const DbException&) {
            }
        }
    }
    if (pendingOffline) {
        if (pendingChangeCount() == 0) {
            // A run without the server that wrote nothing left only its marker: there is no work to send,
            // and a start that waited for the retry timer would work apart from the server that answers.
            try {
                if (const auto copy = deviceCopy()) dropChangeCapture(*copy);
                if (const auto base = branchCopyPath(".base.db")) removeDatabaseFiles(*base);
            } catch (const DbException&) {
                switchToDeviceCopy();
            }
        } else {
            // The server answers now: the work waiting is sent before anything new is written, and only
            // when that fails does the gateway go on on the copy.
            switchToDeviceCopy();
            reconnectAndReplay();
        }
    }
    startScheduler();
    publishSyncStatus();
    // A new device gets its first copy in the background.
    if (needCopy) runInBackground([this] { refreshDeviceCopy(); });
}

void SyncedDatabase::close() {
    stopScheduler();
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        refreshDueAt_.reset();
        offlineRetryDueAt_.reset();
    }
    waitForBackgroundWork();
    std::shared_ptr<LocalDatabase> copy;
    {
        std::lock_guard lock(mutex_);
        ++readGeneration_;
        copy = std::move(copy_);
        copy_.reset();
    }
    cache_.invalidate();
    if (copy) copy->close();
    dropAttemptConnections();
    server_->close();
}

bool SyncedDatabase::ping() { return pingServer(); }

// The bar warns of the clock from the distance at which dates start to follow the server's time.
static_assert(SyncStatus::kClockTolerance == ServerDatabase::kClockTolerance);

std::chrono::system_clock::time_point SyncedDatabase::fillNow() const {
    // Apart from the server the device's own clock is all there is.
    return online() ? server_->fillNow() : server_->deviceNow();
}

bool SyncedDatabase::withServer() const { return online(); }

void SyncedDatabase::noteServerRefusal(const std::optional<std::string>& refusal) {
    {
        std::lock_guard lock(mutex_);
        if (serverRefusal_ == refusal) return;
        serverRefusal_ = refusal;
    }
    publishSyncStatus();
}

bool SyncedDatabase::pingServer() {
    noteServerRequest();
    const ServerDatabase::ConnectionCheck check = server_->checkConnection();
    std::optional<std::string> refusal;
    if (check.problem && check.answered) refusal = check.problem;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = serverRefusal_ != refusal;
        serverRefusal_ = refusal;
    }
    // A clock that came to differ from the server's (or stopped differing) is told at once too.
    const auto ahead = server_->serverClockAhead();
    const bool skewed = ahead && (*ahead > SyncStatus::kClockTolerance || *ahead < -SyncStatus::kClockTolerance);
    if (skewed != syncStatus().clockSkew.has_value()) changed = true;
    if (changed) publishSyncStatus();
    return !check.problem;
}

std::string SyncedDatabase::describe() const { return server_->describe(); }

bool SyncedDatabase::online() const {
    std::lock_guard lock(mutex_);
    return online_;
}

std::uint64_t SyncedDatabase::serverWriteCounter() const {
    std::lock_guard lock(mutex_);
    return serverWriteCounter_;
}

int SyncedDatabase::serverWritesInFlight() const {
    std::lock_guard lock(mutex_);
    return serverWritesInFlight_;
}

std::uint64_t SyncedDatabase::sharedReadJoins() const {
    std::lock_guard lock(mutex_);
    return sharedReadJoins_;
}

bool SyncedDatabase::idBlocksOn() const {
    std::lock_guard lock(mutex_);
    return ids_.on();
}

bool SyncedDatabase::schedulerRunning() const {
    std::lock_guard lock(mutex_);
    return scheduler_.joinable() && !stopping_;
}

std::chrono::seconds SyncedDatabase::pullInterval(std::chrono::steady_clock::duration idle) {
    if (idle < std::chrono::seconds(120)) return std::chrono::seconds(3);
    if (idle < kIdleLimit) return std::chrono::seconds(15);
    return std::chrono::seconds(300);
}

bool SyncedDatabase::shouldPingServer() const {
    const auto now = options_.clock();
    std::lock_guard lock(mutex_);
    return online_ && now - serverLastActivity_ > kPingAfterQuiet && now - lastActivity_ < kIdleLimit;
}

void SyncedDatabase::syncTick() {
    noteWaitingSave();
    try {
        pending_.flushPending();
    } catch (const DbException&) {
        // still unsettled: tried again at the next tick or write
    }
    runDueTimers();
    // Offline: the capture is completed if it is not yet, and the server is tried every 20 seconds.
    bool offline = false;
    bool retry = false;
    {
        std::lock_guard lock(mutex_);
        offline = !online_;
        const auto now = options_.clock();
        if (offline && offlineRetryDueAt_ && now >= *offlineRetryDueAt_) {
            offlineRetryDueAt_ = now + kOfflineRetryPeriod;
            retry = true;
        }
    }
    if (offline) {
        if (!offlineCaptureReady())
            if (const auto copy = deviceCopy()) captureOfflineWork(*copy);
        if (retry) {
            try {
                reconnectAndReplay();
            } catch (...) {
            }
        }
        return;
    }
    bool ping = false;
    bool refresh = false;
    {
        std::lock_guard lock(mutex_);
        const bool pulling = pull_.valid() && pull_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        if (!online_ || pulling || refreshRunning_ || exclusive_) return;
        if (feedSupport_ == FeedSupport::no || !copy_) {
            ping = true;
        } else if (feedSupport_ == FeedSupport::yes && !feed_.seq) {
            refresh = true;
        } else {
            const auto now = options_.clock();
            const auto interval = pullInterval(now - lastActivity_);
            if (lastPullAttempt_ && now - *lastPullAttempt_ < interval) return;
        }
    }
    if (refresh) return requestCopyRefresh();
    if (ping) {
        // The answer does not matter; a lost server is noticed by the next statement.
        if (!shouldPingServer()) return;
        pingServer();
        return;
    }
    try {
        pullFeed();
    } catch (const DbException&) {
        // The next tick pulls again.
    }
}

void SyncedDatabase::startScheduler() {
    if (!options_.scheduler) return;
    std::lock_guard lock(mutex_);
    if (scheduler_.joinable()) return;
    stopping_ = false;
    scheduler_ = std::thread([this] { schedulerLoop(); });
}

void SyncedDatabase::stopScheduler() {
    std::thread running;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        running.swap(scheduler_);
    }
    wake_.notify_all();
    if (running.joinable()) running.join();
}

void SyncedDatabase::schedulerLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (wake_.wait_for(lock, options_.tickPeriod, [&] { return stopping_; })) break;
        lock.unlock();
        try {
            syncTick();
        } catch (...) {
            // Background work never fails anyone.
        }
        lock.lock();
    }
}

}  // namespace tesvar
