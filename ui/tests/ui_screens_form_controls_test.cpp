/*
 * Types into, clicks and paints the form controls and checks both what the user sees and what a
 * screen reads back. Typed text passes a numeric filter and a number check before the field keeps
 * it. Choice controls report through a handler that runs after their own signal has returned, and
 * a screen passes values in with setValue, which reports nothing. Pickers are replaced by
 * process-wide drivers that answer at once. Those drivers, the language and the application's
 * direction are shared, so tests that change them set them back at the end.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QClipboard>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QSignalSpy>
#include <QToolButton>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "ui/tests/ui_screens_test_util.h"
#include "core/text/translation.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/wheel_guard.h"
#include "ui/widgets/state/bold_markup.h"
#include "ui/widgets/state/numeric_filter.h"

namespace tesvar {
namespace {

using testing::waitUntil;

TEST(NumericFilter, KeepsDigitsPointAndMinusAndConvertsArabicDigits) {
    // cursor and outCursor are caret positions before and after filtering, counted in characters
    // of the QString and not in bytes of the UTF-8 literal: the four Arabic characters of "١٢٫٥"
    // put the caret at 4.
    struct Case {
        const char* in;
        int cursor;
        const char* out;
        int outCursor;
    };
    // The caret moves back by the number of characters dropped before it: in "12x34" with the
    // caret at 3 the x goes, leaving 2. A comma is dropped, not read as a decimal point, so
    // "-3,50" becomes -350.
    const std::vector<Case> cases = {
        {"12a.5", 5, "12.5", 4},
        {"-3,50", 5, "-350", 4},
        {"1.2.3", 5, "1.2.3", 5},  // left to the screen's parser
        {"١٢٫٥", 4, "12.5", 4},     // Arabic-Indic digits and the Arabic decimal separator
        {"۱۲۳", 3, "123", 3},       // Extended Arabic-Indic digits
        {"12x34", 3, "1234", 2},    // the caret stays after the same kept characters
        {"abc", 2, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        QString text = QString::fromUtf8(c.in);
        int cursor = c.cursor;
        // Both arguments are changed in place, text and caret together, so that a field can put
        // the two back as a pair.
        filterNumericInput(text, cursor);
        EXPECT_EQ(text, QString::fromUtf8(c.out));
        EXPECT_EQ(cursor, c.outCursor);
    }
}

// A phone number or a Latin name in an Arabic screen starts at the interface's right edge, as Arabic text does
// (Qt put it at the left by its text's direction); in English at the left. A box a screen aligned keeps it.
TEST(TextBoxes, ReadFromTheInterfacesEdgeWhateverTheirText) {
    // Works through the application object, so it reaches boxes made later without a call for each
    // of them.
    alignTextBoxesByInterface(qobject_cast<QApplication*>(QApplication::instance()));
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto* column = new QVBoxLayout(&window);
    auto* phone = new QLineEdit(QStringLiteral("0501234567"));
    auto* centred = new QLineEdit(QStringLiteral("12"));
    // Set before the window is shown, so the alignment chosen by a screen is already there when
    // the automatic one is applied.
    centred->setAlignment(Qt::AlignCenter);
    column->addWidget(phone);
    column->addWidget(centred);
    window.resize(400, 100);
    window.show();
    QApplication::processEvents();
    // Puts the caret before the first character and reads where it is drawn, which gives the start
    // of the text on screen without looking at pixels.
    const auto startX = [](QLineEdit* box) {
        box->setCursorPosition(0);
        return box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    };
    EXPECT_GT(startX(phone), phone->width() / 2) << "the number starts at the right in Arabic";
    EXPECT_EQ(centred->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The same open boxes must follow the switch: the phone number moves to the other side while
    // the centred box stays centred.
    window.setLayoutDirection(Qt::LeftToRight);
    QApplication::processEvents();
    EXPECT_LT(startX(phone), phone->width() / 2) << "and at the left in English";
    EXPECT_EQ(centred->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST(AppTextField, ANumericFieldFiltersTypingAndPastingAndKeepsTheCaret) {
    AppTextField field({.numeric = true});
    EXPECT_EQ(field.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Keys arrive one at a time, so the letter is dropped as soon as it is typed. The paste below
    // brings several characters in a single edit and tests the other way in.
    QTest::keyClicks(&field, "12a.5");
    EXPECT_EQ(field.text(), "12.5");

    field.clear();
    QApplication::clipboard()->setText("-3,50");
    field.paste();
    EXPECT_EQ(field.text(), "-350");
    EXPECT_EQ(field.cursorPosition(), 4);

    // A paste in the middle keeps the caret right after what was pasted.
    field.setText("19");
    // With the caret after the 1, the paste makes "1٢x٣9" with the caret at 4. Converting the
    // digits and dropping the x gives "1239", and one character lost before the caret leaves it at
    // 3.
    field.setCursorPosition(1);
    QApplication::clipboard()->setText("٢x٣");
    field.paste();
    EXPECT_EQ(field.text(), "1239");
    EXPECT_EQ(field.cursorPosition(), 3);
}

TEST(AppTextField, ANumericFieldRefusesATextThatIsNoNumberAndSaysWhy) {
    QWidget window;
    auto* field = new AppTextField({.numeric = true}, &window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // "1.2" is accepted key by key; the last point would make "1.2.", so that edit is undone and
    // the reason is kept for the user.
    QTest::keyClicks(field, "1.2.");
    EXPECT_EQ(field->text(), "1.2") << "the second point is refused";
    EXPECT_EQ(field->refusalText().toStdString(), kNotANumberText);
    EXPECT_EQ(field->toolTip().toStdString(), kNotANumberText);
    QTest::keyClicks(field, "3");
    EXPECT_EQ(field->text(), "1.23");
    EXPECT_TRUE(field->refusalText().isEmpty()) << "a good edit clears the refusal";

    // A pasted "125.5.5" is refused whole: the field keeps what it had.
    field->setText("7");
    field->selectAll();
    // The character filter lets both points through, as "1.2.3" in the filter test shows. The
    // refusal comes from the number check after it, and the selected 7 comes back because the edit
    // is undone as a whole.
    QApplication::clipboard()->setText("125.5.5");
    field->paste();
    EXPECT_EQ(field->text(), "7");
    EXPECT_EQ(field->refusalText().toStdString(), kNotANumberText);
    // A minus is a sign only at the start.
    field->setText("5");
    // Moves the caret to the end without selecting, so the minus would give "5-" and not replace
    // the digit.
    field->end(false);
    QTest::keyClicks(field, "-");
    EXPECT_EQ(field->text(), "5");
    EXPECT_EQ(field->refusalText().toStdString(), kNotANumberText);
    field->setText("1.2.3");  // a text the screen puts in is not answered
    EXPECT_TRUE(field->refusalText().isEmpty());
    field->clear();
    QTest::keyClicks(field, "-0.5");
    EXPECT_EQ(field->text(), "-0.5");
    // A text on its way to a number has to pass, or nobody could type "-0.5", which starts as a
    // lone minus. Only "1,2" is expected to fail; in a field the filter removes the comma before
    // this check sees it.
    for (const char* good : {"", "-", ".", "12.", "-0.5", "1,2"}) EXPECT_EQ(isNumberInProgress(QString(good)), QString(good) != "1,2") << good;
}

TEST(AppTextField, EnterSubmitsOrMovesToTheNextInput) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    QString submitted;
    // This field has a submit handler, so Enter calls it with the text. The second field has none,
    // and there Enter moves the focus on to the third.
    auto* first = new AppTextField({.onSubmitted = [&](const QString& t) { submitted = t; }});
    auto* second = new AppTextField();
    auto* third = new AppTextField({.obscure = true});
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(third);
    form.show();
    QApplication::setActiveWindow(&form);
    first->setFocus();
    QTest::keyClicks(first, "abc");
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(submitted, "abc");
    second->setFocus();
    // The key is sent once the second field really has the focus, since the move to the next input
    // starts from the focused one.
    ASSERT_TRUE(waitUntil([&] { return second->hasFocus(); }));
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_TRUE(third->hasFocus());
    EXPECT_EQ(third->echoMode(), QLineEdit::Password);
}

TEST(SecretField, IsAlwaysHiddenWithoutPrediction) {
    SecretField f("المفتاح السري لهذا الجهاز (يُترك فارغاً لإبقاء الحالي)");
    EXPECT_EQ(f.lineEdit()->echoMode(), QLineEdit::Password);
    // These hints ask an on-screen keyboard or input method not to remember or suggest what is
    // typed, which hiding the characters does not do by itself.
    EXPECT_TRUE(f.lineEdit()->inputMethodHints() & Qt::ImhSensitiveData);
    EXPECT_TRUE(f.lineEdit()->inputMethodHints() & Qt::ImhNoPredictiveText);
}

TEST(DropdownField, AValueNotAmongTheItemsShowsTheHintAndReportsNoChange) {
    int changes = 0;
    std::optional<QVariant> reported;
    // The value 9 matches neither item. Nothing is selected, so the hint shows, and the handler
    // stays silent, because a value that comes from the screen is no choice of the user.
    DropdownField d({{1, "نقداً"}, {2, "بطاقة"}}, QVariant(9), [&](std::optional<QVariant> v) {
        ++changes;
        reported = v;
    }, "اختر…");
    EXPECT_EQ(d.currentIndex(), -1);
    EXPECT_EQ(d.placeholderText(), "اختر…");
    EXPECT_EQ(changes, 0);
    d.setValue(QVariant(2));
    EXPECT_EQ(d.currentIndex(), 1);
    d.setValue(std::nullopt);
    EXPECT_EQ(d.currentIndex(), -1);
    EXPECT_EQ(changes, 0);

    // A choice of the user is reported and shown; a screen that refuses it passes its own value back.
    d.setValue(QVariant(1));
    // QComboBox sends activated for user actions and not for setCurrentIndex, so the test sets the
    // index and then emits the signal itself to play the user's part.
    d.setCurrentIndex(1);
    emit d.activated(1);
    // The report does not come inside the signal but later through the event loop, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->toInt(), 2);
    EXPECT_EQ(d.currentIndex(), 1);
    // This is how a screen refuses a choice: it passes its own value back and the control returns
    // to index 0.
    d.setValue(QVariant(1));
    EXPECT_EQ(d.currentIndex(), 0);
}

// A screen that reads the control in its own slot or at save time, with no handler of its own, gets what the
// user picked: by the popup, by the arrow keys and by typing the start of a caption.
TEST(DropdownField, WhatTheUserPicksIsTheValueTheScreenReads) {
    enum class How { popup, arrowKey, typing };
    for (How how : {How::popup, How::arrowKey, How::typing}) {
        SCOPED_TRACE(static_cast<int>(how));
        QWidget window;
        auto* col = new QVBoxLayout(&window);
        // The handler is empty, so no code of the screen passes the value back; the control has to
        // keep the choice by itself.
        auto* d = new DropdownField({{QString("cash"), "نقداً"}, {QString("card"), "شبكة"}, {QString("bank"), "تحويل"}},
                                    QVariant(QString("cash")), {});
        col->addWidget(d);
        QVariant inSlot;
        // Reads the data inside the slot, to check that the new choice can already be read at the
        // moment of the signal and not just after it.
        QObject::connect(d, &QComboBox::activated, d, [&inSlot, d](int index) { inSlot = d->itemData(index); });
        window.resize(300, 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(d->currentData().toString(), "cash");
        if (how == How::popup) {
            d->showPopup();
            QAbstractItemView* view = d->view();
            ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
            const QRect second = view->visualRect(view->model()->index(1, 0));
            QTest::mouseMove(view->viewport(), second.center());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
            // Waits until the popup has closed, so that the checks read the settled state of the
            // control.
            ASSERT_TRUE(waitUntil([&] { return !view->isVisible(); }));
        } else {
            // Both keyboard routes end on the second item as the popup does: Down moves from index
            // 0 to 1, and typing "ش" finds "شبكة" by its first letter. With Key_unknown the text
            // of the event is all there is to match.
            d->setFocus();
            if (how == How::arrowKey) QTest::keyClick(d, Qt::Key_Down);
            else {
                // An Arabic letter, as an Arabic keyboard types it.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ش"));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ش"));
                QApplication::sendEvent(d, &press);
                QApplication::sendEvent(d, &release);
            }
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(inSlot.toString(), "card");
        EXPECT_EQ(d->currentData().toString(), "card");
        EXPECT_EQ(d->currentText(), QString::fromUtf8("شبكة"));
        ASSERT_TRUE(d->value());
        EXPECT_EQ(d->value()->toString(), "card");
    }
}

TEST(MapDropdownField, TranslatedAndAsGivenFormsShowOnlyKnownKeys) {
    int changes = 0;
    // The value "x" is not among the keys, so nothing is selected, and the control neither adds it
    // to the list nor reports a change.
    MapDropdownField translated("الحالة", {{QString("a"), "نشط"}, {QString("b"), "موقوف"}}, QVariant(QString("x")),
                                [&](QVariant) { ++changes; });
    EXPECT_EQ(translated.dropdown()->currentIndex(), -1);
    EXPECT_EQ(translated.dropdown()->count(), 2);
    EXPECT_EQ(translated.dropdown()->itemText(1), "موقوف");

    // The function returns a plain pointer to a widget without a parent, so the test takes
    // ownership here; in a screen a layout or a parent would do that.
    std::unique_ptr<MapDropdownField> plain(mapDropdownField(180, [&](QVariant) { ++changes; },
                                                             {{1, "Room 1"}, {2, "Room 2"}}, QVariant(2), "Room"));
    EXPECT_EQ(plain->width(), 180);
    // With the minimum equal to the width given, a layout cannot squeeze the field below 180.
    EXPECT_EQ(plain->minimumWidth(), 180);
    EXPECT_EQ(plain->dropdown()->currentIndex(), 1);
    EXPECT_EQ(plain->label()->text(), "Room");
    EXPECT_EQ(changes, 0);
}

TEST(MapDropdownField, CaptionsFollowTheLanguageOnlyWhenTranslated) {
    // Both controls are built in English, and the language is switched back before the checks.
    // What is compared are the captions as they were made, not as the current language would give
    // them.
    setUiLanguage("en");
    MapDropdownField translated("الحالة", {{1, "نشط"}}, QVariant(1), [](QVariant) {});
    std::unique_ptr<MapDropdownField> plain(mapDropdownField(120, [](QVariant) {}, {{1, "نشط"}}, QVariant(1), "الحالة"));
    setUiLanguage("ar");
    // Texts without an English entry stay as they are; the as-given form never asks for a translation.
    EXPECT_EQ(plain->dropdown()->itemText(0), "نشط");
    EXPECT_EQ(translated.dropdown()->itemText(0), QString::fromStdString(translateToEnglish("نشط")));
}

TEST(LabeledCheckbox, ARowClickOnlyReportsTheNegatedValue) {
    // The value belongs to the screen. A click reports the opposite of the current value and
    // leaves the box as it was, so two clicks in a row both report true until setValue(true) is
    // called; the next click then reports false.
    std::vector<bool> reports;
    LabeledCheckbox c(false, "يشمل الضريبة", [&](bool v) { reports.push_back(v); });
    c.resize(300, 30);
    c.show();
    QTest::mouseClick(c.box(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_FALSE(c.box()->isChecked());  // the control does not change its own state
    // The point lies in the 300 pixel row but away from the box, so this checks that the whole row
    // takes clicks.
    QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(200, 15));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports, (std::vector<bool>{true, true}));
    c.setValue(true);
    EXPECT_TRUE(c.box()->isChecked());
    QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(200, 15));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 3; }));
    EXPECT_EQ(reports.back(), false);
    EXPECT_TRUE(c.box()->isChecked());
}

// A form that rebuilds itself from a control's handler: the handler deletes the control that called it, as
// the settings screen does when a choice of language rebuilds its page.
struct RebuiltForm {
    QWidget window;
    // Turns null when the handler deletes the control, which is how the tests see that the
    // deletion took place.
    QPointer<QWidget> control;
    bool handlerRan = false;
    bool signalReturned = false;  // the control's own signal had returned when the handler ran
    void rebuiltBy(QWidget* c) {
        control = c;
        window.resize(400, 200);
        // The window becomes the owner, so a control whose handler does not run is still released.
        // The window is shown after this, so that the new child appears together with it.
        c->setParent(&window);
        c->move(10, 10);
        c->resize(300, 30);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    void handle(bool returned) {
        handlerRan = true;
        // The flag is stored before the deletion, because the lambda that called this belongs to
        // the control and goes away with it.
        signalReturned = returned;
        // Deletes at once and not through deleteLater, the harshest thing a handler can do: a
        // control still busy with its own event would go on to use freed memory.
        delete control.data();
    }
};

TEST(DropdownField, AChoiceFromThePopupMayRebuildTheFormThatHoldsIt) {
    RebuiltForm form;
    // Becomes true in a slot that runs after the control's own, and its value is read when the
    // handler is called. A handler run from within the signal would therefore still see false.
    bool activatedReturned = false;
    auto* d = new DropdownField({{QString("ar"), "العربية"}, {QString("en"), "English"}}, QVariant(QString("ar")),
                                [&](std::optional<QVariant>) { form.handle(activatedReturned); });
    // Connected after the control's own handler, so it runs once the control has dealt with the choice.
    QObject::connect(d, &QComboBox::activated, [&] { activatedReturned = true; });
    form.rebuiltBy(d);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
    d->showPopup();
    QAbstractItemView* view = d->view();
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    const QRect english = view->visualRect(view->model()->index(1, 0));
    QTest::mouseMove(view->viewport(), english.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, english.center());
    ASSERT_TRUE(waitUntil([&] { return form.handlerRan; }));
    EXPECT_TRUE(form.signalReturned) << "the handler ran while the drop-down was still handling the click";
    EXPECT_TRUE(form.control.isNull());
    QCoreApplication::processEvents();  // the closing popup's own events find nothing freed
}

TEST(LabeledCheckbox, AClickMayRebuildTheFormThatHoldsIt) {
    // The box and the row around it take different paths to the handler, and both have to let go
    // of the control before the handler deletes it.
    for (bool onTheBox : {true, false}) {
        SCOPED_TRACE(onTheBox ? "box" : "row");
        RebuiltForm form;
        bool clickedReturned = false;
        auto* c = new LabeledCheckbox(false, "يشمل الضريبة", [&](bool) { form.handle(clickedReturned); });
        QObject::connect(c->box(), &QCheckBox::clicked, [&] { clickedReturned = true; });
        form.rebuiltBy(c);
        if (onTheBox) {
            QTest::mouseClick(c->box(), Qt::LeftButton);
        } else {
            clickedReturned = true;  // a click on the row does not go through the box
            QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(200, 15));
        }
        ASSERT_TRUE(waitUntil([&] { return form.handlerRan; }));
        EXPECT_TRUE(form.signalReturned);
        EXPECT_TRUE(form.control.isNull());
    }
}

// Where a label's text ends, measured on the label: its text is drawn at the side its alignment gives.
int labelTextEdgeTowardField(QLabel* label, bool rightToLeft) {
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
    const QRect g = label->geometry();
    // Qt mirrors a left or right alignment in a right-to-left layout, so the side has to be
    // resolved before it is used; the stored flag alone may name the opposite edge.
    const Qt::Alignment visual = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    // For a label from 0 to 109 with a text 40 wide, a right-aligned text starts at 109 - 40 = 69
    // and a left-aligned one at 0. Its end toward a field on the right is then 109 or 40.
    const int textLeft = visual & Qt::AlignRight ? g.right() - textWidth : g.left();
    return rightToLeft ? textLeft : textLeft + textWidth;
}

// In a row of two labelled fields each label is read with its own field: its text ends a small gap from its
// field, and the second column's label stands clearly further from the field before it.
TEST(LabeledField, ALabelSitsNextToItsOwnFieldNotTheFieldBeforeIt) {
    // Run in both directions, because a gap that is right in one can end up on the wrong side of
    // the label in the other.
    for (Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        const bool rtl = direction == Qt::RightToLeft;
        SCOPED_TRACE(rtl ? "rtl" : "ltr");
        QWidget window;
        window.setLayoutDirection(direction);
        auto* column = new QVBoxLayout(&window);
        auto* firstField = new AppTextField(AppTextFieldOptions{});
        auto* secondField = new AppTextField(AppTextFieldOptions{});
        auto* first = new LabeledField("الجوال", firstField, 110);
        auto* second = new LabeledField("الهاتف", secondField, 110);
        column->addWidget(formColumns(first, second));
        window.resize(760, 60);
        window.show();
        QApplication::processEvents();
        // The widgets have different parents, so their rectangles are brought into window
        // coordinates before they are compared.
        auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
        auto gapToOwn = [&](LabeledField* f, QWidget* field) {
            // The edge is measured inside the labelled field, so the position of that field in the
            // window is added.
            const int edge = labelTextEdgeTowardField(f->label(), rtl) + f->mapTo(&window, QPoint(0, 0)).x();
            const QRect r = inWindow(field);
            // QRect::right() is the last column inside the rectangle, so 1 is added to get the
            // edge itself. In right-to-left the field lies to the left of its label and the
            // subtraction turns round.
            return rtl ? edge - (r.right() + 1) : r.left() - edge;
        };
        EXPECT_LE(gapToOwn(first, firstField), kSpaceS + 2);
        EXPECT_LE(gapToOwn(second, secondField), kSpaceS + 2);
        // From the second label's reading start back to the first field.
        const QRect firstRect = inWindow(firstField);
        const QRect secondLabel = inWindow(second->label());
        // Measured from the label's rectangle and not from its text, as the label's reading start
        // is the side that faces the first field.
        const int gapToPrevious = rtl ? firstRect.left() - (secondLabel.right() + 1) : secondLabel.left() - (firstRect.right() + 1);
        EXPECT_GE(gapToPrevious, kFormColumnGap);
    }
}

TEST(HelpIcon, TheTooltipShowsAfterHoveringFor300Milliseconds) {
    QWidget row;
    LabeledField field("الاسم", new QLineEdit(), 120, "يُكتب **كما** في السجل");
    ASSERT_NE(field.helpIcon(), nullptr);
    HelpIcon* icon = field.helpIcon();
    EXPECT_TRUE(icon->tooltipText().contains("<b>كما</b>"));
    field.show();
    // The event is sent to the icon directly, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(icon, &enter);
    EXPECT_TRUE(icon->tooltipPending());
    // Half of the 300 ms delay: the tooltip is pending but must not have been shown yet.
    QTest::qWait(150);
    EXPECT_EQ(icon->tooltipsShown(), 0);
    EXPECT_TRUE(waitUntil([&] { return icon->tooltipsShown() == 1; }, 1000));

    // Leaving before the delay shows nothing.
    QApplication::sendEvent(icon, &enter);
    QTest::qWait(100);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(icon, &leave);
    // Longer than the full delay, so a timer that leaving had failed to stop would have shown a
    // second tooltip by now.
    QTest::qWait(400);
    EXPECT_EQ(icon->tooltipsShown(), 1);

    LabeledField noHelp("الاسم", new QLineEdit(), 90);
    // Without a help text no icon is made, so code that uses helpIcon() has to allow for null.
    EXPECT_EQ(noHelp.helpIcon(), nullptr);
    EXPECT_EQ(noHelp.label()->width(), 90);
}

TEST(HintNote, TheStripeSitsOnTheStartEdge) {
    const QRect box(0, 0, 400, 60);
    // The stripe is 3 wide. In right-to-left the start edge is the right one, so it begins at 400
    // - 3 = 397.
    EXPECT_EQ(HintNote::stripeRect(box, Qt::RightToLeft), QRect(397, 0, 3, 60));
    EXPECT_EQ(HintNote::stripeRect(box, Qt::LeftToRight), QRect(0, 0, 3, 60));
    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    auto* note = new HintNote("احفظ **قبل** الإغلاق", QColor("#1B6E4B"), QStringLiteral("💡"), &page);
    EXPECT_EQ(note->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(note->textLabel()->text().contains("<b>قبل</b>"));
}

TEST(HelpCaption, BlanksTakeNoSpace) {
    HelpCaption blank("   ");
    EXPECT_TRUE(blank.isEmptyCaption());
    EXPECT_EQ(blank.sizeHint(), QSize(0, 0));
    // Hidden as well as zero in size, so a layout does not reserve its spacing around an empty
    // caption.
    EXPECT_TRUE(blank.isHidden());
    HelpCaption text("  يظهر في الفاتورة ");
    EXPECT_FALSE(text.isEmptyCaption());
    EXPECT_EQ(text.text(), "يظهر في الفاتورة");
}

TEST(DatePickButton, ShowsTheLabelAndTheDateOrADash) {
    EXPECT_EQ(DatePickButton::caption("من", std::nullopt), "من: —");
    // An empty string counts as no date, just like an absent one.
    EXPECT_EQ(DatePickButton::caption("من", QString()), "من: —");
    // Beside the Arabic caption the date is isolated, so that it keeps its order (not 05-03-2024); the English
    // caption needs nothing.
    EXPECT_EQ(DatePickButton::caption("من", QString("2024-03-05")), QString::fromUtf8("من: \u20682024-03-05\u2069"));
    setUiLanguage("en");
    EXPECT_EQ(DatePickButton::caption("من", QString("2024-03-05")), trq("من") + QStringLiteral(": 2024-03-05"));
    setUiLanguage("ar");

    std::vector<QString> picked;
    DatePickButton b("من", QString("2024-03-05"), [&](QString d) { picked.push_back(d); });
    std::optional<DatePickRequest> asked;
    // The driver stands in for the picker dialog, which would wait for a user. The call hands back
    // the driver it replaces, and the test puts that one back at the end.
    auto previous = setDatePickerDriver([&](QWidget*, const DatePickRequest& r) -> std::optional<QDate> {
        asked = r;
        return QDate(2024, 4, 1);
    });
    b.click();
    ASSERT_TRUE(asked);
    // The picker opens on the date the button already shows, read from its text form; the choice
    // goes back to the screen in the same year-month-day form.
    EXPECT_EQ(asked->initial, QDate(2024, 3, 5));
    EXPECT_EQ(picked, std::vector<QString>{"2024-04-01"});
    // An empty answer stands for a cancelled picker, and the handler must not be called for it.
    setDatePickerDriver([](QWidget*, const DatePickRequest&) { return std::optional<QDate>(); });
    b.click();  // cancelled: nothing happens
    EXPECT_EQ(picked.size(), 1u);
    setDatePickerDriver(previous);
}

TEST(TimeOfDayFilter, WithoutAValueOneButtonWithAValueAChipThatClearsIt) {
    std::vector<std::optional<QTime>> changes;
    TimeOfDayFilter f(std::nullopt, [&](std::optional<QTime> t) { changes.push_back(t); });
    f.show();
    EXPECT_TRUE(f.button()->text().endsWith("كل اليوم"));
    EXPECT_FALSE(f.clearChip()->isVisible());

    std::optional<QTime> startedAt;
    auto previous = setTimePickerDriver([&](QWidget*, const QTime& initial) -> std::optional<QTime> {
        startedAt = initial;
        return QTime(14, 5);
    });
    f.button()->click();
    // With no time chosen the picker starts at midnight.
    EXPECT_EQ(startedAt, QTime(0, 0));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], QTime(14, 5));

    // The test plays the screen's part and hands the reported time back. 14:05 is shown on the
    // twelve-hour clock, 14 - 12 = 2, with the Arabic afternoon mark.
    f.setValue(QTime(14, 5));
    EXPECT_TRUE(f.button()->text().endsWith("2:05 م"));
    EXPECT_TRUE(f.clearChip()->isVisible());
    f.clearChip()->click();
    ASSERT_EQ(changes.size(), 2u);
    // Clearing is reported through the same handler as an empty value, so a screen needs one
    // handler for both.
    EXPECT_EQ(changes[1], std::nullopt);
    setTimePickerDriver(previous);
}

TEST(BoldMarkup, SplitsAtEveryPairOfStars) {
    auto runs = boldMarkupRuns("حذف **صابون** نهائياً");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[0].bold);
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[1].text, "صابون");
    EXPECT_FALSE(runs[2].bold);
    // Two stars alone leave an empty part on each side, and empty parts make no run.
    EXPECT_TRUE(boldMarkupRuns("**").empty());
    // Each pair of stars switches bold on or off, so one without a partner leaves the rest of the
    // text bold instead of being shown as stars.
    runs = boldMarkupRuns("قبل**بعد");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[0].bold);
    EXPECT_TRUE(runs[1].bold);
    // Markup in the text itself is shown, not obeyed.
    EXPECT_TRUE(boldMarkupText(QStringLiteral("<i>x</i>")).contains("&lt;i&gt;"));
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A screen that made one input per row of a table owns them: closing it leaves none alive.
TEST(ScreenScaffolding, ClosingAScreenReleasesTheInputsItMadePerRow) {
    auto* screen = new QWidget();
    auto* layout = new QVBoxLayout(screen);
    std::vector<QPointer<QWidget>> perRow;
    for (int row = 0; row < 25; ++row) {
        auto* field = new AppTextField({.numeric = true});
        // The labelled field takes the input as its child and the layout gives the labelled field
        // to the screen, so deleting the screen reaches the input through that chain.
        layout->addWidget(new LabeledField("الكمية", field, 90));
        perRow.emplace_back(field);
    }
    delete screen;
    for (const auto& p : perRow) EXPECT_TRUE(p.isNull());
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Where the text of an input is drawn: the first and last columns of dark pixels inside its frame.
std::pair<int, int> inkColumns(QWidget* input) {
    const QImage image = input->grab().toImage();
    // The starting values lie outside the image on opposite sides, so an input with no text drawn
    // gives first > last, which a caller can tell from real ink.
    int first = image.width(), last = -1;
    // Four pixels are skipped on each side so that the frame is not taken for text. The columns
    // are image pixels, which match widget coordinates at a pixel ratio of 1.
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x)
            if (qGray(image.pixel(x, y)) < 110) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST(AppTextFieldDirection, ATextSitsAtTheInterfacesReadingStartWhateverItsScript) {
    struct Case {
        const char* name;
        Qt::LayoutDirection interface;
        const char* text;
        bool numeric;
        // The half of the field in which the whole text must lie, or its middle for a number.
        enum Side { left, right, centre } side;
    };
    const Case cases[] = {
        {"an Arabic name in an English form", Qt::LeftToRight, "محمد العتيبي", false, Case::left},
        {"a Latin name in an English form", Qt::LeftToRight, "Acme Trading", false, Case::left},
        {"a Latin code in an Arabic form", Qt::RightToLeft, "ABC-1042", false, Case::right},
        {"an Arabic name in an Arabic form", Qt::RightToLeft, "محمد العتيبي", false, Case::right},
        {"a number stays centred in an English form", Qt::LeftToRight, "1250.50", true, Case::centre},
        {"a number stays centred in an Arabic form", Qt::RightToLeft, "1250.50", true, Case::centre},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        form.setLayoutDirection(c.interface);
        auto* column = new QVBoxLayout(&form);
        auto* field = new AppTextField(AppTextFieldOptions{.numeric = c.numeric});
        field->setFixedWidth(320);
        column->addWidget(field);
        form.show();
        // The text is set after the form is shown, so the alignment has to hold for a text that
        // arrives later as well.
        field->setText(QString::fromUtf8(c.text));
        QApplication::processEvents();
        const auto [first, last] = inkColumns(field);
        ASSERT_LT(first, last) << "the text is drawn";
        const int width = field->width();
        switch (c.side) {
        // The last dark column is tested here and the first one for the right side, so a text that
        // crosses the middle fails on either side.
        case Case::left: EXPECT_LT(last, width / 2) << first << ".." << last; break;
        case Case::right: EXPECT_GT(first, width / 2) << first << ".." << last; break;
        // The middle of the ink may be up to 15 pixels from the middle of the field: ink from 130
        // to 190 in a field 320 wide has its middle at 160, a distance of 0.
        case Case::centre: EXPECT_LT(std::abs((first + last) / 2 - width / 2), 16) << first << ".." << last; break;
        }
    }
}

TEST(AppTextFieldDirection, TheProgramsDirectionPlacesTheTextWhenTheFormHasNoneOfItsOwn) {
    struct Case {
        Qt::LayoutDirection program;
        const char* text;
        bool atLeft;
    };
    for (const Case c : {Case{Qt::RightToLeft, "ABC-1042", false}, Case{Qt::LeftToRight, "محمد العتيبي", true}}) {
        SCOPED_TRACE(c.text);
        // Set before the form is made. The form has no direction of its own and so takes the
        // application's, as its field does in turn.
        QApplication::setLayoutDirection(c.program);
        QWidget form;
        auto* column = new QVBoxLayout(&form);
        auto* field = new AppTextField();
        field->setFixedWidth(320);
        column->addWidget(field);
        form.show();
        field->setText(QString::fromUtf8(c.text));
        QApplication::processEvents();
        const auto [first, last] = inkColumns(field);
        if (c.atLeft) EXPECT_LT(last, 160) << first << ".." << last;
        else EXPECT_GT(first, 160) << first << ".." << last;
    }
    // The direction belongs to the whole process; left as the last case set it, it would also
    // steer the tests that follow.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(AppTextFieldDirection, AnOpenInputFollowsAnInterfaceDirectionSwitch) {
    QWidget form;
    form.setLayoutDirection(Qt::LeftToRight);
    auto* column = new QVBoxLayout(&form);
    auto* field = new AppTextField();
    // This control wraps a line edit of its own, so the ink is measured on that inner box and not
    // on the wrapper.
    auto* plain = new FormTextField("الاسم");
    for (QWidget* w : std::initializer_list<QWidget*>{field, plain}) {
        w->setFixedWidth(320);
        column->addWidget(w);
    }
    form.show();
    field->setText(QStringLiteral("ABC-1042"));
    plain->setText(QStringLiteral("ABC-1042"));
    QApplication::processEvents();
    EXPECT_LT(inkColumns(field).second, 160);
    EXPECT_LT(inkColumns(plain->lineEdit()).second, 160);
    // Changes the form while it is open. The new direction has to reach the children and move the
    // text they already hold, without setting it again.
    form.setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    EXPECT_GT(inkColumns(field).first, 160) << "the Latin code moved to the Arabic reading start";
    EXPECT_GT(inkColumns(plain->lineEdit()).first, 160);
}

// Turning the wheel to read a long form scrolls the form: a drop-down or a number box that passes under the
// pointer keeps its value unless the user is in it, and leaves the wheel unaccepted, which the application
// takes to hand it on to the page around (a wheel a test sends is not handed on, so that is the check).
TEST(WheelGuard, TheWheelIsLeftToThePageAndChangesOnlyTheBoxTheUserIsIn) {
    installWheelGuard(qobject_cast<QApplication*>(QApplication::instance()));
    QWidget form;
    auto* column = new QVBoxLayout(&form);
    auto* kind = new QComboBox;
    kind->addItems({QStringLiteral("%"), QStringLiteral("مبلغ")});
    auto* quantity = new QSpinBox;
    quantity->setValue(5);
    auto* other = new QLineEdit;
    column->addWidget(other);
    column->addWidget(kind);
    column->addWidget(quantity);
    form.show();
    QApplication::processEvents();
    // Qt would focus a box as the wheel reaches it, before the guard sees the wheel.
    EXPECT_NE(kind->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);
    // WheelFocus is StrongFocus plus one more bit, so the whole mask is compared: that bit must be
    // gone, while the StrongFocus check that follows shows that Tab and click still give the
    // focus.
    EXPECT_NE(quantity->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);
    EXPECT_EQ(kind->focusPolicy() & Qt::StrongFocus, Qt::StrongFocus);
    // Puts the focus in a third box, so that neither of the two boxes under test counts as the one
    // the user is in.
    other->setFocus();
    // Sends one notch of the wheel, 120 units, turned toward the user, and returns whether the
    // event was accepted. For a focused drop-down that means the next item, for a number box one
    // step down.
    const auto turn = [](QWidget* over) {
        QWheelEvent wheel(QPointF(5, 5), over->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &wheel);
        return wheel.isAccepted();
    };
    struct Case {
        const char* name;
        QWidget* over;
    };
    // Both values are checked after each turn, so a wheel over one box that changed the other
    // would show up too.
    for (const Case& c : {Case{"drop-down", kind}, Case{"number box", quantity}}) {
        EXPECT_FALSE(turn(c.over)) << c.name << ": left to the page";
        EXPECT_EQ(kind->currentIndex(), 0) << c.name;
        EXPECT_EQ(quantity->value(), 5) << c.name;
    }
    // In the box, the wheel is the box's.
    kind->setFocus();
    ASSERT_TRUE(kind->hasFocus());
    EXPECT_TRUE(turn(kind));
    // The same notch that did nothing before now moves the drop-down from 0 to 1, so the focus
    // makes the difference; the number box then goes from 5 to 4.
    EXPECT_EQ(kind->currentIndex(), 1);
    quantity->setFocus();
    turn(quantity);
    EXPECT_EQ(quantity->value(), 4);
}

}  // namespace
}  // namespace tesvar
