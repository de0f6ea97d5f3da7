/*
 * Drives the real grouped voucher screen through its fields, buttons and keys, and checks both the
 * widgets and the stored journals. Start-up reads and saves run on a worker and deliver their
 * results through the event loop, so the tests wait for a condition on the screen's state before
 * they go on. Tests that save or print first wait for the cash account and the next voucher
 * number. The account of a line is set on the state directly, while amounts and rates go through
 * the input fields.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "accounting/ledger/account_service.h"
#include "accounting/screens/grouped_voucher_screen.h"
#include "accounting/tests/company_fixture.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

bool groupedVoucherWaitFor(const std::function<bool()>& done) { return testing::waitUntil(done); }

class GroupedVoucherScreenTest : public ::testing::Test {
protected:
    GroupedVoucherScreenTest() {
        // Toasts play no sound here: the sound device is not part of what is tested.
        setFeedbackSoundOn(false);
        company.addStandardChart();
        company.addAccount("1211", "العميل أ", "121");
        company.addPartner("C1", "customer", "1211");
    }
    // Start-up reads still running on a worker finish before the company file goes away.
    ~GroupedVoucherScreenTest() override { WorkerPool::shared().waitIdle(); }
    Account account(const std::string& code) { return *AccountService(&company.db(), company.context()).findAccountByCode(code); }
    CompanyFile company;
};

TEST_F(GroupedVoucherScreenTest, TypingRefreshesTheTotalsAndSaveWritesOneJournal) {
    GroupedVoucherScreen screen(&company.db(), company.context(), true, std::nullopt);
    ASSERT_TRUE(groupedVoucherWaitFor([&] { return screen.state().cashAccount().has_value() && !screen.state().nextVoucherNumber().empty(); }));
    screen.state().setLineAccount(0, account("1211"));
    QLineEdit* amount = screen.amountField(0);
    ASSERT_TRUE(amount);
    amount->setFocus();
    // The amount includes its tax: 115 at 15 % is 100 net plus 15.00 tax, as the totals label
    // shows.
    amount->insert(QStringLiteral("115"));
    screen.rateField(0)->insert(QStringLiteral("15"));
    // The grid is not redrawn while typing: the same input keeps the focus.
    EXPECT_EQ(screen.amountField(0), amount);
    EXPECT_TRUE(screen.totalsLabel()->text().contains(QStringLiteral("المجموع: 115.00")));
    EXPECT_TRUE(screen.totalsLabel()->text().contains(QStringLiteral("منها ضريبة: 15.00")));
    screen.saveButton()->click();
    ASSERT_TRUE(groupedVoucherWaitFor([&] { return !screen.state().saving() && queryInt(company.db(), "SELECT COUNT(*) FROM journals") == 1; }));
    // The next number is waited for separately, since the journal can be stored before the screen
    // has refreshed its number.
    ASSERT_TRUE(groupedVoucherWaitFor([&] { return screen.state().nextVoucherNumber() == "2"; }));
    // One entered line with tax becomes three journal lines.
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journal_lines"), 3);
    EXPECT_TRUE(screen.saveButton()->isEnabled());
    // After a save the form starts again with five lines and empty fields.
    EXPECT_EQ(screen.state().lines().size(), 5u);
    EXPECT_TRUE(screen.amountField(0)->text().isEmpty());
}

TEST_F(GroupedVoucherScreenTest, CtrlSSavesFromAFieldAsTheButtonDoesAndASecondPressWhileSavingStoresNothingMore) {
    GroupedVoucherScreen screen(&company.db(), company.context(), true, std::nullopt);
    screen.resize(1280, 720);
    screen.show();
    // Qt matches a keyboard shortcut only in the active window, so the screen is shown and
    // activated before any key is sent.
    QApplication::setActiveWindow(&screen);
    ASSERT_TRUE(groupedVoucherWaitFor([&] { return screen.state().cashAccount().has_value() && !screen.state().nextVoucherNumber().empty(); }));
    screen.state().setLineAccount(0, account("1211"));
    QLineEdit* amount = screen.amountField(0);
    ASSERT_TRUE(amount);
    amount->setFocus();
    amount->insert(QStringLiteral("200"));
    QTest::keyClick(amount, Qt::Key_S, Qt::ControlModifier);
    // The save runs on a worker; the key pressed again meanwhile finds the save closed.
    // (its result is delivered through the event loop, which has not run yet).
    ASSERT_TRUE(screen.state().saving());
    EXPECT_FALSE(screen.saveButton()->isEnabled());
    QTest::keyClick(&screen, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(groupedVoucherWaitFor([&] { return !screen.state().saving() && screen.state().nextVoucherNumber() == "2"; }));
    // Lets a second save, had one been started, finish before the journals are counted; otherwise
    // a count of 1 could simply be too early.
    testing::settleBackground();
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journals"), 1);
    EXPECT_TRUE(screen.amountField(0)->text().isEmpty()) << "a fresh form after the save";
}

TEST_F(GroupedVoucherScreenTest, LeavingAChangedVoucherAsksFirst) {
    GroupedVoucherScreen screen(&company.db(), company.context(), false, std::nullopt);
    EXPECT_TRUE(screen.confirmLeave()) << "an untouched form is left without a question";
    screen.state().setLineAccount(0, account("1211"));
    QString asked;
    // confirmLeave() blocks in the dialog's own event loop, so the answer has to be scheduled
    // before the call. The timer fires inside that loop, collects the label texts and rejects the
    // dialog, which makes confirmLeave() return false.
    QTimer::singleShot(50, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            for (auto* l : dialog->findChildren<QLabel*>())
                if (!l->text().isEmpty()) asked += l->text();
            dialog->reject();
        }
    });
    EXPECT_FALSE(screen.confirmLeave());
    EXPECT_TRUE(asked.contains(QStringLiteral("في السند تعديلٌ لم يُحفظ — أتتركه؟")));
    EXPECT_TRUE(screen.state().lines()[0].account.has_value()) << "declining keeps the form";
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST_F(GroupedVoucherScreenTest, PrintGivesTheFormBeforeASaveAndTheStoredJournalAfter) {
    GroupedVoucherScreen screen(&company.db(), company.context(), true, std::nullopt);
    ASSERT_TRUE(groupedVoucherWaitFor([&] { return screen.state().cashAccount().has_value() && !screen.state().nextVoucherNumber().empty(); }));
    ASSERT_TRUE(screen.printButton());
    // The print button always exists but stays hidden until setPrinter() supplies something to
    // print with.
    EXPECT_TRUE(screen.printButton()->isHidden());  // no printer: no print action
    std::vector<std::pair<std::optional<std::int64_t>, JournalEntrySheet>> printed;
    screen.setPrinter([&printed](QWidget*, std::optional<std::int64_t> saved, const JournalEntrySheet& form) {
        printed.emplace_back(saved, form);
    });
    EXPECT_FALSE(screen.printButton()->isHidden());
    screen.state().setLineAccount(0, account("1211"));
    screen.amountField(0)->insert(QStringLiteral("33.33"));
    screen.rateField(0)->insert(QStringLiteral("15"));
    screen.printButton()->click();
    ASSERT_EQ(printed.size(), 1u);
    // An empty id tells the printer that nothing is saved yet and that it has to use the form it
    // is handed.
    EXPECT_FALSE(printed[0].first);
    const JournalEntrySheet& form = printed[0].second;
    EXPECT_EQ(form.title, "سند قبض");
    // The next number is already known to the screen at this point, but an unsaved sheet does not
    // claim it.
    EXPECT_TRUE(form.number.empty());  // the sheet shows "—"
    ASSERT_EQ(form.lines.size(), 2u);
    // The sheet shows the full 33.33 on both sides; the 15 % rate adds no third line here, unlike
    // in the stored journal.
    EXPECT_DOUBLE_EQ(form.lines[0].debit, 33.33);
    EXPECT_DOUBLE_EQ(form.lines[1].credit, 33.33);

    screen.saveButton()->click();
    ASSERT_TRUE(groupedVoucherWaitFor([&] { return !screen.state().saving() && screen.state().lastSavedJournalId().has_value(); }));
    screen.printButton()->click();
    ASSERT_EQ(printed.size(), 2u);
    // The save has emptied the form, so the second print relies on the id of the stored journal.
    EXPECT_EQ(printed[1].first, screen.state().lastSavedJournalId());
}

}  // namespace
}  // namespace tesvar
