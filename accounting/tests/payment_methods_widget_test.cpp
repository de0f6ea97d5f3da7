/*
 * Clicks through the payment methods screen and its two dialogs, then checks both the widgets and
 * the rows left in the database. Each test builds its own world, which holds the company file, the
 * user's rights and cleared method labels. The account picker and the transfer question are
 * replaced by callbacks, so the tests answer them directly. A click may rebuild the rows, so a row
 * is looked up again after a change.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <set>

#include "accounting/screens/payment_methods_screen.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "ui/widgets/feedback.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

struct WidgetWorld {
    CompanyFile company;
    // Read when context() is called: the permission check keeps a copy of this set, so a later
    // change does not reach a screen that already has its context.
    std::set<std::string> rights{"settings.edit", "vouchers.edit"};
    WidgetWorld() {
        // Toasts play sounds; the test machine has no audio device to play them on.
        setFeedbackSoundOn(false);
        company.addStandardChart();
        // The labels are not part of this object, so they are cleared here and again on the way
        // out; otherwise a rename in one test could show in the next.
        replacePaymentMethodLabels({});
    }
    ~WidgetWorld() { replacePaymentMethodLabels({}); }
    LedgerContext context() {
        auto c = company.context();
        c.hasPermission = [rights = rights](std::string_view key) { return rights.count(std::string(key)) > 0; };
        return c;
    }
    Account account(const std::string& code, const std::string& name) {
        Account a;
        a.id = company.id(code);
        a.code = code;
        a.name = name;
        return a;
    }
};

// The screen's current row of a method (rows replaced by a rebuild are deleted first).
QWidget* row(QWidget& screen, const char* method) {
    // A widget given to deleteLater stays among the screen's children until that event is handled,
    // and findChild could still return it. A pointer to an earlier row may dangle after this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return screen.findChild<QWidget*>(QString("method-") + method);
}

QPushButton* button(QWidget* parent, const QString& text) {
    // Part of the text is enough and the first hit wins, so pass words that no other button under
    // this parent contains.
    for (auto* b : parent->findChildren<QPushButton*>())
        if (b->text().contains(text)) return b;
    return nullptr;
}

TEST(PaymentMethodsScreenWidget, ShowsTheFiveMethodsAndLinksThroughThePicker) {
    WidgetWorld w;
    // With false as the last argument the rows are there once the constructor returns; the last
    // test leaves it out and has to wait for them.
    PaymentMethodsScreen screen(&w.company.db(), w.context(), 1, false);
    for (const char* m : {"cash", "card", "transfer", "check", "credit"}) ASSERT_NE(row(screen, m), nullptr) << m;
    auto* card = row(screen, "card");
    EXPECT_TRUE(card->findChild<QLabel*>("method-name")->text().contains(QStringLiteral("بطاقة")));
    EXPECT_EQ(card->findChild<QLabel*>("method-account")->text(),
              QStringLiteral("غير مربوط — يُستعمل الحساب الافتراضي من الإعدادات"));
    EXPECT_EQ(card->findChild<QToolButton*>("unlink"), nullptr);

    std::string askedTitle;
    screen.pickAccount = [&](const std::string& title, auto) -> std::optional<Account> {
        askedTitle = title;
        return w.account("1321", "المصرف");
    };
    button(card, QStringLiteral("ربط"))->click();
    EXPECT_EQ(askedTitle, "حساب بطاقة");
    card = row(screen, "card");
    EXPECT_EQ(card->findChild<QLabel*>("method-account")->text(), QStringLiteral("1321 - المصرف"));
    ASSERT_NE(card->findChild<QToolButton*>("unlink"), nullptr);
    EXPECT_NE(button(card, QStringLiteral("تغيير")), nullptr);

    card->findChild<QToolButton*>("unlink")->click();
    EXPECT_EQ(row(screen, "card")->findChild<QToolButton*>("unlink"), nullptr);
    // Unlinking keeps the method's row and only empties its account; front() relies on that row
    // being there.
    EXPECT_TRUE(w.company.db().query("SELECT account_id FROM payment_links WHERE method = 'card'").front()["account_id"].isNull());
}

TEST(PaymentMethodsScreenWidget, TheNameDialogAnswers) {
    WidgetWorld w;
    PaymentMethodsScreenState state(&w.company.db(), w.context(), std::nullopt);
    state.loadPaymentMethods();
    // Only the first method gets a name of its own, so the dialog offers it the way back to the
    // original name, and the second gets no such button.
    ASSERT_TRUE(state.renamePaymentMethod(state.links()[0], std::string("كاش")));
    {
        PaymentMethodNameDialog dialog(state.links()[0]);
        EXPECT_EQ(dialog.nameField()->text(), QStringLiteral("كاش"));
        EXPECT_NE(button(&dialog, QStringLiteral("الاسم الأصلي")), nullptr);
        button(&dialog, QStringLiteral("الاسم الأصلي"))->click();
        // An empty string is an answer, meaning the original name; no value at all means the
        // dialog was cancelled, as in the last block.
        EXPECT_EQ(dialog.answer(), std::string());
    }
    {
        PaymentMethodNameDialog dialog(state.links()[1]);
        EXPECT_EQ(button(&dialog, QStringLiteral("الاسم الأصلي")), nullptr);
        dialog.nameField()->setText(QStringLiteral("مدى"));
        button(&dialog, QStringLiteral("حفظ"))->click();
        EXPECT_EQ(dialog.answer(), std::string("مدى"));
    }
    {
        PaymentMethodNameDialog dialog(state.links()[1]);
        button(&dialog, QStringLiteral("إلغاء"))->click();
        EXPECT_FALSE(dialog.answer());
    }
}

TEST(PaymentMethodsScreenWidget, TheTransferDialogPostsAJournal) {
    WidgetWorld w;
    PaymentMethodsScreen screen(&w.company.db(), w.context(), 1, false);
    AccountTransferDialog dialog(PaymentMethodsScreenState::newTransferForm(),
                                 [&](const std::string& title, auto) -> std::optional<Account> {
                                     return title == "الحساب المُحوَّل منه" ? w.account("1311", "الصندوق")
                                                                           : w.account("1321", "المصرف");
                                 },
                                 {});
    EXPECT_EQ(dialog.fromButton()->text(), QStringLiteral("اختر الحساب"));
    dialog.fromButton()->click();
    dialog.toButton()->click();
    EXPECT_EQ(dialog.toButton()->text(), QStringLiteral("1321 - المصرف"));
    dialog.amountField()->setText(QStringLiteral("250"));
    // The form is copied out of the dialog and handed to the screen by the callback, so transfer()
    // posts what was picked and typed.
    auto form = dialog.form();
    screen.askTransfer = [form] { return form; };
    screen.transfer();
    auto lines = w.company.db().query("SELECT account_id, debit, credit FROM journal_lines ORDER BY line_no");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["account_id"].intValue(), w.company.id("1321"));
    EXPECT_EQ(lines[0]["debit"].realValue(), 250.0);
    EXPECT_EQ(lines[1]["account_id"].intValue(), w.company.id("1311"));
}

TEST(PaymentMethodsScreenWidget, ButtonsFollowTheRightsAndTheFirstLoadRunsOnAWorker) {
    WidgetWorld w;
    w.rights = {"settings.edit"};
    PaymentMethodsScreen screen(&w.company.db(), w.context(), 1);
    EXPECT_TRUE(screen.state().loading());
    EXPECT_EQ(row(screen, "cash"), nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return !screen.state().loading(); }));
    QApplication::processEvents();
    ASSERT_NE(row(screen, "cash"), nullptr);
    // Starts as true so that a missing button fails the test instead of passing as disabled.
    bool transferEnabled = true;
    for (auto* b : screen.findChildren<QToolButton*>())
        if (b->text().contains(QStringLiteral("مناقلة بين الحسابات"))) transferEnabled = b->isEnabled();
    EXPECT_FALSE(transferEnabled);
    EXPECT_TRUE(button(row(screen, "cash"), QStringLiteral("تسمية"))->isEnabled());
}

}  // namespace
}  // namespace tesvar
