// The ministry's financial reports: the three requests against the fake ministry, the failures with the
// ministry's request id, the card of another device, and how any answer becomes rows.

#include <gtest/gtest.h>

#include "core/format/outside_json.h"
#include "core/secrets/secret_store.h"
#include "tourism/ntmp/ministry_reports.h"
#include "tourism/tests/ntmp_fixture.h"

namespace tesvar {
namespace {

using testing::FakeAnswer;
using testing::FakeRoute;
using testing::NtmpCompany;

// One active branch with a complete card for F-1, written by this device. Tests that need another
// situation change it afterwards, through boundToOtherDevice or directly in the table.
struct ReportsCompany : NtmpCompany {
    ReportsCompany() {
        db->execute("INSERT OR REPLACE INTO branches (id, code, name, is_active) VALUES (1, 'B1', 'الفندق', 1)");
        card(1, "F-1", "S3cr3t", "12345");
    }
    // The permission callback grants every right except "ntmp.manage", which follows the argument;
    // a clerk and a manager therefore differ in that one right.
    MinistryReportsState state(bool manage) {
        return MinistryReportsState(db, settings, [manage](std::string_view key) { return manage || key != "ntmp.manage"; },
                                    options());
    }
    // The card as a manager's upload device B wrote it: bound to B, sealed with B's own vault key.
    void boundToOtherDevice() {
        // The second secret store plays the other machine and ends with this function. That is
        // harmless because the client holding its address is a temporary that is gone at the end
        // of its own statement.
        MemorySecretStore otherMachine;
        NtmpClientOptions o = options();
        o.secretStore = &otherMachine;
        SettingsMap other = settings;
        other["device.code"] = testing::kDeviceB;
        NtmpClient(db, other, o).saveFacilityCard(1, "F-1", "S3cr3t", "12345");
        // The binding is stored in normalised form, the form in which the tests later compare it
        // and find it in messages.
        db->execute("UPDATE ntmp_facilities SET device_id = ? WHERE branch_id = 1", {normalizeDeviceCode(testing::kDeviceB)});
    }
};

// The fake echoes the segment and both dates, so the rows prove what arrived and the address
// proves how it travelled. Outer spaces are trimmed from a date, but its content is not checked:
// "2026/10/31 x" goes out with the slashes as %2F and the space as %20.
TEST(MinistryReports, TheThreeReportsAskTheirPathsWithEncodedDates) {
    ReportsCompany company;
    MinistryReportsState state = company.state(false);
    const auto cards = state.loadCards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].label, "الفندق · 12345");
    state.applyCards(cards);
    EXPECT_EQ(state.selectedBranch, 1);
    const std::pair<NtmpReport, const char*> reports[] = {{NtmpReport::profitAndLoss, "profit-and-loss-by-date-range"},
                                                          {NtmpReport::kpis, "kpis-by-date-range"},
                                                          {NtmpReport::score, "facility-score-by-date-range"}};
    for (const auto& [report, segment] : reports) {
        const NtmpCallResult r = state.fetch(1, report, " 2026-10-01 ", "2026/10/31 x");
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.message, ntmpReportTitle(report));
        EXPECT_FALSE(r.requestId.empty());
        const auto rows = flattenReportJson(r.body);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], (ReportRow{0, "Segment", segment}));
        EXPECT_EQ(rows[1], (ReportRow{0, "From Date", "2026-10-01"}));
        EXPECT_EQ(rows[2], (ReportRow{0, "To Date", "2026/10/31 x"}));
        // The report is the last request sent; a token request may stand before it.
        const std::string url = company.http->sent().back().url;
        EXPECT_EQ(url, company.ministry.baseUrl() + "/api/ntmp/ntmp-financial-reporting/" + segment +
                           "/F-1?fromDate=2026-10-01&toDate=2026%2F10%2F31%20x");
    }
}

// Each scripted answer serves one request. A refusal keeps its status and request id and adds the
// ministry's own words after the dash, whereas a dropped connection has only the general message.
// A branch without a card and a card that is switched off get different texts.
TEST(MinistryReports, FailuresCarryTheirMessageAndTheMinistrysRequestId) {
    ReportsCompany company;
    MinistryReportsState state = company.state(false);
    company.ministry.script(FakeRoute::reports, FakeAnswer{.status = 404, .body = R"({"message":"no such facility"})"});
    const NtmpCallResult refused = state.fetch(1, NtmpReport::kpis, "2026-10-01", "2026-10-31");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "المنشأة غير معروفة لدى الوزارة — no such facility");
    EXPECT_EQ(refused.statusText, "404");
    EXPECT_FALSE(refused.requestId.empty());

    company.ministry.script(FakeRoute::reports, FakeAnswer{.dropConnection = true});
    EXPECT_EQ(state.fetch(1, NtmpReport::kpis, "", "").message, "تعذّر الوصول إلى الوزارة");
    EXPECT_EQ(state.fetch(9, NtmpReport::kpis, "", "").message,
              "لا بطاقةَ منشأةٍ لهذا الفرع — أدخلها في «الرفع المالي لوزارة السياحة»");
    company.db->execute("UPDATE ntmp_facilities SET is_active = 0");
    EXPECT_EQ(state.fetch(1, NtmpReport::kpis, "", "").message, "بطاقةُ المنشأة ناقصةٌ أو موقوفة");
}

