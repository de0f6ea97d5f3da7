// Window invoicing on the real trading documents: the invoice a window becomes, the discounts spread over
// its charges, the municipality lines, the refusals that stamp nothing, exactly the lines read stamped, the
// rounding the guest accounts keep at zero, the hand-over to the e-invoice queue after the commit, and the
// seeded hotel roles running a charge, a payment and an invoice.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/permission_catalogue.h"
#include "database/schema/role_permissions.h"
#include "database/testing/forwarding_gateway.h"
#include "hotel/folio/folio_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"
#include "reports/ledger/testing/statement_open_amount.h"
#include "trade/doclist/testing/invoice_list_view.h"
#include "trade/documents/einvoice_handover.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::refusalOf;

// Joins the contents of the tables that invoicing a window writes into one text, so a test can
// compare it before and after a refused call: a stray stamp, header, line or journal row shows as
// a difference. The document number is not covered, because sequences is not listed; the
// failed-stamp test compares that table separately.
std::string invoiceTables(HotelFixture& hotel) {
    return testing::tablesState(hotel, {"htl_folio_lines", "invoices", "invoice_lines", "journals", "journal_lines"});
}

// A stay in room 204 with its guest window, on a company of the first day.
class FolioInvoicing : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts from this state
    // and can delete codes or warehouses without touching the next. Tests that loop over cases
    // share one database, though, and have to clear the folio lines themselves.
    void SetUp() override {
        testing::seedCompany(hotel);
        // With these two settings the posted price already holds fee and VAT. A night of 450.00
        // splits into net 372.67, a 5 % fee of 18.63 and VAT of 58.70, which is 15 % of net and
        // fee together (391.30). Tests that post ROOM through the service depend on this split;
        // addLine ignores it and stores the figures it is given.
        hotel.setSetting("hotel.rates_include_vat", "1");
        hotel.setSetting("hotel.muni_rate", "5");
        type = hotel.addRoomType("STD", 450);
        room = hotel.addRoom("204", type);
        guest = hotel.addGuest("فهد العتيبي", {.mobile = "0551234567"});
        stay = hotel.addStay({.guestId = guest, .status = "in_house", .typeId = type, .roomId = room,
                              .arrival = "2024-03-03", .departure = "2024-03-06"});
        // Nothing here inserts the window: the stay must already have one when it is listed, or
        // the index fails. Tests that need a second window insert it themselves and pass its id to
        // addLine.
        window = FolioService(hotel.context()).listFolioWindows(stay)[0].id;
    }
    // Reads the code afresh on each call, so a test that has just changed htl_trx_codes gets the
    // row as it now stands.
    TransactionCode code(const std::string& text) { return HotelSetupService(hotel.context()).transactionCodeByCode(text); }
    // A charge line as the folio holds it, with its net amount and its own figures.
    std::int64_t addLine(std::optional<std::string> codeText, double amount, double vatRate, double muni = 0,
                         double qty = 1, std::string date = "2024-03-04", std::int64_t onWindow = 0) {
        // Without a code text the line is stored with a null code_id, which is how the refusal of
        // a line without a code is set up. Its description then falls back to a fixed word;
        // otherwise the description is the code itself, and that text later appears as the
        // invoice's line_name.
        const Value codeId = codeText ? Value(hotel.codeId(*codeText)) : Value();
        // VAT is taken on the net amount alone and the fee is added untaxed to the total: 95.24 at
        // 15 % with a fee of 4.76 gives VAT 14.29 and total 114.29. A negative amount gives
        // negative VAT, as the discount and counter-lines need.
        const double vat = roundToHalalas(amount * vatRate / 100);
        // Writes the row directly, past the service's permission checks and price split, so a test
        // can hold figures that posting would not give, such as a fee of 0.004. The id returned
        // lets the test void the line or look up its stamp. A zero onWindow means the fixture's
        // own window.
        return hotel.db().execute(
            "INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, description, qty, amount, vat_rate, "
            "vat, muni, total) VALUES (?, ?, ?, 'charge', ?, ?, ?, ?, ?, ?, ?, ?)",
            {onWindow ? onWindow : window, stay, date, codeId, codeText.value_or("سطر"), qty, amount, vatRate, vat, muni,
             amount + vat + muni});
    }
    // The order is part of the contract: tests address lines by index, with the charges first and
    // the fee lines after them.
    Rows invoiceLines(std::int64_t invoice) {
        return hotel.db().query("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no, id", {invoice});
    }
    Row invoiceRow(std::int64_t invoice) { return hotel.db().query("SELECT * FROM invoices WHERE id = ?", {invoice})[0]; }
    // Debit less credit, so what a guest owes is positive and revenue earned is negative. An
    // account without journal lines reads zero instead of null.
    double accountBalance(std::int64_t account) {
        return queryDouble(hotel.db(), "SELECT COALESCE(SUM(debit - credit), 0) FROM journal_lines WHERE account_id = ?",
                           {account});
    }

    HotelFixture hotel;
    std::int64_t type = 0, room = 0, guest = 0, stay = 0, window = 0;
};

