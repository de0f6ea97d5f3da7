#include "app/start/boot.h"

#include "app/state/app_state.h"
#include "database/setup/profile_store.h"
#include "ui/files/preferences.h"
#include "ui/secrets/secret_store.h"

namespace tesvar {

void bootApp(AppState& state, const BootDependencies& dependencies) {
    state.setStage(AppStage::booting);
    state.setBootError(nullptr);
    state.setBootStep("قراءة إعداد الاتصال");
    try {
        std::optional<DatabaseProfile> profile = dependencies.loadCurrentConnection
                                                     ? dependencies.loadCurrentConnection()
                                                     : deviceProfileStore().loadCurrentConnection();
        if (!profile || !profile->isComplete()) {
            state.setStage(AppStage::setup);
            return;
        }
        openCompanyDatabase(state, *profile, false, {}, dependencies.opening);
    } catch (...) {
        state.setBootError(std::current_exception());
    }
}

void loadBnplSecrets() {
    DevicePreferences preferences = devicePreferences();
    for (const char* name : {"TESVAR_TABBY_SECRET", "TESVAR_TAMARA_TOKEN"}) {
        const std::string stored = std::string("secret.") + name;
        auto value = preferences.text(stored);
        if (!value || value->empty()) continue;
        deviceSecretStore().writeSecret(std::string("bnpl.") + name, *value);
        preferences.remove(stored);
    }
}

}  // namespace tesvar
