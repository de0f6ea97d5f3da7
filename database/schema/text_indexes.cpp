#include "database/schema/text_indexes.h"

#include <cctype>
#include <exception>
#include <string>

#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

struct TextIndexTables {
    const char* index;
    const char* pending;
    const char* key;
    const char* source;
    const char* columns;
};

TextIndexTables textIndexTables(TextIndex index) {
    switch (index) {
    case TextIndex::items:
        return {"search_items", "search_items_pending", "item_id", "items",
                "name, name_lat, code, barcode1, barcode2, barcode3, barcode4, barcode5, barcode6"};
    case TextIndex::partners:
        return {"search_partners", "search_partners_pending", "partner_id", "partners",
                "name, business_name, code, mobile, phone, tax_number"};
    case TextIndex::patients:
        return {"search_patients", "search_patients_pending", "patient_id", "patients", "name, name_en, mobile"};
    case TextIndex::pilgrims:
        return {"search_pilgrims", "search_pilgrims_pending", "pilgrim_id", "umr_pilgrims",
                "name, name_en, file_no, passport_no, id_no, mobile"};
    case TextIndex::invoices:
        break;
    }
    return {"search_invoices", "search_invoices_pending", "invoice_id", "invoices", "doc_no, buyer_name, buyer_phone"};
}

}  // namespace

bool catchUpTextIndex(DataGateway& gateway, TextIndex which) {
    // The names are fixed above, never outside text.
    const TextIndexTables t = textIndexTables(which);
    try {
        if (queryInt(gateway, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {t.index}) == 0)
            return false;
        if (!queryScalar(gateway, std::string("SELECT 1 FROM ") + t.pending + " LIMIT 1")) return true;
        const std::string changed = std::string("(SELECT ") + t.key + " FROM " + t.pending + ")";
        gateway.batch({
            {std::string("DELETE FROM ") + t.index + " WHERE rowid IN " + changed},
            {std::string("INSERT INTO ") + t.index + " (rowid, " + t.columns + ") SELECT id, " + t.columns + " FROM " +
             t.source + " WHERE id IN " + changed},
            {std::string("DELETE FROM ") + t.pending},
        });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

const std::vector<std::string>& textIndexPendingTables() {
    static const std::vector<std::string> tables = [] {
        std::vector<std::string> out;
        for (TextIndex index :
             {TextIndex::items, TextIndex::partners, TextIndex::invoices, TextIndex::patients, TextIndex::pilgrims})
            out.emplace_back(textIndexTables(index).pending);
        return out;
    }();
    return tables;
}

namespace {

bool sameName(std::string_view name, std::string_view table) {
    if (name.size() != table.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(table[i])) != static_cast<unsigned char>(name[i])) return false;
    return true;
}

}  // namespace

bool isTextIndexPendingTable(std::string_view table) {
    for (const std::string& name : textIndexPendingTables())
        if (sameName(name, table)) return true;
    return false;
}

bool isTextIndexTable(std::string_view table) {
    for (TextIndex index : {TextIndex::items, TextIndex::partners, TextIndex::invoices, TextIndex::patients, TextIndex::pilgrims})
        if (sameName(textIndexTables(index).index, table) || sameName(textIndexTables(index).pending, table)) return true;
    return false;
}

void catchUpTextIndexes(DataGateway& gateway) {
    for (TextIndex index :
         {TextIndex::items, TextIndex::partners, TextIndex::invoices, TextIndex::patients, TextIndex::pilgrims})
        catchUpTextIndex(gateway, index);
}

}  // namespace tesvar
