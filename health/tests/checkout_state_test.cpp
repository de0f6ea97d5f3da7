// The bill dialog's state on a real company file: the title, warnings and rows by case, the points and the
// amount due, the methods offered, the instalment path against a fake provider on 127.0.0.1 (items that add
// up, a failed save that withdraws the approval, a capture that fails after the bill), and the receipt and
// ticket texts.
#include <gtest/gtest.h>

#include <map>

#include "core/errors/errors.h"
#include "core/files/base64.h"
#include "core/format/numbers.h"
#include "core/net/http_client.h"
#include "database/gateway/data_gateway.h"
#include "health/billing/bill_receipt.h"
#include "health/billing/checkout_state.h"
#include "health/reception/reception_home_state.h"
#include "health/tests/billing_fixture.h"
#include "trade/bnpl/bnpl_payment_service.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/tests/fake_provider.h"
#include "trade/documents/einvoice_handover.h"

namespace tesvar {
namespace {

using testing::BillingClinic;

// Gives the message of the exception the action throws, or an empty string if it throws none, so
// comparing with an expected message also fails when nothing was refused.
std::string checkoutErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The context is taken by value, so the caller's own keeps its settings. The given settings
// replace the whole set and are not merged with it: a test has to list each one it relies on.
HealthContext withSettings(HealthContext c, LedgerSettings settings) {
    c.settings = std::make_shared<LedgerSettings>(std::move(settings));
    return c;
}

// Each case builds its own clinic, because the steps below change the patient, the catalogue and
// the eligibility checks, and a shared one would carry them into the next case.
TEST(Checkout, TitleWarningsAndRowsByCase) {
    struct Case {
        const char* name;
        bool insured, citizen, eligible, authMissing;
        std::string title;
        std::vector<std::string> warnings;
        bool paymentRow;
    };
    // The number is the default of makeCitizen, so changing that default changes this text too.
    const std::string exempt = "حصة المريض معفاة من الضريبة — مواطن (هوية 1012345678)";
    const Case cases[] = {
        {"cash", false, false, false, false, "فاتورة منى — نقدي", {}, true},
        {"insured, no check", true, false, false, false, "فاتورة منى — بوبا", {std::string(kEligibilityWarning)}, true},
        {"insured, eligible", true, false, true, false, "فاتورة منى — بوبا", {}, true},
        {"exempt citizen", true, true, true, false, "فاتورة منى — بوبا", {exempt}, true},
        {"approval missing", true, false, true, true, "فاتورة منى — بوبا", {std::string(kAuthMissingWarning)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BillingClinic clinic;
        if (c.citizen) clinic.makeCitizen();
        const std::int64_t visit = clinic.addVisit(c.insured);
        clinic.addOrder(visit, clinic.consultation);
        // Has no WHERE, so it marks the whole catalogue, which holds just the consultation here.
        // The approval case is also eligible, which leaves the approval warning as the only one.
        if (c.authMissing) clinic.file.db().execute("UPDATE service_catalog SET needs_auth = 1");
        if (c.eligible)
            clinic.file.db().execute("INSERT INTO eligibility_checks (coverage_id, patient_id, visit_id, checked_at, gateway, outcome) "
                                     "VALUES (?, ?, ?, '2025-06-15T10:00:00', 'manual', 'eligible')",
                                     {clinic.coverage, clinic.patient, visit});
        // Created after the orders, flags and checks are in place, since the title, warnings and
        // lines below are derived from them.
        const CheckoutState state(clinic.file.context(), visit);
        EXPECT_EQ(state.title(), c.title);
        std::vector<std::string> texts;
        for (const auto& w : state.warnings()) texts.push_back(w.text);
        EXPECT_EQ(texts, c.warnings);
        EXPECT_EQ(state.paymentRowShown(), c.paymentRow);
        ASSERT_EQ(state.lines().size(), 1u);
    }
    // A fully covered visit: nothing for the patient, neither points nor payment row; saving bills the payer.
    BillingClinic covered({.copayPct = 0});
    const std::int64_t visit = covered.addVisit(true);
    covered.addOrder(visit, covered.consultation);
    CheckoutState state(covered.file.context(), visit);
    // With no co-pay the payer takes all of it: 200 + 15 % = 230.00, and 0.00 is left for the
    // patient. The first total is before VAT, the other two include it.
    EXPECT_EQ(state.totals(), (std::vector<std::string>{"الإجمالي: 200.00", "على الشركة: 230.00 (شامل الضريبة)",
                                                        "على المريض: 0.00 (شامل الضريبة)"}));
    EXPECT_FALSE(state.paymentRowShown());
    EXPECT_FALSE(state.pointsRowShown());
    EXPECT_EQ(state.successText(), "حُفظت الفاتورة وأُنشئت مسودة المطالبة");
    const std::int64_t bill = state.save();
    // No invoice is made for a patient who owes nothing, so its column stays NULL while the
    // payer's invoice and the claim are both linked. Code that joins bills to patient invoices has
    // to expect this.
    EXPECT_EQ(queryInt(covered.file.db(), "SELECT COUNT(*) FROM clinic_bills WHERE id = ? AND patient_invoice_id IS NULL AND "
                                          "payer_invoice_id IS NOT NULL AND claim_id IS NOT NULL", {bill}),
              1);
    // Nothing left: the next checkout does not open.
    EXPECT_EQ(checkoutErrorOf([&] { CheckoutState(covered.file.context(), visit); }), kNothingUnbilled);
}

// A line the payer takes shows its status in the paid mark; a cash line, or one the payer will not take
// without its approval, in the pending one.
TEST(Checkout, ALineIsMarkedCoveredOnlyWhenThePayerTakesIt) {
    const struct {
        const char* name;
        bool insured, authMissing, covered;
    } cases[] = {{"cash", false, false, false}, {"insured", true, false, true}, {"approval missing", true, true, false}};
    // Three clinics, one per case. The approval case is an insured visit like the one before it
    // and differs only in the needs_auth flag, so the change of mark can have no other cause.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BillingClinic clinic;
        const std::int64_t visit = clinic.addVisit(c.insured);
        clinic.addOrder(visit, clinic.consultation);
        if (c.authMissing) clinic.file.db().execute("UPDATE service_catalog SET needs_auth = 1");
        const CheckoutState state(clinic.file.context(), visit);
        ASSERT_EQ(state.lines().size(), 1u);
        // covered and colour are separate fields of a line, so both are checked: one changed
        // without the other would show a mark that contradicts the line's status.
        EXPECT_EQ(state.lines()[0].covered, c.covered);
        EXPECT_EQ(state.lines()[0].colour, c.covered ? "green" : "orange") << "the mark agrees with the colour name";
    }
}

TEST(Checkout, PointsAndTheAmountDue) {
    BillingClinic clinic({.copayPct = 0});
    clinic.file.db().execute("INSERT INTO crm_loyalty (patient_id, points, reason, created_at) VALUES (?, 120, 'invoice', '2025-06-01')",
                             {clinic.patient});
    const std::int64_t a = clinic.addService("A", 100);
    // A cash visit, so the whole 100 is the patient's and with 15 % VAT the due starts at 115.00.
    const std::int64_t visit = clinic.addVisit(false);
    clinic.addOrder(visit, a);
    const LedgerSettings on{{"crm.loyalty", "1"}};
    CheckoutState state(withSettings(clinic.file.context(), on), visit);
    EXPECT_EQ(state.paidNow(), "115.00");
    EXPECT_EQ(state.pointsBalance(), 120);
    EXPECT_TRUE(state.pointsRowShown());
    // A point is worth 0.05, so the balance of 120 shows as 6.00.
    EXPECT_EQ(state.pointsText(), "رصيد النقاط 120 = 6.00");
    // Asking for more than the balance throws and applies nothing, not even the 120 that are
    // there: the due is still 115.00 afterwards.
    EXPECT_EQ(checkoutErrorOf([&] { state.applyPoints("150"); }), "رصيد النقاط 120 فقط");
    EXPECT_EQ(state.paidNow(), "115.00");
    state.applyPoints("100");
    // 100 points × 0.05 = 5.00 before VAT on a net of 100 and a gross of 115: the due falls by 5.75.
    EXPECT_EQ(state.pointsValue(), 5);
    EXPECT_EQ(state.paidNow(), "109.25");
    // Once points are applied, the text changes from the balance to the discount and the new due.
    EXPECT_EQ(state.pointsText(), "خصم 5.00 قبل الضريبة — المستحق 109.25");
    // Choosing instalments is accepted while points are in use; the conflict is reported by
    // bnplRefusal, which has to be asked before a session is opened.
    state.setMethod("bnpl:tabby");
    EXPECT_EQ(state.bnplRefusal("tabby"), std::optional<std::string>(std::string(kPointsWithInstalments)));
    // Empty input is not an error: it takes the points back and restores the full 115.00.
    state.applyPoints("");
    EXPECT_EQ(state.pointsUsed(), 0);
    EXPECT_EQ(state.paidNow(), "115.00");
}

TEST(Checkout, MethodsFollowTheRightAndTheProviders) {
    BillingClinic clinic;
    const std::int64_t visit = clinic.addVisit(false);
    clinic.addOrder(visit, clinic.consultation);
    // Both providers are enabled for both users below, so the difference between their lists comes
    // from the rights alone.
    const LedgerSettings providers{{"tabby.enabled", "1"}, {"tamara.enabled", "1"}};
    // Joins value and label so that one comparison covers the stored code, the visible text and
    // the order of the methods.
    const auto values = [](const CheckoutState& s) {
        std::vector<std::string> out;
        for (const auto& m : s.methods()) out.push_back(m.value + "=" + m.label);
        return out;
    };
    // The billing right by itself offers no instalments, even with the providers switched on.
    const CheckoutState cashier(withSettings(clinic.file.context(std::set<std::string>{"clinic.billing"}), providers), visit);
    EXPECT_EQ(values(cashier), (std::vector<std::string>{"cash=نقداً", "card=شبكة", "transfer=تحويل"}));
    CheckoutState bnpl(withSettings(clinic.file.context(), providers), visit);
    EXPECT_EQ(values(bnpl), (std::vector<std::string>{"cash=نقداً", "card=شبكة", "transfer=تحويل", "bnpl:tabby=تقسيط — تابي",
                                                     "bnpl:tamara=تقسيط — تمارا"}));
    EXPECT_EQ(bnpl.paymentNote(), kUnpaidNote);
    bnpl.setMethod("bnpl:tamara");
    EXPECT_EQ(bnpl.paymentNote(), kBnplNote);
    // An empty choice falls back to cash, so the state is never left without a method here.
    bnpl.setMethod("");
    EXPECT_EQ(bnpl.method(), "cash");
}

// The instalment payment is made by the checkout's state for a provider it knows, none for any other.
TEST(Checkout, AnInstalmentPaymentIsMadeForAKnownProviderOnly) {
    BillingClinic clinic;
    const std::int64_t visit = clinic.addVisit(false);
    clinic.addOrder(visit, clinic.consultation);
    const CheckoutState state(withSettings(clinic.file.context(), {{"tabby.enabled", "1"}}), visit);
    EXPECT_TRUE(state.bnplPaymentService("tabby"));
    // Tamara is not enabled in these settings and still gets a service: what decides is whether
    // the provider is known, while the settings decide whether it is offered as a method.
    EXPECT_TRUE(state.bnplPaymentService("tamara"));
    EXPECT_FALSE(state.bnplPaymentService("other"));
}

// The session reply of the fake provider. Its payment id, pay-1, is the one in the URLs scripted
// for status, capture and close, so they have to change together.
const char* kTabbySession =
    R"({"id":"sess-1","status":"created","payment":{"id":"pay-1"},)"
    R"("configuration":{"available_products":{"installments":[{"web_url":"https://checkout.tabby.ai/x"}]}}})";

// googletest creates a new object of this class for each test, so every test starts with its own
// clinic and its own fake provider. The helpers script the provider's replies first and then run
// the real payment service against them.
class CheckoutInstalments : public ::testing::Test {
protected:
    CheckoutInstalments() { clinic.file.addAccount("1211", "الذمم الأخرى", "121"); }
    // Uses the real HTTP client and Tabby client, with only the origin pointed at the fake, so
    // requests and replies pass through the production code. The service holds a pointer to the
    // clinic's database and must not outlive the fixture.
    BnplPaymentService payments() {
        auto transport = std::make_shared<BnplHttpTransport>(std::make_shared<CurlHttpClient>(), fake.origin());
        auto client = std::make_unique<TabbyClient>(TabbyConfig{{{{"tabby.merchant_code", "M1"}}, {{kTabbySecretName, "sk"}}}},
                                                    false, transport);
        return BnplPaymentService(&clinic.file.db(), std::move(client), clinic.file.context().ledgerContext());
    }
    // An authorised payment of the visit for the state's items and total.
    BnplPayment approved(BnplPaymentService& s, const CheckoutState& state) {
        // Two replies are scripted for the same route: the first carries only a status, the second
        // is the session with its payment id. They have to be in place before createBnplSession
        // runs.
        fake.script("POST /api/v2/checkout", {{200, R"({"status":"created"})"}, {200, kTabbySession}});
        fake.script("GET /api/v2/payments/pay-1", {{200, R"({"status":"AUTHORIZED"})"}});
        // Items, total and visit come from the same state, so the approval matches the bill that
        // state will save.
        const auto p = s.createBnplSession({"منى", "0551234567"}, state.bnplItems(), "qr", clinic.patient, "clinic",
                                           state.patientTotal(), 1, state.billing().visit.id);
        EXPECT_EQ(s.refreshBnplStatus(p.id()), "authorized");
        // Reads the payment again after the refresh, because the object from createBnplSession was
        // made before the authorisation. The result is dereferenced unchecked, so the row has to
        // exist.
        return *loadBnplPayment(clinic.file.db(), p.id());
    }
    std::string status(std::int64_t id) { return loadBnplPayment(clinic.file.db(), id)->status(); }

    BillingClinic clinic;
    testing::FakeProvider fake;
};

// The successful path from start to end: items, approval, bill, capture, then the links and the
// invoice that result.
TEST_F(CheckoutInstalments, ItemsCarryThePatientsVatAndTheBillGoesToTheProvider) {
    const std::int64_t visit = clinic.addVisit(true);
    clinic.addOrder(visit, clinic.consultation);
    // 20 % of 33.33 is 6.666, not a whole number of halalas, so the second item brings rounding
    // into the sum below.
    clinic.addOrder(visit, clinic.addService("LAB", 33.33));
    CheckoutState state(clinic.file.context(), visit);
    const auto items = state.bnplItems();
    ASSERT_EQ(items.size(), 2u);
    double sum = 0;
    for (const auto& i : items) sum += i.amount;
    // The items and the total go to the provider in one request, so a rounding difference between
    // them would show there as items that do not add up.
    EXPECT_NEAR(sum, state.patientTotal(), 0.0001);
    // The patient's 20 % of 200 is 40, plus 6 VAT: the item asks for the patient's share with VAT,
    // not the price of the service.
    EXPECT_EQ(items[0].amount, 46);
    // rfind with position 0 can only match at the start, so this is a test that the reference
    // begins with O.
    EXPECT_EQ(items[0].reference.rfind("O", 0), 0u);
    // nullopt means there is no reason to refuse, so the instalments may go ahead.
    EXPECT_EQ(state.bnplRefusal("tabby"), std::nullopt);

    auto s = payments();
    const BnplPayment payment = approved(s, state);
    // The capture reply has to be ready before saveBnpl, which takes the money in the same call
    // once the bill is saved.
    fake.script("POST /api/v2/payments/pay-1/captures", {{200, "{}"}});
    const auto outcome = state.saveBnpl("tabby", payment, s);
    // The outcome carries a bill id and an error independently. Here there is an id and no error;
    // the failure test below shows an error alone and both together.
    ASSERT_TRUE(outcome.billId);
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(status(payment.id()), "captured");
    DataGateway& db = clinic.file.db();
    // The payment row points at its bill, which is how the instalment is later traced to the
    // visit.
    EXPECT_EQ(queryInt(db, "SELECT bill_id FROM bnpl_payments WHERE id = ?", {payment.id()}), *outcome.billId);
    // The whole share on credit to the provider's account, nothing paid now.
    const Row sale = db.query("SELECT i.payment_method, i.paid_amount, i.partner_id, i.notes FROM invoices i JOIN clinic_bills b ON "
                              "b.patient_invoice_id = i.id WHERE b.id = ?",
                              {*outcome.billId})
                         .front();
    EXPECT_EQ(sale.text("payment_method"), "credit");
    EXPECT_EQ(toDoubleOrZero(sale["paid_amount"]), 0);
    EXPECT_EQ(toIntOrZero(sale["partner_id"]), bnplProviderPartnerId(db, "tabby"));
    // The note names the provider in Arabic, because the invoice's partner is the provider and not
    // the patient.
    EXPECT_NE(sale.text("notes").find("تابي"), std::string::npos);
}

TEST(CheckoutFigures, EachLineRoundsOnceOnItsExactFigure) {
    // 1.5 × 12.45 is 18.675 exactly, 21.50 with 15 % is 24.725: both take the halala. Rounded as double
    // products (18.674999…, 24.724999…) the line charged 18.67 and the first instalment item asked 24.72.
    BillingClinic clinic;
    const std::int64_t visit = clinic.addVisit(false);
    clinic.addOrder(visit, clinic.addService("XR", 21.50));
    // Charged at 0 % VAT, so this line tests the rounding of quantity times price alone, while the
    // one above tests the rounding of VAT.
    clinic.addOrder(visit, clinic.addService("PT", 12.45, 0), 1.5);
    CheckoutState state(clinic.file.context(), visit);
    // Compared in whole halalas, so the way a double stores the sum cannot affect the result:
    // 24.73 + 18.68 = 43.41.
    EXPECT_EQ(toHalalas(state.patientTotal()), 2473 + 1868);
    const auto items = state.bnplItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(toHalalas(items[0].amount), 2473);
    EXPECT_EQ(toHalalas(items[1].amount), 1868);
    // The visit's ticket shows the line as the bill charges it.
    const auto ticket = serviceTicket(clinic.file.context(), visit);
    ASSERT_TRUE(ticket);
    ASSERT_EQ(ticket->orders.size(), 2u);
    EXPECT_EQ(ticket->orders[1].second, "18.68");
}

// Three checkouts of one visit. The first two find the order billed elsewhere and differ in
// whether the provider accepts the close; the third saves its bill but cannot capture. The order's
// status is switched by SQL between them.
TEST_F(CheckoutInstalments, AFailedSaveWithdrawsTheApprovalAndAFailedCaptureKeepsTheBill) {
    const std::int64_t visit = clinic.addVisit(true);
    clinic.addOrder(visit, clinic.consultation);
    CheckoutState state(clinic.file.context(), visit);
    auto s = payments();
    const BnplPayment payment = approved(s, state);
    // Another desk billed the visit meanwhile: no bill here, and the approval is closed at the provider.
    clinic.file.db().execute("UPDATE visit_orders SET status = 'billed'");
    // The state above was loaded while the order was still unbilled. The save has to notice the
    // change in the database, and this reply lets the withdrawal succeed.
    fake.script("POST /api/v2/payments/pay-1/close", {{200, "{}"}});
    const auto refused = state.saveBnpl("tabby", payment, s);
    EXPECT_EQ(refused.billId, std::nullopt);
    // The text tells the desk both halves: why there is no bill and that the approval was
    // withdrawn, with the provider's payment number.
    EXPECT_EQ(refused.error, std::optional<std::string>("لم تُحفظ الفاتورة: " + std::string(kNothingUnbilled) +
                                                        " — سُحبت دفعة التقسيط رقم pay-1"));
    EXPECT_EQ(status(payment.id()), "closed");
    // The refused save leaves no bill behind, not even an empty one.
    EXPECT_EQ(queryInt(clinic.file.db(), "SELECT COUNT(*) FROM clinic_bills"), 0);

    // A second approval whose close the provider refuses stays listed, and the toast names it.
    clinic.file.db().execute("UPDATE visit_orders SET status = 'ordered'");
    // The order is first set back to "ordered", since a checkout with nothing unbilled does not
    // open. It is marked billed again only after the approval, to repeat the same race.
    CheckoutState again(clinic.file.context(), visit);
    // The fake gives the same payment id, pay-1, so the URLs are unchanged; the local payment row
    // is a new one, and the checks below go by its id.
    const BnplPayment second = approved(s, again);
    clinic.file.db().execute("UPDATE visit_orders SET status = 'billed'");
    // With a 500 for the close the withdrawal fails, so the local status has to stay authorized.
    // Marking it closed would hide an approval the provider still holds.
    fake.script("POST /api/v2/payments/pay-1/close", {{500, "{}"}});
    const auto stuck = again.saveBnpl("tabby", second, s);
    ASSERT_TRUE(stuck.error);
    EXPECT_NE(stuck.error->find("باقية بلا فاتورة في صفحة التقسيط"), std::string::npos);
    EXPECT_EQ(status(second.id()), "authorized");

    // The bill saved and the capture refused: the bill stays and the toast says so.
    clinic.file.db().execute("UPDATE visit_orders SET status = 'ordered'");
    CheckoutState third(clinic.file.context(), visit);
    fake.script("POST /api/v2/payments/pay-1/captures", {{500, "{}"}});
    // Lets a status request after the refused capture find the payment still authorised and not
    // captured.
    fake.script("GET /api/v2/payments/pay-1", {{200, R"({"status":"AUTHORIZED"})"}});
    // Reuses the approval left over from the failed close, which is still authorized and so can
    // still pay for a bill.
    const auto kept = third.saveBnpl("tabby", second, s);
    ASSERT_TRUE(kept.billId);
    ASSERT_TRUE(kept.error);
    // Only the beginning is compared; what follows the colon is the reason for the failure and is
    // not fixed here.
    EXPECT_EQ(kept.error->rfind("حُفظت الفاتورة، وتعذّر التحصيل الآن — أعده من صفحة التقسيط: ", 0), 0u);
    // The count is 1 after three attempts: both refused saves added nothing, and the failed
    // capture did not remove the third one's bill.
    EXPECT_EQ(queryInt(clinic.file.db(), "SELECT COUNT(*) FROM clinic_bills"), 1);
}

TEST(Checkout, AServiceExcludedFromInstalmentsIsNamed) {
    BillingClinic clinic;
    const std::int64_t visit = clinic.addVisit(false);
    clinic.addOrder(visit, clinic.consultation);
    // The exclusion is by service id. One excluded line is enough to refuse the whole payment, and
    // the refusal has to name both the service and the provider so that the desk can explain it.
    clinic.file.db().execute("INSERT INTO bnpl_excluded (kind, ref_id) VALUES ('service', ?)", {clinic.consultation});
    const CheckoutState state(clinic.file.context(), visit);
    const auto refusal = state.bnplRefusal("tabby");
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("خدمة CON"), std::string::npos);
    EXPECT_NE(refusal->find("تابي"), std::string::npos);
}

TEST(DeskPrintouts, ReceiptAndTicketTexts) {
    BillingClinic clinic;
    // The visit is still waiting, so its ticket can be printed before anything is ordered or paid.
    // The last check on this visit relies on the same status.
    const std::int64_t visit = clinic.addVisit(true, "waiting");
    DataGateway& db = clinic.file.db();
    HealthContext context = withSettings(clinic.file.context(), {{"company.name", "عيادة النور"}});
    // Before any bill, with no order.
    auto ticket = serviceTicket(context, visit);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->noOrders, "بلا خدمات مسجّلة");
    EXPECT_EQ(ticket->tail.front().text, "غير مدفوعة — تُسدّد بعد الكشف");
    EXPECT_EQ(ticket->head.front().text, "عيادة النور");
    EXPECT_EQ(ticket->head[3].size, 40);

