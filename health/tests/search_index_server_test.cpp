// The text indexes of a company on the data server, kept by the server alone: three devices through the fault
// proxy, one of which works off its copy for a while (it starts cut off, catches its copy's indexes up as every
// start does, and links back). Whatever it did to its copy's index, an invoice, an item, a partner and a
// patient another device saved stay findable on every device, and a catch-up on the server indexes every row.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "core/errors/errors.h"
#include "database/gateway/server_database.h"
#include "database/schema/text_indexes.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/synced_devices.h"
#include "health/clinic/patient_store.h"
#include "health/testing/health_fixture.h"
#include "inventory/catalogue/item_service.h"
#include "trade/doclist/documents_list.h"
#include "trade/documents/document_service.h"
#include "trade/partners/partner_service.h"

namespace tesvar {
namespace {

using testing::Link;
using testing::SyncedDevices;

class SearchIndexTest : public ::testing::TestWithParam<testing::LinkCase> {};

// What one device saves: a sale to a named buyer, an item, a customer and a patient, each with a word of its own.
struct Saved {
    std::string invoiceNo;
};

Saved saveRecords(DataGateway& db, const InventoryContext& inventory, const std::string& word) {
    db.execute("INSERT INTO items (code, name, item_type, unit1) VALUES (?, ?, 'service', 'خدمة')",
               {"IT-" + word, "صنف " + word});
    db.execute("INSERT INTO partners (code, name, kind) VALUES (?, ?, 'customer')", {"CU-" + word, "عميل " + word});
    db.execute("INSERT INTO patients (file_no, name) VALUES (?, ?)", {"PF-" + word, "مريض " + word});
    DocumentService documents(&db, inventory);
    TradeDocument d;
    d.kind = "sale";
    d.doc_date = "2025-06-02";
    d.warehouse_id = 1;
    d.buyer_name = "مشتري " + word;
    d.paid_amount = 10;
    DocumentLine l;
    l.item_id = queryInt(db, "SELECT id FROM items WHERE code = 'SVC-0'");
    l.qty = 1;
    l.price = 10;
    l.unit_name = "خدمة";
    d.lines.push_back(l);
    documents.saveTradeDocument(d, std::nullopt);
    return {d.doc_no};
}

TEST_P(SearchIndexTest, WhatAnotherDeviceSavedStaysFindableAfterADeviceWorkedOffItsCopy) {
    testing::HealthCompany file;
    file.addStandardChart();
    file.db().execute("INSERT INTO warehouses (code, name) VALUES ('1', 'الرئيسي')");
    file.db().execute("INSERT INTO items (code, name, item_type, unit1, tax_rate) VALUES ('SVC-0', 'خدمة عامة', 'service', 'خدمة', 15)");
    catchUpTextIndexes(file.db());
    const HealthContext base = file.context();
    InventoryContext inventory;
    inventory.ledger = base.ledgerContext();
    file.db().close();
    SyncedDevices devices(file.path());
    const std::shared_ptr<SyncedDatabase> a = devices.device(1), b = devices.device(2), c = devices.device(3);
    const Link link = GetParam().link;

    // A saves while everyone is online; B's copy takes those rows and the index's note of them.
    const Saved first = saveRecords(*a, inventory, "الفجر");
    ASSERT_TRUE(testing::catchUp(*b));
    ASSERT_GT(queryInt(*b->deviceCopy(), "SELECT COUNT(*) FROM search_invoices_pending"), 0);

    devices.loseReplies(23, 5);
    if (link != Link::bothOnline) ASSERT_TRUE(b->switchToDeviceCopy());
    if (link == Link::bothOffline) ASSERT_TRUE(a->switchToDeviceCopy());
    // B starts: its indexes catch up on the copy it works on, which does no other work.
    catchUpTextIndexes(*b);
    // A saves more meanwhile, online or apart.
    const Saved second = saveRecords(*a, inventory, "الضحى");
    for (const auto& g : {a, b})
        if (!g->online()) ASSERT_TRUE(testing::linkBack(*g));
    devices.mend();
    ASSERT_TRUE(testing::catchUp(*c));

    // C finds them through the index, as its lists do (an invoice by number and by buyer): online from the
    // server's index, then cut off from its copy's.
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "from the copy");
        if (!online) ASSERT_TRUE(c->switchToDeviceCopy());
        for (const auto& [no, word] : {std::pair{first.invoiceNo, std::string("الفجر")}, std::pair{second.invoiceNo, std::string("الضحى")}}) {
            SCOPED_TRACE(word);
            ASSERT_FALSE(no.empty());
            ASSERT_TRUE(prepareDocumentTextIndex(*c));
            for (const std::string& text : {no, "مشتري " + word}) {
                const Rows found = loadDocumentListPage(*c, DataScopes{}, "sale", "", "", text, "all", 50, 0);
                EXPECT_EQ(std::count_if(found.begin(), found.end(), [&](const Row& r) { return r.text("doc_no") == no; }), 1) << text;
                // As the list's reload reads it: the waiting documents compared once for the count and the page.
                const std::optional<DocumentSearchWaiting> waiting = readDocumentSearchWaiting(*c, text);
                EXPECT_EQ(waiting.has_value(), textIndexCanSearch(text)) << text;
                const DocumentSearchWaiting* read = waiting ? &*waiting : nullptr;
                const Rows once = loadDocumentListPage(*c, DataScopes{}, "sale", "", "", text, "all", 50, 0, read);
                EXPECT_EQ(std::count_if(once.begin(), once.end(), [&](const Row& r) { return r.text("doc_no") == no; }), 1) << text;
                EXPECT_EQ(loadDocumentListSummary(*c, DataScopes{}, "sale", "", "", text, "all", read).count,
                          loadDocumentListSummary(*c, DataScopes{}, "sale", "", "", text, "all").count) << text;
            }
            EXPECT_EQ(ItemService(c.get(), inventory).searchItems({.text = "صنف " + word}).size(), 1u);
            EXPECT_EQ(PartnerService(c.get(), inventory.ledger).searchPartners("customer", "عميل " + word).size(), 1u);
            HealthContext context = base;
            context.gateway = c;
            EXPECT_EQ(PatientStore(context).searchPatients("مريض " + word, 20).size(), 1u);
        }
    }

    // On the server every row of every index is indexed once its notes are worked off.
    catchUpTextIndexes(*devices.direct);
    const auto serverInt = [&](const std::string& sql) { return queryInt(*devices.direct, sql); };
    for (const auto& [index, rows] : {std::pair{"search_invoices", "invoices"}, std::pair{"search_items", "items"},
                                      std::pair{"search_partners", "partners"}, std::pair{"search_patients", "patients"}}) {
        EXPECT_EQ(serverInt(std::string("SELECT COUNT(*) FROM ") + index), serverInt(std::string("SELECT COUNT(*) FROM ") + rows))
            << index;
        EXPECT_EQ(serverInt(std::string("SELECT COUNT(*) FROM ") + rows + " WHERE id NOT IN (SELECT rowid FROM " + index + ")"), 0)
            << index;
    }
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts"), 0) << devices.conflicts();
}

INSTANTIATE_TEST_SUITE_P(Links, SearchIndexTest, testing::everyLink(), testing::linkCaseName);

}  // namespace
}  // namespace tesvar
