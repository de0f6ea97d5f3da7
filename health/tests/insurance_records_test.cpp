// The insurance records as rows give them, the category lists, a card's validity, the labels of claims and
// the small shared helpers.
#include <gtest/gtest.h>

#include <memory>

#include "health/insurance/claim_records.h"
#include "health/insurance/insurance_records.h"

namespace tesvar {
namespace {

// Builds a row the way a query would hand it over. Names and values are appended in the same loop
// step, so the value at position i belongs to the name at position i. A column left out of the
// list is missing from the row altogether, which is a different case from a cell that holds null.
Row recordsRow(std::vector<std::pair<std::string, Value>> cells) {
    auto columns = std::make_shared<Row::Columns>();
    std::vector<Value> values;
    for (auto& [name, value] : cells) {
        columns->push_back(name);
        // The cells were taken by value and are bound by non-const reference, so each value can be
        // moved out, while the name is copied into the column list.
        values.push_back(std::move(value));
    }
    return Row(columns, std::move(values));
}

TEST(InsuranceRows, PayerReadsLooseCellsWithItsDefaults) {
    struct Case {
        const char* what;
        Row row;
        Payer expected;
    };
    // Only the flag is set here. The other members keep the struct's own initialisers, so the
    // comparison also ties those initialisers to what payerFromRow gives for missing cells.
    Payer empty;
    empty.isActive = false;
    // The row for this case also carries an empty name_en, and nothing is set for it here, so an
    // empty text must read as the member's default. The partner id arrives as the floating-point
    // 9.0 and must come out as 9.
    Payer texts;
    texts.id = 7;
    texts.code = "B12";
    texts.name = "بوبا";
    texts.kind = "tpa";
    texts.parentPayerId = 3;
    texts.partnerId = 9;
    texts.gateway = "nphies";
    texts.nphiesId = "N-1";
    texts.isActive = true;
    // "2" must end up the same as no flag at all, so the reading is a comparison with 1 and not a
    // test for non-zero.
    Payer two = empty;
    const Case cases[] = {
        {"an empty row takes every default and is inactive", recordsRow({}), empty},
        {"numbers written as text read as numbers, \"1\" is active",
         recordsRow({{"id", "7"}, {"code", "B12"}, {"name", "بوبا"}, {"name_en", ""}, {"kind", "tpa"},
                     {"nphies_id", "N-1"}, {"parent_payer_id", "3"}, {"partner_id", 9.0}, {"gateway", "nphies"},
                     {"is_active", "1"}}),
         texts},
        {"a flag other than 1 is false", recordsRow({{"is_active", "2"}}), two},
    };
    for (const Case& c : cases) EXPECT_EQ(payerFromRow(c.row), c.expected) << c.what;
}

TEST(InsuranceRows, ClassAndCoverageReadTheirColumns) {
    // Amounts are read leniently: "1,500" loses its thousands separator and becomes 1500, while a
    // null limit and the unreadable "abc" both become 0 instead of throwing. After reading, a
    // missing limit and a stored 0 can no longer be told apart.
    const PolicyClass k = policyClassFromRow(recordsRow({{"id", 4}, {"policy_id", "2"}, {"name", "VIP"},
                                                         {"copay_pct", "20"}, {"copay_max", "1,500"},
                                                         {"annual_limit", nullptr}, {"auth_over", "abc"},
                                                         {"excluded_categories", "dental, cosmetic"},
                                                         {"auth_categories", nullptr}}));
    EXPECT_EQ(k.id, 4);
    EXPECT_EQ(k.policyId, 2);
    EXPECT_EQ(k.copayPct, 20);
    EXPECT_EQ(k.copayMax, 1500);
    EXPECT_EQ(k.annualLimit, 0);
    EXPECT_EQ(k.authOver, 0);
    EXPECT_EQ(k.excludedCategories, (CategorySet{"cosmetic", "dental"}));
    EXPECT_TRUE(k.authCategories.empty());

    // Nulls are treated column by column: a null class stays absent, a null member number becomes
    // an empty text, and a null relation becomes "self".
    const PatientCoverage c = patientCoverageFromRow(recordsRow(
        {{"id", 5}, {"patient_id", 1}, {"payer_id", 2}, {"class_id", nullptr}, {"member_no", nullptr},
         {"relation", nullptr}, {"start_date", ""}, {"is_primary", 1}, {"is_active", "1"}, {"payer_name", "بوبا"}}));
    EXPECT_EQ(c.classId, std::nullopt);
    EXPECT_EQ(c.memberNo, "");
    EXPECT_EQ(c.relation, "self");
    EXPECT_EQ(c.startDate, std::nullopt) << "an empty date is none";
    EXPECT_TRUE(c.isPrimary);
    EXPECT_TRUE(c.isActive);
    EXPECT_EQ(c.payerName, "بوبا");
}

TEST(InsuranceRows, CategoryListsAreTrimmedSetsThatMatchLetterForLetter) {
    struct Case {
        std::optional<std::string> text;
        CategorySet expected;
    };
    // The text is split at commas, each piece is trimmed, and empty pieces are dropped. "lab,
    // ,radiology" gives "lab", " " and "radiology"; the middle one trims to nothing, which leaves
    // two. ",," yields only empty pieces and so an empty set, and a repeated "dental" counts once.
    const Case cases[] = {
        {"lab, ,radiology", {"lab", "radiology"}},
        {"", {}},
        {std::nullopt, {}},
        {"dental,dental , cosmetic", {"cosmetic", "dental"}},
        {",,", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseCategoryList(c.text), c.expected) << c.text.value_or("(none)");
    EXPECT_EQ(parseCategoryList("dental").count("Dental"), 0u);
    // Joining gives alphabetical order without spaces, whatever order the categories were listed
    // in, so equal sets produce equal text.
    EXPECT_EQ(joinCategoryList({"radiology", "lab"}), "lab,radiology");
}

TEST(InsuranceRows, ACardIsValidBetweenItsBoundsBothInclusive) {
    PatientCoverage bounded;
    bounded.isActive = true;
    bounded.startDate = "2025-01-01";
    bounded.expiryDate = "2025-12-31";
    // An empty start date and an unset expiry date both mean no limit on that side. Rows turn an
    // empty date into none, but a card filled in by code can still hold the empty text.
    PatientCoverage open;
    open.isActive = true;
    open.startDate = "";
    // Its dates stay those of the bounded card, and the date tried lies inside them, so the flag
    // alone decides the result.
    PatientCoverage inactive = bounded;
    inactive.isActive = false;
    struct Case {
        const PatientCoverage* card;
        const char* date;
        bool valid;
    };
    // The first two dates sit exactly on the bounds and the next two lie one day outside them,
    // which would catch a strict comparison on either side.
    const Case cases[] = {
        {&bounded, "2025-01-01", true},  {&bounded, "2025-12-31", true},  {&bounded, "2024-12-31", false},
        {&bounded, "2026-01-01", false}, {&open, "1999-01-01", true},     {&open, "2099-12-31", true},
        {&inactive, "2025-06-01", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isCoverageValidOn(*c.card, c.date), c.valid) << c.date;
}

TEST(InsuranceLabels, CodesShowUnderTheirLabelsAndUnknownOnesAsStored) {
    // The last pair is a code without a label: it comes back unchanged, so a status unknown to the
    // table still shows something.
    const std::pair<std::string, std::string> statuses[] = {
        {"draft", "مسودة"},        {"ready", "جاهزة للإرسال"}, {"queued", "في طابور الإرسال"},
        {"submitted", "مُرسلة"},   {"accepted", "مقبولة"},    {"partial", "مقبولة جزئياً"},
        {"rejected", "مرفوضة"},    {"paid", "مدفوعة"},        {"cancelled", "ملغاة"},
        {"odd", "odd"}};
    for (const auto& [code, label] : statuses) EXPECT_EQ(claimStatusLabel(code), label);
    const std::pair<std::string, std::string> types[] = {
        {"professional", "عيادات خارجية"}, {"institutional", "تنويم"}, {"oral", "أسنان"},
        {"vision", "بصريات"},             {"pharmacy", "صيدلية"},    {"x", "x"}};
    for (const auto& [code, label] : types) EXPECT_EQ(claimTypeLabel(code), label);
    // An emergency visit's professional claim is not an outpatient one; other types keep their label.
    EXPECT_EQ(claimTypeLabel("professional", std::optional<std::string>("emergency")), "طوارئ");
    // A visit type other than emergency, or none at all, leaves the professional claim with its
    // ordinary label.
    EXPECT_EQ(claimTypeLabel("professional", std::optional<std::string>("new")), "عيادات خارجية");
    EXPECT_EQ(claimTypeLabel("professional", std::nullopt), "عيادات خارجية");
    EXPECT_EQ(claimTypeLabel("oral", std::optional<std::string>("emergency")), "أسنان");
    EXPECT_EQ(payerKindTag("tpa"), "TPA");
    EXPECT_EQ(payerKindTag("insurer"), "تأمين");
    EXPECT_EQ(payerGatewayLabel("intermediary"), "عبر وسيط معتمد");
    EXPECT_EQ(serviceCategoryLabel("physio"), "علاج طبيعي");
    // The number is the prefix followed directly by the id, with no padding.
    EXPECT_EQ(claimNumberFor(12), "CL12");
    EXPECT_EQ(priorAuthNumberFor(7), "PA7");
}

TEST(InsuranceLabels, OnlyApprovedAndPartialAreGrantedAndDatesTakeTheirFirstTenCharacters) {
    for (const char* s : {"approved", "partial"}) EXPECT_TRUE(isApprovalGranted(std::string(s))) << s;
    // "Approved" stands among the refused ones because the comparison is case-sensitive.
    for (const char* s : {"pending", "sent", "draft", "rejected", "cancelled", "Approved"})
        EXPECT_FALSE(isApprovalGranted(std::string(s))) << s;
    EXPECT_FALSE(isApprovalGranted(std::nullopt));

    // The timestamp is cut after "2024-03-05". "2024-03" has only seven characters, so it cannot
    // supply a full date and the fallback is returned whole, just as for an empty or null value.
    EXPECT_EQ(leadingDatePart("2024-03-05T10:20:00", "2030-01-01"), "2024-03-05");
    EXPECT_EQ(leadingDatePart("", "2030-01-01"), "2030-01-01");
    EXPECT_EQ(leadingDatePart(nullptr, "2030-01-01"), "2030-01-01");
    EXPECT_EQ(leadingDatePart("2024-03", "2030-01-01"), "2030-01-01");
}

}  // namespace
}  // namespace tesvar
