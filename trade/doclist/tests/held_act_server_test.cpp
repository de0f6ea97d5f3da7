// A customer deleted on one device (E) while another (F), cut off too, works on: it makes a new item, buys
// it for cash, makes a new customer, sells to it, opens a till shift with cash sales, and sells one on credit
// to the deleted customer. Whichever links back first, and whichever way the card is settled, only that
// credit sale (its lines, journal, stock moves and cost-layer uses) waits on the card: everything else F did
// stands on the server and on F's copy, no row anywhere points at a deleted row, and one card names the act
// in words.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "access/auth/signed_in_user.h"
#include "company/linking/sync_conflicts.h"
#include "database/gateway/local_database.h"
#include "database/schema/row_dependencies.h"
#include "database/sync/synced_database.h"
#include "database/testing/dangling_rows_of_file.h"
#include "dataserver/testing/synced_devices.h"
#include "inventory/catalogue/item_service.h"
#include "trade/doclist/tests/devices_apart.h"
#include "trade/documents/tests/trade_fixture.h"
#include "trade/partners/partner_service.h"

namespace tesvar {
namespace {

enum class Work { newItemAndPurchase, newCustomerAndSales, shiftWithHeldSale };

struct HeldCase {
    const char* what;
    Work work;
    bool deleterFirst;  // E links back before F
    bool branchSide;    // the settlement asked for; a card that does not offer it is settled the other way
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.what; }

class HeldActTest : public ::testing::TestWithParam<HeldCase>, protected testing::DevicesApart {
protected:
    void SetUp() override {
        item = book.addItem("IX832");
        book.receive(item, 10, 20);
        // The parent of the customers' own accounts, for a customer made on a device.
        book.db().execute("INSERT INTO accounts (code, name, level, nature, category) VALUES ('121', 'العملاء', 3, 'debit', 'asset')");
        keeper.username = "keeper";
        keeper.permissions = {"tools.maintenance"};
        ASSERT_NO_FATAL_FAILURE(start(book));
    }
    void TearDown() override { stop(); }

    std::int64_t save(TradeDocument d) { return book.service(device[1].get(), nullptr, context[1])->saveTradeDocument(d, 1); }
    TradeDocument sale(std::int64_t what, double price, const std::string& payment, std::optional<std::int64_t> partner,
                       std::optional<std::int64_t> shift = std::nullopt) {
        TradeDocument d = testing::doc("sale", {testing::itemLine(what, 1, price, 15)});
        d.payment_method = payment;
        d.partner_id = partner;
        d.shift_id = shift;
        return d;
    }

    // E deletes the customer; F does the case's work apart. The credit sale to the deleted customer is
    // `held`; every other record and document F made is in `kept` (table, id).
    void bothAct() {
        ASSERT_EQ(PartnerService(device[0].get(), context[0].ledger).deletePartner(book.customer()), std::nullopt);
        SyncedDatabase& f = *device[1];
        std::int64_t sold = item;
        if (GetParam().work != Work::shiftWithHeldSale) {
            Item lamp;
            lamp.code = "IX950";
            lamp.name = "مصباح مكتب";
            sold = ItemService(&f, context[1]).saveItem(lamp);
            kept.push_back({"items", sold});
            TradeDocument bought = testing::doc("purchase", {testing::itemLine(sold, 3, 40, 15)});
            bought.payment_method = "cash";
            bought.partner_id = book.vendor();
            kept.push_back({"invoices", save(bought)});
        }
        if (GetParam().work == Work::newCustomerAndSales) {
            Partner buyer;
            buyer.code = "CX900";
            buyer.name = "مؤسسة الندى";
            buyer.mobile = "0500000900";
            const std::int64_t partner = PartnerService(&f, context[1].ledger).savePartner(buyer);
            kept.push_back({"partners", partner});
            kept.push_back({"accounts", PartnerService(&f, context[1].ledger).getPartnerById(partner)->account_id.value_or(0)});
            TradeDocument second = testing::doc("purchase", {testing::itemLine(sold, 2, 40, 15)});
            second.payment_method = "cash";
            second.partner_id = book.vendor();
            kept.push_back({"invoices", save(second)});
            kept.push_back({"invoices", save(sale(sold, 90, "credit", partner))});
        }
        std::optional<std::int64_t> shift;
        if (GetParam().work == Work::shiftWithHeldSale) {
            // The till's shift, as the shift service opens it.
            shift = f.execute("INSERT INTO pos_shifts (terminal, user_id, user_name, opened_at, opening_cash, status) "
                              "VALUES ('POS-1', 1, 'كاشير', '2026-01-10T08:00:00', 200, 'open')");
            kept.push_back({"pos_shifts", *shift});
            for (int n = 0; n < 3; ++n) kept.push_back({"invoices", save(sale(item, 100, "cash", std::nullopt, shift))});
        }
        held = save(sale(sold, 100, "credit", book.customer(), shift));
        heldNumber = queryScalar(*device[1], "SELECT doc_no FROM invoices WHERE id = ?", {held})->toText();
    }

