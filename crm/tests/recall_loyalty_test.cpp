// Recall rules and loyalty lists with their setting readers, and the daily leads alert's counts, lines,
// first screen and marker, on a real company file.
#include <gtest/gtest.h>

#include "core/format/numbers.h"
#include "crm/leads/web_leads_alert.h"
#include "crm/store/recall_loyalty_stores.h"
#include "crm/testing/crm_fixture.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Checks the recall and loyalty lists, their setting readers and the daily leads alert against
// rows written into a fresh company file. The dates in those rows are chosen around 2025-06-15,
// which is the company's today and is also passed to the alert as its day. In the alert,
// webLeadCounts turns the leads into counts, and the lines and the first screen's basis are both
// derived from those counts. column reduces a result to the texts of one column, so one comparison
// covers which rows came back and in what order.
std::vector<std::string> column(const Rows& rows, const char* name) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.text(name));
    return out;
}

TEST(RecallStore, RulesWithTheirServiceAndTemplateByName) {
    CrmCompany company;
    auto& db = company.db();
    const std::int64_t service = company.addService({.code = "S-9", .name = "تنظيف أسنان"});
    const std::int64_t templ = db.execute("INSERT INTO crm_templates (name, body) VALUES ('تذكير', 'حان موعد مراجعتك')");
    // Inserted first but expected second: the rules come back by name and not in the order they
    // were made.
    db.execute("INSERT INTO crm_recall_rules (name, service_id, template_id) VALUES ('تنظيف', ?, ?)", {service, templ});
    db.execute("INSERT INTO crm_recall_rules (name, days) VALUES ('أسنان', 90)");
    const Rows rules = RecallStore(company.crmContext()).listRecallRules();
    EXPECT_EQ(column(rules, "name"), (std::vector<std::string>{"أسنان", "تنظيف"}));
    // A rule without a service is still listed, with an empty service name, so looking the names
    // up must not drop rules.
    EXPECT_EQ(rules[0].text("service_name"), "");
    EXPECT_FALSE(rules[1].text("service_name").empty());
    EXPECT_EQ(rules[1].text("template_name"), "تذكير");
}

TEST(CrmLoyaltyStore, BalancesKeepEarnersAndRealBalancesAndSearch) {
    CrmCompany company;  // today is 2025-06-15
    const std::int64_t noura = company.addNamedPatient("نورة العتيبي", "0551112222");
    const std::int64_t omar = company.addNamedPatient("عمر", "0553334444");
    const std::int64_t dust = company.addNamedPatient("بقايا", "0555556666");
    const std::int64_t rich = company.addNamedPatient("ريم", "0557778888");
    company.addLoyalty(noura, 100, "invoice", "2025-05-01T10:00:00");
    company.addLoyalty(noura, -100, "redeem", "2025-06-01T10:00:00");  // balance 0, but she earned
    company.addLoyalty(omar, 40, "welcome", "2025-06-10T10:00:00");
    company.addLoyalty(omar, -15, "redeem", "2025-06-11T10:00:00");
    company.addLoyalty(dust, -0.003, "adjust", "2025-06-12T10:00:00");  // nothing earned, near zero: left out
    company.addLoyalty(rich, 500, "invoice", "2025-04-01T10:00:00");
    CrmLoyaltyStore store(company.crmContext());

    const Rows all = store.listLoyaltyBalances("");
    EXPECT_EQ(column(all, "name"), (std::vector<std::string>{"ريم", "عمر", "نورة العتيبي"}));
    // Row 1 is عمر: 40 earned less 15 redeemed leaves 25. The redemption is stored as -15 and
    // reported as 15, and it is also his latest move, which last_at shows.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(all[1]["balance"]), 25);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(all[1]["earned"]), 40);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(all[1]["redeemed"]), 15);
    EXPECT_EQ(all[1].text("last_at"), "2025-06-11T10:00:00");

    // The test does not choose the file number when it adds a patient, so it is read back before
    // it is searched for.
    const std::string fileNo = queryScalar(company.db(), "SELECT file_no FROM patients WHERE id = ?", {omar})->toText();
    struct Case {
        std::string search;
        std::vector<std::string> names;
    };
    // The search is trimmed and looks in the name, in the file number and inside the mobile, where
    // 7778 is part of 0557778888. A percent sign is an ordinary character: read as a wildcard it
    // would list everybody instead of nobody.
    for (const Case& c : std::vector<Case>{{" العتيبي ", {"نورة العتيبي"}},
                                           {"7778", {"ريم"}},
                                           {fileNo, {"عمر"}},
                                           {"%", {}},
                                           {"P-", {}}}) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(column(store.listLoyaltyBalances(c.search), "name"), c.names);
    }

    // The last day counts in full: the move at 10:00 on 06-11 is included, although its text sorts
    // after the bare "2025-06-11". Moves come newest first, and the one of 06-12 lies outside the
    // range.
    const Rows moves = store.listLoyaltyMoves("2025-06-01", "2025-06-11");
    EXPECT_EQ(column(moves, "created_at"),
              (std::vector<std::string>{"2025-06-11T10:00:00", "2025-06-10T10:00:00", "2025-06-01T10:00:00"}));
    EXPECT_EQ(moves[0].text("patient_name"), "عمر");
    // The total of a single patient must agree with his balance in the list.
    EXPECT_EQ(store.patientLoyaltyPoints(omar), 25);
}

