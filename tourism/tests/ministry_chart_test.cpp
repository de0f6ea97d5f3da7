// The ministry chart: its reply shapes, its download through the client against the fake ministry, and what
// a second download leaves for the classifier.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "database/testing/counting_gateway.h"
#include "tourism/ntmp/ministry_chart.h"
#include "tourism/ntmp/ministry_matcher.h"
#include "tourism/tests/ntmp_fixture.h"

namespace tesvar {
namespace {

using testing::FakeAnswer;
using testing::FakeRoute;
using testing::NtmpCompany;

TEST(MinistryChartReply, ReadsEveryShapeAndSkipsHeadingsAndNumberlessElements) {
    using A = MinistryChartAccount;
    // Each case pins one rule of the parser. Numbers are trimmed and may come as JSON numbers, so
    // " 1101 " gives "1101" and 1102 gives "1102". A null "data" is passed over in favour of
    // "items", but a "data" that is an object is chosen and gives nothing. Group elements drop out
    // whatever their letter case. "accountName" wins over "nameEn", and a null name falls through
    // to the next key. The last body nests arrays 50,001 deep and must come back as an empty list
    // too.
    const std::vector<std::pair<std::string, std::vector<A>>> cases = {
        {R"([{"accountNumber":" 1101 ","accountNameEn":"Cash","accountNameAr":"النقدية","normalBalance":"Debit"}])",
         {{"1101", "Cash", "النقدية", "Debit"}}},
        {R"({"data":null,"items":[{"account_number":1102,"name":"Bank","nameAr":"البنك","normal_balance":"DEBIT"}]})",
         {{"1102", "Bank", "البنك", "DEBIT"}}},
        {R"({"result":[{"accountNumber":"1","accountNodeType":"group"},{"accountNumber":"2","accountNodeType":"Group"},
            {"accountNumber":"11","accountNodeType":"POSTING","accountName":"A","nameEn":"B"}]})",
         {{"11", "A", "", ""}}},
        {R"({"accounts":[{"accountNumber":null,"name":"x"},{"name":"y"},{"accountNumber":"  "},7,"s",
            {"accountNumber":"3101","accountNameEn":null,"accountName":"Capital"}]})",
         {{"3101", "Capital", "", ""}}},
        {R"({"data":{"items":[]}})", {}},   // the chosen member is no array
        {R"({"other":[{"accountNumber":"1"}]})", {}},
        {"<html><body>Service Unavailable</body></html>", {}},
        {"", {}},
        {"42", {}},
        {"[" + std::string(50000, '[') + std::string(50000, ']') + "]", {}},
    };
    for (const auto& [body, expected] : cases) EXPECT_EQ(parseMinistryChart(body), expected) << body;
}

// Gives count posting accounts numbered upwards from first, plus one group heading 1000 that must
// never be stored. chartOf(3) therefore has four elements, 1101 to 1103 and the heading, under
// "items" beside a null "data".
std::string chartOf(int count, int first = 1101) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        items.push_back({{"accountNumber", std::to_string(first + i)},
                         {"accountNameEn", "Account " + std::to_string(i)},
                         {"accountNameAr", "حساب " + std::to_string(i)},
                         {"normalBalance", "DEBIT"}});
    items.push_back({{"accountNumber", "1000"}, {"accountNodeType", "GROUP"}, {"accountNameEn", "Assets"}});
    return nlohmann::json{{"data", nullptr}, {"items", items}}.dump();
}

struct ChartCompany : NtmpCompany {
    // Wraps the database that the base class has already built, so both see the same data, but
    // only statements sent through this gateway are recorded.
    testing::CountingGateway recording{*db};
    ChartCompany() { card(0, "F-1", "S3cr3t"); }
    NtmpClient recordingClient() {
        // The empty deleter makes the shared pointer a mere view of the member, which must not be
        // deleted. The client must therefore not outlive this fixture.
        return NtmpClient(std::shared_ptr<DataGateway>(&recording, [](DataGateway*) {}), settings, options());
    }
    int chartRows() { return static_cast<int>(queryInt(*db, "SELECT COUNT(*) FROM ntmp_accounts")); }
};

TEST(MinistryChartDownload, WritesTheWholeChartInOneBatchAndSaysHowMany) {
    ChartCompany c;
    c.ministry.setChartBody(chartOf(57));
    NtmpClient client = c.recordingClient();
    const NtmpFacility f = *client.facilityForBranch(0);
    // Drops what was recorded while the client and the facility were set up, so that the batch
    // count below covers the download alone.
    c.recording.reset();
    const NtmpCallResult r = downloadMinistryChart(client, f);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "نُزّل 57 حساباً");
    ASSERT_EQ(c.recording.batches().size(), 1u);
    const auto batch = c.recording.batches()[0];
    // One statement switches off every stored account and 57 write the accounts; the heading gets
    // none. The switch-off has to come first, as it would otherwise deactivate the rows just
    // written.
    ASSERT_EQ(batch.size(), 58u);
    EXPECT_EQ(batch[0].sql, "UPDATE ntmp_accounts SET is_active = 0");
    EXPECT_EQ(batch[1].args[0], Value("1101"));
    EXPECT_EQ(c.ministry.requests(FakeRoute::chart).back().path, "/api/ntmp/ntmp-account/chart-of-accounts/F-1");
    EXPECT_EQ(c.ministry.requests(FakeRoute::chart).back().method, "GET");
    EXPECT_EQ(listActiveMinistryAccounts(*c.db).size(), 57u);
    EXPECT_EQ(queryInt(*c.db, "SELECT COUNT(*) FROM ntmp_accounts WHERE account_number = '1000'"), 0);
}

