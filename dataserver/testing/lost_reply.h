#pragma once
// The lost reply of an act that must happen once, driven through the fault proxy: the device's checked commit
// reaches the server (or is lost on its way) and no reply comes back; whatever the device then tells the user,
// the user saves again when told to; the link returns and the device replays. A test names the act and reads
// the server afterwards: every act the device said "ok" for is on the server or listed, none doubled.
//
// The ways the reply goes, each with or without another device doing the act first (just before the
// device's commit arrives, straight to the server):
//   ArrivedThenCut       the commit is applied, its reply lost, and the link refuses every connection after;
//   ArrivedThenLost      the commit is applied, and every request after it loses its reply until the link mends;
//   AnsweredDoneUnheld   the commit and its resends never arrive; at the link-back a "done" answers for a
//                        server that holds nothing of it.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "database/sync/synced_database.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/synced_devices.h"

namespace tesvar::testing {

enum class LostReplyFault { arrivedThenCut, arrivedThenLost, answeredDoneUnheld };

struct LostReplyLink {
    const char* name;
    LostReplyFault fault;
    bool otherFirst;  // another device does the act just before this device's commit arrives
};

inline void PrintTo(const LostReplyLink& link, std::ostream* out) { *out << link.name; }

inline auto everyLostReply() {
    return ::testing::Values(LostReplyLink{"ArrivedThenCut", LostReplyFault::arrivedThenCut, false},
                             LostReplyLink{"ArrivedThenLost", LostReplyFault::arrivedThenLost, false},
                             LostReplyLink{"AnsweredDoneUnheld", LostReplyFault::answeredDoneUnheld, false},
                             LostReplyLink{"OtherFirstArrivedThenCut", LostReplyFault::arrivedThenCut, true},
                             LostReplyLink{"OtherFirstArrivedThenLost", LostReplyFault::arrivedThenLost, true},
                             LostReplyLink{"OtherFirstAnsweredDoneUnheld", LostReplyFault::answeredDoneUnheld, true});
}

// What the device told the user.
struct LostReplyRun {
    std::string first;         // the first save's failure, "" when it said "ok"
    std::vector<int> saidOk;   // the saves it said "ok" for: 0 the first, 1 the one the user made again
    bool commitSent = false;   // the act reached the proxy as a checked commit or a held-back group
    std::string lostPath;      // the path of the request whose reply was lost
    bool linkedBack = false;
    // The user was told to check what was saved before saving again: the save's fate was left to the user.
    bool toldToCheck() const { return first.find("تحقّق") != std::string::npos; }
};

// The text a save that was told "not saved" carries: the user saves again.
inline constexpr const char* kSaveAgain = "أعد الحفظ";

// Drives the lost reply on `device` (which reaches the server through the proxy): act(0) is the first save,
// act(1) the one the user makes again when told to; `other` is the other device's act (it must reach the
// server straight), run just before the first commit arrives when the link says so. The proxy is mended
// and the link back done when this returns.
inline LostReplyRun driveLostReply(SyncedDevices& devices, SyncedDatabase& device, const LostReplyLink& link,
                                   const std::function<void(int)>& act, const std::function<void()>& other) {
    using Action = FaultProxy::Action;
    LostReplyRun run;
    std::atomic<bool> lost{false};
    std::atomic<int> commits{0};
    std::string lostPath;  // written by the proxy's thread before `lost` is set
    devices.proxy.rule([&](const FaultProxy::Request& r, std::size_t) {
        // The save goes as a checked commit, or as a held-back group when it cannot be checked.
        const bool commit = r.path.rfind("/api/commit", 0) == 0 || r.path.rfind("/api/batch", 0) == 0;
        if (link.fault == LostReplyFault::answeredDoneUnheld) {
            if (!commit) return Action::forward;
            const int n = commits++;
            if (n == 0) {
                lostPath = r.path;
                if (link.otherFirst) other();
            }
            lost = true;
            if (n <= SyncedDatabase::kResends) return Action::dropBeforeForwarding;
            return n == SyncedDatabase::kResends + 1 ? Action::answerOkUnforwarded : Action::forward;
        }
        if (lost) return link.fault == LostReplyFault::arrivedThenCut ? Action::forward : Action::dropBeforeForwarding;
        if (!commit) return Action::forward;
        lostPath = r.path;
        lost = true;
        if (link.otherFirst) other();
        return link.fault == LostReplyFault::arrivedThenCut ? Action::cutAfterForwarding : Action::dropAfterForwarding;
    });
    try {
        act(0);
        run.saidOk.push_back(0);
    } catch (const std::exception& e) {
        run.first = e.what();
    }
    run.commitSent = lost.load();
    if (run.commitSent) run.lostPath = lostPath;
    if (run.first.find(kSaveAgain) != std::string::npos) {
        // Told that nothing was saved, the user saves again; the device works on its copy now.
        try {
            act(1);
            run.saidOk.push_back(1);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the save made again on the copy failed: " << e.what() << " (first said: " << run.first << ")";
        }
    }
    if (link.fault != LostReplyFault::answeredDoneUnheld) devices.mend();
    devices.proxy.link();
    run.linkedBack = linkBack(device);
    devices.mend();
    return run;
}

}  // namespace tesvar::testing
