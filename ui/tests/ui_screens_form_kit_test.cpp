// The kit's bound inputs write what the user does into the caller's record and show what was stored; the label
// roles give each kind of label its one look (plain text for values, the muted tone for captions, the cell's
// alignment), so a value typed by someone is never read as markup.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text/translation.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/toolbars.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

using testing::waitUntil;

// Both modes start from the stored "12", and the new character must land after it: "12" plus the
// digit gives "123", "12" plus "a" gives "12a". If the field selected its old text on focus, or
// put the cursor first, the target would come out differently.
TEST(FormKit, ATypedTextReachesTheRecordUnderItsMutedCaption) {
    for (bool numeric : {false, true}) {
        SCOPED_TRACE(numeric ? "numeric" : "text");
        std::string target = "12";
        // The box writes into target, so target is declared first and outlives it. The unique_ptr
        // owns only the box; the input and caption found below are its children and are deleted
        // with it.
        std::unique_ptr<QWidget> box(boundTextField("الإيجار", target, numeric, 200));
        EXPECT_EQ(box->width(), 200);
        auto* input = box->findChild<AppTextField*>();
        // A null result ends the test here, because each line after it uses the pointer.
        ASSERT_TRUE(input);
        EXPECT_EQ(input->text(), QStringLiteral("12"));
        EXPECT_EQ(input->isNumeric(), numeric);
        auto* caption = box->findChild<QLabel*>();
        ASSERT_TRUE(caption);
        EXPECT_EQ(textTone(caption), Tone::muted);
        input->setFocus();
        // An Arabic-Indic digit comes as a paste would; QTest types only ASCII keys.
        if (numeric) input->insert(QStringLiteral("٣"));
        else QTest::keyClicks(input, QStringLiteral("a"));
        EXPECT_EQ(target, numeric ? "123" : "12a") << "Arabic-Indic digits are kept as ASCII";
    }
}

// Each half follows the same path: a real input event on the widget, then the caller's variable,
// then what the widget shows. Checking both ends catches a control that repaints without storing,
// or stores without repainting.
TEST(FormKit, ACheckAndAChoiceStoreTheUsersPickAndShowIt) {
    bool on = false;
    std::unique_ptr<QWidget> check(boundCheck("مفروشة", on));
    auto* box = check->findChild<QCheckBox*>();
    ASSERT_TRUE(box);
    // The simulated click is aimed at a position inside the box, so the widget is shown first to
    // give its layout real geometry.
    check->show();
    QTest::mouseClick(box, Qt::LeftButton);
    // The test waits on the caller's variable and not on the widget, since the stored value is
    // what the form relies on.
    ASSERT_TRUE(waitUntil([&] { return on; }));
    EXPECT_TRUE(box->isChecked());

    std::string code = "flat";
    int changed = 0;
    // The callback and the bound code both refer to locals above, which are declared earlier and
    // so outlive the field.
    std::unique_ptr<DropdownField> choices(
        boundChoices({{"flat", "شقة"}, {"shop", "محل"}}, code, true, [&] { ++changed; }));
    // The starting row is looked up from the stored code: "flat" is the first pair, so index 0.
    // One Down key then moves to index 1, whose code is "shop".
    EXPECT_EQ(choices->currentIndex(), 0);
    choices->show();
    choices->setFocus();
    QTest::keyClick(choices.get(), Qt::Key_Down);
    // The count must be exactly 1 when the wait ends, so a single key press may report only one
    // change.
    ASSERT_TRUE(waitUntil([&] { return changed == 1; }));
    EXPECT_EQ(code, "shop");
    EXPECT_EQ(choices->currentIndex(), 1);
}