    clinic.addOrder(visit, clinic.consultation);
    ClinicBillingService billing(context);
    // Pays 20 of the 46.00 due, so the receipt has to show a remainder of 26.00.
    const std::int64_t first = billing.writeClinicBill({.visitId = visit, .paymentMethod = "cash", .paidNow = 20});
    const auto receipt = billReceipt(context, first);
    ASSERT_TRUE(receipt);
    EXPECT_TRUE(receipt->insured);
    EXPECT_EQ(receipt->columns, (std::vector<std::string>{"الخدمة", "الكمية", "السعر", "على الشركة", "على المريض"}));
    // The row's amounts are before VAT and split the price, 160.00 + 40.00 = 200.00. VAT appears
    // only in the lines below the table.
    EXPECT_EQ(receipt->rows, (std::vector<std::vector<std::string>>{{"خدمة CON", "1", "200.00", "160.00", "40.00"}}));
    std::vector<std::string> tail;
    for (const auto& l : receipt->tail) tail.push_back(l.text);
    // The payer's share shows its VAT apart, 160.00 + 24.00, while the patient's is one figure
    // with VAT, 40 + 6 = 46.00.
    EXPECT_EQ(tail, (std::vector<std::string>{"الإجمالي قبل الضريبة: 200.00", "حصة الشركة: 160.00 + ضريبة 24.00",
                                              "على المريض شامل الضريبة: 46.00", "المدفوع: 20.00   المتبقي: 26.00",
                                              "مع تمنياتنا بالشفاء العاجل"}));
    EXPECT_EQ(receipt->head[5].text, "التأمين: بوبا   رقم العضوية: M-77");
    // The bill's date keeps its order between the Arabic captions.
    const std::string billDate = queryScalar(db, "SELECT bill_date FROM clinic_bills WHERE id = ?", {first})->toText();
    // U+2068 and U+2069 open and close a Unicode directional isolate. Without them the
    // right-to-left captions around it could reorder the parts of the date on paper.
    EXPECT_NE(receipt->head[2].text.find("   التاريخ: \u2068" + billDate + "\u2069   "), std::string::npos) << receipt->head[2].text;

