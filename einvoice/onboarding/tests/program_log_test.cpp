// What the program log (stderr) holds after a whole link and a sale sent with its credentials: no
// Authorization value, OTP, secret, certificate body or key.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "core/log/program_log.h"
#include "core/files/base64.h"
#include "einvoice/onboarding/device_link_run.h"
#include "einvoice/onboarding/tests/onboarding_fixture.h"
#include "core/testing/captured_stderr.h"

namespace tesvar {
namespace {

using namespace testing;

// Two failed runs come before the good one, so what the log gets from a refusal and from a failed
// save is searched as well as what a smooth link writes.
TEST_F(Onboarding, TheLogHoldsNoCredentialAfterALinkAndASale) {
    const std::string otp = "739215";
    gateway.setOtp(otp);
    testing::CapturedStderr log(appFolder.path() / "stderr.log");
    // This marker is looked for at the end. Without it a broken capture would leave an empty text,
    // in which no secret is found, and the test would pass for nothing.
    logWarning("e-invoice link test: the log is captured");
    LinkRunContext context;
    context.service = [this] { return service(); };
    // A refused OTP first, a production certificate that cannot be stored, then the whole link.
    ASSERT_FALSE(runDeviceOnboarding(context, csrProfileFromSettings(settings, true), {}, {}, "000000").ok);
    // The trigger aborts just the inserts that carry a production certificate, so earlier saves of
    // the same run still succeed.
    file.db()->execute("CREATE TRIGGER no_production BEFORE INSERT ON zatca_certs WHEN NEW.production_cert IS NOT NULL "
                       "BEGIN SELECT RAISE(ABORT, 'read-only'); END");
    ASSERT_FALSE(runDeviceOnboarding(context, csrProfileFromSettings(settings, true), {}, {}, otp).ok);
    file.db()->execute("DROP TRIGGER no_production");
    ASSERT_TRUE(runDeviceOnboarding(context, csrProfileFromSettings(settings, true), {}, {}, otp).ok);
    ZatcaService s = service();
    EXPECT_TRUE(s.submitZatcaOnce(file.addSale(1)).ok);
    // The empty 500 puts a failed send into the log too; the outcome of this sale is not asserted.
    gateway.script({{500, ""}});
    s.submitZatcaOnce(file.addSale(1));
    const std::string text = log.text();

    ASSERT_NE(text.find("the log is captured"), std::string::npos) << "stderr was not captured";
    const FakeIssued issued = gateway.issued();
    const ZatcaCredentials c = s.loadZatcaCredentials();
    std::vector<std::pair<std::string, std::string>> secrets = {
        {"OTP", otp},
        {"compliance secret", issued.complianceSecret},
        {"production secret", issued.productionSecret},
        {"compliance certificate", issued.complianceToken.substr(0, 40)},
        {"production certificate", issued.productionToken.substr(0, 40)},
        {"compliance Basic", encodeBase64(issued.complianceToken + ":" + issued.complianceSecret).substr(0, 40)},
        {"production Basic", encodeBase64(issued.productionToken + ":" + issued.productionSecret).substr(0, 40)},
        {"Authorization header", "Basic "},
        {"key", "PRIVATE KEY"},
        {"key body", credentialText(c, "private_key").substr(31, 40)},
    };
    for (const auto& [what, secret] : secrets) {
        // An empty string is found at position 0 of every text, so a missing secret would be
        // reported as a leak. The assertion names the real cause first.
        ASSERT_FALSE(secret.empty()) << what;
        EXPECT_EQ(text.find(secret), std::string::npos) << what << " is in the log:\n" << text;
    }
}

}  // namespace
}  // namespace tesvar