// Follows one stay from charge through payment to invoice. Per night 372.67 + 18.63 + 58.70 =
// 450.00, so the invoice has net 745.34, one fee line of 37.26 and VAT of 117.40, which is 900.00,
// the amount paid.
TEST_F(FolioInvoicing, TwoInclusiveNightsBecomeOneCreditSaleAndTheGuestAccountsReturnToZero) {
    FolioService folios(hotel.context());
    for (const char* night : {"2024-03-03", "2024-03-04"})
        folios.postCharge(code("ROOM"), stay, 450,
                          {.description = std::string("إقامة ليلة ") + night, .byAudit = true, .businessDate = night,
                           .actor = HotelActor::system});
    folios.recordFolioPayment(stay, "cash", 900);
    EXPECT_EQ(toHalalas(windowBalance(folios.listFolioWindows(stay)[0])), 0) << "the guest paid the folio";

    const std::optional<WindowInvoice> invoice = folios.invoiceFolioWindow(window);
    ASSERT_TRUE(invoice);
    EXPECT_FALSE(invoice->einvoiceWarning);
    const Row head = invoiceRow(invoice->invoiceId);
    const std::int64_t guests = folios.guestAccountsPartner();
    EXPECT_EQ(head.text("kind"), "sale");
    EXPECT_EQ(head["partner_id"].intValue(), guests);
    EXPECT_EQ(head.text("payment_method"), "credit");
    // The header stays an unpaid credit sale although the window is fully paid. The money is set
    // against the invoice through invoice_collections, so paid_amount does not tell whether it is
    // settled.
    EXPECT_EQ(head["paid_amount"].realValue(), 0);
    EXPECT_EQ(head["warehouse_id"].intValue(), queryInt(hotel.db(), "SELECT MIN(id) FROM warehouses"));
    // The nights carry business dates of their own, which go to the notes of the lines; the
    // document date comes from the hotel's calendar.
    EXPECT_EQ(head.text("doc_date"), hotel.today) << "the invoice carries the calendar date";
    EXPECT_EQ(head.text("buyer_name"), "فهد العتيبي");
    EXPECT_EQ(head.text("buyer_phone"), "0551234567");
    EXPECT_EQ(head.text("notes"), "حجز R" + std::to_string(stay) + " — غرفة 204 — نافذة 1 — فهد العتيبي");
    EXPECT_EQ(head["is_posted"].intValue(), 1);
    // The invoice asks what the guest paid.
    EXPECT_EQ(toHalalas(head["net_total"].realValue()), 90000);

    const Rows lines = invoiceLines(invoice->invoiceId);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text("line_name"), "إقامة ليلة 2024-03-03");
    EXPECT_EQ(lines[0]["price"].realValue(), 372.67) << "each night is its folio line: the invoice carries the folio's VAT";
    EXPECT_EQ(lines[0]["tax_rate"].realValue(), 15);
    EXPECT_EQ(lines[0].text("note"), "2024-03-03");
    EXPECT_EQ(lines[0].text("unit_name"), "خدمة");
    EXPECT_EQ(lines[1].text("note"), "2024-03-04");
    // The fees of both nights are gathered in one line after the nights: 2 × 18.63 = 37.26. It
    // sells the item linked to the MUNI code and is taxed at the rate of the charges it came from.
    EXPECT_EQ(lines[2]["item_id"].intValue(), *code("MUNI").item_id);
    EXPECT_EQ(lines[2].text("line_name"), "رسوم بلدية");
    EXPECT_EQ(lines[2]["price"].realValue(), 37.26);
    EXPECT_EQ(lines[2]["tax_rate"].realValue(), 15);
    EXPECT_EQ(lines[0]["item_id"].intValue(), *code("ROOM").item_id);

    // The folio's 900.00 is the invoice's 900.00: the guest accounts return to zero with nothing left over.
    const std::int64_t guestAccount = queryInt(hotel.db(), "SELECT account_id FROM partners WHERE id = ?", {guests});
    // Payment and invoice meet on the account of the guest partner. Any halala by which the
    // invoice differed from the folio would remain here or be moved to other revenue, so both
    // balances are checked.
    EXPECT_EQ(toHalalas(accountBalance(guestAccount)), 0);
    const std::int64_t otherRevenue = testing::accountIdOf(hotel, "44");
    EXPECT_EQ(toHalalas(accountBalance(otherRevenue)), 0);

    // Filtered to charges: the payment on the same window keeps a null invoice_id. The second call
    // then finds no unstamped charge and returns an empty optional, not a refusal.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines WHERE kind = 'charge' AND invoice_id = ?",
                       {invoice->invoiceId}),
              2);
    EXPECT_FALSE(folios.invoiceFolioWindow(window)) << "nothing left to invoice";
}

// What the window has paid pays its invoice, as a receipt voucher settles a sale: the invoice list reads it
// paid and offers no second collection, money taken after the invoice pays the rest, and a reversed payment
// leaves the invoice owing it again.
TEST_F(FolioInvoicing, WhatTheWindowPaidPaysItsInvoiceAndNoSecondCollectionIsOffered) {
    FolioService folios(hotel.context());
    for (const char* night : {"2024-03-03", "2024-03-04"})
        folios.postCharge(code("ROOM"), stay, 450,
                          {.description = std::string("إقامة ليلة ") + night, .byAudit = true, .businessDate = night,
                           .actor = HotelActor::system});
    // The id is kept because this payment is reversed at the end of the test.
    const std::int64_t first = folios.recordFolioPayment(stay, "cash", 200);
    folios.recordFolioPayment(stay, "card", 100);
    const std::optional<WindowInvoice> invoice = folios.invoiceFolioWindow(window);
    ASSERT_TRUE(invoice);
    testing::InvoiceListView view = testing::invoiceListView(hotel.db(), invoice->invoiceId);
    ASSERT_TRUE(view.listed);
    EXPECT_EQ(toHalalas(view.remaining), 60000) << "900.00 less the 300.00 paid";
    EXPECT_EQ(view.status, "غير مسدّدة");
    EXPECT_TRUE(view.offersCollection);

    // One riyal more than the 600.00 still owed. Only 600.00 is set against the invoice, so its
    // collections add up to 200 + 100 + 600 = 900.00 and the last riyal stays on the window.
    folios.recordFolioPayment(stay, "cash", 601);
    view = testing::invoiceListView(hotel.db(), invoice->invoiceId);
    EXPECT_EQ(toHalalas(view.remaining), 0);
    EXPECT_EQ(view.status, "مسدّدة");
    EXPECT_FALSE(view.offersCollection);
    EXPECT_FALSE(view.amongCreditInvoices);
    EXPECT_EQ(toHalalas(queryDouble(hotel.db(), "SELECT SUM(amount) FROM invoice_collections WHERE invoice_id = ?",
                                    {invoice->invoiceId})),
              90000)
        << "never more than the invoice";

    // The first payment reversed: the invoice owes it again, what else the window holds stays set against it.
    FolioService(hotel.contextWith({"hotel.view", "hotel.cashier", "hotel.void"})).correctFolioLine(first, "دفعة مكررة");
    // Without the reversed 200.00 the window still holds 100 + 601 = 701.00. The riyal left over
    // earlier now counts too, so the invoice owes 900 − 701 = 199.00 and not 200.00.
    view = testing::invoiceListView(hotel.db(), invoice->invoiceId);
    EXPECT_EQ(toHalalas(view.remaining), 19900);
    EXPECT_TRUE(view.offersCollection);
}

