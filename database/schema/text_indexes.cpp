#include "database/schema/text_indexes.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <mutex>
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

TextIndexState catchUpTextIndexSlice(DataGateway& gateway, TextIndex which, int rows) {
    // The names are fixed above, never outside text; the count is a number.
    const TextIndexTables t = textIndexTables(which);
    try {
        if (queryInt(gateway, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {t.index}) == 0)
            return TextIndexState::unavailable;
        if (!queryScalar(gateway, std::string("SELECT 1 FROM ") + t.pending + " LIMIT 1")) return TextIndexState::current;
        // The slice is the first rows of the list in key order, chosen again by each statement inside the one
        // transaction: nothing else writes the list meanwhile, so all three name the same rows.
        const std::string slice = std::string("(SELECT ") + t.key + " FROM " + t.pending + " ORDER BY " + t.key +
                                  " LIMIT " + std::to_string(std::max(rows, 1)) + ")";
        gateway.batch({
            {std::string("DELETE FROM ") + t.index + " WHERE rowid IN " + slice},
            {std::string("INSERT INTO ") + t.index + " (rowid, " + t.columns + ") SELECT id, " + t.columns + " FROM " +
             t.source + " WHERE id IN " + slice},
            {std::string("DELETE FROM ") + t.pending + " WHERE " + t.key + " IN " + slice},
        });
        return queryScalar(gateway, std::string("SELECT 1 FROM ") + t.pending + " LIMIT 1") ? TextIndexState::behind
                                                                                            : TextIndexState::current;
    } catch (const std::exception&) {
        return TextIndexState::unavailable;
    }
}

