// An outside check of the save: a seeded random run of documents of every kind, saved, edited, returned and
// deleted; afterwards every stock balance equals the sum of its moves, the trial balance is equal, and every
// posted document has exactly one automatic journal whose figures are those the posting engine builds.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "accounting/posting/posting_engine.h"
#include "core/format/money.h"
#include "inventory/stock/stock_engine.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// Removes a document in one transaction, so a failure part way leaves both stock and rows as they
// were. The stock is undone first, while the document's lines still exist, and the rows that point
// at the invoice go before the invoice itself.
void removeDocument(TradeBook& book, std::int64_t id) {
    auto& db = book.db();
    db.transaction([&] {
        const InventoryContext ctx = book.context();
        StockEngine engine(db, ctx.ledger);
        engine.deleteDocumentStock(id);
        db.batch({{"DELETE FROM invoice_payments WHERE invoice_id = ?", {id}},
                  {"DELETE FROM invoice_lines WHERE invoice_id = ?", {id}},
                  {"DELETE FROM invoices WHERE id = ?", {id}}});
    });
}

TEST(RandomDocuments, StockLedgerAndJournalsStayConsistent) {
    // Both costing methods run the whole scenario on a book of their own, so nothing carries over
    // from one to the other.
    for (const std::string method : {"weighted", "fifo"}) {
        // Editing posted sales is allowed here because the edit branch below saves over posted
        // documents, which the default setting would refuse.
        TradeBook book(TradeSettings{{"company.cost_method", method}, {"sales.allow_edit_posted", "1"}});
        std::vector<std::int64_t> items;
        for (int i = 0; i < 6; ++i) items.push_back(book.addItem("I" + std::to_string(i)));
        // Opening stock is 1000 of each item at a cost that depends on its id (item 3 costs 13),
        // so a mix-up between items shows in the figures.
        for (auto item : items) book.receive(item, 1000, 10 + static_cast<double>(item));
        auto service = book.service();
        // The seed is fixed per method, so a failure can be replayed exactly.
        std::mt19937 rng(20261216u + (method == "fifo" ? 1 : 0));
        // Gives 0 to n − 1 and needs n above zero. It takes the remainder directly because the
        // standard distributions may give different sequences under different libraries.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const std::vector<std::string> kinds{"sale", "purchase", "sale_return", "purchase_return", "stock_in",
                                             "stock_out", "transfer", "quote", "sale_order", "purchase_order"};
        // The first list holds the ids of documents that exist, drafts included; the second holds
        // the sales created as non-drafts, from which returns are drawn. Deletion has to keep both
        // in step.
        std::vector<std::int64_t> saved, sales;
        int refused = 0;
        const int total = 500;
        for (int n = 0; n < total; ++n) {
            // Actions 0 to 5 create, 6 and 7 edit, 8 returns and 9 deletes. With nothing saved yet
            // the step always creates, and a return drawn while there is no sale becomes a
            // deletion.
            const int action = pick(10);
            try {
                if (action < 6 || saved.empty()) {
                    // Each value is drawn on its own, in a fixed order: the order a compiler evaluates one
                    // call's arguments in is its own, and the run must be the same under every compiler.
                    const std::string kind = kinds[static_cast<std::size_t>(pick(static_cast<int>(kinds.size())))];
                    const std::int64_t warehouse = 1 + pick(2);
                    TradeDocument d = doc(kind, {}, warehouse);
                    for (int l = 0, lines = 1 + pick(4); l < lines; ++l) {
                        const std::int64_t item = items[static_cast<std::size_t>(pick(6))];
                        const double qty = 1 + pick(5);
                        // Prices run from 5.00 to 44.99 in steps of one hundredth, which gives the
                        // rounding plenty of uneven figures.
                        const double price = 5 + pick(4000) / 100.0;
                        const double vat = pick(2) ? 15 : 0;
                        DocumentLine line = itemLine(item, qty, price, vat);
                        if (pick(4) == 0) line.discount_rate = 5;
                        d.lines.push_back(line);
                    }
                    // A transfer must name a second warehouse different from its source, so the
                    // other of the two is taken.
                    if (d.kind == "transfer") d.warehouse_to_id = d.warehouse_id == 1 ? 2 : 1;
                    if (pick(3) == 0) d.discount_rate = 10;
                    if (isTradingKind(d.kind) && pick(3) == 0) {
                        d.payment_method = "credit";
                        // The search anchored at position 0 is a prefix test: purchases and
                        // purchase returns get the vendor, the remaining trading kinds the
                        // customer.
                        d.partner_id = d.kind.rfind("purchase", 0) == 0 ? book.vendor() : book.customer();
                    }
                    if (isStockVoucherKind(d.kind) && pick(2)) d.partner_id = book.vendor();
                    const bool draft = pick(8) == 0;
                    service->saveTradeDocument(d, std::nullopt, draft);
                    // The save fills in the id. A refused save throws before this line, so its
                    // document never enters the lists.
                    saved.push_back(*d.id);
                    if (d.kind == "sale" && !draft) sales.push_back(*d.id);
                } else if (action < 8) {
                    const auto id = saved[static_cast<std::size_t>(pick(static_cast<int>(saved.size())))];
                    const auto loaded = service->loadTradeDocument(id);
                    ASSERT_TRUE(loaded && !loaded->lines.empty());
                    // The loaded copy keeps its id, so the save replaces the same document and the
                    // list needs no new entry. Raising the quantity forces stock and journal to be
                    // redone.
                    TradeDocument d = *loaded;
                    d.lines[0].qty += 1;
                    service->saveTradeDocument(d, std::nullopt);
                } else if (action == 8 && !sales.empty()) {
                    const auto source = sales[static_cast<std::size_t>(pick(static_cast<int>(sales.size())))];
                    const auto loaded = service->loadTradeDocument(source);
                    ASSERT_TRUE(loaded);
                    TradeDocument src = *loaded;
                    // The return reuses the sale's first line and warehouse with quantity 1. One
                    // return fits its source, but repeated returns of the same sale can go beyond
                    // it and are then refused.
                    TradeDocument r = doc("sale_return", {src.lines[0]}, *src.warehouse_id);
                    r.lines[0].qty = 1;
                    r.source_doc_id = source;
                    service->saveTradeDocument(r, std::nullopt);
                    saved.push_back(*r.id);
                } else {
                    const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(saved.size())));
                    removeDocument(book, saved[at]);
                    // The sales list is cleaned first because it reads the id from the position
                    // that the next statement erases.
                    std::erase(sales, saved[at]);
                    saved.erase(saved.begin() + static_cast<std::ptrdiff_t>(at));
                }
            } catch (const BusinessRuleError&) {
                ++refused;  // not enough stock, a return beyond its source: refused whole
            } catch (const PostingError&) {
                ++refused;
            }
        }
        // Fewer than 250 of the 500 steps may be refused; otherwise the checks below would pass on
        // a book where little had happened.
        EXPECT_LT(refused, total / 2) << method;
        // Stock equals the sum of its moves.
        for (const Row& r : book.rows("SELECT s.item_id, s.warehouse_id, s.qty, (SELECT COALESCE(SUM(qty_in - qty_out), 0) "
                                      "FROM stock_moves m WHERE m.item_id = s.item_id AND m.warehouse_id = s.warehouse_id) AS moved "
                                      "FROM stock s"))
            EXPECT_NEAR(r["qty"].realValue(), toDoubleOrZero(r["moved"]), 1e-6) << method;
        EXPECT_NEAR(book.trialDifference(), 0, 1e-6) << method;
        // Every posted document: exactly one automatic journal, the one its row names, with the engine's figures.
        DocumentPostingEngine engine(&book.db(), book.context().ledger);
        // Walks the rows marked as posted, whichever step wrote them last, and compares the stored
        // journal with one built afresh from the reloaded document.
        for (const Row& r : book.rows("SELECT id, journal_id FROM invoices WHERE is_posted = 1")) {
            const auto id = r["id"].intValue();
            TradeDocument d = *service->loadTradeDocument(id);
            // Some rows carry the posted mark although the engine keeps no journal for them; for
            // those the right number of automatic journals is zero.
            if (!DocumentPostingEngine::documentIsPosted(d)) {
                EXPECT_EQ(book.count("SELECT COUNT(*) FROM journals WHERE source_id = ? AND is_auto = 1 AND source_type = ?",
                                     {id, d.kind}), 0);
                continue;
            }
            ASSERT_EQ(book.count("SELECT COUNT(*) FROM journals WHERE source_id = ? AND is_auto = 1 AND source_type = ?",
                                 {id, d.kind}), 1) << d.kind << " " << id;
            // Both maps hold debit less credit in halalas per account, so several lines on one
            // account are compared as a single sum and their order does not matter.
            std::map<std::int64_t, std::int64_t> expected, stored;
            for (const PostingLine& l : engine.buildDocumentJournalLines(d))
                if (l.account_id) expected[*l.account_id] += toHalalas(l.debit) - toHalalas(l.credit);
            for (const Row& jl : book.rows("SELECT account_id, debit, credit FROM journal_lines WHERE journal_id = ?",
                                           {r["journal_id"]}))
                stored[jl["account_id"].intValue()] += toHalalas(toDoubleOrZero(jl["debit"])) - toHalalas(toDoubleOrZero(jl["credit"]));
            // Accounts that net to zero are dropped from both sides, so a line of 0.00 on one side
            // is not listed as a difference in the failure text.
            for (auto it = expected.begin(); it != expected.end();) it = it->second == 0 ? expected.erase(it) : std::next(it);
            for (auto it = stored.begin(); it != stored.end();) it = it->second == 0 ? stored.erase(it) : std::next(it);
            // Collects both sides for the failure message, with e for expected and s for stored,
            // followed by the account id and its halalas.
            std::string picture;
            for (const auto& [a, v] : expected) picture += " e" + std::to_string(a) + ":" + std::to_string(v);
            for (const auto& [a, v] : stored) picture += " s" + std::to_string(a) + ":" + std::to_string(v);
            // Each line is rounded once to halalas; what rounding leaves over is at most a halala or two.
            std::set<std::int64_t> accounts;
            for (const auto& [a, v] : expected) accounts.insert(a);
            for (const auto& [a, v] : stored) accounts.insert(a);
            // The union of accounts is walked so that one found on a single side is compared too:
            // indexing the other map yields 0 for it, and a missing posting of 500 halalas fails
            // as 0 against 500.
            for (std::int64_t a : accounts)
                ASSERT_NEAR(stored[a], expected[a], 2) << d.kind << " " << id << picture;
        }
    }
}

}  // namespace
}  // namespace tesvar::testing
