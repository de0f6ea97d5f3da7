#include "hr/devices/zk_protocol.h"

#include <algorithm>

#include "core/dates/dates.h"
#include "hr/devices/device_text.h"

namespace tesvar {

void putLe16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void putLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint16_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t le32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint16_t zkChecksum(std::string_view p) {
    std::int64_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < p.size(); i += 2) {
        sum += le16(p, i);
        if (sum > 65535) sum -= 65535;
    }
    if (i < p.size()) sum += static_cast<unsigned char>(p[i]);
    while (sum > 65535) sum -= 65535;
    std::int64_t c = ~sum;
    while (c < 0) c += 65535;
    return static_cast<std::uint16_t>(c & 0xFFFF);
}

std::string buildZkPacket(std::uint16_t command, std::uint16_t session, std::uint16_t reply, std::string_view payload) {
    std::string p;
    p.reserve(8 + payload.size());
    putLe16(p, command);
    putLe16(p, 0);
    putLe16(p, session);
    putLe16(p, reply);
    p.append(payload);
    const std::uint16_t sum = zkChecksum(p);
    p[2] = static_cast<char>(sum & 0xFF);
    p[3] = static_cast<char>(sum >> 8);
    const std::uint16_t next = static_cast<std::uint16_t>(reply + 1 >= 65535 ? reply + 1 - 65535 : reply + 1);
    p[6] = static_cast<char>(next & 0xFF);
    p[7] = static_cast<char>(next >> 8);
    return p;
}

std::string zkTcpFrame(std::string_view packet) {
    std::string f = "\x50\x50\x82\x7d";
    putLe32(f, static_cast<std::uint32_t>(packet.size()));
    f.append(packet);
    return f;
}

std::string makeCommKey(std::uint32_t key, std::uint16_t session) {
    std::uint32_t r = 0;
    for (int i = 0; i < 32; ++i)
        if (key & (1u << i)) r |= 1u << (31 - i);
    const std::uint32_t v = r + session;
    const auto b = [v](int i) { return static_cast<unsigned char>((v >> (8 * i)) & 0xFF); };
    std::string out(4, '\0');
    out[0] = static_cast<char>(b(2) ^ 0x53 ^ 50);
    out[1] = static_cast<char>(b(3) ^ 0x4F ^ 50);
    out[2] = static_cast<char>(50);
    out[3] = static_cast<char>(b(1) ^ 0x4B ^ 50);
    return out;
}

std::uint32_t encodeZkClock(LocalSeconds moment) {
    const std::int64_t days = moment >= 0 ? moment / 86400 : (moment - 86399) / 86400;
    const DateTime d = civilFromDays(days);
    const std::int64_t secs = moment - days * 86400;
    const std::int64_t code =
        ((d.year % 100) * 12 * 31 + (d.month - 1) * 31 + (d.day - 1)) * 86400 + secs;
    return static_cast<std::uint32_t>(code);
}

std::optional<LocalSeconds> decodeZkClock(std::uint32_t v) {
    const int second = static_cast<int>(v % 60);
    const int minute = static_cast<int>((v / 60) % 60);
    const int hour = static_cast<int>((v / 3600) % 24);
    const int day = static_cast<int>((v / 86400) % 31 + 1);
    const int month = static_cast<int>((v / 2678400) % 12 + 1);
    const int year = static_cast<int>(v / 32140800 + 2000);
    // The code reaches 2133; a punch is dated within the years every other reader accepts.
    if (year > 2100) return std::nullopt;
    const std::int64_t days = daysFromCivil(year, month, day);
    const DateTime back = civilFromDays(days);
    if (back.year != year || back.month != month || back.day != day) return std::nullopt;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

namespace {

std::string fieldText(std::string_view data, std::size_t from, std::size_t to, bool printableOnly) {
    std::string_view f = data.substr(from, to - from);
    if (const auto z = f.find('\0'); z != std::string_view::npos) f = f.substr(0, z);
    std::string text = validUtf8(f);
    if (printableOnly) {
        std::string kept;
        for (char c : text)
            if (c >= 0x21 && c <= 0x7E) kept.push_back(c);
        text = std::move(kept);
    }
    return deviceTrim(text);
}

std::size_t userRecordLength(std::uint32_t declared, std::int64_t count) {
    const std::int64_t l = count > 0 ? declared / count : 0;
    if (l == 28 || l == 72) return static_cast<std::size_t>(l);
    return declared % 72 == 0 ? 72 : 28;
}

}  // namespace

std::string zkOptionText(std::string_view payload) {
    if (const auto z = payload.find('\0'); z != std::string_view::npos) payload = payload.substr(0, z);
    std::string text = validUtf8(payload);
    if (const auto eq = text.find('='); eq != std::string::npos) text = text.substr(eq + 1);
    std::erase(text, '=');
    return deviceTrim(text);
}

std::vector<ZkUserRecord> parseZkUsers(std::string_view data, std::int64_t userCount) {
    std::vector<ZkUserRecord> out;
    if (data.size() < 4) return out;
    const std::uint32_t declared = le32(data, 0);
    const std::size_t len = userRecordLength(declared, userCount);
    for (std::size_t at = 4; at + len <= data.size() && at + len - 4 <= declared; at += len) {
        ZkUserRecord r;
        r.uid = le16(data, at);
        if (len == 28) {
            r.user.pin = std::to_string(le32(data, at + 24));
            r.user.name = fieldText(data, at + 8, at + 16, false);
        } else {
            r.user.pin = fieldText(data, at + 48, at + 72, true);
            if (r.user.pin.empty()) r.user.pin = std::to_string(r.uid);
            r.user.name = fieldText(data, at + 11, at + 35, false);
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::size_t zkRecordLength(std::uint32_t declared, std::int64_t recordCount) {
    const std::int64_t l = recordCount > 0 ? declared / recordCount : 0;
    if (l == 8 || l == 16 || l >= 40) return static_cast<std::size_t>(l);
    if (declared % 40 == 0) return 40;
    if (declared % 16 == 0) return 16;
    return 8;
}

ZkRecords parseZkAttendance(std::string_view data, std::int64_t recordCount,
                            const std::map<std::uint16_t, std::string>& uidPins, const std::string& serial) {
    ZkRecords out;
    if (data.size() < 4) return out;
    const std::uint32_t declared = le32(data, 0);
    const std::size_t len = zkRecordLength(declared, recordCount);
    for (std::size_t at = 4; at + len <= data.size() && at + len - 4 <= declared; at += len) {
        std::string pin;
        std::uint32_t code = 0;
        int state = 0;
        if (len == 8) {
            const std::uint16_t uid = le16(data, at);
            const auto found = uidPins.find(uid);
            pin = found != uidPins.end() ? found->second : std::to_string(uid);
            code = le32(data, at + 3);
            state = static_cast<unsigned char>(data[at + 7]);
        } else if (len == 16) {
            pin = std::to_string(le32(data, at));
            code = le32(data, at + 4);
            state = static_cast<unsigned char>(data[at + 9]);
        } else {
            pin = fieldText(data, at + 2, at + 26, true);
            if (pin.empty()) pin = std::to_string(le16(data, at));
            code = le32(data, at + 27);
            state = static_cast<unsigned char>(data[at + 31]);
        }
        if (code == 0) continue;
        const auto time = decodeZkClock(code);
        if (!time) {
            ++out.skipped;
            continue;
        }
        RawPunch p;
        p.pin = std::move(pin);
        p.time = *time;
        p.deviceSn = serial;
        p.state = state;
        out.punches.push_back(std::move(p));
        ++out.made;
    }
    return out;
}

}  // namespace tesvar
