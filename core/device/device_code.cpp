#include "core/device/device_code.h"

#include <mutex>

#include "core/files/file_io.h"
#include "core/files/preferences.h"
#include "core/format/utf8.h"
#include "core/secrets/crypto.h"

namespace tesvar {
namespace {

// Fixed for good: every device code, per-device setting and sealed value depends on it.
constexpr std::string_view kBindingLabel = "tesvar.device-code.binding1";
static_assert(kBindingLabel.size() == 27);

std::string firstLine(const std::vector<std::uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    const auto nl = text.find_first_of("\r\n");
    if (nl != std::string::npos) text.resize(nl);
    return std::string(utf8::trim(text));
}

}  // namespace

bool isUsableMachineId(std::string_view candidate) {
    const std::string_view t = utf8::trim(candidate);
    if (t.size() < 8) return false;
    bool onlyBlank = true;
    for (char c : t)
        if (c != '0' && c != '-' && c != ' ' && c != '\t' && c != '\n' && c != '\r') onlyBlank = false;
    if (onlyBlank) return false;
    const std::string upper = utf8::asciiUpper(t);
    return upper.find("FFFFFFFF-FFFF") == std::string::npos && upper != "00000000-0000-0000-0000-000000000000";
}

std::string readMachineIdentifier(const MachineIdSources& sources, DevicePreferences& preferences) {
    for (const std::string& file : sources.files) {
        const auto bytes = readFileBytes(file, 4096);
        if (!bytes) continue;
        const std::string value = firstLine(*bytes);
        if (!isUsableMachineId(value)) continue;
        const std::string id = "linux:" + value;
        if (utf8::trim(id).size() >= 8) return id;
    }
    return preferences.textOrInsert(kDeviceFallbackIdKey, [] {
        const auto random = crypto::randomBytes(24);
        static const char* hex = "0123456789abcdef";
        std::string id = "gen:";
        for (std::uint8_t b : random) id.push_back(hex[b & 15]);
        return id;
    });
}

std::string readMachineIdentifier() {
    DevicePreferences preferences = devicePreferences();
    return readMachineIdentifier(MachineIdSources{}, preferences);
}

std::string deviceCodeForMachineId(std::string_view machineIdentifier) {
    const std::string digest = crypto::sha256Hex(std::string(kBindingLabel) + "|" + std::string(machineIdentifier));
    return utf8::asciiUpper(digest.substr(0, 20));
}

std::string deviceCode() {
    static std::once_flag once;
    static std::string code;
    std::call_once(once, [] { code = deviceCodeForMachineId(readMachineIdentifier()); });
    return code;
}

std::string readDeviceCode() { return deviceCodeDisplay(deviceCode()); }

std::string normalizeDeviceCode(std::string_view code) {
    std::string t = utf8::asciiUpper(utf8::trim(code));
    if (t.rfind("KV-", 0) == 0 || t.rfind("KV ", 0) == 0)
        t.erase(0, 3);
    else if (t.rfind("KV", 0) == 0)
        t.erase(0, 2);
    std::string out;
    for (char c : t)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) out.push_back(c);
    return out;
}

std::string deviceCodeDisplay(std::string_view code) {
    const std::string n = normalizeDeviceCode(code);
    std::string out = "KV-";
    for (std::size_t i = 0; i < n.size(); i += 4) {
        if (i) out.push_back('-');
        out += n.substr(i, 4);
    }
    return out;
}

}  // namespace tesvar
