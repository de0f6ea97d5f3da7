#include "hr/devices/device_collector.h"
#include "core/log/program_log.h"


namespace tesvar {

DeviceCollector::DeviceCollector(ContextSource context, std::function<bool()> collectorFlag, std::function<bool()> hrOn)
    : context_(std::move(context)), collectorFlag_(std::move(collectorFlag)), hrOn_(std::move(hrOn)) {
    programLog = [](const std::string& line) { logWarning(line); };
}

std::int64_t DeviceCollector::runCollection(std::optional<HrContext> given) noexcept {
    bool expected = false;
    if (!busy_.compare_exchange_strong(expected, true)) return 0;
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag.store(false); }
    } release{busy_};
    try {
        if (!hrOn_ || !hrOn_() || !collectorFlag_ || !collectorFlag_()) return 0;
        const std::optional<HrContext> context = given ? given : context_ ? context_() : std::nullopt;
        if (!context || !context->gateway) return 0;
        PunchImporter importer(*context, vaultDeviceSecrets(*context), factory);
        importer.programLog = programLog;
        importer.linkOptions = linkOptions;
        std::int64_t added = 0;
        for (const auto& [id, outcome] : importer.pullAllDevices())
            if (outcome.result) added += outcome.result->added;
        return added;
    } catch (const std::exception& e) {
        if (programLog) programLog(std::string("attendance collector: ") + e.what());
    } catch (...) {
        if (programLog) programLog("attendance collector: unknown failure");
    }
    return 0;
}

}  // namespace tesvar
