#pragma once
// DeviceCopyKeeper: the device copy's file and its replacement. It finds the copy's files in the branch
// folder, opens the copy (mending its change capture, reading its feed position), and replaces it with a
// fresh snapshot: downloaded, checked, caught up with the feed and swapped in only while no server write can
// be lost by that and no offline work sits in the file.
//
// It works for one SyncedDatabase, which owns it: the open copy, its path, the flags of the refresh and the
// exclusive slot, and the feed it reads and sets are the gateway's.
//
// Thread safety: it holds no state of its own; what it touches of the gateway it takes under the gateway's
// state mutex, never while a snapshot downloads or a file is swapped.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tesvar {

class SyncedDatabase;

class DeviceCopyKeeper {
public:
    explicit DeviceCopyKeeper(SyncedDatabase& gateway) : gateway_(gateway) {}
    DeviceCopyKeeper(const DeviceCopyKeeper&) = delete;
    DeviceCopyKeeper& operator=(const DeviceCopyKeeper&) = delete;

    // The copy file for a suffix (".db", ".base.db"), or none without a branch folder or a safe name.
    std::optional<std::filesystem::path> branchCopyPath(std::string_view suffix);
    // The copy's path, found once.
    std::optional<std::filesystem::path> copyPath();
    // Opens the copy when its file exists; true when it exists.
    bool openDeviceCopy();
    // Downloads a snapshot, catches it up with the feed and swaps it in; true when it was swapped in.
    bool replaceDeviceCopyFromSnapshot();
    // The same, then one pull when it swapped.
    bool refreshDeviceCopy();
    // refreshDeviceCopy in the background, failures ignored, unless one was asked for within 60 seconds.
    void requestCopyRefresh();

private:
    // The most a snapshot download may bring.
    std::size_t snapshotCap();

    SyncedDatabase& gateway_;
};

}  // namespace tesvar
