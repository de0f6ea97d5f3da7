/*
 * Checks the CRM's plain rules without opening a database: score and percentage arithmetic,
 * complaint deadlines, settings readers, label tables and the SQL text that finds a contact's name
 * and mobile. Settings go in as a small map from key to text. The integer reader and the deadline
 * lookup fall back to a default when a key is missing or its text is not a number. The tests share
 * no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "crm/store/crm_records.h"
#include "crm/store/crm_settings.h"

namespace tesvar {
namespace {

TEST(CrmArithmetic, NetPromoterScore) {
    struct Case {
        std::vector<int> answers;
        double score;
    };
    // Scores of 9 and 10 add, 0 to 6 subtract, 7 and 8 only enlarge the total. For {9, 10, 0} that
    // is (2 - 1) / 3, or 33.3 after rounding to one decimal; no answers at all give 0 instead of a
    // division by zero.
    for (const Case& c : std::vector<Case>{{{}, 0.0},
                                           {{7, 8}, 0.0},
                                           {{0}, -100.0},
                                           {{9, 10, 0}, 33.3},
                                           {{10, 9, 8, 3}, 25.0},
                                           {{10, 9, 8, 6}, 25.0},
                                           {{6, 6, 9}, -33.3}}) {
        EXPECT_DOUBLE_EQ(npsScore(c.answers), c.score) << c.answers.size();
    }
}

TEST(CrmArithmetic, PercentOfIsNotRounded) {
    // A whole of zero must give 0, so callers need no check of their own before dividing.
    EXPECT_EQ(percentOf(3, 0), 0);
    EXPECT_DOUBLE_EQ(percentOf(1, 3), 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(percentOf(1, 4), 25.0);
}

TEST(CrmArithmetic, ComplaintResponseHours) {
    struct Case {
        LedgerSettings settings;
        std::string severity;
        int hours;
    };
    // Spaces around a number are accepted, but "12h" is refused as a whole and falls back to 24,
    // not read as 12. An unknown severity gets the medium 72 hours even when a setting carries its
    // name.
    for (const Case& c : std::vector<Case>{
             {{}, "low", 168},
             {{}, "medium", 72},
             {{}, "high", 24},
             {{}, "critical", 4},
             {{{"crm.sla_high", "12"}}, "high", 12},
             {{{"crm.sla_high", " 12 "}}, "high", 12},
             {{{"crm.sla_high", "soon"}}, "high", 24},
             {{{"crm.sla_high", "12h"}}, "high", 24},
             {{{"crm.sla_unknown", "5"}}, "unknown", 72},
             {{}, "", 72},
         }) {
        EXPECT_EQ(complaintSlaHours(c.settings, c.severity), c.hours) << c.severity;
    }
}

TEST(CrmSettings, OneDefaultsTableForEveryReader) {
    const LedgerSettings none;
    EXPECT_EQ(crmSetting(none, "crm.auto_channel"), "whatsapp");
    EXPECT_EQ(crmSetting(none, "crm.point_value"), "0.05");
    EXPECT_EQ(crmSetting(none, "crm.sla_critical"), "4");
    EXPECT_EQ(crmSetting(none, "leads.sync_minutes"), "15");
    EXPECT_EQ(crmSetting(none, "leads.sheet_token"), "");  // sealed, never defaulted
    EXPECT_EQ(crmSetting({{"crm.loyalty", "1"}}, "crm.loyalty"), "1");
    // The set-up's thirty keys come first, each once.
    const auto defaults = crmSettingDefaults();
    // The loop below indexes the first thirty entries, so a shorter table has to stop the test
    // here.
    ASSERT_GE(defaults.size(), 30u);
    std::set<std::string_view> keys;
    for (std::size_t i = 0; i < 30; ++i) {
        EXPECT_TRUE(defaults[i].key.starts_with("crm.")) << defaults[i].key;
        keys.insert(defaults[i].key);
    }
    EXPECT_EQ(keys.size(), 30u);

    EXPECT_EQ(crmIntSetting({{"k", "x"}}, "k", 7), 7);
    // A negative number is a valid value, not a reason to use the fallback.
    EXPECT_EQ(crmIntSetting({{"k", "-3"}}, "k", 7), -3);
    EXPECT_TRUE(crmFlagSetting({}, "k", true));
    EXPECT_FALSE(crmFlagSetting({}, "k", false));
    // The fallback counts only when the key is absent: "yes" is present but is not "1", so it
    // reads as off although the fallback is on.
    EXPECT_FALSE(crmFlagSetting({{"k", "yes"}}, "k", true));
    EXPECT_TRUE(crmFlagSetting({{"k", "1"}}, "k", false));
}

TEST(CrmVocabularies, LabelsAndUnknownCodes) {
    EXPECT_EQ(crmLabel(taskKindLabels(), "feedback"), "استرضاء بعد تقييم");
    // A code missing from the table comes back unchanged, so a row with an unexpected code still
    // shows something.
    EXPECT_EQ(crmLabel(taskKindLabels(), "mystery"), "mystery");
    EXPECT_EQ(taskKindLabels().front().first, "call");
    EXPECT_EQ(taskKindLabels().back().first, "custom");
    EXPECT_EQ(taskKindLabels().size(), 12u);
    EXPECT_EQ(crmLabel(complaintStatusLabels(), "escalated"), "مُصعّدة");
    EXPECT_EQ(crmLabel(taskPriorityLabels(), "1"), "عالية");
    EXPECT_EQ(crmLabel(contactKindLabels(), "pilgrim"), "معتمر");
    EXPECT_EQ(crmLabel(activityKindLabels(), "sms"), "رسالة نصية");
    EXPECT_EQ(crmLabel(sourceKindLabels(), "walk_in"), "زيارة مباشرة");
    EXPECT_TRUE(isOutgoingContactKind("meeting"));
    EXPECT_FALSE(isOutgoingContactKind("note"));
    EXPECT_FALSE(isOutgoingContactKind("stage"));
    EXPECT_TRUE(isOpenLeadStage("interested"));
    EXPECT_FALSE(isOpenLeadStage("booked"));
    EXPECT_TRUE(isOpenComplaintStatus("escalated"));
    EXPECT_FALSE(isOpenComplaintStatus("resolved"));
    EXPECT_EQ(contactKindFromCode("tenant"), ContactKind::tenant);
    // The whole text must match a code; one that merely begins with "patient" gives no kind.
    EXPECT_EQ(contactKindFromCode("patient' OR 1=1 --"), std::nullopt);
}

TEST(CrmVocabularies, ContactExpressionsAreFixedText) {
    const std::string name = sqlContactNameExpr(ContactColumns::tasks);
    EXPECT_EQ(name.find("?"), std::string::npos);
    // Customer, tenant, guest, pilgrim, patient, and no ELSE branch.
    const auto at = [&](std::string_view s) { return name.find(s); };
    // The position of each quoted kind in the text shows the order of the branches.
    EXPECT_LT(at("'customer'"), at("'tenant'"));
    EXPECT_LT(at("'tenant'"), at("'guest'"));
    EXPECT_LT(at("'guest'"), at("'pilgrim'"));
    EXPECT_LT(at("'pilgrim'"), at("'patient'"));
    EXPECT_EQ(name.find("ELSE"), std::string::npos);
    EXPECT_NE(sqlContactMobileExpr(ContactColumns::activities).find("a.contact_id"), std::string::npos);
    // An empty mobile is turned into NULL first, otherwise COALESCE would keep the empty text and
    // never reach the phone.
    EXPECT_NE(sqlContactMobileExpr(ContactColumns::tasks).find("COALESCE(NULLIF(mobile, ''), phone)"), std::string::npos);
}

}  // namespace
}  // namespace tesvar
