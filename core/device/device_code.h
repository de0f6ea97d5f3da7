#pragma once
// The device code: 20 upper-case hexadecimal characters that name this machine. Derived from the machine's
// own identifier, so reinstalling the program or copying a database to another machine does not carry it
// along; shown to users as "KV-1A2B-3C4D-…" and normalised before every comparison.

#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class DevicePreferences;

// Where the machine identifier is read from, in order. Tests give their own files.
struct MachineIdSources {
    std::vector<std::string> files{"/etc/machine-id", "/var/lib/dbus/machine-id", "/sys/class/dmi/id/product_uuid"};
};

// The preference that keeps the random identifier of a machine whose own identifier cannot be read.
inline constexpr const char* kDeviceFallbackIdKey = "kavio.device.fallback_id";

// "linux:" + the first usable identifier of the sources; without one, the preference kDeviceFallbackIdKey,
// created once as "gen:" + 24 random lower-case hexadecimal digits. Never fails, except that a fallback that
// cannot be stored is reported by the preferences store (std::system_error).
std::string readMachineIdentifier(const MachineIdSources& sources, DevicePreferences& preferences);
// With the standard sources and the application's preferences.
std::string readMachineIdentifier();

// The device code of a machine identifier: the first 20 hexadecimal digits of SHA-256(binding label + "|" +
// identifier), upper-cased.
std::string deviceCodeForMachineId(std::string_view machineIdentifier);
// This machine's device code, computed once per process.
std::string deviceCode();
// This machine's device code in its display form.
std::string readDeviceCode();

// Upper-cased and trimmed, a leading "KV-", "KV " or "KV" removed, then only 0-9 and A-F kept.
std::string normalizeDeviceCode(std::string_view code);
// "KV-" + the normalised code in groups of four joined with "-"; "KV-" for an empty code.
std::string deviceCodeDisplay(std::string_view code);
// At least 8 characters after trimming; not only zeros, "-" and blanks; no "FFFFFFFF-FFFF".
bool isUsableMachineId(std::string_view candidate);

}  // namespace tesvar
