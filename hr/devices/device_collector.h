#pragma once
// The background pull of the attendance terminals. The home shell's duty ticks once a minute and calls the
// collector when the pull interval (hr.pull_minutes) has passed and the HR module is on; the collector then
// reads this computer's hr.collector preference (only the computer chosen on the devices screen pulls) and
// pulls every device through the punch importer on the worker it is called on. A run that is still going
// when the next one is due makes that one return at once. Nothing is shown to the user: each failing device
// leaves its error on its row and one program-log line, and a failing run one line more.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "hr/devices/punch_importer.h"

namespace tesvar {

class DeviceCollector {
public:
    // The context of the open company (none when no database is open), read at each run.
    using ContextSource = std::function<std::optional<HrContext>()>;
    DeviceCollector(ContextSource context, std::function<bool()> collectorFlag, std::function<bool()> hrOn);

    // Punches added by this run; 0 when busy, switched off, not the collector, or on any failure. With a
    // context given, that one is used instead of the source's.
    std::int64_t runCollection(std::optional<HrContext> given = std::nullopt) noexcept;
    bool busy() const { return busy_.load(); }

    std::function<void(const std::string&)> programLog;
    DeviceLinkOptions linkOptions;
    DeviceClientFactory factory = createDeviceClient;

private:
    ContextSource context_;
    std::function<bool()> collectorFlag_;
    std::function<bool()> hrOn_;
    std::atomic<bool> busy_{false};
};

}  // namespace tesvar
