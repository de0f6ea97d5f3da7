#pragma once
// Saving the settings screen when the cost method changes to FIFO: the cost layers are brought in line with
// the stock (resetCostLayersToStock) in the same transaction as the settings, and the screen says so —
// beside the method while the switch is pending, and in the saved message.

#include "access/settings/settings_screen_state.h"

namespace tesvar {

// Shown under the cost method while a switch to FIFO waits to be saved.
inline constexpr const char* kFifoSwitchNote =
    "عند الحفظ تُضبط طبقات التكلفة على الكميات الموجودة في المخزون الآن، فلا تصرف طريقة الوارد أولاً مرةً ثانية ما صُرف بالطريقة السابقة";
// Added to the saved message after a switch to FIFO.
inline constexpr const char* kFifoSwitchDone = " — وضُبطت طبقات التكلفة على الكميات الموجودة في المخزون";

// Whether choosing `chosenMethod` on the screen is a switch to FIFO from the stored method.
bool isPendingSwitchToFifo(const SettingsStore& store, std::string_view chosenMethod);

// saveSettingsScreenChanges, with the layer reset first in one transaction when the submitted values switch
// the cost method to FIFO; a failure of either leaves both as they were.
// may: the signed-in user's rights, for fields that need one (see saveSettingsScreenChanges).
SettingsSaveResult saveSettingsWithCostLayers(SettingsStore& store, const SettingsMap& submitted,
                                              const PartnerRelinker& relinker = {},
                                              const std::function<bool(std::string_view)>& may = {});

}  // namespace tesvar
