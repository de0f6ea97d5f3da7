/*
 * Talks to attendance terminals, stores their punches and maintains the device records behind
 * them. Conversations run through withDeviceClient, which reads the secret and the pinned key,
 * builds the client, and writes a failure to the device's last_error before passing it on. Punches
 * from a terminal and punches from a file meet in importPunches, which inserts them, moves
 * employees between branches and recomputes attendance days. After success the callers clear the
 * error through setDeviceStatus. That stored error steers later runs: pullAllDevices skips a
 * device whose last failure was a refused access until the error is cleared.
 */
#include "hr/devices/punch_importer.h"

#include <nlohmann/json.hpp>

#include "core/dates/dates.h"
#include "core/files/preferences.h"
#include "core/format/numbers.h"
#include "core/log/program_log.h"
#include "core/secrets/settings_vault.h"
#include "database/gateway/data_gateway.h"
#include "hr/devices/device_text.h"
#include "hr/devices/isapi_client.h"
#include "hr/devices/punch_file.h"
#include "hr/devices/zk_client.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

namespace {

constexpr const char* kDevicesRight = "hr.devices";

// The settings key of a terminal's pinned key, for example "hr.device_key.7". Reading, pinning,
// saving and deleting a device all build it here, so a change of the form would orphan the keys
// already stored.
std::string pinSettingKey(std::int64_t id) { return "hr.device_key." + std::to_string(id); }

// Makes blank and missing the same: a host of spaces counts as no host.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = deviceTrim(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

// What the device's row keeps as its last error: the program's own messages as they are; the text of any other
// failure (a library's exception about a terminal's answer) is no message for the user and stays out.
std::string deviceErrorText(const std::exception& e) {
    // The prefix is more than wording: pullAllDevices recognises it at the start of last_error and
    // leaves the device alone. Changing one side without the other would lose that.
    if (const auto* d = dynamic_cast<const DeviceError*>(&e); d && d->accessRefused())
        return std::string(kAccessRefusedPrefix) + d->what();
    if (dynamic_cast<const ValidationError*>(&e) || dynamic_cast<const DbException*>(&e)) return e.what();
    return std::string(kDeviceConversationFailed);
}

// Counts the local wall clock as if it were UTC, so no zone is involved: local 2000-01-01 00:00 is
// 946684800 in any time zone. This is the same scale as the punch times that the file parser
// produces.
LocalSeconds localSecondsOf(std::chrono::system_clock::time_point moment) {
    const DateTime t = localDateTime(moment);
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

int defaultDevicePort(std::string_view brand) { return brand == "hik" ? 80 : 4370; }

std::string deviceSerialOrPlaceholder(const AttendanceDevice& device) {
    if (const auto serial = nonEmpty(device.serial_no)) return *serial;
    return "DEV" + std::to_string(device.id);
}

DeviceSecrets vaultDeviceSecrets(const HrContext& context) {
    // Both functions share one vault, which lives as long as either of them is kept.
    auto vault = std::make_shared<SettingsVault>(context.settingOr("device.code"));
    DeviceSecrets secrets;
    secrets.seal = [vault](const std::string& plain) { return sealSettingSecret(*vault, plain); };
    secrets.open = [vault](const std::string& stored) { return openSettingSecret(*vault, stored); };
    return secrets;
}

// Refuses incomplete settings with a DeviceError before a client is built. A missing port falls
// back to the default of the brand, and a brand other than "zk" or "hik" has no client at all.
std::unique_ptr<DeviceClient> createDeviceClient(const AttendanceDevice& device, const std::optional<std::string>& secret,
                                                 DeviceProgress onProgress, const DeviceLinkOptions& options) {
    const auto host = nonEmpty(device.host);
    if (!host) throw DeviceError(kDeviceNoHost);
    const int port = device.port ? static_cast<int>(*device.port) : defaultDevicePort(device.brand);
    if (device.brand == "zk") {
        // A missing or blank key means 0.
        const std::string key = secret ? deviceTrim(*secret) : std::string();
        std::uint32_t commKey = 0;
        if (!key.empty()) {
            // Ten digits is the length of the largest 32-bit number, so stoull cannot overflow.
            // The range is checked after it: 4294967295 passes and 4294967296 is refused.
            const bool digits = key.size() <= 10 && key.find_first_not_of("0123456789") == std::string::npos;
            const unsigned long long value = digits ? std::stoull(key) : 0;
            if (!digits || value > 0xFFFFFFFFull) throw DeviceError(kZkKeyDigitsOnly, true);
            commKey = static_cast<std::uint32_t>(value);
        }
        return std::make_unique<ZkDeviceClient>(*host, port, commKey, std::move(onProgress), options.zkTimeout);
    }
    if (device.brand == "hik") {
        // The password is handed on exactly as stored, blanks included, unlike the key above,
        // which is trimmed.
        if (!secret || secret->empty()) throw DeviceError(kIsapiNoPassword, true);
        const std::string user = nonEmpty(device.user_name).value_or(kDefaultIsapiUserName);
        IsapiOptions isapi;
        isapi.http = options.http;
        isapi.timeout = options.isapiTimeout;
        isapi.pinnedKey = options.pinnedKey;
        isapi.baseAddress = options.isapiBaseAddress;
        return std::make_unique<IsapiDeviceClient>(*host, port, user, *secret, std::move(onProgress), std::move(isapi));
    }
    throw DeviceError(kDeviceFileOnly);
}

// repository_ is built from the member context_, since the parameter has been moved from by then.
// This needs context_ to be declared before repository_ in the class.
PunchImporter::PunchImporter(HrContext context, DeviceSecrets secrets, DeviceClientFactory factory)
    : context_(std::move(context)), repository_(context_), secrets_(std::move(secrets)), factory_(std::move(factory)) {
    programLog = [](const std::string& line) { logWarning(line); };
}

// The clock of the context goes first if one is set, so the time windows below can be run against
// a chosen moment.
LocalSeconds PunchImporter::now() const {
    return localSecondsOf(context_.clock ? context_.clock() : std::chrono::system_clock::now());
}

AttendanceDevice PunchImporter::getDevice(std::int64_t id) {
    auto device = repository_.findDevice(id);
    if (!device) throw DeviceError(kDeviceNotFound);
    return *device;
}

// Nothing stored, whether NULL or empty, gives no secret. A sealed value that cannot be opened
// raises an error rather than being sent to the terminal as if it were the password.
std::optional<std::string> PunchImporter::readDeviceSecret(std::int64_t id) {
    const Rows rows = context_.db().query("SELECT secret FROM hr_devices WHERE id = ?", {id});
    if (rows.empty() || rows[0]["secret"].isNull()) return std::nullopt;
    const std::string stored = rows[0].text("secret");
    if (stored.empty()) return std::nullopt;
    if (!isVaultValue(stored)) return stored;  // written before sealing began; sealed at the next save
    // A missing open function is treated like a value that did not open.
    auto opened = secrets_.open ? secrets_.open(stored) : std::nullopt;
    if (!opened) throw DeviceError(kSecretNotOnThisComputer);
    return opened;
}

// An empty result means that no key has been pinned yet.
std::string PunchImporter::pinnedDeviceKey(std::int64_t id) {
    const Rows rows = context_.db().query("SELECT v FROM settings WHERE k = ?", {pinSettingKey(id)});
    return rows.empty() ? std::string() : rows[0].text("v");
}

// Runs one conversation: client built, action called, client closed. The action's results come
// back through what it captures. On a std::exception the message is stored in last_error and the
// exception goes on to the caller; clearing the error after success is the caller's task.
void PunchImporter::withDeviceClient(const AttendanceDevice& device, const std::function<void(DeviceClient&)>& action,
                                     DeviceProgress onProgress, bool firstTest) {
    std::unique_ptr<DeviceClient> client;
    try {
        // Read inside the try block, so a secret that cannot be opened also shows up as the
        // device's last error.
        const std::optional<std::string> secret = readDeviceSecret(device.id);
        DeviceLinkOptions options = linkOptions;
        options.pinnedKey = pinnedDeviceKey(device.id);
        // Only a first test passes "*" in place of a missing key; other conversations with an
        // unpinned device pass the empty text. A key already pinned is used in both cases.
        if (options.pinnedKey.empty() && firstTest) options.pinnedKey = "*";
        client = factory_(device, secret, std::move(onProgress), options);
        action(*client);
        // The terminal's key is stored only after the action succeeded and only while none is
        // stored, so a failed conversation pins nothing and an existing key is not replaced here.
        if (auto* isapi = dynamic_cast<IsapiDeviceClient*>(client.get());
            isapi && !isapi->peerKey().empty() && pinnedDeviceKey(device.id).empty()) {
            context_.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)",
                                  {pinSettingKey(device.id), isapi->peerKey()});
        }
        client->close();
    } catch (const std::exception& e) {
        const std::string message = deviceErrorText(e);
        // The client is null if the secret or the factory was what failed.
        if (client) client->close();
        try {
            // A failure to record the status is swallowed on purpose: the throw below must pass on
            // the original error, not this one.
            setDeviceStatus(device.id, std::nullopt, message);
        } catch (...) {
        }
        throw;
    }
}

