#pragma once
// The record of one running transaction body of a synced gateway (private to database/sync).
//
// A plain recorder holds the body's writes back and the reads it has already made. A write-through one only
// marks that the body runs, so that transactions inside it join it. An atomic one runs the body on a second
// connection to the device copy, inside a local transaction that is always rolled back, and notes every read
// with the rows it saw and every write with the rows it changed, for the server to check and apply at once.
//
// The recorder belongs to the thread that runs the body: statements of other threads never see it.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/sql_json.h"
#include "database/gateway/sql_statement.h"

namespace tesvar {

class LocalDatabase;
class SyncedDatabase;
class TransactionGateway;

struct TransactionRecorder {
    const SyncedDatabase* gateway = nullptr;
    bool writeThrough = false;
    bool atomic = false;
    std::vector<SqlStatement> statements;
    std::map<std::string, Rows, std::less<>> reads;
    // Set when a statement of the body was refused: the save fails even when the body caught the error.
    std::optional<DbException> refusal;
    // The conditions the body stated, read on the server with their rows: the held-back writes are applied
    // only while each still gives them.
    OrderedJson checks = OrderedJson::array();

    // ----- an atomic attempt only
    TransactionGateway* local = nullptr;  // the rolled-back transaction on the copy; none outside the run
    OrderedJson steps = OrderedJson::array();
    std::vector<SqlStatement> writes;  // applied to the device copy once the server committed them
    bool unsupported = false;  // a statement the attempt cannot carry: the save takes the plain path
    bool localFailure = false;  // a statement failed on the copy
    bool onceOnly = false;  // the body stated the condition of an act that happens once
    std::vector<OnceOnlyAct> onceOnlyActs;  // the records those conditions name, for a refusal to be listed by
    bool finished = false;
};

namespace sync_detail {

// A checked save whose fate stayed unknown, carried into the offline work on the copy (its changes after
// `afterSeq`, inside the copy's running transaction): noted as an act of its own, under the records its
// conditions named; its id.
std::int64_t noteCarriedAct(LocalDatabase& copy, std::int64_t afterSeq, const std::vector<OnceOnlyAct>& records);
// The server refused that save when it was sent again: at replay its rows, and those of every save resting on
// them, are left out, the balances it moved are taken back, and the refusal is listed under its record.
void refuseCarriedAct(LocalDatabase& copy, std::int64_t act);

// Set on this thread while a commit of a body that stated such a condition is sent: only that save, when it
// is carried into the offline work and later refused, leaves the replay (any other refused save is merged
// as offline work, as a sale made offline would be).
inline thread_local bool tlCommitOnceOnly = false;
// The records that commit's conditions named, while it is sent.
inline thread_local const std::vector<OnceOnlyAct>* tlCommitActs = nullptr;

// The transaction bodies running on this thread, innermost last (bodies of several gateways may nest).
inline thread_local std::vector<TransactionRecorder*> tlRecorders;

class RecorderScope {
public:
    explicit RecorderScope(TransactionRecorder& r) { tlRecorders.push_back(&r); }
    ~RecorderScope() { tlRecorders.pop_back(); }
    RecorderScope(const RecorderScope&) = delete;
    RecorderScope& operator=(const RecorderScope&) = delete;
};

}  // namespace sync_detail
}  // namespace tesvar
