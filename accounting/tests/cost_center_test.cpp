/*
 * Checks cost centres and the splitting of a document's amount over them, through the services,
 * the screen and dialog states, and the rows left in a real company file. A refusal surfaces as an
 * exception from a service, but as false or an empty optional plus a toast from a state object,
 * and the tests pin both. The split tests go from the validation and equal-split functions to the
 * dialog that edits amounts as text, and then to the service that stores a split together with its
 * document.
 */
#include <gtest/gtest.h>

#include "accounting/costcenters/cost_center.h"
#include "accounting/costcenters/cost_centers_state.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

std::int64_t addCenter(CompanyFile& company, const std::string& code, std::optional<std::int64_t> parent = {}) {
    CostCenter c;
    c.code = code;
    c.name = "مركز " + code;
    c.parent_id = parent;
    return CostCenterService(&company.db(), company.context()).saveCostCenter(c);
}

LedgerContext withoutRight(const CompanyFile& company, std::string right) {
    auto ctx = company.context();
    // right is captured by value, since the returned context outlives this function.
    ctx.hasPermission = [right](std::string_view key) { return key != right; };
    return ctx;
}

TEST(CostCenters, RestrictedUserSeesOnlyAllowedCentresAndAnOrphanBecomesARoot) {
    CompanyFile company;
    auto parent = addCenter(company, "1");
    auto child = addCenter(company, "11", parent);
    addCenter(company, "2");
    auto ctx = company.context();
    // Only the child is allowed. Its parent drops out of the tree, so 11 moves up to the root
    // instead of vanishing with it, while listCostCenters(false) still returns all three centres.
    ctx.scopes.allowedCostCenters = std::set<std::int64_t>{child};
    CostCenterService service(&company.db(), ctx);
    auto tree = service.costCenterTree();
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].code, "11");
    EXPECT_EQ(service.listCostCenters(false).size(), 3u);
    EXPECT_FALSE(service.isCostCenterAllowed(parent));
}

TEST(CostCenters, SavingNeedsAccountsEditAndWritesNothingWithoutIt) {
    CompanyFile company;
    CostCenter c;
    c.code = "9";
    c.name = "فرع";
    auto before = company.dump();
    CostCenterService service(&company.db(), withoutRight(company, "accounts.edit"));
    try {
        service.saveCostCenter(c);
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), kNoCostCentersEditRight);
    }
    // The whole file is compared, so a stray write to another table would show as well as one to
    // cost_centers.
    EXPECT_EQ(company.dump(), before);

    auto ctx = withoutRight(company, "accounts.edit");
    // The same refusal through the screen: the caller gets false and the text as a toast, not an
    // exception.
    CostCentersScreenState screen(&company.db(), ctx);
    screen.reloadCostCenters();
    EXPECT_FALSE(screen.canAddMain());
    screen.newCostCenterCard(false);
    EXPECT_FALSE(screen.saveCostCenterCard());
    EXPECT_EQ(screen.toast()->text, kNoCostCentersEditRight);
}

TEST(CostCentersScreen, SaveTwiceInsertsThenUpdatesAndOffersSubCentreAfterwards) {
    CompanyFile company;
    CostCentersScreenState screen(&company.db(), company.context());
    screen.reloadCostCenters();
    EXPECT_EQ(screen.emptyText(), "لا توجد مراكز كلفة — أضف مركزاً");
    screen.newCostCenterCard(false);
    EXPECT_FALSE(screen.canAddSub());
    screen.codeText = " 10 ";
    screen.nameText = "الإدارة";
    screen.budgetText = "1,250.5";
    ASSERT_TRUE(screen.saveCostCenterCard());
    EXPECT_EQ(screen.toast()->text, "تم الحفظ");
    EXPECT_TRUE(screen.canAddSub());
    // Text that is not a number does not block the save; the budget is stored as 0. One row after
    // two saves shows that the second one updated the centre the first had inserted.
    screen.budgetText = "abc";
    ASSERT_TRUE(screen.saveCostCenterCard());
    auto rows = company.db().query("SELECT code, budget FROM cost_centers");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("code"), "10");
    EXPECT_EQ(rows[0]["budget"].toText(), "0.0");

    // A budget shows as plain decimal text.
    company.db().execute("UPDATE cost_centers SET budget = 1500");
    screen.reloadCostCenters();
    screen.selectCostCenter(*screen.selected()->id);
    EXPECT_EQ(screen.budgetText, "1500.0");
}