// Has two modes. With an error it writes last_error and leaves last_seen alone, so the time of the
// last good contact survives. Without one it records the contact and clears the error, which also
// lets pullAllDevices try the device again.
void PunchImporter::setDeviceStatus(std::int64_t id, std::optional<std::string> serial, std::optional<std::string> error) {
    if (error) {
        context_.db().execute("UPDATE hr_devices SET last_error = ? WHERE id = ?", {*error, id});
        return;
    }
    // Cut to 19 characters, the length of "2024-01-15 08:30:00".
    const std::string seen = context_.nowSeconds().substr(0, 19);
    // The reported serial fills an empty column only; one already stored is kept.
    if (serial)
        context_.db().execute(
            "UPDATE hr_devices SET last_seen = ?, last_error = NULL, serial_no = COALESCE(NULLIF(serial_no, ''), ?) WHERE id = ?",
            {seen, *serial, id});
    else
        context_.db().execute("UPDATE hr_devices SET last_seen = ?, last_error = NULL WHERE id = ?", {seen, id});
}

// Takes over the serial a terminal reported, for a device that had none. If pin 12 at 08:00 is
// stored under both "DEV7" and the real serial, the UPDATE skips that row and the DELETE then
// removes the "DEV7" copy. The DELETE must come second: run first, it would find only the twins
// that existed before. The serial is written only while the column is empty.
void PunchImporter::adoptDeviceSerial(std::int64_t id, const std::string& serialText) {
    const std::string serial = deviceTrim(serialText);
    if (serial.empty()) return;
    const std::string placeholder = "DEV" + std::to_string(id);
    // The punches stored under the placeholder take the real serial; those the real serial already holds
    // stay behind as twins and go, so one clock event is never stored twice.
    context_.db().batch({
        {"UPDATE OR IGNORE hr_punches SET device_sn = ? WHERE device_id = ? AND device_sn = ?", {serial, id, placeholder}},
        {"DELETE FROM hr_punches WHERE device_id = ? AND device_sn = ? AND EXISTS (SELECT 1 FROM hr_punches t WHERE "
         "t.device_sn = ? AND t.pin = hr_punches.pin AND t.punch_time = hr_punches.punch_time)",
         {id, placeholder, serial}},
        {"UPDATE hr_devices SET serial_no = ? WHERE id = ? AND COALESCE(serial_no, '') = ''", {serial, id}},
    });
}

