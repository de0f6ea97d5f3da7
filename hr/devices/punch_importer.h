#pragma once
// The one way punches reach hr_punches from the terminals and their files, and every device contact: the
// importer pulls a device with its client, stores the punches, moves employees whose device says so to the
// device's branch and recomputes the days the new punches touch; it records each contact on the device's row
// (last_seen, last_error, serial_no). Plain and synchronous: callers run it on a worker.
//
// Device secrets (a Hikvision password, a ZKTeco comm key) are sealed with this computer's settings vault
// before they are written and opened only at the moment of connecting; another computer cannot open them and
// says so. They never reach a log, the scan log or an audit text.
//
// The devices screen's calls (a pull, a test, the users, the clock, a save, a delete) test hr.devices again;
// the background collector's pull of every device is the machine's own duty and does not.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/schema/statement_builders.h"
#include "hr/attendance/attendance_repository.h"
#include "hr/devices/device_client.h"

namespace tesvar {

class HttpClient;
class DevicePreferences;

inline constexpr const char* kAccessRefusedPrefix = "دخولٌ مرفوض — ";
// The last error kept for a conversation that failed in a way the program has no message of its own for.
inline constexpr const char* kDeviceConversationFailed = "تعذّر فهم ردّ الجهاز — أعد المحاولة أو افحص الجهاز";
inline constexpr const char* kDeviceNotFound = "الجهاز غير موجود";
inline constexpr const char* kDeviceNoHost = "عنوانُ الجهاز في الشبكة غير مضبوط";
inline constexpr const char* kZkKeyDigitsOnly = "مفتاحُ الاتصال في ZKTeco أرقامٌ فقط";
inline constexpr const char* kIsapiNoPassword = "كلمةُ سرّ مدير الجهاز غير مُدخلة";
inline constexpr const char* kSecretNotOnThisComputer = "كلمةُ سرّ مدير الجهاز غير مُدخلة على هذا الحاسب";
inline constexpr const char* kDeviceFileOnly = "هذا الجهاز للملفّات فقط";
inline constexpr const char* kDeviceNameRequired = "اسم الجهاز مطلوب";
inline constexpr const char* kDeviceHostRequired = "عنوان الجهاز في الشبكة مطلوب";
inline constexpr const char* kDevicePortRange = "المنفذ من 1 إلى 65535";
inline constexpr const char* kDeviceHasPunches = "للجهاز حركاتٌ مسجّلة — أوقفه بدلاً من حذفه";
inline constexpr const char* kCollectorPreference = "hr.collector";

struct PunchImportResult {
    std::int64_t read = 0;
    std::int64_t added = 0;
    std::optional<std::string> firstDay;
    std::optional<std::string> lastDay;
    std::int64_t notUnderstood = 0;
    std::int64_t daysWritten = 0;
};

// 80 for "hik", 4370 for any other brand.
int defaultDevicePort(std::string_view brand);
// The trimmed serial_no, else "DEV" followed by the id.
std::string deviceSerialOrPlaceholder(const AttendanceDevice& device);

// How this computer seals and opens device secrets.
struct DeviceSecrets {
    std::function<std::string(const std::string& plain)> seal;
    // None: the stored value cannot be opened here.
    std::function<std::optional<std::string>(const std::string& stored)> open;
};
// The settings vault of the device code in the context's settings ("device.code").
DeviceSecrets vaultDeviceSecrets(const HrContext& context);

// What a client is made with beyond the device row.
struct DeviceLinkOptions {
    std::string pinnedKey;  // https terminals: the pinned key, "*" on the first test
    std::chrono::milliseconds zkTimeout = std::chrono::seconds(10);
    std::chrono::milliseconds isapiTimeout = std::chrono::seconds(15);
    HttpClient* http = nullptr;
    std::string isapiBaseAddress;  // tests only: see IsapiOptions::baseAddress
};

std::unique_ptr<DeviceClient> createDeviceClient(const AttendanceDevice& device, const std::optional<std::string>& secret,
                                                 DeviceProgress onProgress, const DeviceLinkOptions& options = {});
using DeviceClientFactory = std::function<std::unique_ptr<DeviceClient>(
    const AttendanceDevice&, const std::optional<std::string>&, DeviceProgress, const DeviceLinkOptions&)>;

// A device's pull in a run over all devices: its result, or the error it raised.
struct DevicePullOutcome {
    std::optional<PunchImportResult> result;
    std::string error;
};

class PunchImporter {
public:
    PunchImporter(HrContext context, DeviceSecrets secrets, DeviceClientFactory factory = createDeviceClient);

