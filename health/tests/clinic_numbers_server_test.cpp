// Patient files and queue numbers drawn on two devices through the fault proxy: both online at the same
// moment, one cut off, or both cut off and linked back over a link that loses replies. No number is given
// twice, nothing is listed as a conflict and every file and visit arrives. Online a file takes the next
// digits-only number and a visit the next place in its doctor's day; a device cut off numbers a file "P" and
// its id and a visit above the day's queue by its id, so neither can meet the other devices' numbers.

#include <gtest/gtest.h>

#include <memory>
#include <atomic>
#include <set>
#include <string>

#include "core/errors/errors.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/synced_devices.h"
#include "health/clinic/patient_store.h"
#include "health/testing/health_fixture.h"
#include "health/visits/visit_service.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

using NumbersCase = testing::LinkCase;

class ClinicNumbersTest : public ::testing::TestWithParam<NumbersCase> {};

TEST_P(ClinicNumbersTest, FilesAndQueueNumbersDrawnOnTwoDevicesAreNeverGivenTwice) {
    testing::HealthCompany file;
    const std::int64_t doctorId = file.addDoctor({.name = "د. سالم"});
    const HealthContext base = file.context();
    Doctor doctor;
    doctor.id = doctorId;
    doctor.name = "د. سالم";
    // A file typed before the series (the series steps over it) and one visit in today's queue.
    file.addPatient("2500");
    Patient earlier;
    earlier.name = "منى";
    PatientStore(base).savePatient(earlier);
    ASSERT_EQ(earlier.fileNo, "2501");
    VisitService(base).registerVisit({}, doctor, *earlier.id, 1, "new");
    file.db().close();

    SyncedDevices devices(file.path());
    const std::shared_ptr<SyncedDatabase> gateways[2] = {devices.device(1), devices.device(2)};
    const auto on = [&](std::size_t device) {
        HealthContext context = base;
        context.gateway = gateways[device];
        return context;
    };
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(*devices.direct, sql, args); };
    std::int64_t patients[2] = {};
    std::int64_t visits[2] = {};
    const int done = testing::bothDo(devices, gateways, GetParam().link, [&](std::size_t i) {
        Patient p;
        p.name = i == 0 ? "نورة" : "فهد";
        PatientStore(on(i)).savePatient(p);
        patients[i] = *p.id;
        visits[i] = VisitService(on(i)).registerVisit({}, doctor, *p.id, 1, "new");
    });
    EXPECT_EQ(done, 2);

    // Nothing lost, nothing listed.
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM patients"), 4);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM visits"), 3);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM patients WHERE id = ?", {patients[i]}), 1) << "device " << i;
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM visits WHERE id = ? AND patient_id = ?", {visits[i], patients[i]}), 1) << "device " << i;
    }
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
    // No number twice.
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT file_no) FROM patients"), 4) << "a file number given twice";
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT queue_no) FROM visits WHERE doctor_id = ?", {doctorId}), 3) << "a queue number given twice";

    // Each device's numbers in the form of how it drew them.
    const bool apart[2] = {GetParam().link == Link::bothOffline, GetParam().link != Link::bothOnline};
    std::set<std::string> onlineFiles;
    std::set<std::int64_t> onlineQueue = {1};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string fileNo = queryScalar(*devices.direct, "SELECT file_no FROM patients WHERE id = ?", {patients[i]})->toText();
        const std::int64_t queueNo = serverInt("SELECT queue_no FROM visits WHERE id = ?", {visits[i]});
        if (apart[i]) {
            EXPECT_EQ(fileNo, "P" + std::to_string(patients[i])) << "device " << i;
            EXPECT_EQ(queueNo, kApartQueueBase + visits[i]) << "device " << i;
        } else {
            onlineFiles.insert(fileNo);
            onlineQueue.insert(queueNo);
        }
    }
    // Online: the next files after 2501 and the next places after 1, in whatever order the two met.
    const std::size_t onlineDevices = apart[0] ? 0 : apart[1] ? 1 : 2;
    const std::set<std::string> expectedFiles[] = {{}, {"2502"}, {"2502", "2503"}};
    const std::set<std::int64_t> expectedQueue[] = {{1}, {1, 2}, {1, 2, 3}};
    EXPECT_EQ(onlineFiles, expectedFiles[onlineDevices]);
    EXPECT_EQ(onlineQueue, expectedQueue[onlineDevices]);

    // Back online, the next file and the next place go on after the online ones, whatever came from the
    // devices that were cut off.
    Patient later;
    later.name = "سارة";
    PatientStore(on(1)).savePatient(later);
    EXPECT_EQ(later.fileNo, std::to_string(2502 + onlineDevices));
    const std::int64_t next = VisitService(on(1)).registerVisit({}, doctor, *later.id, 1, "new");
    EXPECT_EQ(serverInt("SELECT queue_no FROM visits WHERE id = ?", {next}), static_cast<std::int64_t>(onlineDevices) + 2);
}

