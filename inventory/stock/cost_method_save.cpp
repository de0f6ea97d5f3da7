/*
 * Passes a settings save straight on, unless it switches the cost method to FIFO; then the cost
 * layers are reset first, inside one transaction.
 */
#include "inventory/stock/cost_method_save.h"

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "inventory/stock/stock_settings.h"

namespace tesvar {

bool isPendingSwitchToFifo(const SettingsStore& store, std::string_view chosenMethod) {
    // A store without a saved method counts as weighted.
    return isSwitchToFifo(getSetting(store, kCostMethodKey, "weighted"), chosenMethod);
}

SettingsSaveResult saveSettingsWithCostLayers(SettingsStore& store, const SettingsMap& submitted,
                                              const PartnerRelinker& relinker,
                                              const std::function<bool(std::string_view)>& may) {
    const auto method = submitted.find(kCostMethodKey);
    // Submissions that leave out the cost method need no reset either.
    if (method == submitted.end() || !isPendingSwitchToFifo(store, method->second))
        return saveSettingsScreenChanges(store, submitted, relinker, may);
    const auto gateway = store.gateway();
    // Without a gateway there is no transaction to open, so the switch stops before anything is
    // written.
    if (!gateway) throw DbException(kNoDatabaseMessage);
    return gateway->transaction([&] {
        resetCostLayersToStock(*gateway);
        SettingsSaveResult result = saveSettingsScreenChanges(store, submitted, relinker, may);
        result.message.text += kFifoSwitchDone;
        return result;
    });
}

}  // namespace tesvar
