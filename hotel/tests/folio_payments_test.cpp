// Payments and refunds on the folio: the line and its voucher as one unit on the real ledger, the payer's
// account (the company's, else the guest accounts partner's), the cash or bank account, the refusals (each
// leaving the file as it was, the voucher number given back), the refund bound and the voucher numbers of
// two devices.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/permission_catalogue.h"
#include "database/testing/counting_gateway.h"
#include "hotel/folio/folio_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"
#include "trade/partners/partner_service.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::refusalOf;
using testing::tablesState;

// Reads the eight tables a payment may write into one comparable value. The refusal tests take it
// before and after a call, so a folio window, a guest accounts partner or a voucher number left
// behind by a refused payment shows as a difference.
std::string paymentTables(HotelFixture& hotel) {
    return tablesState(hotel, {"htl_folio_lines", "htl_folios", "journals", "journal_lines", "partners", "accounts", "app_meta", "sequences"});
}

std::int64_t accountId(HotelFixture& hotel, const std::string& code) { return testing::accountIdOf(hotel, code); }

// A company with its own ledger account, as the customers screen saves it.
std::int64_t companyWithAccount(HotelFixture& hotel, const std::string& name) {
    LedgerContext ledger;
    // This context grants partners.edit and answers false for other keys, so saving the partner
    // cannot lean on a wider right.
    ledger.hasPermission = [](std::string_view key) { return key == "partners.edit"; };
    Partner partner;
    partner.name = name;
    // The code is built from the name, so two companies made in one test need different names to
    // get different codes.
    partner.code = "CO-" + name;
    return PartnerService(&hotel.db(), ledger).savePartner(partner);
}

// One ledger line of a voucher, cut down to what the tests compare: the account, the two sides and
// the partner the line is booked under.
struct VoucherLine {
    std::int64_t account;
    double debit, credit;
    std::int64_t partner;
};

std::vector<VoucherLine> voucherLines(HotelFixture& hotel, std::int64_t journal) {
    std::vector<VoucherLine> out;
    // The order by line_no is what lets the tests index the result. A receipt has the cash or bank
    // account at [0] and the payer at [1]; a refund has the payer at [0] and the cash or bank
    // account at [1].
    for (const Row& r : hotel.db().query(
             "SELECT account_id, debit, credit, partner_id FROM journal_lines WHERE journal_id = ? ORDER BY line_no, id",
             {journal}))
        out.push_back({r["account_id"].intValue(), r["debit"].realValue(), r["credit"].realValue(), r["partner_id"].intValue()});
    return out;
}

class FolioPayments : public ::testing::Test {
protected:
    void SetUp() override {
        testing::seedCompany(hotel);
        // Between midnight and the audit: the business date is still yesterday.
        hotel.setBusinessDate("2024-03-04");
        type = hotel.addRoomType("STD", 300);
        // The stay is in house and has no company, so payments on its first window go to the guest
        // accounts partner. Its dates, 2 to 8 March, span the business date of 4 March.
        stay = hotel.addStay({.guest = "منصور", .status = "in_house", .typeId = type, .arrival = "2024-03-02",
                              .departure = "2024-03-08"});
    }
    // Takes row 0 without looking whether there is one, so the id must exist. The tests pass it
    // what recordFolioPayment returns, which is the id of the new folio line.
    Row lineOf(std::int64_t id) { return hotel.db().query("SELECT * FROM htl_folio_lines WHERE id = ?", {id})[0]; }
    Row journalOf(std::int64_t id) { return hotel.db().query("SELECT * FROM journals WHERE id = ?", {id})[0]; }
    // The booking number as the voucher descriptions print it: stay 1 gives R1.
    std::string conf() const { return "R" + std::to_string(stay); }

    HotelFixture hotel;
    std::int64_t type = 0, stay = 0;
};

