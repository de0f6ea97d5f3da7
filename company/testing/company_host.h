#pragma once
// A company-opening host for tests: it keeps what opening a company hands over (gateway and settings in its
// store, the profile, the boot steps in order, whether the login stage was reached).

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "access/settings/settings_store.h"
#include "company/opening/company_open.h"

namespace tesvar::testing {

class TestCompanyHost : public CompanyHost {
public:
    explicit TestCompanyHost(bool bootingStage = true) : booting(bootingStage) {}

    SettingsStore& settingsStore() override { return store; }
    std::optional<DatabaseProfile> profile() const override {
        std::lock_guard l(m);
        return current;
    }
    void setProfile(const DatabaseProfile& p) override {
        std::lock_guard l(m);
        current = p;
        store.setProfileYear(static_cast<int>(p.year));
    }
    bool isBooting() const override { return booting; }
    void setBootStep(const std::string& text) override {
        std::lock_guard l(m);
        steps.push_back(text);
    }
    std::string bootStep() const override {
        std::lock_guard l(m);
        return steps.empty() ? std::string() : steps.back();
    }
    void enterLoginStage() override { atLogin = true; }

    mutable std::mutex m;
    SettingsStore store;
    std::optional<DatabaseProfile> current;
    std::vector<std::string> steps;
    bool booting;
    bool atLogin = false;
};

}  // namespace tesvar::testing
