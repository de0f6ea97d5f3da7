#include "hr/devices/devices_screen_state.h"

#include <cmath>

#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

std::string minuteText(LocalSeconds moment) { return formatPunchTime(moment).substr(0, 16); }

DevicesScreenState::DevicesScreenState(HrContext context) : context_(std::move(context)) {}

bool DevicesScreenState::finishLoad(LatestLoad::Ticket generation, DevicesScreenData data) {
    if (!loads_.isLatest(generation)) return false;
    data_ = std::move(data);
    loading_ = false;
    loadError_.reset();
    return true;
}

bool DevicesScreenState::failLoad(LatestLoad::Ticket generation, std::string error) {
    if (!loads_.isLatest(generation) || !loading_) return false;
    loadError_ = std::move(error);
    return true;
}

void DevicesScreenState::startAction(const AttendanceDevice& device, const std::string& localNow) {
    busy_.insert(device.id);
    scanLog_.clear();
    scanLog_.push_back(device.name + " " + device.host.value_or("") + ":" +
                       std::to_string(device.port.value_or(defaultDevicePort(device.brand))) + " — " + localNow);
}

std::string DevicesScreenState::scanLogText() const {
    std::string out;
    for (const std::string& line : scanLog_) {
        if (!out.empty()) out.push_back('\n');
        out += line;
    }
    return out;
}

std::string DevicesScreenState::brandLabel(const std::string& brand) {
    if (brand == "zk") return "ZKTeco";
    if (brand == "hik") return "Hikvision";
    if (brand == "file") return "ملف فقط";
    return brand;
}

DeviceBrandForm DevicesScreenState::brandForm(std::string_view brand) {
    if (brand == "file") return {.networked = false};
    if (brand == "hik") return {.defaultPort = "80", .hasUser = true, .secretLabel = "كلمة السر"};
    return {.defaultPort = "4370", .secretLabel = "مفتاح الاتصال (Comm Key)", .emptySecretHint = brand == "zk" ? "فارغٌ = 0" : ""};
}

std::string DevicesScreenState::addressText(const AttendanceDevice& d) {
    if (d.brand == "file") return "—";
    return d.host.value_or("") + ":" + std::to_string(d.port.value_or(defaultDevicePort(d.brand)));
}

std::string DevicesScreenState::branchText(const AttendanceDevice& d) const {
    return nameOf(data_.branches, d.branch_id).value_or("—");
}

std::int64_t DevicesScreenState::punchCount(std::int64_t id) const {
    const auto found = data_.punchCounts.find(id);
    return found == data_.punchCounts.end() ? 0 : found->second;
}

std::string DevicesScreenState::lastSeenText(const AttendanceDevice& d) {
    if (!d.last_seen || d.last_seen->empty()) return "—";
    std::string text = *d.last_seen;
    for (char& c : text)
        if (c == 'T') c = ' ';
    return text;
}

std::string DevicesScreenState::stateText(const AttendanceDevice& d) {
    if (d.last_error && !d.last_error->empty()) return *d.last_error;
    return d.is_active ? "فعّال" : "موقوف";
}

std::string DevicesScreenState::pullToast(const PunchImportResult& r) {
    std::string text = "قُرئ " + std::to_string(r.read) + " حركة — الجديد " + std::to_string(r.added);
    if (r.daysWritten >= 1) text += " وعولج " + std::to_string(r.daysWritten) + " يوماً";
    return text;
}

std::vector<DeviceTestLine> DevicesScreenState::testLines(const DeviceInfo& info, LocalSeconds computerNow) {
    const auto line = [](const char* label, const std::string& value) {
        return DeviceTestLine{tr(label) + ": " + (value.empty() ? std::string("—") : value)};
    };
    std::vector<DeviceTestLine> lines = {line("الرقم التسلسلي", info.serial), line("الطراز", info.model),
                                         line("البرنامج الثابت", info.firmware)};
    if (info.recordCount) lines.push_back(line("الحركات في الجهاز", std::to_string(*info.recordCount)));
    if (info.userCount) lines.push_back(line("المستخدمون", std::to_string(*info.userCount)));
    if (info.clock) {
        DeviceTestLine clock = line("ساعة الجهاز", isolateLeftToRight(minuteText(*info.clock)));
        const LocalSeconds difference = *info.clock - computerNow;
        if (std::llabs(difference) > 60) {
            const auto minutes = std::llround(static_cast<double>(difference) / 60.0);
            clock.text += " — " + tr("تختلف عن الحاسب") + " " + std::to_string(minutes) + " " + tr("دقيقة");
            clock.warning = true;
        }
        lines.push_back(clock);
    }
    return lines;
}

std::vector<DeviceUserRow> DevicesScreenState::userRows(const std::vector<DeviceUser>& users,
                                                        const std::map<std::string, std::int64_t>& pins) const {
    std::vector<DeviceUserRow> rows;
    for (const DeviceUser& u : users) {
        DeviceUserRow row{u.pin, u.name.empty() ? "—" : u.name, kUnlinked, false};
        if (const auto found = pins.find(normalizePin(u.pin)); found != pins.end()) {
            row.employee = nameOf(data_.employees, found->second).value_or("#" + std::to_string(found->second));
            row.linked = true;
        }
        rows.push_back(row);
    }
    return rows;
}

std::string DevicesScreenState::clockQuestion(const AttendanceDevice& d, LocalSeconds computerNow) {
    return "ضبط ساعة «" + d.name + "» على ساعة هذا الحاسب " + isolateLeftToRight(minuteText(computerNow)) + "؟";
}

std::string DevicesScreenState::deleteQuestion(const AttendanceDevice& d) { return "حذف الجهاز «" + d.name + "»؟"; }


PunchImporter DevicesScreenState::importer(const HrContext& context, const DeviceLinkOptions& options) {
    PunchImporter importer(context, vaultDeviceSecrets(context));
    importer.linkOptions = options;
    return importer;
}

PunchImportResult DevicesScreenState::importFile(const HrContext& context, const std::filesystem::path& path,
                                                 const std::optional<AttendanceDevice>& device) {
    context.requireRight("hr.attendance");
    PunchImporter importer(context, vaultDeviceSecrets(context));
    return importPunchFile(importer, path, device, context.userId);
}

}  // namespace tesvar
