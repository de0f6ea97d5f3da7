#pragma once
// The clock the program fills dates and times from (a new document's date, its issue time), and whether a
// gateway's reads see what the other devices of the company saved. A gateway that reaches the data server
// says both; every other gateway reads this device's clock and sees only itself.

#include <chrono>

#include "database/gateway/data_gateway.h"

namespace tesvar {

class FillClock {
public:
    // This device's clock, or the server's time while the statements run on the server and this device's
    // clock is far from it. A date the user typed is never replaced by it.
    virtual std::chrono::system_clock::time_point fillNow() const = 0;
    // True while the statements run on the data server every device of the company writes to (not on a
    // file, nor on this device's own copy while it works apart from the server).
    virtual bool withServer() const = 0;

protected:
    ~FillClock() = default;
};

inline std::chrono::system_clock::time_point fillNow(const DataGateway& gateway) {
    if (const auto* clock = dynamic_cast<const FillClock*>(&gateway)) return clock->fillNow();
    return std::chrono::system_clock::now();
}

inline bool withServer(const DataGateway& gateway) {
    if (const auto* clock = dynamic_cast<const FillClock*>(&gateway)) return clock->withServer();
    return false;
}

}  // namespace tesvar
