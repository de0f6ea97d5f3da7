#include "hr/common/hr_context.h"
#include "hr/common/hr_session.h"

#include "access/auth/session_view.h"
#include "access/settings/settings_store.h"

namespace tesvar {

LedgerContext HrContext::systemLedgerContext() const {
    LedgerContext ledger;
    ledger.settings = currentSettings();
    ledger.hasPermission = [](std::string_view) { return true; };
    ledger.audit = audit;
    ledger.scopes = scopes;
    return ledger;
}

HrContext hrContextFor(SessionView& session) {
    HrContext context{serviceContextFor(session)};
    SettingsStore& store = session.settingsStore();
    context.settings = [&store]() -> std::shared_ptr<const LedgerSettings> { return store.snapshot(); };
    // HR binds a user to the branch of the signed-in session, the only scope its lists read.
    context.scopes = {};
    context.scopes.scopedBranchId = store.session().scopedBranchId;
    return context;
}

}  // namespace tesvar
