#pragma once
// The ZKTeco standalone protocol's pure parts: packets and their checksum, the TCP frame, the comm-key answer,
// the terminal's clock code, and the user and attendance records of its buffers. All integers little-endian.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hr/devices/device_client.h"

namespace tesvar {

namespace zk {
inline constexpr std::uint16_t kUsers = 9, kOption = 11, kAttendance = 13, kSizes = 50, kGetTime = 201, kSetTime = 202,
                               kConnect = 1000, kExit = 1001, kEnable = 1002, kDisable = 1003, kVersion = 1100,
                               kAuth = 1102, kFreeBuffer = 1502, kPrepareBuffer = 1503, kReadChunk = 1504;
inline constexpr std::uint16_t kAck = 2000, kUnauth = 2005, kPrepared = 1500, kData = 1501;
inline constexpr std::uint32_t kMaxFrame = 32u << 20;
inline constexpr std::uint32_t kMaxBuffer = 64u << 20;
}  // namespace zk

void putLe16(std::string& out, std::uint16_t v);
void putLe32(std::string& out, std::uint32_t v);
std::uint16_t le16(std::string_view bytes, std::size_t at);
std::uint32_t le32(std::string_view bytes, std::size_t at);

std::uint16_t zkChecksum(std::string_view packet);
// Header, payload and checksum; the checksum is taken while the header holds `reply`, then reply + 1 (counted
// modulo 65535) is stored without taking it again, as the terminals expect.
std::string buildZkPacket(std::uint16_t command, std::uint16_t session, std::uint16_t reply, std::string_view payload = {});
// 50 50 82 7D, the packet's length, the packet.
std::string zkTcpFrame(std::string_view packet);
// The four bytes of the authentication answer for comm key k and session s.
std::string makeCommKey(std::uint32_t key, std::uint16_t session);

// The clock code: twelve months of 31 days a year from 2000.
std::uint32_t encodeZkClock(LocalSeconds moment);
// None for a code whose calendar date does not exist (31 April, 30 February) or is after 2100: such a record is
// skipped.
std::optional<LocalSeconds> decodeZkClock(std::uint32_t code);

// Option reply text: up to the first zero byte, cut after the first "=", the other "=" removed, trimmed.
std::string zkOptionText(std::string_view payload);

struct ZkUserRecord {
    std::uint16_t uid = 0;
    DeviceUser user;
};
// The user buffer (4-byte size prefix, 28- or 72-byte records).
std::vector<ZkUserRecord> parseZkUsers(std::string_view data, std::int64_t userCount);

struct ZkRecords {
    std::vector<RawPunch> punches;
    std::int64_t made = 0;     // records read, clock 0 left out
    std::int64_t skipped = 0;  // records whose date does not exist
};
// The record length from the declared size and the count (8, 16 or 40 and more; else by divisibility).
std::size_t zkRecordLength(std::uint32_t declared, std::int64_t recordCount);
// The attendance buffer; `uidPins` maps internal user numbers of 8-byte records to PINs.
ZkRecords parseZkAttendance(std::string_view data, std::int64_t recordCount,
                            const std::map<std::uint16_t, std::string>& uidPins, const std::string& serial);

}  // namespace tesvar