// Follows three movements on one window, 500 in by card, 200 back in cash and 100 in by an
// unlabelled method, from the folio line through its journal_id to the voucher and its two ledger
// lines.
TEST_F(FolioPayments, ACardPaymentAndACashRefundPostTheirVouchersThroughTheGuestAccounts) {
    FolioService folios(hotel.context());
    const Row paid = lineOf(folios.recordFolioPayment(stay, "card", 500, {.reference = "AUTH-77"}));
    EXPECT_EQ(paid.text("kind"), "payment");
    EXPECT_EQ(paid["amount"].realValue(), 500);
    EXPECT_EQ(paid["total"].realValue(), 500);
    EXPECT_EQ(paid.text("description"), "دفعة — شبكة / بطاقة");
    EXPECT_EQ(paid.text("method"), "card");
    EXPECT_EQ(paid.text("reference"), "AUTH-77");
    EXPECT_EQ(paid.text("biz_date"), "2024-03-04") << "the line carries the business date";
    // A payment line has no transaction code, unlike a posted charge, and here it is tied to no
    // shift, so both columns must be null and not 0.
    EXPECT_TRUE(paid["shift_id"].isNull());
    EXPECT_TRUE(paid["code_id"].isNull());

    // The fixture does not make this partner; the card payment above did. Its id must therefore be
    // looked up after the payment, and the ASSERT stops the test before later queries use an id
    // that is not there.
    const std::int64_t guests = queryInt(hotel.db(), "SELECT id FROM partners WHERE code = 'HTL-GUESTS'");
    ASSERT_GT(guests, 0);
    const Row partner = hotel.db().query("SELECT * FROM partners WHERE id = ?", {guests})[0];
    EXPECT_EQ(partner.text("name"), "حسابات النزلاء");
    EXPECT_EQ(partner.text("kind"), "customer");
    EXPECT_EQ(partner["is_taxable"].intValue(), 0);
    EXPECT_EQ(partner.text("notes"), "حساب وسيط لعربون النزلاء ودفعاتهم وفواتيرهم — يُصفّر عند المغادرة");
    const std::int64_t guestAccount = partner["account_id"].intValue();
    ASSERT_GT(guestAccount, 0);
    // The partner's id is also kept in app_meta, as text, which is why it is compared with
    // to_string.
    EXPECT_EQ(hotel.db().query("SELECT v FROM app_meta WHERE k = 'hotel.guest_partner'")[0].text("v"), std::to_string(guests));

    const Row receipt = journalOf(paid["journal_id"].intValue());
    EXPECT_EQ(receipt.text("source_type"), "receipt");
    EXPECT_EQ(receipt.text("doc_date"), hotel.today) << "the voucher carries the calendar date";
    EXPECT_EQ(receipt.text("description"), "قبض — حجز " + conf());
    const std::vector<VoucherLine> in = voucherLines(hotel, receipt["id"].intValue());
    ASSERT_EQ(in.size(), 2u);
    // Money in by card: 500 is debited to account 1321 and credited to the guest partner's own
    // account. Both lines name the partner, including the one on the bank side.
    EXPECT_EQ(in[0].account, accountId(hotel, "1321"));
    EXPECT_EQ(in[0].debit, 500);
    EXPECT_EQ(in[1].account, guestAccount);
    EXPECT_EQ(in[1].credit, 500);
    EXPECT_EQ(in[0].partner, guests);
    EXPECT_EQ(in[1].partner, guests);

    // A negative amount is a refund. The folio line keeps the sign (-200), while the voucher holds
    // a positive 200 with its sides turned round: the guest account is debited and cash account
    // 1311 credited.
    const Row refund = lineOf(folios.recordFolioPayment(stay, "cash", -200));
    EXPECT_EQ(refund["total"].realValue(), -200);
    EXPECT_EQ(refund.text("description"), "ردّ مبلغ — نقداً");
    const Row out = journalOf(refund["journal_id"].intValue());
    // The ledger's word differs from the folio's: source_type payment means money going out, while
    // the folio line of money coming in has kind payment and a receipt voucher.
    EXPECT_EQ(out.text("source_type"), "payment");
    EXPECT_EQ(out.text("description"), "ردّ — حجز " + conf());
    const std::vector<VoucherLine> back = voucherLines(hotel, out["id"].intValue());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].account, guestAccount);
    EXPECT_EQ(back[0].debit, 200);
    EXPECT_EQ(back[1].account, accountId(hotel, "1311"));
    EXPECT_EQ(back[1].credit, 200);
    // The window's payments are net of refunds: 500 - 200 = 300.
    EXPECT_EQ(folios.listFolioWindows(stay)[0].payments, 300);

    // A deposit's note ends the voucher text; a method without label shows its code and takes the bank.
    const Row deposit = lineOf(folios.recordFolioPayment(stay, "wallet", 100, {.note = "عربون"}));
    EXPECT_EQ(deposit.text("description"), "دفعة — wallet");
    EXPECT_EQ(journalOf(deposit["journal_id"].intValue()).text("description"), "قبض — حجز " + conf() + " — عربون");
    EXPECT_EQ(voucherLines(hotel, deposit["journal_id"].intValue())[0].account, accountId(hotel, "1321"));
}