TEST(CostCentersScreen, MovementCountsOnlyLinesOfThatVeryCentrePerAccount) {
    CompanyFile company;
    company.addAccount("1", "أصول");
    company.addAccount("5", "مصاريف");
    auto center = addCenter(company, "1");
    auto sub = addCenter(company, "11", center);
    // This is the first journal in a fresh file, so its id is 1, the value the insert below relies
    // on.
    company.db().execute("INSERT INTO journals (doc_no, doc_date) VALUES ('1', '2025-01-01')");
    auto line = [&](const std::string& code, double d, double c, std::int64_t cc) {
        company.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit, cost_center_id) VALUES (1, ?, ?, ?, ?)",
                             {company.id(code), d, c, cc});
    };
    line("5", 100, 0, center);
    line("1", 0, 100, center);
    // The 40 on the sub-centre has to stay out: account 5 shows 100 for the parent centre, not
    // 140.
    line("5", 40, 0, sub);
    CostCentersScreenState screen(&company.db(), company.context());
    screen.reloadCostCenters();
    screen.selectCostCenter(center);
    ASSERT_EQ(screen.movement().size(), 2u);
    EXPECT_EQ(screen.movement()[0].code, "1");
    EXPECT_DOUBLE_EQ(screen.movement()[0].credit, 100);
    EXPECT_DOUBLE_EQ(screen.movement()[1].debit, 100);
}

struct SplitCase {
    std::vector<CostCenterSplitLine> lines;
    double amount;
    std::optional<std::string> expected;
};

TEST(CostCenterSplit, ValidationRulesInOrder) {
    // Each amount is rounded to hundredths before summing: 0.005 + 0.005 counts as 0.01 + 0.01 =
    // 0.02 and is refused for 0.01, while 33.335 + 66.665 counts as 33.34 + 66.67 and fits 100.01.
    // An empty split is valid although the amount is 55. In the last three cases the amounts do
    // add up to 100, so the refusal comes from a missing centre (id 0), a repeated one or a zero
    // amount.
    const std::vector<SplitCase> cases{
        {{}, 55, std::nullopt},
        {{{1, 60, {}}, {2, 40.004, {}}}, 100, std::nullopt},
        {{{1, 60, {}}, {2, 40.005, {}}}, 100, "مجموع التوزيع 100.01 لا يساوي قيمة المستند 100.00"},
        {{{1, 0.005, {}}, {2, 0.005, {}}}, 0.01, "مجموع التوزيع 0.02 لا يساوي قيمة المستند 0.01"},
        {{{1, 33.335, {}}, {2, 66.665, {}}}, 100.01, std::nullopt},
        {{{1, 60, {}}, {2, 40.01, {}}}, 100, "مجموع التوزيع 100.01 لا يساوي قيمة المستند 100.00"},
        {{{0, 60, {}}, {2, 40, {}}}, 100, "سطرٌ بلا مركز كلفة"},
        {{{2, 60, {}}, {2, 40, {}}}, 100, "مركز الكلفة مكرّر — اجمع مبلغيه في سطر واحد"},
        {{{1, 100, {}}, {2, 0, {}}}, 100, "مبلغ التوزيع يجب أن يكون أكبر من صفر"},
    };
    for (const auto& c : cases) EXPECT_EQ(validateCostCenterSplit(c.lines, c.amount), c.expected);
}

TEST(CostCenterSplit, EqualSplitGivesTheRoundingRestToTheFirstLine) {
    auto amounts = [](const std::vector<CostCenterSplitLine>& lines) {
        std::vector<double> v;
        for (const auto& l : lines) v.push_back(l.amount);
        return v;
    };
    // 100 / 3 gives 33.33 a line, 99.99 together, and the missing 0.01 goes to the first. The
    // comparison is exact, so the amounts have to be properly rounded and not merely close.
    EXPECT_EQ(amounts(splitEqually({1, 2, 3}, 100)), (std::vector<double>{33.34, 33.33, 33.33}));
    EXPECT_EQ(amounts(splitEqually({1, 2, 3}, 10)), (std::vector<double>{3.34, 3.33, 3.33}));
    EXPECT_EQ(amounts(splitEqually({1, 2}, 10)), (std::vector<double>{5, 5}));
    EXPECT_TRUE(splitEqually({}, 10).empty());
}