// Moves employees to the branch of the terminal where they last punched, and returns how many were
// moved. Only active devices that have both the move flag and a branch can be a target.
std::int64_t PunchImporter::moveEmployeesToDeviceBranch() {
    std::map<std::int64_t, std::int64_t> targets;
    for (const AttendanceDevice& d : repository_.listAttendanceDevices(true))
        if (d.move_branch && d.branch_id) targets[d.id] = *d.branch_id;
    if (targets.empty()) return 0;
    const std::string since = formatPunchTime(now() - 7 * 86400);
    // Remembers employees in the order they were met, which is the order of the updates and audit
    // entries below.
    std::vector<std::int64_t> order;
    std::map<std::int64_t, std::pair<std::int64_t, std::string>> latest;
    for (const Row& row : context_.db().query(
             "SELECT employee_id, device_id, punch_time FROM hr_punches WHERE employee_id IS NOT NULL AND ignored = 0 "
             "AND punch_time >= ? AND device_id IS NOT NULL",
             {since})) {
        const std::int64_t employee = row.integer("employee_id");
        // Punch times are compared as text, here and in the query, which works as long as they
        // share one layout with the largest unit first. Of two equal times the one met first
        // stays.
        const std::string time = row.text("punch_time");
        auto found = latest.find(employee);
        if (found == latest.end()) {
            order.push_back(employee);
            latest[employee] = {row.integer("device_id"), time};
        } else if (time > found->second.second) {
            found->second = {row.integer("device_id"), time};
        }
    }
    if (latest.empty()) return 0;
    std::map<std::int64_t, std::optional<std::int64_t>> branches;
    for (const Row& row : context_.db().query("SELECT id, branch_id FROM hr_employees"))
        branches[row.integer("id")] =
            row.optionalInteger("branch_id");
    std::int64_t moved = 0;
    // The latest punch decides even if its terminal moves nobody: someone who punched at a moving
    // device on Monday and at a plain one on Tuesday stays in place.
    for (const std::int64_t employee : order) {
        const auto& [device, time] = latest[employee];
        const auto target = targets.find(device);
        const auto current = branches.find(employee);
        // An employee already in the target branch is skipped, so repeated runs write neither
        // updates nor audit entries for them.
        if (target == targets.end() || current == branches.end() || current->second == target->second) continue;
        context_.db().execute("UPDATE hr_employees SET branch_id = ? WHERE id = ?", {target->second, employee});
        context_.writeAudit("hr_branch_move", "hr_employee", employee,
                            "device " + std::to_string(device) + " → " + std::to_string(target->second));
        ++moved;
    }
    return moved;
}

