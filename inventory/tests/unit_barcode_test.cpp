/*
 * Drives saveLineUnitBarcode against a real company file and checks both its answer and what it
 * leaves behind. The function answers with nothing on success and with a message for the user on
 * refusal, so the tests compare the optional text first and the rows second. A dump taken before a
 * refused or failed call must equal the dump after it, which covers the item and the audit row
 * alike. FailingWrites stands in for the database when the write itself has to fail.
 */
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "inventory/catalogue/unit_barcode.h"
#include "inventory/tests/catalogue_fixture.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;

// A gateway whose writes fail: the change is reported, nothing is claimed as stored.
class FailingWrites : public testing::RecordingGateway {
public:
    using RecordingGateway::RecordingGateway;
    // rfind with position 0 is a starts-with test, so a statement beginning exactly with this text
    // throws and every other one still reaches the recording gateway.
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        if (sql.rfind("UPDATE items", 0) == 0) throw DbException("disk I/O error");
        return RecordingGateway::execute(sql, args);
    }
};

TEST(UnitBarcode, StoresTheUnitsBarcodeOnlyWhenNoOtherItemUsesItAndAuditsIt) {
    CatalogueFile file;
    const auto milk = file.addItem("A1", "حليب", {{"unit2", "كرتون"}, {"factor2", 6}, {"barcode2", "111"}});
    file.addItem("A2", "لبن", {{"barcode3", "628111"}});
    file.addItem("628999", "ماء");
    InventoryContext context = file.context();
    struct Case {
        std::int64_t item;
        int unit;
        std::string typed;
        std::optional<std::string> answer;
    };
    // Units 0 and 7 lie outside the item's unit slots. The two clashes come from different
    // columns, barcode3 of one item and the code of another, so the check can't look at barcode2
    // alone.
    const std::vector<Case> refused = {
        {milk, 0, "5", "وحدة غير معروفة"},
        {milk, 7, "5", "وحدة غير معروفة"},
        {999, 1, "5", "الصنف غير موجود"},
        {milk, 2, "628111", "«628111» مستعمَل في «لبن» (A2)"},   // another item's barcode
        {milk, 2, "628999", "«628999» مستعمَل في «ماء» (628999)"},  // another item's code
    };
    const std::string before = file.dump();
    for (const Case& c : refused) EXPECT_EQ(saveLineUnitBarcode(file.db(), context, c.item, c.unit, c.typed), c.answer) << c.typed;
    EXPECT_EQ(file.dump(), before);

    // Typed with Arabic-Indic digits and blanks: stored as ASCII digits, audited with the old value.
    EXPECT_EQ(saveLineUnitBarcode(file.db(), context, milk, 2, " ٦٢٨٢٢٢ "), std::nullopt);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM items WHERE id = ? AND barcode2 = '628222'", {milk}), 1);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM audit_log WHERE action = 'item_barcode' AND details = ?",
                         {"حليب — كرتون: 111 ← 628222"}),
              1);
    // Its own barcode again is no clash; an empty text clears it.
    EXPECT_EQ(saveLineUnitBarcode(file.db(), context, milk, 2, "628222"), std::nullopt);
    // Clearing stores NULL, not an empty string.
    EXPECT_EQ(saveLineUnitBarcode(file.db(), context, milk, 2, ""), std::nullopt);
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM items WHERE id = ? AND barcode2 IS NULL", {milk}), 1);
}

TEST(UnitBarcode, WithoutTheRightOrWhenTheWriteFailsNothingIsStoredOrAudited) {
    CatalogueFile file;
    const auto milk = file.addItem("A1", "حليب");
    InventoryContext denied = file.context();
    denied.ledger.hasPermission = [](std::string_view key) { return key != "pos.barcode_edit"; };
    const std::string before = file.dump();
    EXPECT_EQ(saveLineUnitBarcode(file.db(), denied, milk, 1, "123"), "لا تملك صلاحية تعديل الباركود");
    EXPECT_EQ(file.dump(), before);

    FailingWrites failing(file.db());
    const auto answer = saveLineUnitBarcode(failing, file.context(), milk, 1, "123");
    // Stops here when there is no answer, since the next line dereferences it.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("تعذّر حفظ الباركود: ", 0), 0u) << *answer;
    EXPECT_EQ(file.dump(), before);
}

}  // namespace
}  // namespace tesvar
