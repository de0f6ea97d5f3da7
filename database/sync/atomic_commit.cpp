// Saves on the synced gateway: an atomic attempt checked and applied by the server in one step, or the plain
// path that holds a body's writes back and sends them as one group after it.

#include <algorithm>
#include <cctype>
#include <random>
#include <thread>
#include <typeinfo>

#include "core/errors/errors.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/gateway/server_refusal.h"
#include "database/schema/schema.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/synced_database.h"
#include "database/sync/transaction_recorder.h"
#include "database/gateway/sql_json.h"

namespace tesvar {

namespace {

constexpr const char* kAtomicCommitCutOffDuringSave =
    "انقطع الاتصال بالخادم أثناء الحفظ فلم يُحفظ — صار البرنامجُ يعمل على نسخة الجهاز: أعد الحفظ";
constexpr const char* kAtomicCommitUnconfirmed =
    "انقطع الاتصال بالخادم قبل أن يؤكّد الحفظ — تحقّق ممّا حُفظ قبل أن تعيد الحفظ";
constexpr const char* kAtomicCommitUnconfirmedKept =
    "انقطع الاتصال بالخادم قبل أن يؤكّد الحفظ — لا تُعِد الحفظ: يُستكمَل وحده حين يعود الاتصال";
constexpr const char* kBatchFailed = "فشلت الدفعة (تم التراجع عن كل العمليات)";

constexpr const char* kChangedWhileSaving =
    "لم يقبل الخادم هذا الحفظ بعد محاولاتٍ متتالية (تغيّرت بياناتٌ يعتمد عليها أو كان مشغولاً) فلم يُحفظ شيء — أعد الحفظ";

// A commit of more writes than this is left to the plain path, whose groups carry any number.
constexpr std::size_t kMaxAtomicWrites = 2000;

// Raised by a statement an atomic attempt cannot carry. It is no std::exception, so a body that catches
// database errors lets it pass; one that swallows everything still ends in the plain path (the flag).
struct AttemptAbort {};
// Ends the attempt's local transaction so that SQLite rolls it back.
struct AttemptRollback {};

OrderedJson argsJson(const Args& args) {
    OrderedJson out = OrderedJson::array();
    for (const Value& v : args) out.push_back(valueToJson(v));
    return out;
}

bool startsWithInsertOrReplace(std::string_view sql) {
    const auto b = sql.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return false;
    auto starts = [&](std::string_view word) {
        if (sql.size() - b < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(sql[b + i])) != word[i]) return false;
        return true;
    };
    return starts("INSERT") || starts("REPLACE");
}

}  // namespace

using sync_detail::RecorderScope;

// ---------------------------------------------------------------------------------------------------------
// transaction

void SyncedDatabase::runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) {
    runSave(body, onRetry, false);
}

void SyncedDatabase::runWriteThrough(const std::function<void()>& body) { runSave(body, {}, true); }

