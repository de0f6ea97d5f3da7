/*
 * Answers what the shell may show by combining two held values: the settings, which decide whether
 * a module is on, and the user, whose permissions are checked. The compound tests build on
 * moduleOn and may. The document-kind tests hand the settings and that same permission check,
 * wrapped in a lambda, to free functions.
 */
#include "app/shell/shell_context.h"

#include "access/permissions/permission_check.h"
#include "access/modules/module_catalogue.h"

namespace tesvar {

ShellContext::ShellContext(Settings settings, std::shared_ptr<const SignedInUser> user)
    : settings_(std::move(settings)), user_(std::move(user)) {}

std::string ShellContext::setting(std::string_view key, std::string_view fallback) const {
    auto it = settings_.find(std::string(key));
    // A key stored with empty text returns that empty text, not the fallback.
    return it == settings_.end() ? std::string(fallback) : it->second;
}

bool ShellContext::moduleOn(AppModule module) const { return isModuleOn(settings_, module); }

bool ShellContext::may(std::string_view permissionKey) const { return hasPermission(user_.get(), permissionKey); }

bool ShellContext::canUse(AppModule module, std::string_view permissionKey) const {
    return moduleOn(module) && may(permissionKey);
}

bool ShellContext::purchaseSideVisible() const {
    return moduleOn(AppModule::purchase) &&
           (may("inv.purchase.view") || may("inv.purchase.edit") || may("inv.return"));
}

bool ShellContext::canOpenDocumentKind(std::string_view kind) const {
    // The qualifier is needed: unqualified, the name would find this one-argument member instead
    // of the free function.
    return tesvar::canOpenDocumentKind(settings_, [this](std::string_view k) { return may(k); }, kind);
}

std::vector<std::string> ShellContext::visibleDocumentKinds() const {
    return tesvar::visibleDocumentKinds(settings_, [this](std::string_view k) { return may(k); });
}

std::optional<std::vector<std::string>> ShellContext::searchPartnerKinds() const {
    if (!may("partners.view")) return std::vector<std::string>{};
    // Tested after partners.view, so purchase rights alone never widen the search.
    if (purchaseSideVisible()) return std::nullopt;
    return std::vector<std::string>{"customer", "both"};
}

}  // namespace tesvar
