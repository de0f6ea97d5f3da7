// The folio through the data server on loopback: two desks of one company, one with a device copy and one
// without, each taking a payment on the same stay (the first makes the guest accounts partner, the second
// finds it), a charge and the window's invoice. The vouchers carry each device's own numbers, the guest
// accounts return to zero, and the server holds exactly what was posted.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "company/opening/company_seed.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/document_numbering.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/fault_proxy.h"
#include "dataserver/testing/test_server.h"
#include "hotel/folio/folio_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::HotelFixture;
using testing::TempFolder;
using testing::TestDataServer;
using namespace std::chrono_literals;

class FolioOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        seedCompanyData(hotel.db(), CompanyValues{});
        hotel.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('sequences.per_terminal', '1')");
        hotel.setSetting("hotel.rates_include_vat", "1");
        hotel.setSetting("hotel.muni_rate", "5");
        const std::int64_t type = hotel.addRoomType("STD", 450);
        const std::int64_t room = hotel.addRoom("204", type);
        stay = hotel.addStay({.guest = "نزيل الخادم", .status = "in_house", .typeId = type, .roomId = room,
                              .arrival = "2024-03-03", .departure = "2024-03-06"});
        // The codes' catalogue items exist before the desks start, as the set-up leaves them.
        HotelSetupService(hotel.context()).ensureTransactionCodeItems(HotelActor::system);
        hotel.db().close();
        fs::copy_file(hotel.path(), server.companyFile());
        direct = std::make_unique<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    }
    std::unique_ptr<SyncedDatabase> desk(const std::string& code, bool deviceCopy) {
        SyncedDatabase::Options options{.scheduler = false};
        options.deviceCode = [code] { return code; };
        const fs::path where = folder.path() / code;
        if (deviceCopy) options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        EXPECT_EQ(db->atomicCommitReady(), deviceCopy);
        return db;
    }
    // A desk that reaches the server through a proxy that can cut it off, with its device copy.
    std::unique_ptr<SyncedDatabase> cutOffDesk(const std::string& code) {
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        const fs::path where = folder.path() / code;
        options.branchFolder = [where] { return where; };
        options.copyPullWait = 1min;
        options.pause = [](std::chrono::milliseconds) {};
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(proxy.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        EXPECT_TRUE(db->deviceCopy());
        return db;
    }
    HotelContext contextOn(DataGateway& db, const std::string& device) {
        HotelContext c = hotel.contextOn(std::shared_ptr<DataGateway>(&db, [](DataGateway*) {}));
        auto settings = std::make_shared<HotelSettings>(*c.settings);
        (*settings)["device.code"] = device;
        c.settings = settings;
        return c;
    }

    TestDataServer server;
    testing::FaultProxy proxy{server.port()};
    testing::ManualClock time;
    HotelFixture hotel;
    TempFolder folder;
    std::unique_ptr<ServerDatabase> direct;
    std::int64_t stay = 0;
};