// Paid in full before check-out: the invoice made from the window is paid from the start.
TEST_F(FolioInvoicing, AWindowPaidInFullBecomesAPaidInvoice) {
    FolioService folios(hotel.context());
    folios.postCharge(code("ROOM"), stay, 450,
                      {.description = "إقامة ليلة", .byAudit = true, .businessDate = "2024-03-03", .actor = HotelActor::system});
    folios.recordFolioPayment(stay, "cash", 300);
    folios.recordFolioPayment(stay, "card", 150);
    const std::optional<WindowInvoice> invoice = folios.invoiceFolioWindow(window);
    ASSERT_TRUE(invoice);
    const testing::InvoiceListView view = testing::invoiceListView(hotel.db(), invoice->invoiceId);
    EXPECT_EQ(toHalalas(view.remaining), 0);
    EXPECT_EQ(view.status, "مسدّدة");
    EXPECT_FALSE(view.offersCollection);
    EXPECT_FALSE(view.amongCreditInvoices);
    // Each payment has its own collection row, 300.00 in cash and 150.00 by card, and together
    // they cover the invoice of 450.00.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM invoice_collections WHERE invoice_id = ?", {invoice->invoiceId}), 2);
}

// The guest's statement and the invoice list tell one story: what the list shows open of the window's
// invoice is what the statement of its customer shows open, part paid and paid in full.
TEST_F(FolioInvoicing, TheCustomersStatementAgreesWithTheInvoiceList) {
    FolioService folios(hotel.context());
    for (const char* night : {"2024-03-03", "2024-03-04"})
        folios.postCharge(code("ROOM"), stay, 450,
                          {.description = std::string("إقامة ليلة ") + night, .byAudit = true, .businessDate = night,
                           .actor = HotelActor::system});
    folios.recordFolioPayment(stay, "cash", 300);
    const std::optional<WindowInvoice> invoice = folios.invoiceFolioWindow(window);
    ASSERT_TRUE(invoice);
    testing::InvoiceListView view = testing::invoiceListView(hotel.db(), invoice->invoiceId);
    // Gives two open amounts, one for the invoice and one for the account. Both must equal the
    // list's remainder: 900 − 300 = 600.00 here, and zero once the card payment of 600.00 is
    // taken. Both are read again after that payment because they are snapshots.
    testing::StatementOpenAmount open = testing::statementOpenAmount(hotel.gateway(), invoice->invoiceId);
    EXPECT_EQ(toHalalas(view.remaining), 60000);
    EXPECT_EQ(toHalalas(open.invoice), toHalalas(view.remaining));
    EXPECT_EQ(toHalalas(open.account), toHalalas(view.remaining));

    folios.recordFolioPayment(stay, "card", 600);
    view = testing::invoiceListView(hotel.db(), invoice->invoiceId);
    open = testing::statementOpenAmount(hotel.gateway(), invoice->invoiceId);
    EXPECT_EQ(view.status, "مسدّدة");
    EXPECT_EQ(toHalalas(open.invoice), 0);
    EXPECT_EQ(toHalalas(open.account), 0);
}

// One row of the discount table. The amounts are net, and discounts are negative as the folio
// holds them, while the shares are positive as the invoice line holds them. The shares follow the
// order of the charges; refusal is read only when shares is empty.
struct SpreadCase {
    const char* name;
    std::vector<std::pair<double, double>> charges;  // net, VAT rate
    std::vector<std::pair<double, double>> discounts;
    std::vector<double> shares;  // per charge; empty: refused
    std::string refusal;
};

