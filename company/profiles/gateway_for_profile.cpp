#include "company/profiles/gateway_for_profile.h"

#include "core/device/device_code.h"
#include "core/files/app_folders.h"
#include "core/secrets/crypto.h"
#include "database/gateway/legacy_mirror_database.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/device_copy.h"
#include "database/sync/synced_database.h"

namespace tesvar {

std::shared_ptr<DataGateway> gatewayForProfile(const DatabaseProfile& profile) {
    switch (profile.mode) {
    // A company file is held in use while it is open, so a restore never swaps it under a running program.
    case DbMode::local:
        return std::make_shared<LocalDatabase>(profile.path, LocalDatabase::Options{.inUseLock = true});
    case DbMode::shared:
        return std::make_shared<LocalDatabase>(profile.path,
                                               LocalDatabase::Options{.sharedFolder = true, .inUseLock = true});
    case DbMode::remote:
        break;
    }
    auto server = std::make_shared<ServerDatabase>(profile.baseUrl, profile.apiKey, profile.company);
    // Only profiles stored by an older version have a mirror file.
    if (profile.offlineFirst && !profile.mirrorPath.empty()) {
        return std::make_shared<LegacyMirrorDatabase>(profile.mirrorPath, server);
    }
    // Every other server profile goes through the synced gateway: a bare server link cannot roll a save
    // back, the synced gateway sends each save whole or not at all.
    SyncedDatabase::Options options;
    options.deviceCode = [] { return deviceCode(); };
    // One pending file per server and company, in the application folder (made when first needed).
    options.pendingFile =
        (appSupportFolder() / "pending" / (crypto::sha256Hex(profile.baseUrl + "\n" + profile.company).substr(0, 24) + ".json"))
            .string();
    // The device copy of the company lives in the branch folder.
    options.branchFolder = [] { return branchCopyFolder(); };
    return std::make_shared<SyncedDatabase>(std::move(server), std::move(options));
}

}  // namespace tesvar
