#include "company/linking/connection_status.h"

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

ConnectionStatusView connectionStatusView(const SyncStatus& s, std::optional<std::int64_t> openConflicts) {
    ConnectionStatusView v;
    if (s.uploading) {
        v = {"cloud-upload", kOfflineTone, tr("يُرفع ما كُتب دون اتصال…")};
    } else if (s.online) {
        v = {"check", kConnectedTone, tr("متّصل بقاعدة المنشأة")};
    } else if (s.pendingChanges == 0) {
        v = {"cloud-off", kOfflineTone, tr("دون اتصال — يعمل على نسخة الجهاز")};
    } else {
        v = {"cloud-off", kOfflineTone,
             tr("دون اتصال") + " — " + std::to_string(s.pendingChanges) + " " + tr("تغييراً بانتظار الرفع")};
    }
    v.syncNow = !s.online && !s.uploading;
    v.refreshCopy = s.online && !s.uploading && s.deviceCopyPresent;
    v.uploadError = s.lastUploadError;
    if (openConflicts && *openConflicts > 0) v.conflicts = openConflicts;
    v.settledLater = s.settledLater;
    return v;
}

std::int64_t countOpenConflicts(DataGateway& gateway) {
    try {
        return queryInt(gateway, "SELECT COUNT(*) FROM _sync_conflicts WHERE status = 'open'");
    } catch (const DbException&) {
        return 0;
    }
}

}  // namespace tesvar
