// The serial numbers of a line: how many a line needs, the scan that fills the fields in turn, the
// refusals of the plain dialog, and when the warranty dialog may be confirmed.
#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "inventory/catalogue/serial_entry_state.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar {
namespace {

// The count is quantity × factor: 3 cartons of 12 need 36. It is capped at 500, a fraction such as
// 0.4 still needs 1, and 2.5 gives 3. Zero or negative quantities need none, and a factor of 0 or
// less counts as 1.
TEST(SerialEntry, ALineNeedsOneNumberPerBasePieceWithinOneAndFiveHundred) {
    const std::vector<std::tuple<double, double, int>> cases = {
        {3, 12, 36}, {600, 1, 500}, {0.4, 1, 1}, {0, 1, 0}, {-2, 1, 0}, {2, 0, 2}, {2.5, -1, 3}};
    for (const auto& [qty, factor, count] : cases) EXPECT_EQ(serialEntryCount(qty, factor), count) << qty << " × " << factor;
}

// A scan goes to the first empty field, not behind the last one filled. With A and C in place, B
// lands between them.
TEST(SerialEntry, ScansFillTheEmptyFieldsInTurnAndAreDroppedWhenAllAreFull) {
    SerialNumbersState s("هاتف", 3, {"A"}, true);
    ASSERT_EQ(s.fields().size(), 3u);
    s.fields()[2] = "C";
    s.scan("  B ");
    // No empty field is left, so this scan is dropped and overwrites nothing.
    s.scan("D");
    // A scan of blanks is no number.
    s.scan("   ");
    EXPECT_EQ(s.fields(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(s.counterText(), "3 / 3");
    EXPECT_TRUE(s.counterComplete());
}

// Only filled fields count. {"A", " A", ""} with 3 required is reported as 2 entered, and the
// repeat is named only once the count is right. Without the strict rule, fewer numbers or none at
// all are accepted.
TEST(SerialEntry, TheStrictCountComesBeforeTheRepeatAndTrimmedNumbersRepeat) {
    struct Case {
        int required;
        bool strict;
        std::vector<std::string> fields;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {2, true, {"A", ""}, "مطلوب 2 رقماً تسلسلياً — أُدخل 1"},
        {3, true, {"A", " A", ""}, "مطلوب 3 رقماً تسلسلياً — أُدخل 2"},
        {2, true, {"A", " A"}, "يوجد رقم تسلسلي مكرّر"},
        {2, false, {"", ""}, std::nullopt},
        {0, true, {""}, std::nullopt},
        {1, false, {"X"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SerialNumbersState s("هاتف", c.required, c.fields, c.strict);
        // Saving returns the numbers or nothing, and in the second case leaves the reason in
        // error(); the two must agree.
        const auto saved = s.save();
        EXPECT_EQ(s.error(), c.error);
        EXPECT_EQ(saved.has_value(), !c.error.has_value());
    }
    // Even when no number is required, one field is offered, and saving it empty gives an empty
    // list and no error.
    SerialNumbersState none("هاتف", 0, {}, true);
    EXPECT_EQ(none.fields().size(), 1u);
    EXPECT_TRUE(none.save()->empty());
}

// With no policy given beforehand, the one marked as default is chosen, although it is second in
// the list.
TEST(SerialEntry, WarrantyDialogChoosesTheDefaultPolicyAndConfirmsOnlyACompleteDistinctEntry) {
    const std::vector<WarrantyPolicy> policies = {{1, "عادي", 6, "", false}, {2, "ممتد", 24, "يشمل القطع", true}};
    WarrantySerialState w("هاتف", policies, std::nullopt, 2, {}, true);
    EXPECT_EQ(w.chosenPolicy(), 2);
    EXPECT_FALSE(w.canConfirm());
    w.fields() = {"1", "1"};
    EXPECT_TRUE(w.hasDuplicate());
    // Both fields are filled, so it is the repeat alone that blocks the confirmation.
    EXPECT_FALSE(w.confirm());
    w.fields() = {"1", "2"};
    const auto result = w.confirm();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->policy->id, 2);
    EXPECT_EQ(result->serials, (std::vector<std::string>{"1", "2"}));

    // The last argument decides whether the entry is compulsory. When it is false, the dialog can
    // be confirmed with neither a policy nor a number.
    WarrantySerialState optional("هاتف", {}, std::nullopt, 2, {}, false);
    ASSERT_TRUE(optional.confirm());
    EXPECT_FALSE(optional.confirm()->policy);
    EXPECT_TRUE(optional.confirm()->serials.empty());
}

// Months turn into years only when they divide evenly by 12, so 18 stays in months. One year and
// several years use different words.
TEST(SerialEntry, PolicyLabelsSayMonthsOrWholeYears) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {6, "ضمان (6 شهراً)"}, {12, "ضمان (1 سنة)"}, {24, "ضمان (2 سنوات)"}, {18, "ضمان (18 شهراً)"}};
    for (const auto& [months, label] : cases) EXPECT_EQ(warrantyPolicyLabel({1, "ضمان", months}), label);
}

// The default was inserted second and must still come first; the third policy is inactive and must
// be missing.
TEST(SerialEntry, OnlyActivePoliciesAreListedDefaultFirst) {
    testing::CatalogueFile file;
    file.db().execute("INSERT INTO warranty_policies (name, months, is_default, is_active) VALUES ('أ', 6, 0, 1), "
                      "('ب', 12, 1, 1), ('ج', 3, 0, 0)");
    const auto policies = listWarrantyPolicies(file.db());
    ASSERT_EQ(policies.size(), 2u);
    EXPECT_EQ(policies[0].name, "ب");
}

TEST(SerialEntry, EveryTextShownHasAnEnglishForm) {
    SerialNumbersState s("هاتف", 2, {}, true);
    // Saving an incomplete strict entry is what sets the error; the list below dereferences it.
    s.save();
    WarrantySerialState w("هاتف", {}, std::nullopt, 2, {}, true);
    const std::vector<std::string> texts = {
        s.title(), SerialNumbersState::fieldLabel(1), *s.error(), std::string(SerialNumbersState::kScanHint),
        std::string(SerialNumbersState::kRepeated), std::string(SerialNumbersState::kCancel), std::string(SerialNumbersState::kSave),
        w.title(), WarrantySerialState::fieldLabel(2), w.counterText(), std::string(WarrantySerialState::kPolicyLabel),
        std::string(WarrantySerialState::kNoPolicies), std::string(WarrantySerialState::kSerialsHeading),
        std::string(WarrantySerialState::kRepeated), std::string(WarrantySerialState::kIncomplete),
        std::string(WarrantySerialState::kLater), std::string(WarrantySerialState::kConfirm),
        warrantyPolicyLabel({1, "ضمان", 6}), warrantyPolicyLabel({1, "ضمان", 24}), warrantyPolicyLabel({1, "ضمان", 12})};
    // A text that comes back unchanged is taken as having no English form. Labels with numbers in
    // them are included, so these need translating too.
    for (const std::string& text : texts) EXPECT_NE(translateToEnglish(text), text) << text;
}

}  // namespace
}  // namespace tesvar