void SyncedDatabase::runSave(const std::function<void()>& body, const std::function<void()>& onRetry, bool writeThrough) {
    // A transaction asked for inside a running one joins it; its onRetry is not used.
    if (currentTransactionRecorder()) {
        body();
        return;
    }
    if (!online()) return runOfflineTransaction(body);
    if (online() && (onRetry || writeThrough)) {
        bool refusedOnce = false;
        for (int attempt = 1;; ++attempt) {
            bool passing = false;
            if (!atomicCommitReady(&passing)) {
                // A copy that is only slow to catch up (a pull still running on a busy link) is waited for;
                // a server or copy that cannot commit at all takes the plain path.
                if (!passing || attempt == kConflictAttempts) break;
                conflictPause(attempt);
                continue;
            }
            CommitAttempt a;
            try {
                a = tryAtomicCommit(body);
            } catch (const ServerRefusalException&) {
                // The database's rules refused the commit: a row the body did not read (a new counter, a
                // stock row, a unique number) was written meanwhile. The body runs once more, at once, on
                // fresh data, where it finds that row; refused again, the refusal is the answer.
                if (refusedOnce) throw;
                refusedOnce = true;
                if (onRetry) onRetry();
                continue;
            }
            if (a.ok) return;
            if (onRetry) onRetry();
            if (!a.retry) break;
            // What the body read changed on the server: it runs again on fresh data. Never the unchecked
            // plain path, whose writes would rest on reads nobody checked (a balance or a cost written from a
            // stale read); after this many conflicts nothing is saved and the user saves again.
            if (attempt == kConflictAttempts) throw DbException(kChangedWhileSaving);
            conflictPause(attempt);
        }
    }
    if (writeThrough) {
        // Each statement goes on its own as it runs: the body reads back what it wrote, but a failure
        // midway leaves what was already sent.
        TransactionRecorder recorder;
        recorder.gateway = this;
        recorder.writeThrough = true;
        RecorderScope scope(recorder);
        body();
        return;
    }
    // Held back and sent as one group. The conditions the body stated go with it, so the server applies it
    // only while they still hold; when one no longer does, the body runs once more on what the server now
    // holds (where it finds what changed and says so), and a second refusal is the answer.
    for (int run = 1;; ++run) {
        TransactionRecorder recorder;
        recorder.gateway = this;
        {
            RecorderScope scope(recorder);
            body();
        }
        if (recorder.refusal) throw *recorder.refusal;
        if (!online()) throw OfflineSwitchException(kAtomicCommitCutOffDuringSave);
        try {
            sendStatements(recorder.statements, recorder.checks);
            return;
        } catch (const ConditionChangedException&) {
            if (run == 2 || recorder.checks.empty()) throw;
            if (onRetry) onRetry();
        }
    }
}

void SyncedDatabase::conflictPause(int attempt) {
    // Devices that met on the same rows do not come back in step: each waits a random part of a window
    // that doubles with its conflicts, up to a second.
    thread_local std::minstd_rand jitter(std::random_device{}());
    const int window = std::min(5 << std::min(attempt, 8), 1000);
    const std::chrono::milliseconds wait(std::uniform_int_distribution<int>(0, window)(jitter));
    if (options_.pause) options_.pause(wait);
    else std::this_thread::sleep_for(wait);
}

// ---------------------------------------------------------------------------------------------------------
// The atomic attempt

bool SyncedDatabase::atomicCommitReady(bool* passing) {
    if (passing) *passing = false;
    waitForExclusiveSlot();
    bool needBlock = false;
    bool renew = false;
    bool pullFirst = false;
    {
        std::lock_guard lock(mutex_);
        if (!commitCap_ || feedSupport_ != FeedSupport::yes || !feed_.seq || !copy_ || copyBroken_ || exclusive_ || !copyPath_)
            return false;
        needBlock = ids_.loadDue();
        renew = ids_.holdsBlock();
    }
    // The attempt's inserts take their ids from the block; a load inside it would run with the copy held.
    if (needBlock) {
        try {
            sharedIdBlockLoad(false, renew);
        } catch (const std::exception&) {
            return false;
        }
    }
    {
        std::lock_guard lock(mutex_);
        const auto now = options_.clock();
        pullFirst = copyBehind_ || !caughtUpAt_ || now - *caughtUpAt_ > kCopyFreshFor;
    }
    if (pullFirst) {
        const std::shared_future<bool> pull = copyFeed_.startPull(true);
        if (pull.wait_for(options_.copyPullWait) != std::future_status::ready) {
            if (passing) *passing = true;
            return false;
        }
        try {
            if (!pull.get()) {
                if (passing) *passing = true;
                return false;
            }
        } catch (const ReplyLostException&) {
            // The pull's reply was lost on the way: the copy is only behind, as when the pull is slow. The
            // plain path here would send writes resting on reads nobody checks (an average cost worked out
            // from a stale balance); the next attempt pulls again.
            if (passing) *passing = true;
            return false;
        } catch (...) {
            return false;
        }
    }
    std::lock_guard lock(mutex_);
    const bool ready = online_ && commitCap_ && feedSupport_ == FeedSupport::yes && feed_.seq && copy_ && !copyBehind_ &&
                       !copyBroken_ && !exclusive_;
    if (!ready && passing) *passing = online_ && commitCap_ && feedSupport_ == FeedSupport::yes && copy_ && !copyBroken_;
    return ready;
}

