/*
 * Turns the module catalogue into tile records, in catalogue order, copying the catalogue's texts
 * into strings the tiles own and taking colours from moduleColor.
 */
#include "app/screens/settings/settings_module_list.h"

#include "access/modules/module_catalogue.h"

namespace tesvar {

std::vector<ModuleTileInfo> settingsModuleTiles() {
    std::vector<ModuleTileInfo> tiles;
    for (const ModuleInfo& info : moduleCatalogue()) {
        tiles.push_back({std::string(info.key), std::string(info.title), std::string(info.description),
                         std::string(moduleColor(info.module))});
    }
    return tiles;
}

}  // namespace tesvar
