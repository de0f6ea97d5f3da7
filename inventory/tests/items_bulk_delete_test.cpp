// The bulk delete of the items list: clean items are deleted with their prices, items that anything refers
// to are made inactive instead, a stop ends the run between items, and nothing happens without a selection
// or without the right to change items.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "inventory/catalogue/items_list_state.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;
using testing::ContextOptions;

// What the screen would do, without a window: the answer to the question is given, the steps run one after
// the other on this thread (a stop asked for after `stopAfter` steps is seen before the next one), and every
// call is kept.
struct FakeScreen {
    bool agree = true;
    std::optional<int> stopAfter;
    std::vector<std::string> questions;
    std::vector<std::string> toasts;
    std::vector<std::string> refusals;
    int runs = 0;
    std::optional<BatchOutcome> outcome;

    BulkDeleteHooks hooks() {
        BulkDeleteHooks h;
        h.confirm = [this](const std::string& title, const std::string& text, const std::string& button) {
            EXPECT_EQ(title, "حذف المواد");
            EXPECT_EQ(button, "حذف");
            questions.push_back(text);
            return agree;
        };
        h.run = [this](int count, std::function<void(int)> step, std::function<void(BatchOutcome)> done) {
            ++runs;
            BatchOutcome result;
            while (result.processed < count) {
                if (stopAfter && result.processed >= *stopAfter) {
                    result.stopped = true;
                    break;
                }
                try {
                    step(result.processed);
                } catch (const std::exception& e) {
                    result.error = e.what();
                    break;
                }
                ++result.processed;
            }
            outcome = result;
            done(result);
        };
        h.toast = [this](const std::string& text) { toasts.push_back(text); };
        h.refuse = [this](const std::string& text) { refusals.push_back(text); };
        return h;
    }
};

const std::string kWarning =
    "المادة التي عليها فاتورة أو مناقلة أو مذكرة تُحوَّل إلى «غير فعّالة» بدل حذفها، فتبقى مستنداتها سليمة. لا رجعة عن حذف المواد النظيفة.";

struct BulkCase {
    const char* what;
    int clean;                 // items with nothing on them, each with a level price
    int inUse;                 // items with a sales line
    int withBalance;           // items with stock on hand
    std::optional<int> stopAfter;
    int deleted;               // rows gone from items afterwards
    int deactivated;           // items left inactive
    const char* toast;
};