// Two conditions must meet: the right to manage and a typed secret. The clerk is refused even with
// the correct secret, and the zero count shows that nothing was sent; the manager without a secret
// gets the same message.
TEST(MinistryReports, ACardOfAnotherDeviceIsAskedWithATypedSecretByAManagerOnly) {
    ReportsCompany company;
    company.boundToOtherDevice();
    const std::string other = normalizeDeviceCode(testing::kDeviceB);

    MinistryReportsState clerk = company.state(false);
    EXPECT_EQ(clerk.facilityFor(1).need, ReportFacilityNeed::failed);
    const std::string sealed = "سرُّ المنشأة مختومٌ بجهاز الرفع " + other + " — تُطلب التقاريرُ منه";
    EXPECT_EQ(clerk.facilityFor(1).message, sealed);
    EXPECT_EQ(clerk.fetch(1, NtmpReport::score, "", "", std::string("S3cr3t")).message, sealed);
    EXPECT_EQ(company.ministry.count(FakeRoute::reports), 0u);

    MinistryReportsState manager = company.state(true);
    EXPECT_EQ(manager.facilityFor(1).need, ReportFacilityNeed::askSecret);
    EXPECT_EQ(manager.fetch(1, NtmpReport::score, "", "").message, sealed);
    // The space and the line break around the typed secret are cleaned away before it is used.
    const NtmpCallResult asked = manager.fetch(1, NtmpReport::score, "2026-10-01", "2026-10-31", std::string(" S3cr3t\n"));
    EXPECT_TRUE(asked.ok) << asked.message;
    // The typed secret stays in memory: the card still holds only the other device's sealed value.
    EXPECT_EQ(company.cards()[0].text("device_id"), other);
    EXPECT_NE(company.cards()[0].text("facility_secret").find("KVV"), std::string::npos);
    // A plain client on this device still cannot use the card after the successful report, so the
    // secret was not kept for later calls.
    EXPECT_FALSE(company.client().facilityForBranch(1)->isUsable());
}

// Wrappers such as data and result vanish when they hold an object, but "data":5 beside another
// key is a row of its own. List items are numbered from 1, null and an empty list show as a dash,
// and fractions get two decimals unless they are whole: 12.5 gives 12.50, 12.0 gives 12. Text that
// is not JSON becomes one trimmed row without a label.
TEST(MinistryReports, AnyAnswerBecomesIndentedRows) {
    // Both numbers are powers of two, which a double holds exactly, so the expected digits are
    // exact even though the values are far beyond 64-bit integers.
    const std::string kBig = "1684996666696914987166688442938726917102321526408785780068975640576";
    const std::string kLargest =
        "89884656743115795386465259539451236680898848947115328636715040578866337902750"
        "48156635423866120376801056005693993569667882939488440720831124642371531973706"
        "21888839467124327426381511098006230470597265414760425028844190753411712314407"
        "36956555270413618581675255342293149119973622969239858152417678164812112068608";
    struct Case {
        std::optional<std::string> body;
        std::vector<ReportRow> rows;
    };
    const Case cases[] = {
        {R"({"data":{"result":{"netProfit":12.5,"items":[]}}})", {{0, "Net Profit", "12.50"}, {0, "Items", "—"}}},
        {R"({"data":5,"x":1})", {{0, "Data", "5"}, {0, "X", "1"}}},
        {R"({"a":{"b":1}})", {{0, "A", ""}, {1, "B", "1"}}},
        {R"({"v":[{"k":true},null]})", {{0, "V", ""}, {1, "1", ""}, {2, "K", "نعم"}, {1, "2", "—"}}},
        {R"({"f":12.0,"g":3.14159,"h":false,"i":12,"j":"ok"})",
         {{0, "F", "12"}, {0, "G", "3.14"}, {0, "H", "لا"}, {0, "I", "12"}, {0, "J", "ok"}}},
        {R"({"total_room_revenue":1,"kpi2Value":2,"_":3})",
         {{0, "Total room revenue", "1"}, {0, "Kpi2 Value", "2"}, {0, "_", "3"}}},
        {"  <html><body>Bad gateway</body></html>\n", {{0, "", "<html><body>Bad gateway</body></html>"}}},
        {"", {}},
        {std::nullopt, {}},
        {R"({"payload":{}})", {}},
        // Numbers with more digits than a small text buffer holds (2^220 and 2^1023), each shown with every digit.
        {"{\"big\":" + kBig + ",\"neg\":-" + kBig + "}", {{0, "Big", kBig}, {0, "Neg", "-" + kBig}}},
        {"{\"largest\":" + kLargest + "}", {{0, "Largest", kLargest}}},
    };
    for (const Case& c : cases) EXPECT_EQ(flattenReportJson(c.body), c.rows) << c.body.value_or("(none)");
}

// An answer nested 50 000 deep (and one just past the shared limit) is one row saying so; the limit itself is read.
TEST(MinistryReports, DeepAnswersAreOneRowSayingSo) {
    const std::vector<ReportRow> tooDeep = {{0, "", std::string(kReportTooDeep)}};
    EXPECT_EQ(flattenReportJson(std::string(50000, '[') + std::string(50000, ']')), tooDeep);
    // This text is not even valid JSON, since an object cannot open where a key is due. It is
    // still reported as too deep, not shown as plain text.
    EXPECT_EQ(flattenReportJson(std::string(25000, '{') + "\"a\":" + std::string(25000, '}')), tooDeep);
    std::string within = "1";
    // Wraps the 1 in exactly as many brackets as the limit allows; the last assertion adds one
    // more and crosses it.
    for (int i = 0; i < kOutsideJsonMaxDepth; ++i) within = "[" + within + "]";
    EXPECT_EQ(flattenReportJson(within).back().value, "1");
    EXPECT_EQ(flattenReportJson("[" + within + "]"), tooDeep);
}

}  // namespace
}  // namespace tesvar
