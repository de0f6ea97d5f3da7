// Core statements that run after the upgrade steps: indexes over columns that older files gain only from
// those steps, and the trigger that protects items still in use.
#include "database/schema/schema_tables.h"

namespace tesvar::schema {

const StatementList& postUpgradeIndexStatements() {
    static const StatementList statements = {
        "CREATE INDEX IF NOT EXISTS ix_zatca_egs ON zatca_docs(egs, icv)",
        "CREATE UNIQUE INDEX IF NOT EXISTS ux_zatca_certs_device ON zatca_certs(device_id)",
        "CREATE INDEX IF NOT EXISTS ix_invoices_shift ON invoices(shift_id)",
        "CREATE INDEX IF NOT EXISTS ix_journals_shift ON journals(shift_id)",
        "CREATE INDEX IF NOT EXISTS ix_invoices_doc_no ON invoices(doc_no)",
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
        // The stock card reads one item's moves in date order a page at a time, sums its balances from the
        // index alone, and looks up each move's first document line of the item.
        "CREATE INDEX IF NOT EXISTS ix_moves_item_date ON stock_moves(item_id, doc_date, warehouse_id, qty_in, qty_out)",
        "CREATE INDEX IF NOT EXISTS ix_lines_inv_item ON invoice_lines(invoice_id, item_id)",
        // The items list's pages are ordered by code length, then code: the index hands over the first page
        // without sorting every item.
        "CREATE INDEX IF NOT EXISTS ix_items_code_len ON items(LENGTH(code), code)",
        // and its count of the matching items (active ones within the user's level) reads the index alone.
        "CREATE INDEX IF NOT EXISTS ix_items_active_level ON items(is_active, security_level)",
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
    };
    return statements;
}

std::string_view itemsKeepTracedTriggerStatement() {
    return "CREATE TRIGGER IF NOT EXISTS tg_items_keep_traced BEFORE DELETE ON items WHEN EXISTS (SELECT 1 FROM invoice_lines WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM invoice_lines WHERE consume_item_id = OLD.id) OR EXISTS (SELECT 1 FROM stock_moves WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM cost_layers WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM stock_take_lines WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM item_serials WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM held_order_lines WHERE item_id = OLD.id OR consume_item_id = OLD.id) OR EXISTS (SELECT 1 FROM rest_order_lines WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM bom_lines WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM boms WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM assets WHERE item_id = OLD.id) OR EXISTS (SELECT 1 FROM items WHERE consume_item_id = OLD.id AND id <> OLD.id) OR EXISTS (SELECT 1 FROM stock WHERE item_id = OLD.id AND ABS(qty) > 0.0001) BEGIN SELECT RAISE(ABORT, 'لا يمكن حذف المادة: عليها حركة أو رصيد — عطّلها بدل حذفها'); END";
}

}  // namespace tesvar::schema