TEST(CrmLoyaltyStore, SettingReadersShareTheDefaults) {
    CrmCompany company;
    CrmContext context = company.crmContext();
    CrmLoyaltyStore defaults(context);
    // No setting is given here, so these values are the defaults; 250 points at 0.05 are worth
    // 12.5.
    EXPECT_FALSE(defaults.isLoyaltyEnabled());
    EXPECT_EQ(defaults.loyaltyExpiryDays(), 365);
    EXPECT_DOUBLE_EQ(defaults.referralPoints(), 100);
    EXPECT_DOUBLE_EQ(defaults.loyaltyPointValue(), 0.05);
    EXPECT_DOUBLE_EQ(defaults.loyaltyMinimumRedeem(), 100);
    EXPECT_DOUBLE_EQ(defaults.loyaltyPointsPerRiyal(), 1);
    EXPECT_DOUBLE_EQ(defaults.loyaltyPointsValue(250), 12.5);

    // Values that cannot be used fall back to the defaults: "30.5" days gives 365 and "abc" gives
    // 100. Blanks around a number are ignored, and 100 points at 0.033 are worth 3.3.
    context.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"crm.loyalty", "1"},
                                                                       {"crm.points_expiry_days", "30.5"},
                                                                       {"crm.point_value", "0.033"},
                                                                       {"crm.referral_points", "abc"},
                                                                       {"crm.points_per_sar", " 0.5 "}});
    CrmLoyaltyStore set(context);
    EXPECT_TRUE(set.isLoyaltyEnabled());
    EXPECT_EQ(set.loyaltyExpiryDays(), 365);  // not a whole number
    EXPECT_DOUBLE_EQ(set.loyaltyPointsValue(100), 3.3);
    EXPECT_DOUBLE_EQ(set.referralPoints(), 100);
    EXPECT_DOUBLE_EQ(set.loyaltyPointsPerRiyal(), 0.5);

    RecallStore recall(context);
    // None of these three keys is set above, so the answer is the default the caller passes. The
    // two flags pass opposite defaults, which a fixed answer could not satisfy.
    EXPECT_EQ(recall.intSetting("crm.recall_window_days", 30), 30);
    EXPECT_TRUE(recall.flagSetting("crm.auto_recall", true));
    EXPECT_FALSE(recall.flagSetting("crm.auto_feedback", false));
}

TEST(WebLeadsAlert, CountsLinesAndTheFirstScreen) {
    CrmCompany company;
    auto& db = company.db();
    // The two dates are written by an UPDATE after the lead is added; nullopt leaves the column
    // NULL.
    const auto lead = [&](const std::string& received, const std::string& status, std::optional<std::string> preferred,
                          std::optional<std::string> followUp) {
        const std::int64_t id = company.addLead({.receivedAt = received, .status = status});
        db.execute("UPDATE leads SET preferred_date = ?, follow_up_date = ? WHERE id = ?", {preferred, followUp, id});
    };
    EXPECT_TRUE(webLeadCounts(db, "2025-06-15").empty());
    EXPECT_TRUE(webLeadsAlertLines(webLeadCounts(db, "2025-06-15")).empty());

    // Counts twice: its preferred date is the day itself, and its follow-up of the day before is
    // overdue and therefore due. The next lead's follow-up is a day ahead and does not count, and
    // the booked one counts in neither group although both its dates would fit.
    lead("2025-06-10T08:00:00", "contacted", "2025-06-15", "2025-06-14");
    lead("2025-06-11T08:00:00", "no_answer", std::nullopt, "2025-06-16");
    lead("2025-06-12T08:00:00", "booked", "2025-06-15", "2025-06-01");
    lead("2025-06-12T09:00:00", "new", std::nullopt, std::nullopt);
    LeadCounts counts = webLeadCounts(db, "2025-06-15");
    EXPECT_EQ(counts.receivedToday, 0);
    EXPECT_EQ(counts.appointmentToday, 1);
    EXPECT_EQ(counts.followUpsDue, 1);
    EXPECT_EQ(counts.allNew, 1);
    // A count of zero gets no line, so nothing is said about leads received today.
    EXPECT_EQ(webLeadsAlertLines(counts),
              (std::vector<std::string>{"طلبوا موعداً اليوم: 1", "متابعات مستحقة: 1", "جدد لم يُتواصل معهم: 1"}));
    // With nobody received on the day, the screen opens on those who asked for an appointment on
    // it.
    EXPECT_EQ(webLeadsAlertBasis(counts), "preferred");

    // One lead received on the day puts its line first and moves the opening basis to "received",
    // although the appointment count is still 1.
    lead("2025-06-15T07:00:00", "new", std::nullopt, std::nullopt);
    counts = webLeadCounts(db, "2025-06-15");
    EXPECT_EQ(webLeadsAlertLines(counts).front(), "سجّلوا اليوم: 1");
    EXPECT_EQ(webLeadsAlertBasis(counts), "received");
}

TEST(WebLeadsAlert, EachCompanyHasItsOwnMarker) {
    EXPECT_EQ(webLeadsAlertCompany("عيادة النخبة", "/data/a.tesvar"), "عيادة النخبة");
    // Two unnamed companies on one device are told apart by their files.
    EXPECT_EQ(webLeadsAlertCompany("", "/data/a.tesvar"), "/data/a.tesvar");
    // A name of blanks counts as no name. Taken as a name it would give both files the same
    // marker.
    EXPECT_NE(webLeadsAlertCompany("  ", "/data/a.tesvar"), webLeadsAlertCompany("  ", "/data/b.tesvar"));
}

}  // namespace
}  // namespace tesvar
