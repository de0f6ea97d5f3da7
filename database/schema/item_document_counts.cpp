#include "database/schema/item_document_counts.h"

#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace schema {

std::string_view itemDocumentCountsTableStatement() {
    return R"sql(CREATE TABLE IF NOT EXISTS _item_document_counts (
  item_id INTEGER PRIMARY KEY,
  documents INTEGER NOT NULL DEFAULT 0
))sql";
}

namespace {

// Whether item ITEM still appears in document (TYPE, DOC) after the statement: a line of an invoice of that
// kind and id, or a stock move other than the one with id NOT_MOVE. Each is one search by document and item
// (of the lines, or of the moves by kMovesByDocumentAndItemIndexSql), so a move costs the same whatever its
// document holds. A trade document writes its lines before its moves: the lines are asked first, and a move
// of an invoice is answered by them.
std::string stillIn(const std::string& item, const std::string& type, const std::string& doc, const std::string& notMove) {
    return "(EXISTS (SELECT 1 FROM invoices v JOIN invoice_lines l ON l.invoice_id = v.id WHERE v.id = " + doc + " AND v.kind = " +
           type + " AND l.item_id = " + item + ") OR EXISTS (SELECT 1 FROM stock_moves m WHERE m.doc_type = " + type +
           " AND m.doc_id = " + doc + " AND m.item_id = " + item + " AND m.id <> " + notMove + "))";
}

// Whether item ITEM still appears in invoice D (an alias of a row of invoices) after the statement: a line
// other than NOT_LINE, or a move of the invoice's kind and id. The line is D's own: no look-up of its invoice.
std::string stillInInvoice(const std::string& item, const std::string& d, const std::string& notLine) {
    return "(EXISTS (SELECT 1 FROM invoice_lines l WHERE l.invoice_id = " + d + ".id AND l.item_id = " + item + " AND l.id <> " +
           notLine + ") OR EXISTS (SELECT 1 FROM stock_moves m WHERE m.doc_type = " + d + ".kind AND m.doc_id = " + d +
           ".id AND m.item_id = " + item + "))";
}

const char* kAddOne = " ON CONFLICT (item_id) DO UPDATE SET documents = documents + 1;";

std::string addItem(const std::string& item, const std::string& condition) {
    return "INSERT INTO _item_document_counts (item_id, documents) SELECT " + item + ", 1 WHERE " + item + " IS NOT NULL AND " +
           condition + kAddOne;
}

std::string takeItem(const std::string& item, const std::string& condition) {
    return "UPDATE _item_document_counts SET documents = documents - 1 WHERE item_id = " + item + " AND " + condition + ";";
}

// A move (NEW or OLD) entering or leaving: its document counts for its item unless something else holds it there.
std::string moveEnters(const std::string& m) {
    return addItem(m + ".item_id", "NOT " + stillIn(m + ".item_id", m + ".doc_type", m + ".doc_id", m + ".id"));
}
std::string moveLeaves(const std::string& m) {
    return takeItem(m + ".item_id", "NOT " + stillIn(m + ".item_id", m + ".doc_type", m + ".doc_id", m + ".id"));
}

// A line (NEW or OLD) entering or leaving, as part of the document its invoice_id names (when that exists).
std::string lineEnters(const std::string& l) {
    return "INSERT INTO _item_document_counts (item_id, documents) SELECT " + l + ".item_id, 1 FROM invoices d WHERE d.id = " + l +
           ".invoice_id AND " + l + ".item_id IS NOT NULL AND NOT " + stillInInvoice(l + ".item_id", "d", l + ".id") +
           kAddOne;
}
std::string lineLeaves(const std::string& l) {
    return "UPDATE _item_document_counts SET documents = documents - 1 WHERE item_id = " + l +
           ".item_id AND EXISTS (SELECT 1 FROM invoices d WHERE d.id = " + l + ".invoice_id AND NOT " +
           stillInInvoice(l + ".item_id", "d", l + ".id") + ");";
}

// Every item of document D's lines (D an alias of NEW or OLD of invoices) entering or leaving with the document:
// as no other line of it can hold the item there once the document is gone or has become another, only its moves
// can.
std::string documentEnters(const std::string& d) {
    return "INSERT INTO _item_document_counts (item_id, documents) SELECT l.item_id, 1 FROM invoice_lines l WHERE l.invoice_id = " +
           d + ".id AND l.item_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM stock_moves m WHERE m.doc_type = " + d +
           ".kind AND m.doc_id = " + d + ".id AND m.item_id = l.item_id) GROUP BY l.item_id" + kAddOne;
}
std::string documentLeaves(const std::string& d) {
    return "UPDATE _item_document_counts SET documents = documents - 1 WHERE item_id IN (SELECT l.item_id FROM invoice_lines l "
           "WHERE l.invoice_id = " + d + ".id AND NOT EXISTS (SELECT 1 FROM stock_moves m WHERE m.doc_type = " + d +
           ".kind AND m.doc_id = " + d + ".id AND m.item_id = l.item_id));";
}

}  // namespace

