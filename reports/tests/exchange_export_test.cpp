// The master-data export read back as a user's spreadsheet program would, and imported again.

#include <gtest/gtest.h>

#include "core/files/xlsx_reader.h"
#include "reports/exchange/master_export.h"
#include "reports/tests/exchange_company.h"

namespace tesvar {
namespace {

using testing::ExchangeCompany;
using Rows2 = std::vector<std::vector<std::string>>;

// Takes the rows the way a user's file goes: workbook, bytes, then the reader that import files
// pass through. On the way it checks that there is one sheet titled as the template, that no cell
// is stored as a number, and that the first row is the template's headers. That header row stays
// in the result, so a kind without records gives one row.
Rows2 exportedRows(ExchangeCompany& company, ImportKind kind) {
    const std::optional<std::string> bytes = encodeWorkbookRtl(masterDataWorkbook(kind, exportRowsForKind(*company.db, kind)));
    EXPECT_TRUE(bytes);
    XlsxWorkbook book(*bytes);
    EXPECT_EQ(book.sheetCount(), 1u);
    EXPECT_EQ(book.sheetName(0), exchangeTemplateFor(kind).title);
    for (const XlsxRow& row : book.readSheet(0))
        for (const XlsxCell& cell : row) EXPECT_NE(cell.kind, XlsxCell::Kind::number);
    const auto rows = spreadsheetRowsOfWorkbook(*bytes);
    EXPECT_TRUE(rows);
    EXPECT_EQ(rows->front(), exchangeTemplateFor(kind).headers);
    return *rows;
}

// The pointer leads into rows, so the caller has to keep rows alive while it uses the result. The
// code is the first cell in each layout exported here.
const std::vector<std::string>* rowOf(const Rows2& rows, const std::string& code) {
    for (const auto& r : rows)
        if (!r.empty() && r[0] == code) return &r;
    return nullptr;
}

// The figures are picked up again in the expected cells: 1311 gets 500 debit and 200 credit, a net
// 300, and X2 has 6 in one warehouse and 4 in another, 10 on hand.
void seedExportData(ExchangeCompany& company) {
    company.db->execute("INSERT INTO journals (id, doc_no, doc_date) VALUES (900, 'J1', '2026-01-05')");
    const std::int64_t box = company.count("SELECT id FROM accounts WHERE code = '1311'");
    company.db->execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (900, ?, 500, 0), (900, ?, 0, 200)",
                        {box, box});
    // A fourth-level child of 1311 without journal lines of its own: its vertical row must show
    // 0.0 while its parent shows 300.0.
    company.db->execute("INSERT INTO accounts (code, name, parent_id, level, category, nature) VALUES "
                        "('13111', 'درج', (SELECT id FROM accounts WHERE code = '1311'), 4, 'asset', 'debit')");
    // The kind 'both' puts one partner in the customers' export and in the vendors' export.
    company.db->execute("INSERT INTO partners (code, name, kind, city, discount_rate, credit_limit) VALUES ('B1', 'طرفان', 'both', 'مكة', 2.5, 100000)");
    company.db->execute("INSERT INTO items (code, name, group_id, unit1, last_cost, avg_cost, tax_rate, min_qty) VALUES ('X1', 'بلا سعر', 1, 'قطعة', 10, 9, 15, 0)");
    const std::int64_t priced = company.db->execute("INSERT INTO items (code, name, group_id, unit1, last_cost, avg_cost) VALUES ('X2', 'مسعّرة', 1, 'كرتون', 4, 3.25)");
    company.db->execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 12.5)", {priced});
    company.db->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, 1, 6, 3.25), (?, 3, 4, 3.25)", {priced, priced});
}

