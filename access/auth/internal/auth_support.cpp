#include "access/auth/internal/auth_support.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "database/gateway/data_gateway.h"

namespace tesvar::auth_internal {

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the secure random generator failed");
    }
    return out;
}

std::string secureRandomText(std::string_view alphabet, std::size_t count) {
    // Rejection sampling: bytes at or above the largest multiple of the alphabet size are drawn again, so every
    // character is equally likely.
    const unsigned size = static_cast<unsigned>(alphabet.size());
    const unsigned limit = 256 - 256 % size;
    std::string out;
    out.reserve(count);
    while (out.size() < count) {
        for (const std::uint8_t b : secureRandomBytes(count - out.size() + 8)) {
            if (b < limit && out.size() < count) out += alphabet[b % size];
        }
    }
    return out;
}

std::string toLowerHex(const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}

std::string sha256Hex(std::string_view text) {
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return toLowerHex(digest, sizeof digest);
}

std::string trim(std::string_view text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

std::size_t characterCount(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

namespace {

std::tm localTm(TimePoint at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at));
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
}

struct DateTimeFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int64_t micros = 0;
    std::string_view rest;
};

bool readDigits(std::string_view& s, std::size_t count, int& out) {
    if (s.size() < count) return false;
    int v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    s.remove_prefix(count);
    return true;
}

bool expect(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

std::optional<DateTimeFields> readDateTime(std::string_view s) {
    DateTimeFields f;
    if (!readDigits(s, 4, f.year) || !expect(s, '-') || !readDigits(s, 2, f.month) || !expect(s, '-') ||
        !readDigits(s, 2, f.day)) {
        return std::nullopt;
    }
    if (s.empty() || (s.front() != 'T' && s.front() != ' ')) return std::nullopt;
    s.remove_prefix(1);
    if (!readDigits(s, 2, f.hour) || !expect(s, ':') || !readDigits(s, 2, f.minute)) return std::nullopt;
    if (!s.empty() && s.front() == ':') {
        s.remove_prefix(1);
        if (!readDigits(s, 2, f.second)) return std::nullopt;
        if (!s.empty() && s.front() == '.') {
            s.remove_prefix(1);
            std::size_t digits = 0;
            std::int64_t scale = 100000;
            while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
                if (digits < 6) f.micros += (s.front() - '0') * scale;
                scale /= 10;
                ++digits;
                s.remove_prefix(1);
            }
            if (digits == 0) return std::nullopt;
        }
    }
    if (!isCalendarDay(f.year, f.month, f.day) || f.hour > 23 || f.minute > 59 || f.second > 59) {
        return std::nullopt;
    }
    f.rest = s;
    return f;
}

std::tm toTm(const DateTimeFields& f) {
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;
    return tm;
}

}  // namespace

std::optional<TimePoint> parseLocalIsoTimestamp(std::string_view text) {
    const auto f = readDateTime(text);
    if (!f || !f->rest.empty()) return std::nullopt;
    std::tm tm = toTm(*f);
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(t) + std::chrono::microseconds(f->micros);
}

std::optional<TimePoint> parseIsoInstant(std::string_view text) {
    const auto f = readDateTime(text);
    if (!f) return std::nullopt;
    std::string_view zone = f->rest;
    int offsetMinutes = 3 * 60;  // Saudi time when the text names no zone
    if (zone == "Z") {
        offsetMinutes = 0;
    } else if (!zone.empty()) {
        const char sign = zone.front();
        if (sign != '+' && sign != '-') return std::nullopt;
        zone.remove_prefix(1);
        int hours = 0, minutes = 0;
        if (!readDigits(zone, 2, hours)) return std::nullopt;
        if (!zone.empty() && zone.front() == ':') zone.remove_prefix(1);
        if (!readDigits(zone, 2, minutes) || !zone.empty() || hours > 14 || minutes > 59) return std::nullopt;
        offsetMinutes = (sign == '+' ? 1 : -1) * (hours * 60 + minutes);
    }
    std::tm tm = toTm(*f);
    tm.tm_isdst = 0;
    const std::time_t t = timegm(&tm);
    return std::chrono::system_clock::from_time_t(t) - std::chrono::minutes(offsetMinutes) +
           std::chrono::microseconds(f->micros);
}

FailureCounter readFailureCounter(DataGateway& gateway, std::string_view key) {
    FailureCounter counter;
    counter.at = *parseLocalIsoTimestamp("2000-01-01T00:00:00");
    const auto value = queryScalar(gateway, "SELECT v FROM settings WHERE k = ?", {key});
    if (!value || !value->isText()) return counter;
    const auto json = nlohmann::json::parse(value->textValue(), nullptr, false);
    if (!json.is_object()) return counter;
    const auto n = json.find("n");
    const auto at = json.find("at");
    if (n != json.end() && n->is_number_integer()) counter.count = n->get<std::int64_t>();
    if (at != json.end() && at->is_string()) {
        if (const auto when = parseLocalIsoTimestamp(at->get<std::string>())) counter.at = *when;
    }
    return counter;
}

void deleteSetting(DataGateway& gateway, std::string_view key) {
    gateway.execute("DELETE FROM settings WHERE k = ?", {key});
}

void writeFailureCounter(DataGateway& gateway, std::string_view key, const FailureCounter& counter) {
    const nlohmann::json json = {{"n", counter.count}, {"at", localIsoTimestamp(counter.at)}};
    gateway.transaction([&] {
        deleteSetting(gateway, key);
        gateway.execute("INSERT INTO settings (k, v) VALUES (?, ?)", {key, json.dump()});
    });
}

FailureCounter nextFailure(const FailureCounter& counter, TimePoint now) {
    return {counter.count < kLockoutFailures ? counter.count + 1 : 1, now};
}

std::optional<std::int64_t> lockoutMinutesLeft(const FailureCounter& counter, TimePoint now) {
    if (counter.count < kLockoutFailures) return std::nullopt;
    const auto passed = std::chrono::duration_cast<std::chrono::microseconds>(now - counter.at).count();
    const std::int64_t period = std::chrono::duration_cast<std::chrono::microseconds>(kLockoutPeriod).count();
    if (passed >= period) return std::nullopt;
    // A counter stamped in the future (another device's clock ahead) locks for the full period, no longer.
    const std::int64_t left = std::min(period, period - passed);
    return left / 60000000 + 1;
}

std::string lockoutMessage(std::int64_t minutes) {
    return "محاولاتٌ خاطئةٌ كثيرة — أعد بعد " + std::to_string(minutes) + " دقيقة";
}

std::int64_t looseInt(const Value& value) {
    if (value.isInt()) return value.intValue();
    if (value.isReal()) return static_cast<std::int64_t>(value.realValue());
    return valueToIntOrZero(value);
}

double looseReal(const Value& value) { return valueToDoubleOrZero(value); }

bool looseBool(const Value& value) {
    if (value.isInt()) return value.intValue() == 1;
    if (value.isReal()) return value.realValue() == 1.0;
    if (!value.isText()) return false;
    std::string t = trim(value.textValue());
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t == "1" || t == "true";
}

}  // namespace tesvar::auth_internal
