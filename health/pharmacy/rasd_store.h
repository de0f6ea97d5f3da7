#pragma once
// The drug track-and-trace events of the pharmacy: each movement of a pack (dispense, receive, return,
// damage) is one row of rasd_events, "pending" until an export to the authority's portal marks it
// "exported".
//
// A pack with a serial counts as dispensed while its latest event (by time recorded) is a dispense: a
// return, a receipt or a damage recorded after it frees the pack. recordRasdEvent checks that and inserts in
// one transaction (an immediate one on a file; on the data server the commit re-checks the read), so two
// devices never both dispense one serial. Without a gateway every operation throws DbException.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/common/health_context.h"
#include "inventory/catalogue/gs1_pack.h"

namespace tesvar {

// The four kinds an event may be, and their Arabic names ("صرف", "استلام", "إرجاع", "إتلاف"); another
// value is shown as it stands.
bool isRasdEventKind(std::string_view kind);
std::string rasdEventName(std::string_view kind);
// The name in the interface's language: "Dispense", "Receive"… in English; another value as it stands.
std::string rasdEventCaption(std::string_view kind);

struct RasdEventRow {
    std::int64_t id = 0;
    std::string event, gtin, serial, batch, expiry;
    std::optional<std::int64_t> itemId;
    std::string itemName;  // empty when the item is unknown
    double qty = 1;
    std::string createdAt;
};

class RasdStore {
public:
    explicit RasdStore(HealthContext context);

    // The new event's id. std::invalid_argument for a kind that is none of the four (before anything is
    // read); StateFailure "هذه العلبة صُرفت من قبل (" + serial + ")" for a dispense of a pack whose latest
    // event is a dispense. The item is the given one, else the drug code of the pack's GTIN.
    std::int64_t recordRasdEvent(std::string_view kind, const DrugPack& pack, std::optional<std::int64_t> itemId,
                                 std::optional<std::int64_t> refId, std::string_view refType, double qty = 1) const;
    // True when the pack has a serial and its latest event is a dispense.
    bool isPackDispensed(std::string_view gtin, std::string_view serial) const;
    // The item whose drug code carries the GTIN, leading zeros ignored on both sides; the first such code
    // (by item) wins.
    std::optional<std::int64_t> itemIdForGtin(std::string_view gtin) const;
    // Marks the events exported (one time for all); an event no longer pending is left as it is.
    void markRasdExported(const std::vector<std::int64_t>& ids) const;
    // Pending events with their item names, newest first, at most 500.
    std::vector<RasdEventRow> listPendingRasdEvents() const;

private:
    HealthContext context_;
};

}  // namespace tesvar