TEST(MinistryChartDownload, AFailedOrEmptyReplyLeavesTheStoredChartAsItWas) {
    ChartCompany c;
    c.ministry.setChartBody(chartOf(3));
    NtmpClient client = c.client();
    const NtmpFacility f = *client.facilityForBranch(0);
    ASSERT_TRUE(downloadMinistryChart(client, f).ok);
    // Three active accounts, 1101 to 1103, are the state that each failure below must leave
    // behind.
    const Rows before = c.db->query("SELECT * FROM ntmp_accounts ORDER BY account_number");

    struct Case {
        FakeAnswer answer;
        std::string message;
        std::optional<std::string> status;
    };
    // A 200 reply without usable accounts fails with the empty-chart message and no status text,
    // while refused bytes and HTTP errors carry their code. A dropped connection has no code to
    // report.
    const std::vector<Case> cases = {
        {{.status = 200, .body = R"({"data":null,"items":[]})"}, kNtmpEmptyChart, std::nullopt},
        {{.status = 200, .body = "<html>maintenance</html>"}, kNtmpEmptyChart, std::nullopt},
        // Names that are no UTF-8 are not stored with replacement marks: the chart is refused whole.
        {{.status = 200, .body = "{\"items\":[{\"accountNumber\":\"9101\",\"accountName\":\"Cash \xFF\"}]}"},
         kNtmpChartNotUtf8, "200"},
        {{.status = 404, .body = ""}, "المنشأة غير معروفة لدى الوزارة", "404"},
        {{.status = 503, .body = "busy"}, "عطل لدى الوزارة (503) — يُعاد لاحقاً", "503"},
        {{.dropConnection = true}, kNtmpUnreachable, std::nullopt},
    };
    for (const auto& k : cases) {
        c.ministry.script(FakeRoute::chart, k.answer);
        const NtmpCallResult r = downloadMinistryChart(client, f);
        EXPECT_FALSE(r.ok) << k.message;
        EXPECT_EQ(r.message, k.message);
        EXPECT_EQ(r.statusText, k.status) << k.message;
        EXPECT_EQ(c.db->query("SELECT * FROM ntmp_accounts ORDER BY account_number").size(), before.size());
        // The count of active rows shows that the switch-off did not run either. Had the reply
        // with 9101 been stored, one account would be active instead of three.
        EXPECT_EQ(queryInt(*c.db, "SELECT COUNT(*) FROM ntmp_accounts WHERE is_active = 1"), 3);
    }
    // A facility without its secret is turned down with a message of its own, different from the
    // ones for failed replies. The change is made on a copy, so f stays as it was.
    NtmpFacility unusable = f;
    unusable.facilitySecret.clear();
    EXPECT_EQ(downloadMinistryChart(client, unusable).message, "بيانات المنشأة ناقصة");
}

TEST(MinistryChartDownload, ARefusedSecretGivesTheTokenFailure) {
    ChartCompany c;
    // The ministry now expects another secret than the one on the card, so the download fails at
    // the token, before a chart can be stored. Only the start of the message is compared, and the
    // chart table stays empty.
    c.ministry.rotateSecret("F-1", "other");
    NtmpClient client = c.client();
    const NtmpCallResult r = downloadMinistryChart(client, *client.facilityForBranch(0));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.starts_with("تعذّر الحصول على رمز الدخول")) << r.message;
    EXPECT_EQ(c.chartRows(), 0);
}

TEST(MinistryChartDownload, ASecondDownloadDeactivatesMissingAccountsAndTheNextMatchMovesOffThem) {
    ChartCompany c;
    c.db->execute("DELETE FROM accounts");
    // The fixed id 1 is the key looked up in the loaded mappings below. As the only account it
    // also makes the coverage total exactly 1.
    c.db->execute("INSERT INTO accounts (id, code, name, category, nature) VALUES (1, '1101', 'صندوق', 'asset', 'debit')");
    c.ministry.setChartBody(
        R"([{"accountNumber":"1101","accountNameEn":"Cash on hand"},{"accountNumber":"1102","accountNameEn":"Cash at bank"}])");
    NtmpClient client = c.client();
    const NtmpFacility f = *client.facilityForBranch(0);
    ASSERT_TRUE(downloadMinistryChart(client, f).ok);
    MinistryMatcher matcher(c.db);
    matcher.applyProposal(matcher.proposeMappings());
    ASSERT_EQ(client.loadOwnMappings().at(1), "1101");

    // 1101 is gone from the second chart. Its row is kept with is_active 0 rather than deleted,
    // and the account's mapping to it stays stored until the next match.
    c.ministry.setChartBody(R"([{"accountNumber":"1102","accountNameEn":"Cash at bank"}])");
    const NtmpCallResult again = downloadMinistryChart(client, f);
    EXPECT_EQ(again.message, "نُزّل 1 حساباً");
    EXPECT_EQ(queryInt(*c.db, "SELECT is_active FROM ntmp_accounts WHERE account_number = '1101'"), 0);
    EXPECT_EQ(listActiveMinistryAccounts(*c.db).size(), 1u);
    EXPECT_EQ(leafCoverage(*c.db), (Coverage{0, 1}));  // the mapping to a dropped account stops counting

    const MappingProposal p = matcher.proposeMappings();
    // 1102 is the only active account left, so the match moves there. The reason names the old
    // number and says that it is a heading or an account that can't be posted to.
    ASSERT_EQ(p.changes.size(), 1u);
    EXPECT_EQ(p.changes[0].newNumber, "1102");
    EXPECT_EQ(p.changes[0].reason, "كان على 1101 — عنوانٌ أو حسابٌ لا يُرحَّل إليه");
}

}  // namespace
}  // namespace tesvar