TEST(CostCenterSplitDialog, LinesRestEqualSplitAndApproval) {
    std::vector<CostCenter> centers{{1, "1", "أ", {}, 0, {}}, {2, "2", "ب", {}, 0, {}}};
    // Started without a split, the dialog still shows one blank line, and a sole line cannot be
    // removed.
    CostCenterSplitState dialog(centers, {}, 100);
    EXPECT_EQ(dialog.amountText(), "قيمة المستند: 100.00");
    ASSERT_EQ(dialog.lines.size(), 1u);
    EXPECT_FALSE(dialog.canRemoveLine());
    dialog.restHere(0);
    EXPECT_EQ(dialog.lines[0].amountText, "100.00");
    EXPECT_FALSE(dialog.distributeEqually());
    EXPECT_EQ(dialog.toast()->text, "اختر المراكز أولاً ثم وزّع");

    // 100 - 1,000.50 leaves -900.50: an excess is shown as a negative remainder, not clipped to 0.
    dialog.lines[0] = {1, "1,000.50"};
    dialog.addLine();
    dialog.lines[1] = {2, "0"};
    EXPECT_EQ(dialog.distributedText(), "الموزَّع: 1,000.50");
    EXPECT_EQ(dialog.remainderText(), "الباقي: -900.50");
    dialog.lines[0].amountText = "60";
    dialog.lines[1].amountText = "40";
    EXPECT_EQ(dialog.remainderText(), "✓ مكتمل");

    dialog.lines[1].centerId = 1;  // the same centre twice
    // The equal split accepts the repeated centre and gives both lines the same amount; it is
    // approve() that refuses it.
    EXPECT_TRUE(dialog.distributeEqually());
    EXPECT_EQ(dialog.lines[0].amountText, dialog.lines[1].amountText);
    EXPECT_FALSE(dialog.approve());
    EXPECT_EQ(dialog.toast()->text, "مركز الكلفة مكرّر — اجمع مبلغيه في سطر واحد");

    dialog.lines[0].amountText = "abc";
    dialog.lines[1].amountText = "0";
    // Text that is no number counts as 0, and lines without an amount are dropped, so the repeated
    // centre no longer matters. The result is an empty list, meaning no distribution, which
    // differs from the empty optional of a refusal.
    auto none = dialog.approve();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(DocumentCostSplit, CheckedAgainstTheNewTotalBeforeTheDocumentIsWritten) {
    CompanyFile company;
    DocumentCostSplitService splits(&company.db());
    std::vector<CostCenterSplitLine> lines{{1, 60, {}}, {2, 40, {}}};
    auto saveDocument = [&]() -> std::int64_t {
        return company.db().execute("INSERT INTO journals (doc_no, doc_date) VALUES ('doc', '2025-01-01')");
    };
    auto before = company.dump();
    // The lines were edited: the net total is now 120 while the distribution still sums to 100.
    EXPECT_THROW(splits.saveDocumentWithCostSplit(lines, 120, saveDocument), DbException);
    EXPECT_EQ(company.dump(), before);

    auto id = splits.saveDocumentWithCostSplit(lines, 100, saveDocument);
    auto stored = splits.loadDocumentCostSplit(id);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].cost_center_id, 1);
    EXPECT_DOUBLE_EQ(stored[1].amount, 40);

    // A document save that fails after its first write leaves nothing behind.
    before = company.dump();
    // The callback has already inserted a journal when it throws. The unchanged dump shows that
    // this insert is undone too, so the document and its split have to share one transaction.
    EXPECT_THROW(splits.saveDocumentWithCostSplit(lines, 100,
                                                  [&]() -> std::int64_t {
                                                      saveDocument();
                                                      throw DbException("تعذّر");
                                                  }),
                 DbException);
    EXPECT_EQ(company.dump(), before);

    // Replaced as a whole; an empty distribution leaves no rows.
    splits.saveDocumentCostSplit(id, {{3, 100, "ملاحظة"}}, 100);
    stored = splits.loadDocumentCostSplit(id);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].note, "ملاحظة");
    // An empty split is accepted although the total is 100; this is how a stored one is removed.
    splits.saveDocumentCostSplit(id, {}, 100);
    EXPECT_TRUE(splits.loadDocumentCostSplit(id).empty());
}

}  // namespace
}  // namespace tesvar
