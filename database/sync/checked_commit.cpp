// A checked commit of the synced gateway: rehearsing a save on the device copy, sending its record and
// settling the server's answer (see checked_commit.h).

#include "database/sync/checked_commit.h"

#include <cctype>
#include <filesystem>
#include <thread>
#include <typeinfo>

#include "core/errors/errors.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/gateway/server_refusal.h"
#include "database/schema/schema.h"
#include "database/sync/internal/sync_texts.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/synced_database.h"
#include "database/sync/transaction_recorder.h"
#include "database/gateway/sql_json.h"

namespace tesvar {

namespace {

using sync_detail::kAtomicCommitCutOffDuringSave;

constexpr const char* kAtomicCommitUnconfirmed =
    "انقطع الاتصال بالخادم قبل أن يؤكّد الحفظ — تحقّق ممّا حُفظ قبل أن تعيد الحفظ";
constexpr const char* kAtomicCommitUnconfirmedKept =
    "انقطع الاتصال بالخادم قبل أن يؤكّد الحفظ — لا تُعِد الحفظ: يُستكمَل وحده حين يعود الاتصال";
constexpr const char* kBatchFailed = "فشلت الدفعة (تم التراجع عن كل العمليات)";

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

CommitAttempt CheckedCommit::tryAtomicCommit(const std::function<void()>& body) {
    gateway_.touch();
    // A write kept from a lost link goes first; it is sent before this attempt counts as a write in flight.
    gateway_.pending_.flushPending();
    const std::optional<std::filesystem::path> path = gateway_.copyPath();
    const SyncedDatabase::CommitAttempt fallback{false, false};
    if (!path) return fallback;
    TransactionRecorder r;
    r.gateway = &gateway_;
    r.atomic = true;
    gateway_.beginAttemptWrite();
    struct End {
        SyncedDatabase* g;
        ~End() { g->endServerWrite(); }
    } end{&gateway_};

    std::exception_ptr failure;
    {
        std::uint64_t generation = 0;
        std::unique_ptr<LocalDatabase> local;
        bool rolledBack = false;
        try {
            local = gateway_.takeAttemptConnection(*path, generation);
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
            gateway_.giveBackAttemptConnection(std::move(local), generation);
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
            gateway_.onServerLost(e);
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
    if (!gateway_.online()) throw OfflineSwitchException(kAtomicCommitCutOffDuringSave);

    auto conflict = [&] {
        std::lock_guard lock(gateway_.mutex_);
        gateway_.caughtUpAt_.reset();  // the next attempt pulls fresh data first
        return SyncedDatabase::CommitAttempt{false, true};
    };
    if (!failure && !r.writes.empty()) {
        if (r.writes.size() > kMaxAtomicWrites) return fallback;
        for (const SqlStatement& s : r.writes) gateway_.invalidateAfterWrite(s.sql);
        {
            std::lock_guard lock(gateway_.mutex_);
            ++gateway_.serverWriteCounter_;
        }
        std::optional<bool> committed;
        struct OnceOnlyCommit {
            OnceOnlyCommit(bool once, const std::vector<OnceOnlyAct>& acts) {
                sync_detail::tlCommitOnceOnly = once;
                sync_detail::tlCommitActs = &acts;
            }
            ~OnceOnlyCommit() {
                sync_detail::tlCommitOnceOnly = false;
                sync_detail::tlCommitActs = nullptr;
            }
        } onceOnly(r.onceOnly, r.onceOnlyActs);
        try {
            committed = commitSteps(r.steps, false, &r.writes);
        } catch (const SyncedDatabase::CarriedOffline&) {
            // Its fate is unknown: the writes went on on the copy, and the commit is sent again first at
            // reconnect. The save stands, as an offline save does.
            for (const SqlStatement& s : r.writes) gateway_.invalidateAfterWrite(s.sql);
            return {true, false};
        }
        for (const SqlStatement& s : r.writes) gateway_.invalidateAfterWrite(s.sql);
        if (!committed) {
            // A server that can commit but refused this one for now (busy): the body runs again, checked.
            if (gateway_.commitCapability()) return conflict();
            return fallback;
        }
        if (!*committed) return conflict();
        gateway_.applyToDeviceCopy(r.writes);
        for (const SqlStatement& s : r.writes) gateway_.invalidateAfterWrite(s.sql);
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

std::optional<bool> CheckedCommit::commitSteps(const OrderedJson& steps, bool dry, const std::vector<SqlStatement>* carry) {
    CommitResult result;
    try {
        gateway_.noteServerRequest();
        result = commitSettling(steps.dump(), dry, carry);
    } catch (const OfflineSwitchException&) {
        throw;
    } catch (const ServerUnreachableException& e) {
        gateway_.onServerLost(e);
    } catch (const ServerRefusalException&) {
        // Not a conflict of the reads: the save decides what follows (see runSave), after a fresh pull.
        std::lock_guard lock(gateway_.mutex_);
        gateway_.caughtUpAt_.reset();
        throw;
    } catch (const DbException&) {
        return std::nullopt;
    }
    if (result.unsupported) {
        std::lock_guard lock(gateway_.mutex_);
        gateway_.commitCap_ = false;
        return std::nullopt;
    }
    if (result.ok) return true;
    if (result.conflicts > 0) return false;
    return std::nullopt;
}

CommitResult CheckedCommit::commitSettling(const std::string& stepsJson, bool dry, const std::vector<SqlStatement>* carry) {
    const std::string id = ServerDatabase::newRequestId();
    std::optional<std::chrono::steady_clock::time_point> firstLoss;
    std::optional<ReplyLostException> loss;
    for (int resends = 0;; ++resends) {
        try {
            return gateway_.server_->commit(stepsJson, dry, id);
        } catch (const ReplyLostException& e) {
            if (!firstLoss) firstLoss = gateway_.options_.clock();
            loss = e;
        } catch (const ServerUnreachableException&) {
            if (!firstLoss) throw;  // nothing of it reached the server
        }
        // A dry commit changes nothing: its fate does not matter, only that no verdict came.
        if (dry) throw ServerUnreachableException(*loss);
        // Kept once the resends are spent, or when the clerk goes on with the copy rather than wait for one.
        if (resends >= SyncedDatabase::kResends || gateway_.options_.clock() - *firstLoss >= SyncedDatabase::kResendWindow ||
            !gateway_.serverRecordsRequests() || !gateway_.pauseBeforeResend(resends)) {
            const std::string cause = loss->cause().value_or(loss->message());
            std::string body = "{\"steps\":" + stepsJson + "}";
            const std::vector<ServerDatabase::WriteRequest> kept{{"/api/commit", std::move(body), {}}};
            // Only while it can be sent again: a refusal at reconnect leaves its rows to merge like any
            // offline change, an acceptance takes them out of the replay.
            if (carry && !gateway_.options_.pendingFile.empty() && gateway_.serverRecordsRequests())
                if (const auto result = gateway_.carryIntoOfflineWork(kept.front(), id, *carry)) throw SyncedDatabase::CarriedOffline{*result};
            const bool keptPending = gateway_.pending_.keepPending(kept, 0, id);
            // The link is not answering: with a copy the work goes on there, as after any lost write, so that
            // nothing done after this (a number given back, the next save) reaches the server before the kept
            // commit is settled at the link-back.
            bool exists = false;
            try {
                exists = gateway_.copiesOn() && gateway_.openDeviceCopy();
            } catch (const DbException&) {
            }
            if (exists) gateway_.switchToDeviceCopy();
            throw OfflineSwitchException(keptPending ? kAtomicCommitUnconfirmedKept : kAtomicCommitUnconfirmed, cause);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Statements inside an atomic attempt

void CheckedCommit::abortAttempt(TransactionRecorder& r) {
    r.unsupported = true;
    throw AttemptAbort{};
}

Rows CheckedCommit::atomicQuery(TransactionRecorder& r, std::string_view sql, const Args& args) {
    if (r.unsupported || SqlClassifier::isWriteStatement(sql) || SqlClassifier::hasReturning(sql) ||
        SqlClassifier::isNonDeterministic(sql))
        abortAttempt(r);
    if (SqlClassifier::isServerPassThrough(sql)) return gateway_.serverSelect(sql, args);
    const std::optional<std::string> key = SqlClassifier::requestKey(sql, args);
    if (!key) abortAttempt(r);
    if (auto it = r.reads.find(*key); it != r.reads.end()) return it->second;
    if (auto hit = gateway_.cache_.get(*key)) return std::move(*hit);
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

std::int64_t CheckedCommit::atomicExecute(TransactionRecorder& r, std::string_view sql, const Args& args) {
    if (r.unsupported || SqlClassifier::hasReturning(sql)) abortAttempt(r);
    auto [id, statement] = gateway_.withBlockId(sql, args);
    if (SqlClassifier::insertNeedsServerId(statement.sql, id, idKeyedTables())) abortAttempt(r);
    gateway_.invalidateAfterWrite(statement.sql);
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

void CheckedCommit::atomicBatch(TransactionRecorder& r, const std::vector<SqlStatement>& statements) {
    if (r.unsupported) abortAttempt(r);
    if (statements.empty()) return;
    std::vector<SqlStatement> sent;
    sent.reserve(statements.size());
    for (const SqlStatement& s : statements) {
        if (SqlClassifier::hasReturning(s.sql)) abortAttempt(r);
        auto [id, statement] = gateway_.withBlockId(s.sql, s.args);
        if (SqlClassifier::insertNeedsServerId(statement.sql, id, idKeyedTables())) abortAttempt(r);
        sent.push_back(std::move(statement));
    }
    for (const SqlStatement& s : sent) gateway_.invalidateAfterWrite(s.sql);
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
