// What each government body still needs from an employee's file: the worked example of an Egyptian on an
// iqama, the same employee as a Saudi, the Mudad card naming a bank only for an IBAN that passes its check,
// Muqeem taking only an iqama or border number as its reference, and the cards' status texts and colours.
#include <gtest/gtest.h>

#include "hr/government/government_readiness.h"

namespace tesvar {
namespace {

// The employee the tests here start from and then alter. The identity number passes its check, but
// the wage is zero and the job, IBAN and passport are left unset, so each of the four bodies has
// something to ask for. Filling one of these fields here would shorten the missing lists that the
// tests below expect.
Employee workedExample() {
    Employee e;
    e.nationality = "EG";
    e.id_type = "iqama";
    e.id_number = "2000000006";
    e.id_expiry = "2026-01-01";
    e.join_date = "2024-01-01";
    e.pay_method = "bank";
    e.gosi_wage = 0;
    return e;
}

using Missing = std::vector<std::string>;

TEST(GovernmentReadiness, TheWorkedExample) {
    const auto entries = governmentReadiness(workedExample(), std::nullopt, std::nullopt);
    // The entries come in a fixed order, gosi, qiwa, mudad, muqeem, and the other tests pick them
    // by position. Stopping here on a wrong count keeps the indexing below within bounds.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].key, "gosi");
    EXPECT_TRUE(entries[0].registered);
    EXPECT_EQ(entries[0].missing, Missing{"الأجر المسجل في التأمينات"});
    EXPECT_EQ(entries[1].key, "qiwa");
    EXPECT_FALSE(entries[1].reference);
    EXPECT_EQ(entries[1].missing, (Missing{"الوظيفة (مهنة قوى)", "رقم عقد قوى في العقد الساري"}));
    EXPECT_EQ(entries[2].key, "mudad");
    EXPECT_EQ(governmentStatusLabel(entries[2]), "لا آيبان صحيح");
    EXPECT_FALSE(entries[2].reference);
    EXPECT_EQ(entries[2].missing, Missing{"آيبان صحيح"});
    EXPECT_EQ(entries[3].key, "muqeem");
    EXPECT_TRUE(entries[3].registered);
    EXPECT_EQ(entries[3].reference, "2000000006");
    EXPECT_EQ(entries[3].missing, (Missing{"رقم الجواز", "تاريخ انتهاء الجواز"}));
    EXPECT_EQ(governmentReadinessColor(entries[3]), "#8A6A1F");

    Employee saudi = workedExample();
    saudi.nationality = "SA";
    saudi.id_type = "national";
    saudi.id_number = "1000000008";
    const auto s = governmentReadiness(saudi, std::nullopt, std::nullopt);
    EXPECT_FALSE(s[3].registered);
    EXPECT_EQ(governmentReadinessColor(s[3]), "#E0E0E0");
    // The first registration date is asked of the Saudi but not of the iqama holder above, and it
    // comes before the wage. A wage of 0 counts as not entered.
    EXPECT_EQ(s[0].missing, (Missing{"تاريخ أول تسجيل في التأمينات", "الأجر المسجل في التأمينات"}));
}

TEST(GovernmentReadiness, TheMudadBankOnlyForAValidIban) {
    Employee e = workedExample();
    e.iban = "SA0380000000608010167518";  // one digit off
    auto entries = governmentReadiness(e, std::nullopt, std::nullopt);
    EXPECT_FALSE(entries[2].reference);
    EXPECT_EQ(governmentStatusLabel(entries[2]), "لا آيبان صحيح");
    e.iban = "SA0380000000608010167519";
    entries = governmentReadiness(e, std::nullopt, std::nullopt);
    EXPECT_EQ(entries[2].reference, "مصرف الراجحي");
    EXPECT_TRUE(entries[2].missing.empty());
    // Paying in cash leaves the IBAN itself valid, so the label still says so, and the only thing
    // left to ask for is the bank transfer as pay method.
    e.pay_method = "cash";
    entries = governmentReadiness(e, std::nullopt, std::nullopt);
    EXPECT_EQ(governmentStatusLabel(entries[2]), "آيبان صحيح");
    EXPECT_EQ(entries[2].missing, Missing{"طريقة الصرف تحويل بنكي"});
}

TEST(GovernmentReadiness, MuqeemTakesOnlyAnIqamaOrBorderNumber) {
    const struct {
        const char* kind;
        const char* number;
        bool ready;
    } cases[] = {{"iqama", "2000000006", true}, {"border", "3123456789", true}, {"passport", "A1234567", false},
                 {"iqama", "2000000007", false}, {"iqama", "", false}};
    for (const auto& c : cases) {
        Employee e = workedExample();
        e.id_type = c.kind;
        e.id_number = c.number;
        // With both passport fields filled, the identity is the only thing that can still be
        // missing, so an empty list means exactly that the number was accepted. 2000000007 differs
        // from the accepted 2000000006 in its last digit alone and is refused.
        e.passport_no = "A1234567";
        e.passport_expiry = "2027-01-01";
        const GovernmentReadiness muqeem = governmentReadiness(e, std::nullopt, std::nullopt)[3];
        EXPECT_EQ(muqeem.missing.empty(), c.ready) << c.kind << " " << c.number;
        EXPECT_EQ(muqeem.reference.has_value(), c.ready) << c.kind << " " << c.number;
        if (!c.ready) EXPECT_EQ(muqeem.missing.front(), "رقم إقامة صحيح");
    }
}

TEST(GovernmentReadiness, QiwaFromTheContractAndGosiRules) {
    Employee e = workedExample();
    e.job_id = 3;
    e.qiwa_status = "pending";
    // The smallest wage above zero is enough for the wage to count as entered.
    e.gosi_wage = 0.01;
    e.gosi_status = "registered";
    // The two optional arguments carry the contract's Qiwa number and status. The status given
    // here wins over the employee's own "pending"; the next call passes neither, and the label
    // falls back to the employee's.
    auto entries = governmentReadiness(e, std::string("Q-55"), std::string("authenticated"));
    EXPECT_EQ(entries[1].reference, "Q-55");
    EXPECT_EQ(governmentStatusLabel(entries[1]), "موثَّق");
    EXPECT_TRUE(entries[1].missing.empty());
    EXPECT_EQ(governmentReadinessColor(entries[1]), "#1B6E4B");
    EXPECT_TRUE(entries[0].missing.empty());
    EXPECT_EQ(governmentStatusLabel(entries[0]), "مسجَّل");
    entries = governmentReadiness(e, std::nullopt, std::nullopt);
    EXPECT_EQ(governmentStatusLabel(entries[1]), "بانتظار الموافقة");
    // A scheme of "none" takes the employee out of GOSI even though gosi_status still says
    // registered.
    e.gosi_scheme = "none";
    e.id_number = "";
    entries = governmentReadiness(e, std::nullopt, std::nullopt);
    EXPECT_FALSE(entries[0].registered);
    // Without a valid identity number the first three bodies put that demand ahead of their other
    // ones, GOSI included although it no longer applies.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(entries[i].missing.front(), "رقم هوية أو إقامة صحيح") << i;
    EXPECT_FALSE(entries[3].reference);
}

}  // namespace
}  // namespace tesvar
