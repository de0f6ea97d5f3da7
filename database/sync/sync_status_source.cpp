/*
 * Keeps listeners under increasing handles, and publish() works from a copy of them so that a
 * listener may itself add or remove listeners.
 */
#include "database/sync/sync_status_source.h"

#include <vector>

namespace tesvar {

int SyncStatusSource::addListener(Listener listener) {
    std::lock_guard lock(mutex_);
    const int handle = nextListener_++;
    listeners_.emplace(handle, std::move(listener));
    return handle;
}

void SyncStatusSource::removeListener(int handle) {
    std::lock_guard lock(mutex_);
    listeners_.erase(handle);
}

SyncStatus SyncStatusSource::current() const {
    std::lock_guard lock(mutex_);
    return published_;
}

void SyncStatusSource::publish(const SyncStatus& status) {
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(mutex_);
        published_ = status;
        // Copied under the lock, so a listener removed while a publication runs can still receive
        // that one status.
        for (auto& [h, l] : listeners_) listeners.push_back(l);
    }
    for (auto& l : listeners) {
        try {
            l(status);
        } catch (...) {
        }
    }
}

}  // namespace tesvar
