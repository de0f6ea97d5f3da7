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
};

inline Rows queryCondition(DataGateway& db, std::string_view sql, const Args& args, const OnceOnlyAct& act) {
    if (auto* reads = dynamic_cast<ConditionReads*>(&db)) return reads->queryCondition(sql, args, act);
    return db.query(sql, args);
}

}  // namespace tesvar
