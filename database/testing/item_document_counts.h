#pragma once
// The documents each item is in, as a company file keeps them and as counted afresh from its moves and its
// invoices' lines: a test compares the two after the writes it makes.

#include <cstdint>
#include <map>

#include "database/gateway/data_gateway.h"

namespace tesvar::testing {

// Item id → documents, as the file keeps them (the items at no document left out).
inline std::map<std::int64_t, std::int64_t> keptItemDocuments(DataGateway& db) {
    std::map<std::int64_t, std::int64_t> out;
    for (const Row& r : db.query("SELECT item_id, documents FROM _item_document_counts WHERE documents <> 0"))
        out[r.integer("item_id")] = r.integer("documents");
    return out;
}

// Item id → documents, counted afresh: each document (a move's kind and id, an invoice's) once per item.
inline std::map<std::int64_t, std::int64_t> itemDocumentsAfresh(DataGateway& db) {
    std::map<std::int64_t, std::int64_t> out;
    for (const Row& r : db.query("SELECT item_id, COUNT(*) AS n FROM (SELECT item_id, doc_type, doc_id FROM stock_moves UNION "
                                 "SELECT l.item_id, i.kind, l.invoice_id FROM invoice_lines l JOIN invoices i ON i.id = "
                                 "l.invoice_id) WHERE item_id IS NOT NULL GROUP BY item_id"))
        out[r.integer("item_id")] = r.integer("n");
    return out;
}

}  // namespace tesvar::testing
