#include "company/linking/connection_status.h"

#include <algorithm>

#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/text/arabic_count.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

constexpr CountNoun kHoursNoun{"ساعة واحدة", "ساعتان", "ساعات", "ساعة", "ساعة", "hour", "hours"};
constexpr CountNoun kMinutesNoun{"دقيقة واحدة", "دقيقتان", "دقائق", "دقيقة", "دقيقة", "minute", "minutes"};

}  // namespace

std::string deviceClockWarning(std::int64_t serverAhead) {
    const std::int64_t apart = serverAhead < 0 ? -serverAhead : serverAhead;
    std::string amount;
    if (apart >= 86400) amount = countText(apart / 86400, kDaysNoun);
    else if (apart >= 3600) amount = countText(apart / 3600, kHoursNoun);
    else amount = countText(std::max<std::int64_t>(apart / 60, 1), kMinutesNoun);
    return tr(serverAhead > 0 ? "ساعة هذا الجهاز متأخّرة عن ساعة الخادم" : "ساعة هذا الجهاز متقدّمة على ساعة الخادم") + " " + amount +
           " — " + tr("صحّح تاريخ الجهاز ووقته: تاريخ الفاتورة الإلكترونية تاريخٌ نظامي");
}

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
    // A server that answers but refuses this device (a replaced key, a company file it cannot open) is no
    // plain lost link: its own sentence stands in the bar for as long as it refuses, with what waits.
    if (s.serverRefusal && !s.uploading) {
        v.colour = kErrorTone;
        v.icon = "cloud-off";
        v.text = tr(*s.serverRefusal);
        if (s.pendingChanges > 0) v.text += " — " + std::to_string(s.pendingChanges) + " " + tr("تغييراً بانتظار الرفع");
        v.serverRefusal = s.serverRefusal;
    }
    // A save waiting on a server that does not answer says so while it waits, and lets the clerk go on.
    if (s.waitingForServer && s.online && !s.serverRefusal) {
        v.colour = kOfflineTone;
        v.icon = "cloud-off";
        v.text = tr(*s.waitingForServer);
        v.goOnWithCopy = true;
    }
    v.syncNow = !s.online && !s.uploading;
    v.refreshCopy = s.online && !s.uploading && s.deviceCopyPresent;
    v.uploadError = s.lastUploadError;
    if (openConflicts && *openConflicts > 0) v.conflicts = openConflicts;
    if (s.settledLater) {
        v.settledLater = tr(*s.settledLater);
        v.settledLaterColour = s.settledLaterSaved ? kConnectedTone : kErrorTone;
    }
    if (s.clockSkew) v.clockWarning = deviceClockWarning(*s.clockSkew);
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
