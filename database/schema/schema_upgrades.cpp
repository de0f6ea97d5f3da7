// The numbered upgrade steps that bring older company files to the current schema. They only add columns
// (ignoring the duplicate-column error, so a repeated run is harmless) or fix data with guarded statements.
//
// A step, once it shipped, sends the texts it sent then, written out in the step: files of every earlier
// version hold what the steps wrote, and the check of a file from outside knows those texts. A later change of
// a shared text does not reach the step; a new step drops the object and makes it again.
#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/format/journal_halalas.h"
#include "core/format/money.h"
#include "core/log/program_log.h"

#include "database/schema/role_permissions.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/hr_seed.h"
#include "database/schema/item_document_counts.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/owing_documents.h"
#include "database/schema/sales_item_totals.h"
#include "database/schema/schema.h"
#include "database/schema/statement_builders.h"
#include "database/schema/text_indexes.h"

namespace tesvar {

namespace {

struct ColumnAddition {
    int version;
    const char* table;
    const char* definition;
};

// Every column a core step adds, with the same definition the CREATE statements carry, in step order.
constexpr ColumnAddition kCoreColumnAdditions[] = {
    {2, "cost_layers", "doc_type TEXT"},
    {2, "cost_layers", "doc_id INTEGER"},
    {3, "items", "description TEXT"},
    {4, "invoices", "status TEXT NOT NULL DEFAULT 'open'"},
    {9, "items", "show_in_pos INTEGER NOT NULL DEFAULT 1"},
    {10, "invoices", "shift_id INTEGER"},
    {10, "journals", "shift_id INTEGER"},
    {14, "items", "has_warranty INTEGER NOT NULL DEFAULT 0"},
    {14, "items", "warranty_policy_id INTEGER"},
    {14, "invoice_lines", "warranty_policy_id INTEGER"},
    {16, "items", "pos_sort INTEGER NOT NULL DEFAULT 0"},
    {17, "invoices", "order_type TEXT"},
    {17, "invoices", "table_name TEXT"},
    {18, "units", "name_lat TEXT"},
    {19, "journals", "ref_no TEXT"},
    {19, "journal_lines", "branch_id INTEGER"},
    {23, "items", "brand TEXT"},
    {24, "invoices", "reason TEXT"},
    {25, "items", "tax_ids TEXT"},
    {25, "invoice_lines", "tax2_rate REAL NOT NULL DEFAULT 0"},
    {25, "invoice_lines", "tax2_value REAL NOT NULL DEFAULT 0"},
    {25, "invoices", "tax2_value REAL NOT NULL DEFAULT 0"},
    {27, "held_order_lines", "tax2_rate REAL NOT NULL DEFAULT 0"},
    {27, "rest_order_lines", "tax2_rate REAL NOT NULL DEFAULT 0"},
    {36, "accounts", "cost_center_id INTEGER"},
    {36, "accounts", "closing_account_id INTEGER"},
    {36, "accounts", "hide_in_search INTEGER NOT NULL DEFAULT 0"},
    {36, "accounts", "budget_currency_id INTEGER"},
    {36, "accounts", "budget_rate REAL NOT NULL DEFAULT 1"},
    {36, "accounts", "fs_income TEXT"},
    {36, "accounts", "fs_equity TEXT"},
    {36, "accounts", "fs_position TEXT"},
    {36, "accounts", "fs_cashflow TEXT"},
    {36, "accounts", "last_reconciled TEXT"},
    {37, "stock_moves", "line_no INTEGER"},
    {38, "item_groups", "color TEXT"},
    {39, "journals", "currency_id INTEGER"},
    {39, "journals", "rate REAL NOT NULL DEFAULT 1"},
    {40, "item_groups", "image_path TEXT"},
    {41, "users", "allowed_warehouses TEXT NOT NULL DEFAULT ''"},
    {41, "users", "allowed_cost_centers TEXT NOT NULL DEFAULT ''"},
    {42, "users", "allowed_cash_boxes TEXT NOT NULL DEFAULT ''"},
    {42, "invoices", "cash_account_id INTEGER"},
    {43, "invoices", "bank_account_id INTEGER"},
    {44, "items", "unit4 TEXT"},
    {44, "items", "factor4 REAL NOT NULL DEFAULT 0"},
    {44, "items", "barcode4 TEXT"},
    {44, "items", "unit5 TEXT"},
    {44, "items", "factor5 REAL NOT NULL DEFAULT 0"},
    {44, "items", "barcode5 TEXT"},
    {44, "items", "unit6 TEXT"},
    {44, "items", "factor6 REAL NOT NULL DEFAULT 0"},
    {44, "items", "barcode6 TEXT"},
    {44, "users", "max_discount REAL NOT NULL DEFAULT 0"},
    {45, "zatca_certs", "device_id TEXT"},
    {47, "ntmp_facilities", "test_passed INTEGER NOT NULL DEFAULT 0"},
    {47, "ntmp_docs", "request_id TEXT"},
    {48, "users", "recovery_hash TEXT"},
    {49, "stock_take_lines", "cost_set INTEGER NOT NULL DEFAULT 0"},
    {50, "invoice_lines", "line_name TEXT"},
    {50, "items", "consume_item_id INTEGER"},
    {50, "items", "consume_qty REAL NOT NULL DEFAULT 0"},
    {50, "invoice_lines", "consume_item_id INTEGER"},
    {50, "invoice_lines", "consume_qty REAL"},
    {51, "invoices", "device TEXT"},
    {51, "zatca_docs", "egs TEXT"},
    {52, "held_order_lines", "consume_item_id INTEGER"},
    {52, "held_order_lines", "consume_qty REAL"},
    {53, "invoices", "buyer_name TEXT"},
    {53, "invoices", "buyer_phone TEXT"},
    {54, "ntmp_map", "source TEXT"},
    {56, "hr_employees", "in_mudad INTEGER NOT NULL DEFAULT 1"},
    {56, "hr_employees", "in_qiwa INTEGER NOT NULL DEFAULT 1"},
    {56, "hr_employees", "in_gosi INTEGER NOT NULL DEFAULT 1"},
    {56, "hr_employees", "in_muqeem INTEGER NOT NULL DEFAULT 1"},
    {56, "hr_employees", "grade_id INTEGER"},
    {56, "hr_run_emps", "pay_journal_id INTEGER"},
    {57, "journals", "entry_no TEXT"},
    {63, "hr_loan_plan", "settlement_id INTEGER"},
    {64, "invoices", "vat_exempt_code TEXT"},
    {64, "invoices", "buyer_id_type TEXT"},
    {64, "invoices", "buyer_id_no TEXT"},
    {67, "items", "shelf TEXT"},
    {67, "items", "drawer TEXT"},
    {78, "zatca_docs", "cleared_xml TEXT"},
    // What a held cart needs to come back at the price the customer was quoted: the line's fixed discount and
    // warranty, the document discount with its kind and the walk-in buyer's name and phone. Nullable, so the
    // orders held before read 0 and no buyer.
    {87, "held_order_lines", "discount_value REAL"},
    {87, "held_order_lines", "warranty_policy_id INTEGER"},
    {87, "held_orders", "discount_value REAL"},
    {87, "held_orders", "discount_is_amount INTEGER"},
    {87, "held_orders", "buyer_name TEXT"},
    {87, "held_orders", "buyer_phone TEXT"},
    // The token the cart's recovery file names while its hold is written: a restart tells by it whether the
    // hold was committed, so a cart is never both held and restored.
    {87, "held_orders", "hold_token TEXT"},
    // The ministry upload's fingerprint version (1: the old sum, kept for rows written before the digest)
    // and the top line of the last attempted batch, sent again first after an unknown outcome.
    {93, "ntmp_docs", "sent_key_v INTEGER NOT NULL DEFAULT 1"},
    {93, "ntmp_docs", "tried_max_line INTEGER NOT NULL DEFAULT 0"},
    // The first day on which a work day without punches counts as an absence under the schedule assignment;
    // none (the assignments made before) counts from its start as before.
    {104, "hr_emp_schedule", "absences_from TEXT"},
    // The last day a schedule assignment holds when it was ended; none holds until the next assignment.
    {109, "hr_emp_schedule", "valid_to TEXT"},
    // The part of a document's added amount that is the halalas a tax-inclusive price left once its tax was
    // rounded, not a charge: the e-invoice carries it as the payable's rounding. 0 (every row saved before):
    // the whole added amount is a charge, as it was read before.
    {112, "invoices", "rounding_value REAL NOT NULL DEFAULT 0"},
    // The ledger account an asset's cost stands on: one of the fixed assets' own accounts, never their group.
    {120, "assets", "account_id INTEGER"},
    // The VAT a line was already charged where it was charged first (a stay's folio night), which the invoice
    // carries in place of its rate's; none on every other line.
    {124, "invoice_lines", "vat_declared REAL"},
    // A 0 % line's own exemption reason code, declared by the e-invoice with its own category and subtotal.
    {124, "invoice_lines", "vat_exempt_code TEXT"},
    // The documents' list keeps the text a search compares beside each waiting document (its triggers come
    // with the document index's statements, after the upgrade); documents listed before keep none and are
    // compared by their own rows until the index takes them in.
    {126, "search_invoices_pending", "texts TEXT"},
    // The source line a return's line gives back (its line_no there): the return is held to that line's value.
    // None on the lines saved before: they are held to their item's lines together, as they were.
    {127, "invoice_lines", "source_line_no INTEGER"},
    // The discount given on a restaurant order the kitchen has: kept with the order, so the table shows it
    // again when reopened and the checkout bills it. 0 on the orders saved before.
    {130, "rest_orders", "discount_percent REAL NOT NULL DEFAULT 0"},
    {130, "rest_orders", "discount_value REAL NOT NULL DEFAULT 0"},
    // Each line's figures as its document's save made them, in halalas of the document's currency and of
    // riyals (group, net, share of the document discount, excise, VAT, total); the rows of every document
    // saved before are filled by the same step from what each declared.
    {132, "invoice_lines", "fig_group INTEGER"},
    {132, "invoice_lines", "fig_net INTEGER"},
    {132, "invoice_lines", "fig_discount INTEGER"},
    {132, "invoice_lines", "fig_excise INTEGER"},
    {132, "invoice_lines", "fig_vat INTEGER"},
    {132, "invoice_lines", "fig_total INTEGER"},
    {132, "invoice_lines", "fig_net_sar INTEGER"},
    {132, "invoice_lines", "fig_discount_sar INTEGER"},
    {132, "invoice_lines", "fig_excise_sar INTEGER"},
    {132, "invoice_lines", "fig_vat_sar INTEGER"},
    {132, "invoice_lines", "fig_total_sar INTEGER"},
};

void addCoreColumns(DataGateway& gateway, int version) {
    for (const ColumnAddition& c : kCoreColumnAdditions) {
        if (c.version == version) addColumnIgnoringErrors(gateway, c.table, c.definition);
    }
}

// Returns marked as paid beyond their total are capped at it, and a sale return without buyer details takes
// them from its source document when that belongs to the same partner, unless the return has already
// reached the tax authority.
void fixReturnDocuments(DataGateway& gateway) {
    executeIgnoringErrors(gateway,
                          "UPDATE invoices SET paid_amount = net_total WHERE kind IN ('sale_return', 'purchase_return') "
                          "AND " + sqlRoundedAmount("paid_amount - net_total") + " > 0 AND net_total >= 0");
    executeIgnoringErrors(
        gateway,
        "UPDATE invoices SET "
        "buyer_name = (SELECT s.buyer_name FROM invoices s WHERE s.id = invoices.source_doc_id), "
        "buyer_phone = (SELECT s.buyer_phone FROM invoices s WHERE s.id = invoices.source_doc_id) "
        "WHERE kind = 'sale_return' "
        "AND COALESCE(buyer_name, '') = '' AND COALESCE(buyer_phone, '') = '' "
        "AND EXISTS (SELECT 1 FROM invoices s WHERE s.id = invoices.source_doc_id "
        "AND s.partner_id IS invoices.partner_id "
        "AND (COALESCE(s.buyer_name, '') <> '' OR COALESCE(s.buyer_phone, '') <> '')) "
        "AND NOT EXISTS (SELECT 1 FROM zatca_docs z WHERE z.invoice_id = invoices.id "
        "AND z.status IN ('accepted', 'reported_with_warnings', 'cleared'))");
}

// A partner takes the code of its own ledger account when that account lies under the customers or vendors
// parent, no partner has that code yet, and no other partner shares the account.
void alignPartnerCodes(DataGateway& gateway) {
    static constexpr const char* kParentMatch =
        "(LENGTH(a.code) > LENGTH(%P) AND SUBSTR(a.code, 1, LENGTH(%P)) = %P)";
    static const std::string customersParent =
        "COALESCE(NULLIF(TRIM((SELECT v FROM settings WHERE k = 'acc.customers')), ''), '121')";
    static const std::string vendorsParent =
        "COALESCE(NULLIF(TRIM((SELECT v FROM settings WHERE k = 'acc.vendors')), ''), '221')";
    auto under = [](const std::string& parent) {
        std::string s = kParentMatch;
        for (std::size_t at; (at = s.find("%P")) != std::string::npos;) s.replace(at, 2, parent);
        return s;
    };
    const std::string sql =
        "UPDATE partners SET code = (SELECT a.code FROM accounts a WHERE a.id = partners.account_id) "
        "WHERE account_id IS NOT NULL AND is_retail = 0 AND kind IN ('customer', 'vendor', 'both') "
        "AND EXISTS (SELECT 1 FROM accounts a WHERE a.id = partners.account_id AND a.code <> partners.code "
        "AND (" + under(customersParent) + " OR " + under(vendorsParent) + ") "
        "AND NOT EXISTS (SELECT 1 FROM partners p2 WHERE p2.code = a.code)) "
        "AND NOT EXISTS (SELECT 1 FROM partners p3 WHERE p3.account_id = partners.account_id AND p3.id <> partners.id)";
    executeIgnoringErrors(gateway, sql);
}

// The step that gives every journal line its journal's date and branch (the line's own branch when it has
// one), so the balances group the lines alone; a line whose journal is gone gets no date and counts nowhere,
// as before. The index and the triggers that keep the lines so are among the post-upgrade statements.
constexpr int kJournalLinesDatedStep = 89;

void dateJournalLines(DataGateway& gateway) {
    executeIgnoringErrors(
        gateway,
        "UPDATE journal_lines SET doc_date = (SELECT j.doc_date FROM journals j WHERE j.id = journal_lines.journal_id), "
        "branch_id = COALESCE(NULLIF(branch_id, 0), (SELECT NULLIF(j.branch_id, 0) FROM journals j WHERE j.id = "
        "journal_lines.journal_id), branch_id)");
}

// The step that fills the ledger totals from the lines an older file holds (dated by the step before); the
// triggers that keep them from then on are among the post-upgrade statements.
constexpr int kLedgerTotalsStep = 90;

// The step that indexes punches by time alone: the attendance run reads a range of days for all employees,
// which the (employee, time) index cannot serve without statistics, and a million punches were then read whole.
constexpr int kPunchTimeIndexStep = 95;

// The step that indexes loans by employee: the payroll run reads each employee's instalments, and without it
// every employee's read went through all the loans of the company.
constexpr int kLoansByEmployeeStep = 105;

// The step that gives schedule assignments their last day and sends the clinic services saved before to the
// services revenue account.
constexpr int kServiceRevenueStep = 109;

// A clinic service saved before its items posted to «إيرادات خدمات» (412) still posts to the default sales
// account until it is saved again. Moved here when the chart holds 412 as a posting account and the item
// (and its group) names no account of its own, or names the default sales account itself; an account the
// user chose stays. A file without the clinic tables changes nothing.
void sendClinicServicesToServiceRevenue(DataGateway& gateway) {
    static constexpr const char* kRevenue =
        "(SELECT a.id FROM accounts a WHERE a.code = '412' AND NOT EXISTS (SELECT 1 FROM accounts c WHERE c.parent_id = a.id))";
    executeIgnoringErrors(
        gateway, std::string("UPDATE items SET sales_account_id = ") + kRevenue +
                     " WHERE id IN (SELECT item_id FROM service_catalog WHERE item_id IS NOT NULL) AND " + kRevenue +
                     " IS NOT NULL AND (COALESCE(sales_account_id, 0) = 0 AND NOT EXISTS (SELECT 1 FROM item_groups g "
                     "WHERE g.id = items.group_id AND COALESCE(g.sales_account_id, 0) > 0) OR sales_account_id = "
                     "(SELECT id FROM accounts WHERE code = COALESCE((SELECT v FROM settings WHERE k = 'acc.sales'), '411')))");
}

// The step that indexes documents by partner, kind and date with their totals: the documents list searched
// by a customer's name walks that customer's documents newest first and stops at the page, and counts and
// sums them from the index alone, instead of reading every one of them. And the documents that carry a
// buyer's name, newest first: the top bar's search of two letters compares those names alone.
constexpr int kDocumentsByPartnerStep = 110;

// The step that indexes the lines by account and journal with their dates, branches and amounts, in place of
// the index by account and journal alone (its prefix): the receivables ageing reads every partner's lines from
// it without joining each line to its journal.
constexpr int kAgeingLinesIndexStep = 111;

// The step that indexes the items in the list's order by name, and lets a two-letter search read the partners'
// and the documents' trigram lists (with the partners' values of two characters and the buyers' names by their
// last two characters) instead of comparing every partner and walking every named document.
constexpr int kListOrderIndexesStep = 113;

// The step that indexes the partners by name: a search of a word most partners hold (the "05" of every
// mobile) reads the first few by name instead of sorting them all.
constexpr int kPartnersByNameStep = 116;

// The step that fills the sales kept per item and branch from the lines an older file holds; the triggers
// that keep them from then on are among the post-upgrade statements.
constexpr int kSalesItemTotalsStep = 117;

// The step that takes the service items the hotel, property and Umrah desks make for their own invoices
// (nights, rent, packages) off the point of sale's tiles: they were made shown there, where a tap sold a
// night or a rent at 0.00. Their codes are the modules' own prefixes.
constexpr int kHideModuleItemsStep = 118;

// Step 119 made an index of every account by parent, code length and code; step 123 below puts the index of
// the digits-only codes in its place, so a file from before both gains only the latter.

// The step that gives each fixed asset the account its cost stands on. An asset whose purchase journal
// debited an account without sub-accounts takes that account; one posted on the group of fixed assets (as
// older files did) is left without one, and its card asks for it before the asset is disposed of: saving the
// account moves the purchase's line from the group onto it.
constexpr int kAssetAccountStep = 120;

// The step that indexes the lines by account, date and journal in place of the index by account and journal
// (the ageing reads a partner's latest journals from one range of it), with the lines whose date is no plain
// day apart, and the ledger totals by account (the ageing sums a partner's older months from them).
constexpr int kAgeingByDateStep = 121;

// The step that indexes the employees by the number their code stands for: the next employee code reads the
// largest of them instead of every code.
constexpr int kEmployeesByCodeNumberStep = 122;

// The step that keeps, in place of the index of every account by parent, code length and code, the one of the
// accounts whose code is digits only: the next code under a parent reads its children's longest and shortest
// codes from its ends, never stepping over lettered codes or the codes devices gave apart.
constexpr int kAccountsByParentDigitCodeStep = 123;

// The step that brings journal lines an older file holds with more than two decimals (1.005, typed or
// imported before every writer rounded) to halalas once, by the money rule, so that every reader (the trial
// balance, the cash flow, the chart's balances, the statement, the general and cost-centre reports, the
// master export) reads the same figure; each journal keeps the balance its lines held as written (a balanced
// one stays balanced, journalLinesInHalalas), and the ledger totals are filled again from the lines.
constexpr int kJournalLinesInHalalasStep = 125;

// The step that gives the index of documents that may still owe its margin under half a halala: the one of
// half a halala left out a document owing exactly that, which binary stores just below it.
constexpr int kOwingMarginStep = 128;

// The step that keeps the discount of a restaurant order the kitchen has with the order, and gives the index
// of a partner's documents their status, so the list's total read from it leaves drafts out.
constexpr int kOrderDiscountAndListedStatusStep = 130;

// The step that adds again, where a file lacks it, every column an earlier step adds: a step's number given
// twice while two changes were made side by side left files made at the one without the other's columns
// (made at 95 without the ministry upload's fingerprint version, at 111 without the schedule's last day, at
// 124 without the lines' declared VAT), which no step after them would add.
constexpr int kColumnsAgainStep = 131;

// The step that gives every line its stored figures and every document its rate groups, filled for the
// documents saved before from what each declared (documentFiguresFill).
constexpr int kStoredDocumentFiguresStep = 132;

// The step that fills the number of documents each item appears in from the moves and lines an older file
// holds (the triggers that keep it from then on are among the post-upgrade statements), and makes the opening
// of an older file index the columns holding a document's id (reference_indexes.h): those are made after
// every upgrade, once the module tables are up to date too.
constexpr int kItemDocumentCountsStep = 133;

// The step that makes the opening of an older file index the waiting documents whose listed text holds a
// character beyond ASCII (text_indexes.h): the index is among the post-upgrade statements, which run after it.
constexpr int kWaitingWideTextsStep = 134;

// The step that gives a document's moves their index by item (kMovesByDocumentAndItemIndexSql) in place of
// the one by kind and id alone, which it begins with.
constexpr int kMovesByDocumentAndItemStep = 135;

// The step that reads again, by their breakdowns' category, rate and reason, the sent e-invoices of the
// documents the fill of kStoredDocumentFiguresStep read by rate alone (documentFiguresFill).
constexpr int kSentFiguresReadAgainStep = 136;

// The step that makes the opening of an older file write the triggers of each item's document count again in
// today's text (outdatedProgramObjects), which asks an invoice's own lines without looking its invoice up
// again, and a move whether its invoice holds a line of its item before its document's other moves.
constexpr int kItemCountsAskedByLinesFirstStep = 137;

void bringJournalLinesToHalalas(DataGateway& gateway) {
    const Rows journals = gateway.query(
        "SELECT DISTINCT journal_id FROM journal_lines WHERE ABS(debit * 100 - ROUND(debit * 100)) > 1e-6 OR "
        "ABS(credit * 100 - ROUND(credit * 100)) > 1e-6");
    if (journals.empty()) return;
    std::vector<SqlStatement> batch;
    for (const Row& j : journals) {
        const Value journal = j["journal_id"];
        const Rows lines = gateway.query("SELECT id, debit, credit FROM journal_lines WHERE journal_id IS ? ORDER BY line_no, id",
                                         {journal});
        struct Line {
            Value id;
            double debit, credit;
        };
        std::vector<Line> stored;
        std::vector<std::pair<double, double>> sides;
        for (const Row& r : lines) {
            stored.push_back({r["id"], valueToDoubleOrZero(r["debit"]), valueToDoubleOrZero(r["credit"])});
            sides.emplace_back(stored.back().debit, stored.back().credit);
        }
        const std::vector<LineHalalas> rounded = journalLinesInHalalas(sides);
        Halalas debits = 0, credits = 0;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const Line& l = stored[i];
            const Halalas d = rounded[i].debit, c = rounded[i].credit;
            debits += d;
            credits += c;
            if (d != toHalalas(l.debit) || c != toHalalas(l.credit) || fromHalalas(d) != l.debit || fromHalalas(c) != l.credit)
                batch.push_back({"UPDATE journal_lines SET debit = ?, credit = ? WHERE id = ?", {fromHalalas(d), fromHalalas(c), l.id}});
        }
        if (!journal.isNull())
            batch.push_back({"UPDATE journals SET total_debit = ?, total_credit = ? WHERE id = ?",
                             {fromHalalas(debits), fromHalalas(credits), journal}});
    }
    gateway.transaction([&] { gateway.batch(batch); });
    rebuildLedgerTotals(gateway);
}

void dropStoredStatistics(DataGateway& gateway) {
    for (const char* table : {"sqlite_stat1", "sqlite_stat3", "sqlite_stat4"})
        executeIgnoringErrors(gateway, std::string("DROP TABLE IF EXISTS ") + table);
    // The connection that dropped them still plans with the row counts it read from them (a table without an
    // index of its own keeps its count until the schema is read again): reading the schema anew gives it the
    // estimates of a new file's tables, as a connection opened later has.
    executeIgnoringErrors(gateway, "PRAGMA writable_schema = RESET");
}

void runCoreStep(DataGateway& gateway, int version) {
    if (version == kColumnsAgainStep) {
        for (const ColumnAddition& c : kCoreColumnAdditions)
            if (c.version <= kColumnsAgainStep) addColumnIgnoringErrors(gateway, c.table, c.definition);
        return;
    }
    if (version == kStoredDocumentFiguresStep) {
        addCoreColumns(gateway, version);
        // The rate groups' table comes with the schema's statements, which ran before the steps.
        if (const auto fill = documentFiguresFill()) fill(gateway);
        else executeIgnoringErrors(gateway, "INSERT OR REPLACE INTO app_meta (k, v) VALUES ('document_figures_pending', '1')");
        return;
    }
    if (version == kWaitingWideTextsStep || version == kItemCountsAskedByLinesFirstStep) return;
    if (version == kMovesByDocumentAndItemStep) {
        executeIgnoringErrors(gateway, "CREATE INDEX IF NOT EXISTS ix_moves_doc_item ON stock_moves(doc_type, doc_id, item_id)");
        executeIgnoringErrors(gateway, "DROP INDEX IF EXISTS ix_moves_doc");
        return;
    }
    if (version == kSentFiguresReadAgainStep) {
        if (const auto fill = documentFiguresFill()) fill(gateway);
        else executeIgnoringErrors(gateway, "INSERT OR REPLACE INTO app_meta (k, v) VALUES ('document_figures_pending', '1')");
        return;
    }
    if (version == kItemDocumentCountsStep) {
        rebuildItemDocumentCounts(gateway);
        return;
    }
    if (version == kNoStoredStatisticsStep) {
        dropStoredStatistics(gateway);
        return;
    }
    if (version == kJournalLinesInHalalasStep) {
        bringJournalLinesToHalalas(gateway);
        return;
    }
    if (version == kAssetAccountStep) {
        addCoreColumns(gateway, version);
        executeIgnoringErrors(
            gateway,
            "UPDATE assets SET account_id = (SELECT l.account_id FROM journals j JOIN journal_lines l ON l.journal_id = j.id "
            "WHERE j.source_type = 'asset_purchase' AND j.source_id = assets.id AND l.debit > 0 AND NOT EXISTS "
            "(SELECT 1 FROM accounts c WHERE c.parent_id = l.account_id) ORDER BY l.line_no LIMIT 1) WHERE account_id IS NULL");
        return;
    }
    if (version == kAgeingByDateStep) {
        executeIgnoringErrors(gateway, "DROP INDEX IF EXISTS ix_jl_account_journal_dates");
        executeIgnoringErrors(gateway,
                              "CREATE INDEX IF NOT EXISTS ix_jl_account_date_journal ON journal_lines(account_id, doc_date, "
                              "journal_id, branch_id, debit, credit)");
        executeIgnoringErrors(gateway,
                              "CREATE INDEX IF NOT EXISTS ix_jl_odd_dates ON journal_lines(account_id) WHERE doc_date IS NOT "
                              "NULL AND NOT (doc_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' AND "
                              "date(julianday(substr(doc_date, 1, 10))) IS substr(doc_date, 1, 10))");
        executeIgnoringErrors(gateway,
                              "CREATE INDEX IF NOT EXISTS ix_ledger_totals_account ON _ledger_totals(account_id, month, "
                              "branch_id, debit, credit)");
        return;
    }
    if (version == kOrderDiscountAndListedStatusStep) {
        addCoreColumns(gateway, version);
        executeIgnoringErrors(gateway, "DROP INDEX IF EXISTS ix_inv_partner_date");
        executeIgnoringErrors(gateway,
                              "CREATE INDEX IF NOT EXISTS ix_inv_partner_date ON invoices(partner_id, kind, doc_date, id, "
                              "net_total, status)");
        return;
    }
    if (version == kOwingMarginStep) {
        executeIgnoringErrors(gateway, "DROP INDEX IF EXISTS ix_inv_owing");
        executeIgnoringErrors(gateway,
                              "CREATE INDEX IF NOT EXISTS ix_inv_owing ON invoices(kind, doc_date, net_total, paid_amount, "
                              "status) WHERE status <> 'draft' AND net_total - paid_amount > 0.004");
        return;
    }
    if (version == kEmployeesByCodeNumberStep) {
        executeIgnoringErrors(
            gateway,
            "CREATE INDEX IF NOT EXISTS ix_hr_emp_code_number ON hr_employees(CAST(trim(code, char(9, 10, 11, 12, 13, 32, "
            "133, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, "
            "12288, 65279)) AS INTEGER), code)");
        return;
    }
    if (version == kAccountsByParentDigitCodeStep) {
        executeIgnoringErrors(gateway, "DROP INDEX IF EXISTS ix_accounts_parent_length_code");
        executeIgnoringErrors(gateway,
                              "CREATE INDEX IF NOT EXISTS ix_accounts_parent_digit_code ON accounts(parent_id, length(code), "
                              "code) WHERE code <> '' AND code NOT GLOB '*[^0-9]*'");
        return;
    }
    if (version == kHideModuleItemsStep) {
        executeIgnoringErrors(gateway, "UPDATE items SET show_in_pos = 0 WHERE show_in_pos <> 0 AND item_type = 'service' AND "
                                       "(code GLOB 'HTL-*' OR code GLOB 'PRP-*' OR code GLOB 'UMR-*')");
        return;
    }
    if (version == kSalesItemTotalsStep) {
        rebuildSalesItemTotals(gateway);
        return;
    }
    if (version == kPartnersByNameStep) {
        executeIgnoringErrors(gateway, "CREATE INDEX IF NOT EXISTS ix_partners_name ON partners(name)");
        return;
    }
    if (version == kListOrderIndexesStep) {
        executeIgnoringErrors(gateway, "CREATE INDEX IF NOT EXISTS ix_items_name_order ON items(name, LENGTH(code), code)");
        executeIgnoringErrors(gateway,
                              "CREATE VIRTUAL TABLE IF NOT EXISTS search_partners_terms USING fts5vocab(search_partners, row)");
        executeIgnoringErrors(gateway,
                              "CREATE INDEX IF NOT EXISTS ix_partners_short_texts ON partners(id) WHERE length(name) = 2 OR "
                              "length(code) = 2 OR length(mobile) = 2 OR length(phone) = 2 OR length(tax_number) = 2");
        executeIgnoringErrors(gateway,
                              "CREATE VIRTUAL TABLE IF NOT EXISTS search_invoices_terms USING fts5vocab(search_invoices, col)");
        executeIgnoringErrors(gateway,
                              "CREATE INDEX IF NOT EXISTS ix_inv_buyer_end ON invoices(substr(buyer_name, -2)) WHERE "
                              "buyer_name <> ''");
        return;
    }
    if (version == kServiceRevenueStep) {
        addCoreColumns(gateway, version);
        sendClinicServicesToServiceRevenue(gateway);
        return;
    }
    if (version == kAgeingLinesIndexStep) {
        executeIgnoringErrors(gateway, "DROP INDEX IF EXISTS ix_jl_acc_journal");
        executeIgnoringErrors(gateway,
                              "CREATE INDEX IF NOT EXISTS ix_jl_account_journal_dates ON journal_lines(account_id, journal_id, "
                              "doc_date, branch_id, debit, credit)");
        return;
    }
    if (version == kDocumentsByPartnerStep) {
        executeIgnoringErrors(gateway,
                              "CREATE INDEX IF NOT EXISTS ix_inv_partner_date ON invoices(partner_id, kind, doc_date, id, "
                              "net_total)");
        executeIgnoringErrors(gateway,
                              "CREATE INDEX IF NOT EXISTS ix_inv_buyer_walk ON invoices(id, kind, buyer_name) WHERE "
                              "buyer_name <> ''");
        return;
    }
    if (version == kLoansByEmployeeStep) {
        executeIgnoringErrors(gateway, "CREATE INDEX IF NOT EXISTS ix_hr_loans_emp ON hr_loans(employee_id)");
        return;
    }
    if (version == kPunchTimeIndexStep) {
        executeIgnoringErrors(gateway, "CREATE INDEX IF NOT EXISTS ix_hr_punch_time ON hr_punches(punch_time)");
        return;
    }
    if (version == kJournalLinesDatedStep) {
        dateJournalLines(gateway);
        return;
    }
    if (version == kLedgerTotalsStep) {
        dateJournalLines(gateway);
        rebuildLedgerTotals(gateway);
        return;
    }
    switch (version) {
    case 21:
    case 29:
    case 46:
    case 60:
        grantDefaultRolePermissions(gateway);
        return;
    case 22:
    case 28:
        // What these steps wrote stays as it shipped; the statistics they gather are dropped again at
        // kNoStoredStatisticsStep, after which a file keeps none.
        executeIgnoringErrors(gateway, "ANALYZE");
        return;
    case 25:
        addCoreColumns(gateway, version);
        seedDefaultTaxRate(gateway);
        return;
    case 30:
        executeIgnoringErrors(gateway,
                              "INSERT OR IGNORE INTO accounts (code, name, parent_id, acc_type, nature, category) "
                              "SELECT '511', 'فروقات الجرد', id, 'normal', 'debit', 'expense' FROM accounts WHERE code = '5'");
        executeIgnoringErrors(gateway, "INSERT OR IGNORE INTO settings (k, v) VALUES ('acc.stock_diff', '511')");
        return;
    case 32:
        executeIgnoringErrors(gateway, "INSERT OR REPLACE INTO settings (k, v) VALUES ('costcenter.enabled', '1')");
        return;
    case 34:
        executeIgnoringErrors(gateway, "UPDATE settings SET v = '6' WHERE k = 'pos.scale_qty_len' AND v = '4'");
        return;
    case 35:
        executeIgnoringErrors(gateway,
                              "UPDATE print_templates SET options = REPLACE(options, '\"show_serials\":false', "
                              "'\"show_serials\":true') WHERE kind <> 'label'");
        executeIgnoringErrors(gateway,
                              "UPDATE print_templates SET options = REPLACE(options, '\"layout\":\"elegant\"', "
                              "'\"layout\":\"standard\"') WHERE kind = 'quote'");
        return;
    case 40:
        executeIgnoringErrors(gateway, "UPDATE settings SET v = '0' WHERE k = 'pos.disable_discount'");
        addCoreColumns(gateway, version);
        return;
    case 42:
        addCoreColumns(gateway, version);
        splitReportPermissions(gateway);
        grantDefaultRolePermissions(gateway);
        return;
    case 43:
        addCoreColumns(gateway, version);
        copyReturnPermission(gateway);
        grantSalesDashboard(gateway);
        grantDefaultRolePermissions(gateway);
        return;
    case 44:
    case 63:
    case 67:
        addCoreColumns(gateway, version);
        grantDefaultRolePermissions(gateway);
        return;
    case 51:
        addCoreColumns(gateway, version);
        executeIgnoringErrors(gateway,
                              "UPDATE zatca_docs SET egs = (SELECT device_id FROM zatca_certs WHERE device_id IS NOT NULL "
                              "AND device_id <> '' ORDER BY id LIMIT 1) WHERE egs IS NULL");
        return;
    case 55:
        seedHrRole(gateway);
        grantDefaultRolePermissions(gateway);
        return;
    case 56:
        addCoreColumns(gateway, version);
        runHrSeedStatements(gateway);
        grantDefaultRolePermissions(gateway);
        return;
    case 58:
        executeIgnoringErrors(gateway, "UPDATE journals SET is_auto = 0 WHERE source_type = 'opening' AND is_auto = 1");
        return;
    case 59:
        fixReturnDocuments(gateway);
        return;
    case 61:
        // Twice: a partner can take a code only once the partner that held it has moved on to its own.
        alignPartnerCodes(gateway);
        alignPartnerCodes(gateway);
        return;
    case 88:
        // Nothing to change in the tables: the upgrade's statements give the file the shift summary's indexes.
        return;
    case 91:
        // A depreciation run finds what its year already charged, and the cost-centre reports their lines, by
        // index.
        executeIgnoringErrors(gateway, "CREATE INDEX IF NOT EXISTS ix_depr_date ON asset_depr(doc_date, asset_id)");
        executeIgnoringErrors(gateway, "CREATE INDEX IF NOT EXISTS ix_jl_cost_center ON journal_lines(cost_center_id)");
        // The VAT return reads a period's invoice lines in document and line order.
        executeIgnoringErrors(gateway, "CREATE INDEX IF NOT EXISTS ix_lines_inv_line ON invoice_lines(invoice_id, line_no)");
        return;
    case 103:
        // Verifying a radiology report became its own right: every role and user exception holding
        // clinic.radiology gets clinic.radiology.verify, so no one's rights change.
        copyRadiologyVerifyPermission(gateway);
        return;
    case 100:
        // Nothing to change in the tables: the upgrade's statements give the file the index that lists a
        // record's HR attachments without reading their content.
        return;
    case 85:
        // Nothing to change in the tables: the upgrade's statements give the file the table of sold carts.
        return;
    case 86:
        // Nothing to change in the tables: the upgrade's statements give the file the table of card charges.
        return;
    case 79:
        // Nothing to change in the tables: the upgrade's statements give the file the documents' text index,
        // filled from the documents it holds, and the index of the documents that may still owe.
        return;
    case 74:
        // Nothing to change in the tables: the step brings older files through the upgrade, whose index
        // statements give them the narrow index of the item search.
    case 71:
        // Nothing to change in the tables: the upgrade's index statements give older files the indexes of the
        // stock card.
        return;
    case 68:
        // Nothing to change in the tables: the step brings files of version 67 through the upgrade, whose
        // index statements give them the indexes of the last three barcode columns.
        return;
    case 70:
        // Nothing to change in the tables: the upgrade's index statements give the file the indexes that
        // undo a document's stock by its id (layers, layer uses by layer, serials by document).
    case 69:
        // Nothing to change in the tables: the step brings files of version 68 through the upgrade, whose
        // statements give them the partners' text index and the index of the partner balances.
        return;
    case 66:
        executeIgnoringErrors(gateway,
                              "UPDATE partners SET is_taxable = 1 WHERE COALESCE(is_taxable, 0) = 0 AND COALESCE(is_retail, 0) = 0 "
                              "AND kind IN ('customer', 'both') AND TRIM(tax_number) GLOB "
                              "'3[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]3'");
        return;
    default:
        addCoreColumns(gateway, version);
        return;
    }
}

}  // namespace