void SyncedDatabase::beginAttemptWrite() {
    std::unique_lock lock(mutex_);
    slotFree_.wait(lock, [&] { return !exclusive_; });
    ++serverWritesInFlight_;
}

std::unique_ptr<LocalDatabase> SyncedDatabase::takeAttemptConnection(const std::filesystem::path& path,
                                                                     std::uint64_t& generation) {
    return attempts_.take(path, generation);
}

void SyncedDatabase::giveBackAttemptConnection(std::unique_ptr<LocalDatabase> connection, std::uint64_t generation) {
    attempts_.giveBack(std::move(connection), generation);
}

void SyncedDatabase::dropAttemptConnections() { attempts_.drop(); }

SyncedDatabase::CommitAttempt SyncedDatabase::tryAtomicCommit(const std::function<void()>& body) {
    touch();
    // A write kept from a lost link goes first; it is sent before this attempt counts as a write in flight.
    pending_.flushPending();
    const std::optional<std::filesystem::path> path = copyPath();
    const CommitAttempt fallback{false, false};
    if (!path) return fallback;
    TransactionRecorder r;
    r.gateway = this;
    r.atomic = true;
    beginAttemptWrite();
    struct End {
        SyncedDatabase* g;
        ~End() { g->endServerWrite(); }
    } end{this};

    std::exception_ptr failure;
    {
        std::uint64_t generation = 0;
        std::unique_ptr<LocalDatabase> local;
        bool rolledBack = false;
        try {
            local = takeAttemptConnection(*path, generation);
            local->rawTransaction([&](TransactionGateway& t) {
                r.local = &t;
                {
                    RecorderScope scope(r);
                    try {
                        body();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }
                // Nothing of the attempt stays in the copy: the writes reach it only from the server's answer.
                throw AttemptRollback{};
            });
        } catch (const AttemptRollback&) {
            rolledBack = true;
        } catch (...) {
            if (!failure) r.unsupported = true;
        }
        r.local = nullptr;
        r.finished = true;
        // A connection whose rehearsal was rolled back is as it was opened and serves the next save; any other
        // is closed.
        if (rolledBack) {
            giveBackAttemptConnection(std::move(local), generation);
        } else if (local) {
            try {
                local->close();
            } catch (...) {
            }
        }
    }

    bool ownFailure = false;  // the body failed with an error of its own (a validation, a refusal)
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AttemptAbort&) {
        } catch (const ServerUnreachableException& e) {
            onServerLost(e);
        } catch (const OfflineSwitchException&) {
            throw;
        } catch (const DbException& e) {
            if (typeid(e) == typeid(DbException)) return fallback;
            ownFailure = true;
        } catch (...) {
            ownFailure = true;
        }
    }
    if (r.unsupported || r.localFailure) return fallback;
    if (!online()) throw OfflineSwitchException(kAtomicCommitCutOffDuringSave);

    auto conflict = [&] {
        std::lock_guard lock(mutex_);
        caughtUpAt_.reset();  // the next attempt pulls fresh data first
        return CommitAttempt{false, true};
    };
    if (!failure && !r.writes.empty()) {
        if (r.writes.size() > kMaxAtomicWrites) return fallback;
        for (const SqlStatement& s : r.writes) invalidateAfterWrite(s.sql);
        {
            std::lock_guard lock(mutex_);
            ++serverWriteCounter_;
        }
        std::optional<bool> committed;
        struct OnceOnlyCommit {
            explicit OnceOnlyCommit(bool once) { sync_detail::tlCommitOnceOnly = once; }
            ~OnceOnlyCommit() { sync_detail::tlCommitOnceOnly = false; }
        } onceOnly(r.onceOnly);
        try {
            committed = commitSteps(r.steps, false, &r.writes);
        } catch (const CarriedOffline&) {
            // Its fate is unknown: the writes went on on the copy, and the commit is sent again first at
            // reconnect. The save stands, as an offline save does.
            for (const SqlStatement& s : r.writes) invalidateAfterWrite(s.sql);
            return {true, false};
        }
        for (const SqlStatement& s : r.writes) invalidateAfterWrite(s.sql);
        if (!committed) {
            // A server that can commit but refused this one for now (busy): the body runs again, checked.
            if (commitCapability()) return conflict();
            return fallback;
        }
        if (!*committed) return conflict();
        applyToDeviceCopy(r.writes);
        for (const SqlStatement& s : r.writes) invalidateAfterWrite(s.sql);
        return {true, false};
    }
    if (!r.steps.empty()) {
        const std::optional<bool> verified = commitSteps(r.steps, true);
        if (!verified) return fallback;
        if (!*verified) return conflict();
    }
    // The body failed on data the server confirms: its own error reaches the caller; the copy's own rules
    // refusing a write (a row another device made first) read as the server's refusal does.
    if (ownFailure) {
        try {
            std::rethrow_exception(failure);
        } catch (const DbException&) {
            throw;
        } catch (const std::exception& e) {
            if (auto refusal = constraintRefusalText(e.what())) throw ServerRefusalException(*refusal, e.what());
            throw;
        }
    }
    return {true, false};
}