TEST_F(FolioPayments, ACashPaymentTakesTheUsersFirstCashBox) {
    // A second cash box the user is bound to comes before the settings' cash account.
    const std::int64_t parent = queryInt(hotel.db(), "SELECT parent_id FROM accounts WHERE code = '1311'");
    // The new box copies its level, type, nature and category from 1311 and hangs under the same
    // parent, so it differs from the settings' cash account in code, name and id alone. The value
    // execute returns is used as the new account's id.
    const std::int64_t box = hotel.db().execute(
        "INSERT INTO accounts (code, name, parent_id, level, acc_type, nature, category) SELECT '1319', "
        "'صندوق الاستقبال', ?, level, acc_type, nature, category FROM accounts WHERE code = '1311'",
        {parent});
    HotelContext context = hotel.context();
    // The box is bound on a local copy of the context, and the service is built from that copy.
    // The cash line of the voucher must then be on 1319 although 1311 is still there.
    context.scopes.allowedCashBoxes = std::set<std::int64_t>{box};
    const Row line = lineOf(FolioService(context).recordFolioPayment(stay, "cash", 80));
    EXPECT_EQ(voucherLines(hotel, line["journal_id"].intValue())[0].account, box);
}

TEST_F(FolioPayments, AMissingCompanyWindowIsMadeAndPaysThroughTheCompany) {
    const std::int64_t company = companyWithAccount(hotel, "النور");
    // This stay is still confirmed and arrives after the business date, so the test also shows
    // that money is taken before arrival.
    const std::int64_t withCompany = hotel.addStay({.guest = "شريك", .status = "confirmed", .typeId = type,
                                                    .arrival = "2024-03-06", .departure = "2024-03-08",
                                                    .partnerId = company});
    FolioService folios(hotel.context());
    // Window 2 is asked for by number before it exists. The payment makes it, gives it the stay's
    // company as payer and puts its line there, which the next checks follow from the window back
    // to the line.
    const Row line = lineOf(folios.recordFolioPayment(withCompany, "bank", 1000, {.window = 2}));
    const std::vector<FolioWindow> windows = folios.listFolioWindows(withCompany);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1].payer, "company");
    EXPECT_EQ(windows[1].partner_id, company);
    EXPECT_EQ(line["folio_id"].intValue(), windows[1].id);
    const std::int64_t companyAccount = queryInt(hotel.db(), "SELECT account_id FROM partners WHERE id = ?", {company});
    const std::vector<VoucherLine> lines = voucherLines(hotel, line["journal_id"].intValue());
    // In a receipt the payer is the second line, so the company's own account and partner id are
    // expected at [1].
    EXPECT_EQ(lines[1].account, companyAccount);
    EXPECT_EQ(lines[1].partner, company);
    EXPECT_EQ(folios.payerPartnerForWindow(windows[1].id), company);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM partners WHERE code = 'HTL-GUESTS'"), 0)
        << "a company payment needs no guest accounts partner";
}

