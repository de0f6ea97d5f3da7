// The edit form keeps a failed save open with its input and closes on success; the rules that decide what a
// view does when it is rebuilt with new inputs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "core/errors/errors.h"
#include "ui/tests/ui_screens_test_util.h"
#include "core/text/translation.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/report_viewer.h"
#include "ui/widgets/state/view_state_rules.h"

namespace tesvar {
namespace {

using testing::settleBackground;
using testing::waitUntil;

// Holds the parent screen and records what the dialog does. The callbacks passed to the dialog
// capture this, so a Form has to outlive them and stay at its address.
struct Form {
    QWidget screen;
    // The body factory sets this again when the dialog rebuilds, so it follows the new input. A
    // QPointer reads null instead of dangling once the field it watched is deleted.
    QPointer<QLineEdit> name;
    int saves = 0;
    // Three states are told apart: outer empty means the close callback has not run, outer set
    // with inner empty means closed without a result, and an inner 42 means saved.
    std::optional<std::optional<int>> closedWith;
    EditFormDialog* dialog = nullptr;

    // The save refuses an empty name at once and fails in the database for "dup".
    void open() {
        screen.show();
        dialog = showEditFormDialog<int>(
            &screen, "مادة جديدة",
            [this](std::function<void()>) {
                auto* field = new QLineEdit();
                name = field;
                return std::vector<QWidget*>{field, new QLineEdit()};
            },
            [this]() -> std::function<int()> {
                // The text is read from the widget before the write is handed back, and the write
                // captures its own copy. An empty name throws here, when no write exists yet, so
                // saves stays untouched.
                const std::string text = name->text().toStdString();
                if (text.empty()) throw ValidationError("الاسم مطلوب");
                return [this, text] {
                    // Counted before the throw, so a save that fails for "dup" still counts as one
                    // that reached the write.
                    ++saves;
                    if (text == "dup") throw DbException("الاسم مستخدم من قبل");
                    return 42;
                };
            },
            400, [this](std::optional<int> v) { closedWith = v; });
    }
};

// Gives null when no bar is showing, so a caller asserts on the pointer before reading the text.
const ToastMessage* toastOf(QWidget* w) { return MessageArea::of(w)->current(); }

TEST(EditFormDialog, AFailingSaveKeepsTheDialogOpenWithItsInput) {
    testing::RecordedSounds sounds;
    Form f;
    f.open();
    ASSERT_TRUE(f.dialog->isVisible());
    EXPECT_EQ(f.dialog->windowTitle(), "مادة جديدة");
    EXPECT_EQ(f.dialog->saveButton()->text(), "حفظ");
    EXPECT_EQ(f.dialog->cancelButton()->text(), "إلغاء");
    EXPECT_EQ(f.dialog->body()->width(), 400);

    QTest::mouseClick(f.dialog->saveButton(), Qt::LeftButton);  // empty: refused before any write
    // The next checks expect that nothing happened. Draining the background work first stops them
    // from passing merely because the save had not run yet.
    settleBackground();
    EXPECT_TRUE(f.dialog->isVisible());
    EXPECT_EQ(f.saves, 0);
    ASSERT_NE(toastOf(f.dialog), nullptr);
    EXPECT_EQ(toastOf(f.dialog)->text, "الاسم مطلوب");

    f.name->setText("dup");
    QTest::mouseClick(f.dialog->saveButton(), Qt::LeftButton);  // fails in the database
    settleBackground();
    // One, not two: the empty attempt was refused before the counter, and this attempt reached it.
    EXPECT_EQ(f.saves, 1);
    EXPECT_TRUE(f.dialog->isVisible());
    EXPECT_EQ(f.name->text(), "dup") << "everything stays as typed";
    EXPECT_FALSE(f.closedWith.has_value());

    f.name->setText("صابون");
    QTest::mouseClick(f.dialog->saveButton(), Qt::LeftButton);
    // The result comes back through the event loop after the click returns, so the test waits for
    // the callback instead of checking at once.
    ASSERT_TRUE(waitUntil([&] { return f.closedWith.has_value(); }));
    EXPECT_EQ(*f.closedWith, std::optional<int>(42));
    // The failed "dup" and this success make two; the refused empty name adds nothing.
    EXPECT_EQ(f.saves, 2);
}

TEST(EditFormDialog, CancelClosesWithNone) {
    Form f;
    f.open();
    QTest::mouseClick(f.dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.closedWith.has_value(); }));
    EXPECT_EQ(*f.closedWith, std::nullopt);
    EXPECT_EQ(f.saves, 0);
}