// The common end of a pull and of a file import. It needs no device: without an id, punches keep
// the serial they came with, and `serial` fills only the blank ones.
PunchImportResult PunchImporter::importPunches(const std::vector<RawPunch>& punches, std::optional<std::int64_t> deviceId,
                                               const std::string& serial, const std::string& source,
                                               std::optional<std::int64_t> userId) {
    std::vector<RawPunch> copies = punches;
    // With a device id its serial replaces whatever the punches carry, so one terminal's punches
    // are not spread over several serials.
    for (RawPunch& p : copies)
        if (deviceId || deviceTrim(p.deviceSn).empty()) p.deviceSn = serial;
    const PunchInsertResult inserted = repository_.insertPunches(copies, deviceId, serial, source, userId);
    PunchImportResult result;
    result.read = inserted.read;
    result.added = inserted.added;
    result.firstDay = inserted.firstDay;
    result.lastDay = inserted.lastDay;
    // If nothing was added, neither branches nor days are touched. Branches are moved first, so
    // the days are computed with the employees already in their new branch.
    if (inserted.added >= 1 && inserted.firstDay) {
        moveEmployeesToDeviceBranch();
        const auto first = parseDayStart(*inserted.firstDay);
        // The recomputation starts one day early, because a punch just after midnight may close a
        // shift that began the evening before. New punches from 2024-03-05 on recompute from
        // 2024-03-04.
        const std::string dayBefore = first ? dayTextOf(*first - 86400) : *inserted.firstDay;
        result.daysWritten = repository_.computeAttendanceDays(dayBefore, inserted.lastDay.value_or(*inserted.firstDay));
    }
    return result;
}

