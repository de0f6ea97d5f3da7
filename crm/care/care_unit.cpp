#include "crm/care/care_unit.h"

#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// Thrown out of a body that finds itself on the held-back path, before it has written anything.
struct CareUnitWithoutRowCounts {};

}  // namespace

bool runClaimedCareUnit(DataGateway& db, const std::function<std::int64_t()>& claim,
                        const std::function<void()>& follow) {
    try {
        // The retry hook asks a synced gateway for its atomic commit; a file ignores it.
        return db.transaction(
            [&] {
                if (!db.readsSeeOwnWrites()) throw CareUnitWithoutRowCounts{};
                if (claim() == 0) return false;
                follow();
                return true;
            },
            [] {});
    } catch (const CareUnitWithoutRowCounts&) {
        // Nothing was sent: the held-back writes of the abandoned body are dropped with it.
    }
    if (claim() == 0) return false;
    db.transaction([&] { follow(); }, [] {});
    return true;
}

}  // namespace tesvar