// Escape, «إلغاء» and the close button ask before typed text is lost, and stay when the user keeps it; a form
// only filled (not typed in) closes at once. The fields of a rebuilt body are watched too.
TEST(EditFormDialog, LeavingTypedTextAsksFirst) {
    // type, rebuildFirst and leave steer the run, where leave is the answer given to the question
    // and matters only if it is asked. asked and closed are the expected outcome.
    struct Case {
        const char* name;
        bool type, rebuildFirst, leave;
        std::function<void(EditFormDialog*)> close;
        bool asked, closed;
    };
    const auto escape = [](EditFormDialog* d) { QTest::keyClick(d, Qt::Key_Escape); };
    const auto cancel = [](EditFormDialog* d) { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); };
    const auto window = [](EditFormDialog* d) { d->close(); };
    const Case cases[] = {{"nothing typed", false, false, false, escape, false, true},
                          {"typed, kept", true, false, false, escape, true, false},
                          {"typed, left", true, false, true, escape, true, true},
                          {"typed, cancel kept", true, false, false, cancel, true, false},
                          {"typed, window closed and kept", true, false, false, window, true, false},
                          {"typed after a rebuild, kept", true, true, false, escape, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form f;
        f.open();
        // setText stands for a form filling itself: QLineEdit emits textChanged for it but not
        // textEdited, which is what real key presses add. That difference lets a filled form close
        // without a question.
        f.name->setText(QStringLiteral("filled by the form"));
        if (c.rebuildFirst) {
            f.dialog->rebuild();
            // Work the rebuild queued runs before keys go to f.name, which must by then point to
            // the new field.
            QCoreApplication::processEvents();
        }
        std::vector<std::string> questions;
        // Answers in place of a modal question, which would block the test, and records the text
        // so that the number of questions can be checked too.
        f.dialog->askLeave = [&](const std::string& message) {
            questions.push_back(message);
            return c.leave;
        };
        if (c.type) QTest::keyClicks(f.name, QStringLiteral("Soap"));
        const QPointer<EditFormDialog> alive(f.dialog);  // deleted once closed
        c.close(f.dialog);
        QCoreApplication::processEvents();
        // Comparing whole lists also fails when one attempt to leave asks twice.
        EXPECT_EQ(questions, c.asked ? std::vector<std::string>{EditFormDialog::kLeaveQuestion} : std::vector<std::string>{});
        EXPECT_EQ(f.closedWith.has_value(), c.closed);
        if (c.closed) {
            EXPECT_EQ(*f.closedWith, std::nullopt);
        } else {
            ASSERT_TRUE(alive && alive->isVisible());
            // Without a rebuild the text is "filled by the formSoap"; after one the factory has
            // made an empty field and it is just "Soap". Checking the ending fits both.
            EXPECT_TRUE(f.name->text().endsWith(QStringLiteral("Soap")));
            // The recording hook answers no in these cases and refers to locals that die before f.
            // It is replaced by a yes before reject(), so that the dialog really closes while they
            // still exist.
            f.dialog->askLeave = [](const std::string&) { return true; };
            f.dialog->reject();
        }
    }
}

TEST(EditFormDialog, TitleAndButtonsAreNotTranslatedAndTheBodyFlows) {
    // The language is process-wide. It is set before the form is built, so that the button texts
    // are made while English is active.
    setUiLanguage("en");
    Form f;
    f.open();
    EXPECT_EQ(f.dialog->saveButton()->text(), "حفظ");
    EXPECT_EQ(f.dialog->cancelButton()->text(), "إلغاء");
    EXPECT_EQ(f.dialog->flow()->horizontalSpacing(), 10);
    EXPECT_EQ(f.dialog->flow()->verticalSpacing(), 12);
    setUiLanguage("ar");
    // A copy is kept because the rebuild assigns f.name again. If the old field is already deleted
    // this reads null, which still differs from the new one.
    QPointer<QLineEdit> before = f.name;
    f.dialog->rebuild();
    QCoreApplication::processEvents();
    EXPECT_NE(f.name, before) << "a rebuild makes the body again";
    f.dialog->reject();
}