TEST_F(FolioPayments, RefusalsLeaveTheFileAsItWasAndGiveTheNumberBack) {
    // This company has no ledger account, in contrast to those from companyWithAccount, so a
    // payment on its window finds no account to credit.
    const std::int64_t noAccount = hotel.addCompany("بلا حساب");
    const std::int64_t companyStay = hotel.addStay({.guest = "ض", .status = "in_house", .typeId = type,
                                                    .arrival = "2024-03-02", .departure = "2024-03-08",
                                                    .partnerId = noAccount});
    const std::int64_t left = hotel.addStay({.guest = "غ", .status = "checked_out", .typeId = type,
                                             .arrival = "2024-03-01", .departure = "2024-03-03"});
    const std::int64_t cancelled = hotel.addStay({.guest = "ك", .status = "cancelled", .typeId = type,
                                                  .arrival = "2024-03-06", .departure = "2024-03-08"});
    const std::int64_t closedStay = hotel.addStay({.guest = "ق", .status = "in_house", .typeId = type,
                                                   .arrival = "2024-03-02", .departure = "2024-03-08"});
    // Closes the windows of this stay directly in the table. The stay itself remains in house, so
    // the refusal it leads to comes from the window's status and not from the stay's.
    hotel.db().execute("UPDATE htl_folios SET status = 'closed' WHERE res_id = ?", {closedStay});
    const std::string noCashier = "لا تملك صلاحية: " + std::string(findPermission("hotel.cashier")->label);

    // One refused call and the exact text it must give. The context is a function so that it is
    // built when its case runs, from the settings and rights that case needs.
    struct Refusal {
        const char* name;
        std::function<HotelContext()> context;
        std::int64_t stay;
        const char* method;
        double amount;
        std::int64_t window;
        std::string message;
    };
    auto plain = [&] { return hotel.context(); };
    auto withSetting = [&](std::string key, std::string value) {
        // The key and value are captured by copy because the inner lambda is called after
        // withSetting has returned, when its parameters are gone.
        return [&, key, value] {
            HotelContext c = hotel.context();
            // The settings are copied before the change, since the context holds them through a
            // shared pointer and the other cases must keep seeing the plain values.
            auto settings = std::make_shared<HotelSettings>(*c.settings);
            (*settings)[key] = value;
            c.settings = settings;
            return c;
        };
    };
    // Several cases name a window that does not exist yet (2, 3 or 4), so a refusal that comes
    // after the window was made must take the window back too. The amounts sit on the edges: 0.004
    // rounds to no halala, and -0.01 is one halala more than the zero credit of a stay that has
    // paid nothing.
    const Refusal refusals[] = {
        {"amount below 0.005", plain, stay, "cash", 0.004, 1, kFolioAmountRefusal},
        {"no such stay", plain, 999, "cash", 100, 2, kFolioNoReservation},
        {"a stay that left, on a new window", plain, left, "cash", 100, 3, kFolioClosedStay},
        {"a cancelled stay", plain, cancelled, "cash", 100, 1, kFolioClosedStay},
        {"a closed window", plain, closedStay, "cash", 100, 1, kFolioClosedWindow},
        {"a company without account, its window new", plain, companyStay, "bank", 100, 2, kFolioPayerWithoutAccount},
        {"no bank account of that code", withSetting("acc.bank", "9999"), stay, "card", 100, 1, kFolioNoCashAccount},
        {"a refund above the guest's credit", plain, stay, "cash", -0.01, 1, kFolioRefundAboveCredit},
        {"no cashier right", [&] { return hotel.contextWith({"hotel.view", "hotel.frontdesk"}); }, stay, "cash", 100, 1,
         noCashier},
        {"a voucher the ledger refuses (locked date)", withSetting("system.lock_date", "2024-12-31"), stay, "cash", 100,
         4, "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ"},
    };
    // Taken once, after the stays are set up and before the first case. The cases share it, so
    // whatever one of them leaves behind fails its own comparison.
    const std::string before = paymentTables(hotel);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        FolioService folios(r.context());
        EXPECT_EQ(refusalOf([&] { folios.recordFolioPayment(r.stay, r.method, r.amount, {.window = r.window}); }), r.message);
        EXPECT_EQ(paymentTables(hotel), before);
    }
    // The locked voucher's number came back: the first receipt still gets the first number.
    LocalDatabase& db = hotel.db();
    // The preview tells the next receipt number without using it up, so the payment that follows
    // must be given exactly that number.
    const std::string expected = DocumentNumbering(db, *hotel.context().settings).previewDocumentNumber("receipt");
    const Row line = lineOf(FolioService(hotel.context()).recordFolioPayment(stay, "cash", 100));
    EXPECT_EQ(journalOf(line["journal_id"].intValue()).text("doc_no"), expected);
}