// Fetches from one terminal and stores the result. Without an earlier punch, `since` stays empty
// and the client decides how far back to go.
PunchImportResult PunchImporter::pull(const AttendanceDevice& device, DeviceProgress onProgress, bool fullResync) {
    std::optional<LocalSeconds> since;
    const LocalSeconds at = now();
    if (fullResync) {
        // The whole log: an ISAPI terminal is asked from 2000 on rather than for its default window.
        if (device.brand == "hik") since = 946684800;
    } else {
        // The latest punch that is not in the future: one punch dated 2030 must not end every later pull.
        const Rows rows = context_.db().query(
            "SELECT MAX(punch_time) AS t FROM hr_punches WHERE device_id = ? AND punch_time <= ?",
            {device.id, formatPunchTime(at + 86400)});
        // Reaches back at least one day from now, and one day before the last stored punch if that
        // is earlier. With the last punch on 10 March 08:00 and now 12 March 09:00, it asks from 9
        // March 08:00. The overlap fetches some punches again, and the insert has to cope with
        // that.
        if (!rows.empty() && !rows[0]["t"].isNull())
            if (const auto last = parsePunchTime(rows[0].text("t"))) since = std::min(*last - 86400, at - 86400);
    }
    std::vector<RawPunch> punches;
    withDeviceClient(device, [&](DeviceClient& client) { punches = client.fetchPunches(since); }, std::move(onProgress));
    const std::string known = deviceTrim(device.serial_no.value_or(""));
    // The serial is taken from the first punch, so an empty answer teaches nothing about the
    // terminal.
    const std::string reported = punches.empty() ? std::string() : deviceTrim(punches.front().deviceSn);
    // Runs before the import, so older punches already stand under the real serial when the
    // overlapping ones arrive.
    if (known.empty() && !reported.empty()) adoptDeviceSerial(device.id, reported);
    const std::string serial = !known.empty() ? known : !reported.empty() ? reported : "DEV" + std::to_string(device.id);
    PunchImportResult result = importPunches(punches, device.id, serial, device.brand, std::nullopt);
    // Reached only if the import succeeded too, so last_seen does not advance when storing the
    // punches failed.
    setDeviceStatus(device.id, reported.empty() ? std::nullopt : std::optional<std::string>(reported), std::nullopt);
    return result;
}

PunchImportResult PunchImporter::pullDevice(std::int64_t id, DeviceProgress onProgress, bool fullResync) {
    // Checked first, so without the right not even the existence of a device is revealed.
    context_.requireRight(kDevicesRight);
    return pull(getDevice(id), std::move(onProgress), fullResync);
}

// Pulls the active devices one after another in order of name. A failure is recorded in that
// device's outcome and does not stop the rest. Skipped devices have no entry in the result.
std::map<std::int64_t, DevicePullOutcome> PunchImporter::pullAllDevices() {
    std::map<std::int64_t, DevicePullOutcome> out;
    std::vector<AttendanceDevice> devices = repository_.listAttendanceDevices(true);
    std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const AttendanceDevice& device : devices) {
        if (device.brand == "file" || !nonEmpty(device.host)) continue;
        // A refused access is not repeated automatically. A successful test or saving the device
        // clears the error and brings it back into the round.
        if (device.last_error && device.last_error->rfind(kAccessRefusedPrefix, 0) == 0) continue;
        try {
            out[device.id].result = pull(device, {}, false);
        } catch (const std::exception& e) {
            out[device.id].error = deviceErrorText(e);
            if (programLog) programLog("attendance device " + std::to_string(device.id) + " «" + device.name + "»: " + deviceErrorText(e));
        }
    }
    return out;
}

DeviceInfo PunchImporter::testDevice(std::int64_t id, DeviceProgress onProgress) {
    context_.requireRight(kDevicesRight);
    const AttendanceDevice device = getDevice(id);
    DeviceInfo info;
    // The callback is copied, not moved, because it is used again below for the summary. The final
    // `true` marks this as the conversation in which a terminal's key may be pinned for the first
    // time.
    withDeviceClient(device, [&](DeviceClient& client) { info = client.readInfo(); }, onProgress, true);
    const std::string serial = deviceTrim(info.serial);
    setDeviceStatus(id, serial.empty() ? std::nullopt : std::optional<std::string>(serial), std::nullopt);
    if (!serial.empty() && deviceTrim(device.serial_no.value_or("")).empty()) adoptDeviceSerial(id, serial);
    if (onProgress)
        onProgress("SN " + info.serial + " · " + info.model + " · " + info.firmware + " · records " +
                   (info.recordCount ? std::to_string(*info.recordCount) : "-") + " · users " +
                   (info.userCount ? std::to_string(*info.userCount) : "-"));
    return info;
}