// A form of six full-width fields opens tall enough to show them all: the scroll area alone asked for a
// hundred pixels and hid the form behind a scroll bar. A form taller than the screen still scrolls.
TEST(EditFormDialog, TheDialogOpensAsTallAsItsForm) {
    QWidget screen;
    screen.show();
    // Returns a factory with its own copy of n. Every call makes new widgets, as a factory that
    // may be called again for a rebuild must.
    const auto fields = [](int n) {
        return [n](std::function<void()>) {
            std::vector<QWidget*> views;
            for (int i = 0; i < n; ++i) {
                auto* field = new QLineEdit();
                // As wide as the body given below, 400, so the flow puts one field on a row and
                // the heights add up.
                field->setFixedSize(400, 40);
                views.push_back(field);
            }
            return views;
        };
    };
    const std::function<std::function<int()>()> save = [] { return [] { return 1; }; };
    EditFormDialog* ten = showEditFormDialog<int>(&screen, "نموذج", fields(6), save, 400);
    // Six fields of 40 and the five gaps of 12 between them: 240 + 60 = 300.
    const int form = 6 * 40 + 5 * 12;
    EXPECT_GE(ten->bodyHeight(), form);
    QCoreApplication::processEvents();
    EXPECT_GE(ten->height(), form) << "the whole form shows without scrolling";
    ten->reject();
    EditFormDialog* long_ = showEditFormDialog<int>(&screen, "نموذج", fields(200), save, 400);
    // The fields alone would take 200 * 40 = 8000, so this bound presumes a screen lower than
    // that; the next check ties the height to the screen itself.
    EXPECT_LT(long_->bodyHeight(), 200 * 40) << "a form taller than the screen scrolls";
    EXPECT_LE(long_->bodyHeight(), screen.screen()->availableGeometry().height());
    long_->reject();
}

// An empty result means leave the typed text alone; a value is the text to put in the field. With
// a number of 0 the field should be blank, so "5" gives "" and a blank needs no change.
TEST(ViewStateRules, ReturnedQuantityKeepsNearlyEqualTyping) {
    struct Case {
        double number;
        std::string text;
        std::optional<std::string> expected;
    };
    // The tolerance lies between the first and last rows: 2.00003 is 0.00003 from 2 and stays as
    // typed, while 2.0002 is 0.0002 away and is replaced by "2".
    for (const auto& c : std::vector<Case>{{2, "2.00003", std::nullopt},
                                           {2, "3", "2"},
                                           {2, "", "2"},  // the field is filled when it is made
                                           {0, "", std::nullopt},
                                           {0, "5", ""},
                                           {1234.5, "7", "1,234.5"},
                                           {2, "2.0002", "2"}})
        EXPECT_EQ(returnedQuantityText(c.number, c.text), c.expected) << c.number << " / " << c.text;
}

TEST(ViewStateRules, CartCellIsNeverOverwrittenWhileFocused) {
    // The wanted text differs from the shown one, yet the focus wins, so a cell being typed in is
    // not changed under the user. Without the focus the same pair gives "3".
    EXPECT_EQ(cartCellText("3", "2", true), std::nullopt);
    EXPECT_EQ(cartCellText("3", "2", false), std::optional<std::string>("3"));
    EXPECT_EQ(cartCellText("2", "2", false), std::nullopt);
}

TEST(ViewStateRules, RowRecordReaders) {
    auto cols = std::make_shared<Row::Columns>(Row::Columns{"id", "name"});
    const Row noStatus(cols, {Value("17"), Value("x")});
    // An absent status column reads as the word "null", and an absent id as 0 further down;
    // neither throws. The id "17" is held as text and read as a number.
    EXPECT_EQ(rowRecordStatus(noStatus), "null");
    EXPECT_EQ(rowRecordId(noStatus), 17);
    auto cols2 = std::make_shared<Row::Columns>(Row::Columns{"status"});
    EXPECT_EQ(rowRecordStatus(Row(cols2, {Value("paid")})), "paid");
    EXPECT_EQ(rowRecordId(Row(cols2, {Value("paid")})), 0);
}

