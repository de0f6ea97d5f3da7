#pragma once
// The drug track-and-trace events (rasd_events) that every sale of a medicine leaves: each movement of a pack
// (dispense, receive, return, damage) is one row, "pending" until an export to the authority's portal marks
// it "exported". The pharmacy's dispensing, the document editor's sales and the cashier's sales all write
// their events through here, inside the transaction of the save they belong to, so a sale and its events
// are stored together or not at all.
//
// A pack with a serial counts as dispensed while its latest event (by time recorded) is a dispense: a return,
// a receipt or a damage recorded after it frees the pack. The check reads inside the caller's transaction, so
// on the data server the commit re-checks it and two devices never both dispense one serial.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/catalogue/gs1_pack.h"

namespace tesvar {

class DataGateway;

// A dispense of a serialised pack whose latest event is a dispense; the text names the serial.
class PackAlreadyDispensed : public std::runtime_error {
public:
    explicit PackAlreadyDispensed(const std::string& serial);
};

// Inserts one event and gives its id. std::invalid_argument for a kind that is none of the four (before
// anything is read). The item is the given one, else the drug code of the pack's GTIN. `now` is the
// recording time as the caller's context writes it.
std::int64_t insertDrugEvent(DataGateway& gateway, std::string_view kind, const DrugPack& pack,
                             std::optional<std::int64_t> itemId, std::optional<std::int64_t> refId,
                             std::string_view refType, double qty, const std::string& now);

// The events of a saved sale (or, with isReturn, a sales return): per item and GTIN of its drug lines the
// base quantity (base_qty when above 0, else qty × unit factor), one event per given pack of that item while
// quantity is left, then one event of the pack's GTIN alone for what remains. The document's earlier pending
// events are replaced, so saving an edited document again does not count it twice. Gives the number of
// events recorded; a document without drug lines records none. Run it inside the save's transaction.
std::int64_t recordInvoiceDrugMovements(DataGateway& gateway, std::int64_t documentId, const std::vector<DrugPack>& packs,
                                        bool isReturn, const std::string& now);

}  // namespace tesvar
