#pragma once
// The point-of-sale shift record and the one look-up of a terminal's open shift. Vouchers, collections and
// the cashier all stamp what they save with the id this returns, so they can never disagree on which shift
// is open: when rows of several open shifts exist, the newest (highest id) is the open one.

#include <cstdint>
#include <optional>
#include <string>

#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

struct PosShift {
    std::int64_t id = 0;
    std::string terminal;
    std::optional<std::int64_t> userId;
    std::string userName;
    std::string openedAt;
    std::optional<std::string> closedAt;
    double openingCash = 0;
    double countedCash = 0;
    double expectedCash = 0;
    double variance = 0;
    std::string status = "open";
    std::optional<std::string> notes;

    bool isOpen() const { return status == "open"; }
};

// A pos_shifts row as a PosShift (nulls read as empty texts and zeros).
PosShift posShiftFromRow(const Row& row);

// The newest open shift of the terminal, or none.
std::optional<PosShift> getOpenShift(DataGateway& gateway, const std::string& terminal);

}  // namespace tesvar