    // A second checkout of an order added later: both bills' paid amounts on the ticket.
    const std::int64_t lab = clinic.addService("LAB", 100);
    clinic.addOrder(visit, lab);
    // The new order is not on any bill yet, so the visit counts as partly paid, with the 20.00
    // from the first bill.
    EXPECT_EQ(serviceTicket(context, visit)->tail.front().text, "مدفوعة جزئياً (20.00)");
    // The offered 1e9 is cut down to what this bill asks of the patient: 20 % of 100 is 20, plus 3
    // VAT, 23.00. The ticket then adds both bills, 20.00 + 23.00 = 43.00.
    billing.writeClinicBill({.visitId = visit, .paymentMethod = "cash", .paidNow = 1e9});
    ticket = serviceTicket(context, visit);
    EXPECT_EQ(ticket->tail.front().text, "مدفوعة (43.00)");
    EXPECT_EQ(ticket->orders.size(), 2u);
    // Two bills were written and the visit is still waiting: billing does not move it forward in
    // the queue.
    EXPECT_EQ(db.query("SELECT status FROM visits WHERE id = ?", {visit}).front().text("status"), "waiting");

    // A cash bill: one amount column, no insurer line; a missing bill or visit prints nothing.
    const std::int64_t cash = clinic.addVisit(false);
    clinic.addOrder(cash, clinic.consultation);
    // Neither a payment method nor a paid amount is given, so the bill uses the defaults of the
    // request.
    const auto cashReceipt = billReceipt(context, billing.writeClinicBill({.visitId = cash}));
    ASSERT_TRUE(cashReceipt);
    EXPECT_EQ(cashReceipt->columns.back(), "الإجمالي");
    EXPECT_EQ(cashReceipt->rows.front().back(), "200.00");
    for (const auto& l : cashReceipt->tail) EXPECT_EQ(l.text.find("حصة الشركة"), std::string::npos);
    EXPECT_FALSE(billReceipt(context, 999));
    EXPECT_FALSE(serviceTicket(context, 999));
}

// The tag-length-value entries of a phase-1 QR text, tag → value.
std::map<int, std::string> qrEntries(const std::string& base64) {
    std::map<int, std::string> out;
    const auto bytes = decodeBase64(base64);
    if (!bytes) return out;
    // An entry starts with two bytes, tag and length, so the loop stops when fewer than two are
    // left.
    for (std::size_t i = 0; i + 2 <= bytes->size();) {
        const int tag = (*bytes)[i], length = (*bytes)[i + 1];
        out[tag] = std::string(bytes->begin() + static_cast<std::ptrdiff_t>(i + 2),
                               bytes->begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
        // Steps over the two header bytes and the value: an entry at 0 with length 3 has its value
        // in bytes 2 to 4, and the next one starts at 5.
        i += 2 + static_cast<std::size_t>(length);
    }
    return out;
}

// Several bills with different tax treatment are printed from one clinic. Their order matters: the
// patient becomes a citizen only after the taxed bills, since that change applies to the patient
// and not to a visit.
TEST(DeskPrintouts, ATaxedVisitReceiptIsASimplifiedTaxInvoice) {
    BillingClinic clinic;
    HealthContext context =
        withSettings(clinic.file.context(), {{"company.name", "عيادة النور"}, {"zatca.tax_number", "300000000000003"}});
    ClinicBillingService billing(context);
    auto lines = [](const std::vector<DeskPrintLine>& block) {
        std::vector<std::string> out;
        for (const auto& l : block) out.push_back(l.text);
        return out;
    };

    // A cash visit of 200 + 80 at 15 %: 280.00 before tax, 42.00 VAT, 322.00 with it; the seller's VAT
    // number on the head and a QR whose totals are the patient's invoice.
    const std::int64_t cash = clinic.addVisit(false);
    clinic.addOrder(cash, clinic.consultation);
    clinic.addOrder(cash, clinic.addService("ECG", 80));
    const auto receipt = billReceipt(context, billing.writeClinicBill({.visitId = cash, .paidNow = 322}));
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->head.back().text, "فاتورة ضريبية مبسطة   الرقم الضريبي: 300000000000003");
    EXPECT_EQ(lines(receipt->tax), (std::vector<std::string>{"ضريبة القيمة المضافة: 42.00"}));
    EXPECT_EQ(receipt->tail.front().text, "الإجمالي قبل الضريبة: 280.00");
    EXPECT_EQ(receipt->tail[1].text, "على المريض شامل الضريبة: 322.00");
    const auto qr = qrEntries(receipt->qrText);
    // A phase-1 code has five fields: seller name, VAT number, time, total with VAT and the VAT
    // itself, under tags 1 to 5. The exact count also catches an extra one.
    ASSERT_EQ(qr.size(), 5u) << receipt->qrText;
    EXPECT_EQ(qr.at(1), "عيادة النور");
    EXPECT_EQ(qr.at(2), "300000000000003");
    // Only the length of the time is checked, because its value is not fixed here: a text like
    // 2025-06-15T10:00:00 has 19 characters.
    EXPECT_EQ(qr.at(3).size(), 19u);
    EXPECT_EQ(qr.at(4), "322.00");
    EXPECT_EQ(qr.at(5), "42.00");

    // Insured: the VAT line names the patient's share; the payer's VAT stays on its own line.
    const std::int64_t insured = clinic.addVisit(true);
    clinic.addOrder(insured, clinic.consultation);
    const auto split = billReceipt(context, billing.writeClinicBill({.visitId = insured, .paidNow = 46}));
    ASSERT_TRUE(split);
    EXPECT_EQ(lines(split->tax), (std::vector<std::string>{"ضريبة القيمة المضافة على حصة المريض: 6.00"}));
    // The code covers the patient's invoice alone, 40 + 6 = 46.00, and leaves out the payer's
    // 184.00.
    EXPECT_EQ(qrEntries(split->qrText).at(4), "46.00");

    // A seller name too long for the QR still prints the receipt, without the code and saying why.
    const HealthContext longName = withSettings(clinic.file.context(), {{"company.name", std::string(300, 'x')}});
    // Prints the existing cash bill under other settings. The seller's name comes from the context
    // and not from the bill, so no new bill is needed.
    const auto noQr = billReceipt(longName, queryInt(clinic.file.db(), "SELECT id FROM clinic_bills WHERE visit_id = ?", {cash}));
    ASSERT_TRUE(noQr);
    EXPECT_TRUE(noQr->qrText.empty());
    // The length of a field is a single byte, so a value can have at most 255 bytes and 300 do not
    // fit. The block keeps its VAT line and gains a second one that states the limit.
    ASSERT_EQ(noQr->tax.size(), 2u);
    EXPECT_NE(noQr->tax.back().text.find("255"), std::string::npos) << noQr->tax.back().text;

    // A citizen pays no VAT: no tax lines, no QR, no tax invoice heading.
    clinic.makeCitizen();
    const std::int64_t exempt = clinic.addVisit(false);
    clinic.addOrder(exempt, clinic.consultation);
    // With no VAT the patient owes just the 200, which is paid in full.
    const auto free = billReceipt(context, billing.writeClinicBill({.visitId = exempt, .paidNow = 200}));
    ASSERT_TRUE(free);
    EXPECT_TRUE(free->tax.empty());
    EXPECT_TRUE(free->qrText.empty());
    for (const auto& l : free->head) EXPECT_EQ(l.text.find("فاتورة ضريبية"), std::string::npos);

    // A hospital visit shows its type in Arabic, as the clinic's own types are.
    clinic.file.db().execute("UPDATE visits SET visit_type = 'inpatient' WHERE id = ?", {cash});
    // The type was changed after this bill was written, and the receipt still shows the new one:
    // it is read from the visit at printing time.
    const auto stay = billReceipt(context, queryInt(clinic.file.db(), "SELECT id FROM clinic_bills WHERE visit_id = ?", {cash}));
    ASSERT_TRUE(stay);
    EXPECT_NE(stay->head[4].text.find("نوع الزيارة: تنويم"), std::string::npos) << stay->head[4].text;
    // A code without a label of its own is returned as it is, as "other" shows, so an unknown type
    // prints its code instead of a blank.
    for (const auto& [code, label] : std::vector<std::pair<const char*, const char*>>{
             {"new", "جديدة"}, {"emergency", "طارئة"}, {"inpatient", "تنويم"}, {"surgery", "عملية"}, {"physio", "علاج طبيعي"},
             {"other", "other"}})
        EXPECT_EQ(visitTypeLabel(code), label);
}

}  // namespace
}  // namespace tesvar
