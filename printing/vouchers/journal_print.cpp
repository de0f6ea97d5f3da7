/*
 * Turns a stored journal into its printable forms. loadJournalPrintout queries the journal row and
 * then its lines, and hands both to journalPrintoutOf, which does no database work itself. That
 * fills the voucher sheet for every kind of journal and adds the cash voucher only when
 * simpleCashVoucherOf recognises one.
 */
#include "printing/vouchers/journal_print.h"

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

// The values are matched by position, so their order must follow the fields of CashVoucherPrint.
// Several neighbours are strings, and swapping two of them would still compile.
CashVoucherPrint cashVoucherPrintOf(const CashVoucherPrintData& d) {
    return CashVoucherPrint{d.receipt, d.docNo,     d.date,       d.amount,    d.counterAccount,
                            d.cashAccount, d.description, d.discount, d.partnerCr, d.userName};
}

JournalPrintout journalPrintoutOf(const Row& journal, const Rows& lines) {
    JournalPrintout out;
    if (auto simple = simpleCashVoucherOf(journal, lines)) out.voucher = cashVoucherPrintOf(*simple);
    const std::string kind = journal.text("source_type");
    const bool voucher = kind == "receipt" || kind == "payment";
    VoucherSheet& sheet = out.sheet;
    sheet.title = kind == "receipt" ? "سند قبض" : kind == "payment" ? "سند صرف" : "سند قيد";
    sheet.number = journal.text("doc_no");
    // Only receipts and payments carry the entry number beside the document number; on other
    // journals it stays empty.
    sheet.entryNumber = voucher ? journal.text("entry_no") : std::string();
    sheet.date = journal.text("doc_date");
    sheet.type = journalTypeTitle(kind);
    sheet.reference = journal.text("ref_no");
    sheet.description = journal.text("description");
    sheet.commercialRegistration = commonPartnerCr(lines);
    sheet.createdBy = journal.text("user_name");
    for (const Row& l : lines)
        sheet.lines.push_back({l.text("acc_code"), l.text("acc_name"), l.text("description"),
                               l.number("debit"), l.number("credit")});
    sheet.signatures = kind == "receipt"   ? std::vector<std::string>{"المحاسب", "المستلم", "المدير"}
                              : kind == "payment" ? std::vector<std::string>{"المحاسب", "اسم المستلم", "المدير"}
                                                  : std::vector<std::string>{"المحاسب", "المدير"};
    return out;
}

std::optional<JournalPrintout> loadJournalPrintout(DataGateway& gateway, std::int64_t id) {
    // The left join keeps a journal whose user is not found. The alias user_name is the key
    // journalPrintoutOf reads.
    const Rows journal = gateway.query(
        "SELECT j.*, u.full_name AS user_name FROM journals j LEFT JOIN users u ON u.id = j.user_id WHERE j.id = ?", {id});
    if (journal.empty()) return std::nullopt;
    // Left joins keep lines without a partner or a matching account, so no posted amount drops off
    // the sheet. Sorting by line_no fixes the printed order.
    const Rows lines = gateway.query(
        "SELECT jl.*, a.code AS acc_code, a.name AS acc_name, p.name AS partner_name, p.commercial_reg AS partner_cr "
        "FROM journal_lines jl LEFT JOIN accounts a ON a.id = jl.account_id LEFT JOIN partners p ON p.id = jl.partner_id "
        "WHERE jl.journal_id = ? ORDER BY jl.line_no",
        {id});
    return journalPrintoutOf(journal.front(), lines);
}

}  // namespace tesvar