std::vector<DeviceUser> PunchImporter::deviceUsers(std::int64_t id) {
    context_.requireRight(kDevicesRight);
    const AttendanceDevice device = getDevice(id);
    std::vector<DeviceUser> users;
    withDeviceClient(device, [&](DeviceClient& client) { users = client.listUsers(); });
    setDeviceStatus(id, std::nullopt, std::nullopt);
    return users;
}

// The time is the local wall clock in seconds, on the same scale as now().
void PunchImporter::setDeviceClock(std::int64_t id, LocalSeconds localTime) {
    context_.requireRight(kDevicesRight);
    const AttendanceDevice device = getDevice(id);
    withDeviceClient(device, [&](DeviceClient& client) { client.setClock(localTime); });
    setDeviceStatus(id, std::nullopt, std::nullopt);
}

// ---- the devices screen's rules and load ---------------------------------------------------------------

bool readCollectorFlag(const DevicePreferences& preferences) {
    // A preference that was never stored reads as off, as does anything but the exact text "true"
    // that writeCollectorFlag writes.
    const auto stored = preferences.json(kCollectorPreference);
    return stored && *stored == "true";
}

void writeCollectorFlag(DevicePreferences& preferences, bool on) {
    preferences.setJson(kCollectorPreference, on ? "true" : "false");
}

