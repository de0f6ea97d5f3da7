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
#include "database/sync/internal/sync_texts.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/synced_database.h"
#include "database/sync/transaction_recorder.h"
#include "database/gateway/sql_json.h"

namespace tesvar {

namespace {

using sync_detail::kAtomicCommitCutOffDuringSave;

constexpr const char* kChangedWhileSaving =
    "لم يقبل الخادم هذا الحفظ بعد محاولاتٍ متتالية (تغيّرت بياناتٌ يعتمد عليها أو كان مشغولاً) فلم يُحفظ شيء — أعد الحفظ";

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
            // A group whose fate stays unknown goes on on the copy as the act it is: refused at the link-back,
            // it is refused whole and listed under its records, as a checked commit is.
            struct OnceOnlyGroup {
                OnceOnlyGroup(bool once, const std::vector<OnceOnlyAct>& acts) {
                    sync_detail::tlCommitOnceOnly = once;
                    sync_detail::tlCommitActs = &acts;
                }
                ~OnceOnlyGroup() {
                    sync_detail::tlCommitOnceOnly = false;
                    sync_detail::tlCommitActs = nullptr;
                }
            } onceOnly(recorder.onceOnly, recorder.onceOnlyActs);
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
    countServerWrite();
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
    return checked_.tryAtomicCommit(body);
}

std::optional<bool> SyncedDatabase::commitSteps(const OrderedJson& steps, bool dry, const std::vector<SqlStatement>* carry) {
    return checked_.commitSteps(steps, dry, carry);
}

std::optional<std::string> SyncedDatabase::lastRefusedPending() const {
    std::lock_guard lock(mutex_);
    return lastRefusedPending_;
}

}  // namespace tesvar