    // Active network devices one after another by name; file devices, devices without a host and devices whose
    // credentials were refused are left out. One failure does not stop the others; each gives one program-log
    // line with the device and the error.
    std::map<std::int64_t, DevicePullOutcome> pullAllDevices();
    // The screen's pull: tests hr.devices first.
    PunchImportResult pullDevice(std::int64_t id, DeviceProgress onProgress = {}, bool fullResync = false);
    PunchImportResult importPunches(const std::vector<RawPunch>& punches, std::optional<std::int64_t> deviceId,
                                    const std::string& serial, const std::string& source,
                                    std::optional<std::int64_t> userId = std::nullopt);
    void withDeviceClient(const AttendanceDevice& device, const std::function<void(DeviceClient&)>& action,
                          DeviceProgress onProgress = {}, bool firstTest = false);
    AttendanceDevice getDevice(std::int64_t id);

    // The screen's test: information and clock; an https terminal's key is pinned at its first success.
    DeviceInfo testDevice(std::int64_t id, DeviceProgress onProgress = {});
    std::vector<DeviceUser> deviceUsers(std::int64_t id);
    void setDeviceClock(std::int64_t id, LocalSeconds localTime);

    void setDeviceStatus(std::int64_t id, std::optional<std::string> serial, std::optional<std::string> error);
    void adoptDeviceSerial(std::int64_t id, const std::string& serial);
    std::int64_t moveEmployeesToDeviceBranch();
    // The stored secret opened; none when none is stored. DeviceError when this computer cannot open it.
    std::optional<std::string> readDeviceSecret(std::int64_t id);
    // The pinned key of an https terminal ("sha256//…"), empty before its first test.
    std::string pinnedDeviceKey(std::int64_t id);

    // Where program-log lines go (standard error unless a test takes them).
    std::function<void(const std::string&)> programLog;
    // Time-outs and the HTTP client of the clients made here.
    DeviceLinkOptions linkOptions;

    AttendanceRepository& repository() { return repository_; }

private:
    PunchImportResult pull(const AttendanceDevice& device, DeviceProgress onProgress, bool fullResync);
    LocalSeconds now() const;

    HrContext context_;
    AttendanceRepository repository_;
    DeviceSecrets secrets_;
    DeviceClientFactory factory_;
};

// ---- the devices screen's rules and load

struct DevicesScreenData {
    std::vector<AttendanceDevice> devices;  // all, by name
    std::vector<std::pair<std::int64_t, std::string>> branches;
    std::vector<std::pair<std::int64_t, std::string>> employees;
    bool collector = false;
    std::map<std::int64_t, std::int64_t> punchCounts;
};
bool readCollectorFlag(const DevicePreferences& preferences);
void writeCollectorFlag(DevicePreferences& preferences, bool on);
DevicesScreenData punchCountsByDevice(const HrContext& context, const DevicePreferences& preferences);

// The row as saved: trimmed texts, NULL for empty ones, flags as 1 or 0.
ValueMap attendanceDeviceToMap(const AttendanceDevice& device);
// Checks, then inserts or updates the row and writes the audit entry; the new secret is sealed, an older plain
// one is sealed now; last_error is cleared. Returns the id.
std::int64_t saveAttendanceDevice(const HrContext& context, const DeviceSecrets& secrets, AttendanceDevice device,
                                  bool eraseSecret, const std::optional<std::string>& newSecret);
void deleteAttendanceDevice(const HrContext& context, std::int64_t id);

}  // namespace tesvar
