#pragma once
// The state of the devices screen «أجهزة البصمة»: the loaded devices with their punch counts, this computer's
// collector flag, the devices with an action under way and the scan log of the last action, and every text
// the screen shows. No widgets: the screen draws what this gives and runs the work functions on a worker.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hr/devices/punch_file.h"
#include "hr/devices/punch_importer.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

struct DeviceTestLine {
    std::string text;
    bool warning = false;
};

struct DeviceUserRow {
    std::string pin;
    std::string name;
    std::string employee;  // "غير مربوط" when no employee has the PIN
    bool linked = false;
};

// What a device of one brand is reached through, as its table row and its form show it: a file-only device
// has no address, port, secret or actions; a Hikvision terminal signs in with a user and a password (port 80),
// a ZKTeco one takes a comm key (port 4370, empty reads as 0).
struct DeviceBrandForm {
    bool networked = true;
    std::string defaultPort;
    bool hasUser = false;
    std::string secretLabel;
    std::string emptySecretHint;  // beside an empty secret that is not stored yet; none when empty
};

class DevicesScreenState {
public:
    static constexpr const char* kEmpty = "لا أجهزة بعد — أضف جهازاً بعنوانه في الشبكة، أو «ملف فقط» لاستيراد حركاته";
    static constexpr const char* kHint =
        "السحبُ الآليّ يجري من حاسبٍ واحدٍ في شبكة الأجهزة يُختار هنا «يسحب آلياً»، كلَّ عددٍ من الدقائق يُضبط في إعدادات "
        "الموارد البشرية. وجهازٌ رُفضت كلمةُ سرّه يتوقّف سحبُه حتى تُصحَّح، كي لا يُقفل حسابُ مديره.";
    static constexpr const char* kDialogHint =
        "لا تُقرأ بصماتُ الأصابع ولا صورُ الوجوه — الحركاتُ وأرقامُ المستخدمين وحدها. وكلمةُ السرّ لا تظهر بعد حفظها.";
    static constexpr const char* kLogCopied = "نُسخ السجل — يُرسل للدعم إن لم يعمل الجهاز";
    static constexpr const char* kUnlinked = "غير مربوط";

    explicit DevicesScreenState(HrContext context);

    const HrContext& context() const { return context_; }
    bool canEdit() const { return context_.allowed("hr.devices"); }

    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    bool finishLoad(LatestLoad::Ticket generation, DevicesScreenData data);
    // A failed load keeps what is shown; before the first success it is shown in place of the list.
    bool failLoad(LatestLoad::Ticket generation, std::string error);
    const std::optional<std::string>& loadError() const { return loadError_; }
    bool loading() const { return loading_; }
    const DevicesScreenData& data() const { return data_; }
    void setCollector(bool on) { data_.collector = on; }

    bool busy(std::int64_t id) const { return busy_.count(id) > 0; }
    // Marks the device busy, empties the scan log and writes its header line.
    void startAction(const AttendanceDevice& device, const std::string& localNow);
    void finishAction(std::int64_t id) { busy_.erase(id); }
    void addLogLine(const std::string& line) { scanLog_.push_back(line); }
    const std::vector<std::string>& scanLog() const { return scanLog_; }
    std::string scanLogText() const;

    // Cells of the device table.
    // The importer of a device action, with the device secrets from the vault and the linking options.
    static PunchImporter importer(const HrContext& context, const DeviceLinkOptions& options);
    // Imports a punch file (needs hr.attendance), for the device chosen or none; on a worker.
    static PunchImportResult importFile(const HrContext& context, const std::filesystem::path& path,
                                        const std::optional<AttendanceDevice>& device);

    static std::string brandLabel(const std::string& brand);
    static DeviceBrandForm brandForm(std::string_view brand);
    static std::string addressText(const AttendanceDevice& device);
    std::string branchText(const AttendanceDevice& device) const;
    std::int64_t punchCount(std::int64_t id) const;
    static std::string lastSeenText(const AttendanceDevice& device);
    // The error (shown in the error colour) or "موقوف" / "فعّال".
    static std::string stateText(const AttendanceDevice& device);

    // Texts of the actions.
    static std::string pullToast(const PunchImportResult& result);
    static std::vector<DeviceTestLine> testLines(const DeviceInfo& info, LocalSeconds computerNow);
    std::vector<DeviceUserRow> userRows(const std::vector<DeviceUser>& users, const std::map<std::string, std::int64_t>& pins) const;
    static std::string clockQuestion(const AttendanceDevice& device, LocalSeconds computerNow);
    static std::string deleteQuestion(const AttendanceDevice& device);

private:
    HrContext context_;
    DevicesScreenData data_;
    bool loading_ = true;
    std::optional<std::string> loadError_;
    LatestLoad loads_;
    std::set<std::int64_t> busy_;
    std::vector<std::string> scanLog_;
};

// "yyyy-MM-dd HH:mm" of a local moment.
std::string minuteText(LocalSeconds moment);

}  // namespace tesvar