// A discount is shared among the charges of its own VAT rate in proportion to their net: 30 over
// 100 and 50 gives 20.00 and 10.00. Shares are rounded to the halala and the last charge takes
// what is left: 10 over three charges of 100 gives 3.33, 3.33 and 3.34.
TEST_F(FolioInvoicing, DiscountsSpreadOverTheChargesOfTheirRate) {
    const SpreadCase cases[] = {
        {"100 and 50, discount 30", {{100, 15}, {50, 15}}, {{-30, 15}}, {20.00, 10.00}, ""},
        {"three of 100, discount 10: the last takes the rest", {{100, 15}, {100, 15}, {100, 15}}, {{-10, 15}},
         {3.33, 3.33, 3.34}, ""},
        {"a discount as large as the charge", {{100, 15}}, {{-100, 15}}, {100.00}, ""},
        {"rates kept apart", {{100, 15}, {40, 0}}, {{-10, 15}, {-4, 0}}, {10.00, 4.00}, ""},
        {"a halala above the charge", {{100, 15}}, {{-100.01, 15}}, {}, kFolioDiscountAboveCharges},
        {"a discount at a rate no charge has", {{100, 15}}, {{-10, 0}}, {}, kFolioDiscountAboveCharges},
        {"only a discount", {}, {{-10, 15}}, {}, kFolioDiscountsOnly},
    };
    for (const SpreadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused case leaves its lines unstamped, and they would join the window of the next
        // case. Invoices of earlier cases stay in the database, so lines are read by invoice id.
        hotel.db().execute("DELETE FROM htl_folio_lines");
        for (const auto& [net, rate] : c.charges) addLine("BRKF", net, rate);
        for (const auto& [net, rate] : c.discounts) addLine("DISC", net, rate);
        FolioService folios(hotel.context());
        if (c.shares.empty()) {
            const std::string before = invoiceTables(hotel);
            EXPECT_EQ(refusalOf([&] { folios.invoiceFolioWindow(window); }), c.refusal);
            EXPECT_EQ(invoiceTables(hotel), before) << "nothing stamped, nothing saved";
            continue;
        }
        const std::optional<WindowInvoice> invoice = folios.invoiceFolioWindow(window);
        ASSERT_TRUE(invoice);
        const Rows lines = invoiceLines(invoice->invoiceId);
        // A discount line does not become an invoice line of its own; it shows only as
        // discount_value on the charges. A charge discounted by its full 100.00 still keeps its
        // line.
        ASSERT_EQ(lines.size(), c.shares.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(toHalalas(lines[i]["discount_value"].realValue()), toHalalas(c.shares[i])) << i;
    }
}

TEST_F(FolioInvoicing, QuantitiesFeesAndTheLinesTakenAndStamped) {
    // The invoice needs a unit price, so the net is divided by the quantity and kept to four
    // decimals: 100 / 3 = 33.3333.
    addLine("LNDRY", 100, 15, 0, 3);                // price 33.3333
    addLine("XBED", 95.24, 15, 4.76);               // fees at 15 % …
    addLine("LATE", 95.24, 15, 4.76);
    // A fee takes the VAT rate of its charge. The two fees of 4.76 at 15 % join in one line of
    // 9.52, while this one at 0 % needs a line of its own.
    addLine("TRANS", 100, 0, 5.00);                 // … and at 0 %
    const std::int64_t zero = addLine("MINI", 0, 15);
    const std::int64_t voided = addLine("DMG", 50, 15);
    hotel.db().execute("UPDATE htl_folio_lines SET voided = 1 WHERE id = ?", {voided});
    // A correction is two rows: the original is flagged voided and a counter-line of the opposite
    // amount points back to it through void_of. Both are built by hand here, since leaving out
    // only one of them would put 50.00 or −50.00 on the invoice.
    const std::int64_t counter = addLine("DMG", -50, 15);
    hotel.db().execute("UPDATE htl_folio_lines SET void_of = ? WHERE id = ?", {voided, counter});
    const std::int64_t payment = hotel.db().execute(
        "INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, amount, total) VALUES (?, ?, '2024-03-04', 'payment', 10, 10)",
        {window, stay});
    const std::optional<WindowInvoice> invoice = FolioService(hotel.context()).invoiceFolioWindow(window);
    ASSERT_TRUE(invoice);
    const Rows lines = invoiceLines(invoice->invoiceId);
    ASSERT_EQ(lines.size(), 6u) << "four charges, a fee line per rate";
    EXPECT_EQ(lines[0]["qty"].realValue(), 3);
    EXPECT_EQ(lines[0]["price"].realValue(), 33.3333);
    EXPECT_EQ(lines[4]["price"].realValue(), 9.52);
    EXPECT_EQ(lines[4]["tax_rate"].realValue(), 15);
    EXPECT_EQ(lines[5]["price"].realValue(), 5.00);
    EXPECT_EQ(lines[5]["tax_rate"].realValue(), 0);
    // Returns the raw value and not a number, so the test can tell a null stamp from an id.
    auto stamp = [&](std::int64_t id) {
        return hotel.db().query("SELECT invoice_id FROM htl_folio_lines WHERE id = ?", {id})[0]["invoice_id"];
    };
    // A zero line, a voided line and its counter-line are not sold but stamped, so they are never offered again.
    for (const std::int64_t id : {zero, voided, counter}) EXPECT_EQ(stamp(id).intValue(), invoice->invoiceId) << id;
    EXPECT_TRUE(stamp(payment).isNull()) << "payments are never invoiced";
    // The payment is still unstamped, yet the window counts as having nothing to invoice.
    EXPECT_FALSE(FolioService(hotel.context()).invoiceFolioWindow(window));
}

// One threshold for the fee: below half a halala a window needs neither the MUNI code nor a fee line.
TEST_F(FolioInvoicing, AFeeBelowHalfAHalalaNeedsNoMunicipalityLine) {
    // With the code gone, an attempt to add a fee line ends in a refusal, which makes the
    // threshold visible. 0.004 rounds to 0 halalas and passes; 0.005 rounds to 1 and needs the
    // code.
    hotel.db().execute("DELETE FROM htl_trx_codes WHERE code = 'MUNI'");
    addLine("BRKF", 100, 15, 0.004);
    const std::optional<WindowInvoice> invoice = FolioService(hotel.context()).invoiceFolioWindow(window);
    ASSERT_TRUE(invoice);
    EXPECT_EQ(invoiceLines(invoice->invoiceId).size(), 1u);
    // The first line was stamped by the invoice above, so the refusal comes from this line alone.
    // The fees of the two lines are not added together.
    addLine("BRKF", 100, 15, 0.005);
    EXPECT_EQ(refusalOf([&] { FolioService(hotel.context()).invoiceFolioWindow(window); }),
              "كود العملية MUNI غير معرّف — عرّفه في إعداد الفندق");
}

TEST_F(FolioInvoicing, ACompanyWindowHasNoBuyerAndEndsWithItsNumber) {
    LedgerContext ledger;
    // The ledger service asks this function for each right; partners.edit is the one granted,
    // which saving the company requires.
    ledger.hasPermission = [](std::string_view key) { return key == "partners.edit"; };
    Partner company;
    company.name = "شركة النور";
    company.code = "C-NOOR";
    const std::int64_t companyId = PartnerService(&hotel.db(), ledger).savePartner(company);
    // Window 2 of the same stay names a company partner as payer. The invoice is then made out to
    // that partner, the buyer name and phone stay empty, and the notes end at the window number
    // without the guest's name.
    const std::int64_t companyWindow = hotel.db().execute(
        "INSERT INTO htl_folios (res_id, win, payer, partner_id, name) VALUES (?, 2, 'company', ?, 'شركة النور')",
        {stay, companyId});
    addLine("ROOM", 372.67, 15, 18.63, 1, "2024-03-04", companyWindow);
    const std::optional<WindowInvoice> invoice = FolioService(hotel.context()).invoiceFolioWindow(companyWindow);
    ASSERT_TRUE(invoice);
    const Row head = invoiceRow(invoice->invoiceId);
    EXPECT_EQ(head["partner_id"].intValue(), companyId);
    EXPECT_EQ(head.text("buyer_name"), "");
    EXPECT_EQ(head.text("buyer_phone"), "");
    EXPECT_EQ(head.text("notes"), "حجز R" + std::to_string(stay) + " — غرفة 204 — نافذة 2");
    // No separate manual entry may adjust the company's account after the sale.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM journals WHERE source_type = 'manual'"), 0)
        << "the company owes the invoice's own figures";
}

// The cases run in this order on one database and their deletions last. MUNI is still missing when
// the warehouse case runs, which does no harm because that case's BRKF line has no fee. A case
// added after them would have neither the MUNI code nor a warehouse.
TEST_F(FolioInvoicing, RefusalsBeforeTheSaveStampNothing) {
    struct Refusal {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    const Refusal refusals[] = {
        {"a line without code", [&] { addLine(std::nullopt, 100, 15); }, kFolioCodeWithoutItem},
        {"a fee and no MUNI code",
         [&] {
             addLine("ROOM", 95.24, 15, 4.76);
             hotel.db().execute("DELETE FROM htl_trx_codes WHERE code = 'MUNI'");
         },
         "كود العملية MUNI غير معرّف — عرّفه في إعداد الفندق"},
        {"no warehouse",
         [&] {
             addLine("BRKF", 100, 15);
             hotel.db().execute("DELETE FROM warehouses");
         },
         kFolioNoWarehouse},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        hotel.db().execute("DELETE FROM htl_folio_lines");
        r.arrange();
        // Taken after arrange, so the arranged lines are in the snapshot and only what the refused
        // call writes could change it.
        const std::string before = invoiceTables(hotel);
        EXPECT_EQ(refusalOf([&] { FolioService(hotel.context()).invoiceFolioWindow(window); }), r.message);
        EXPECT_EQ(invoiceTables(hotel), before);
    }
}

// The stamp fails after the sale was written: the sale goes with it, and so does its number.
TEST_F(FolioInvoicing, AFailedStampLeavesNoInvoiceAndGivesTheNumberBack) {
    addLine("BRKF", 100, 15);
    // The failing statement is the stamp, recognised by its opening words. If the service words
    // that UPDATE differently, the failure no longer strikes and the expected exception does not
    // come.
    testing::FailOnceGateway failing(hotel.db(), "UPDATE htl_folio_lines SET invoice_id");
    // The context wants a shared_ptr, but the gateway lives on this test's stack. The empty
    // deleter lends it without ownership; the default one would delete a stack object. The gateway
    // has to outlive the service that uses it.
    const HotelContext broken = hotel.contextOn(std::shared_ptr<DataGateway>(&failing, [](DataGateway*) {}));
    const std::string before = invoiceTables(hotel);
    const std::string sequences = testing::tablesState(hotel, {"sequences"});
    EXPECT_THROW(FolioService(broken).invoiceFolioWindow(window), DbException);
    EXPECT_EQ(invoiceTables(hotel), before);
    // The number is drawn in the same unit of work as the sale, so undoing the unit restores the
    // sequence too and leaves no gap in the invoice numbers.
    EXPECT_EQ(testing::tablesState(hotel, {"sequences"}), sequences);
    EXPECT_TRUE(FolioService(hotel.context()).invoiceFolioWindow(window)) << "the lines wait for the next invoice";
}

// Passes every statement through and, right after the invoice's own row is written, lets another desk's
// charge land on the same window inside the invoicing unit.
class SlippedChargeGateway : public testing::ForwardingGateway {
public:
    SlippedChargeGateway(DataGateway& inner, std::function<void()> slip)
        : ForwardingGateway(inner, "slipped-charge"), slip_(std::move(slip)) {}
    // The statement runs first and its result is kept before the slip, so the caller still gets
    // the invoice's id and not that of the charge inserted after it.
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        const std::int64_t result = ForwardingGateway::execute(sql, args);
        // The 20 characters are exactly the length of the text compared, and invoice_lines differs
        // at the last of them, so only the header's insert matches. The exchange empties slip_
        // before calling it, so the charge lands once even if another invoice header is written.
        if (slip_ && sql.substr(0, 20) == "INSERT INTO invoices") std::exchange(slip_, {})();
        return result;
    }

private:
    std::function<void()> slip_;
};

TEST_F(FolioInvoicing, AChargePostedMeanwhileStaysUninvoiced) {
    addLine("BRKF", 100, 15);
    std::int64_t slipped = 0;
    // The extra charge goes in through the hotel's own gateway, not through this wrapper. It lands
    // after the window's lines were read and before they are stamped, so a stamp by window instead
    // of by the lines read would catch it.
    SlippedChargeGateway gateway(hotel.db(), [&] { slipped = addLine("MINI", 20, 15); });
    const std::optional<WindowInvoice> invoice =
        FolioService(hotel.contextOn(std::shared_ptr<DataGateway>(&gateway, [](DataGateway*) {}))).invoiceFolioWindow(window);
    ASSERT_TRUE(invoice);
    // Shows that the slip really happened; without it the test would say nothing about a charge
    // arriving in between.
    ASSERT_GT(slipped, 0);
    EXPECT_EQ(invoiceLines(invoice->invoiceId).size(), 1u);
    EXPECT_TRUE(hotel.db().query("SELECT invoice_id FROM htl_folio_lines WHERE id = ?", {slipped})[0]["invoice_id"].isNull())
        << "not on the invoice, so not stamped";
    // The late charge is picked up by the next invoice, so it is neither lost nor billed twice.
    const std::optional<WindowInvoice> next = FolioService(hotel.context()).invoiceFolioWindow(window);
    ASSERT_TRUE(next);
    EXPECT_EQ(invoiceLines(next->invoiceId)[0].text("line_name"), "MINI");
}

TEST_F(FolioInvoicing, TheMunicipalityFeeIsBookedToTheAccountOfItsCode) {
    // The codes tab gave MUNI the accrued-expenses account: the fee is a levy held for the municipality.
    const std::int64_t levy = testing::accountIdOf(hotel, "225");
    hotel.db().execute("UPDATE htl_trx_codes SET account_id = ? WHERE code = 'MUNI'", {levy});
    TransactionCode muni = code("MUNI");
    // An invoice line is booked through its item, so changing the account on the code is not
    // enough: the sync carries it to the item. The code is read after the UPDATE so that it brings
    // the new account along.
    HotelSetupService(hotel.context()).syncTransactionCodeItem(muni, HotelActor::system);
    addLine("ROOM", 95.24, 15, 4.76);
    addLine("XBED", 95.24, 15, 4.76);
    const std::optional<WindowInvoice> invoice = FolioService(hotel.context()).invoiceFolioWindow(window);
    ASSERT_TRUE(invoice);
    const std::int64_t journal = invoiceRow(invoice->invoiceId)["journal_id"].intValue();
    // Credit less debit, since the levy is a liability: two fees of 4.76 give 9.52. Only the
    // invoice's own journal is summed, so other entries on the account do not count.
    EXPECT_EQ(toHalalas(queryDouble(hotel.db(), "SELECT SUM(credit - debit) FROM journal_lines WHERE journal_id = ? AND account_id = ?",
                                    {journal, levy})),
              952);
}

class ThrowingQueue : public EInvoiceQueue {
public:
    void queueZatcaSubmission(std::int64_t) override { throw std::runtime_error("الطابور متوقف"); }
};

TEST_F(FolioInvoicing, EveryWindowInvoiceIsHandedToTheQueueAfterItsCommit) {
    addLine("BRKF", 100, 15);
    RecordingEInvoiceQueue queue;
    const std::optional<WindowInvoice> invoice = FolioService(hotel.context(), &queue).invoiceFolioWindow(window);
    ASSERT_TRUE(invoice);
    // Exactly one call, with the id of the invoice just made.
    EXPECT_EQ(queue.calls(), (std::vector<std::int64_t>{invoice->invoiceId}));

    addLine("MINI", 20, 15);
    ThrowingQueue broken;
    // BRKF is already stamped, so this invoice covers only MINI. The queue throws after the
    // commit, when the sale can no longer be rolled back; the error therefore comes back as a
    // warning text beside the invoice id.
    const std::optional<WindowInvoice> second = FolioService(hotel.context(), &broken).invoiceFolioWindow(window);
    ASSERT_TRUE(second) << "a hand-over error never undoes the invoice";
    ASSERT_TRUE(second->einvoiceWarning);
    EXPECT_NE(second->einvoiceWarning->find("الطابور متوقف"), std::string::npos);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM invoices WHERE id = ?", {second->invoiceId}), 1);
}

TEST_F(FolioInvoicing, TheSeededHotelRolesChargePayAndInvoiceAsTheirRightsSay) {
    const std::string noCashier = "لا تملك صلاحية: " + std::string(findPermission("hotel.cashier")->label);
    struct RoleCase {
        const char* role;
        bool allowed;
    };
    for (const RoleCase& c : {RoleCase{"موظف استقبال", false}, RoleCase{"كاشير فندق", true}, RoleCase{"مراجع ليلي", true}}) {
        SCOPED_TRACE(c.role);
        const DefaultRole* role = findDefaultRole(c.role);
        ASSERT_NE(role, nullptr);
        // None of them may save vouchers, sales and partners in their own name but the cashier's vouchers.
        const std::set<std::string> rights(role->keys.begin(), role->keys.end());
        // The roles lack the rights to edit sales and partners, yet two of them may invoice. The
        // folio service must therefore write the sale under the hotel right and not ask the clerk
        // for the trading ones.
        EXPECT_EQ(rights.count("inv.sale.edit") + rights.count("partners.edit"), 0u);
        FolioService folios(hotel.contextWith(rights));
        // Each role gets a stay of its own, so the balance and the stamp counted below belong to
        // its actions alone.
        const std::int64_t own = hotel.addStay({.guest = c.role, .status = "in_house", .typeId = type,
                                                .arrival = "2024-03-04", .departure = "2024-03-06"});
        const std::int64_t w = FolioService(hotel.context()).listFolioWindows(own)[0].id;
        const std::string charge = refusalOf([&] { folios.postCharge(code("BRKF"), own, 57.5); });
        const std::string payment = refusalOf([&] { folios.recordFolioPayment(own, "cash", 57.5); });
        // For the role without the right the window is still empty, as its charge was refused. An
        // empty window gives an empty optional and no refusal, so the message here shows that the
        // right is checked before the lines are looked at.
        const std::string invoice = refusalOf([&] { folios.invoiceFolioWindow(w); });
        if (!c.allowed) {
            EXPECT_EQ(charge, noCashier);
            EXPECT_EQ(payment, noCashier);
            EXPECT_EQ(invoice, noCashier);
            continue;
        }
        EXPECT_EQ(charge, "(accepted)");
        EXPECT_EQ(payment, "(accepted)");
        EXPECT_EQ(invoice, "(accepted)");
        EXPECT_EQ(toHalalas(windowBalance(FolioService(hotel.context()).listFolioWindows(own)[0])), 0);
        // The window holds two rows, the charge and the payment, and only the charge is stamped.
        EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines WHERE folio_id = ? AND invoice_id IS NOT NULL",
                           {w}),
                  1);
    }
}

}  // namespace
// A tax-inclusive price is what the guest pays: however the nights split into net, fee and VAT, the invoice
// asks the folio's total, every journal balances and the guest accounts return to zero.
TEST_F(FolioInvoicing, TaxInclusiveNightsAreInvoicedAtWhatTheGuestPaid) {
    struct Case {
        const char* name;
        double rate;
        int nights;
        bool fee;
        Halalas total;
        Halalas added;  // the halala the invoice carries where no net reaches the total
    };
    // For 100.09 no net works if VAT is computed again: 87.03 gives 13.05 and 100.08, 87.04 gives
    // 13.06 and 100.10. The folio keeps 87.03 with 13.06, and the invoice takes over that VAT, so
    // added is zero here too.
    const Case cases[] = {
        {"three nights of 500.00", 500, 3, false, 150000, 0},
        {"three nights of 500.00 with the fee", 500, 3, true, 150000, 0},
        {"two nights of 450.00 with the fee", 450, 2, true, 90000, 0},
        {"four nights of 333.33", 333.33, 4, false, 133332, 0},
        {"a night of 1 000.05", 1000.05, 1, true, 100005, 0},
        {"three nights of 0.15", 0.15, 3, true, 45, 0},
        // The invoice carries the folio's VAT: no halala is left for a rounding line.
        {"three nights of 99 999.95 with the fee", 99999.95, 3, true, 29999985, 0},
        {"a night of 100.09", 100.09, 1, false, 10009, 0},
        {"two nights of 500.00", 500, 2, false, 100000, 0},
    };
    const std::int64_t otherRevenue = testing::accountIdOf(hotel, "44");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hotel.setSetting("hotel.muni_rate", c.fee ? "5" : "0");
        // The VAT queries below sum all charge lines without naming an invoice, so lines left from
        // an earlier case would spoil them.
        hotel.db().execute("DELETE FROM htl_folio_lines");
        FolioService folios(hotel.context());
        for (int n = 0; n < c.nights; ++n) {
            // The day is a single digit after the zero, so a case may have at most seven nights,
            // from the 3rd to the 9th.
            const std::string night = "2024-03-0" + std::to_string(3 + n);
            folios.postCharge(code("ROOM"), stay, c.rate,
                              {.description = "إقامة ليلة " + night, .byAudit = true, .businessDate = night,
                               .actor = HotelActor::system});
        }
        EXPECT_EQ(toHalalas(windowBalance(folios.listFolioWindows(stay)[0])), c.total) << "the folio";
        // The account keeps its balance from one case to the next, so the test compares the
        // movement and not the balance.
        const double revenueBefore = accountBalance(otherRevenue);
        const std::optional<WindowInvoice> invoice = folios.invoiceFolioWindow(window);
        ASSERT_TRUE(invoice);
        const Row head = invoiceRow(invoice->invoiceId);
        EXPECT_EQ(toHalalas(head["net_total"].realValue()), c.total) << "the invoice";
        // Net, VAT and any added halala add up to the payable, and the journals balance to the halala.
        EXPECT_EQ(toHalalas(head["total_before"].realValue()) - toHalalas(head["discount_value"].realValue()) +
                      toHalalas(head["tax_value"].realValue()) + toHalalas(head["extra_value"].realValue()),
                  c.total);
        EXPECT_EQ(toHalalas(head["extra_value"].realValue()), c.added);
        // Its VAT is the folio's, and so is every night's: two nights of 500.00 are 65.22 each, 130.44 in all.
        EXPECT_EQ(toHalalas(head["tax_value"].realValue()),
                  toHalalas(queryDouble(hotel.db(), "SELECT SUM(vat) FROM htl_folio_lines WHERE kind = 'charge'")));
        // Compared line by line only without a fee, because the folio's VAT for a night covers its
        // fee as well while the invoice taxes the fee on a separate line. MAX stands for every
        // night, as all nights of a case have the same price.
        if (!c.fee)
            for (const Row& l : invoiceLines(invoice->invoiceId))
                EXPECT_EQ(toHalalas(l.number("tax_value")),
                          toHalalas(queryDouble(hotel.db(), "SELECT MAX(vat) FROM htl_folio_lines WHERE kind = 'charge'")));
        // Each night of 500.00 is 434.78 and 65.22, so the VAT is 130.44. Computed on the joint
        // net of 869.56 it would be 130.43 and the invoice a halala short.
        if (c.rate == 500 && c.nights == 2) EXPECT_EQ(toHalalas(head["tax_value"].realValue()), 13044);
        EXPECT_EQ(toHalalas(head["rounding_value"].realValue()), c.added) << "the added halala is the tax's rounding, no charge";
        // Goes through all journals in the database, those of earlier cases included, and compares
        // in whole halalas so that sums of doubles cannot differ by a tiny fraction.
        for (const Row& j : hotel.db().query("SELECT id FROM journals"))
            EXPECT_EQ(toHalalas(queryDouble(hotel.db(), "SELECT COALESCE(SUM(debit), 0) FROM journal_lines WHERE journal_id = ?", {j["id"]})),
                      toHalalas(queryDouble(hotel.db(), "SELECT COALESCE(SUM(credit), 0) FROM journal_lines WHERE journal_id = ?", {j["id"]})))
                << "journal " << j.text("id");
        // The balance is debit less credit, so revenue credited makes it fall; hence the minus
        // sign in the comparison.
        const Halalas revenueMoved = toHalalas(accountBalance(otherRevenue)) - toHalalas(revenueBefore);
        EXPECT_EQ(revenueMoved, -toHalalas(head["extra_value"].realValue())) << "no residue booked beside the invoice";
    }
}