TEST_F(FolioPayments, ARefundGoesUpToTheGuestsCreditUnlessTheUserMayVoid) {
    FolioService folios(hotel.context());
    folios.recordFolioPayment(stay, "cash", 300);
    // The charge brings the guest's credit down from 300 to 200. The next three refunds work on
    // that bound: 200.01 is refused, 200 passes, and then 0.01 is refused because nothing is left.
    folios.postCharge(HotelSetupService(hotel.context()).transactionCodeByCode("BRKF"), stay, 100);
    EXPECT_EQ(refusalOf([&] { folios.recordFolioPayment(stay, "cash", -200.01); }), kFolioRefundAboveCredit);
    EXPECT_GT(folios.recordFolioPayment(stay, "cash", -200), 0) << "exactly the credit";
    EXPECT_EQ(refusalOf([&] { folios.recordFolioPayment(stay, "cash", -0.01); }), kFolioRefundAboveCredit);
    const std::string noCashier = "لا تملك صلاحية: " + std::string(findPermission("hotel.cashier")->label);
    const std::int64_t w = folios.listFolioWindows(stay)[0].id;
    // Calls the voucher step directly, without recordFolioPayment before it, to show that this
    // step asks for the cashier right by itself.
    EXPECT_EQ(refusalOf([&] { FolioService(hotel.contextWith({"hotel.view"})).postFolioVoucher("ردّ", w, "cash", false, 10); }),
              noCashier);
    std::set<std::string> rights = {"hotel.cashier", "hotel.void"};
    EXPECT_GT(FolioService(hotel.contextWith(rights)).recordFolioPayment(stay, "cash", -50), 0);
    // With the void right 50 went out beyond a credit of zero, so the guest now owes it: 300 paid
    // - 100 charged - 250 refunded leaves a balance of 50.00, or 5000 halalas. A positive balance
    // is a debt to the hotel.
    EXPECT_EQ(toHalalas(windowBalance(folios.listFolioWindows(stay)[0])), 5000);
}

// A cancelled stay takes no more money, but its deposit goes back with its payment voucher, up to what it
// holds even for a user who may void, and only for a cashier; a refused refund leaves the file as it was.
TEST_F(FolioPayments, ACancelledStaysDepositGoesBackWithItsVoucherAndNoMore) {
    const std::int64_t booked = hotel.addStay({.guest = "سعد", .status = "confirmed", .typeId = type, .arrival = "2024-03-10",
                                               .departure = "2024-03-12"});
    FolioService folios(hotel.context());
    // The deposit has to be taken while the stay is confirmed, because after the cancellation
    // money in is refused.
    folios.recordFolioPayment(booked, "cash", 250, {.note = std::string("عربون")});
    // The status is written straight to the table, so none of the cancellation's own steps run and
    // the deposit stays where it was.
    hotel.db().execute("UPDATE htl_reservations SET status = 'cancelled', cancel_reason = 'x' WHERE id = ?", {booked});

    const std::string before = paymentTables(hotel);
    EXPECT_EQ(refusalOf([&] { folios.recordFolioPayment(booked, "cash", 50); }), kFolioClosedStay);
    std::set<std::string> voider = {"hotel.cashier", "hotel.void"};
    // The void right lifts the refund bound on a stay in house but not on a cancelled one: 250.01
    // against the 250 held is refused.
    EXPECT_EQ(refusalOf([&] { FolioService(hotel.contextWith(voider)).recordFolioPayment(booked, "cash", -250.01); }),
              kFolioRefundAboveCredit);
    EXPECT_NE(refusalOf([&] { FolioService(hotel.contextWith({"hotel.view"})).recordFolioPayment(booked, "cash", -250); }), "");
    EXPECT_EQ(paymentTables(hotel), before);

    const Row line = lineOf(folios.recordFolioPayment(booked, "cash", -250));
    EXPECT_DOUBLE_EQ(line["total"].realValue(), -250);
    const Row voucher = journalOf(line["journal_id"].intValue());
    EXPECT_EQ(voucher.text("source_type"), "payment");
    const auto lines = voucherLines(hotel, line["journal_id"].intValue());
    ASSERT_EQ(lines.size(), 2u);
    // Adds the two lines side by side, so the check holds whichever line comes first: 250 in debit
    // and 250 in credit, a balanced voucher.
    EXPECT_DOUBLE_EQ(lines[0].debit + lines[1].debit, 250);
    EXPECT_DOUBLE_EQ(lines[0].credit + lines[1].credit, 250);
    EXPECT_EQ(toHalalas(windowBalance(folios.listFolioWindows(booked)[0])), 0);
    EXPECT_EQ(refusalOf([&] { folios.recordFolioPayment(booked, "cash", -0.01); }), kFolioRefundAboveCredit);
}

