/*
 * Adds two accounts and an item, then posts the story in date order, with documents going through
 * the trade service and vouchers through the journal service. The accounts come first because
 * vouchers find them by code, and the purchase precedes the sale that draws on its stock.
 */
#include "reports/tests/ledger_l1_fixture.h"

#include "accounting/journals/journal_service.h"

namespace tesvar::testing {

LedgerL1::LedgerL1() {
    auto& db = book_.db();
    const auto add = [&db](const char* code, const char* name, const char* category) {
        db.execute("INSERT INTO accounts (code, name, level, category) VALUES (?, ?, 1, ?)", {code, name, category});
    };
    add("2111", "رأس المال المدفوع", "equity");
    add("505", "الإيجار", "expense");
    itemX = book_.addItem("X");

    auto service = journals();
    JournalVoucher opening = initJournalVoucher();
    opening.doc_date = "2025-01-01";
    opening.source_type = "opening";
    opening.description = "رأس المال";
    opening.lines = {{account("1311"), "", "", "", 10000, 0}, {account("2111"), "", "", "", 0, 10000}};
    j1 = service->saveJournalVoucher(opening, std::nullopt);

    TradeDocument p = doc("purchase", {itemLine(itemX, 10, 60, 15)});
    p.doc_date = "2025-01-10";
    p.partner_id = book_.vendor();
    p.payment_method = "credit";
    purchase = book_.service()->saveTradeDocument(p, std::nullopt);

    TradeDocument s = doc("sale", {itemLine(itemX, 4, 100, 15)});
    s.doc_date = "2025-02-05";
    // Paid in full: 4 × 100 = 400, plus 15 % = 460.
    s.paid_amount = 460;
    sale = book_.service()->saveTradeDocument(s, std::nullopt);

    j4 = service->postCashVoucher(account("1311"), "2025-03-01", "إيجار مارس", false, std::nullopt, 1000, account("505"),
                                  std::nullopt);
    // 690 settles the whole credit purchase: 10 × 60 = 600, plus 90 of VAT.
    j5 = service->postCashVoucher(account("1311"), "2025-03-15", "سداد المورّد", false, book_.vendor(), 690,
                                  account("221001"), std::nullopt);
}

std::unique_ptr<JournalService> LedgerL1::journals() {
    // Each call builds a new service that holds a pointer to this fixture's database, so the
    // service must not outlive the fixture.
    return std::make_unique<JournalService>(&db(), book_.context().ledger);
}

std::int64_t LedgerL1::account(const std::string& code) {
    return queryInt(db(), "SELECT id FROM accounts WHERE code = ?", {code});
}

}  // namespace tesvar::testing