    std::int64_t countIn(const std::string& file, const std::string& sql, const Args& args = {}) {
        LocalDatabase db(file, LocalDatabase::Options{.separateConnection = true});
        db.open();
        const std::int64_t n = queryInt(db, sql, args);
        db.close();
        return n;
    }
    std::string serverFile() { return devices->server.companyFile(); }
    std::string copyOfF() { return device[1]->deviceCopy()->path(); }

    // No row points at a deleted one: through every id column of the list, and a document's moves and cost
    // layers by its kind and id.
    void expectNothingDangling(const std::string& file, const std::string& where) {
        EXPECT_EQ(testing::danglingRowsOfFile(file), "") << where << devices->conflicts();
        for (const char* table : {"stock_moves", "cost_layers", "cost_layer_uses"})
            EXPECT_EQ(countIn(file, std::string("SELECT COUNT(*) FROM ") + table +
                                        " r WHERE r.doc_type IN ('sale', 'purchase') AND NOT EXISTS (SELECT 1 FROM invoices i WHERE i.id = r.doc_id)"),
                      0)
                << table << " of a document that is not there, " << where;
        EXPECT_EQ(countIn(file, "SELECT COUNT(*) FROM invoices i WHERE NOT EXISTS (SELECT 1 FROM invoice_lines l WHERE l.invoice_id = i.id)"), 0)
            << "a document without its lines, " << where;
    }
    // Everything F made but the held sale stands in the file, each document with its lines, moves and journal.
    void expectKeptStand(const std::string& file, const std::string& where) {
        for (const auto& [table, id] : kept) {
            EXPECT_EQ(countIn(file, "SELECT COUNT(*) FROM " + table + " WHERE id = ?", {id}), 1) << table << " " << id << ", " << where;
            if (table != "invoices") continue;
            EXPECT_GT(countIn(file, "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = ?", {id}), 0) << where;
            EXPECT_EQ(countIn(file, "SELECT COUNT(*) FROM stock_moves WHERE doc_id = ?", {id}), 1) << where;
            EXPECT_GT(countIn(file, "SELECT COUNT(*) FROM journal_lines l JOIN invoices i ON i.journal_id = l.journal_id WHERE i.id = ?", {id}), 0)
                << "its journal, " << where;
        }
        if (GetParam().work == Work::shiftWithHeldSale)
            EXPECT_EQ(countIn(file, "SELECT CAST(ROUND(SUM(net_total) * 100) AS INTEGER) FROM invoices WHERE shift_id = ? AND payment_method = 'cash'",
                              {kept.front().second}),
                      34500)
                << "the cash the shift took, " << where;
    }
    // The held sale stands whole or not at all; whether it stands.
    bool heldStands(const std::string& file, const std::string& where) {
        const std::int64_t n = countIn(file, "SELECT COUNT(*) FROM invoices WHERE id = ?", {held});
        EXPECT_EQ(countIn(file, "SELECT COUNT(*) > 0 FROM invoice_lines WHERE invoice_id = ?", {held}), n) << where;
        EXPECT_EQ(countIn(file, "SELECT COUNT(*) FROM stock_moves WHERE doc_id = ?", {held}), n) << where;
        EXPECT_EQ(countIn(file, "SELECT COUNT(*) > 0 FROM journal_lines l JOIN journals j ON j.id = l.journal_id "
                                "WHERE j.source_type = 'sale' AND j.source_id = ?",
                          {held}),
                  n)
            << "its journal, " << where;
        return n == 1;
    }
    void expectAllStands(const std::string& where) {
        expectNothingDangling(serverFile(), "on the server, " + where);
        expectKeptStand(serverFile(), "on the server, " + where);
        expectBalancesOfTheMoves(where);
        ASSERT_TRUE(testing::catchUp(*device[1]));
        expectNothingDangling(copyOfF(), "on F's copy, " + where);
        expectKeptStand(copyOfF(), "on F's copy, " + where);
    }
    testing::TradeBook book;
    std::int64_t item = 0, held = 0;
    std::string heldNumber;
    std::vector<std::pair<std::string, std::int64_t>> kept;
    SignedInUser keeper;
};

TEST_P(HeldActTest, OnlyTheSaleOnTheDeletedCustomerWaits) {
    const HeldCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(bothAct());
    ASSERT_GT(held, 0);
    ASSERT_TRUE(testing::linkBack(c.deleterFirst ? *device[0] : *device[1]));
    ASSERT_TRUE(testing::linkBack(c.deleterFirst ? *device[1] : *device[0]));
    expectAllStands("after the replays");
    EXPECT_EQ(heldStands(serverFile(), "after the replays"), !c.deleterFirst)
        << "held on the deleted customer, or in before the delete, which is then held";
    EXPECT_EQ(countIn(serverFile(), "SELECT COUNT(*) FROM partners WHERE id = ?", {book.customer()}), c.deleterFirst ? 0 : 1);

    const Rows cards = openCards();
    ASSERT_EQ(cards.size(), 1u) << "one act, one card" << devices->conflicts();
    // The card as the settling screen lists it: its heading names the record in words.
    SyncConflictsState state([this] { return std::static_pointer_cast<DataGateway>(device[0]); }, [this] { return &keeper; });
    state.loadOpenConflicts();
    ASSERT_EQ(state.conflicts().size(), 1u);
    const Row card = state.conflicts().front();
    const std::string heading = conflictHeading(card, state.recordLabel(card));
    EXPECT_EQ(heading.find('_'), std::string::npos) << heading;
    if (c.deleterFirst) {
        EXPECT_EQ(card.text("kind"), "error");
        EXPECT_EQ(card.text("tbl"), "invoices") << "the card is the sale's";
        EXPECT_NE(heading.find(heldNumber), std::string::npos) << heading;
        EXPECT_NE(card.text("server").find("«زبون أول»"), std::string::npos) << card.text("server");
    } else {
        EXPECT_EQ(card.text("kind"), "deleted_here");
        EXPECT_NE(heading.find("زبون أول"), std::string::npos) << heading;
    }

    // The side asked for where the card offers it (and it is not blocked), else the one it offers.
    const ConflictKindTexts texts = conflictKindTexts(card.text("kind"));
    const bool branch = c.branchSide && texts.branchButton && !state.branchBlocked(card);
    const ResolveOutcome settled = state.resolve(card, branch);
    EXPECT_TRUE(settled.resolved) << settled.toast.value_or("");
    EXPECT_EQ(openCards().size(), 0u) << devices->conflicts();
    expectAllStands("after the settlement");
    EXPECT_EQ(heldStands(serverFile(), "after the settlement"), !c.deleterFirst);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldActTest,
    ::testing::Values(HeldCase{"NewItem_DeleterFirst_Drop", Work::newItemAndPurchase, true, false},
                      HeldCase{"NewItem_DeleterFirst_Branch", Work::newItemAndPurchase, true, true},
                      HeldCase{"NewItem_SellerFirst_Keep", Work::newItemAndPurchase, false, false},
                      HeldCase{"NewItem_SellerFirst_Delete", Work::newItemAndPurchase, false, true},
                      HeldCase{"NewCustomer_DeleterFirst_Drop", Work::newCustomerAndSales, true, false},
                      HeldCase{"NewCustomer_DeleterFirst_Branch", Work::newCustomerAndSales, true, true},
                      HeldCase{"NewCustomer_SellerFirst_Keep", Work::newCustomerAndSales, false, false},
                      HeldCase{"NewCustomer_SellerFirst_Delete", Work::newCustomerAndSales, false, true},
                      HeldCase{"Shift_DeleterFirst_Drop", Work::shiftWithHeldSale, true, false},
                      HeldCase{"Shift_DeleterFirst_Branch", Work::shiftWithHeldSale, true, true},
                      HeldCase{"Shift_SellerFirst_Keep", Work::shiftWithHeldSale, false, false},
                      HeldCase{"Shift_SellerFirst_Delete", Work::shiftWithHeldSale, false, true}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tesvar