TEST(LabelRoles, EachRoleHasItsOneLook) {
    // What a role must look like when it is made without a colour. That is why roles named for a
    // colour still expect the normal tone here; their coloured form is checked one by one after
    // the loop.
    struct Case {
        LabelRole role;
        const char* name;
        // bold is read from the label's font and is true for any weight above medium, so the
        // semi-bold roles count as bold. Roles that set their weight in the style sheet expect
        // false, because these labels are never shown and their font keeps its own weight. A false
        // plainText only says the format is not Qt::PlainText.
        bool plainText, wraps, bold;
        Tone tone;
    };
    // A new role needs a row here to have its format, wrapping, weight and tone checked.
    // strongRowText and boldRowText have no row; only their style sheets are checked, below.
    const std::vector<Case> cases = {
        {LabelRole::value, "value", true, true, false, Tone::normal},
        {LabelRole::caption, "caption", true, true, false, Tone::muted},
        {LabelRole::strongValue, "strongValue", true, true, true, Tone::normal},
        {LabelRole::heading, "heading", false, false, true, Tone::normal},
        {LabelRole::cell, "cell", false, false, false, Tone::normal},
        {LabelRole::text, "text", true, true, false, Tone::normal},
        {LabelRole::strongText, "strongText", true, true, true, Tone::normal},
        {LabelRole::line, "line", true, false, false, Tone::normal},
        {LabelRole::valueLine, "valueLine", true, false, false, Tone::normal},
        {LabelRole::mutedText, "mutedText", true, true, false, Tone::muted},
        {LabelRole::smallMutedText, "smallMutedText", true, true, false, Tone::muted},
        {LabelRole::mutedLine, "mutedLine", true, false, false, Tone::muted},
        // Bold through the tone's style sheet, not the font (checked below).
        {LabelRole::boldToneText, "boldToneText", false, false, false, Tone::normal},
        {LabelRole::centredText, "centredText", true, true, false, Tone::normal},
        {LabelRole::smallGreyNote, "smallGreyNote", true, true, false, Tone::normal},
        {LabelRole::tonedText, "tonedText", true, true, false, Tone::normal},
        {LabelRole::strongTonedText, "strongTonedText", true, true, false, Tone::normal},
        {LabelRole::selectableText, "selectableText", true, true, false, Tone::normal},
        {LabelRole::boldTonedText, "boldTonedText", true, true, false, Tone::normal},
        {LabelRole::colouredText, "colouredText", true, true, false, Tone::normal},
        {LabelRole::boldColouredText, "boldColouredText", true, true, true, Tone::normal},
        {LabelRole::shrinkingLine, "shrinkingLine", true, false, false, Tone::normal},
        {LabelRole::titleText, "titleText", true, true, true, Tone::normal},
        {LabelRole::semiBoldText, "semiBoldText", true, true, true, Tone::normal},
        {LabelRole::colouredStrongText, "colouredStrongText", true, true, true, Tone::normal},
        {LabelRole::titleValue, "titleValue", true, true, true, Tone::normal},
        {LabelRole::semiBoldValue, "semiBoldValue", true, true, true, Tone::normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QLabel> label(kitLabel(c.role, QStringLiteral("<b>أحمد</b>")));
        // text() returns the string as given in any format, tags included, so this line only shows
        // that nothing was stripped or escaped. Whether the tags are drawn literally is decided by
        // the format checked next.
        EXPECT_EQ(label->text(), QStringLiteral("<b>أحمد</b>"));
        EXPECT_EQ(label->textFormat() == Qt::PlainText, c.plainText);
        EXPECT_EQ(label->wordWrap(), c.wraps);
        EXPECT_EQ(label->font().bold(), c.bold);
        EXPECT_EQ(textTone(label.get()), c.tone);
    }
    std::unique_ptr<QLabel> cell(kitLabel(LabelRole::cell, QStringLiteral("DP-0002")));
    // Without AlignAbsolute, Qt swaps left and right according to the label's layout direction;
    // the flag pins the side that was chosen.
    EXPECT_TRUE(cell->alignment() & Qt::AlignAbsolute) << "a Latin code starts at the interface's edge";
    // QMargins takes left, top, right, bottom, so this is 6 pixels at each side and none above or
    // below.
    EXPECT_EQ(cell->contentsMargins(), QMargins(6, 0, 6, 0));
    std::unique_ptr<QLabel> accent(kitLabel(LabelRole::heading, QStringLiteral("الأهداف"), QColor(0x12, 0x34, 0x56)));
    EXPECT_TRUE(accent->styleSheet().contains(QStringLiteral("#123456")));
    std::unique_ptr<QLabel> coloured(kitLabel(LabelRole::strongRowText, QStringLiteral("متأخر"), QColor(0xC6, 0x28, 0x28)));
    // The search is case-sensitive and QColor writes its name in lower case, so 0xC6, 0x28, 0x28
    // has to be looked for as "#c62828".
    EXPECT_TRUE(coloured->styleSheet().contains(QStringLiteral("#c62828")));
    EXPECT_TRUE(coloured->styleSheet().contains(QStringLiteral("font-weight:600")));
    std::unique_ptr<QLabel> bold(kitLabel(LabelRole::boldRowText, QStringLiteral("شاغر"), QColor(0xC6, 0x28, 0x28)));
    // The whole string is compared, so order and spacing count: the colour first, then the weight.
    // Without a colour, the next case expects the weight alone, with no empty colour rule in
    // front.
    EXPECT_EQ(bold->styleSheet(), QStringLiteral("color:#c62828;font-weight:700;"));
    std::unique_ptr<QLabel> uncoloured(kitLabel(LabelRole::boldRowText, QStringLiteral("شاغر")));
    EXPECT_EQ(uncoloured->styleSheet(), QStringLiteral("font-weight:700;"));
    // The three toned roles share one colour rule and differ only in the weight after it: none,
    // 600 or 700.
    for (const auto& [role, style] : std::vector<std::pair<LabelRole, QString>>{
             {LabelRole::tonedText, QStringLiteral("color:#9a3b2e;")},
             {LabelRole::strongTonedText, QStringLiteral("color:#9a3b2e;font-weight:600;")},
             {LabelRole::boldTonedText, QStringLiteral("color:#9a3b2e;font-weight:700;")}}) {
        std::unique_ptr<QLabel> wrapped(kitLabel(role, QStringLiteral("منتهية منذ 3 يوماً"), QColor(0x9A, 0x3B, 0x2E)));
        EXPECT_EQ(wrapped->styleSheet(), style);
        std::unique_ptr<QLabel> plain(kitLabel(role, QStringLiteral("—")));
        // Without a colour no colour rule may be written at all, so the text keeps the colour it
        // gets from its surroundings. A weight rule may still be there.
        EXPECT_EQ(plain->styleSheet().contains(QStringLiteral("color")), false);
    }
    // A value on one line starts at the interface's edge whatever its script; a line inside a card keeps the
    // alignment its layout gives it.
    QWidget arabic;
    // Labels that take this widget as parent are declared after it, so they are destroyed first
    // and detach themselves. The other way round, the parent would delete them and their
    // unique_ptrs would delete them again.
    arabic.setLayoutDirection(Qt::RightToLeft);
    std::unique_ptr<QLabel> code(kitLabel(LabelRole::valueLine, QStringLiteral("DP-0002"), std::nullopt, &arabic));
    // The horizontal mask drops the vertical bits but keeps AlignAbsolute, so both the side and
    // the pinning are compared. In a right-to-left parent the starting edge is the right one, even
    // for a Latin code.
    EXPECT_EQ((code->alignment() & Qt::AlignHorizontal_Mask).toInt(), (Qt::AlignRight | Qt::AlignAbsolute).toInt());
    std::unique_ptr<QLabel> inCard(kitLabel(LabelRole::line, QStringLiteral("DP-0002"), std::nullopt, &arabic));
    EXPECT_FALSE(inCard->alignment() & Qt::AlignAbsolute);
    std::unique_ptr<QLabel> icon(kitIconLabel("bed", QColor(0xC6, 0x28, 0x28), 20));
    // A pixmap's size is in device pixels, so it is divided by the ratio to get the size asked
    // for: at a ratio of 2, 40 by 40 pixels is still a 20 by 20 icon.
    EXPECT_EQ(icon->pixmap().size() / icon->pixmap().devicePixelRatio(), QSize(20, 20));
    EXPECT_TRUE(icon->text().isEmpty());
    std::unique_ptr<QLabel> title(kitLabel(LabelRole::boldToneText, QStringLiteral("تابي وتمارا")));
    // The weight is not in the font, which is why this role's row in the table expects bold to be
    // false; the property is where it can be seen.
    EXPECT_TRUE(title->property("strong").toBool()) << "bold through the tone, so a theme switch keeps it";
    std::unique_ptr<QLabel> centred(kitLabel(LabelRole::centredText, QStringLiteral("امسح الرمز")));
    EXPECT_EQ(centred->alignment(), Qt::AlignCenter);
    std::unique_ptr<QLabel> note(kitLabel(LabelRole::smallGreyNote, QStringLiteral("له رقم ضريبي")));
    EXPECT_EQ(note->styleSheet(), QStringLiteral("color: grey; font-size: 11px;"));
    std::unique_ptr<QLabel> toned(kitLabel(LabelRole::tonedText, QStringLiteral("ناقصة"), QColor(0x5B, 0x66, 0x72)));
    EXPECT_EQ(toned->styleSheet(), QStringLiteral("color:#5b6672;"));
    std::unique_ptr<QLabel> strongToned(
        kitLabel(LabelRole::strongTonedText, QStringLiteral("متوفرة"), QColor(0x1B, 0x6E, 0x4B)));
    EXPECT_EQ(strongToned->styleSheet(), QStringLiteral("color:#1b6e4b;font-weight:600;"));
    std::unique_ptr<QLabel> selectable(kitLabel(LabelRole::selectableText, QStringLiteral("BR-KSA-37")));
    // Flags are compared as a whole, so both ways of selecting must be on and nothing else, such
    // as opening links. selectableLabel, further down, turns on mouse selection only.
    EXPECT_EQ(selectable->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A title is larger than the body text; a semi-bold row name is lighter than a bold one; each takes the
    // colour it is given and none otherwise.
    std::unique_ptr<QLabel> panelTitle(kitLabel(LabelRole::titleText, QStringLiteral("لوحة الأسرّة")));
    // The sheet carries only the size; the title's weight sits in its font, where the table checks
    // it. A given colour is added after the size.
    EXPECT_EQ(panelTitle->styleSheet(), QStringLiteral("font-size: 15px;"));
    std::unique_ptr<QLabel> accentTitle(kitLabel(LabelRole::titleText, QStringLiteral("لوحة الأسرّة"), QColor(0x12, 0x34, 0x56)));
    EXPECT_EQ(accentTitle->styleSheet(), QStringLiteral("font-size: 15px; color: #123456;"));
    std::unique_ptr<QLabel> semiBold(kitLabel(LabelRole::semiBoldText, QStringLiteral("F-10 — منى")));
    // Semi-bold and bold both pass the table's bold check, so the exact weight is compared here to
    // keep the two apart.
    EXPECT_EQ(semiBold->font().weight(), QFont::DemiBold);
    EXPECT_TRUE(semiBold->styleSheet().isEmpty());
    std::unique_ptr<QLabel> mark(kitLabel(LabelRole::colouredStrongText, QStringLiteral("B-101"), QColor(0xC6, 0x28, 0x28)));
    EXPECT_EQ(mark->font().weight(), QFont::Bold);
    EXPECT_EQ(mark->styleSheet(), QStringLiteral("color: #c62828;"));
    // The value forms start at the interface's edge whatever the script of the name they show.
    std::unique_ptr<QLabel> named(kitLabel(LabelRole::titleValue, QStringLiteral("Ceftriaxone 1 g"), std::nullopt, &arabic));
    EXPECT_EQ((named->alignment() & Qt::AlignHorizontal_Mask).toInt(), (Qt::AlignRight | Qt::AlignAbsolute).toInt());
    EXPECT_EQ(named->styleSheet(), QStringLiteral("font-size: 15px;"));
    std::unique_ptr<QLabel> rowName(kitLabel(LabelRole::semiBoldValue, QStringLiteral("PT1 — Mona"), std::nullopt, &arabic));
    EXPECT_EQ((rowName->alignment() & Qt::AlignHorizontal_Mask).toInt(), (Qt::AlignRight | Qt::AlignAbsolute).toInt());
    EXPECT_EQ(rowName->font().weight(), QFont::DemiBold);
    // inertLabel, selectableLabel and tonedLabel each change a label that is already made and hand
    // back a pointer, so they can wrap kitLabel in one expression whose result the unique_ptr
    // owns.
    std::unique_ptr<QLabel> outside(inertLabel(kitLabel(LabelRole::value, QStringLiteral("https://example.invalid"))));
    EXPECT_EQ(outside->textInteractionFlags(), Qt::NoTextInteraction);
    std::unique_ptr<QLabel> smallNote(kitLabel(LabelRole::smallMutedText, QStringLiteral("يُطبع في الفاتورة")));
    EXPECT_EQ(smallNote->styleSheet(), QStringLiteral("font-size: 11px;"));
    std::unique_ptr<QLabel> reference(selectableLabel(kitLabel(LabelRole::valueLine, QStringLiteral("JV-0007"))));
    EXPECT_EQ(reference->textInteractionFlags(), Qt::TextSelectableByMouse);
    std::unique_ptr<QLabel> total(tonedLabel(kitLabel(LabelRole::line, QStringLiteral("1,250.00")), Tone::danger, true));
    EXPECT_EQ(textTone(total.get()), Tone::danger);
    std::unique_ptr<QLabel> onPalette(kitLabel(LabelRole::boldColouredText, QStringLiteral("عاجل"), QColor(0xC6, 0x28, 0x28)));
    // WindowText is the palette role a QLabel draws its text with, so setting it colours the label
    // without any style sheet.
    EXPECT_EQ(onPalette->palette().color(QPalette::WindowText), QColor(0xC6, 0x28, 0x28));
    EXPECT_TRUE(onPalette->styleSheet().isEmpty()) << "a board's many cards take their colour from the palette";
    std::unique_ptr<QLabel> squeezed(kitLabel(LabelRole::shrinkingLine, QStringLiteral("أحمد عبدالله الحربي")));
    // A squeezed line may be cut off, so the tooltip has to hold the full text. The Ignored policy
    // makes the layout disregard the text's width, which lets the label become narrower than its
    // contents.
    EXPECT_EQ(squeezed->toolTip(), squeezed->text());
    EXPECT_EQ(squeezed->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
}

// A screen may build a button whose handler comes later or never (a menu, a disabled action): a click on any
// of the kit's buttons made without a handler does nothing, where connecting the empty callable would abort
// the program with std::bad_function_call.
TEST(FormKit, EveryButtonMadeWithoutAHandlerTakesAClickSafely) {
    const std::function<void()> none;
    // The makers return different button classes; holding them by their common base lets one loop
    // click them all. The order matters, because the chip is picked out by index at the end.
    std::vector<std::unique_ptr<QAbstractButton>> buttons;
    buttons.emplace_back(kitButton("حفظ", none, true));
    buttons.emplace_back(iconTextButton("إسناد", "plus", none));
    buttons.emplace_back(compactIconButton(QIcon(), "تعديل", none));
    buttons.emplace_back(choiceChip("الكل", false, none));
    buttons.emplace_back(new ActionBarButton(QIcon(), "تحديث", none));
    buttons.emplace_back(new DateChipButton("من", QDate(2025, 1, 1), none));
    for (const auto& button : buttons) {
        SCOPED_TRACE(button->text().toStdString());
        button->setEnabled(true);  // a click reaches the button even where it shows itself disabled
        button->click();
        // Work that a click puts on the event queue runs here, while the button still exists and
        // its text is still in the trace.
        QCoreApplication::processEvents();
    }
    // Index 3 is the chip, made unchecked. It must still be unchecked after its click, because a
    // chip does not toggle itself.
    EXPECT_FALSE(buttons[3]->isChecked()) << "the chip shows the choice the screen redraws";
}

// A list row's date after Arabic words keeps the order it has everywhere else (it read «01-06-2025»); the
// English interface leaves the text as it is.
TEST(FormKit, AListRowsDatesReadYearFirstInArabic) {
    // The subtitle mixes Arabic words, a Latin passport number and a date, so the test shows that
    // only the date is wrapped and the number is left alone.
    const std::string subtitle = "جواز B7654321 ينتهي 2025-06-01";
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        // The language is set before the row is built, so the row's text is prepared under it.
        setUiLanguage(language);
        std::unique_ptr<QWidget> row(tapListRow("user", QColor(Qt::black), "رحلة 2025-03-22", subtitle, {}, {}));
        const QString shown = row->findChild<QLabel*>(QStringLiteral("subtitle"))->text();
        if (std::string(language) == "ar") {
            // U+2066 opens a left-to-right isolate and U+2069 closes it, which keeps the
            // surrounding Arabic from reordering the parts of the date. The escape takes exactly
            // four hex digits, so the 2025 after it is the year.
            EXPECT_EQ(shown, QString::fromUtf8("جواز B7654321 ينتهي \u20662025-06-01\u2069"));
        } else {
            EXPECT_EQ(shown.toStdString(), subtitle);
        }
    }
    // The loop ends in English and the setting is not tied to any object here, so Arabic is put
    // back for the tests that run afterwards.
    setUiLanguage("ar");
}

// Every kit maker takes its handler through connectClick: without one the button shows itself disabled, so a
// user never meets a button that silently does nothing; a handler given later enables it and runs once a click.
TEST(FormKit, AButtonWithoutAHandlerIsDisabledUntilItIsGivenOne) {
    // Each maker takes different arguments; make hides them behind one call that needs only the
    // handler, so the same steps run on all of them.
    struct Case {
        const char* name;
        std::function<QAbstractButton*(std::function<void()>)> make;
    };
    const std::vector<Case> cases = {
        {"kitButton", [](std::function<void()> f) { return kitButton("حفظ", std::move(f), true); }},
        {"iconTextButton", [](std::function<void()> f) { return iconTextButton("إسناد", "plus", std::move(f)); }},
        {"compactIconButton", [](std::function<void()> f) { return compactIconButton(QIcon(), "تعديل", std::move(f)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty braces become an empty std::function, the same as passing no handler.
        std::unique_ptr<QAbstractButton> bare(c.make({}));
        EXPECT_FALSE(bare->isEnabled());
        bare->click();  // a disabled button ignores it; nothing is called
        int runs = 0;
        connectClick(bare.get(), [&runs] { ++runs; });
        EXPECT_TRUE(bare->isEnabled());
        bare->click();
        // Exactly one run shows that the click made while disabled was not saved up, and that the
        // handler was connected once.
        EXPECT_EQ(runs, 1);

        int given = 0;
        std::unique_ptr<QAbstractButton> handled(c.make([&given] { ++given; }));
        EXPECT_TRUE(handled->isEnabled());
        handled->click();
        handled->click();
        EXPECT_EQ(given, 2);
    }
    // An ordinary QPushButton starts enabled, so connectClick itself must be what disables it when
    // the handler is empty, whichever way the button was made.
    QPushButton plain;
    connectClick(&plain, {});
    EXPECT_FALSE(plain.isEnabled());
    plain.setEnabled(true);
    plain.click();  // still nothing connected: no std::bad_function_call
}

}  // namespace
}  // namespace tesvar