bool forgetStoredStatistics(DataGateway& gateway, int fileVersion) {
    int kept = 0;
    try {
        kept = queryInt(gateway, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('sqlite_stat1', "
                                 "'sqlite_stat3', 'sqlite_stat4')");
    } catch (const std::exception&) {
        return false;
    }
    if (kept == 0) return false;
    dropStoredStatistics(gateway);
    logInfo("ترقية القاعدة من الإصدار " + std::to_string(fileVersion) +
            ": حُذفت إحصاءات الجداول المخزّنة قبل أوّل خطوة، فتجري الخطوات بخطط ملفٍّ بلا إحصاءات");
    return true;
}

void runSchemaMigrations(DataGateway& gateway, int fileVersion, const std::function<void(int, int)>& onStep) {
    // The statistics a file gathered when it was young (steps 22 and 28 ran ANALYZE on a few rows) say a
    // journal is one row; a step that walks the ledger planned on them walks every journal for each line.
    // They go before the first step, and again after a step that gathers them, so that no step plans on them
    // (the released steps stay as they shipped; kNoStoredStatisticsStep drops them for good).
    forgetStoredStatistics(gateway, fileVersion);
    for (int version = fileVersion + 1; version <= kCoreSchemaVersion; ++version) {
        // Between two steps: an onStep that throws stops the upgrade here, the steps before it kept.
        if (onStep) onStep(version, kCoreSchemaVersion);
        // Each step is whole or not at all, with the file's version: an upgrade cut short, by a stop or by a
        // computer that went off, goes on from the step after the last finished one at the next opening. The
        // data server's link applies no transaction of reads and writes, so there the step runs as it is and
        // its version follows it.
        const auto step = [&] {
            runCoreStep(gateway, version);
            gateway.execute("UPDATE app_meta SET v = ? WHERE k = 'schema_version'", {std::to_string(version)});
        };
        if (gateway.isRemote()) step();
        else gateway.transaction(step);
        if (version == 22 || version == 28) forgetStoredStatistics(gateway, fileVersion);
    }
}

SqlStatement defaultTaxRateStatement(const Value& rate) {
    // The emptiness test is part of the insert, so a repeated or concurrent seed cannot add a second row.
    return SqlStatement(
        "INSERT INTO tax_rates (code, name, rate, kind, is_default, is_active) SELECT ?, ?, ?, ?, ?, ? "
        "WHERE NOT EXISTS (SELECT 1 FROM tax_rates)",
        {"VAT", "ضريبة القيمة المضافة", rate, "vat", 1, 1});
}

void seedDefaultTaxRate(DataGateway& gateway) {
    try {
        if (queryInt(gateway, "SELECT COUNT(*) FROM tax_rates") >= 1) return;
        Value rate = 15;
        if (const std::optional<Value> v = queryScalar(gateway, "SELECT v FROM settings WHERE k = 'tax.rate'"); v && !v->isNull()) {
            rate = *v;
        }
        const SqlStatement insert = defaultTaxRateStatement(rate);
        gateway.execute(insert.sql, insert.args);
    } catch (const std::exception&) {
        // A file whose tax rates cannot be read or written keeps working; the rate can be added by hand.
    }
}

void runHrSeedStatements(DataGateway& gateway) {
    for (const SqlStatement& st : hrLeaveTypeSeedStatements()) gateway.execute(st.sql, st.args);
}

void upgradeHotelSchema(DataGateway& gateway, int fileVersion) {
    for (int version = fileVersion + 1; version <= kHotelSchemaVersion; ++version) {
        switch (version) {
        case 2:
            addColumnIgnoringErrors(gateway, "htl_gov_queue", "ref_date TEXT");
            break;
        case 3:
            addColumnIgnoringErrors(gateway, "prop_leases", "deposit_paid REAL NOT NULL DEFAULT 0");
            addColumnIgnoringErrors(gateway, "prop_rent_schedule", "services REAL NOT NULL DEFAULT 0");
            addColumnIgnoringErrors(gateway, "prop_assoc_charges", "partner_id INTEGER");
            break;
        case 4:
            addColumnIgnoringErrors(gateway, "htl_hk_tasks", "staff_id INTEGER");
            addColumnIgnoringErrors(gateway, "prop_technicians", "staff_id INTEGER");
            break;
        case 6:
            // One daily statistic per business date. A file that already holds two rows of one date keeps
            // working without the rule (the service still keeps one row per date under its write lock).
            if (queryInt(gateway, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'htl_gov_queue'") > 0 &&
                queryInt(gateway, "SELECT COUNT(*) FROM (SELECT 1 FROM htl_gov_queue WHERE target = 'tourism' "
                                  "GROUP BY target, event, ref_date HAVING COUNT(*) > 1)") == 0)
                gateway.execute(schema::kTourismDailyIndexSql);
            break;
        case 7:
            // A lease's instalments are read by lease (its card, a unit's arrears, invoicing).
            if (queryInt(gateway, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'prop_rent_schedule'") > 0)
                gateway.execute("CREATE INDEX IF NOT EXISTS ix_prop_rent_lease ON prop_rent_schedule(lease_id)");
            // Lease and maintenance request numbers leave their row counts for counters of their own; the
            // counters go on from the rows a file already holds, so no number is handed out twice.
            for (const auto& [sequence, table] : {std::pair{"prop_lease", "prop_leases"}, std::pair{"prop_maint", "prop_maint_requests"}}) {
                if (queryInt(gateway, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('sequences', ?)", {table}) < 2)
                    continue;
                gateway.execute(std::string("INSERT INTO sequences (name, prefix, next_no) SELECT ?, '', COUNT(*) + 1 FROM ") + table +
                                    " WHERE true ON CONFLICT(name) DO UPDATE SET next_no = MAX(next_no, excluded.next_no)",
                                {sequence});
            }
            break;
        case 8:
            // Nothing to change in the tables: the module's statements give the file the index of each stay's
            // fixed charges, which the night audit reads stay by stay.
            break;
        case 9:
            // Nothing to change in the tables: the module's statements give the file the pilgrims' text index,
            // filled from the pilgrims it holds.
            break;
        default:
            break;
        }
    }
}

void upgradeClinicSchema(DataGateway& gateway, int fileVersion) {
    auto add = [&gateway](const char* table, std::initializer_list<const char*> definitions) {
        for (const char* d : definitions) addColumnIgnoringErrors(gateway, table, d);
    };
    for (int version = fileVersion + 1; version <= kClinicSchemaVersion; ++version) {
        switch (version) {
        case 2:
            gateway.batch(schema::radiologyTemplateSeed());
            break;
        case 7:
            add("bnpl_payments", {"invoice_id INTEGER", "buyer_name TEXT", "source TEXT NOT NULL DEFAULT 'clinic'"});
            break;
        case 8:
            add("patients", {"source_id INTEGER", "referred_by INTEGER", "campaign_id INTEGER",
                             "marketing_consent INTEGER NOT NULL DEFAULT 1", "opt_out_at TEXT", "tags TEXT"});
            add("appointments", {"campaign_id INTEGER"});
            add("leads", {"stage TEXT NOT NULL DEFAULT 'new'", "assigned_to INTEGER", "est_value REAL NOT NULL DEFAULT 0",
                          "lost_reason TEXT", "campaign_id INTEGER", "source_id INTEGER", "first_contact_at TEXT",
                          "last_contact_at TEXT", "score INTEGER NOT NULL DEFAULT 0"});
            gateway.execute(
                "UPDATE leads SET stage = CASE status WHEN 'contacted' THEN 'contacted' WHEN 'no_answer' THEN 'contacted' "
                "WHEN 'booked' THEN 'booked' WHEN 'not_interested' THEN 'lost' WHEN 'duplicate' THEN 'lost' ELSE 'new' END");
            gateway.execute("UPDATE leads SET lost_reason = 'duplicate' WHERE status = 'duplicate' AND lost_reason IS NULL");
            gateway.execute(
                "UPDATE leads SET stage = 'visited' WHERE stage = 'booked' AND appointment_id IN "
                "(SELECT id FROM appointments WHERE status IN ('arrived', 'done'))");
            gateway.batch(schema::crmSeedStatements());
            break;
        case 9:
            add("patients", {"vat_basis TEXT", "citizen_spouse_id TEXT"});
            add("crm_activities", {"contact_type TEXT", "contact_id INTEGER"});
            add("crm_tasks", {"contact_type TEXT", "contact_id INTEGER"});
            add("crm_campaign_recipients", {"contact_type TEXT", "contact_id INTEGER", "booked_ref TEXT"});
            add("leads", {"module TEXT", "partner_id INTEGER"});
            gateway.batch(schema::crmContactIndexStatements());
            break;
        case 11:
            // What payers deducted or refused, kept beside what they paid, so the open amount of a claim is
            // the same in the ledger, the ageing and the payment dialog.
            add("claims", {"adjusted_total REAL NOT NULL DEFAULT 0"});
            gateway.execute(
                "UPDATE claims SET adjusted_total = COALESCE((SELECT SUM(l.adjustment) FROM payment_recon_lines l "
                "WHERE l.claim_id = claims.id), 0) WHERE adjusted_total = 0");
            gateway.execute(
                "CREATE INDEX IF NOT EXISTS ix_claims_aging ON claims(payer_id, status, created_at, total, vat, paid_total, "
                "adjusted_total)");
            break;
        case 12:
            // A file that already holds two occupying appointments of one time keeps them and goes on
            // without the index; the booking's own check in its immediate transaction still guards it.
            try {
                if (queryInt(gateway,
                             "SELECT COUNT(*) FROM (SELECT 1 FROM appointments WHERE status NOT IN ('cancelled','no_show') "
                             "GROUP BY doctor_id, appt_date, start_time HAVING COUNT(*) > 1)") == 0)
                    gateway.execute(schema::kAppointmentSlotIndexSql);
            } catch (const std::exception&) {
                // An appointments table without these columns is left as it is.
            }
            break;
        case 13:
            // Same rule for the visits' queue numbers: a file holding a doubled number keeps its rows and goes
            // on without the index; the check-in still draws its number inside an immediate transaction.
            try {
                if (queryInt(gateway,
                             "SELECT COUNT(*) FROM (SELECT 1 FROM visits WHERE queue_no > 0 "
                             "GROUP BY doctor_id, visit_date, queue_no HAVING COUNT(*) > 1)") == 0)
                    gateway.execute(schema::kVisitQueueIndexSql);
            } catch (const std::exception&) {
                // A visits table without these columns is left as it is.
            }
            break;
        case 14:
            executeIgnoringErrors(gateway, "CREATE INDEX IF NOT EXISTS ix_leads_mobile ON leads(mobile, received_at)");
            // A file that already holds two tasks of one dedupe key keeps them and goes on without the
            // index; the task insert's own test of the key still keeps new ones single.
            try {
                if (queryInt(gateway,
                             "SELECT COUNT(*) FROM (SELECT 1 FROM crm_tasks WHERE dedupe_key IS NOT NULL "
                             "GROUP BY dedupe_key HAVING COUNT(*) > 1)") == 0)
                    gateway.execute(schema::kCrmTaskKeyIndexSql);
            } catch (const std::exception&) {
                // A crm_tasks table without the column is left as it is.
            }
            break;
        case 16:
            // A file that already holds two open admissions of one patient (or of one bed) keeps them and goes
            // on without that index; the admission's own checks inside its transaction still guard new ones.
            try {
                if (queryInt(gateway,
                             "SELECT COUNT(*) FROM (SELECT 1 FROM admissions WHERE status = 'admitted' "
                             "GROUP BY patient_id HAVING COUNT(*) > 1)") == 0)
                    gateway.execute(schema::kAdmittedPatientIndexSql);
                if (queryInt(gateway,
                             "SELECT COUNT(*) FROM (SELECT 1 FROM admissions WHERE status = 'admitted' AND bed_id IS NOT NULL "
                             "GROUP BY bed_id HAVING COUNT(*) > 1)") == 0)
                    gateway.execute(schema::kAdmittedBedIndexSql);
            } catch (const std::exception&) {
                // An admissions table without these columns is left as it is.
            }
            break;
        case 18:
            executeIgnoringErrors(gateway, schema::kDrugCodesGtinKeyIndexSql);
            // A file that already holds one prescription number twice keeps both rows and goes on without
            // the index; the save's own lookup inside its transaction still keeps new numbers single.
            try {
                if (queryInt(gateway,
                             "SELECT COUNT(*) FROM (SELECT 1 FROM ext_prescriptions GROUP BY source, ext_no HAVING COUNT(*) > 1)") == 0)
                    gateway.execute(schema::kExtPrescriptionNoIndexSql);
            } catch (const std::exception&) {
                // An ext_prescriptions table without these columns is left as it is.
            }
            break;
        case 19:
            executeIgnoringErrors(gateway, schema::kStockMovesExpiryIndexSql);
            break;
        case 21:
            // Nothing to change in the tables: the module's statements give the file the patients' index by
            // name, and the text index filled from the patients it holds.
            break;
        case 23:
            // When the payer made the decision a claim or prior authorisation holds, so that an older reply
            // a poll hands over later never replaces a newer one; the payers' questions get their table
            // from the module's statements.
            add("claims", {"decided_at TEXT"});
            add("prior_auths", {"decided_at TEXT"});
            break;
        case 22:
            // The orders keep whether they wait on the laboratory's or radiology's worklist, filled from the
            // rows the file holds before the triggers that keep it from now on are made.
            add("visit_orders", {"worklist_open INTEGER NOT NULL DEFAULT 0"});
            gateway.execute(schema::kOrderWorklistFillSql);
            {
                std::vector<SqlStatement> statements;
                for (std::string_view sql : schema::orderWorklistStatements()) statements.push_back({std::string(sql), {}});
                gateway.batch(statements);
            }
            break;
        case 20:
            // The samples' worklist index carries the barcode now (the module's statements make it); the
            // narrower one it replaces would only be kept up to date for nothing.
            executeIgnoringErrors(gateway, "DROP INDEX IF EXISTS ix_lab_samples_status");
            break;
        case 24:
            // How many times a claim the payer refused has gone back to it corrected: each sending after a
            // refusal is a claim of its own identifier that names the one before it.
            add("claims", {"resubmission INTEGER NOT NULL DEFAULT 0"});
            break;
        case 25:
            // The patients' list keeps the text a search compares beside each waiting patient, written by two
            // more triggers once the column is there; patients listed before keep none and are compared by
            // their own rows until the index takes them in.
            add("search_patients_pending", {"texts TEXT"});
            gateway.batch({{std::string(kPatientListedTextsInsertTrigger), {}}, {std::string(kPatientListedTextsUpdateTrigger), {}}});
            break;
        case 26:
            // The items a payer refused on a partly accepted claim are claimed again in a claim of their own,
            // which names the claim it follows.
            add("claims", {"related_claim_id INTEGER"});
            break;
        case 27:
            // A listed partly accepted claim reads its refused items and its follow-up claim by index, not by
            // walking every item and every claim (the module's statements give the items, diagnoses and status
            // indexes; the follow-up's column came with a step, so its index is made here).
            executeIgnoringErrors(gateway, "CREATE INDEX IF NOT EXISTS ix_claims_related ON claims(related_claim_id) "
                                           "WHERE related_claim_id IS NOT NULL");
            break;
        case 17:
            // Nothing to change in the tables: the module's statements give the file the results' history
            // and the indexes of the laboratory and radiology worklists.
            break;
        case 28:
            // Of a claim's item the payer refused: the follow-up claim that claims it again, and how many times
            // the claim had been sent again then (its sendings after that leave the item out); none while the
            // item is the claim's own. The refused items of a partly accepted claim with a follow-up take the
            // latest one not cancelled.
            add("claim_items", {"claimed_again_in INTEGER", "claimed_again_after INTEGER"});
            executeIgnoringErrors(
                gateway,
                "UPDATE claim_items SET claimed_again_in = (SELECT f.id FROM claims f WHERE f.related_claim_id = "
                "claim_items.claim_id AND f.status <> 'cancelled' ORDER BY f.id DESC LIMIT 1), claimed_again_after = (SELECT "
                "c.resubmission FROM claims c WHERE c.id = claim_items.claim_id) WHERE claimed_again_in IS NULL AND "
                "adjudication = 'rejected' AND claim_id IN (SELECT c.id FROM claims c WHERE c.status = 'partial' AND EXISTS "
                "(SELECT 1 FROM claims f WHERE f.related_claim_id = c.id AND f.status <> 'cancelled'))");
            break;
        default:
            break;
        }
    }
}

}  // namespace tesvar