TEST(ItemsBulkDelete, DeletesCleanItemsAndDeactivatesTheRest) {
    const std::vector<BulkCase> cases = {
        {"all clean", 3, 0, 0, std::nullopt, 3, 0, "حُذفت 3 مادة"},
        {"some in use", 1, 1, 1, std::nullopt, 1, 2,
         "حُذفت 1 مادة · وحُوّلت 2 إلى غير فعّالة لوجود مستندات عليها"},
        {"stopped after two", 4, 0, 0, 2, 2, 0, "أُوقفت العملية بعد 2 مادة · حُذفت 2 مادة"},
        {"stopped with one in use", 1, 2, 0, 2, 1, 1,
         "أُوقفت العملية بعد 2 مادة · حُذفت 1 مادة · وحُوّلت 1 إلى غير فعّالة لوجود مستندات عليها"},
    };
    for (const BulkCase& c : cases) {
        CatalogueFile file;
        std::vector<std::int64_t> ids;
        int code = 0;
        for (int i = 0; i < c.clean; ++i) {
            ids.push_back(file.addItem(std::to_string(++code), "نظيفة"));
            file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 5)", {ids.back()});
        }
        // The selection order is the run's order: the in-use items come after the first clean one.
        for (int i = 0; i < c.inUse; ++i) {
            const std::int64_t id = file.addItem(std::to_string(++code), "مبيعة");
            file.db().execute("INSERT INTO invoice_lines (invoice_id, item_id) VALUES (1, ?)", {id});
            ids.insert(ids.begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(ids.size())), id);
        }
        for (int i = 0; i < c.withBalance; ++i) {
            ids.push_back(file.addItem(std::to_string(++code), "في المستودع"));
            file.db().execute("INSERT INTO stock (item_id, warehouse_id, qty) VALUES (?, 1, 2)", {ids.back()});
        }
        const std::int64_t untouched = file.addItem("99", "غير محدَّدة");
        ItemsListState state(file.shared(), file.context());
        state.reloadItemsList();
        for (std::int64_t id : ids) state.setSelected(id, true);
        FakeScreen screen;
        screen.stopAfter = c.stopAfter;
        state.deleteSelectedItems(screen.hooks());

        ASSERT_EQ(screen.questions.size(), 1u) << c.what;
        EXPECT_EQ(screen.questions[0], "حذف " + std::to_string(ids.size()) + " مادة محدَّدة؟ " + kWarning) << c.what;
        const std::int64_t total = static_cast<std::int64_t>(ids.size()) + 1;
        EXPECT_EQ(file.count("SELECT COUNT(*) FROM items"), total - c.deleted) << c.what;
        EXPECT_EQ(file.count("SELECT COUNT(*) FROM items WHERE is_active = 0"), c.deactivated) << c.what;
        EXPECT_EQ(file.count("SELECT COUNT(*) FROM audit_log WHERE action = 'delete' AND entity = 'items'"), c.deleted)
            << c.what;
        // A deleted item takes its prices with it; the survivors keep theirs.
        EXPECT_EQ(file.count("SELECT COUNT(*) FROM item_prices WHERE item_id NOT IN (SELECT id FROM items)"), 0) << c.what;
        EXPECT_EQ(file.count("SELECT COUNT(*) FROM items WHERE id = ? AND is_active = 1", {untouched}), 1) << c.what;
        EXPECT_EQ(screen.toasts, std::vector<std::string>{c.toast}) << c.what;
        EXPECT_TRUE(state.selection().empty()) << c.what;
        EXPECT_EQ(state.total(), total - c.deleted - c.deactivated) << c.what;  // reloaded, active items only
        EXPECT_EQ(state.deleteSelectedText(), "حذف المحدَّد") << c.what;
    }
}

TEST(ItemsBulkDelete, NothingHappensWithoutASelectionARightOrAYes) {
    struct Case {
        const char* what;
        bool select;
        bool canEdit;
        bool agree;
        bool asked;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"empty selection", false, true, true, false, nullptr},
        {"no right", true, false, true, false, "لا تملك صلاحية تعديل المواد"},
        {"declined", true, true, false, true, nullptr},
    };
    for (const Case& c : cases) {
        CatalogueFile file;
        const std::int64_t a = file.addItem("1", "أ");
        file.addItem("2", "ب");
        ItemsListState state(file.shared(), file.context(ContextOptions{.canEdit = c.canEdit}));
        state.reloadItemsList();
        if (c.select) state.setSelected(a, true);
        EXPECT_EQ(state.canDeleteSelected(), c.select && c.canEdit) << c.what;
        const std::string before = file.dump();
        FakeScreen screen;
        screen.agree = c.agree;
        state.deleteSelectedItems(screen.hooks());
        EXPECT_EQ(file.dump(), before) << c.what;
        EXPECT_EQ(screen.questions.size(), c.asked ? 1u : 0u) << c.what;
        EXPECT_EQ(screen.runs, 0) << c.what;
        EXPECT_TRUE(screen.toasts.empty()) << c.what;
        EXPECT_EQ(screen.refusals, c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(state.selection().size(), c.select ? 1u : 0u) << c.what;
    }
}

// The file fails the delete of one chosen item, as a full disk would.
class FailingDeleteGateway : public testing::RecordingGateway {
public:
    FailingDeleteGateway(DataGateway& inner, std::int64_t failOn) : RecordingGateway(inner), failOn_(failOn) {}
    void batch(const std::vector<SqlStatement>& statements) override {
        for (const SqlStatement& s : statements)
            if (s.sql == "DELETE FROM items WHERE id = ?" && s.args == Args{failOn_}) throw DbException("database or disk is full");
        RecordingGateway::batch(statements);
    }

private:
    std::int64_t failOn_;
};

