/*
 * Maps a profile's mode to a gateway: both file modes build the same class and differ only in an
 * option, while a mode without a gateway throws instead of returning null.
 */
#include "database/setup/gateway_for_profile.h"

#include "database/gateway/local_database.h"
#include "ui/errors/errors.h"

namespace tesvar {

std::shared_ptr<DataGateway> gatewayForProfile(const DatabaseProfile& profile) {
    switch (profile.mode) {
    case DbMode::local:
        return std::make_shared<LocalDatabase>(profile.path);
    case DbMode::shared:
        return std::make_shared<LocalDatabase>(profile.path, LocalDatabase::Options{.sharedFolder = true});
    case DbMode::remote:
        break;
    }
    throw DbException("الاتصال بخادم البيانات غير متاح بعد في هذا الإصدار");
}

}  // namespace tesvar
