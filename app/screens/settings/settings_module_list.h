#pragma once
// The module catalogue as the modules panel of the settings screen shows it. Kept apart from the settings
// headers: the module catalogue names its own settings-map type.

#include <string>
#include <vector>

namespace tesvar {

struct ModuleTileInfo {
    std::string key;          // "hr", "hotel", …
    std::string title;        // Arabic
    std::string description;  // Arabic
    std::string color;        // "#RRGGBB"
};

// The 21 modules in catalogue order.
std::vector<ModuleTileInfo> settingsModuleTiles();

}  // namespace tesvar
