/*
 * Drives the journal entry screen with key presses and clicks over a company file holding the
 * standard chart, then checks the widgets, the screen's state and the rows stored. The fixture
 * builds the company file and opens the screen on it; a test either types into the fields or sets
 * accounts through the state and calls refresh(). Dialogs hold up the call that opens them, so a
 * timer that will answer one is started before the key or click that brings it up. Saves finish
 * later on the event loop, so a test waits for saving() to end before it reads the database.
 * Language, theme, font and direction belong to the whole application and are put back for the
 * next test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <optional>

#include "accounting/journals/journal_service.h"
#include "accounting/screens/journal_book_screen.h"
#include "accounting/screens/journal_entry_screen.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/theme.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Key presses carrying each character, Arabic ones included.
void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        // The character travels as the event's text under Qt::Key_unknown, so it needs no key code
        // of its own. Keys that act by their code, such as Enter or Ctrl+S, go through
        // QTest::keyClick instead. An empty text sends nothing.
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Answers the account picker once it is up: types the rest of the search, waits for the newest results and
// picks the highlighted one with Enter.
void answerAccountPicker(const QString& rest) {
    // The timer has no parent and outlives this call, because the picker opens only after the
    // caller's next key press. It deletes itself once it has answered.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Shared between ticks, so that the search is typed once and the later ticks only wait for its
    // results.
    auto typed = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, rest, typed] {
        auto* picker = qobject_cast<SearchPickerDialog*>(QApplication::activeModalWidget());
        if (!picker) return;
        if (!*typed) {
            *typed = true;
            typeText(picker->searchInput(), rest);
            return;
        }
        // Enter with no rows would have nothing to pick, so the tick gives up and the next one
        // looks again 10 ms later.
        if (picker->state().loading() || picker->state().count() == 0) return;
        // Stopped before Enter is sent, so no further tick can act on the dialog while that key is
        // being handled.
        timer->stop();
        timer->deleteLater();
        QTest::keyClick(picker->searchInput(), Qt::Key_Return);
    });
    timer->start();
}

// Answers the next confirmation dialog and remembers what it asked.
struct ConfirmAnswer {
    QString message, okLabel;
    bool asked = false;
};
// Returns at once with an answer that is still blank; the timer fills it in when a dialog appears.
// If none does, asked stays false, which is how a caller tells that no question came.
std::shared_ptr<ConfirmAnswer> answerConfirm(bool accept) {
    auto answer = std::make_shared<ConfirmAnswer>();
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, accept] {
        auto* dialog = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        answer->asked = true;
        // The texts are copied before the click below closes the dialog.
        answer->message = dialog->messageLabel()->text();
        answer->okLabel = dialog->okButton()->text();
        (accept ? dialog->okButton() : dialog->cancelButton())->click();
    });
    timer->start();
    return answer;
}

// Asks the screen for its own focus widget, not the application, so the checks hold even where the
// platform has not made the window active.
QWidget* focused(QWidget& screen) { return screen.focusWidget(); }

// The expected texts are mostly Arabic, so the language is set before a test builds its screen.
// The screen is a local of the test body and goes away before TearDown, while the company file it
// points to is a member and goes last.
class EditorWidget : public ::testing::Test {
protected:
    void SetUp() override {
        // The toasts are checked as text; no sound device is involved.
        setFeedbackSoundOn(false);
        setUiLanguage("ar");
        company.addStandardChart();
    }
    void TearDown() override {
        // Reads still running on a worker (the journal book's counts) finish before the company file goes away.
        WorkerPool::shared().waitIdle();
        // One test switches to English; the language is global and would carry over.
        setUiLanguage("ar");
        setFeedbackSoundOn(true);
    }

    // Opens a shown, active screen. Without a permission function the rights of the company's own
    // context stay in force; with one, that function alone decides.
    std::unique_ptr<JournalEntryScreen> screen(JournalEditorState::Options options = {},
                                               std::function<bool(std::string_view)> may = {}) {
        auto ctx = company.context();
        if (may) ctx.hasPermission = may;
        auto s = std::make_unique<JournalEntryScreen>(&company.db(), ctx, std::move(options));
        s->resize(1200, 800);
        s->show();
        QApplication::setActiveWindow(s.get());
        return s;
    }

    // Only id and code are filled in, which is all the tests hand to the state.
    Account account(const std::string& code) {
        Account a;
        a.id = company.id(code);
        a.code = code;
        return a;
    }

    CompanyFile company;
};

TEST_F(EditorWidget, AFiveLineJournalIsTypedBalancedAndSavedFromTheKeyboardAlone) {
    auto s = screen();
    struct Line {
        const char* code;
        const char* debit;
        const char* credit;
        const char* note;
    };
    // Debits 1000 + 500 and credits 1200 + 180 + 120 both come to 1500, so the journal balances
    // once the last line is in.
    const Line lines[] = {
        {"1311", "1000", "", "نقدية"}, {"1321", "500", "", "مصرف"},      {"411", "", "1200", "مبيعات"},
        {"224", "", "180", "ضريبة"},   {"44", "", "120", "إيراد آخر"},
    };
    // The first field of the form, then Enter through the header to the first line's account.
    s->referenceField()->setFocus();
    // Focus may arrive through the event loop, hence a retried comparison.
    QTRY_COMPARE(focused(*s), static_cast<QWidget*>(s->referenceField()));
    typeText(s->referenceField(), "REF-9");
    QTest::keyClick(focused(*s), Qt::Key_Return);
    QTest::keyClick(focused(*s), Qt::Key_Return);
    QTest::keyClick(focused(*s), Qt::Key_Return);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Line& l = lines[i];
        QTRY_COMPARE(focused(*s), static_cast<QWidget*>(s->accountCell(i)));
        const QString code = QString::fromUtf8(l.code);
        // The first digit is typed on the cell and opens the picker, the rest goes into its
        // search: for "1311", "1" and then "311". The answer is prepared first because typing that
        // digit returns only after the picker is done.
        answerAccountPicker(code.mid(1));
        typeText(focused(*s), code.left(1));
        // Picking an account moves the focus on to the debit of the same line without another key.
        QTRY_COMPARE(focused(*s), static_cast<QWidget*>(s->debitField(i)));
        EXPECT_TRUE(s->accountCell(i)->text().startsWith(code + QStringLiteral(" - ")));
        // The side a line does not use is an empty text: nothing is typed and Enter just passes
        // the field.
        typeText(focused(*s), QString::fromUtf8(l.debit));
        QTest::keyClick(focused(*s), Qt::Key_Return);
        ASSERT_EQ(focused(*s), static_cast<QWidget*>(s->creditField(i)));
        typeText(focused(*s), QString::fromUtf8(l.credit));
        QTest::keyClick(focused(*s), Qt::Key_Return);
        ASSERT_EQ(focused(*s), static_cast<QWidget*>(s->noteField(i)));
        typeText(focused(*s), QString::fromUtf8(l.note));
        QTest::keyClick(focused(*s), Qt::Key_Return);
    }
    EXPECT_TRUE(s->statusLabel()->text().endsWith(QStringLiteral("موازن")));
    // The word for unbalanced ends in the word for balanced, so the check above would accept both;
    // this one rules out the negated form.
    EXPECT_FALSE(s->statusLabel()->text().contains(QStringLiteral("غير")));
    EXPECT_TRUE(s->printButton()->isEnabled());

    // Back through the form with Shift+Tab to the Save button, then Space.
    for (int i = 0; i < 80 && focused(*s) != s->saveButton(); ++i) QTest::keyClick(focused(*s), Qt::Key_Backtab);
    // The loop above gives up after 80 steps, so a Save button out of reach fails here instead of
    // looping forever.
    ASSERT_EQ(focused(*s), static_cast<QWidget*>(s->saveButton()));
    QTest::keyClick(s->saveButton(), Qt::Key_Space);
    // An end to saving() is not enough: the first debit must be empty too, which shows that the
    // form was cleared after the save. The check for lines comes before front(), which needs one.
    QTRY_VERIFY_WITH_TIMEOUT(!s->state().saving() && !s->state().voucher().lines.empty() &&
                                 s->state().lineFields().front().debit.empty(),
                             60000);
    auto* area = MessageArea::of(s.get());
    ASSERT_NE(area->current(), nullptr);

    JournalService journals(&company.db(), company.context());
    // The first journal of a fresh company file gets number 1.
    auto id = journals.findJournalIdByNumber("manual", "1");
    ASSERT_TRUE(id);
    auto listed = journals.listJournals("", "REF-9", "", 50, 0);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(toIntOrZero(listed[0]["id"]), *id);
    auto saved = journals.loadJournalVoucher(*id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->ref_no, std::optional<std::string>("REF-9"));
    ASSERT_EQ(saved->lines.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(saved->lines[i].account_code, lines[i].code);
        // The unused side was typed as an empty text, which reads as 0 here and must be stored as
        // 0.
        EXPECT_DOUBLE_EQ(saved->lines[i].debit, toDoubleOrZero(std::string(lines[i].debit)));
        EXPECT_DOUBLE_EQ(saved->lines[i].credit, toDoubleOrZero(std::string(lines[i].credit)));
        EXPECT_EQ(saved->lines[i].description, lines[i].note);
    }
    // Ready for the next journal, from the keyboard again.
    EXPECT_EQ(s->state().lineCount(), 5u);
    // The cleared form puts the focus on the first account, so the next journal can be typed
    // without the mouse.
    QTRY_COMPARE(focused(*s), static_cast<QWidget*>(s->accountCell(0)));

    // The journal book finds it by its number.
    JournalBookScreen book(&company.db(), company.context(), {});
    QTest::keyClicks(book.searchField(), QString::fromStdString(saved->doc_no));
    // The search text must have reached the state, the first read be over and one card be drawn,
    // all at the same moment; front() below relies on an entry being there.
    QTRY_VERIFY_WITH_TIMEOUT(book.state().searchText() == saved->doc_no && !book.state().firstLoading() &&
                                 book.cardCount() == 1,
                             5000);
    EXPECT_EQ(toIntOrZero(book.state().entries().front().first["id"]), *id);
}

TEST_F(EditorWidget, LeavingAChangedJournalAsksFirstAndKeepsItWhenDeclined) {
    JournalVoucher v = initJournalVoucher();
    JournalVoucherLine d, c;
    d.account_id = company.id("1311");
    d.debit = 75;
    c.account_id = company.id("411");
    c.credit = 75;
    v.lines = {d, c};
    // Stored through the service first and then opened by its id, so the screen starts from a
    // saved journal with nothing changed.
    auto id = JournalService(&company.db(), company.context()).saveJournalVoucher(v, std::nullopt);
    auto s = screen({.sourceType = "manual", .journalId = id});
    EXPECT_FALSE(s->hasUnsavedChanges());
    EXPECT_TRUE(s->confirmLeave());  // nothing changed: no question

    typeText(s->noteHeaderField(), "ملاحظة جديدة");
    EXPECT_TRUE(s->hasUnsavedChanges());
    // The click below returns only once the dialog is closed, so asked can be read straight after
    // it.
    auto declined = answerConfirm(false);
    auto* fresh = s->findChild<QToolButton*>(QStringLiteral("journal-new"));
    ASSERT_NE(fresh, nullptr);
    fresh->click();
    ASSERT_TRUE(declined->asked);
    EXPECT_TRUE(declined->message.contains(QStringLiteral("في القيد تعديلٌ لم يُحفظ — أتتركه؟")));
    EXPECT_EQ(declined->okLabel, QStringLiteral("اتركه"));
    // Declining keeps both the open journal and the text typed into it.
    EXPECT_EQ(s->state().voucher().id, id);
    EXPECT_EQ(s->noteHeaderField()->text(), QStringLiteral("ملاحظة جديدة"));

    // Closing the tab asks the same question.
    auto closing = answerConfirm(true);
    // The note is still unsaved after the declined attempt, so the question comes up again;
    // accepting it lets the screen go.
    EXPECT_TRUE(s->confirmLeave());
    EXPECT_TRUE(closing->asked);
}

// In the page of a 1280 × 720 window, in the program's own font and look (the shell's top bar, menu, tabs and
// status line take 160 of its height), the five lines of a new journal and their totals row show without
// scrolling.
TEST_F(EditorWidget, TheTotalsRowIsInSightInA1280By720Window) {
    // The program's font (its Arabic face sets the line height) and look.
    const QFont before = QApplication::font();
    QFont font = before;
    font.setFamilies({"SF Arabic", "Geeza Pro", "Segoe UI", "Tahoma", "Noto Sans Arabic", "Arial"});
    QApplication::setFont(font);
    const testing::RestoreThemeOnExit theme;  // the look the next test expects
    applyTheme(false);
    auto s = screen();
    // Leaves 1264 × 560 for the page.
    s->resize(1264, 720 - 160);
    // Lets the layout settle before positions are read.
    QApplication::processEvents();
    auto* total = s->findChild<QLabel*>(QStringLiteral("journal-lines-total-debit"));
    ASSERT_NE(total, nullptr);
    ASSERT_TRUE(total->isVisible());
    auto* scroll = qobject_cast<QScrollArea*>(s->findChild<QScrollArea*>());
    ASSERT_NE(scroll, nullptr);
    // The label's rectangle in the viewport's coordinates. contains() wants all of it inside, so a
    // row cut off at the bottom edge fails as well.
    const QRect inView = QRect(total->mapTo(scroll->viewport(), QPoint(0, 0)), total->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
        << "totals at y " << inView.top() << ".." << inView.bottom() << ", view height " << scroll->viewport()->height();
    // The screen goes first, so the resets below do not restyle it.
    s.reset();
    qApp->setStyleSheet(QString());
    QApplication::setFont(before);
}

TEST_F(EditorWidget, TheStatusStripFollowsTheAmountsWithoutRebuildingTheLines) {
    auto s = screen();
    s->state().setLineAccount(0, account("1311"));
    s->state().setLineAccount(1, account("411"));
    // The accounts were set in the state behind the widgets' back; refresh() brings the widgets
    // into line.
    s->refresh();
    auto* debit = s->debitField(0);
    EXPECT_FALSE(s->printButton()->isEnabled());
    typeText(debit, "100");
    typeText(s->creditField(1), "60");
    EXPECT_EQ(s->debitField(0), debit);  // the same widget: the grid was not rebuilt
    EXPECT_TRUE(s->statusLabel()->text().contains(QStringLiteral("غير موازن")));
    // 100 debit less 60 credit leaves 40.00, to be completed on the credit side.
    EXPECT_EQ(s->differenceLabel()->text(), QStringLiteral("الفرق (يُكمَّل دائناً): 40.00"));
    // Printing depends on there being amounts, not on a balance: it was off while the journal was
    // empty and is on now although 40.00 is open.
    EXPECT_TRUE(s->printButton()->isEnabled());
    // Typing on the other side of the same line clears the first.
    typeText(s->creditField(0), "5");
    EXPECT_EQ(s->debitField(0)->text(), QString());
    // With the debit of 100 cleared, the credits are 5 + 60 = 65 against nothing, so the open side
    // changes to debit.
    EXPECT_EQ(s->differenceLabel()->text(), QStringLiteral("الفرق (يُكمَّل مديناً): 65.00"));
}

// The colour a label is drawn in: its text from the palette the style sheet gave it, a chip's fill from a pixel
// of its padding.
QColor textColourOf(QLabel* label) { return label->palette().color(label->foregroundRole()); }
// The picture is measured by its own width because it is in device pixels, which can outnumber the
// label's. Row 1 at the middle lies above the text.
QColor fillOf(QLabel* label) {
    const QImage image = label->grab().toImage();
    return image.pixelColor(image.width() / 2, 1);
}

TEST_F(EditorWidget, TheTotalsAndTheStatusChipFollowAThemeSwitchWhileOpen) {
    const testing::RestoreThemeOnExit theme;  // the look the next test expects
    applyTheme(false);
    auto s = screen();
    s->state().setLineAccount(0, account("1311"));
    s->state().setLineAccount(1, account("411"));
    s->refresh();
    typeText(s->debitField(0), "100");
    typeText(s->creditField(1), "60");
    auto* debitTotal = s->findChild<QLabel*>(QStringLiteral("journal-lines-total-debit"));
    auto* creditTotal = s->findChild<QLabel*>(QStringLiteral("journal-lines-total-credit"));
    ASSERT_TRUE(debitTotal && creditTotal);
    struct Look {
        bool dark;
    };
    // Light comes twice, so the way back from dark is checked as well as the way there.
    for (const Look look : {Look{false}, Look{true}, Look{false}}) {
        SCOPED_TRACE(look.dark ? "dark" : "light");
        applyTheme(look.dark);
        QApplication::processEvents();
        EXPECT_EQ(textColourOf(debitTotal), toneColor(Tone::info, look.dark));
        EXPECT_EQ(textColourOf(creditTotal), toneColor(Tone::danger, look.dark));
        EXPECT_EQ(textColourOf(s->differenceLabel()), toneColor(Tone::danger, look.dark));
        EXPECT_EQ(fillOf(s->statusLabel()), toneColor(Tone::danger, look.dark)) << "unbalanced";
    }
    // A balanced journal turns the chip to success, in the theme in force.
    applyTheme(true);
    // Without the selection the new digits would join the 60 already there instead of replacing
    // it.
    s->creditField(1)->selectAll();
    typeText(s->creditField(1), QStringLiteral("100"));
    ASSERT_TRUE(s->differenceLabel()->isHidden());
    EXPECT_EQ(fillOf(s->statusLabel()), toneColor(Tone::success, true));
    // If both themes shared this colour, the check above could not tell which one was in force.
    EXPECT_NE(toneColor(Tone::success, true), toneColor(Tone::success, false)) << "the dark theme has its own colours";
    s.reset();
    applyTheme(false);
    qApp->setStyleSheet(QString());
}

TEST_F(EditorWidget, AnAccountCellStartsAtTheInterfacesReadingStartInBothLanguages) {
    // The program sets the direction on the whole application; a window may also carry its own.
    struct Case {
        const char* name;
        Qt::LayoutDirection program;
        // Empty means that the screen follows the program's direction.
        std::optional<Qt::LayoutDirection> screen;
        bool atLeft;
    };
    const Case cases[] = {
        {"Arabic program", Qt::RightToLeft, std::nullopt, false},
        {"English program", Qt::LeftToRight, std::nullopt, true},
        {"Arabic window in an English program", Qt::LeftToRight, Qt::RightToLeft, false},
        {"English window in an Arabic program", Qt::RightToLeft, Qt::LeftToRight, true},
    };
    const testing::RestoreThemeOnExit theme;  // the look the next test expects
    applyTheme(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setLayoutDirection(c.program);
        auto s = screen();
        // Set after the screen is built and shown, so the cell has to follow a later change too.
        if (c.screen) s->setLayoutDirection(*c.screen);
        QApplication::processEvents();
        QPushButton* cell = s->accountCell(0);
        const QImage image = cell->grab().toImage();
        // Finds the leftmost and rightmost columns with a dark pixel. The starting values are
        // crossed on purpose: a cell with nothing drawn leaves first above last and fails the
        // assertion below.
        int first = image.width(), last = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        ASSERT_LT(first, last);
        // In a cell 200 pixels wide, text at the left must begin before column 25, and text at the
        // right must reach past column 175.
        if (c.atLeft) EXPECT_LT(first, image.width() / 8) << first << ".." << last << " of " << image.width();
        else EXPECT_GT(last, image.width() * 7 / 8) << first << ".." << last << " of " << image.width();
    }
    // The direction is global and would turn the screens of later tests.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    qApp->setStyleSheet(QString());
}

TEST_F(EditorWidget, ASecondPressWhileTheSaveRunsStoresNothingMore) {
    auto s = screen();
    s->state().setLineAccount(0, account("1311"));
    s->state().setLineAccount(1, account("411"));
    s->refresh();
    typeText(s->debitField(0), "40");
    typeText(s->creditField(1), "40");
    s->save();
    // save() returns before the write is done, which leaves a window for a second press.
    EXPECT_TRUE(s->state().saving());
    EXPECT_FALSE(s->saveButton()->isEnabled());
    // Called directly, since the disabled button would swallow a click and the screen's own guard
    // would go untested.
    s->save();
    QTRY_VERIFY_WITH_TIMEOUT(!s->state().saving(), 60000);
    // Gives a second save, had one been queued, time to reach the database before the count.
    QTest::qWait(50);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journals", {}), 1);
    EXPECT_TRUE(s->saveButton()->isEnabled());
}

TEST_F(EditorWidget, CtrlSSavesFromAnyFieldAsTheButtonDoes) {
    auto s = screen();
    s->state().setLineAccount(0, account("1311"));
    s->state().setLineAccount(1, account("411"));
    s->refresh();
    typeText(s->debitField(0), "40");
    typeText(s->creditField(1), "40");
    QTest::keyClick(s->creditField(1), Qt::Key_S, Qt::ControlModifier);
    // If the shortcut did nothing, this wait ends at once and the count of 1 fails.
    QTRY_VERIFY_WITH_TIMEOUT(!s->state().saving(), 60000);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journals", {}), 1);
}

TEST_F(EditorWidget, AViewerCannotTypeAmountsOrPickAccounts) {
    // Grants every right but the one to edit journals.
    auto s = screen({}, [](std::string_view key) { return key != "journals.edit"; });
    EXPECT_FALSE(s->saveButton()->isEnabled());
    EXPECT_FALSE(s->addLineButton()->isEnabled());
    EXPECT_TRUE(s->debitField(0)->isReadOnly());
    EXPECT_TRUE(s->noteField(0)->isReadOnly());
    s->accountCell(0)->setFocus();
    QTest::keyClick(s->accountCell(0), Qt::Key_1);
    // For an editor a digit on the account cell opens the picker, so the wait gives it time to
    // show up before its absence is checked.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(s->state().voucher().lines[0].account_id);
}

TEST_F(EditorWidget, TheScreenSpeaksEnglishWhenAsked) {
    setUiLanguage("en");
    auto s = screen();
    EXPECT_EQ(s->saveButton()->text(), QStringLiteral("Save"));
    // A new journal has no amounts yet: it is not shown as balanced.
    EXPECT_TRUE(s->statusLabel()->text().endsWith(QStringLiteral("No amounts yet"))) << s->statusLabel()->text().toStdString();
    EXPECT_EQ(s->accountCell(0)->text(), QStringLiteral("Please choose"));
    // The sentence is looked up with its number already in it, so the translation has to match the
    // words around 12 and carry the number over.
    EXPECT_EQ(tr("تم حفظ قيد يومية رقم 12"), "Journal entry no. 12 saved");
    EXPECT_EQ(tr("في القيد تعديلٌ لم يُحفظ — أتتركه؟"), "The journal has unsaved changes — leave it?");
}

}  // namespace
}  // namespace tesvar
