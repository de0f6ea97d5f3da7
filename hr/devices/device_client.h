#pragma once
// The records every attendance-terminal client shares, and the operations the punch importer and the devices
// screen call on them. A client is made for one job (a test, a pull, a user list, a clock setting), used on one
// worker thread, and closed at the end; nothing in it is shared between jobs.
//
// The progress callback gets one diagnostic line per request and reply for the devices screen's scan log.
// Those lines never carry a password, an Authorization header, a Digest answer or comm-key bytes: the scan
// log is copied into support mails.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "hr/attendance/attendance_repository.h"

namespace tesvar {

using DeviceProgress = std::function<void(const std::string& line)>;

// The longest PIN a punch may carry: terminals number their users with a few digits, and an employee file's
// device PIN is matched against it; a longer one is no punch of anyone.
inline constexpr std::size_t kMaxPunchPinLength = 32;
// The moments a terminal's punch or clock may carry: 2000-01-01 00:00:00 to 2100-12-31 23:59:59, as the punch
// files accept them; anything else is a terminal's fault, never a punch.
inline constexpr LocalSeconds kFirstPunchMoment = 946684800;
inline constexpr LocalSeconds kLastPunchMoment = 4133980799;
inline bool isPunchMoment(LocalSeconds t) { return t >= kFirstPunchMoment && t <= kLastPunchMoment; }

struct DeviceInfo {
    std::string serial;
    std::string model;
    std::string firmware;
    std::optional<LocalSeconds> clock;
    std::optional<std::int64_t> recordCount;
    std::optional<std::int64_t> userCount;
};

struct DeviceUser {
    std::string pin;
    std::string name;
};

// A failure of a device conversation, in Arabic for the user. `accessRefused` marks a failure of the credentials
// (a missing password, a comm key that is not a number, a refused login): automatic pulls then leave the device
// alone until someone corrects them.
class DeviceError : public ValidationError {
public:
    explicit DeviceError(const std::string& message, bool accessRefused = false)
        : UserError(message), ValidationError(message), accessRefused_(accessRefused) {}
    bool accessRefused() const noexcept { return accessRefused_; }

private:
    bool accessRefused_;
};

class DeviceClient {
public:
    virtual ~DeviceClient() = default;
    virtual DeviceInfo readInfo() = 0;
    virtual void setClock(LocalSeconds localTime) = 0;
    // With since: the device's records from that moment on (ZKTeco filters; ISAPI asks for that range).
    virtual std::vector<RawPunch> fetchPunches(std::optional<LocalSeconds> since) = 0;
    virtual std::vector<DeviceUser> listUsers() = 0;
    // Ends the session; never fails.
    virtual void close() noexcept = 0;
};

}  // namespace tesvar
