// The picker's rules without its window: required single choices, portions sharing a total, quick notes
// under modifiers, and what each closing button answers.
#include <gtest/gtest.h>

#include "pos/addons/addons_picker_state.h"

namespace tesvar {
namespace {

// A required single-choice size group (ids 1..) and a free multi-choice sauce group (ids 10..).
std::vector<AddonGroup> burgerGroups() {
    // Group ids and add-on ids overlap here, as 1 and 2 are both, so the order of the arguments
    // matters: tapAddon() takes the group first, then the add-on.
    AddonGroup size{.id = 1, .name = "الحجم", .isMulti = false, .isRequired = true};
    size.addons = {{.id = 1, .groupId = 1, .name = "صغير", .price = 0}, {.id = 2, .groupId = 1, .name = "كبير", .price = 2.5}};
    // Neither flag is set, so this group relies on the defaults of AddonGroup: several choices,
    // none required.
    AddonGroup sauce{.id = 2, .name = "صلصات"};
    sauce.addons = {{.id = 10, .groupId = 2, .name = "جبنة", .price = 3}, {.id = 11, .groupId = 2, .name = "كتشب", .price = 0}};
    return {size, sauce};
}

TEST(AddonsPicker, ARequiredSingleChoiceGroupGatesConfirmAndVariant) {
    AddonsPickerState s(burgerGroups(), "برجر");
    EXPECT_EQ(s.title(), "إضافات: برجر");
    EXPECT_FALSE(s.canConfirm());
    EXPECT_EQ(s.missingText(), "اختر من: الحجم");
    s.tapAddon(1, 1);
    EXPECT_TRUE(s.canConfirm());
    EXPECT_TRUE(s.canAddVariant());
    EXPECT_TRUE(s.missingText().empty());
    s.tapAddon(1, 2);
    EXPECT_FALSE(s.isChosen(1, 1)) << "a second choice replaces the first";
    EXPECT_TRUE(s.isChosen(1, 2));
    s.tapAddon(1, 2);
    EXPECT_FALSE(s.canConfirm()) << "tapped again the group is empty";
    EXPECT_FALSE(s.canAddVariant());
    EXPECT_EQ(s.missingText(), "اختر من: الحجم");

    // Multi-choice add-ons pile up; labels keep group order, then add-on order, whatever the tapping order.
    s.tapAddon(2, 11);
    s.tapAddon(2, 10);
    s.tapAddon(1, 2);
    // The large size at 2.5, cheese at 3 and ketchup at 0 give 5.5 per unit. The taps came as 11,
    // 10, 2, and the labels come out as 2, 10, 11.
    const AddonChoice c = s.currentChoice();
    EXPECT_EQ(c.labels, (std::vector<std::string>{"كبير", "جبنة", "كتشب"}));
    EXPECT_DOUBLE_EQ(c.extraPrice, 5.5);
    EXPECT_EQ(s.extraPriceText(), "+5.50 للوحدة");
    EXPECT_EQ(AddonsPickerState::addonChipText(burgerGroups()[0].addons[1]), "كبير (2.50)");
    EXPECT_EQ(AddonsPickerState::addonChipText(burgerGroups()[0].addons[0]), "صغير");
    EXPECT_EQ(s.groupHeading(burgerGroups()[0]), "الحجم  — اختيار واحد");
    EXPECT_EQ(s.groupHeading(burgerGroups()[1]), "صلصات  — يمكن اختيار أكثر من إضافة");
}

TEST(AddonsPicker, PortionsShareTheTotalQuantity) {
    // In the first case 3 less 1 leaves 2, but the next portion still starts at 1. In the second,
    // 2.5 less two portions of 1 leaves 0.5, so the next one starts at 0.5.
    const struct {
        const char* name;
        double total;
        std::vector<double> lowerTo;  // the quantity of each portion set aside, in turn
        double nextStarts;
        std::string remaining;
    } cases[] = {
        {"three shared as 1 and the rest", 3, {1}, 1, "من 2"},
        {"2.5 after 1 and 1", 2.5, {1, 1}, 0.5, "من 0.5"},
    };
    for (const auto& c : cases) {
        AddonsPickerState s(burgerGroups(), "برجر", {.quantity = 1, .withNote = true, .totalQuantity = c.total});
        EXPECT_EQ(s.title(), "إضافات وملاحظة: برجر");
        EXPECT_FALSE(s.noAddonsShown()) << c.name;
        // The quantity is checked and not set: a portion is expected to start at q by itself. The
        // size has to be chosen anew each time, as the next portion starts empty and the required
        // group would keep canAddVariant() false.
        for (const double q : c.lowerTo) {
            EXPECT_DOUBLE_EQ(s.quantity(), q) << c.name;
            s.tapAddon(1, 1);
            ASSERT_TRUE(s.canAddVariant()) << c.name;
            s.addVariant();
        }
        EXPECT_DOUBLE_EQ(s.quantity(), c.nextStarts) << c.name;
        EXPECT_EQ(s.remainingText(), c.remaining) << c.name;
        EXPECT_FALSE(s.isChosen(1, 1)) << c.name << ": the next portion starts empty";
    }

    AddonsPickerState s(burgerGroups(), "برجر", {.quantity = 1, .totalQuantity = 3});
    EXPECT_TRUE(s.allChipShown());
    EXPECT_FALSE(s.allChipSelected());
    s.takeAll();
    EXPECT_DOUBLE_EQ(s.quantity(), 3);
    EXPECT_TRUE(s.allChipSelected());
    s.tapAddon(1, 1);
    EXPECT_FALSE(s.canAddVariant()) << "the whole total is in this portion";
    EXPECT_FALSE(s.canIncreaseQuantity());
    // Unchooses the size; the three steps down from 3 then go 2, 1, 1.
    s.tapAddon(1, 1);
    s.decreaseQuantity();
    s.decreaseQuantity();
    s.decreaseQuantity();
    EXPECT_DOUBLE_EQ(s.quantity(), 1) << "never below 1";
    s.tapAddon(1, 1);
    s.addVariant();
    s.tapAddon(1, 2);
    // With two portions of 1 set aside, 1 of 3 is left; removing the first one below gives its 1
    // back and makes that 2.
    s.addVariant();
    EXPECT_FALSE(s.allChipShown()) << "one left is no choice";
    EXPECT_EQ(s.portionText(0), "1 × صغير");
    s.removePortion(0);
    EXPECT_EQ(s.remainingText(), "من 2");
}

TEST(AddonsPicker, QuickNotesUnderModifiers) {
    AddonsPickerState s(burgerGroups(), "برجر", {.withNote = true, .quickNotes = {"بصل", "جبنة", "صوص"}});
    EXPECT_TRUE(s.quickNotesShown());
    EXPECT_EQ(s.visibleQuickNotes(), (std::vector<std::string>{"بصل", "صوص"})) << "a note named like an add-on waits for a modifier";
    s.tapModifier("بدون");
    EXPECT_EQ(s.visibleQuickNotes(), (std::vector<std::string>{"بصل", "جبنة", "صوص"}));
    s.tapQuickNote("جبنة");
    s.tapQuickNote("بصل");
    // The modifier decides the word order: "بدون" goes before the note, "على جنب" after it.
    EXPECT_EQ(s.quickNoteText("جبنة"), "بدون جبنة");
    s.tapModifier("على جنب");
    s.tapQuickNote("صوص");
    EXPECT_EQ(s.quickNoteText("صوص"), "صوص على جنب");
    s.tapQuickNote("بصل");
    EXPECT_EQ(s.quickNoteText("بصل"), "بصل على جنب") << "the same note under another modifier changes its text";
    s.tapModifier("على جنب");
    EXPECT_TRUE(s.modifier().empty()) << "tapping the chosen modifier clears it";
    // With no modifier the text would be plain "صوص", which differs from the chosen "صوص على جنب",
    // so this tap replaces it. The next tap finds the same text and unchooses it.
    s.tapQuickNote("صوص");
    EXPECT_TRUE(s.quickNoteChosen("صوص")) << "a different text replaces";
    s.tapQuickNote("صوص");
    EXPECT_FALSE(s.quickNoteChosen("صوص")) << "the same text unchooses";
    s.setNote("  بدون ملح ");
    s.tapAddon(1, 1);
    // Add-on labels come first, then the quick notes in tapping order, then the typed note with
    // its outer spaces cut off.
    EXPECT_EQ(s.currentChoice().labels, (std::vector<std::string>{"صغير", "بدون جبنة", "بصل على جنب", "بدون ملح"}));
}

TEST(AddonsPicker, TheClosingAnswers) {
    AddonsPickerState s(burgerGroups(), "برجر", {.quantity = 4});
    EXPECT_TRUE(s.noAddonsShown());
    // Of the 4, 3 go into the portion with the large size and the next one holds 1.
    s.decreaseQuantity();
    s.tapAddon(1, 2);
    s.addVariant();
    // "بدون إضافات" does not ask for the required group.
    EXPECT_FALSE(s.canConfirm());
    // The extra price is per unit: it stays 2.5 for a quantity of 3. The portion set aside is kept
    // whole, and the open one, where nothing is chosen, goes out with no labels and a price of 0.
    EXPECT_EQ(s.withoutAddonsAnswer(), (std::vector<AddonChoice>{{{"كبير"}, 2.5, 3}, {{}, 0, 1}}));
    s.tapAddon(1, 1);
    EXPECT_EQ(s.confirmAnswer(), (std::vector<AddonChoice>{{{"كبير"}, 2.5, 3}, {{"صغير"}, 0, 1}}));
    EXPECT_EQ(addonLabelsText({"كبير", "جبنة"}), "كبير · جبنة");
    EXPECT_EQ(lineAddonsButtonCaption(true), "إضافات");
    EXPECT_EQ(lineAddonsButtonCaption(false), "ملاحظة");
}

}  // namespace
}  // namespace tesvar
