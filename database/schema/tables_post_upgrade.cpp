// Core statements that run after the upgrade steps: indexes over columns that older files gain only from
// those steps, and the trigger that protects items still in use.
#include <exception>
#include <string>

#include "database/gateway/data_gateway.h"
#include "database/schema/item_document_counts.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/sales_item_totals.h"
#include "database/schema/owing_documents.h"
#include "database/schema/schema.h"
#include "database/schema/schema_tables.h"
#include "database/schema/text_indexes.h"

namespace tesvar::schema {

std::string owingDocumentsIndexSql() {
    return "CREATE INDEX IF NOT EXISTS ix_inv_owing ON invoices(kind, doc_date, net_total, paid_amount, status) WHERE " +
           documentsMayOweCondition();
}

const std::vector<std::string_view>& keptTotalsTables() {
    static const std::vector<std::string_view> tables = {"_ledger_totals", kSalesItemTotalsTable, kItemDocumentCountsTable};
    return tables;
}

namespace {

// A kept table with the rows it is made from and the fill of the upgrade step that first made it.
struct KeptTable {
    std::string_view table;
    const char* counted;  // a row the table counts, if there is one
    void (*fill)(DataGateway&);
};

const KeptTable kKeptTables[] = {
    {"_ledger_totals", "SELECT 1 FROM journal_lines", &rebuildLedgerTotals},
    {kSalesItemTotalsTable,
     "SELECT 1 FROM invoice_lines l JOIN invoices v ON v.id = l.invoice_id WHERE v.kind IN ('sale', 'sale_return') AND "
     "COALESCE(v.status, '') <> 'draft' AND l.item_id IS NOT NULL",
     &rebuildSalesItemTotals},
    {kItemDocumentCountsTable,
     "SELECT 1 FROM stock_moves WHERE item_id IS NOT NULL UNION ALL SELECT 1 FROM invoice_lines l JOIN invoices i ON i.id = "
     "l.invoice_id WHERE l.item_id IS NOT NULL",
     &rebuildItemDocumentCounts},
};

}  // namespace

void refillEmptyKeptTables(DataGateway& gateway) {
    for (const KeptTable& kept : kKeptTables) {
        try {
            // The triggers never remove a row, so a table without rows beside rows it counts lost them (or was
            // never there: the upgrade's statements made it again, empty).
            const std::string sql = "SELECT NOT EXISTS (SELECT 1 FROM " + std::string(kept.table) + ") AND EXISTS (" + kept.counted + ")";
            if (queryInt(gateway, sql) != 0) kept.fill(gateway);
        } catch (const std::exception&) {
            // A table that cannot be read or filled now is filled by the next upgrade; the file opens as it is.
        }
    }
}

const StatementList& postUpgradeIndexStatements() {
    static const StatementList statements = [] {
    // The statement list holds views: the index text built from its shared condition lives as long as it.
    static const std::string owingIndex = owingDocumentsIndexSql();
    static const std::string oddLineDates = journalLinesOddDatesIndexSql();
    StatementList list = {
        "CREATE INDEX IF NOT EXISTS ix_zatca_egs ON zatca_docs(egs, icv)",
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_zatca_certs_device ON zatca_certs(device_id)",
        "CREATE INDEX IF NOT EXISTS ix_invoices_shift ON invoices(shift_id)",
        "CREATE INDEX IF NOT EXISTS ix_journals_shift ON journals(shift_id)",
        "CREATE INDEX IF NOT EXISTS ix_invoices_doc_no ON invoices(doc_no)",
        // Over the status an older file gains from its upgrade.
        kDocumentsByPartnerIndexSql,
        "CREATE INDEX IF NOT EXISTS ix_invoices_source ON invoices(source_doc_id)",
        "CREATE INDEX IF NOT EXISTS ix_partners_account ON partners(account_id)",
        "CREATE INDEX IF NOT EXISTS ix_partners_code ON partners(code)",
        "CREATE INDEX IF NOT EXISTS ix_rest_order_lines_order ON rest_order_lines(order_id)",
        "CREATE INDEX IF NOT EXISTS ix_invoice_collections_journal ON invoice_collections(journal_id)",
        // Every barcode column has its index, so the exact lookup of a scanned code, which compares all six
        // and the item code at once, is seven index searches and never a scan of the items.
        "CREATE INDEX IF NOT EXISTS ix_items_bc4 ON items(barcode4)",
        "CREATE INDEX IF NOT EXISTS ix_items_bc5 ON items(barcode5)",
        "CREATE INDEX IF NOT EXISTS ix_items_bc6 ON items(barcode6)",
        // The columns the item search compares, filters and orders by, in code order: a text too short for
        // the text index is compared with every item, and reading this narrow index instead of the wide rows
        // makes that pass several times cheaper; the search also walks it in code order and stops once its
        // page is certain. No query seeks through it by activity or security level instead of using the text
        // index, as it begins with the code's length.
        "CREATE INDEX IF NOT EXISTS ix_items_search ON items(LENGTH(code), code, name, name_lat, is_active, security_level, "
        "group_id, pos_sort)",
        // Undoing a document's stock finds its layers, the uses of those layers and its serials by index, and
        // the FIFO walk reads a warehouse's open layers oldest first without visiting the used-up ones.
        "CREATE INDEX IF NOT EXISTS ix_layers_doc ON cost_layers(doc_id)",
        "CREATE INDEX IF NOT EXISTS ix_layers_open ON cost_layers(item_id, warehouse_id, doc_date, id) WHERE qty_left > 0",
        "CREATE INDEX IF NOT EXISTS ix_layer_uses_layer ON cost_layer_uses(layer_id)",
        "CREATE INDEX IF NOT EXISTS ix_serials_in_doc ON item_serials(in_doc_id)",
        "CREATE INDEX IF NOT EXISTS ix_serials_out_doc ON item_serials(out_doc_id)",
        // The stock card reads one item's moves in date order a page at a time, sums its balances from the
        // index alone, and looks up each move's first document line of the item.
        "CREATE INDEX IF NOT EXISTS ix_moves_item_date ON stock_moves(item_id, doc_date, warehouse_id, qty_in, qty_out)",
        "CREATE INDEX IF NOT EXISTS ix_lines_inv_item ON invoice_lines(invoice_id, item_id)",
        // The text index of the item search: trigrams of the searched columns, so a word is looked up instead
        // of being compared with every item. Triggers on items only note which items changed (a trigger may
        // not write a virtual table where the schema is not trusted, as on the data server); the search
        // brings the index up to date from that list before it reads. A file whose SQLite lacks the trigram
        // tokenizer keeps the list and searches without the index.
        "CREATE VIRTUAL TABLE IF NOT EXISTS search_items USING fts5(name, name_lat, code, barcode1, barcode2, barcode3, "
        "barcode4, barcode5, barcode6, tokenize = 'trigram')",
        "CREATE TRIGGER IF NOT EXISTS tg_search_items_insert AFTER INSERT ON items BEGIN "
        "INSERT OR IGNORE INTO search_items_pending (item_id) VALUES (NEW.id); END",
        "CREATE TRIGGER IF NOT EXISTS tg_search_items_update AFTER UPDATE OF id, name, name_lat, code, barcode1, barcode2, "
        "barcode3, barcode4, barcode5, barcode6 ON items BEGIN "
        "INSERT OR IGNORE INTO search_items_pending (item_id) VALUES (OLD.id); "
        "INSERT OR IGNORE INTO search_items_pending (item_id) VALUES (NEW.id); END",
        "CREATE TRIGGER IF NOT EXISTS tg_search_items_delete AFTER DELETE ON items BEGIN "
        "INSERT OR IGNORE INTO search_items_pending (item_id) VALUES (OLD.id); END",
        // The items of an older file enter the index during the upgrade, not at the first search.
        "INSERT INTO search_items (rowid, name, name_lat, code, barcode1, barcode2, barcode3, barcode4, barcode5, barcode6) "
        "SELECT id, name, name_lat, code, barcode1, barcode2, barcode3, barcode4, barcode5, barcode6 FROM items "
        "WHERE id NOT IN (SELECT rowid FROM search_items)",
        // The text index of the partner searches, kept the same way as the items' one: the triggers note the
        // changed partners, the search catches the index up before it reads.
        "CREATE VIRTUAL TABLE IF NOT EXISTS search_partners USING fts5(name, business_name, code, mobile, phone, "
        "tax_number, tokenize = 'trigram')",
        "CREATE TRIGGER IF NOT EXISTS tg_search_partners_insert AFTER INSERT ON partners BEGIN "
        "INSERT OR IGNORE INTO search_partners_pending (partner_id) VALUES (NEW.id); END",
        "CREATE TRIGGER IF NOT EXISTS tg_search_partners_update AFTER UPDATE OF id, name, business_name, code, mobile, "
        "phone, tax_number ON partners BEGIN "
        "INSERT OR IGNORE INTO search_partners_pending (partner_id) VALUES (OLD.id); "
        "INSERT OR IGNORE INTO search_partners_pending (partner_id) VALUES (NEW.id); END",
        "CREATE TRIGGER IF NOT EXISTS tg_search_partners_delete AFTER DELETE ON partners BEGIN "
        "INSERT OR IGNORE INTO search_partners_pending (partner_id) VALUES (OLD.id); END",
        "INSERT INTO search_partners (rowid, name, business_name, code, mobile, phone, tax_number) "
        "SELECT id, name, business_name, code, mobile, phone, tax_number FROM partners "
        "WHERE id NOT IN (SELECT rowid FROM search_partners)",
        // The index's own list of trigrams: a two-letter search names the trigrams that hold the two letters
        // from it, and the few values of two characters that hold no trigram are found through their index.
        kPartnerTrigramsTableSql,
        kPartnersShortTextsIndexSql,
        // The text index of the document searches (the documents list and the top bar): trigrams of the number,
        // the buyer's name and phone, kept as the items' one is, so a number that matches nothing is answered
        // from the index instead of by comparing every document.
        "CREATE VIRTUAL TABLE IF NOT EXISTS search_invoices USING fts5(doc_no, buyer_name, buyer_phone, "
        "tokenize = 'trigram')",
        "CREATE TRIGGER IF NOT EXISTS tg_search_invoices_insert AFTER INSERT ON invoices BEGIN "
        "INSERT OR IGNORE INTO search_invoices_pending (invoice_id) VALUES (NEW.id); END",
        "CREATE TRIGGER IF NOT EXISTS tg_search_invoices_update AFTER UPDATE OF id, doc_no, buyer_name, buyer_phone "
        "ON invoices BEGIN "
        "INSERT OR IGNORE INTO search_invoices_pending (invoice_id) VALUES (OLD.id); "
        "INSERT OR IGNORE INTO search_invoices_pending (invoice_id) VALUES (NEW.id); END",
        "CREATE TRIGGER IF NOT EXISTS tg_search_invoices_delete AFTER DELETE ON invoices BEGIN "
        "INSERT OR IGNORE INTO search_invoices_pending (invoice_id) VALUES (OLD.id); END",
        kInvoiceListedTextsInsertTrigger,
        kInvoiceListedTextsUpdateTrigger,
        kInvoicesWaitingWideTextsIndexSql,
        "INSERT INTO search_invoices (rowid, doc_no, buyer_name, buyer_phone) "
        "SELECT id, doc_no, buyer_name, buyer_phone FROM invoices WHERE id NOT IN (SELECT rowid FROM search_invoices)",
        // What a two-letter search of the buyers' names reads instead of walking every named document.
        kDocumentTrigramsTableSql,
        kDocumentsByBuyerEndIndexSql,
        // The documents that may still owe (not drafts, their own net above what was paid with them): the
        // unpaid filter of the documents list counts and sums them from this index alone and computes the
        // collections and returns only for them, instead of for every sale of the period.
        owingIndex,
        kDocumentsByBuyerIndexSql,
        kItemsByNameIndexSql,
        kPartnersByNameIndexSql,
        // A partner's balance is the sum over its account's lines: this index answers it without reading the
        // lines themselves.
        "CREATE INDEX IF NOT EXISTS ix_jl_account_amounts ON journal_lines(account_id, journal_id, debit, credit)",
        // The shift summary of a shift or a day reads its documents' sums, counts and paid amounts from these
        // indexes alone, and their lines and payment rows without visiting the tables.
        "CREATE INDEX IF NOT EXISTS ix_inv_shift_summary ON invoices(shift_id, kind, status, payment_method, net_total, paid_amount)",
        "CREATE INDEX IF NOT EXISTS ix_inv_date_summary ON invoices(doc_date, kind, status, payment_method, net_total, paid_amount)",
        "CREATE INDEX IF NOT EXISTS ix_lines_inv_figures ON invoice_lines(invoice_id, item_id, qty, total)",
        "CREATE INDEX IF NOT EXISTS ix_payments_inv_method ON invoice_payments(invoice_id, method, amount)",
        // Every journal line carries its journal's date and branch (its own branch when it has one): the
        // balances and the trial balance group the lines alone, in account order from this index, without
        // joining each line to its journal. The triggers keep the lines so whoever writes them: a line takes
        // its journal's date and branch as it is written, and a journal's lines follow a change of its date
        // or branch (and a journal written after its lines, as a copy may apply them).
        "CREATE INDEX IF NOT EXISTS ix_jl_account_date_amounts ON journal_lines(account_id, doc_date, branch_id, debit, credit)",
        // The ageing reads each partner's balance and latest journals with their dates and branches from this
        // index alone, newest at the end of the account's range, so no line is joined to its journal or sorted.
        kJournalLinesByAccountDateJournalIndex,
        oddLineDates,
        kLedgerTotalsByAccountIndex,
        "CREATE TRIGGER IF NOT EXISTS tg_jl_take_journal_date AFTER INSERT ON journal_lines "
        "WHEN EXISTS (SELECT 1 FROM journals j WHERE j.id = NEW.journal_id AND (j.doc_date IS NOT NEW.doc_date OR "
        "(COALESCE(NEW.branch_id, 0) = 0 AND COALESCE(j.branch_id, 0) <> 0))) BEGIN "
        "UPDATE journal_lines SET doc_date = (SELECT doc_date FROM journals WHERE id = NEW.journal_id), "
        "branch_id = COALESCE(NULLIF(NEW.branch_id, 0), (SELECT branch_id FROM journals WHERE id = NEW.journal_id)) "
        "WHERE id = NEW.id; END",
        "CREATE TRIGGER IF NOT EXISTS tg_journal_lines_follow AFTER UPDATE OF doc_date, branch_id ON journals "
        "WHEN NEW.doc_date IS NOT OLD.doc_date OR NEW.branch_id IS NOT OLD.branch_id BEGIN "
        "UPDATE journal_lines SET doc_date = NEW.doc_date, branch_id = CASE WHEN COALESCE(branch_id, 0) = 0 OR "
        "branch_id IS OLD.branch_id THEN NEW.branch_id ELSE branch_id END WHERE journal_id = NEW.id; END",
        "CREATE TRIGGER IF NOT EXISTS tg_journal_dates_lines AFTER INSERT ON journals BEGIN "
        "UPDATE journal_lines SET doc_date = NEW.doc_date, branch_id = COALESCE(NULLIF(branch_id, 0), NEW.branch_id) "
        "WHERE journal_id = NEW.id; END",
    };
    // The ledger totals' triggers, after the lines' own: a line's date and branch are its journal's.
    for (std::string_view sql : ledgerTotalsTriggerStatements()) list.push_back(sql);
    for (std::string_view sql : salesItemTotalsTriggerStatements()) list.push_back(sql);
    for (std::string_view sql : itemDocumentCountsTriggerStatements()) list.push_back(sql);
    return list;
    }();
    return statements;
}

std::string journalLinesOddDatesIndexSql() {
    return std::string("CREATE INDEX IF NOT EXISTS ") + kJournalLinesOddDatesIndexName +
           " ON journal_lines(account_id) WHERE " + kJournalLineOddDateCondition;
}

// A stock balance of 0.0001 or less (a quantity, not money) is what binary sums leave of units that went out
// again; the text is the trigger older files already store, so it keeps its figure as written.
std::string_view itemsKeepTracedTriggerStatement() {
    return "CREATE TRIGGER IF NOT EXISTS tg_items_keep_traced BEFORE DELETE ON items WHEN EXISTS (SELECT 1 FROM invoice_lines WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM invoice_lines WHERE consume_item_id = OLD.id) OR EXISTS (SELECT 1 FROM stock_moves WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM cost_layers WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM stock_take_lines WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM item_serials WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM held_order_lines WHERE item_id = OLD.id OR consume_item_id = OLD.id) OR EXISTS (SELECT 1 FROM rest_order_lines WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM bom_lines WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM boms WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM assets WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM items WHERE consume_item_id = OLD.id AND id <> OLD.id) OR EXISTS (SELECT 1 FROM stock WHERE item_id = OLD.id AND ABS(qty) > 0.0001) BEGIN SELECT RAISE(ABORT, 'لا يمكن حذف المادة: عليها حركة أو رصيد — عطّلها بدل حذفها'); END";
}

}  // namespace tesvar::schema