namespace {

std::mutex noticeMutex;  // guards behindNotice and upkeepCheck
std::function<void(DataGateway&)> behindNotice;
std::function<bool(const DataGateway&)> upkeepCheck;

bool upkeepRuns(const DataGateway& gateway) {
    std::function<bool(const DataGateway&)> check;
    {
        std::lock_guard lock(noticeMutex);
        check = upkeepCheck;
    }
    try {
        return check && check(gateway);
    } catch (const std::exception&) {
        return false;  // the search takes its slice as it would without the background
    }
}

bool hasTextIndex(DataGateway& gateway, const char* index) {
    try {
        return queryInt(gateway, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {index}) > 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void setTextIndexBehindNotice(std::function<void(DataGateway& gateway)> notice) {
    std::lock_guard lock(noticeMutex);
    behindNotice = std::move(notice);
}

void setTextIndexUpkeepCheck(std::function<bool(const DataGateway& gateway)> running) {
    std::lock_guard lock(noticeMutex);
    upkeepCheck = std::move(running);
}

bool catchUpTextIndex(DataGateway& gateway, TextIndex which) {
    // The background work only runs on an index it can write, and stops (and says so) when it cannot: the
    // search then needs only to know the index is there.
    if (upkeepRuns(gateway)) return hasTextIndex(gateway, textIndexTables(which).index);
    const TextIndexState state = catchUpTextIndexSlice(gateway, which);
    if (state == TextIndexState::behind) {
        std::function<void(DataGateway&)> notice;
        {
            std::lock_guard lock(noticeMutex);
            notice = behindNotice;
        }
        if (notice) {
            try {
                notice(gateway);
            } catch (const std::exception&) {
                // The search answers all the same; the next one tells again.
            }
        }
    }
    return state != TextIndexState::unavailable;
}

std::string textIndexCandidates(TextIndex which) {
    const TextIndexTables t = textIndexTables(which);
    return std::string("SELECT rowid FROM ") + t.index + " WHERE " + t.index + " MATCH ? UNION ALL SELECT " + t.key +
           " FROM " + t.pending;
}

std::string textIndexCandidates(TextIndex which, std::string_view waitingCondition) {
    // The listed rows are read once, each with its own row, and only those meeting the condition are named;
    // a listed id whose row is gone meets none. The condition's unqualified columns are the indexed table's:
    // the list holds only its key, which the condition does not name. CROSS JOIN keeps the list the outer
    // loop: a short list beside a large table is then read as short, never the table walked for it.
    const TextIndexTables t = textIndexTables(which);
    return std::string("SELECT rowid FROM ") + t.index + " WHERE " + t.index + " MATCH ? UNION ALL SELECT " + t.key +
           " FROM " + t.pending + " CROSS JOIN " + t.source + " ON " + t.source + ".id = " + t.pending + "." + t.key +
           " WHERE (" + std::string(waitingCondition) + ")";
}

std::string patientTextIndexCandidates(std::string_view textCondition) {
    // The inner select is flattened into the scan of the list: the patient's row is read only where the
    // list holds no text for him.
    return std::string("SELECT rowid FROM search_patients WHERE search_patients MATCH ? UNION ALL SELECT patient_id FROM "
                       "(SELECT w.patient_id, coalesce(w.texts, (SELECT " TESVAR_PATIENT_LISTED_TEXT("p") " FROM patients p "
                       "WHERE p.id = w.patient_id)) AS texts FROM search_patients_pending w) WHERE (") +
           std::string(textCondition) + ")";
}

namespace {

// The waiting documents whose listed text (or, listed without one, whose own row's) meets `textCondition`;
// for a text beyond ASCII only those of the index of wide texts.
std::string waitingInvoicesSql(std::string_view select, std::string_view textCondition, std::string_view searched) {
    const bool wide = std::any_of(searched.begin(), searched.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return std::string("SELECT ") + std::string(select) +
           " FROM (SELECT w.invoice_id, coalesce(w.texts, (SELECT " TESVAR_INVOICE_LISTED_TEXT("d") " FROM invoices d "
           "WHERE d.id = w.invoice_id)) AS texts FROM search_invoices_pending w" +
           (wide ? " WHERE " TESVAR_INVOICE_WAITING_WIDE_TEXT("w.texts") : "") + ") WHERE (" + std::string(textCondition) + ")";
}

}  // namespace

std::string invoiceTextIndexCandidates(std::string_view textCondition, std::string_view searched) {
    return "SELECT rowid FROM search_invoices WHERE search_invoices MATCH ? UNION ALL " +
           waitingInvoicesSql("invoice_id", textCondition, searched);
}

std::string waitingInvoiceMatchesSql(std::string_view textCondition, std::string_view searched) {
    return waitingInvoicesSql("json_group_array(invoice_id) AS ids", textCondition, searched);
}

std::string invoiceTextIndexCandidatesAmong() {
    return "SELECT rowid FROM search_invoices WHERE search_invoices MATCH ? UNION ALL SELECT value FROM json_each(?)";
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

namespace {

constexpr TextIndex kEveryTextIndex[] = {TextIndex::items, TextIndex::partners, TextIndex::invoices, TextIndex::patients,
                                         TextIndex::pilgrims};

}  // namespace

bool catchUpTextIndexesOnce(DataGateway& gateway, int rows) {
    bool behind = false;
    for (TextIndex index : kEveryTextIndex) behind |= catchUpTextIndexSlice(gateway, index, rows) == TextIndexState::behind;
    return behind;
}

void catchUpTextIndexes(DataGateway& gateway) {
    constexpr int rows = 20 * kTextIndexSliceRows;
    for (TextIndex index : kEveryTextIndex) {
        // As many slices as the list holds now, and a few for what is saved meanwhile: a list that does not
        // shrink (rows another computer keeps adding) does not hold the caller forever.
        std::int64_t slices = 2;
        try {
            slices += queryInt(gateway, std::string("SELECT COUNT(*) FROM ") + textIndexTables(index).pending) / rows;
        } catch (const std::exception&) {
        }
        while (slices-- > 0 && catchUpTextIndexSlice(gateway, index, rows) == TextIndexState::behind) {
        }
    }
}

}  // namespace tesvar
