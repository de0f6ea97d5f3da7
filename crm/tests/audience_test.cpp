// Audiences on a real company file: the bound statement of every audience, the JSON form, the member rules
// (one per phone, opt-outs, consent, the limit), the filters each audience keeps, the segment descriptions
// and the ready-made segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/errors/errors.h"
#include "crm/campaigns/audience_criteria.h"
#include "crm/campaigns/audience_store.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Checks audiences at two levels. Statement building, JSON reading and summaries run as plain
// functions, with the day passed in where dates matter, while the member rules run through
// AudienceStore on a database made anew for every file test. Those tests add people through the
// company's helpers, adjust columns with direct SQL, then compare the names in the order the store
// returns them.
bool hasArg(const AudienceQuery& q, const Value& v) { return std::find(q.args.begin(), q.args.end(), v) != q.args.end(); }

// Counts every question mark in the text, one inside a quoted literal too, so comparing it with
// the number of arguments works only while the statement holds no literal question mark.
std::size_t placeholders(const std::string& sql) { return static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?')); }

TEST(AudienceQuery, BindsEveryValueBesideItsCondition) {
    struct Case {
        AudienceCriteria criteria;
        std::string fragment;  // empty: the criterion is ignored by the audience
        Value arg;
    };
    // Dates are counted from 2025-06-15. Age 18 needs a birth on or before 2007-06-15, while age
    // 40 at most needs one after 1984-06-15, because a person born that day turns 41 today. Thirty
    // days back is 2025-05-16 and sixty ahead is 2025-08-14. The tag is trimmed and wrapped in
    // commas, so it matches a whole entry of the list and not part of one.
    const std::vector<Case> cases = {
        {{.ageMin = 18}, "p.birth_date <= ?", "2007-06-15"},
        {{.ageMax = 40}, "p.birth_date > ?", "1984-06-15"},
        {{.birthdayMonth = 3}, "substr(p.birth_date, 6, 2) = ?", "03"},
        {{.tags = {" VIP "}}, "(',' || COALESCE(p.tags, '') || ',') LIKE ?", "%,VIP,%"},
        {{.lastVisitOlder = 30}, "visit_date) FROM visits v WHERE v.patient_id = p.id AND v.status <> 'cancelled') < ?", "2025-05-16"},
        {{.insured = false}, "NOT EXISTS (SELECT 1 FROM patient_coverages", "2025-06-15"},
        {{.audience = "leads", .leadWithinDays = 7}, "substr(l.received_at, 1, 10) >= ?", "2025-06-08"},
        {{.audience = "tenants", .leaseEndWithin = 60}, "pl.end_date BETWEEN ? AND ?", "2025-08-14"},
        {{.audience = "guests", .lastVisitWithin = 365}, "MAX(r.arrival)", "2024-06-15"},
        {{.audience = "tenants", .gender = "male"}, "", "male"},
        {{.audience = "guests", .minSpend = 500.0}, "", 500.0},
        {{.audience = "guests", .cities = {"جدة"}}, "", "جدة"},
        {{.audience = "customers", .noUpcoming = true}, "", "2025-06-15"},
    };
    for (const Case& c : cases) {
        const AudienceQuery q = buildAudienceQuery(c.criteria, "2025-06-15");
        EXPECT_EQ(placeholders(q.sql), q.args.size()) << q.sql;
        if (c.fragment.empty()) {
            // For a criterion the audience does not apply, the argument is the value that would
            // have been bound, such as male for tenants, and it must not appear.
            EXPECT_FALSE(hasArg(q, c.arg)) << q.sql;
        } else {
            EXPECT_NE(q.sql.find(c.fragment), std::string::npos) << q.sql;
            EXPECT_TRUE(hasArg(q, c.arg)) << c.fragment;
        }
    }
    // Eighteen years before 2024-02-29 is a day that 2006 does not have, so it moves on to 1
    // March; 2020 is a leap year and keeps 29 February.
    EXPECT_EQ(birthDateForAge("2024-02-29", 18), "2006-03-01");
    EXPECT_EQ(birthDateForAge("2024-02-29", 4), "2020-02-29");
    // An unknown audience is served as patients.
    EXPECT_NE(buildAudienceQuery({.audience = "x"}, "2025-06-15").sql.find("FROM patients p"), std::string::npos);
}

TEST(AudienceJson, KeepsTheKeyOrderAndReadsLooseValues) {
    EXPECT_EQ(audienceCriteriaToJson({.audience = "patients", .lastVisitOlder = 180, .noUpcoming = true}),
              R"({"audience":"patients","last_visit_older":180,"no_upcoming":true})");
    EXPECT_EQ(audienceCriteriaToJson({.minSpend = 5000.0, .cities = {"جدة"}, .insured = false}),
              R"({"audience":"patients","min_spend":5000.0,"cities":["جدة"],"insured":false})");
    struct Case {
        std::optional<std::string> text;
        AudienceCriteria expected;
    };
    // Text that is not a JSON object counts as no criteria, as does a missing one. In a number
    // field an empty text leaves the default, unreadable text such as x becomes 0, and 17.9 is cut
    // to 17. A list keeps its length, with null and z turned into 0. A flag needs a JSON true: the
    // text "true" leaves never_visited off.
    const std::vector<Case> cases = {
        {std::nullopt, {}},
        {"not json", {}},
        {"[1,2]", {}},
        {R"({"min_visits":""})", {}},
        {R"({"min_visits":"x","max_visits":"3","age_min":17.9})", {.minVisits = 0, .maxVisits = 3, .ageMin = 17}},
        {R"({"audience":"leads","never_visited":"true","has_balance":true,"service_ids":[1,"2",null,"z"]})",
         {.audience = "leads", .serviceIds = {1, 2, 0, 0}, .hasBalance = true}},
        {R"({"min_spend":"250.5","tags":["VIP",5]})", {.minSpend = 250.5, .tags = {"VIP", "5"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(audienceCriteriaFromJson(c.text), c.expected) << c.text.value_or("none");
    // These fields are not read loosely: a number as gender, a text as insured or a single text in
    // place of a list raises the library's type error, which a caller has to expect.
    EXPECT_THROW(audienceCriteriaFromJson(R"({"gender":5})"), nlohmann::json::type_error);
    EXPECT_THROW(audienceCriteriaFromJson(R"({"insured":"yes"})"), nlohmann::json::type_error);
    EXPECT_THROW(audienceCriteriaFromJson(R"({"cities":"جدة"})"), nlohmann::json::type_error);
    // What is written reads back the same.
    const AudienceCriteria full{.audience = "patients", .lastVisitWithin = 9, .neverVisited = true, .minSpend = 1.5,
                                .serviceIds = {4}, .gender = "female", .birthdayMonth = 12, .leadStages = {"new"}};
    EXPECT_EQ(audienceCriteriaFromJson(audienceCriteriaToJson(full)), full);
}

// The company is declared before the store, because the store is made from its context and members
// are initialised in order of declaration.
class AudienceFile : public ::testing::Test {
protected:
    std::vector<std::string> names(const AudienceCriteria& c, std::optional<std::size_t> limit = std::nullopt) {
        std::vector<std::string> out;
        for (const auto& m : store.buildAudience(c, limit)) out.push_back(m.name);
        return out;
    }
    CrmCompany company;  // today is 2025-06-15
    AudienceStore store{company.crmContext()};
};

TEST_F(AudienceFile, OneMemberPerPhoneWithoutOptOutsOrRefusals) {
    auto& db = company.db();
    company.addNamedPatient("أحمد", "050-123-4567");
    company.addNamedPatient("باسم", "0501234567");
    company.addNamedPatient("جميل", "966501234567");
    company.addNamedPatient("دانة", "   ");
    const auto refused = company.addNamedPatient("رنا", "0559999999");
    db.execute("UPDATE patients SET marketing_consent = 0 WHERE id = ?", {refused});
    company.addNamedPatient("سعد", "0551111111");  // consent NULL counts as yes
    company.addNamedPatient("فهد", "0552222222");
    company.addOptOut("+966 55 222 2222");
    // Of seven patients two remain. The first three share one number in three spellings, and the
    // first by name stands for it; the blank mobile, the refused consent and the opted-out number
    // each remove one more. The opt-out was recorded with +966 and blanks, so numbers have to be
    // compared in a common form.
    EXPECT_EQ(names({}), (std::vector<std::string>{"أحمد", "سعد"}));
    EXPECT_EQ(store.countAudience({}), 2);
    // Once the first form is opted out, every spelling of the number is.
    company.addOptOut("966501234567");
    EXPECT_EQ(names({}), (std::vector<std::string>{"سعد"}));
}

TEST_F(AudienceFile, TheLimitStopsTheBuildAndFactsAreText) {
    auto& db = company.db();
    db.transaction([&] {
        for (int i = 0; i < 301; ++i) company.addNamedPatient("م" + std::to_string(1000 + i), "05" + std::to_string(10000000 + i));
    });
    EXPECT_EQ(store.buildAudience({}, 300).size(), 300u);
    EXPECT_EQ(store.countAudience({}), 301);
    const auto first = db.query("SELECT id FROM patients ORDER BY name LIMIT 1").front()["id"].intValue();
    company.addLoyalty(first, 12.6, "invoice", "2025-06-01T10:00:00");
    // With a limit of 1 the store returns the first person by name, the one the query above
    // picked. Facts arrive as text ready for a message: 12.6 points are rounded to 13, and a
    // patient without visits has an empty last visit.
    const auto members = store.buildAudience({}, 1);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].fact("points"), "13");
    EXPECT_EQ(members[0].fact("last_visit"), "");
    EXPECT_EQ(members[0].patientId, first);
}

TEST_F(AudienceFile, FiltersMatchTheirPeopleAndAnInjectionTextNobody) {
    auto& db = company.db();
    const auto vip = company.addNamedPatient("أ", "0501000001");
    const auto plain = company.addNamedPatient("ب", "0501000002");
    const auto old = company.addNamedPatient("ج", "0501000003");
    // The birth dates sit on the borders of the age filters. The first patient is 18 today, the
    // second, a day younger, is still 17, and the third turns 41 and falls outside a maximum of
    // 40. The tag VIPX must not match VIP.
    db.execute("UPDATE patients SET tags = 'VIP,gold', city = 'جدة', birth_date = '2007-06-15' WHERE id = ?", {vip});
    db.execute("UPDATE patients SET tags = 'VIPX', city = 'الرياض', birth_date = '2007-06-16' WHERE id = ?", {plain});
    db.execute("UPDATE patients SET birth_date = '1984-06-15' WHERE id = ?", {old});
    company.addVisit(old, "2025-01-10");
    const auto payer = company.addPayer({});
    company.addCoverage({.patientId = plain, .payerId = payer, .expiry = ""});
    struct Case {
        AudienceCriteria criteria;
        std::vector<std::string> expected;
    };
    // The texts with a quote are bound as values, so they look for a tag or city of that name and
    // find none. lastVisitOlder leaves out people who never came, and a coverage with an empty
    // expiry counts as running. Several criteria must hold together: all three were born in June,
    // but only one has a visit.
    const std::vector<Case> cases = {
        {{.tags = {"VIP"}}, {"أ"}},
        {{.tags = {"%' OR 1=1 --"}}, {}},
        {{.cities = {"%' OR 1=1 --"}}, {}},
        {{.cities = {"جدة", "الرياض"}}, {"أ", "ب"}},
        {{.ageMin = 18}, {"أ", "ج"}},
        {{.ageMax = 40}, {"أ", "ب"}},
        {{.lastVisitOlder = 30}, {"ج"}},
        {{.neverVisited = true}, {"أ", "ب"}},
        {{.insured = true}, {"ب"}},
        {{.insured = false}, {"أ", "ج"}},
        {{.minVisits = 1, .birthdayMonth = 6}, {"ج"}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(c.criteria), c.expected) << audienceCriteriaToJson(c.criteria);
}

TEST_F(AudienceFile, LeadsAndContactsBecomeTheirMembers) {
    auto& db = company.db();
    const auto refused = company.addNamedPatient("مريض", "0509999999");
    db.execute("UPDATE patients SET marketing_consent = 0 WHERE id = ?", {refused});
    company.addLead({.name = "جديد", .mobile = "0561000001", .receivedAt = "2025-06-10T09:00:00"});
    company.addLead({.name = "خسارة", .mobile = "0561000002", .stage = "lost"});
    company.addLead({.name = "رافض", .mobile = "0561000003", .patientId = refused});
    const auto customer = company.addContactPartner("عميل", "", "0112223333");
    const std::vector<AudienceMember> leads = store.buildAudience({.audience = "leads"});
    // Of three leads one is left: the lost stage is dropped, and the third is linked to a patient
    // who refused marketing, so the refusal reaches the lead although its own number differs.
    ASSERT_EQ(leads.size(), 1u);
    EXPECT_EQ(leads[0].name, "جديد");
    EXPECT_TRUE(leads[0].leadId.has_value());
    EXPECT_EQ(leads[0].contactType, std::nullopt);
    const auto customers = store.buildAudience({.audience = "customers"});
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0].contactType, "customer");
    EXPECT_EQ(customers[0].contactId, customer);
    EXPECT_EQ(customers[0].mobile, "0112223333");
}

TEST(AudienceCriteriaOfAnAudience, KeepsOnlyTheFiltersItApplies) {
    const AudienceCriteria typed{.audience = "customers", .lastVisitOlder = 90, .minSpend = 10.0, .gender = "female",
                                 .cities = {"جدة"}, .noUpcoming = true, .leadModule = "hotel"};
    const AudienceCriteria kept = criteriaForAudience(typed);
    EXPECT_EQ(kept, (AudienceCriteria{.audience = "customers", .lastVisitOlder = 90, .minSpend = 10.0, .cities = {"جدة"}}));
    EXPECT_EQ(segmentCriteriaSummary(kept),
              (std::vector<std::string>{"العملاء", "لم يزر منذ 90 يوماً", "إنفاق ≥ 10.00", "المدن: جدة"}));
    // An open age range shows 0 or ∞ for the missing end. The default patients audience alone
    // gives no description, and lead stages appear as their number, not their names.
    EXPECT_EQ(segmentCriteriaSummary({.ageMax = 40}), std::vector<std::string>{"العمر 0–40"});
    EXPECT_EQ(segmentCriteriaSummary({.ageMin = 30}), std::vector<std::string>{"العمر 30–∞"});
    EXPECT_EQ(segmentCriteriaSummary({}), std::vector<std::string>{});
    EXPECT_EQ(segmentCriteriaSummary({.audience = "leads", .leadStages = {"new", "lost"}, .leadModule = "umrah"}),
              (std::vector<std::string>{"المحتملون", "قسم: العمرة والحج", "مراحل: 2"}));
    EXPECT_EQ(splitListText("جدة، الرياض ,, مكة"), (std::vector<std::string>{"جدة", "الرياض", "مكة"}));
    EXPECT_EQ(offeredAudiences([](std::string_view m) { return m == "clinic"; }),
              (std::vector<std::string>{"patients", "leads"}));
}

TEST_F(AudienceFile, SegmentsNeedANameAndTheRightAndPresetsComeOnce) {
    auto& db = company.db();
    EXPECT_THROW(store.saveCrmSegment({}, "  "), BusinessRuleError);
    AudienceStore reader(company.crmContext(std::set<std::string>{}));
    EXPECT_THROW(reader.saveCrmSegment({}, "س"), BusinessRuleError);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM crm_segments"), 0);
    // Filters that customers do not use are removed before saving, so the stored text holds the
    // audience alone.
    const auto id = store.saveCrmSegment({.audience = "customers", .doctorIds = {1}, .noUpcoming = true}, " عملاء ");
    EXPECT_EQ(db.query("SELECT name, criteria FROM crm_segments WHERE id = ?", {id}).front().text("criteria"),
              R"({"audience":"customers"})");
    EXPECT_EQ(store.segmentCriteria(id)->audience, "customers");
    EXPECT_EQ(store.segmentCriteria(id + 99), std::nullopt);

    const std::vector<std::string> all = {"customers", "patients", "guests", "tenants", "pilgrims", "leads"};
    // The second call adds none, since the presets are already on file. The 3 is the month that
    // goes into the birthday segment. With the segment saved above there are 11 rows, and deleting
    // that one leaves the 10 counted at the end.
    EXPECT_EQ(addPresetSegments(store, all, 3), 10);
    EXPECT_EQ(addPresetSegments(store, all, 3), 0);
    EXPECT_EQ(db.query("SELECT criteria FROM crm_segments WHERE name = 'مواليد هذا الشهر'").front().text("criteria"),
              R"({"audience":"patients","birthday_month":3})");
    EXPECT_EQ(db.query("SELECT criteria FROM crm_segments WHERE name = 'أعلى المرضى إنفاقاً'").front().text("criteria"),
              R"({"audience":"patients","min_spend":5000.0})");
    std::vector<std::string> salesOnly;
    for (const auto& p : presetSegments({"customers", "leads"}, 6)) salesOnly.push_back(p.name);
    EXPECT_EQ(salesOnly, (std::vector<std::string>{"عملاء لم يشتروا منذ 3 أشهر", "أعلى العملاء شراءً", "محتملون لم يحجزوا"}));
    store.deleteCrmSegment(id);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM crm_segments"), 10);
}

}  // namespace
}  // namespace tesvar