const StatementList& itemDocumentCountsTriggerStatements() {
    static const std::vector<std::string> texts = {
        // A row written over an existing one (INSERT OR REPLACE, as a device copy applies the server's rows)
        // replaces it without a delete trigger: its old part is taken away first.
        "CREATE TRIGGER IF NOT EXISTS tg_idc_move_replace BEFORE INSERT ON stock_moves WHEN EXISTS (SELECT 1 FROM stock_moves "
        "WHERE id = NEW.id) BEGIN UPDATE _item_document_counts SET documents = documents - 1 WHERE item_id IN (SELECT o.item_id "
        "FROM stock_moves o WHERE o.id = NEW.id AND NOT " + stillIn("o.item_id", "o.doc_type", "o.doc_id", "o.id") + "); END",
        "CREATE TRIGGER IF NOT EXISTS tg_idc_move_insert AFTER INSERT ON stock_moves BEGIN " + moveEnters("NEW") + " END",
        "CREATE TRIGGER IF NOT EXISTS tg_idc_move_update AFTER UPDATE OF doc_type, doc_id, item_id ON stock_moves WHEN "
        "NEW.doc_type IS NOT OLD.doc_type OR NEW.doc_id IS NOT OLD.doc_id OR NEW.item_id IS NOT OLD.item_id BEGIN " +
            moveLeaves("OLD") + " " + moveEnters("NEW") + " END",
        "CREATE TRIGGER IF NOT EXISTS tg_idc_move_delete AFTER DELETE ON stock_moves BEGIN " + moveLeaves("OLD") + " END",
        "CREATE TRIGGER IF NOT EXISTS tg_idc_line_replace BEFORE INSERT ON invoice_lines WHEN EXISTS (SELECT 1 FROM invoice_lines "
        "WHERE id = NEW.id) BEGIN UPDATE _item_document_counts SET documents = documents - 1 WHERE item_id IN (SELECT o.item_id "
        "FROM invoice_lines o JOIN invoices d ON d.id = o.invoice_id WHERE o.id = NEW.id AND NOT " +
            stillInInvoice("o.item_id", "d", "o.id") + "); END",
        "CREATE TRIGGER IF NOT EXISTS tg_idc_line_insert AFTER INSERT ON invoice_lines BEGIN " + lineEnters("NEW") + " END",
        "CREATE TRIGGER IF NOT EXISTS tg_idc_line_update AFTER UPDATE OF invoice_id, item_id ON invoice_lines WHEN "
        "NEW.invoice_id IS NOT OLD.invoice_id OR NEW.item_id IS NOT OLD.item_id BEGIN " +
            lineLeaves("OLD") + " " + lineEnters("NEW") + " END",
        "CREATE TRIGGER IF NOT EXISTS tg_idc_line_delete AFTER DELETE ON invoice_lines BEGIN " + lineLeaves("OLD") + " END",
        // A document inserted over its lines (a copy may write the lines first) or over an older image of itself
        // takes them from where they counted.
        "CREATE TRIGGER IF NOT EXISTS tg_idc_document_replace BEFORE INSERT ON invoices WHEN EXISTS (SELECT 1 FROM invoices "
        "WHERE id = NEW.id) BEGIN UPDATE _item_document_counts SET documents = documents - 1 WHERE item_id IN (SELECT l.item_id "
        "FROM invoices o JOIN invoice_lines l ON l.invoice_id = o.id WHERE o.id = NEW.id AND NOT EXISTS (SELECT 1 FROM "
        "stock_moves m WHERE m.doc_type = o.kind AND m.doc_id = o.id AND m.item_id = l.item_id)); END",
        "CREATE TRIGGER IF NOT EXISTS tg_idc_document_insert AFTER INSERT ON invoices WHEN EXISTS (SELECT 1 FROM invoice_lines "
        "WHERE invoice_id = NEW.id) BEGIN " + documentEnters("NEW") + " END",
        "CREATE TRIGGER IF NOT EXISTS tg_idc_document_update AFTER UPDATE OF id, kind ON invoices WHEN NEW.id IS NOT OLD.id OR "
        "NEW.kind IS NOT OLD.kind BEGIN " + documentLeaves("OLD") + " " + documentEnters("NEW") + " END",
        "CREATE TRIGGER IF NOT EXISTS tg_idc_document_delete AFTER DELETE ON invoices BEGIN " + documentLeaves("OLD") + " END",
    };
    static const StatementList statements(texts.begin(), texts.end());
    return statements;
}

}  // namespace schema

void rebuildItemDocumentCounts(DataGateway& gateway) {
    gateway.transaction([&] {
        gateway.batch({{"DELETE FROM _item_document_counts"},
                       {"INSERT INTO _item_document_counts (item_id, documents) SELECT item_id, COUNT(*) FROM (SELECT item_id, "
                        "doc_type, doc_id FROM stock_moves UNION SELECT l.item_id, i.kind, l.invoice_id FROM invoice_lines l JOIN "
                        "invoices i ON i.id = l.invoice_id) WHERE item_id IS NOT NULL GROUP BY item_id"}});
    });
}

}  // namespace tesvar