// However long the stay, the invoice of tax-inclusive nights with a municipality fee asks what the folio shows:
// seven nights of 412.37 with a 5 % fee are 2 886.59 on the folio and on the invoice (not 2 886.65), and so is
// every stay of 1 to 31 nights at a few awkward rates and fees. The drift is spread over the nights, a halala
// each, so no night's net moves by more than one.
TEST_F(FolioInvoicing, LongTaxInclusiveStaysAreInvoicedWhatTheFolioShows) {
    struct Case {
        double rate;
        const char* fee;
    };
    const Case cases[] = {{412.37, "5"}, {333.33, "2.5"}, {1234.56, "5"}, {99.99, "7"}, {777.77, "0"}};
    for (const Case& c : cases) {
        hotel.setSetting("hotel.muni_rate", c.fee);
        for (int nights = 1; nights <= 31; ++nights) {
            SCOPED_TRACE(std::to_string(c.rate) + " with a fee of " + c.fee + " %, " + std::to_string(nights) + " nights");
            hotel.db().execute("DELETE FROM htl_folio_lines");
            FolioService folios(hotel.context());
            // One night charged as the night audit charges it; the others are its copies on the days after.
            const std::int64_t first = folios.postCharge(code("ROOM"), stay, c.rate,
                                                         {.description = "إقامة ليلة", .byAudit = true,
                                                          .businessDate = "2024-03-01", .actor = HotelActor::system});
            // The copies repeat the first night's net, fee and VAT exactly and change only the
            // date. They leave out invoice_id, so they arrive unstamped. A price that is off by a
            // fraction of a halala thus repeats in the same direction up to 31 times, which is the
            // drift under test.
            for (int n = 1; n < nights; ++n)
                hotel.db().execute(
                    "INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, description, qty, amount, vat_rate, "
                    "vat, muni, total, by_audit) SELECT folio_id, res_id, date(biz_date, '+' || ? || ' days'), kind, code_id, "
                    "description, qty, amount, vat_rate, vat, muni, total, by_audit FROM htl_folio_lines WHERE id = ?",
                    {n, first});
            const Halalas folio = toHalalas(windowBalance(folios.listFolioWindows(stay)[0]));
            if (c.rate == 412.37 && nights == 7) EXPECT_EQ(folio, 288659);
            // All nights are equal and no payment is in the table, so the largest amount is the
            // net of any night. It is read before invoicing as the mark for the comparison below.
            const Halalas nightNet = toHalalas(queryDouble(hotel.db(), "SELECT MAX(amount) FROM htl_folio_lines"));
            const std::optional<WindowInvoice> invoice = folios.invoiceFolioWindow(window);
            ASSERT_TRUE(invoice);
            const Row head = invoiceRow(invoice->invoiceId);
            EXPECT_EQ(toHalalas(head["net_total"].realValue()), folio) << "the invoice asks the folio's total";
            // At most one halala may be added to the whole invoice, however many nights it has,
            // and it must be declared as rounding.
            EXPECT_LE(toHalalas(head["extra_value"].realValue()), 1);
            EXPECT_EQ(toHalalas(head["extra_value"].realValue()), toHalalas(head["rounding_value"].realValue()));
            // A night's line has its business date as note, which tells it from the fee line. The
            // fee line is left out because it sums the fees of all nights and cannot be compared
            // with one night's net.
            for (const Row& l : invoiceLines(invoice->invoiceId))
                if (!l.text("note").empty() && std::llabs(toHalalas(l.number("price")) - nightNet) > 1)  // a night
                    ADD_FAILURE() << "a night's net moved by more than a halala: " << l.number("price");
        }
    }
}

}  // namespace tesvar
