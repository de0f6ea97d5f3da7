/*
 * Drives the cash voucher screen the way a user would, by typing, clicking and pressing keys, and
 * checks both what it shows and what lands in the database. Each test builds its own small
 * company, opens a screen on it and waits for the opening loads before touching anything. Saves
 * and discount lookups finish on a worker, so the tests poll for a condition instead of reading
 * the result straight after the click. The interface language is shared by the whole process, so
 * most tests set it before they build their screen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "accounting/screens/cash_voucher_screen.h"
#include "accounting/ledger/account_service.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/numeric_filter.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

const QColor kAccent(0x1E, 0x6F, 0xB8);

// Toasts play their sound through this stand-in: the kit's Qt player, kept in a static, would be destroyed
// after the application object at exit, and a test machine has no sound device anyway.
struct SilentPlayer : FeedbackSoundPlayer {
    void play(FeedbackSound) override {}
};
struct SilentSounds : ::testing::Environment {
    void SetUp() override { setFeedbackSoundPlayer(std::make_unique<SilentPlayer>()); }
};
// Registered while statics are initialised, so the silent player is in place before the first test
// runs. GoogleTest takes ownership of the environment, which is why nothing deletes it; the
// variable exists only to give the call somewhere to run.
[[maybe_unused]] const auto* const silentSounds = ::testing::AddGlobalTestEnvironment(new SilentSounds);

// One customer on account 121001 with two open credit invoices, 300 from January and 500 from
// February. The order inside matters: the partner names the account's code, and the invoices need
// the partner's id. Declare it before the screen in a test, because locals are destroyed in
// reverse and the screen works on this file's database.
struct WidgetCompany {
    CompanyFile file;
    // Invoice ids; the screen's row widgets carry them in their object names, as in
    // voucher-alloc-<id> and voucher-pick-<id>.
    std::int64_t oldest = 0, newest = 0;
    WidgetCompany() {
        file.addStandardChart();
        file.addAccount("121001", "مؤسسة النخيل", "121");
        auto customer = file.addPartner("C1", "customer", "121001");
        oldest = file.addCreditInvoice({.docNo = "S-1", .date = "2025-01-05", .partnerId = customer, .net = 300});
        newest = file.addCreditInvoice({.docNo = "S-2", .date = "2025-02-05", .partnerId = customer, .net = 500});
    }
};

// An absent label gives a visible marker instead of a null dereference, so a renamed widget fails
// the comparison with a readable message.
QString labelText(QWidget& screen, const char* name) {
    auto* label = screen.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

// setText() would emit only textChanged and so would not count as typing. Selecting everything
// first makes the insert replace the present text rather than add to it at the cursor.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    field->insert(text);  // a user edit: textEdited fires
}

// ASSERT_TRUE needs a function returning void, and a failure here leaves only this helper, not the
// calling test.
void waitUntilStarted(CashVoucherScreen& screen) {
    ASSERT_TRUE(testing::waitUntil([&] { return screen.started(); }));
}

// The condition also holds when no save was ever begun, so call this after the action that starts
// one, and look in the database for proof that something was stored.
void waitUntilSaved(CashVoucherScreen& screen) {
    ASSERT_TRUE(testing::waitUntil([&] { return !screen.state().saving(); }));
}

TEST(CashVoucherScreenWidget, TypingRedrawsTheTaxAndTheInvoicePlanAndTheSaveRunsOnAWorker) {
    setUiLanguage("ar");
    WidgetCompany company;
    CashVoucherScreen screen(&company.file.db(), company.file.context(), VoucherKind::receipt, {.userId = 1}, kAccent);
    waitUntilStarted(screen);
    // The choice goes straight into the state, past the widgets, so the test calls refresh()
    // itself before it reads the labels. The dereference relies on the company having added
    // 121001.
    screen.state().chooseCounterAccount(*AccountService(&company.file.db()).findAccountByCode("121001"));
    screen.refresh();
    // The test chooses no cash account; the screen arrives with this one already set.
    EXPECT_EQ(labelText(screen, "voucher-cash-account"), QStringLiteral("1311 - الصندوق"));
    EXPECT_TRUE(labelText(screen, "voucher-next-no").contains(QString::fromStdString(screen.state().nextVoucherNo())));
    // Without a printer the print action is not shown; with one, the form prints as a draft until it is saved.
    ASSERT_TRUE(screen.printButton());
    EXPECT_TRUE(screen.printButton()->isHidden());
    // What the printer callback received, in order: no id for a draft, the journal's id for a
    // saved voucher.
    std::vector<std::pair<std::optional<std::int64_t>, CashVoucherPrintData>> printed;
    screen.setPrinter([&printed](QWidget*, std::optional<std::int64_t> saved, const CashVoucherPrintData& form) {
        printed.emplace_back(saved, form);
    });
    EXPECT_FALSE(screen.printButton()->isHidden());

    typeInto(screen.amountField(), QStringLiteral("460"));
    typeInto(screen.vatRateField(), QStringLiteral("15"));
    // The tax is contained in the amount, not added on top: 460 × 15 / 115 = 60, which leaves 460
    // − 60 = 400.
    EXPECT_EQ(labelText(screen, "voucher-vat-text"), QStringLiteral("منها ضريبة 60.00 · والصافي 400.00"));
    // 460 with 60 of VAT settles 400: 300 from the oldest, 100 from the newer invoice.
    EXPECT_EQ(labelText(screen, QStringLiteral("voucher-alloc-%1").arg(company.oldest).toLatin1()), QStringLiteral("300.00"));
    EXPECT_EQ(labelText(screen, QStringLiteral("voucher-alloc-%1").arg(company.newest).toLatin1()), QStringLiteral("100.00"));

    // With nothing ticked the oldest invoice is settled first. Ticking the newer one sends the
    // whole 400 there, since it fits within its 500, and the older row falls back to a dash.
    auto* pick = screen.findChild<QCheckBox*>(QStringLiteral("voucher-pick-%1").arg(company.newest));
    ASSERT_TRUE(pick);
    pick->click();
    // Handles whatever the click left in the event queue before the labels are read again.
    QApplication::processEvents();
    EXPECT_EQ(labelText(screen, QStringLiteral("voucher-alloc-%1").arg(company.oldest).toLatin1()), QStringLiteral("—"));
    EXPECT_EQ(labelText(screen, QStringLiteral("voucher-alloc-%1").arg(company.newest).toLatin1()), QStringLiteral("400.00"));

    screen.printButton()->click();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_FALSE(printed[0].first);  // not saved: the form, without a number
    EXPECT_TRUE(printed[0].second.docNo.empty());
    EXPECT_DOUBLE_EQ(printed[0].second.amount, 460);

    screen.saveButton()->click();
    waitUntilSaved(screen);
    // Saved: the journal as stored, by its id.
    screen.printButton()->click();
    ASSERT_EQ(printed.size(), 2u);
    // Fatal on purpose, because the next line dereferences the id.
    ASSERT_TRUE(printed[1].first);
    // The comparison inside the SELECT yields 1 or 0, so the stored kind can be checked as a
    // number.
    EXPECT_EQ(queryInt(company.file.db(), "SELECT source_type = 'receipt' FROM journals WHERE id = ?", {*printed[1].first}), 1);
    ASSERT_FALSE(screen.state().saving());
    EXPECT_EQ(queryInt(company.file.db(), "SELECT COUNT(*) FROM journals WHERE source_type = 'receipt'"), 1);
    // The invoice ticked by hand took the full net amount of 400; the 60 of tax is not part of the
    // collection.
    EXPECT_EQ(queryInt(company.file.db(), "SELECT CAST(SUM(amount) AS INTEGER) FROM invoice_collections WHERE invoice_id = ?",
                       {company.newest}),
              400);
    // A successful save empties the form for the next voucher: no amount, a rate of 0 and no
    // counter account.
    EXPECT_EQ(screen.amountField()->text(), QString());
    EXPECT_EQ(screen.vatRateField()->text(), QStringLiteral("0"));
    EXPECT_EQ(labelText(screen, "voucher-counter-account"), QStringLiteral("غير محدّد"));
    EXPECT_FALSE(screen.findChild<QWidget*>(QStringLiteral("voucher-open-invoices"))->isVisible());
}

// The counter account's statement: offered on a receipt once an opener is lent and an account is chosen, and
// opened with that account; an expense voucher never offers it.
TEST(CashVoucherScreenWidget, TheStatementButtonOpensTheCounterAccountsStatement) {
    WidgetCompany company;
    CashVoucherScreen screen(&company.file.db(), company.file.context(), VoucherKind::receipt, {.userId = 1}, kAccent);
    waitUntilStarted(screen);
    ASSERT_TRUE(screen.statementButton());
    std::vector<std::pair<std::int64_t, std::string>> opened;
    screen.setStatementOpener([&opened](QWidget*, std::int64_t id, const std::string& name) { opened.emplace_back(id, name); });
    // isHidden() reads the button's own flag. isVisible() would be false here in any case, because
    // this screen is never shown.
    EXPECT_TRUE(screen.statementButton()->isHidden());  // no counter account yet
    const Account customer = *AccountService(&company.file.db()).findAccountByCode("121001");
    screen.state().chooseCounterAccount(customer);
    screen.refresh();
    ASSERT_FALSE(screen.statementButton()->isHidden());
    screen.statementButton()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (std::pair<std::int64_t, std::string>{*customer.id, "مؤسسة النخيل"}));

    // Same opener and same account as above; only the voucher kind differs, so the kind alone
    // accounts for the hidden button.
    CashVoucherScreen expense(&company.file.db(), company.file.context(), VoucherKind::expense, {.userId = 1}, kAccent);
    waitUntilStarted(expense);
    expense.setStatementOpener([&opened](QWidget*, std::int64_t id, const std::string& name) { opened.emplace_back(id, name); });
    expense.state().chooseCounterAccount(customer);
    expense.refresh();
    EXPECT_TRUE(expense.statementButton()->isHidden());
}

// Save, print and statement are buttons of their own width side by side, not bars across the form with the
// icon in the middle and the text at the far edge.
TEST(CashVoucherScreenWidget, TheActionButtonsKeepTheirOwnWidthInOneRow) {
    setUiLanguage("ar");
    WidgetCompany company;
    CashVoucherScreen screen(&company.file.db(), company.file.context(), VoucherKind::receipt, {.userId = 1}, kAccent);
    waitUntilStarted(screen);
    // The print button stays hidden without a printer, and the statement button without an opener
    // and an account. Empty callbacks are enough to bring both into the row.
    screen.setPrinter([](QWidget*, std::optional<std::int64_t>, const CashVoucherPrintData&) {});
    screen.setStatementOpener([](QWidget*, std::int64_t, const std::string&) {});
    screen.state().chooseCounterAccount(*AccountService(&company.file.db()).findAccountByCode("121001"));
    screen.refresh();
    // Far wider than three buttons need, so a button that stretches with the form would clearly
    // exceed its size hint.
    screen.resize(1300, 800);
    screen.show();
    // Positions and widths are meaningful only once the shown window has been laid out.
    QApplication::processEvents();
    for (QPushButton* b : {screen.saveButton(), screen.printButton(), screen.statementButton()}) {
        ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
        // A few pixels of slack over the preferred width; a stretched bar would be far beyond it.
        EXPECT_LE(b->width(), b->sizeHint().width() + 4) << b->objectName().toStdString();
        EXPECT_EQ(b->y(), screen.saveButton()->y()) << b->objectName().toStdString();
    }
}

TEST(CashVoucherScreenWidget, AnAmountThatIsNoNumberIsRefusedByTheFieldAndCtrlSSaves) {
    setUiLanguage("ar");
    WidgetCompany company;
    CashVoucherScreen screen(&company.file.db(), company.file.context(), VoucherKind::receipt, {.userId = 1}, kAccent);
    screen.show();
    // Keyboard focus goes only to a widget in the active window, and it may arrive through later
    // events, hence the wait for hasFocus() before any key is sent.
    QApplication::setActiveWindow(&screen);
    waitUntilStarted(screen);
    screen.state().chooseCounterAccount(*AccountService(&company.file.db()).findAccountByCode("121001"));
    screen.refresh();
    // The cast gives access to refusalText(). It is unchecked, so it holds only while the amount
    // field really is an AppTextField.
    auto* amount = static_cast<AppTextField*>(screen.amountField());
    amount->setFocus();
    QTRY_VERIFY(amount->hasFocus());
    QTest::keyClicks(amount, "125.5.5");
    // The second point never gets in: the field says why, and the screen holds a real number.
    EXPECT_EQ(amount->text(), QStringLiteral("125.55"));
    EXPECT_EQ(screen.state().amountText, "125.55");
    amount->selectAll();
    QTest::keyClicks(amount, "1.2");
    // Sent last and on its own, so the refusal text is read right after the refused key.
    QTest::keyClicks(amount, ".");
    EXPECT_EQ(amount->refusalText().toStdString(), kNotANumberText);
    EXPECT_EQ(screen.state().amountText, "1.2");

    QTest::keyClick(amount, Qt::Key_S, Qt::ControlModifier);
    // Polls for the stored row first, since waitUntilSaved() alone would also pass if the shortcut
    // had started nothing.
    QTRY_VERIFY_WITH_TIMEOUT(
        queryInt(company.file.db(), "SELECT COUNT(*) FROM journals WHERE source_type = 'receipt'") == 1, 60000);
    waitUntilSaved(screen);
}

TEST(CashVoucherScreenWidget, TheOfferIsLookedUpOnAWorkerAndAppliedWithTheButton) {
    setUiLanguage("ar");
    WidgetCompany company;
    auto term = company.file.db().execute("INSERT INTO payment_terms (name, days) VALUES ('نقدي مبكر', 30)");
    // A 2% discount for paying within 10 days, inside a term of 30 days.
    company.file.db().execute("INSERT INTO payment_term_tiers (term_id, within_days, discount_rate) VALUES (?, 10, 2)", {term});
    company.file.db().execute("UPDATE partners SET payment_term_id = ?", {term});
    // The company's invoices carry fixed dates, so they are moved relative to today to keep the
    // 10-day tier open whenever the test runs. The older one becomes 3 days old, which is the 3 in
    // the offer's text.
    company.file.db().execute("UPDATE invoices SET doc_date = ? WHERE id = ?", {addDaysIso(todayIsoDate(), -3), company.oldest});
    company.file.db().execute("UPDATE invoices SET doc_date = ? WHERE id = ?", {todayIsoDate(), company.newest});
    CashVoucherScreen screen(&company.file.db(), company.file.context(), VoucherKind::receipt, {}, kAccent);
    waitUntilStarted(screen);
    screen.state().chooseCounterAccount(*AccountService(&company.file.db()).findAccountByCode("121001"));
    // 250 is less than the 300 open on S-1, so the offer concerns that invoice alone: 250 × 2% =
    // 5.00.
    typeInto(screen.amountField(), QStringLiteral("250"));
    auto waitFor = [&](const std::function<bool()>& done) { ASSERT_TRUE(testing::waitUntil(done)); };
    waitFor([&] { return !screen.state().offerText().empty(); });
    EXPECT_EQ(labelText(screen, "voucher-discount-offer"),
              QStringLiteral("يحقّ حسمٌ نقديٌّ 5.00 (شريحة 2% للسداد خلال 3 يوماً من \u2068S-1\u2069) — اضغط «احتساب» لاعتماده"));
    screen.findChild<QPushButton*>(QStringLiteral("voucher-apply-discount"))->click();
    waitFor([&] { return screen.discountField()->text() == QStringLiteral("5.00"); });
    EXPECT_EQ(screen.discountField()->text(), QStringLiteral("5.00"));
    // Once applied, the label keeps the tier that was used and drops the invitation to press the
    // button.
    EXPECT_EQ(labelText(screen, "voucher-discount-offer"), QStringLiteral("شريحة 2% للسداد خلال 3 يوماً من \u2068S-1\u2069"));
}

TEST(CashVoucherScreenWidget, ExpenseVoucherShowsNoDiscountAndTheEnglishTexts) {
    setUiLanguage("en");
    WidgetCompany company;
    CashVoucherScreen screen(&company.file.db(), company.file.context(), VoucherKind::expense, {}, kAccent);
    waitUntilStarted(screen);  // the opening loads read the file on a worker: never leave them reading a closed one
    EXPECT_FALSE(screen.discountField());
    EXPECT_FALSE(screen.findChild<QPushButton*>(QStringLiteral("voucher-apply-discount")));
    EXPECT_EQ(labelText(screen, "voucher-journal-words"), QStringLiteral("Entry: Dr expense  to Cr cash box"));
    EXPECT_EQ(labelText(screen, "voucher-counter-account"), QStringLiteral("Not set"));
    EXPECT_TRUE(screen.saveButton()->text().contains(QStringLiteral("Save voucher")));
    screen.findChild<QPushButton*>(QStringLiteral("voucher-company-rate"))->click();
    EXPECT_EQ(screen.vatRateField()->text(), QStringLiteral("15.0"));
    // Puts Arabic back for the tests that follow, because the language outlives this screen and
    // not every test sets it.
    setUiLanguage("ar");
}

TEST(CashVoucherScreenWidget, ARefusedSaveKeepsEverythingTyped) {
    setUiLanguage("ar");
    WidgetCompany company;
    CashVoucherScreen screen(&company.file.db(), company.file.context(), VoucherKind::payment, {}, kAccent);
    waitUntilStarted(screen);
    typeInto(screen.amountField(), QStringLiteral("75"));
    typeInto(screen.descriptionField(), QStringLiteral("أجرة"));
    // Comparing the whole file rather than counting journals also catches a partial write in some
    // other table.
    const std::string before = company.file.dump();
    screen.saveButton()->click();  // no counter account
    EXPECT_EQ(company.file.dump(), before);
    EXPECT_EQ(screen.amountField()->text(), QStringLiteral("75"));
    EXPECT_EQ(screen.descriptionField()->text(), QStringLiteral("أجرة"));
    EXPECT_TRUE(screen.state().hasUnsavedChanges());
}

TEST(CashVoucherScreenWidget, LeavingAChangedVoucherAsksFirst) {
    setUiLanguage("ar");
    WidgetCompany company;
    CashVoucherScreen screen(&company.file.db(), company.file.context(), VoucherKind::receipt, {}, kAccent);
    waitUntilStarted(screen);
    EXPECT_TRUE(screen.confirmLeave());  // nothing typed: no question
    typeInto(screen.amountField(), QStringLiteral("10"));

    struct Answer {
        bool confirm;
        bool leaves;
    };
    // Refusing comes first because it leaves the typed 10 in place, so the second round has a
    // change to ask about again.
    for (const Answer a : {Answer{false, false}, Answer{true, true}}) {
        QString asked;
        // confirmLeave() does not return until its dialog is answered, so the answer has to be
        // queued beforehand; the timer then fires inside the dialog's own event loop.
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            for (auto* l : dialog->findChildren<QLabel*>()) asked += l->text() + QLatin1Char('|');
            if (a.confirm) dialog->okButton()->click();
            else dialog->reject();
        });
        EXPECT_EQ(screen.confirmLeave(), a.leaves);
        EXPECT_TRUE(asked.contains(QStringLiteral("في السند تعديلٌ لم يُحفظ — أتتركه؟"))) << asked.toStdString();
    }
}

// A payment that takes the box below zero asks first, with the box's balance and what it becomes: declined,
// nothing is saved and the voucher stays as typed; accepted, the same voucher is saved once.
TEST(CashVoucherScreenWidget, APaymentThatTakesTheBoxBelowZeroAsksFirst) {
    setUiLanguage("ar");
    WidgetCompany company;
    CashVoucherScreen screen(&company.file.db(), company.file.context(), VoucherKind::payment, {.userId = 1}, kAccent);
    waitUntilStarted(screen);
    screen.state().chooseCounterAccount(*AccountService(&company.file.db()).findAccountByCode("121001"));
    screen.refresh();
    screen.resize(760, 700);
    screen.show();
    typeInto(screen.amountField(), QStringLiteral("100"));
    const auto payments = [&] { return queryInt(company.file.db(), "SELECT COUNT(*) FROM journals WHERE source_type = 'payment'"); };
    // Declining comes first: the 100 stays in the field, and the second round saves that same
    // voucher without retyping.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "accepted" : "declined");
        QString asked;
        bool answered = false;
        // Declared before it is assigned so that the lambda can capture it by reference and
        // schedule itself again.
        std::function<void()> answer;
        answer = [&] {
            auto* dialog = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                // The question may come up later than the first tick, so this looks again every 20
                // ms until a dialog is open.
                QTimer::singleShot(20, answer);
                return;
            }
            asked = dialog->messageLabel()->text();
            const QString folder = qEnvironmentVariable("TESVAR_SHOT_DIR");
            // Taken before the answer, because answering closes the dialog.
            if (!folder.isEmpty()) dialog->grab().save(folder + QStringLiteral("/cash_below_zero_question.png"));
            answered = true;
            if (yes) dialog->okButton()->click();
            else dialog->reject();
        };
        QTimer::singleShot(20, answer);
        screen.saveButton()->click();
        // Both conditions are needed: saving() alone could be false before the question has been
        // put.
        ASSERT_TRUE(testing::waitUntil([&] { return answered && !screen.state().saving(); }));
        EXPECT_TRUE(asked.contains(QStringLiteral("لا يكفي: يصير بعد الصرف"))) << asked.toStdString();
        // Only credit invoices were entered, so the box starts empty and paying out 100 takes it
        // to 0 − 100 = −100.00.
        EXPECT_TRUE(asked.contains(QStringLiteral("-100.00"))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("أتابع الصرف؟"))) << asked.toStdString();
        EXPECT_EQ(payments(), yes ? 1 : 0);
        EXPECT_EQ(screen.amountField()->text(), yes ? QString() : QStringLiteral("100")) << "declined, kept as typed";
    }
}

// With TESVAR_SHOT_DIR set, draws a filled receipt in Arabic into that folder.
TEST(CashVoucherScreenWidget, PictureOfAFilledReceipt) {
    const QString folder = qEnvironmentVariable("TESVAR_SHOT_DIR");
    // Skips before the language, layout direction or font of the application is touched.
    if (folder.isEmpty()) GTEST_SKIP() << "TESVAR_SHOT_DIR not set";
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setPointSize(10);
    QApplication::setFont(font);
    WidgetCompany company;
    company.file.db().execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'الإدارة العامة')");
    CashVoucherScreen screen(&company.file.db(), company.file.context(), VoucherKind::receipt, {}, kAccent);
    waitUntilStarted(screen);
    screen.state().chooseCounterAccount(*AccountService(&company.file.db()).findAccountByCode("121001"));
    screen.refresh();
    typeInto(screen.amountField(), QStringLiteral("460"));
    typeInto(screen.vatRateField(), QStringLiteral("15"));
    typeInto(screen.descriptionField(), QStringLiteral("دفعة من حساب فواتير يناير"));
    screen.resize(760, 900);
    screen.show();
    // Let the offer lookup come back and the rebuilt panel show its rows.
    ASSERT_TRUE(testing::waitUntil([&] { return screen.state().openInvoices().size() == 2u; }));
    EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("voucher-open-invoices"))->isVisible());
    // save() does not create folders, so the target must exist first.
    QDir().mkpath(folder);
    EXPECT_TRUE(screen.grab().save(folder + QStringLiteral("/cash_voucher_receipt_ar.png")));
    screen.hide();
    // The layout direction belongs to the whole application, so it is turned back for later tests.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
}  // namespace tesvar
