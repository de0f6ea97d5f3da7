// A seeded random run of purchases, sales, returns, transfers, re-saves and deletes under each cost method.
// After every step: each balance equals the sum of its moves, under FIFO the open layers hold exactly the
// stock, and under perpetual inventory the stock value equals the inventory account's balance (up to the
// halala each journal line is rounded to).
//
// The run stays where those statements are defined: no balance is allowed below zero, and a delete that
// would take away received goods that were since sold (leaving the balance at zero or below) is not tried —
// the sales' costs would then have to be recomputed, which undoing one document does not do.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "inventory/stock/stock_engine.h"
#include "inventory/tests/stock_fixture.h"

namespace tesvar::testing {
namespace {

struct SavedDocument {
    std::int64_t id = 0;
    StockDocument doc;
};

class RandomRun {
public:
    RandomRun(const std::string& method, unsigned seed, bool heldWrites = false)
        : method_(method),
          book_(Settings{{"company.cost_method", method}, {"system.inventory_method", "perpetual"}}, heldWrites),
          post_(!heldWrites),
          random_(seed) {
        for (int i = 0; i < 3; ++i) items_.push_back(book_.addItem("P" + std::to_string(i)));
    }

    void run(int steps) {
        for (step_ = 1; step_ <= steps; ++step_) {
            const std::string what = oneStep();
            ++done_[what];
            SCOPED_TRACE("step " + std::to_string(step_) + ": " + what);
            check();
            if (::testing::Test::HasFailure()) return;
        }
    }

    int refused() const { return refused_; }
    int done(const std::string& what) const {
        const auto it = done_.find(what);
        return it == done_.end() ? 0 : it->second;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    std::int64_t anyItem() { return items_[static_cast<std::size_t>(pick(0, 2))]; }
    std::string date() {
        const int day = 1 + step_ / 40;  // dates move forward, several documents a day
        char text[24];
        std::snprintf(text, sizeof text, "2026-%02d-%02d", 1 + (day - 1) / 28, 1 + (day - 1) % 28);
        return text;
    }
    double price() { return pick(100, 2000) / 100.0; }

    bool save(const StockDocument& doc, std::int64_t id, bool existing) {
        try {
            book_.save(doc, id, existing, post_);
            return true;
        } catch (const DocumentRuleError&) {
            ++refused_;
            return false;
        }
    }

    void saveNew(StockDocument doc) {
        const std::int64_t id = book_.newDocumentId();
        if (save(doc, id, false)) documents_.push_back({id, std::move(doc)});
    }

    std::string oneStep() {
        const int roll = pick(1, 100);
        const std::int64_t wh = pick(1, 2);
        if (roll <= 25 || documents_.empty()) {
            std::vector<StockLine> lines;
            for (int i = pick(1, 2); i > 0; --i) {
                // Drawn one by one: a compiler evaluates one call's arguments in an order of its own.
                const std::int64_t item = anyItem();
                const double qty = pick(1, 10);
                lines.push_back(line(item, qty, price()));
            }
            saveNew(document("purchase", lines, wh, std::nullopt, date()));
            return "purchase";
        }
        if (roll <= 60) {
            const std::int64_t item = anyItem();
            const double have = std::floor(book_.stock(item, wh).qty + 1e-9);
            if (have < 1) return "nothing to issue";
            const char* kind = roll <= 45 ? "sale" : roll <= 52 ? "purchase_return" : "transfer";
            const double qty = pick(1, static_cast<int>(std::min(have, 12.0)));
            if (std::string(kind) == "transfer") saveNew(document(kind, {line(item, qty, 0)}, wh, 3 - wh, date()));
            else saveNew(document(kind, {line(item, qty, price() * 2)}, wh, std::nullopt, date()));
            return kind;
        }
        if (roll <= 68) {
            const std::int64_t item = anyItem();
            const double qty = pick(1, 3);
            saveNew(document("sale_return", {line(item, qty, price() * 2)}, wh, std::nullopt, date()));
            return "sale_return";
        }
        const std::size_t index = static_cast<std::size_t>(pick(0, static_cast<int>(documents_.size()) - 1));
        SavedDocument& d = documents_[index];
        if (roll <= 88) {
            save(d.doc, d.id, true);
            return "re-save " + d.doc.kind;
        }
        if (!deleteKeepsStock(d.id)) return "delete not tried";
        try {
            book_.remove(d.id);
            documents_.erase(documents_.begin() + static_cast<std::ptrdiff_t>(index));
        } catch (const DocumentRuleError&) {
            ++refused_;
        }
        return "delete";
    }

    bool deleteKeepsStock(std::int64_t id) {
        for (const Row& m : book_.rows("SELECT item_id, warehouse_id, SUM(qty_in - qty_out) AS d FROM stock_moves WHERE doc_id = ? "
                                       "GROUP BY item_id, warehouse_id",
                                       {id})) {
            const double d = toDoubleOrZero(m["d"]);
            if (d > 0 && book_.stock(toIntOrZero(m["item_id"]), toIntOrZero(m["warehouse_id"])).qty - d <= 1e-9) return false;
        }
        return true;
    }

    void check() {
        double value = 0;
        for (std::int64_t item : items_)
            for (std::int64_t wh : {1, 2}) {
                const StockRow s = book_.stock(item, wh);
                ASSERT_NEAR(s.qty, book_.movesSum(item, wh), 1e-6) << "item " << item << " warehouse " << wh;
                ASSERT_GE(s.qty, -1e-9);
                if (method_ == "fifo") {
                    ASSERT_NEAR(book_.layersLeft(item, wh), s.qty, 1e-6) << "item " << item << " warehouse " << wh;
                    value += book_.layersValue(item, wh);
                } else {
                    value += s.qty * s.avg;
                }
            }
        ASSERT_EQ(book_.count("SELECT COUNT(*) FROM cost_layers WHERE qty_left < -1e-9 OR qty_left > qty_in + 1e-9"), 0);
        const double lines = static_cast<double>(book_.count(
            "SELECT COUNT(*) FROM journal_lines l JOIN accounts a ON a.id = l.account_id WHERE a.code = '1232'"));
        if (post_) ASSERT_NEAR(book_.inventoryBalance(), value, 0.01 * lines + 1e-6);
    }

    std::string method_;
    StockBook book_;
    bool post_;  // the journal is posted (the test gateway that holds writes back gives inserts no ids)
    std::mt19937 random_;
    std::vector<std::int64_t> items_;
    std::vector<SavedDocument> documents_;
    int step_ = 0;
    int refused_ = 0;
    std::map<std::string, int> done_;
};

TEST(StockProperty, TwoThousandRandomStepsKeepTheBooksInLine) {
    for (const char* method : {"weighted", "fifo"}) {
        SCOPED_TRACE(method);
        RandomRun run(method, 20261216u);
        run.run(2000);
        if (HasFailure()) return;
        // The run really mixed its steps.
        for (const char* what : {"purchase", "sale", "sale_return", "purchase_return", "transfer", "re-save purchase",
                                 "re-save sale", "re-save transfer", "delete"})
            EXPECT_GT(run.done(what), 20) << what;
    }
}

// The same on a gateway whose reads inside a transaction do not see its writes (the data server), where the
// engine's own notes carry a re-save from its reversal to its new costing. Journals are left out here: the
// test gateway that holds writes back cannot give the journal's insert its id.
TEST(StockProperty, RandomStepsKeepTheBooksInLineWhenWritesWaitForTheCommit) {
    for (const char* method : {"weighted", "fifo"}) {
        SCOPED_TRACE(method);
        RandomRun run(method, 7u, true);
        run.run(600);
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace tesvar::testing
