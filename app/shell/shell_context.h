#pragma once
// What the home shell knows of the session when it builds its menu, keys and search box: a copy of the
// company settings and the signed-in user. Everything the shell offers is tested against it; nothing here
// reads the database.

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/modules/module_catalogue.h"

namespace tesvar {

struct SignedInUser;

class ShellContext {
public:
    using Settings = std::map<std::string, std::string, std::less<>>;  // the settings store's map type

    ShellContext() = default;
    ShellContext(Settings settings, std::shared_ptr<const SignedInUser> user);

    const Settings& settings() const { return settings_; }
    const SignedInUser* user() const { return user_.get(); }

    // The stored value of a setting, or fallback when the key is not stored.
    std::string setting(std::string_view key, std::string_view fallback = {}) const;
    bool moduleOn(AppModule module) const;
    // hasPermission of the signed-in user; false for every key while nobody is signed in.
    bool may(std::string_view permissionKey) const;
    // The module is on and the user holds the key.
    bool canUse(AppModule module, std::string_view permissionKey) const;
    // The purchase module is on and the user holds inv.purchase.view, inv.purchase.edit or inv.return.
    bool purchaseSideVisible() const;
    bool canOpenDocumentKind(std::string_view kind) const;
    std::vector<std::string> visibleDocumentKinds() const;
    // The partner kinds the global search may find: none (no restriction) with partners.view and the purchase
    // side, {"customer", "both"} with partners.view alone, the empty list without partners.view.
    std::optional<std::vector<std::string>> searchPartnerKinds() const;

private:
    Settings settings_;
    std::shared_ptr<const SignedInUser> user_;
};

}  // namespace tesvar
