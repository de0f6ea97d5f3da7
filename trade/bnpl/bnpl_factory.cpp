// The provider table and the factory: every operation gets a client made from the current settings and
// secrets, so a changed setting or secret takes effect at the next payment.
#include <cstdlib>
#include <atomic>
#include <mutex>

#include "trade/bnpl/bnpl_demo.h"
#include "trade/bnpl/bnpl_providers.h"

namespace tesvar {

namespace {

// Guards the pointer below, not the map: a published map is const and is replaced whole, so a
// reader holding the old one can finish with it.
std::mutex secretsMutex;
std::shared_ptr<const BnplTextMap> storedSecrets = std::make_shared<const BnplTextMap>();

// A variable that is set but empty gives an empty string, not nullopt, and so still overrides a
// stored secret. The value is copied because getenv returns a pointer into the environment.
std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::atomic<BnplEnvironmentReader> environmentReader{&processEnvironment};

}  // namespace

const std::vector<std::pair<std::string, std::string>>& bnplProviders() {
    // The order here is also the order in which enabledBnplProviders returns its keys.
    static const std::vector<std::pair<std::string, std::string>> table{{"tabby", "تابي"}, {"tamara", "تمارا"}};
    return table;
}

std::vector<std::string> enabledBnplProviders(const BnplTextMap& settings) {
    std::vector<std::string> keys;
    for (const auto& [key, label] : bnplProviders()) {
        const auto found = settings.find(key + ".enabled");
        // Only the exact text "1" enables a provider; a missing key or "true" leaves it off.
        if (found != settings.end() && found->second == "1") keys.push_back(key);
    }
    return keys;
}

std::string bnplProviderLabel(const std::string& key) {
    for (const auto& [k, label] : bnplProviders())
        if (k == key) return label;
    // An unknown key serves as its own label.
    return key;
}

bool isBnplDemo(const BnplTextMap& settings) {
    const auto found = settings.find("bnpl.demo");
    return found != settings.end() && found->second == "1";
}

void setBnplStoredSecrets(BnplTextMap secrets) {
    // The new map is built before locking, so the lock covers just the pointer swap.
    auto next = std::make_shared<const BnplTextMap>(std::move(secrets));
    std::lock_guard lock(secretsMutex);
    storedSecrets = std::move(next);
}

void setBnplEnvironmentReader(BnplEnvironmentReader reader) {
    // Null restores the process environment.
    environmentReader = reader ? reader : &processEnvironment;
}

BnplTextMap bnplCredentialMap() {
    std::shared_ptr<const BnplTextMap> stored;
    {
        std::lock_guard lock(secretsMutex);
        // Takes a share of the current map, so the copying below runs without the lock.
        stored = storedSecrets;
    }
    BnplTextMap map = *stored;
    const BnplEnvironmentReader read = environmentReader;
    // Environment values overwrite stored ones of the same name.
    for (const char* name : {kTabbySecretName, kTamaraSecretName})
        if (auto value = read(name)) map[name] = *value;
    return map;
}

std::shared_ptr<BnplTransport> bnplDemoSimulator() {
    // One simulator for all clients: a session opened through one client must be found by the
    // next, which is a new object.
    static const std::shared_ptr<BnplTransport> simulator = std::make_shared<BnplDemoSimulator>();
    return simulator;
}

// Demo mode ignores `liveTransport`. An unknown key returns null, so callers must check the
// result.
std::unique_ptr<BnplClient> bnplProviderClient(const std::string& key, const BnplTextMap& settings,
                                               std::shared_ptr<BnplTransport> liveTransport) {
    const bool demo = isBnplDemo(settings);
    auto transport = demo ? bnplDemoSimulator()
                          : (liveTransport ? std::move(liveTransport) : std::make_shared<BnplHttpTransport>());
    if (key == "tabby") {
        TabbyConfig config;
        config.settings = settings;
        config.credentials = bnplCredentialMap();
        return std::make_unique<TabbyClient>(std::move(config), demo, std::move(transport));
    }
    if (key == "tamara") {
        TamaraConfig config;
        config.settings = settings;
        config.credentials = bnplCredentialMap();
        return std::make_unique<TamaraClient>(std::move(config), demo, std::move(transport));
    }
    return nullptr;
}

}  // namespace tesvar
