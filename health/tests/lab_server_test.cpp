// Samples, results and reports written by two devices through their synced gateways against the data server
// on loopback: what one device verified the other can no longer change, and every result and history row
// arrives once.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "health/lab/lab_service.h"
#include "health/lab/radiology_service.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// The members are built in declaration order, so server_ must stay first: direct_ asks it for its
// URL. direct_ bypasses the synced gateways, which lets the test check what really reached the
// server and not what a device believes.
class LabOnTheServer : public ::testing::Test {
protected:
    TestDataServer server_;
    ServerDatabase direct_{server_.url(), TestDataServer::kKey, TestDataServer::kCompany};
    testing::TempFolder folder_;
    testing::ManualClock time_;

    // Builds one device: a synced gateway over its own server connection, with its own branch
    // folder named after the code, so two devices never share local files. The scheduler is off
    // and the pause hook returns at once, so no timer or real wait takes part in the test.
    std::shared_ptr<SyncedDatabase> device(const std::string& code) {
        SyncedDatabase::Options options{.clock = time_.clock(), .scheduler = false};
        // The lambdas capture copies because the options keep them beyond this call, while code
        // refers to the caller's temporary string.
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder_.path() / code;
        options.branchFolder = [where] { return where; };
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server_.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        gateway->open();
        // Opening may leave work running in the background; waiting here gives the test a settled
        // gateway.
        gateway->waitForBackgroundWork();
        return gateway;
    }
    // Grants every permission, so a refusal in the test comes from the state of the sample or
    // report and not from a missing right.
    static HealthContext contextOf(std::shared_ptr<DataGateway> gateway, std::int64_t user) {
        HealthContext context;
        context.gateway = std::move(gateway);
        context.hasPermission = [](std::string_view) { return true; };
        context.userId = user;
        return context;
    }
};

TEST_F(LabOnTheServer, OneDeviceResultsTheOtherVerifiesAndTheFirstCanNoLongerChangeIt) {
    // The schema and master data are written before the devices open. The literal ids below
    // (patient 1, doctor 1, services 1 and 2, tests 1 and 2) rely on this being an empty database.
    ensureSchema(direct_);
    direct_.execute("INSERT INTO doctors (name) VALUES ('د. سالم')");
    direct_.execute("INSERT INTO patients (file_no, name, gender) VALUES ('F-1', 'نورة', 'female')");
    direct_.execute("INSERT INTO visits (patient_id, doctor_id, visit_date) VALUES (1, 1, '2025-06-15')");
    direct_.execute("INSERT INTO service_catalog (code, name, category) VALUES ('CBC', 'صورة دم', 'lab'), ('XR', 'أشعة', 'radiology')");
    // No bounds for women are given, so the general Hb range 12 to 16 applies to this female
    // patient.
    direct_.execute("INSERT INTO lab_tests (service_id, seq, name, ref_low, ref_high) VALUES (1, 1, 'Hb', 12, 16), (1, 2, 'WBC', 4, 11)");
    const std::int64_t labOrder = direct_.execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (1, 1)");
    const std::int64_t radOrder = direct_.execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (1, 2)");

    auto first = device("LABA1111LABA1111LABA");
    auto second = device("LABB2222LABB2222LABB");
    LabService a(contextOf(first, 1)), b(contextOf(second, 2));

    const std::int64_t sample = a.collectLabSample(labOrder, 1);
    EXPECT_EQ(b.collectLabSample(labOrder, 2), sample) << "one sample per order, whichever device collects";
    a.saveLabResults(sample, {{1, "17"}, {2, "5"}});
    b.saveLabResults(sample, {{1, "15"}, {2, "5"}});
    ASSERT_EQ(b.labResultLines(sample).size(), 2u);
    // The first device reads the second one's value. The flag follows it: 17 was above 16, while
    // 15 lies within 12 to 16.
    EXPECT_EQ(a.labResultLines(sample)[0].value, "15");
    EXPECT_EQ(a.labResultLines(sample)[0].flag, "N");
    b.verifyLabSample(sample, 2);

    try {
        a.saveLabResults(sample, {{1, "20"}});
        ADD_FAILURE() << "a verified sample was changed";
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kSampleVerified);
    }
    EXPECT_THROW(a.verifyLabSample(sample, 1), BusinessRuleError);
    EXPECT_EQ(queryScalar(direct_, "SELECT status FROM lab_samples WHERE id = ?", {sample})->toText(), "verified");
    // The first device's refused second verification must not replace the verifier.
    EXPECT_EQ(queryInt(direct_, "SELECT verified_by FROM lab_samples WHERE id = ?", {sample}), 2);
    EXPECT_EQ(queryInt(direct_, "SELECT COUNT(*) FROM lab_samples"), 1);
    EXPECT_EQ(queryInt(direct_, "SELECT COUNT(*) FROM lab_results WHERE sample_id = ?", {sample}), 2);
    EXPECT_EQ(queryScalar(direct_, "SELECT value FROM lab_results WHERE sample_id = ? AND test_id = 1", {sample})->toText(), "15");
    // Hb 17 (new), WBC 5 (new), Hb 17 → 15: the second device's unchanged WBC writes no row.
    EXPECT_EQ(queryInt(direct_, "SELECT COUNT(*) FROM lab_result_history WHERE sample_id = ?", {sample}), 3);
    // The change away from 17 is credited to user 2, taken from the second device's context, since
    // saving names no user.
    EXPECT_EQ(queryInt(direct_, "SELECT user_id FROM lab_result_history WHERE old_value = '17'"), 2);

    // The same rule for radiology: one report per order, whichever device asks first, and closed
    // to changes once verified.
    RadiologyService ra(contextOf(first, 1)), rb(contextOf(second, 2));
    const std::int64_t report = ra.ensureRadReport(radOrder);
    EXPECT_EQ(rb.ensureRadReport(radOrder), report);
    ra.saveRadReport(report, "Clear", "Normal", 1);
    rb.verifyRadReport(report, 2);
    EXPECT_THROW(ra.saveRadReport(report, "Changed", "", 1), BusinessRuleError);
    EXPECT_EQ(queryScalar(direct_, "SELECT findings FROM rad_reports WHERE id = ?", {report})->toText(), "Clear");
    EXPECT_EQ(queryScalar(direct_, "SELECT status FROM rad_reports WHERE id = ?", {report})->toText(), "verified");
    // Both gateways close while the server and the branch folders still exist.
    first->close();
    second->close();
}

}  // namespace
}  // namespace tesvar
