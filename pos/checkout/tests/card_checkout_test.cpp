#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/checkout/card_charges.h"
#include "pos/checkout/cashier_checkout.h"
#include "pos/checkout/tests/fake_card_terminal.h"
#include "printing/data/document_print_data.h"
#include "trade/documents/document_service.h"
#include "trade/documents/tests/trade_fixture.h"

extern char** environ;

namespace tesvar {
namespace {

using namespace tesvar::testing;
using Scenario = FakeCardTerminal::Scenario;

// A company file whose card terminal is the fake one on 127.0.0.1 (1-second answer limit), a cashier's
// state over it and the pay key.
struct CardRegister {
    std::unique_ptr<FakeCardTerminal> terminal;
    std::unique_ptr<TradeBook> book;
    std::int64_t item = 0;
    std::unique_ptr<CashierScreenState> state;
    std::unique_ptr<CashierCheckout> checkout;
    std::vector<CashierPayResult> late;

    explicit CardRegister(Scenario scenario, TradeSettings more = {}) {
        terminal = std::make_unique<FakeCardTerminal>(scenario);
        TradeSettings settings{{"sales.allow_oversell", "1"},
                               {"terminal.enabled", "1"},
                               {"terminal.host", "127.0.0.1"},
                               {"terminal.port", std::to_string(terminal->port())},
                               {"terminal.timeout_sec", "1"}};
        for (auto& [k, v] : more) settings[k] = v;
        book = std::make_unique<TradeBook>(settings);
        item = book->addItem("A");
        CashierSetup s;
        s.gateway = &book->db();
        s.context = book->context();
        s.terminal = "T1";
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        state = std::make_unique<CashierScreenState>(std::move(s));
        state->setSaleWarehouse(1);
        checkout = std::make_unique<CashierCheckout>(*state);
        checkout->setLateResult([this](const CashierPayResult& r) { late.push_back(r); });
    }
    void addLine(double qty, double price) {
        DocumentLine l = itemLine(item, qty, price, 15);
        l.item_name = "صنف";
        state->addLine(l);
    }
    // The pay key; when the terminal is charged, waits on its answer.
    CashierPayResult pay(const std::string& method, const std::vector<DocumentPayment>& split = {}) {
        const std::size_t before = late.size();
        auto first = checkout->pay(method, split);
        EXPECT_TRUE(first);
        if (!first) return {};
        if (!first->waitingForTerminal) return *first;
        EXPECT_TRUE(state->paying());
        EXPECT_TRUE(QTest::qWaitFor([&] { return late.size() > before; }, 60000));
        EXPECT_FALSE(state->paying());
        return late.size() > before ? late.back() : CashierPayResult{};
    }
    std::int64_t sales() { return book->count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"); }
    std::vector<std::string> states() {
        std::vector<std::string> out;
        for (const Row& r : book->rows("SELECT state FROM pos_card_charges ORDER BY id")) out.push_back(r.text("state"));
        return out;
    }
};

TEST(CardCheckout, AnApprovedCardSaleKeepsTheApprovalWithItsInvoice) {
    CardRegister r(Scenario::approved);
    r.addLine(1, 30);  // 34.50 with VAT
    const std::string token = r.state->cartToken();
    const CashierPayResult paid = r.pay("card");
    ASSERT_TRUE(paid.saved) << paid.error.value_or("");
    EXPECT_EQ(paid.success, "تم إتمام البيع رقم " + paid.docNo + " — بطاقة");
    ASSERT_EQ(r.terminal->requests().size(), 1u);
    EXPECT_EQ(r.terminal->requests()[0], R"({"type":"SALE","amount":3450,"currency":"SAR"})");
    // A single-method card sale has no payment rows, yet its approval is kept for the receipt.
    EXPECT_EQ(r.book->count("SELECT COUNT(*) FROM invoice_payments"), 0);
    const auto charge = CardChargeStore(r.book->db()).chargeOfInvoice(paid.invoiceId);
    ASSERT_TRUE(charge);
    EXPECT_EQ(charge->cartToken, token);
    EXPECT_EQ(charge->amount, 3450);
    EXPECT_EQ(charge->authCode, "A1");
    EXPECT_EQ(charge->rrn, "R1");
    EXPECT_EQ(charge->maskedPan, "****1234");
    EXPECT_EQ(charge->terminal, "T1");
    EXPECT_FALSE(charge->answeredAt.empty());
    // The receipt's data carries the approval.
    PrintContext print;
    print.gateway = &r.book->db();
    print.ledger = r.book->context().ledger;
    const auto receipt = loadDocumentPrintData(print, paid.invoiceId);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->cardAuthCode, "A1");
    EXPECT_EQ(receipt->cardRrn, "R1");
    EXPECT_EQ(receipt->cardMaskedPan, "****1234");
    EXPECT_FALSE(r.state->hasLines());
    EXPECT_FALSE(r.state->cardCharge());
    EXPECT_NE(r.state->cartToken(), token);
}

TEST(CardCheckout, ADeclinedOrUnreachableTerminalSavesNothingAndKeepsTheCart) {
    struct Case {
        Scenario scenario;
        std::string shown;
        std::vector<std::string> states;
    };
    for (const Case& c : std::vector<Case>{
             {Scenario::declined51, "رُفضت البطاقة: رصيد غير كافٍ (51)", {"declined"}},
             {Scenario::garbage, "رُفضت البطاقة: ردٌّ غير مفهوم من الجهاز (PARSE)", {"declined"}}}) {
        CardRegister r(c.scenario);
        r.addLine(2, 10);
        const CashierPayResult paid = r.pay("card");
        EXPECT_FALSE(paid.saved);
        EXPECT_EQ(paid.error.value_or(""), c.shown);
        EXPECT_EQ(paid.question, CardQuestion::none);
        EXPECT_EQ(r.sales(), 0);
        EXPECT_EQ(r.state->lines().size(), 1u);
        EXPECT_FALSE(r.state->cardCharge());
        EXPECT_EQ(r.states(), c.states);
    }
    // Nothing listening: nothing reached a terminal, so nothing is left to ask about.
    CardRegister closed(Scenario::approved, {{"terminal.port", std::to_string(FakeCardTerminal::closedPort())}});
    closed.addLine(1, 10);
    const CashierPayResult refused = closed.pay("card");
    EXPECT_NE(refused.error.value_or("").find("تعذّر الاتصال بجهاز الدفع على 127.0.0.1:"), std::string::npos);
    EXPECT_EQ(closed.states(), std::vector<std::string>{"declined"});
    EXPECT_FALSE(closed.state->cardCharge());
    // No address: refused before any row is written.
    CardRegister bare(Scenario::approved, {{"terminal.host", ""}});
    bare.addLine(1, 10);
    EXPECT_EQ(bare.pay("card").error.value_or(""), kTerminalWithoutAddressToast);
    EXPECT_TRUE(bare.states().empty());
    EXPECT_EQ(bare.terminal->connections(), 0);
}

TEST(CardCheckout, ARetryAfterAFailedSavePaysWithTheSameApproval) {
    CardRegister r(Scenario::approved);
    r.addLine(1, 100);
    r.book->db().execute("CREATE TEMP TRIGGER refuse_commit BEFORE INSERT ON pos_cart_commits BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const CashierPayResult failed = r.pay("card");
    EXPECT_FALSE(failed.saved);
    EXPECT_TRUE(failed.error);
    EXPECT_EQ(r.sales(), 0);
    ASSERT_TRUE(r.state->cardCharge());
    EXPECT_EQ(r.state->cardCharge()->state, "approved");
    EXPECT_EQ(r.states(), std::vector<std::string>{"approved"});
    // The same cart again: nothing is sent, the approval pays it.
    r.book->db().execute("DROP TRIGGER temp.refuse_commit");
    const CashierPayResult paid = r.pay("card");
    ASSERT_TRUE(paid.saved) << paid.error.value_or("");
    EXPECT_EQ(r.terminal->requests().size(), 1u);
    EXPECT_EQ(r.sales(), 1);
    EXPECT_EQ(r.book->count("SELECT COUNT(*) FROM pos_card_charges WHERE invoice_id = ?", {paid.invoiceId}), 1);
}

TEST(CardCheckout, AChargedCartThatChangedAsksBeforeItIsChargedAgain) {
    CardRegister r(Scenario::approved);
    r.addLine(1, 100);
    r.book->db().execute("CREATE TEMP TRIGGER refuse_commit BEFORE INSERT ON pos_cart_commits BEGIN SELECT RAISE(ABORT, 'injected'); END");
    ASSERT_FALSE(r.pay("card").saved);
    r.book->db().execute("DROP TRIGGER temp.refuse_commit");
    r.addLine(1, 10);
    const CashierPayResult asked = r.pay("card");
    EXPECT_FALSE(asked.saved);
    EXPECT_EQ(asked.question, CardQuestion::chargedCartChanged);
    EXPECT_EQ(asked.error.value_or(""), kChargedCartChanged);
    EXPECT_EQ(r.terminal->requests().size(), 1u);
    // The cashier cancelled it on the terminal: the old charge is void, the new amount is charged once.
    ASSERT_TRUE(r.checkout->voidCartCharge());
    const CashierPayResult paid = r.pay("card");
    ASSERT_TRUE(paid.saved) << paid.error.value_or("");
    ASSERT_EQ(r.terminal->requests().size(), 2u);
    EXPECT_EQ(r.terminal->requests()[1], R"({"type":"SALE","amount":12650,"currency":"SAR"})");
    EXPECT_EQ(r.states(), (std::vector<std::string>{"voided", "approved"}));
}

TEST(CardCheckout, AnUnansweredChargeWaitsForTheCashiersWord) {
    for (const bool showedApproval : {true, false}) {
        SCOPED_TRACE(showedApproval);
        CardRegister r(Scenario::silent);
        r.addLine(1, 100);
        const CashierPayResult first = r.pay("card");
        EXPECT_FALSE(first.saved);
        EXPECT_EQ(first.error.value_or(""), kTerminalTimedOut);
        EXPECT_EQ(first.question, CardQuestion::unknownCharge);
        EXPECT_EQ(r.states(), std::vector<std::string>{"unknown"});
        // Pressed again before answering: asked again, nothing sent, nothing saved.
        const CashierPayResult again = r.pay("card");
        EXPECT_EQ(again.question, CardQuestion::unknownCharge);
        EXPECT_EQ(r.terminal->requests().size(), 1u);
        EXPECT_EQ(r.sales(), 0);
        ASSERT_TRUE(r.checkout->answerUnknownCharge(showedApproval, "777123"));
        if (showedApproval) {
            const CashierPayResult paid = r.pay("card");
            ASSERT_TRUE(paid.saved) << paid.error.value_or("");
            EXPECT_EQ(r.terminal->requests().size(), 1u);
            const auto charge = CardChargeStore(r.book->db()).chargeOfInvoice(paid.invoiceId);
            ASSERT_TRUE(charge);
            EXPECT_EQ(charge->authCode, "777123");
        } else {
            EXPECT_FALSE(r.state->cardCharge());
            EXPECT_EQ(r.states(), std::vector<std::string>{"declined"});
            // A new charge, with a new reference, goes to the terminal.
            r.terminal->setScenario(Scenario::approved);
            ASSERT_TRUE(r.pay("card").saved);
            EXPECT_EQ(r.terminal->requests().size(), 2u);
            EXPECT_EQ(r.states(), (std::vector<std::string>{"declined", "approved"}));
        }
    }
}

TEST(CardCheckout, AChargeLeftPendingByACrashIsNeverSentAgain) {
    CardRegister r(Scenario::approved);
    r.addLine(1, 100);
    CardChargeStore(r.book->db()).begin(r.state->cartToken(), 11500, "T1");
    const CashierPayResult asked = r.pay("card");
    EXPECT_EQ(asked.question, CardQuestion::unknownCharge);
    EXPECT_EQ(asked.error.value_or(""), kChargeInterrupted);
    EXPECT_EQ(r.terminal->connections(), 0);
    EXPECT_EQ(r.states(), std::vector<std::string>{"unknown"});
    ASSERT_TRUE(r.state->cardCharge());
    EXPECT_EQ(r.state->cardCharge()->state, "unknown");
}

TEST(CardCheckout, ACartSoldBeforeIsReportedWithoutChargingTheCardAgain) {
    CardRegister r(Scenario::approved);
    r.addLine(1, 100);
    // The sale committed by an earlier run that ended before the cart was reset.
    auto plan = planPosSale(r.checkout->gatherCart(), {}, "card");
    DocumentService documents(&r.book->db(), r.state->context());
    LedgerSettings settings;
    const PosSaleOutcome first =
        PosSaleCommitter(r.book->db(), documents, nullptr, settings, std::nullopt).commit(std::get<PosSaleRequest>(plan));
    const CashierPayResult again = r.pay("card");
    ASSERT_TRUE(again.saved) << again.error.value_or("");
    EXPECT_TRUE(again.alreadySaved);
    EXPECT_EQ(again.invoiceId, first.invoiceId);
    EXPECT_EQ(r.terminal->connections(), 0);
    EXPECT_TRUE(r.states().empty());
    EXPECT_EQ(r.sales(), 1);
}

TEST(CardCheckout, ASplitChargesOnlyItsCardRowsAndStampsThem) {
    CardRegister r(Scenario::approved);
    r.addLine(1, 80);  // 92.00 with VAT
    std::vector<DocumentPayment> split{{"cash", 62, std::nullopt, std::nullopt}, {"card", 30, std::nullopt, std::nullopt}};
    const CashierPayResult paid = r.pay("cash", split);
    ASSERT_TRUE(paid.saved) << paid.error.value_or("");
    ASSERT_EQ(r.terminal->requests().size(), 1u);
    EXPECT_EQ(r.terminal->requests()[0], R"({"type":"SALE","amount":3000,"currency":"SAR"})");
    const Rows rows = r.book->rows("SELECT method, reference FROM invoice_payments WHERE invoice_id = ? ORDER BY id",
                                   {paid.invoiceId});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].text("method"), "card");
    EXPECT_EQ(rows[1].text("reference"), "A1 · ****1234");
    EXPECT_TRUE(rows[0].text("reference").empty());
    // A cash sale never reaches the terminal.
    r.addLine(1, 5);
    ASSERT_TRUE(r.pay("cash").saved);
    EXPECT_EQ(r.terminal->connections(), 1);
}

// ---- A restart after the commit ----

LedgerSettings childSettings() { return {{"sales.allow_oversell", "1"}}; }

CashierSetup setupOver(DataGateway& gateway, const std::string& recovery) {
    CashierSetup s;
    s.gateway = &gateway;
    s.context.ledger.settings = std::make_shared<LedgerSettings>(childSettings());
    s.context.ledger.hasPermission = [](std::string_view) { return true; };
    s.terminal = "T1";
    s.rights.may = [](std::string_view) { return true; };
    s.rights.signedIn = true;
    s.recoveryFile = recovery;
    return s;
}

// The child: reopens the cart from its recovery file, commits its sale and is killed before the cart resets.
TEST(CartTokenChild, CommitsTheCartAndWaits) {
    const char* db = std::getenv("TESVAR_TOKEN_CHILD_DB");
    const char* file = std::getenv("TESVAR_TOKEN_CHILD_FILE");
    if (!db || !file) GTEST_SKIP() << "run by CartToken.ARestartAfterTheCommitReportsTheSavedInvoice";
    LocalDatabase gateway(db, {.separateConnection = true});
    gateway.open();
    CashierScreenState state(setupOver(gateway, file));
    ASSERT_TRUE(state.restoreRecoveredCart());
    state.setSaleWarehouse(1);
    CashierCheckout checkout(state);
    auto plan = planPosSale(checkout.gatherCart(), {}, "cash");
    auto& request = std::get<PosSaleRequest>(plan);
    DocumentService documents(&gateway, state.context());
    LedgerSettings settings = childSettings();
    PosSaleCommitter(gateway, documents, nullptr, settings, std::nullopt).commit(request);
    const std::string said = "committed\n";
    (void)!::write(1, said.data(), said.size());
    ::pause();
}

TEST(CartToken, ARestartAfterTheCommitReportsTheSavedInvoice) {
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}}};
    const std::int64_t item = book.addItem("A");
    TempFolder folder;
    const std::string recovery = (folder.path() / "cart.json").string();
    std::string token;
    {
        CashierScreenState before(setupOver(book.db(), recovery));
        before.setSaleWarehouse(1);
        DocumentLine l = itemLine(item, 2, 50, 15);
        before.addLine(l);
        token = before.cartToken();
    }
    int fromChild[2];
    ASSERT_EQ(::pipe(fromChild), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("TESVAR_TOKEN_CHILD_DB=" + book.file().path());
    env.push_back("TESVAR_TOKEN_CHILD_FILE=" + recovery);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string filter = "--gtest_filter=CartTokenChild.CommitsTheCartAndWaits";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fromChild[1]);
    // Wait on the child's word, never on the clock.
    std::string said;
    char buffer[256];
    while (said.find("committed\n") == std::string::npos) {
        const ssize_t n = ::read(fromChild[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0) << said;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    ::close(fromChild[0]);
    ASSERT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
    const std::string docNo = book.rows("SELECT doc_no FROM invoices WHERE kind = 'sale'").front().text("doc_no");

    // The restart: the cart comes back with its token, and paying it saves nothing more.
    CashierScreenState after(setupOver(book.db(), recovery));
    ASSERT_TRUE(after.restoreRecoveredCart());
    after.setSaleWarehouse(1);
    EXPECT_EQ(after.cartToken(), token);
    CashierCheckout checkout(after);
    const auto paid = checkout.pay("cash");
    ASSERT_TRUE(paid && paid->saved) << (paid ? paid->error.value_or("") : "");
    EXPECT_TRUE(paid->alreadySaved);
    EXPECT_EQ(paid->docNo, docNo);
    EXPECT_EQ(paid->success, std::string(kCartAlreadySold) + docNo);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM pos_cart_commits WHERE cart_token = ?", {token}), 1);
    EXPECT_FALSE(after.hasLines());
    EXPECT_NE(after.cartToken(), token);
    EXPECT_FALSE(std::filesystem::exists(recovery));
}

}  // namespace
}  // namespace tesvar
