// The transactions screen as a widget on a real company file: what it lists and totals, and the row
// actions the rights and each payment's state allow.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>

#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "core/net/http_client.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/screens/bnpl_transactions_screen.h"
#include "trade/bnpl/tests/fake_provider.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

// The deleter does nothing because the company fixture owns the gateway. A pointer made here must
// not be used once that fixture is gone.
std::shared_ptr<DataGateway> borrowed(DataGateway& db) { return std::shared_ptr<DataGateway>(&db, [](DataGateway*) {}); }

// Writes the row directly, without the payment service, so a test can set up any state at once.
// The amount is fixed at 100 and the order id at 'o', which is why the worker test below scripts
// the route ending in /payments/o.
void addPayment(testing::CompanyFile& f, const std::string& status, double captured, double refunded, Value invoice = {}) {
    f.db().execute(
        "INSERT INTO bnpl_payments (provider, patient_id, amount, status, captured, refunded, invoice_id, order_id, "
        "buyer_name, created_at) VALUES ('tabby', 0, 100, ?, ?, ?, ?, 'o', 'سارة', '2026-12-16T09:30:00')",
        {status, captured, refunded, invoice});
}

// findChildren searches the whole widget tree and matches the type as well as the object name, so
// a button of another class with the same name is not counted.
template <class W>
int countNamed(QWidget& screen, const char* name) {
    return static_cast<int>(screen.findChildren<W*>(QString::fromLatin1(name)).size());
}

// The rows are chosen so that each offers a different action. The captured one still has 100 - 40
// = 60 to refund, the authorised one with invoice 3 can be captured, and the authorised one
// without an invoice can be closed.
TEST(BnplTransactionsScreen, RowsOfferActionsOnlyToUsersWhoMayAct) {
    testing::CompanyFile f;
    addPayment(f, "captured", 100, 40);
    addPayment(f, "authorized", 0, 0, Value(3));
    addPayment(f, "authorized", 0, 0);
    BnplTransactionsScreen acting(BnplScreenViews{borrowed(f.db()), f.context(), [] { return BnplTextMap{}; }, true, 1});
    EXPECT_EQ(acting.payments().size(), 3u);
    EXPECT_EQ(countNamed<QPushButton>(acting, "refund"), 1);
    EXPECT_EQ(countNamed<QPushButton>(acting, "capture"), 1);
    EXPECT_EQ(countNamed<QPushButton>(acting, "close"), 1);
    EXPECT_EQ(countNamed<QToolButton>(acting, "refresh-status"), 3);
    bool totals = false;
    for (auto* label : acting.findChildren<QLabel*>()) totals |= label->text().contains(QStringLiteral("100.00"));
    EXPECT_TRUE(totals);
    acting.resize(900, 500);
    // Saves a picture just when the environment variable names a file; no check depends on it.
    if (const char* out = std::getenv("TESVAR_SCREENSHOT")) acting.grab().save(QString::fromLocal8Bit(out));

    BnplTransactionsScreen viewing(BnplScreenViews{borrowed(f.db()), f.context(), [] { return BnplTextMap{}; }, false, 1});
    // Counts can't be negative, so a sum of 0 proves that each of the four is 0.
    EXPECT_EQ(countNamed<QPushButton>(viewing, "refund") + countNamed<QPushButton>(viewing, "capture") +
                  countNamed<QPushButton>(viewing, "close") + countNamed<QToolButton>(viewing, "refresh-status"),
              0);
}

TEST(BnplTransactionsScreen, EmptyListSaysWhereItStartsAndDemoModeIsShown) {
    testing::CompanyFile f;
    // Built without a settings callback, which the screen must take as demo mode being off.
    BnplTransactionsScreen screen(BnplScreenViews{borrowed(f.db()), f.context(), {}, true, std::nullopt});
    EXPECT_TRUE(screen.payments().empty());
    EXPECT_EQ(countNamed<QLabel>(screen, "demo-banner"), 0);
    BnplTransactionsScreen demo(
        BnplScreenViews{borrowed(f.db()), f.context(), [] { return BnplTextMap{{"bnpl.demo", "1"}}; }, true, std::nullopt});
    EXPECT_EQ(countNamed<QLabel>(demo, "demo-banner"), 1);
}

// Declaration order matters: the screen comes last and so is destroyed first, while the company
// file and the fake provider it uses still exist.
TEST(BnplTransactionsScreen, ARowsStatusIsReadOnAWorkerAndTheListReloads) {
    testing::CompanyFile f;
    testing::FakeProvider fake;
    // The provider answers only once the test lets it: the screen must stay responsive meanwhile.
    fake.script("GET /api/v2/payments/o", {{200, R"({"status":"AUTHORIZED"})"}});
    // Has to be set before the click, or the answer could arrive before the row is checked in its
    // old state.
    fake.hold("GET /api/v2/payments/o");
    addPayment(f, "created", 0, 0);
    setBnplStoredSecrets({{kTabbySecretName, "sk"}});
    BnplScreenViews views{borrowed(f.db()), f.context(), [] { return BnplTextMap{{"tabby.merchant_code", "M1"}}; },
                          true, 1};
    views.liveTransport = std::make_shared<BnplHttpTransport>(std::make_shared<CurlHttpClient>(), fake.origin());
    BnplTransactionsScreen screen(std::move(views));
    auto* refresh = screen.findChild<QToolButton*>(QStringLiteral("refresh-status"));
    ASSERT_TRUE(refresh);
    refresh->click();
    // The click returns while the request waits at the provider.
    ASSERT_TRUE(testing::waitUntil([&] { return fake.count() == 1; }));
    // The request has reached the provider and the row is still unchanged, so the click did not
    // wait for the answer.
    EXPECT_EQ(screen.payments().front().status(), "created");
    fake.release();
    // The answer and the reload finish in the background, so the list may be read only after this.
    testing::settleBackground();
    // Cleared ahead of the ASSERT below, which would leave the test early and hand the secret on
    // to the next one.
    setBnplStoredSecrets({});
    ASSERT_EQ(screen.payments().size(), 1u);
    EXPECT_EQ(screen.payments().front().status(), "authorized");
    EXPECT_EQ(countNamed<QPushButton>(screen, "close"), 1);
}

}  // namespace
}  // namespace tesvar