INSTANTIATE_TEST_SUITE_P(Links, ClinicNumbersTest, testing::everyLink(), testing::linkCaseName);

// A file number drawn on the server whose reply was lost after the server drew it: the draw is sent again
// under its id and the save takes the number the server drew, or, when the link stays gone, the number is
// settled at the link-back; either way the series goes on with no number skipped and none given twice.
class LostFileNumberTest : public ::testing::TestWithParam<bool> {};

TEST_P(LostFileNumberTest, AFileNumberWhoseDrawLostItsReplyIsNeitherSkippedNorGivenTwice) {
    const bool linkGone = GetParam();
    testing::HealthCompany file;
    file.addPatient("2500");
    const HealthContext base = file.context();
    file.db().close();
    SyncedDevices devices(file.path());
    const std::shared_ptr<SyncedDatabase> device = devices.device(1);
    HealthContext context = base;
    context.gateway = device;
    std::atomic<bool> lost{false};
    devices.proxy.rule([&](const testing::FaultProxy::Request& r, std::size_t) {
        const bool draw = r.path == "/api/select" && r.body.find("RETURNING") != std::string::npos && r.body.find("sequences") != std::string::npos;
        if (draw && !lost.exchange(true)) return testing::FaultProxy::Action::dropAfterForwarding;
        return linkGone && lost ? testing::FaultProxy::Action::dropBeforeForwarding : testing::FaultProxy::Action::forward;
    });
    Patient first;
    first.name = "نورة";
    std::string said;
    try {
        PatientStore(context).savePatient(first);
    } catch (const std::exception& e) {
        said = e.what();
    }
    ASSERT_TRUE(lost) << "no number was drawn on the server";
    if (!linkGone) {
        EXPECT_EQ(said, "") << "the draw resent under its id settles the save";
        EXPECT_TRUE(device->online());
        EXPECT_EQ(first.fileNo, "2501");
    }
    if (!said.empty()) {
        // The user does what the device said: told the file was not saved, saves it again (on the device's
        // copy now); told it completes by itself, leaves it.
        const bool notSaved = said.find("فلم يُحفظ") != std::string::npos && said.find("ربما") == std::string::npos;
        if (notSaved) {
            EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM patients WHERE name = 'نورة'"), 0) << "told not saved: " << said;
            Patient again;
            again.name = "نورة";
            PatientStore(context).savePatient(again);
        }
    }
    devices.mend();
    ASSERT_TRUE(testing::linkBack(*device));
    for (const char* name : {"فهد", "سارة"}) {
        Patient next;
        next.name = name;
        PatientStore(context).savePatient(next);
    }
    std::vector<std::string> numbered;
    for (const Row& r : devices.direct->query("SELECT file_no FROM patients WHERE file_no NOT GLOB '*[^0-9]*' ORDER BY CAST(file_no AS INTEGER)"))
        numbered.push_back(r.text("file_no"));
    const std::vector<std::string> expected = linkGone && !said.empty() ? std::vector<std::string>{"2500", "2501", "2502"}
                                                                      : std::vector<std::string>{"2500", "2501", "2502", "2503"};
    EXPECT_EQ(numbered, expected) << "first said: " << (said.empty() ? "ok" : said);
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM patients WHERE name = 'نورة'"), 1) << "the file stands once";
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
}

INSTANTIATE_TEST_SUITE_P(Links, LostFileNumberTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "LinkGone" : "LinkBack"); });

}  // namespace
}  // namespace tesvar
