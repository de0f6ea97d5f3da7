#pragma once
// Reads that a once-only act (post a run, sell the last room, audit a night) rests on: the run is still
// approved, the room still free. Made inside the act's transaction, such a read lets the act be applied only
// while it still gives the rows it gave there. A checked commit re-reads it on the server; work saved on a
// device copy keeps it with the save, and when that work is sent later an act whose rows another device
// changed meanwhile is refused whole (every row the save wrote) and listed for the user under its record.
// A gateway that keeps nothing of the kind answers it as an ordinary read.

#include <string>
#include <string_view>

#include "database/gateway/data_gateway.h"

namespace tesvar {

// The record an act is known by, and the sentence that tells the user it was done twice
// («الغرفة 101 بيعت مرتين»).
struct OnceOnlyAct {
    std::string table;
    Value id;
    std::string sentence;
};

// Implemented by the gateways that carry a condition further than a read.
class ConditionReads {
public:
    virtual ~ConditionReads() = default;
    virtual Rows queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct& act) = 0;
    // A capacity the act takes part of (see takeCapacity). Whether it leaves `need` here.
    virtual bool queryCapacity(std::string_view leftSql, const Args& args, double need, const OnceOnlyAct& act) = 0;
};

inline Rows queryCondition(DataGateway& db, std::string_view sql, const Args& args, const OnceOnlyAct& act) {
    if (auto* reads = dynamic_cast<ConditionReads*>(&db)) return reads->queryCondition(sql, args, act);
    return db.query(sql, args);
}

// Quantities compare on thousandths: a capacity holds while what is left falls short of the need by less
// than half of one.
inline constexpr double kCapacitySlack = 0.0005;

// The read that asks whether `leftSql` (one row, one number) still leaves the amount bound after its own
// arguments.
inline std::string capacityHoldsSql(std::string_view leftSql) {
    return "SELECT COALESCE((" + std::string(leftSql) + "), 0) >= ? AS ok";
}

// A capacity an act takes part of: `leftSql` gives one row with one number, what is left now (the rooms of a
// type free on one night, the boxes of a drug in a store), and the act takes `need` of it. True while this
// database leaves that much. Stated inside the act's transaction, it is the act's condition: the act is
// applied only while the capacity still leaves its need, after what other devices took meanwhile and what
// this device's own earlier acts took; a change elsewhere that leaves enough (a room of the type sold on
// another device while two stay free) refuses nothing.
inline bool takeCapacity(DataGateway& db, std::string_view leftSql, const Args& args, double need, const OnceOnlyAct& act) {
    if (auto* reads = dynamic_cast<ConditionReads*>(&db)) return reads->queryCapacity(leftSql, args, need, act);
    Args withNeed = args;
    withNeed.push_back(need - kCapacitySlack);
    const Rows rows = db.query(capacityHoldsSql(leftSql), withNeed);
    return !rows.empty() && valueToIntOrZero(rows.front()["ok"]) != 0;
}

}  // namespace tesvar
