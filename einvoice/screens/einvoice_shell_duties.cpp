/*
 * Fills the shell's two e-invoice slots: the tick resends waiting invoices on a worker and passes
 * the count to a callback, and the notice turns such a count into a toast.
 */
#include "einvoice/screens/einvoice_shell_duties.h"

#include <QCoreApplication>

#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "einvoice/queue/resend_notice.h"
#include "einvoice/queue/zatca_queue.h"
#include "ui/shell/shell_duties.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

void addEinvoiceShellDuties(ShellDuties& duties, CompanySession& session, const ShellDutyHost& host) {
    duties.einvoiceResendTick = [&session](const std::function<void(int)>& sent) {
        const auto gateway = session.settingsStore().gateway();
        if (!gateway) {
            sent(0);
            return;
        }
        // Copied by value, so the worker reads fixed settings and needs nothing from the session.
        const SettingsMap settings = *session.settingsStore().snapshot();
        // The batch waits on the network: it runs on a worker, its count comes back through `sent`.
        WorkerPool::shared().post([gateway, settings, sent] {
            // Stays 0 if the tick never reports a count, so `sent` is still called.
            int n = 0;
            ZatcaQueue(gateway, settings).autoResendZatcaTick([&n](int count) { n = count; });
            sent(n);
        });
    };
    duties.einvoiceResendNotice = [shown = host.shell](int n) {
        const std::string text = einvoiceResentNotice(n);
        QMetaObject::invokeMethod(
            qApp, [shown, text] {
                // Tested when the queued call runs on the application's thread, as the shell may
                // have closed since.
                if (shown) showToast(shown, text);
            },
            Qt::QueuedConnection);
    };
}

}  // namespace tesvar
