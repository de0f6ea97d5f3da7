// Two devices cut off from the data server: one deletes a record (a customer, a credit purchase, an item)
// through its own service while the other saves a document that hangs on it (a credit sale to the customer,
// a payment against the purchase, a credit purchase of the item). Whichever links back first, no row on the
// server or on a copy points at a deleted row (read over every id column of the schema), the other device's
// act is held whole or the delete is held whole, one card says so in words, and settling the card leaves the
// act whole.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "access/auth/signed_in_user.h"
#include "company/linking/sync_conflicts.h"
#include "database/gateway/local_database.h"
#include "database/schema/row_dependencies.h"
#include "database/sync/synced_database.h"
#include "database/testing/dangling_rows_of_file.h"
#include "dataserver/testing/synced_devices.h"
#include "inventory/catalogue/item_service.h"
#include "trade/doclist/collection_service.h"
#include "trade/doclist/document_list_actions.h"
#include "trade/doclist/tests/devices_apart.h"
#include "trade/documents/tests/trade_fixture.h"
#include "trade/partners/partner_service.h"

namespace tesvar {
namespace {

enum class Record { customer, purchase, item };

struct DeletedCase {
    const char* what;
    Record record;
    bool deleterFirst;  // the deleting device links back before the saving one
};

void PrintTo(const DeletedCase& c, std::ostream* os) { *os << c.what; }

class DeletedRecordTest : public ::testing::TestWithParam<DeletedCase>, protected testing::DevicesApart {
protected:
    void SetUp() override {
        item = book.addItem("IX832");
        book.receive(item, 10, 20);
        fresh = book.addItem("IX900");
        // A credit purchase of 100.00 and 15% VAT, on the server before the devices go offline.
        TradeDocument p = testing::doc("purchase", {testing::itemLine(item, 5, 20, 15)});
        p.payment_method = "credit";
        p.partner_id = book.vendor();
        purchase = book.service()->saveTradeDocument(p, 1);
        purchaseNumber = p.doc_no;
        keeper.username = "keeper";
        keeper.permissions = {"tools.maintenance"};
        ASSERT_NO_FATAL_FAILURE(start(book));
    }
    void TearDown() override { stop(); }

    // The deleting device (E) does its delete, the saving one (F) its save; the saved document's id.
    std::int64_t bothAct() {
        const DeletedCase c = GetParam();
        SyncedDatabase& e = *device[0];
        SyncedDatabase& f = *device[1];
        switch (c.record) {
            case Record::customer: {
                EXPECT_EQ(PartnerService(&e, context[0].ledger).deletePartner(book.customer()), std::nullopt);
                TradeDocument sale = testing::doc("sale", {testing::itemLine(item, 1, 100, 15)});
                sale.payment_method = "credit";
                sale.partner_id = book.customer();
                return book.service(&f, nullptr, context[1])->saveTradeDocument(sale, 1);
            }
            case Record::purchase:
                EXPECT_TRUE(DocumentListActions(&e, context[0]).deleteTradeDocument(purchase));
                return CollectionService(&f, context[1].ledger).collectInvoice(50, purchase, "cash", std::nullopt, 1);
            case Record::item: {
                EXPECT_EQ(ItemService(&e, context[0]).deleteItem(fresh), std::nullopt);
                TradeDocument bought = testing::doc("purchase", {testing::itemLine(fresh, 1, 100, 15)});
                bought.payment_method = "credit";
                bought.partner_id = book.vendor();
                return book.service(&f, nullptr, context[1])->saveTradeDocument(bought, 1);
            }
        }
        return 0;
    }

    void expectNothingDangling(const std::string& when) {
        EXPECT_EQ(testing::danglingRowsOfFile(devices->server.companyFile()), "") << "on the server, " << when << devices->conflicts();
        for (const auto& d : device) {
            if (!d->online()) continue;
            ASSERT_TRUE(testing::catchUp(*d));
            if (const auto copy = d->deviceCopy()) EXPECT_EQ(testing::danglingRowsOfFile(copy->path()), "") << "on a copy, " << when;
        }
    }

