// The campaign SMS sender against the fake provider over TLS on 127.0.0.1: true only for an accepted
// message, false (never an exception) for incomplete settings, a refusal, a lost connection or no file.
#include <gtest/gtest.h>

#include "company/messaging/testing/sms_fake_gateway.h"
#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "crm/setup/campaign_sms.h"
#include "crm/testing/crm_fixture.h"

namespace tesvar {
namespace {

using testing::CrmCompany;
using testing::FakeSmsReply;

class CampaignSmsTest : public ::testing::Test {
protected:
    CrmCompany company;
    testing::TempFolder folder;
    testing::FakeSmsGateway fake{folder.path()};

    CampaignSmsSender sender() {
        SmsTransport transport;
        transport.caFile = fake.caFile();
        CampaignSmsSender s = CampaignSmsSender::forContext(company.crmContext(), transport);
        s.sms.providerKey = [] { return std::string("k"); };
        return s;
    }
    Rows log() { return company.db().query("SELECT to_no, kind, ref_id, status FROM sms_log ORDER BY id"); }
};

TEST_F(CampaignSmsTest, AnswersWhatTheGatewayDidAndNeverThrows) {
    company.setSetting("sms.body", "{\"to\":\"{to}\",\"m\":\"{msg}\"}");
    // Incomplete settings: no address. Nothing goes out and nothing is journalled.
    EXPECT_FALSE(sendCampaignSms(sender(), "0501234567", "عرض خاص", 7));
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(log().empty());

    company.setSetting("sms.url", fake.url("/send"));
    struct Case {
        FakeSmsReply reply;
        bool sent;
        const char* status;
    };
    const std::vector<Case> cases = {
        {{.status = 200, .body = "OK"}, true, "sent"},
        {{.status = 500, .body = "down"}, false, "failed"},
        {{.status = 200, .body = "OK", .drop = true}, false, "failed"},
    };
    for (const Case& c : cases) {
        fake.script({c.reply});
        EXPECT_EQ(sendCampaignSms(sender(), "0501234567", "عرض خاص", 7), c.sent) << c.status;
        const Rows rows = log();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back().text("status"), c.status);
        EXPECT_EQ(rows.back().text("kind"), "campaign");
        EXPECT_EQ(rows.back().text("ref_id"), "7");
    }
    ASSERT_EQ(fake.requests().size(), cases.size());
    EXPECT_NE(fake.requests()[0].body.find("عرض خاص"), std::string::npos);

    // A sender whose file went away answers false too.
    CampaignSmsSender orphan = sender();
    orphan.sms.gateway.reset();
    EXPECT_FALSE(sendCampaignSms(orphan, "0501234567", "x"));
    EXPECT_THROW(CampaignSmsSender::forContext(CrmContext{}), DbException);
}

}  // namespace
}  // namespace tesvar