TEST(ItemsBulkDelete, AStepThatFailsEndsTheRunAndTheListIsReloaded) {
    CatalogueFile file;
    const std::int64_t a = file.addItem("1", "أ");
    const std::int64_t b = file.addItem("2", "ب");
    const std::int64_t c = file.addItem("3", "ج");
    auto gateway = std::make_shared<FailingDeleteGateway>(file.db(), b);
    ItemsListState state(gateway, file.context());
    state.reloadItemsList();
    for (std::int64_t id : {a, b, c}) state.setSelected(id, true);
    FakeScreen screen;
    state.deleteSelectedItems(screen.hooks());
    ASSERT_TRUE(screen.outcome);
    EXPECT_EQ(screen.outcome->processed, 1);
    ASSERT_TRUE(screen.outcome->error);
    EXPECT_NE(screen.outcome->error->find("database or disk is full"), std::string::npos);
    // The first item is gone, the failed one is whole, the last was never touched; no success is reported.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM items WHERE id = ?", {a}), 0);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM items WHERE id IN (?, ?) AND is_active = 1", {b, c}), 2);
    EXPECT_TRUE(screen.toasts.empty());
    EXPECT_TRUE(state.selection().empty());
    EXPECT_EQ(state.total(), 2);
}

// Someone sells the chosen item just after its usage check, before its row is deleted.
class SoldMeanwhileGateway : public testing::RecordingGateway {
public:
    SoldMeanwhileGateway(DataGateway& inner, std::int64_t item) : RecordingGateway(inner), inner_(inner), item_(item) {}
    void batch(const std::vector<SqlStatement>& statements) override {
        for (const SqlStatement& s : statements)
            if (s.sql == "DELETE FROM items WHERE id = ?" && s.args == Args{item_})
                inner_.execute("INSERT INTO invoice_lines (invoice_id, item_id) VALUES (1, ?)", {item_});
        RecordingGateway::batch(statements);
    }

private:
    DataGateway& inner_;
    std::int64_t item_;
};

TEST(ItemsBulkDelete, AnItemRefusedByTheDeleteItselfIsMadeInactive) {
    CatalogueFile file;
    const std::int64_t a = file.addItem("1", "أ");
    const std::int64_t b = file.addItem("2", "ب");
    auto gateway = std::make_shared<SoldMeanwhileGateway>(file.db(), b);
    ItemsListState state(gateway, file.context());
    state.reloadItemsList();
    state.setSelected(a, true);
    state.setSelected(b, true);
    FakeScreen screen;
    state.deleteSelectedItems(screen.hooks());
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM items WHERE id = ?", {a}), 0);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM items WHERE id = ? AND is_active = 0", {b}), 1);
    EXPECT_EQ(screen.toasts, std::vector<std::string>{"حُذفت 1 مادة · وحُوّلت 1 إلى غير فعّالة لوجود مستندات عليها"});
}

TEST(ItemsBulkDelete, TheQuestionSaysAllWhenEveryItemIsSelected) {
    CatalogueFile file;
    const std::int64_t a = file.addItem("1", "أ");
    const std::int64_t b = file.addItem("2", "ب");
    ItemsListState state(file.shared(), file.context());
    state.reloadItemsList();
    state.setSelected(b, true);
    EXPECT_EQ(state.bulkDeleteQuestion(), "حذف 1 مادة محدَّدة؟ " + kWarning);
    EXPECT_EQ(state.deleteSelectedText(), "حذف المحدَّد (1)");
    state.setSelected(a, true);
    state.setSelected(a, true);  // chosen twice counts once
    EXPECT_EQ(state.bulkDeleteQuestion(), "حذف كل المواد (2)؟ " + kWarning);
    EXPECT_EQ((state.selection()), (std::vector<std::int64_t>{b, a}));  // in the order chosen
    state.setSelected(b, false);
    EXPECT_EQ(state.selection(), std::vector<std::int64_t>{a});
}

}  // namespace
}  // namespace tesvar
