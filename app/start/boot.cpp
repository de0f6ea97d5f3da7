#include "app/start/boot.h"

#include <filesystem>

#include "app/start/edition.h"
#include "app/state/app_state.h"
#include "company/profiles/profile_store.h"
#include "core/files/preferences.h"
#include "core/secrets/secret_store.h"
#include "trade/bnpl/bnpl_providers.h"

namespace tesvar {

void bootApp(AppState& state, const BootDependencies& dependencies) {
    if (state.endRequested()) return;  // the window was closed before the boot began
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
        // A stored file that does not exist yet is a new company: without its first-day data (the
        // administrator among it) the login stage would be a dead end nobody can sign in past.
        const bool createNew = profile->mode != DbMode::remote && !profile->path.empty() &&
                               !std::filesystem::exists(std::filesystem::u8path(profile->path));
        CompanyValues values;
        if (createNew && !profile->title.empty()) values.companyName = profile->title;
        values.modulesOff = newCompanyModulesOff(currentEdition());
        openCompanyDatabase(state, *profile, createNew, values, dependencies.opening);
    } catch (const OpeningStopped&) {
        // The program ends: nothing failed, and nobody is left to read a failure.
    } catch (...) {
        state.setBootError(std::current_exception());
    }
}

void loadBnplSecrets() {
    DevicePreferences preferences = devicePreferences();
    BnplTextMap secrets;
    for (const char* name : {kTabbySecretName, kTamaraSecretName}) {
        const std::string key = std::string("bnpl.") + name;
        const std::string stored = std::string("secret.") + name;
        auto value = preferences.text(stored);
        if (value && !value->empty()) {
            try {
                deviceSecretStore().writeSecret(key, *value);
                preferences.remove(stored);
            } catch (...) {
                // The store refused: the preference stays, and serves this run.
                secrets[name] = *value;
                continue;
            }
        }
        if (auto kept = deviceSecretStore().readSecret(key)) secrets[name] = *kept;
    }
    setBnplStoredSecrets(std::move(secrets));
}

}  // namespace tesvar
