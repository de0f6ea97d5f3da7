#pragma once
// «أجهزة البصمة»: the attendance terminals with their state, their add and edit dialog, and per device the
// connection test, the pull of new punches or of the whole log, the users enrolled on it against the employees,
// the clock setting and the deletion; this computer's collector switch; and the scan log of the last action,
// which the user can copy for support. A thin view over DevicesScreenState: every device conversation runs
// on a worker through the punch importer, and its progress lines come back to the scan log as they arrive.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "core/files/preferences.h"
#include "hr/devices/devices_screen_state.h"

class QLabel;
class QVBoxLayout;

namespace tesvar {

class AttendanceDevicesScreen : public QWidget {
    Q_OBJECT
public:
    AttendanceDevicesScreen(HrContext context, DevicePreferences preferences, QWidget* parent = nullptr);
    explicit AttendanceDevicesScreen(HrContext context, QWidget* parent = nullptr);

    DevicesScreenState& state() { return state_; }
    // Reads the devices again (on a worker); `done` runs on the UI thread once they are shown.
    void reload(std::function<void()> done = {});

    // The actions, also reached by the tests; `done` runs once the action has ended and the list reloaded.
    void editDevice(std::optional<AttendanceDevice> device);
    void testDevice(const AttendanceDevice& device, std::function<void()> done = {});
    void pullDevice(const AttendanceDevice& device, bool whole, std::function<void()> done = {});
    void showDeviceUsers(const AttendanceDevice& device, std::function<void()> done = {});
    void setDeviceClock(const AttendanceDevice& device, std::function<void()> done = {});
    void deleteDevice(const AttendanceDevice& device);
    void setCollector(bool on);
    void copyScanLog();

    // Link options of the clients made here (tests shorten the time-outs).
    DeviceLinkOptions linkOptions;

private:
    struct ActionResult {
        std::string toast;
        std::optional<DeviceInfo> info;
        std::optional<std::vector<DeviceUser>> users;
        std::map<std::string, std::int64_t> pins;
        std::string key;
    };
    void rebuild();
    QWidget* deviceTable();
    QWidget* actionsOf(const AttendanceDevice& device);
    void runDeviceAction(const AttendanceDevice& device, std::function<ActionResult(PunchImporter&, DeviceProgress)> work,
                         std::function<void()> done);
    void showTestDialog(const AttendanceDevice& device, const DeviceInfo& info, const std::string& key);
    void showUsersDialog(const AttendanceDevice& device, const std::vector<DeviceUserRow>& rows);
    void refreshLog();
    LocalSeconds computerNow() const;

    DevicesScreenState state_;
    DevicePreferences preferences_;
    QColor accent_;
    QVBoxLayout* layout_ = nullptr;
    QPointer<QLabel> log_;
};

}  // namespace tesvar