// Gathers what the devices screen shows, inactive devices included. A device without punches has
// no entry in punchCounts, so a reader must take a missing entry as 0.
DevicesScreenData punchCountsByDevice(const HrContext& context, const DevicePreferences& preferences) {
    DevicesScreenData data;
    AttendanceRepository repository(context);
    data.devices = repository.listAttendanceDevices(false);
    std::stable_sort(data.devices.begin(), data.devices.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    const HrLookups lookups = loadHrLookups(context);
    data.branches = lookups.branches;
    data.employees = lookups.employees;
    data.collector = readCollectorFlag(preferences);
    for (const Row& row : context.db().query(
             "SELECT device_id, COUNT(*) AS n FROM hr_punches WHERE device_id IS NOT NULL GROUP BY device_id"))
        data.punchCounts[row.integer("device_id")] = row.integer("n");
    return data;
}

// The columns that a save writes from the form. Blank texts become NULL, and flags become 0 or 1.
// The secret is left out because saveAttendanceDevice decides whether it is written at all.
ValueMap attendanceDeviceToMap(const AttendanceDevice& d) {
    const auto text = [](const std::optional<std::string>& t) -> Value {
        const auto v = nonEmpty(t);
        return v ? Value(*v) : Value();
    };
    return {{"name", d.name},
            {"brand", d.brand},
            {"host", text(d.host)},
            {"port", d.port ? Value(*d.port) : Value()},
            {"user_name", text(d.user_name)},
            {"serial_no", text(d.serial_no)},
            {"branch_id", d.branch_id ? Value(*d.branch_id) : Value()},
            {"move_branch", static_cast<std::int64_t>(d.move_branch ? 1 : 0)},
            {"is_active", static_cast<std::int64_t>(d.is_active ? 1 : 0)}};
}

// An id above 0 updates that device; otherwise a new one is created. Checks come before the first
// database access, so refused input changes nothing. A port may be left empty, and only the brand
// "file" may do without a host.
std::int64_t saveAttendanceDevice(const HrContext& context, const DeviceSecrets& secrets, AttendanceDevice device,
                                  bool eraseSecret, const std::optional<std::string>& newSecret) {
    context.requireRight(kDevicesRight);
    device.name = deviceTrim(device.name);
    if (device.name.empty()) throw ValidationError(kDeviceNameRequired);
    if (device.brand != "file" && !nonEmpty(device.host)) throw ValidationError(kDeviceHostRequired);
    if (device.port && (*device.port < 1 || *device.port > 65535)) throw ValidationError(kDevicePortRange);
    DataGateway& db = context.db();
    ValueMap values = attendanceDeviceToMap(device);
    std::optional<std::string> stored;
    std::optional<AttendanceDevice> before;
    if (device.id > 0) {
        // The old address and secret must be read before the save overwrites them; both are needed
        // further down.
        const Rows rows = db.query("SELECT secret, host, port FROM hr_devices WHERE id = ?", {device.id});
        if (!rows.empty()) {
            stored = rows[0].optionalText("secret");
            AttendanceDevice b;
            b.host = rows[0].optionalText("host");
            if (!rows[0]["port"].isNull()) b.port = rows[0].integer("port");
            before = b;
        }
    }
    // Erasing wins over a new secret. An empty new secret does not erase: it leaves a sealed
    // secret out of the values, so a form that shows no password can be saved without losing it.
    if (eraseSecret) {
        values.emplace_back("secret", Value());
    } else if (newSecret && !newSecret->empty()) {
        values.emplace_back("secret", secrets.seal(*newSecret));
    } else if (stored && !stored->empty() && !isVaultValue(*stored)) {
        values.emplace_back("secret", secrets.seal(*stored));  // a value kept from before sealing began
    }
    // New settings deserve a new attempt, and this also ends the skipping of a device whose access
    // was refused.
    values.emplace_back("last_error", Value());
    // For a new device the id is known only from here on, and the settings key and the audit entry
    // need it.
    const std::int64_t id = saveRowById(db, "hr_devices", device.id > 0 ? std::optional(device.id) : std::nullopt, values);
    // Another address is another terminal: its key is pinned again at its next test.
    if (before && (nonEmpty(before->host) != nonEmpty(device.host) || before->port != device.port))
        db.execute("DELETE FROM settings WHERE k = ?", {pinSettingKey(id)});
    context.writeAudit(device.id > 0 ? "update" : "create", "hr_device", id,
                       device.name + " " + device.brand + " " + nonEmpty(device.host).value_or(""));
    return id;
}

// A device with stored punches is refused, so no punch loses the device it refers to. The pinned
// key goes in the same batch, so it does not stay behind for a row that no longer exists.
void deleteAttendanceDevice(const HrContext& context, std::int64_t id) {
    context.requireRight(kDevicesRight);
    DataGateway& db = context.db();
    if (queryInt(db, "SELECT COUNT(*) FROM hr_punches WHERE device_id = ?", {id}) > 0)
        throw ValidationError(kDeviceHasPunches);
    // The name is read before the row goes, because the audit entry needs it afterwards.
    const Rows rows = db.query("SELECT name FROM hr_devices WHERE id = ?", {id});
    db.batch({{"DELETE FROM hr_devices WHERE id = ?", {id}}, {"DELETE FROM settings WHERE k = ?", {pinSettingKey(id)}}});
    context.writeAudit("delete", "hr_device", id, rows.empty() ? std::string() : rows[0].text("name"));
}

// The import of a punch file lives beside the importer, so the file reader itself needs nothing of the database.
PunchImportResult importPunchFile(PunchImporter& importer, const std::filesystem::path& path,
                                  const std::optional<AttendanceDevice>& device, std::optional<std::int64_t> userId) {
    // The serial serves twice: the parser gives it to lines without one, and importPunches applies
    // it to every punch if a device was chosen. With no device, a serial column in the file is
    // respected and "FILE" fills the gaps.
    const std::string serial = device ? deviceSerialOrPlaceholder(*device) : "FILE";
    const ParsedPunchFile parsed = readPunchFile(path, serial);
    PunchImportResult result = importer.importPunches(parsed.punches, device ? std::optional(device->id) : std::nullopt,
                                                      serial, "file", userId);
    // Only the parser knows this count; importPunches sees just the lines that became punches.
    result.notUnderstood = parsed.notUnderstood;
    return result;
}

}  // namespace tesvar
