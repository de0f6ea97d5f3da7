#pragma once
// CheckedCommit: a save the server checks and applies in one step. Its body is rehearsed on a connection to
// the device copy inside a transaction that is always rolled back, recording each read with its rows and
// each write; the record is sent to the server, which applies the writes only while every read still gives
// the same rows, and a commit whose reply is lost is sent again with its request id until it is settled (or
// kept in the pending file, or carried into the offline work).
//
// It works for one SyncedDatabase, which owns it: the rehearsal connections, the id block, the query cache,
// the server write count and the copy's state it reads and sets are the gateway's.
//
// Thread safety: it holds no state of its own; what it touches of the gateway it takes under the gateway's
// state mutex, never while a request travels.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/gateway/sql_json.h"

namespace tesvar {

class SyncedDatabase;
struct TransactionRecorder;

// The outcome of one atomic attempt: ok (the body's result stands), or not, and then whether the body
// should run again on fresh data (a conflict) or take the plain path (a fallback).
struct CommitAttempt {
    bool ok = false;
    bool retry = false;
};

class CheckedCommit {
public:
    explicit CheckedCommit(SyncedDatabase& gateway) : gateway_(gateway) {}
    CheckedCommit(const CheckedCommit&) = delete;
    CheckedCommit& operator=(const CheckedCommit&) = delete;

    // Rehearses the body, sends its record and settles the answer (see SyncedDatabase::tryAtomicCommit).
    CommitAttempt tryAtomicCommit(const std::function<void()>& body);
    // True: committed (or, dry, verified); false: a conflict; none: the server cannot do it.
    std::optional<bool> commitSteps(const OrderedJson& steps, bool dry = false, const std::vector<SqlStatement>* carry = nullptr);

    // The statement rules inside a rehearsal: reads are recorded with their rows, writes run on the
    // rehearsal connection and are recorded; a statement the server cannot check ends the attempt.
    Rows atomicQuery(TransactionRecorder& r, std::string_view sql, const Args& args);
    std::int64_t atomicExecute(TransactionRecorder& r, std::string_view sql, const Args& args);
    void atomicBatch(TransactionRecorder& r, const std::vector<SqlStatement>& statements);

private:
    [[noreturn]] void abortAttempt(TransactionRecorder& r);
    // One commit with its id and its resends.
    CommitResult commitSettling(const std::string& stepsJson, bool dry, const std::vector<SqlStatement>* carry = nullptr);

    SyncedDatabase& gateway_;
};

}  // namespace tesvar