    // The saving device's act stands on the server whole, or none of it does; whether it stands.
    bool actStandsWhole(std::int64_t saved, const std::string& when) {
        if (GetParam().record == Record::purchase) {
            // The payment: its voucher, the voucher's lines and the row that links it to the purchase.
            const std::int64_t vouchers = serverInt("SELECT COUNT(*) FROM journals WHERE id = ?", {saved});
            EXPECT_EQ(serverInt("SELECT COUNT(*) > 0 FROM journal_lines WHERE journal_id = ?", {saved}), vouchers) << when;
            EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoice_collections WHERE journal_id = ?", {saved}), vouchers) << when;
            // The purchase stands with its line, its stock move and its cost layer, or is gone with them.
            const std::int64_t purchases = serverInt("SELECT COUNT(*) FROM invoices WHERE id = ?", {purchase});
            EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = ?", {purchase}), purchases) << when;
            EXPECT_EQ(serverInt("SELECT COUNT(*) FROM stock_moves WHERE doc_id = ? AND doc_type = 'purchase'", {purchase}), purchases) << when;
            EXPECT_EQ(serverInt("SELECT COUNT(*) FROM cost_layers WHERE doc_id = ? AND doc_type = 'purchase'", {purchase}), purchases) << when;
            return vouchers == 1;
        }
        const std::int64_t documents = serverInt("SELECT COUNT(*) FROM invoices WHERE id = ?", {saved});
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = ?", {saved}), documents) << "its line, " << when;
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM stock_moves WHERE doc_id = ?", {saved}), documents) << "its stock move, " << when;
        EXPECT_EQ(serverInt("SELECT COUNT(*) > 0 FROM journal_lines l JOIN journals j ON j.id = l.journal_id "
                            "WHERE j.doc_no = (SELECT doc_no FROM invoices WHERE id = ?)",
                            {saved}),
                  documents)
            << "its journal, " << when;
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM invoices i WHERE NOT EXISTS (SELECT 1 FROM invoice_lines l WHERE l.invoice_id = i.id)"), 0)
            << "no document without its lines, " << when;
        return documents == 1;
    }
    std::int64_t deletedStands() {
        switch (GetParam().record) {
            case Record::customer: return serverInt("SELECT COUNT(*) FROM partners WHERE id = ?", {book.customer()});
            case Record::purchase: return serverInt("SELECT COUNT(*) FROM invoices WHERE id = ?", {purchase});
            case Record::item: return serverInt("SELECT COUNT(*) FROM items WHERE id = ?", {fresh});
        }
        return 0;
    }
    std::string deletedWords() {
        switch (GetParam().record) {
            case Record::customer: return "زبون أول";
            case Record::purchase: return purchaseNumber;
            case Record::item: return "مادة IX900";
        }
        return "";
    }
    // Settles a card through the first device, online again, as the conflicts screen does.
    ResolveOutcome settle(const Row& card, bool branchSide) {
        SyncConflictsState state([this] { return std::static_pointer_cast<DataGateway>(device[0]); }, [this] { return &keeper; });
        state.loadOpenConflicts();
        for (const Row& shown : state.conflicts())
            if (shown.text("id") == card.text("id")) {
                blocked = state.branchBlocked(shown);
                label = state.recordLabel(shown);
                return state.resolve(shown, branchSide);
            }
        ADD_FAILURE() << "the card is not listed";
        return {};
    }

    testing::TradeBook book;
    std::int64_t item = 0, fresh = 0, purchase = 0;
    std::string purchaseNumber;
    SignedInUser keeper;
    std::optional<std::string> blocked;
    std::string label;
};

TEST_P(DeletedRecordTest, NoRowPointsAtTheDeletedRecordAndTheActIsWhole) {
    const DeletedCase c = GetParam();
    const std::int64_t saved = bothAct();
    ASSERT_GT(saved, 0);
    SyncedDatabase& first = c.deleterFirst ? *device[0] : *device[1];
    SyncedDatabase& second = c.deleterFirst ? *device[1] : *device[0];
    devices->loseReplies(17, 5);
    ASSERT_TRUE(testing::linkBack(first));
    expectNothingDangling("after the first replay");
    ASSERT_TRUE(testing::linkBack(second));
    devices->mend();
    expectNothingDangling("after the second replay");

    const Rows cards = openCards();
    ASSERT_EQ(cards.size(), 1u) << "one act, one card" << devices->conflicts();
    const Row& card = cards.front();
    const bool stands = actStandsWhole(saved, "after the replays");
    expectBalancesOfTheMoves("after the replays");
    if (c.deleterFirst) {
        // The record is gone: the act made on it is held whole, its card says why in words.
        EXPECT_FALSE(stands) << "an act on a deleted record went in";
        EXPECT_EQ(deletedStands(), 0);
        EXPECT_EQ(card.text("kind"), "error");
        EXPECT_NE(card.text("server").find("حُذف على الخادم"), std::string::npos) << card.text("server");
        EXPECT_EQ(card.text("server").find("constraint"), std::string::npos) << card.text("server");
    } else {
        // The act went in first: the delete is held whole, as the same delete is refused online.
        EXPECT_TRUE(stands) << "the act was lost";
        EXPECT_EQ(deletedStands(), 1) << "the record was deleted under the act";
        EXPECT_EQ(card.text("kind"), "deleted_here");
    }

    // Taking the branch's side, where it is offered, and else the server's: the act stays whole either way.
    ResolveOutcome settled = settle(card, true);
    if (!settled.resolved) {
        EXPECT_TRUE(blocked.has_value()) << settled.toast.value_or("");
        settled = settle(card, false);
    }
    EXPECT_TRUE(settled.resolved) << settled.toast.value_or("");
    EXPECT_FALSE(label.empty());
    // The deleted record in words: by the customer's or the item's name, the purchase's number.
    if (c.deleterFirst)
        EXPECT_NE(card.text("server").find("«" + deletedWords() + "»"), std::string::npos) << card.text("server");
    else
        EXPECT_NE(label.find(deletedWords()), std::string::npos) << label;
    EXPECT_EQ(label.find(std::to_string(saved)), std::string::npos) << "named in words, not by its id: " << label;
    expectNothingDangling("after the settlement");
    EXPECT_EQ(actStandsWhole(saved, "after the settlement"), stands);
    expectBalancesOfTheMoves("after the settlement");
    EXPECT_EQ(openCards().size(), 0u) << devices->conflicts();
}

INSTANTIATE_TEST_SUITE_P(Orders, DeletedRecordTest,
                         ::testing::Values(DeletedCase{"CustomerDeletedFirst_CreditSale", Record::customer, true},
                                           DeletedCase{"CreditSaleFirst_CustomerDeleted", Record::customer, false},
                                           DeletedCase{"PurchaseDeletedFirst_Payment", Record::purchase, true},
                                           DeletedCase{"PaymentFirst_PurchaseDeleted", Record::purchase, false},
                                           DeletedCase{"ItemDeletedFirst_CreditPurchase", Record::item, true},
                                           DeletedCase{"CreditPurchaseFirst_ItemDeleted", Record::item, false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tesvar