TEST_F(FolioOnServer, TwoDesksTakePaymentsAndOneInvoicesTheWindow) {
    const std::string codeA = "A1B2C3D4E5F6A7B80001", codeB = "A1B2C3D4E5F6A7B80002";
    auto deskA = desk(codeA, true);
    auto deskB = desk(codeB, false);
    FolioService folioA(contextOn(*deskA, codeA));
    FolioService folioB(contextOn(*deskB, codeB));

    const std::int64_t paidA = folioA.recordFolioPayment(stay, "cash", 500);
    const std::int64_t paidB = folioB.recordFolioPayment(stay, "card", 400);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM partners WHERE code = 'HTL-GUESTS'"), 1)
        << "the second desk found the partner the first made";
    const Rows vouchers = direct->query(
        "SELECT j.doc_no, j.source_type FROM htl_folio_lines l JOIN journals j ON j.id = l.journal_id "
        "WHERE l.id IN (?, ?) ORDER BY l.id",
        {paidA, paidB});
    ASSERT_EQ(vouchers.size(), 2u);
    EXPECT_EQ(vouchers[0].text("doc_no").rfind(deviceNumberPrefix(codeA), 0), 0u) << vouchers[0].text("doc_no");
    EXPECT_EQ(vouchers[1].text("doc_no").rfind(deviceNumberPrefix(codeB), 0), 0u) << vouchers[1].text("doc_no");

    for (const char* night : {"2024-03-03", "2024-03-04"})
        folioB.postCharge(HotelSetupService(contextOn(*deskB, codeB)).transactionCodeByCode("ROOM"), stay, 450,
                          {.byAudit = true, .businessDate = night, .actor = HotelActor::system});
    const std::int64_t window = folioA.listFolioWindows(stay)[0].id;
    const std::optional<WindowInvoice> invoice = folioA.invoiceFolioWindow(window);
    ASSERT_TRUE(invoice);
    EXPECT_EQ(toHalalas(queryDouble(*direct, "SELECT net_total FROM invoices WHERE id = ?", {invoice->invoiceId})), 90000);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM htl_folio_lines WHERE kind = 'charge' AND invoice_id = ?",
                       {invoice->invoiceId}),
              2);
    // Paid 900, invoiced 900: the guest accounts stand at zero.
    const std::int64_t guestAccount =
        queryInt(*direct, "SELECT account_id FROM partners WHERE code = 'HTL-GUESTS'");
    EXPECT_EQ(toHalalas(queryDouble(*direct, "SELECT COALESCE(SUM(debit - credit), 0) FROM journal_lines WHERE account_id = ?",
                                    {guestAccount})),
              0);
    EXPECT_FALSE(folioB.invoiceFolioWindow(window)) << "nothing left for the other desk";
}

// Without a device copy a transaction's reads do not see its writes: the first payment still makes its new
// window, the guest accounts partner with its account and the voucher against it, all in one unit.
TEST_F(FolioOnServer, ADeskWithoutADeviceCopyMakesTheWindowAndThePartnerOfAFirstPayment) {
    const std::string code = "A1B2C3D4E5F6A7B80003";
    auto plain = desk(code, false);
    FolioService folios(contextOn(*plain, code));
    const std::int64_t line = folios.recordFolioPayment(stay, "cash", 250, {.window = 3, .note = "عربون"});
    const Rows rows = direct->query(
        "SELECT f.win, f.payer, l.total, j.description, p.code FROM htl_folio_lines l JOIN htl_folios f ON f.id = l.folio_id "
        "JOIN journals j ON j.id = l.journal_id JOIN journal_lines jl ON jl.journal_id = j.id AND jl.credit > 0 "
        "JOIN partners p ON p.account_id = jl.account_id WHERE l.id = ?",
        {line});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["win"].intValue(), 3);
    EXPECT_EQ(rows[0].text("payer"), "guest");
    EXPECT_EQ(rows[0]["total"].realValue(), 250);
    EXPECT_EQ(rows[0].text("code"), "HTL-GUESTS");
    EXPECT_EQ(rows[0].text("description"), "قبض — حجز R" + std::to_string(stay) + " — عربون");
    EXPECT_EQ(queryScalar(*direct, "SELECT v FROM app_meta WHERE k = 'hotel.guest_partner'")->toText(),
              std::to_string(queryInt(*direct, "SELECT id FROM partners WHERE code = 'HTL-GUESTS'")));
}