TEST(ExchangeExport, EachKindIsWrittenInItsTemplateColumnsWithPlainNumberTexts) {
    ExchangeCompany company;
    seedExportData(company);
    struct Case {
        ImportKind kind;
        std::string code;
        std::vector<std::string> expected;  // the leading cells
    };
    // X1 shows its purchase price from last_cost, 10.0, and not from avg_cost, 9; without a
    // level-1 price its sale cell is 0.0. X2 is inserted without a tax rate and still shows 15.0.
    const std::vector<Case> cases = {
        {ImportKind::accounts, "1311", {"1311", "الصندوق الرئيسي", "131", "مدين", "موجودات", "عادي", "300.0", "0.0"}},
        {ImportKind::accounts, "2111", {"2111", "رأسمال الشريك 1", "211", "دائن", "حقوق ملكية", "عادي", "0.0", "0.0"}},
        {ImportKind::accountsVertical, "13111", {"13111", "درج", "ميزانية عمومية", "المستوى 4", "1311", "0.0", "0.0", ""}},
        {ImportKind::accountsVertical, "4", {"4"}},
        {ImportKind::customers, "B1", {"B1", "طرفان", "", "", "", "", "مكة", "2.5", "100000.0", "0.0", "0.0"}},
        {ImportKind::vendors, "B1", {"B1", "طرفان"}},
        {ImportKind::items, "X1", {"X1", "بلا سعر", "المجموعة العامة", "قطعة", "", "10.0", "0.0", "15.0", "0.0", "0.0"}},
        {ImportKind::items, "X2", {"X2", "مسعّرة", "المجموعة العامة", "كرتون", "", "4.0", "12.5", "15.0", "0.0", "10.0"}},
    };
    for (const Case& c : cases) {
        const Rows2 rows = exportedRows(company, c.kind);
        const auto* row = rowOf(rows, c.code);
        ASSERT_TRUE(row) << importKindName(c.kind) << " " << c.code;
        // Cut to the length of the expected list, so a case states just the leading cells it is
        // about. The min keeps the end iterator inside a row that is shorter; such a row then
        // fails the comparison.
        std::vector<std::string> leading(row->begin(), row->begin() + static_cast<std::ptrdiff_t>(std::min(row->size(), c.expected.size())));
        EXPECT_EQ(leading, c.expected) << importKindName(c.kind) << " " << c.code;
    }
    EXPECT_EQ(masterDataFileName(ImportKind::vendors, "2026-03-10"), "الموردون-2026-03-10.xlsx");
    // A kind without a master-data export must throw and not give an empty sheet.
    EXPECT_THROW(exportRowsForKind(*company.db, ImportKind::employees), ValidationError);
}

TEST(ExchangeExport, ReimportingAnExportChangesNoCostNoStockAndNoBalance) {
    ExchangeCompany company;
    seedExportData(company);
    const std::vector<std::string> watched = {"journals", "journal_lines", "stock", "stock_moves", "item_prices"};
    // The items table is compared by its cost and tax columns, while the watched tables are
    // compared whole.
    const std::string costs = "SELECT code, avg_cost, last_cost, max_cost, tax_rate FROM items ORDER BY code";
    auto costText = [&] {
        std::string out;
        for (const Row& r : company.db->query(costs))
            for (std::size_t i = 0; i < r.size(); ++i) out += r[i].toText() + "|";
        return out;
    };
    const std::string before = company.dump(watched);
    const std::string costsBefore = costText();
    for (ImportKind kind : {ImportKind::items, ImportKind::customers, ImportKind::vendors, ImportKind::accounts, ImportKind::accountsVertical}) {
        // The exported rows still carry their header row; the kind must be recognised as the one
        // exported before the rows go to the import.
        const PreparedRows prepared = prepareRowsForTemplate(exportedRows(company, kind), kind);
        ASSERT_EQ(prepared.kind, kind);
        const ImportOutcome o = runMasterDataImport(company.input(kind, prepared.rows));
        ASSERT_FALSE(o.error) << importKindName(kind) << ": " << *o.error;
        EXPECT_EQ(o.counters.failed, 0) << importKindName(kind);
        // Equal counts mean that each saved row found its stored record and none was created. The
        // check below keeps an empty export from passing.
        EXPECT_EQ(o.counters.ok, o.counters.updated) << importKindName(kind);
        EXPECT_GT(o.counters.ok, 0) << importKindName(kind);
    }
    EXPECT_EQ(company.dump(watched), before);
    EXPECT_EQ(costText(), costsBefore);

    // The quantities on hand in column 10 ask for no stock right and no warehouse: stored items take none.
    auto plain = company.input(ImportKind::items, prepareRowsForTemplate(exportedRows(company, ImportKind::items), ImportKind::items).rows,
                               {"data.import", "items.edit"});
    // X2 carries 10 on hand, which for a new item would call for both the stock right and a
    // warehouse. The run must pass without either and leave stock and moves as they were.
    plain.openingWarehouseId.reset();
    const ImportOutcome priceUpdate = runMasterDataImport(plain);
    EXPECT_FALSE(priceUpdate.error) << *priceUpdate.error;
    EXPECT_EQ(company.dump(watched), before);
}

TEST(ExchangeExport, AKindWithoutRowsGivesTheHeaderRowAlone) {
    ExchangeCompany company;
    // A new company has no items, so this covers the path from an empty query through the workbook
    // and back.
    const Rows2 rows = exportedRows(company, ImportKind::items);
    EXPECT_EQ(rows.size(), 1u);
}

TEST(ExchangeExport, EveryExportLeavesOneAuditRowWithItsKindAndRowCount) {
    ExchangeCompany company;
    // The count is handed in by the caller, and nothing is exported here: 12 must come back in the
    // details as rows=12.
    auditMasterDataExport(company.context().ledger, ImportKind::customers, 12);
    EXPECT_EQ(company.text("SELECT action || ' ' || entity || ' ' || details FROM audit_log"), "export customers rows=12");
}

}  // namespace
}  // namespace tesvar