std::optional<bool> SyncedDatabase::commitSteps(const OrderedJson& steps, bool dry, const std::vector<SqlStatement>* carry) {
    CommitResult result;
    try {
        noteServerRequest();
        result = commitSettling(steps.dump(), dry, carry);
    } catch (const OfflineSwitchException&) {
        throw;
    } catch (const ServerUnreachableException& e) {
        onServerLost(e);
    } catch (const ServerRefusalException&) {
        // Not a conflict of the reads: the save decides what follows (see runSave), after a fresh pull.
        std::lock_guard lock(mutex_);
        caughtUpAt_.reset();
        throw;
    } catch (const DbException&) {
        return std::nullopt;
    }
    if (result.unsupported) {
        std::lock_guard lock(mutex_);
        commitCap_ = false;
        return std::nullopt;
    }
    if (result.ok) return true;
    if (result.conflicts > 0) return false;
    return std::nullopt;
}

CommitResult SyncedDatabase::commitSettling(const std::string& stepsJson, bool dry, const std::vector<SqlStatement>* carry) {
    const std::string id = ServerDatabase::newRequestId();
    std::optional<std::chrono::steady_clock::time_point> firstLoss;
    std::optional<ReplyLostException> loss;
    for (int resends = 0;; ++resends) {
        try {
            return server_->commit(stepsJson, dry, id);
        } catch (const ReplyLostException& e) {
            if (!firstLoss) firstLoss = options_.clock();
            loss = e;
        } catch (const ServerUnreachableException&) {
            if (!firstLoss) throw;  // nothing of it reached the server
        }
        // A dry commit changes nothing: its fate does not matter, only that no verdict came.
        if (dry) throw ServerUnreachableException(*loss);
        if (resends >= kResends || options_.clock() - *firstLoss >= kResendWindow || !serverRecordsRequests()) {
            const std::string cause = loss->cause().value_or(loss->message());
            std::string body = "{\"steps\":" + stepsJson + "}";
            const std::vector<ServerDatabase::WriteRequest> kept{{"/api/commit", std::move(body), {}}};
            // Only while it can be sent again: a refusal at reconnect leaves its rows to merge like any
            // offline change, an acceptance takes them out of the replay.
            if (carry && !options_.pendingFile.empty() && serverRecordsRequests())
                if (const auto result = carryIntoOfflineWork(kept.front(), id, *carry)) throw CarriedOffline{*result};
            if (pending_.keepPending(kept, 0, id)) throw OfflineSwitchException(kAtomicCommitUnconfirmedKept, cause);
            throw OfflineSwitchException(kAtomicCommitUnconfirmed, cause);
        }
        const auto wait = kResendPauses[resends];
        if (options_.pause) options_.pause(wait);
        else std::this_thread::sleep_for(wait);
    }
}

std::optional<std::string> SyncedDatabase::lastRefusedPending() const {
    std::lock_guard lock(mutex_);
    return lastRefusedPending_;
}

// ---------------------------------------------------------------------------------------------------------
// Statements inside an atomic attempt