// Both desks lose the server and keep taking payments on their device copies; back online, every voucher
// reaches the server once, under a number no other device used.
TEST_F(FolioOnServer, TwoDesksOfflineNumberTheirVouchersApartAndUploadThemOnce) {
    const std::string codeA = "C1C2C3C4C5C6C7C80001", codeB = "C1C2C3C4C5C6C7C80002";
    auto deskA = cutOffDesk(codeA);
    auto deskB = cutOffDesk(codeB);
    FolioService folioA(contextOn(*deskA, codeA));
    FolioService folioB(contextOn(*deskB, codeB));
    // Online first: the guest accounts partner, and each device's block of ids.
    folioA.recordFolioPayment(stay, "cash", 100);
    folioB.recordFolioPayment(stay, "cash", 100);
    ASSERT_TRUE(deskA->replaceDeviceCopyFromSnapshot());
    ASSERT_TRUE(deskB->replaceDeviceCopyFromSnapshot());

    proxy.rule([](const testing::FaultProxy::Request&, std::size_t) {
        return testing::FaultProxy::Action::dropBeforeForwarding;
    });
    for (SyncedDatabase* desk : {deskA.get(), deskB.get()}) {
        try {
            desk->execute("UPDATE htl_folios SET status = status WHERE id = -1");
        } catch (const OfflineSwitchException&) {
        }
        ASSERT_FALSE(desk->online());
    }
    for (int i = 0; i < 2; ++i) {
        folioA.recordFolioPayment(stay, "cash", 10);
        folioB.recordFolioPayment(stay, "card", 20);
    }
    proxy.rule({});
    ASSERT_TRUE(deskA->reconnectAndReplay());
    ASSERT_TRUE(deskB->reconnectAndReplay());

    const Rows receipts = direct->query(
        "SELECT j.doc_no, l.total FROM htl_folio_lines l JOIN journals j ON j.id = l.journal_id "
        "WHERE l.kind = 'payment' ORDER BY l.id");
    ASSERT_EQ(receipts.size(), 6u);
    std::set<std::string> numbers;
    for (const Row& r : receipts) numbers.insert(r.text("doc_no"));
    EXPECT_EQ(numbers.size(), 6u) << "no voucher number twice";
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM journals WHERE source_type = 'receipt'"), 6);
    EXPECT_EQ(toHalalas(queryDouble(*direct, "SELECT SUM(total) FROM htl_folio_lines WHERE kind = 'payment'")), 26000);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM partners WHERE code = 'HTL-GUESTS'"), 1);
}


// The desk's corrections through the server: a receipt taken on one desk is corrected on the other (the
// reversing voucher, line and void mark as one commit), and the first desk, correcting it again, is refused;
// a charge moves to another window and the window that took a payment keeps its payer.
TEST_F(FolioOnServer, TwoDesksCorrectALineOnceAndMoveACharge) {
    const std::string codeA = "D1D2D3D4D5D6D7D80001", codeB = "D1D2D3D4D5D6D7D80002";
    auto deskA = desk(codeA, true);
    auto deskB = desk(codeB, false);
    HotelContext a = contextOn(*deskA, codeA), b = contextOn(*deskB, codeB);
    for (HotelContext* c : {&a, &b}) {
        c->hasPermission = [](std::string_view key) {
            return key == "hotel.cashier" || key == "hotel.void" || key == "hotel.rates";
        };
    }
    FolioService folioA(a), folioB(b);
    const std::int64_t receipt = folioA.recordFolioPayment(stay, "cash", 100);
    const std::int64_t reversing = folioB.correctFolioLine(receipt, "قبض مكرر");
    EXPECT_EQ(queryInt(*direct, "SELECT voided FROM htl_folio_lines WHERE id = ?", {receipt}), 1);
    EXPECT_EQ(queryInt(*direct, "SELECT void_of FROM htl_folio_lines WHERE id = ?", {reversing}), receipt);
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM journals WHERE source_type = 'payment'"), 1);
    try {
        folioA.correctFolioLine(receipt, "مرة أخرى");
        ADD_FAILURE() << "corrected twice";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), kFolioAlreadyCorrected);
    }
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM htl_folio_lines WHERE void_of = ?", {receipt}), 1);
    EXPECT_EQ(toHalalas(queryDouble(*direct, "SELECT SUM(total) FROM htl_folio_lines WHERE kind = 'payment'")), 0);

    const std::int64_t charge = folioA.postCharge(HotelSetupService(a).transactionCodeByCode("BRKF"), stay, 50, {.window = 1});
    folioB.moveLineToWindow(charge, 2);
    EXPECT_EQ(queryInt(*direct, "SELECT f.win FROM htl_folio_lines l JOIN htl_folios f ON f.id = l.folio_id WHERE l.id = ?",
                       {charge}),
              2);
    const std::int64_t window1 = folioB.listFolioWindows(stay)[0].id;
    EXPECT_THROW(folioB.setWindowPayer(window1, std::nullopt), ValidationError);
}

}  // namespace
}  // namespace tesvar