TEST_F(FolioPayments, TwoDesksPayingBackOneCreditPayItOnce) {
    FolioService(hotel.context()).recordFolioPayment(stay, "cash", 300);
    // A second gateway over the same database plays the second desk. It lives on the stack, so the
    // shared pointer made from it below has a deleter that does nothing; an ordinary one would
    // delete an object it does not own.
    testing::CountingGateway second(hotel.db());
    FolioService late(hotel.contextOn(std::shared_ptr<DataGateway>(&second, [](DataGateway*) {})));
    // The other desk's refund lands after this one read the stay and before its own unit begins.
    second.beforeNextTransaction([&] { FolioService(hotel.context()).recordFolioPayment(stay, "cash", -300); });
    // Both desks saw a credit of 300. The late one is refused because the bound is checked again
    // inside its transaction, where the credit is already 0; a check made before it alone would
    // let 600 go out.
    EXPECT_EQ(refusalOf([&] { late.recordFolioPayment(stay, "cash", -300); }), kFolioRefundAboveCredit);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines WHERE total < 0"), 1);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM journals WHERE source_type = 'payment'"), 1);
}

TEST_F(FolioPayments, TheGuestAccountsPartnerIsMadeAgainWhenItIsGone) {
    FolioService folios(hotel.context());
    folios.recordFolioPayment(stay, "cash", 100);
    const std::int64_t first = folios.guestAccountsPartner();
    EXPECT_EQ(folios.guestAccountsPartner(), first) << "found, not made twice";
    // Removes the partner but leaves its id in app_meta, so the next payment meets a stored id
    // that leads to no row. It must make a new partner instead of booking the voucher under the
    // old id.
    hotel.db().execute("DELETE FROM partners WHERE id = ?", {first});
    const Row line = lineOf(folios.recordFolioPayment(stay, "cash", 100));
    const std::int64_t second = queryInt(hotel.db(), "SELECT id FROM partners WHERE code = 'HTL-GUESTS'");
    EXPECT_NE(second, first);
    EXPECT_EQ(hotel.db().query("SELECT v FROM app_meta WHERE k = 'hotel.guest_partner'")[0].text("v"), std::to_string(second));
    EXPECT_EQ(voucherLines(hotel, line["journal_id"].intValue())[1].partner, second);
    // The stored id is replaced under the same key, so one row remains and it names the new
    // partner.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM app_meta WHERE k = 'hotel.guest_partner'"), 1);
}

TEST_F(FolioPayments, TwoDevicesNumberTheirVouchersApart) {
    hotel.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('sequences.per_terminal', '1')");
    // Gives a context as another device would have it. The settings are copied for each call, so
    // DESK0001 and DESK0002 do not write into one shared map, while both work on the same company
    // file.
    auto onDevice = [&](const std::string& device) {
        HotelContext c = hotel.context();
        auto settings = std::make_shared<HotelSettings>(*c.settings);
        (*settings)["device.code"] = device;
        c.settings = settings;
        return c;
    };
    const Row a = lineOf(FolioService(onDevice("DESK0001")).recordFolioPayment(stay, "cash", 100));
    const Row b = lineOf(FolioService(onDevice("DESK0002")).recordFolioPayment(stay, "cash", 100));
    const std::string numberA = journalOf(a["journal_id"].intValue()).text("doc_no");
    const std::string numberB = journalOf(b["journal_id"].intValue()).text("doc_no");
    EXPECT_NE(numberA, numberB);
    // rfind with position 0 looks at the start of the string alone, so a result of 0 means that
    // the number begins with the device's prefix.
    EXPECT_EQ(numberA.rfind(deviceNumberPrefix("DESK0001"), 0), 0u) << numberA;
    EXPECT_EQ(numberB.rfind(deviceNumberPrefix("DESK0002"), 0), 0u) << numberB;
}

}  // namespace
}  // namespace tesvar
