// The texts and rules of the marketing hub: row subtitles, the launch question, the result figures, the
// segment editor's form and the reload's segment sizes.
#include <gtest/gtest.h>

#include "crm/campaigns/marketing_hub_state.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Feeds the marketing hub's text and rule functions with small inputs and compares the exact
// Arabic output, flags and figures. Row functions get their input from SELECT statements of
// constants, which oneRow runs through the company's database, so they see real result rows with
// real NULLs and no table has to be filled. The segment form and reload tests store segments first
// and read them back. A test that needs a database builds its own CrmCompany, so no data passes
// between tests. oneRow takes front() of the result, so its query must return a row.
Row oneRow(DataGateway& db, const std::string& select) { return db.query(select).front(); }

TEST(MarketingHubTexts, RowsShowWhatIsSet) {
    CrmCompany company;
    auto& db = company.db();
    struct Case {
        std::string select, expected;
    };
    // A zero cost and an empty or NULL match_keys drop their part together with its separator, so
    // the walk_in row is the bare label. A kind without a label, such as 'tv', is shown as its own
    // code.
    const std::vector<Case> sources = {
        {"SELECT 'ads' AS kind, 1500 AS monthly_cost, 'snap,snapchat' AS match_keys", "إعلانات مدفوعة · شهرياً 1,500.00 · snap,snapchat"},
        {"SELECT 'walk_in' AS kind, 0 AS monthly_cost, '' AS match_keys", "زيارة مباشرة"},
        {"SELECT 'tv' AS kind, 0 AS monthly_cost, NULL AS match_keys", "tv"},
    };
    for (const Case& c : sources) EXPECT_EQ(sourceRowSubtitle(oneRow(db, c.select)), c.expected);
    // The segment part stays even when its name is NULL and then shows a dash, while a NULL
    // source, a zero cost and a NULL sent_at vanish. The launch time is cut to the minute:
    // 10:30:45 reads 10:30. These rows have no delivered column, and the second still reads as
    // launched, so a missing count is not taken for zero.
    const std::vector<Case> campaigns = {
        {"SELECT 'عام' AS segment_name, NULL AS source_name, 0 AS cost, NULL AS sent_at, 0 AS recipients", "الشريحة: عام"},
        {"SELECT NULL AS segment_name, 'سناب' AS source_name, 250 AS cost, '2025-06-15T10:30:45' AS sent_at, 120 AS recipients",
         "الشريحة: — · المصدر: سناب · التكلفة 250.00 · أُطلقت \u20682025-06-15 10:30\u2069 إلى 120"},
    };
    for (const Case& c : campaigns) EXPECT_EQ(campaignRowSubtitle(oneRow(db, c.select)), c.expected);
    // A launch whose every message failed is not said to be launched to its recipients.
    EXPECT_EQ(campaignRowSubtitle(oneRow(db, "SELECT 'عام' AS segment_name, NULL AS source_name, 0 AS cost, "
                                             "'2025-06-15T10:30:45' AS sent_at, 2 AS recipients, 0 AS delivered")),
              "الشريحة: عام · جُرّبت \u20682025-06-15 10:30\u2069 — لم تصل إلى أحد من 2")
        << "the launch moment is isolated, so it does not read 15-06-2025 beside the Arabic words";
    // pending and delivered are pasted into the SELECT as literals, so a case differs from the
    // next by its numbers alone.
    const auto shown = [&](const std::string& status, int pending, const char* delivered) {
        return campaignShownStatus(oneRow(db, "SELECT '" + status + "' AS status, " + std::to_string(pending) + " AS pending, " +
                                                  delivered + " AS delivered"));
    };
    // For a sent campaign the pending messages are looked at before the delivered ones: with 3
    // pending and 0 delivered it is "sending", and with 0 and 0 it becomes "undelivered". Drafts
    // and cancelled campaigns keep their stored status although their delivered count is 0 too.
    const std::vector<std::pair<std::string, std::string>> statuses = {
        {shown("sent", 0, "1"), "sent"},        {shown("sent", 0, "0"), "undelivered"}, {shown("sent", 3, "0"), "sending"},
        {shown("draft", 0, "0"), "draft"},      {shown("cancelled", 0, "0"), "cancelled"},
    };
    for (const auto& [got, expected] : statuses) EXPECT_EQ(got, expected);
    EXPECT_EQ(campaignShownStatus(oneRow(db, "SELECT 'sent' AS status, 0 AS pending")), "sent") << "no count read: as stored";
    // "undelivered" is worked out and not stored in these rows, yet its label must stand in the
    // same list as the stored codes.
    EXPECT_EQ(labelOfCode(campaignStatusLabels(), "undelivered"), "لم تصل لأحد");
    // A visit_id that is not NULL adds the word for having attended; its value 4 is not shown.
    EXPECT_EQ(recipientRowSubtitle(oneRow(db, "SELECT 'sent' AS status, '2025-06-20' AS appt_date, 4 AS visit_id, 250 AS revenue")),
              "أُرسلت · حجز 2025-06-20 · حضر · 250.00");
    EXPECT_EQ(recipientRowSubtitle(oneRow(db, "SELECT 'skipped' AS status, NULL AS appt_date, NULL AS visit_id, 0 AS revenue")), "تُخطّيت");
    // 300 takes a plus sign and 12 does not, so the large count reads as a minimum and the small
    // one as exact.
    EXPECT_EQ(audiencePreviewTitle("الكل", 300), "الكل — 300+");
    EXPECT_EQ(audiencePreviewTitle("الكل", 12), "الكل — 12");
    // Whole amounts keep one decimal, the shape in which the segment form shows a stored minimum
    // spend ("5000.0").
    EXPECT_EQ(decimalWithFraction(150), "150.0");
    EXPECT_EQ(decimalWithFraction(0), "0.0");

    // The flags are flattened in the order edit, cancel, launch, results, so the four booleans of
    // an expectation below are read in that order.
    const auto actions = [&](const std::string& status, int pending, bool may) {
        const CampaignRowActions a = campaignRowActions(
            oneRow(db, "SELECT '" + status + "' AS status, " + std::to_string(pending) + " AS pending"), may);
        return std::vector<bool>{a.edit, a.cancel, a.launch, a.results};
    };
    EXPECT_EQ(actions("draft", 0, true), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(actions("draft", 0, false), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(actions("sent", 0, true), (std::vector<bool>{false, false, false, true}));
    // With 3 messages pending a sent campaign offers launch again beside its results; with 0
    // pending, as in the line above, launch is gone.
    EXPECT_EQ(actions("sent", 3, true), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(actions("cancelled", 0, true), (std::vector<bool>{false, false, false, false}));
}

TEST(MarketingHubTexts, TheLaunchQuestionNamesCountChannelSampleAndDelivery) {
    EXPECT_EQ(campaignLaunchConfirmation("عرض الصيف", 12, "sms", "مرحباً سارة", true),
              "إرسال «عرض الصيف» إلى 12 مستلم عبر رسالة نصية؟\n\nنموذج الرسالة:\nمرحباً سارة\n\nتُرسل الرسائل القصيرة الآن.");
    // An empty sample keeps its heading and leaves a blank line under it. The false at the end
    // adds the closing words that WhatsApp is not linked and that the messages go out once it is.
    EXPECT_EQ(campaignLaunchConfirmation("ع", 3, "whatsapp", "", false),
              "إرسال «ع» إلى 3 مستلم عبر واتساب؟\n\nنموذج الرسالة:\n\n\nتدخل الرسائل صندوق واتساب وتُرسل على خطة الإرسال (فاصل وسقف يومي)"
              " — واتساب غير مربوط الآن، تُرسل عند ربطه.");
}

TEST(MarketingHubTexts, ResultTilesShowReturnAndShares) {
    using Tone = ResultTile::Tone;
    // A case sets just the counts it is about and names its tile by position, so the order of the
    // tiles is part of what is tested. A second text of nullopt means there is none, which differs
    // from an empty one.
    struct Case {
        CampaignResultCounts counts;
        std::size_t tile;
        std::string value;
        std::optional<std::string> second;
        Tone tone;
    };
    // The booked share is 1 of 3, 33.3%, and with n = 0 there is no share, so nothing is divided
    // by zero. The return is the gain over the cost: (500 - 1000) / 1000 is -50% and red, while
    // 1000 against 1000 is 0% and still green. A cost of 0 has no return and shows a dash.
    const std::vector<Case> cases = {
        {{.n = 3, .booked = 1}, 4, "1", "33.3%", Tone::purple},
        {{.n = 0}, 4, "0", std::nullopt, Tone::purple},
        {{.revenue = 500, .cost = 0}, 7, "—", std::nullopt, Tone::green},
        {{.revenue = 500, .cost = 1000}, 7, "-50%", std::nullopt, Tone::red},
        {{.revenue = 1500, .cost = 1000}, 7, "50%", std::nullopt, Tone::green},
        {{.revenue = 1000, .cost = 1000}, 7, "0%", std::nullopt, Tone::green},
        {{.sent = 2, .queued = 4}, 1, "2", "بالانتظار 4", Tone::purple},
        {{.sent = 2}, 1, "2", std::nullopt, Tone::purple},
        {{.failed = 5}, 2, "5", std::nullopt, Tone::red},
        {{.failed = 0}, 2, "0", std::nullopt, Tone::purple},
        {{.revenue = 1234.5}, 6, "1,234.50", std::nullopt, Tone::purple},
    };
    for (const Case& c : cases) {
        const auto tiles = campaignResultTiles(c.counts);
        // The assertion stops the test before the cases index the list; the highest position they
        // use is 7.
        ASSERT_EQ(tiles.size(), 8u);
        EXPECT_EQ(tiles[c.tile].value, c.value) << tiles[c.tile].caption;
        EXPECT_EQ(tiles[c.tile].second, c.second) << tiles[c.tile].caption;
        EXPECT_EQ(tiles[c.tile].tone, c.tone) << tiles[c.tile].caption;
    }
}

TEST(SegmentEditorForm, KeepsTypedTextsAndSavesOnlyWhatTheAudienceApplies) {
    CrmCompany company;
    auto& db = company.db();
    // The stored audience is neither of the two offered below, and the JSON also holds doctor and
    // specialty filters, which the criteria must not carry once the audience is "patients".
    db.execute("INSERT INTO crm_segments (name, criteria) VALUES ('قديم', ?)",
               {R"({"audience":"umrah_old","min_spend":5000.0,"doctor_ids":[1],"specialty":"x"})"});
    const Row stored = db.query("SELECT * FROM crm_segments").front();
    SegmentForm form = segmentFormFor(stored, {"patients", "leads"});
    EXPECT_EQ(form.minSpend, "5000.0");
    // The segment's own audience is appended to the offered ones, so opening an older segment does
    // not lose its choice.
    EXPECT_EQ(form.offeredAudiences, (std::vector<std::string>{"patients", "leads", "umrah_old"}));
    form.audience = "patients";
    form.noUpcoming = true;
    // Arabic and Latin commas both separate cities, the blanks around a name are trimmed and the
    // empty entry between two commas is dropped, which leaves three names.
    form.cities = "جدة، الرياض ,, مكة";
    // Text that is no number gives no filter at all, neither a zero nor an error.
    form.lastVisitOlder = "abc";
    // Typed while the audience is "patients", so the first criteria leave it out. The form itself
    // keeps the text, and it returns at the end of the test when the audience becomes "leads".
    form.leadModule = "hotel";
    AudienceCriteria c = segmentFormCriteria(form);
    EXPECT_EQ(c.cities, (std::vector<std::string>{"جدة", "الرياض", "مكة"}));
    EXPECT_EQ(c.minSpend, 5000.0);
    EXPECT_TRUE(c.doctorIds.empty());
    EXPECT_EQ(c.specialty, std::nullopt);
    EXPECT_EQ(c.lastVisitOlder, std::nullopt);
    EXPECT_EQ(c.leadModule, std::nullopt);
    form.audience = "customers";  // no coming appointment means nothing for customers
    c = segmentFormCriteria(form);
    EXPECT_FALSE(c.noUpcoming);
    // The summary is built from the criteria and not from the form, so the dropped filter has no
    // line in it.
    EXPECT_EQ(segmentCriteriaSummary(c), (std::vector<std::string>{"العملاء", "إنفاق ≥ 5,000.00", "المدن: جدة، الرياض، مكة"}));
    form.audience = "leads";
    EXPECT_EQ(segmentFormCriteria(form).leadModule, "hotel");
}

TEST(MarketingHub, ReloadCountsEverySegment) {
    CrmCompany company;
    company.addNamedPatient("أ", "0501000001");
    company.addNamedPatient("ب", "0501000002");
    // The predicate tells which modules are on. With "clinic" alone the hub offers patients and
    // leads, and the WhatsApp hint below appears.
    MarketingHubState hub(company.crmContext(), [](std::string_view m) { return m == "clinic"; });
    // Empty criteria count the two patients added above. The returned id is the key under which
    // reload() files the size.
    const auto all = hub.audienceStore().saveCrmSegment({}, "الكل");
    hub.audienceStore().saveCrmSegment({.audience = "leads"}, "محتملون");
    hub.reload();
    ASSERT_EQ(hub.segments.size(), 2u);
    EXPECT_EQ(hub.sizes.at(all), 2);
    // No lead was added, so the leads segment counts 0 and not the two patients.
    EXPECT_EQ(hub.segmentSize(hub.segments[1]), 0);
    EXPECT_EQ(hub.offered(), (std::vector<std::string>{"patients", "leads"}));
    EXPECT_TRUE(hub.mayChange());
    // An explicit empty set means a user without rights, unlike crmContext() without an argument,
    // whose user may change the hub.
    EXPECT_FALSE(MarketingHubState(company.crmContext(std::set<std::string>{})).mayChange());
    // The hint that campaigns go by text message alone is true only while WhatsApp is off.
    EXPECT_EQ(hub.channelHint(), std::optional<std::string>("وحدة واتساب غير مفعّلة — الحملات بالرسائل القصيرة فقط"));
    EXPECT_EQ(MarketingHubState(company.crmContext(), [](std::string_view m) { return m == "whatsapp"; }).channelHint(), std::nullopt);
}

// The segment editor's filters for each audience: the patients' and leads' forms, and the dealings block of
// the others with what applies to each (no spend for guests, a lease end instead of dealings for tenants).
TEST(SegmentAudienceForm, EachAudienceShowsItsOwnFilters) {
    struct Case {
        std::string audience;
        SegmentFormKind kind;
        std::string heading;
        bool dealings, minSpend, leaseEnd, balance, person, personCities, sources;
    };
    const std::vector<Case> cases = {
        {"patients", SegmentFormKind::patients, "", false, false, false, false, false, false, true},
        {"leads", SegmentFormKind::leads, "", false, false, false, false, false, false, true},
        {"customers", SegmentFormKind::dealings, "المشتريات", true, true, false, true, false, true, false},
        {"guests", SegmentFormKind::dealings, "الإقامات", true, false, false, false, true, false, false},
        {"tenants", SegmentFormKind::dealings, "العقود والدفعات", false, false, true, true, false, true, false},
        {"pilgrims", SegmentFormKind::dealings, "الرحلات", true, true, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audience);
        const SegmentAudienceFields f = segmentAudienceFields(c.audience);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.heading, c.heading);
        EXPECT_EQ(f.dealings, c.dealings);
        EXPECT_EQ(f.minSpend, c.minSpend);
        EXPECT_EQ(f.leaseEnd, c.leaseEnd);
        EXPECT_EQ(f.balance, c.balance);
        EXPECT_EQ(f.person, c.person);
        // personCities is compared just where the person block is shown. Guests have that block
        // without its cities; pilgrims have both.
        if (f.person) EXPECT_EQ(f.personCities, c.personCities);
        EXPECT_EQ(f.sources, c.sources);
    }
    EXPECT_EQ(campaignChannelIcon("sms"), "send");
    EXPECT_EQ(campaignChannelIcon("whatsapp"), "brand-whatsapp");
    // Agrees with the launch question above, where WhatsApp messages enter an outbox and text
    // messages go out at once.
    EXPECT_TRUE(campaignSendsThroughOutbox("whatsapp"));
    EXPECT_FALSE(campaignSendsThroughOutbox("sms"));
}

}  // namespace
}  // namespace tesvar
