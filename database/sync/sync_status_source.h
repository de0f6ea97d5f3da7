#pragma once
// SyncStatusSource: the connection status the gateway last published and the listeners it goes to. The
// gateway computes each status; this keeps the latest one and hands it to every listener, on the thread that
// published, with no lock held while a listener runs.
//
// Thread safety: one mutex guards the listeners and the published status; the gateway's state mutex is
// never taken inside it.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tesvar {

// What the connection status bar shows: a new value replaces the old one at each publication.
struct SyncStatus {
    bool online = true;
    std::int64_t pendingChanges = 0;  // rows changed offline and not yet uploaded; 0 while online
    bool deviceCopyPresent = false;
    bool uploading = false;
    std::optional<std::string> lastUploadError;
    // The outcome of a save whose reply was lost and that was settled later, for the user; none otherwise.
    std::optional<std::string> settledLater;
    bool settledLaterSaved = false;  // that save was kept on the server (else it was refused)
    // While the server answers but refuses this device (its key was replaced or withdrawn, the company's file
    // cannot be opened there): what it said, for the user; none otherwise.
    std::optional<std::string> serverRefusal;
    // How far the server's clock is ahead of this device's, in seconds (negative: behind), when they differ
    // by more than SyncStatus::kClockTolerance; none otherwise.
    std::optional<std::int64_t> clockSkew;
    // A save has waited for the server's answer for a while (the link is silent): what is happening, for the
    // user, who may go on with the device's copy (SyncedDatabase::goOnWithCopy); none otherwise.
    std::optional<std::string> waitingForServer;
    static constexpr std::int64_t kClockTolerance = 5 * 60;
    bool operator==(const SyncStatus&) const = default;
};

class SyncStatusSource {
public:
    using Listener = std::function<void(const SyncStatus&)>;

    int addListener(Listener listener);
    void removeListener(int handle);
    // The status published last (the default one before any).
    SyncStatus current() const;
    // Keeps the status and calls every listener with it; a listener that throws does not stop the others.
    void publish(const SyncStatus& status);

private:
    mutable std::mutex mutex_;  // guards listeners_, nextListener_ and published_
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
    SyncStatus published_;
};

}  // namespace tesvar