void SyncedDatabase::abortAttempt(TransactionRecorder& r) {
    r.unsupported = true;
    throw AttemptAbort{};
}

Rows SyncedDatabase::atomicQuery(TransactionRecorder& r, std::string_view sql, const Args& args) {
    if (r.unsupported || SqlClassifier::isWriteStatement(sql) || SqlClassifier::hasReturning(sql) ||
        SqlClassifier::isNonDeterministic(sql))
        abortAttempt(r);
    if (SqlClassifier::isServerPassThrough(sql)) return serverSelect(sql, args);
    const std::optional<std::string> key = SqlClassifier::requestKey(sql, args);
    if (!key) abortAttempt(r);
    if (auto it = r.reads.find(*key); it != r.reads.end()) return it->second;
    if (auto hit = cache_.get(*key)) return std::move(*hit);
    Rows rows;
    try {
        rows = r.local->query(sql, args);
    } catch (const DbException& e) {
        r.localFailure = true;
        throw DbException("فشل الاستعلام", std::string(e.what()) + " — " + std::string(sql));
    }
    for (const Row& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row[i].isBytes()) abortAttempt(r);  // a byte string has no JSON form the server compares
    OrderedJson step = OrderedJson::object();
    step["sql"] = std::string(sql);
    step["args"] = argsJson(args);
    step["rows"] = rowsToJson(rows);
    r.steps.push_back(std::move(step));
    r.reads.insert_or_assign(*key, rows);
    return rows;
}

std::int64_t SyncedDatabase::atomicExecute(TransactionRecorder& r, std::string_view sql, const Args& args) {
    if (r.unsupported || SqlClassifier::hasReturning(sql)) abortAttempt(r);
    auto [id, statement] = withBlockId(sql, args);
    if (SqlClassifier::insertNeedsServerId(statement.sql, id, idKeyedTables())) abortAttempt(r);
    invalidateAfterWrite(statement.sql);
    r.reads.clear();
    const bool write = SqlClassifier::isWriteStatement(statement.sql);
    std::int64_t n = 0;
    try {
        if (write) {
            r.local->execute(statement.sql, statement.args);
            const auto changed = queryScalar(*r.local, "SELECT changes() AS n");
            n = changed && changed->isNumber() ? valueToIntOrZero(changed) : 0;
        } else {
            r.local->execute(statement.sql, statement.args);
        }
    } catch (const DbException& e) {
        r.localFailure = true;
        // The statement goes to the cause, for the log; the user reads only what failed.
        throw DbException("فشل التنفيذ", std::string(e.what()) + " — " + std::string(sql));
    }
    OrderedJson step = OrderedJson::object();
    step["sql"] = statement.sql;
    step["args"] = argsJson(statement.args);
    if (write) step["n"] = n;
    r.steps.push_back(std::move(step));
    r.writes.push_back(std::move(statement));
    if (startsWithInsertOrReplace(sql)) return n != 0 && id ? *id : 0;
    return n;
}

void SyncedDatabase::atomicBatch(TransactionRecorder& r, const std::vector<SqlStatement>& statements) {
    if (r.unsupported) abortAttempt(r);
    if (statements.empty()) return;
    std::vector<SqlStatement> sent;
    sent.reserve(statements.size());
    for (const SqlStatement& s : statements) {
        if (SqlClassifier::hasReturning(s.sql)) abortAttempt(r);
        auto [id, statement] = withBlockId(s.sql, s.args);
        if (SqlClassifier::insertNeedsServerId(statement.sql, id, idKeyedTables())) abortAttempt(r);
        sent.push_back(std::move(statement));
    }
    for (const SqlStatement& s : sent) invalidateAfterWrite(s.sql);
    r.reads.clear();
    try {
        r.local->batch(sent);
    } catch (const DbException& e) {
        r.localFailure = true;
        throw DbException(kBatchFailed, e.what());
    }
    for (SqlStatement& s : sent) {
        OrderedJson step = OrderedJson::object();
        step["sql"] = s.sql;
        step["args"] = argsJson(s.args);
        r.steps.push_back(std::move(step));
        r.writes.push_back(std::move(s));
    }
}

}  // namespace tesvar
