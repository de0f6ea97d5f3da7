/*
 * Registers three screen factories with the ScreenRegistry, each building its widget from the
 * CompanySession when the screen is asked for, and prepares the LinkContext through which a
 * linking run asks and speaks over a widget. Factories and context refer to the session without
 * owning it, so it must outlive them and the screens they build.
 */
#include "company/screens/company_screens.h"

#include <QPointer>
#include <QWidget>

#include "access/settings/settings_store.h"
#include "company/linking/company_link.h"
#include "company/opening/company_session.h"
#include "company/screens/sync_conflicts_screen.h"
#include "company/screens/sync_page.h"
#include "company/messaging/whatsapp_report.h"
#include "company/screens/whatsapp_screen.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

LinkContext linkContextFor(CompanySession& session, QWidget* view) {
    LinkContext context;
    context.host = &session;
    const std::shared_ptr<const SignedInUser> user = session.user();
    // Kept alive by the context for the length of the link.
    auto held = std::make_shared<std::shared_ptr<const SignedInUser>>(user);
    // Only the screenShown closure below holds `held`, so this raw pointer is good for as long as
    // that closure is. Dropping the capture would tie it to the session's own copy of the user.
    context.user = held->get();
    QPointer<QWidget> shown(view);
    context.screenShown = [shown, held] { return !shown.isNull() && shown->isVisible(); };
    // Once the view is destroyed the QPointer is null and the question counts as answered no.
    context.confirm = [shown](const std::string& title, const std::string& message, const std::string& ok) {
        return !shown.isNull() && confirmDialog(shown, message, title, ok);
    };
    context.toast = [shown](const std::string& text, bool error) {
        if (!shown.isNull()) showToast(shown, text, error);
    };
    return context;
}

void registerCompanyScreens(ScreenRegistry& registry, CompanySession& session) {
    registry.add("SyncStatusScreen", [&session](const ScreenRef&) -> QWidget* {
        return new SyncPage(session.settingsStore().gateway(), session.profile(),
                            [&session](QWidget* page) { return linkContextFor(session, page); });
    });
    registry.add("WhatsAppSettingsScreen", [&session](const ScreenRef&) -> QWidget* {
        const WhatsAppProgramHooks hooks = whatsAppProgramHooks();
        WhatsAppScreenDeps deps;
        deps.store = &session.settingsStore();
        deps.service = processWhatsAppService();
        deps.worker = processOutboxWorker();
        // Stays empty when the program gives no kick hook.
        if (hooks.kickWorker) deps.kickWorker = [&session, kick = hooks.kickWorker] { kick(session.settingsStore()); };
        deps.stopWorkerRun = hooks.stopWorkerRun;
        deps.dailyJournalPdf = hooks.dailyJournalPdf;
        deps.payMethodLabel = hooks.payMethodLabel;
        return new WhatsAppScreen(std::move(deps));
    });
    registry.add("SyncConflictsScreen", [&session](const ScreenRef&) -> QWidget* {
        // The screen keeps the user signed in when it was built, while the gateway is looked up
        // again at each call.
        const std::shared_ptr<const SignedInUser> user = session.user();
        return new SyncConflictsScreen([&session] { return session.settingsStore().gateway(); },
                                       [user] { return user.get(); });
    });
}

}  // namespace tesvar
