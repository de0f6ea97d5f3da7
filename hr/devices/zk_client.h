#pragma once
// The client of ZKTeco fingerprint and face terminals: TCP on the device's port with a fall-back to UDP on the
// same port, one command and one reply at a time, on the calling worker's thread (POSIX sockets, `poll` for
// every wait). It reads the device's information and clock, sets the clock, reads the enrolled users (number
// and name only) and the attendance log; it never reads fingerprint templates or face images.
//
// Once the log read has disabled the terminal (1003), every way out of that read enables it again (1002)
// before anything else, a time-out on the disabling itself included: a terminal left disabled stops a whole
// shift from punching. The buffers a terminal announces are bounded before they are trusted.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "hr/devices/device_client.h"

namespace tesvar {

inline constexpr const char* kZkNoReply = "لم يردّ الجهاز في الوقت";
inline constexpr const char* kZkClosed = "أغلق الجهازُ الاتصال";
inline constexpr const char* kZkNotZk = "ردٌّ غير مفهوم من الجهاز — ليس جهاز ZKTeco أو المنفذ خاطئ";
inline constexpr const char* kZkBadLength = "طولُ حزمةٍ غير معقول من الجهاز";
inline constexpr const char* kZkWrongKey = "مفتاح الاتصال (Comm Key) غير صحيح";
inline constexpr const char* kZkNotConnected = "الجهاز غير متّصل";

class ZkDeviceClient : public DeviceClient {
public:
    ZkDeviceClient(std::string host, int port, std::uint32_t commKey, DeviceProgress onProgress = {},
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~ZkDeviceClient() override;

    DeviceInfo readInfo() override;
    void setClock(LocalSeconds localTime) override;
    std::vector<RawPunch> fetchPunches(std::optional<LocalSeconds> since) override;
    std::vector<DeviceUser> listUsers() override;
    void close() noexcept override;

    // The transport of the open session ("TCP" or "UDP"), empty while not connected.
    std::string transport() const;

private:
    struct Link;
    struct Reply {
        std::uint16_t code = 0;
        std::uint16_t session = 0;
        std::uint16_t reply = 0;
        std::string payload;
    };

    void log(const std::string& line) const;
    void connect();
    void openSession();
    Reply send(std::uint16_t command, const std::string& payload = {}, bool hidePayload = false);
    Reply awaitReply(std::chrono::milliseconds wait);
    std::string readWithBuffer(std::uint16_t command, std::uint32_t function, std::uint32_t cap);
    std::string readChunk(std::uint32_t start, std::uint32_t size);
    std::pair<std::int64_t, std::int64_t> readSizes();  // users, records; −1 unknown
    std::string readOption(const std::string& name);
    std::string readSerial();
    std::map<std::uint16_t, std::string> readUserPins(std::int64_t users);
    std::vector<RawPunch> readLog(std::optional<LocalSeconds> since);
    void dropLink() noexcept;

    std::string host_;
    int port_;
    std::uint32_t commKey_;
    DeviceProgress onProgress_;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<Link> link_;
    std::uint16_t session_ = 0;
    std::uint16_t reply_ = 65534;
    std::optional<std::string> serial_;
};

}  // namespace tesvar
