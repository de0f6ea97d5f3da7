#pragma once
// What the connection status bar shows for a status the synced gateway published: the state's text, icon
// and colour, and which of its actions are offered. The bar and the sync status chip both read the one
// status source of SyncedDatabase (addSyncStatusListener / syncStatus).

#include <cstdint>
#include <optional>
#include <string>

#include "database/sync/synced_database.h"

namespace tesvar {

class DataGateway;

inline constexpr const char* kConnectedTone = "#1B6E4B";
inline constexpr const char* kOfflineTone = "#8A6A1F";
inline constexpr const char* kErrorTone = "#9A3B2E";

inline constexpr const char* kCopyRefreshed = "نزلت نسخةُ الجهاز كاملةً";
inline constexpr const char* kCopyNotRefreshed = "لم تنزل النسخةُ الآن — يُعاد تنزيلُها بعد قليل";

struct ConnectionStatusView {
    std::string icon;  // a kit icon: "cloud-upload" (uploading), "check" (connected) or "cloud-off"
    std::string colour;
    std::string text;  // already through tr
    bool syncNow = false;
    bool refreshCopy = false;
    std::optional<std::string> uploadError;  // "تعثّر الرفع" is shown, this is its tooltip
    std::optional<std::int64_t> conflicts;   // the conflicts button with this count; none: hidden
    std::optional<std::string> settledLater;  // a save settled after its reply was lost: what happened
    std::string settledLaterColour;           // the connected tone for a save kept, the error tone for one refused
    std::optional<std::string> serverRefusal;  // the server answers but refuses this device: what it said
    std::optional<std::string> clockWarning;   // this device's clock is far from the server's: what to do
    bool goOnWithCopy = false;  // a save waits on a silent server: the clerk may go on with the device's copy
};

// What the bar says of a device clock the server's is `serverAhead` seconds ahead of (negative: behind).
std::string deviceClockWarning(std::int64_t serverAhead);

// `openConflicts`: the count of open conflicts, or none when the user has no conflicts action (or the count
// has not answered yet).
ConnectionStatusView connectionStatusView(const SyncStatus& status, std::optional<std::int64_t> openConflicts);

// The open conflicts on the company database; 0 on any failure (offline, the copy has no such table).
std::int64_t countOpenConflicts(DataGateway& gateway);

}  // namespace tesvar
