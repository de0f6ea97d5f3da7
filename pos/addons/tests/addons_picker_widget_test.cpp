// The picker's window: the chips drive the state, the confirm button follows the required group, the answer
// comes back only from the closing buttons. With TESVAR_SHOT_DIR set it also leaves a picture per language.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "pos/addons/screens/addons_picker.h"

namespace tesvar {
namespace {

// Two groups cover both rules: the first must be answered with one choice, the second may stay
// empty. The ids matter beyond the data, since the tests find the chips by them: addon 2 is
// addonChip2 and addon 10 is addonChip10.
std::vector<AddonGroup> pickerGroups() {
    AddonGroup size{.id = 1, .name = "الحجم", .isMulti = false, .isRequired = true};
    size.addons = {{.id = 1, .groupId = 1, .name = "صغير"}, {.id = 2, .groupId = 1, .name = "كبير", .price = 2.5}};
    AddonGroup sauce{.id = 2, .name = "صلصات"};
    sauce.addons = {{.id = 10, .groupId = 2, .name = "جبنة", .price = 3}, {.id = 11, .groupId = 2, .name = "كتشب"}};
    return {size, sauce};
}

// Several rounds, because handling one event can post others that a single pass would leave
// waiting.
void pickerSettle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST(AddonsPickerWindow, ChipsDriveTheAnswer) {
    AddonsPickerDialog dialog(AddonsPickerState(pickerGroups(), "برجر", {.quantity = 2, .withNote = true, .quickNotes = {"بصل"}}),
                              QColor("#8A4B2A"));
    dialog.show();
    pickerSettle();
    auto* confirm = dialog.findChild<QPushButton*>("addonsConfirm");
    ASSERT_TRUE(confirm);
    // The size group is required and nothing is picked yet, so the button is off and the missing
    // label is there.
    EXPECT_FALSE(confirm->isEnabled());
    ASSERT_TRUE(dialog.findChild<QLabel*>("addonsMissing"));
    dialog.findChild<QPushButton*>("addonChip2")->click();
    pickerSettle();
    dialog.findChild<QPushButton*>("addonChip10")->click();
    pickerSettle();
    // Looked up again after the clicks, so the check does not lean on a pointer to a widget that
    // may have been replaced.
    confirm = dialog.findChild<QPushButton*>("addonsConfirm");
    EXPECT_TRUE(confirm->isEnabled());
    // The large size adds 2.50 and the cheese 3, so the label shows 5.50 for one unit; the
    // quantity of 2 is not multiplied in, and the answer below carries 5.5 and 2 side by side.
    EXPECT_EQ(dialog.findChild<QLabel*>("addonsExtra")->text(), QString::fromStdString("+5.50 للوحدة"));
    confirm->click();
    ASSERT_TRUE(dialog.answer());
    EXPECT_EQ(*dialog.answer(), (std::vector<AddonChoice>{{{"كبير", "جبنة"}, 5.5, 2}}));

    AddonsPickerDialog closed(AddonsPickerState(pickerGroups(), "برجر"), QColor("#8A4B2A"));
    closed.show();
    pickerSettle();
    closed.reject();
    EXPECT_FALSE(closed.answer()) << "closing answers nothing, not an empty list";
}

TEST(AddonsPickerWindow, TheLineButtonSaysWhatItOpens) {
    const LineAddonsButton withGroups(true, QColor("#8A4B2A"));
    EXPECT_EQ(withGroups.text(), QString::fromStdString("إضافات"));
    EXPECT_EQ(withGroups.toolTip(), QString::fromStdString("إضافات وملاحظة"));
    const LineAddonsButton noteOnly(false, QColor("#8A4B2A"));
    EXPECT_EQ(noteOnly.text(), QString::fromStdString("ملاحظة"));
    EXPECT_FALSE(noteOnly.icon().isNull());
}

TEST(AddonsPickerWindow, PicturesInBothLanguages) {
    const QString dir = qEnvironmentVariable("TESVAR_SHOT_DIR");
    for (const char* language : {"ar", "en"}) {
        // Language and direction are application-wide, so they are set before the dialog is built
        // and put back after the loop for the tests that follow.
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "en" ? Qt::LeftToRight : Qt::RightToLeft);
        AddonsPickerDialog dialog(AddonsPickerState(pickerGroups(), "برجر",
                                                    {.quantity = 3, .withNote = true, .quickNotes = {"بصل", "جبنة"}, .totalQuantity = 3}),
                                  QColor("#8A4B2A"));
        dialog.resize(520, 560);
        dialog.show();
        pickerSettle();
        // The quantity starts at the whole total, 3 of 3; one step down comes first so that a unit
        // is left for another portion when the variant button is clicked.
        dialog.findChild<QToolButton*>("addonsMinus")->click();
        pickerSettle();
        dialog.findChild<QPushButton*>("addonChip2")->click();
        pickerSettle();
        dialog.findChild<QPushButton*>("addonsVariant")->click();
        pickerSettle();
        EXPECT_TRUE(dialog.findChild<QPushButton*>("addonsPortion0")) << language;
        EXPECT_FALSE(dialog.findChild<QPushButton*>("addonsNone")) << language << ": hidden with a total";
        if (!dir.isEmpty()) dialog.grab().save(dir + "/addons-picker-" + language + ".png");
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