TEST(ViewStateRules, ComparedInputReloadsOnlyOnChange) {
    // Starts without a value, so the first input counts as a change whatever it is.
    ComparedInput<std::int64_t> itemId;
    EXPECT_TRUE(itemId.setInput(5)) << "the first build loads";
    EXPECT_FALSE(itemId.setInput(5));
    EXPECT_TRUE(itemId.setInput(6));
    ComparedInput<std::string> media;
    EXPECT_TRUE(media.setInput("a.png"));
    EXPECT_FALSE(media.setInput("a.png"));
}

TEST(ViewStateRules, PrintLogoIsAskedOnceAndNeverInsideAReportFrame) {
    PrintLogoLoad inside;
    EXPECT_FALSE(inside.shouldStart(true));
    EXPECT_FALSE(inside.shouldStart(true));
    PrintLogoLoad header;
    EXPECT_TRUE(header.shouldStart(false));
    // Finishing with none still counts as answered, so a header without a logo does not ask again
    // when it is rebuilt.
    header.finished(std::nullopt);
    EXPECT_FALSE(header.shouldStart(false)) << "not asked again, also after none";
}

TEST(ViewStateRules, AHeaderInsideAReportFrameMakesNoLogoRequest) {
    auto* header = new QWidget();
    auto* inner = new QWidget(header);
    ReportFrame frame("كشف حساب", header);
    // inner is a child of the header, not of the frame itself, so the lookup has to climb more
    // than one parent.
    EXPECT_EQ(findReportFrame(inner), &frame);
    EXPECT_EQ(frame.title(), "كشف حساب");
    QWidget loose;
    EXPECT_EQ(findReportFrame(&loose), nullptr);
    PrintLogoLoad inFrame, outside;
    EXPECT_FALSE(inFrame.shouldStart(findReportFrame(inner) != nullptr));
    EXPECT_TRUE(outside.shouldStart(findReportFrame(&loose) != nullptr));
}

TEST(KeyboardInsetBuilder, RebuildsOnlyWhenTheFlagFlips) {
    std::vector<bool> builds;
    KeyboardInsetBuilder view([&](bool shown) {
        builds.push_back(shown);
        return new QWidget();
    });
    EXPECT_EQ(builds, (std::vector<bool>{false})) << "no on-screen keyboard on a desktop";
    // Insets are divided by the pixel ratio and compared with 80: 100 / 2 = 50 stays hidden, 200 /
    // 2 = 100 flips to shown, 170 / 2 = 85 changes nothing, 0 flips back. With the build at
    // construction that makes three.
    view.updateInset(100, 2);  // 50 logical pixels
    view.updateInset(200, 2);
    view.updateInset(170, 2);  // still above 80
    view.updateInset(0, 2);
    EXPECT_EQ(builds, (std::vector<bool>{false, true, false}));
}

TEST(ViewStateRules, KeyboardInsetAndMostMovedItems) {
    // The limit is exclusive: 160 / 2 = 80 is not yet a keyboard, 162 / 2 = 81 is.
    EXPECT_FALSE(keyboardShownForInset(160, 2));
    EXPECT_TRUE(keyboardShownForInset(162, 2));
    EXPECT_FALSE(keyboardShownForInset(0, 1));
    const std::map<std::int64_t, std::int64_t> moves{{1, 0}, {2, 5}, {3, 0}, {4, 5}, {5, 9}};
    // Item 5 leads with 9 moves, then 2 and 4 with 5 each. Ties keep the order of the input, so 1,
    // 3 and 6 follow, 6 counting as 0 because the map does not hold it.
    EXPECT_EQ(itemsMostMovedFirst({1, 2, 3, 4, 5, 6}, [&](std::int64_t id) { return moves.count(id) ? moves.at(id) : 0; }),
              (std::vector<std::int64_t>{5, 2, 4, 1, 3, 6}));
}

}  // namespace
}  // namespace tesvar
