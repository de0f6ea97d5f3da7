/*
 * Reads, numbers, edits and deletes the records in rest_tables, and turns their values into the
 * texts and colours shown. The free functions do the loading, numbering and labelling;
 * RestaurantTablesState wraps them with a gateway and keeps the last loaded rows. fetchRows()
 * returns rows without storing them, so a caller has to pass them to setRows() before countText()
 * reflects them. The write methods leave the kept rows alone, so a fresh fetch is needed after
 * each. An open order decides both whether a table counts as busy and whether it may be deleted.
 */
#include "restaurant/tables/restaurant_tables.h"

#include <algorithm>
#include <set>

#include "access/audit/audit_log.h"
#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"

namespace tesvar {
namespace {

// The newest open order of each table only: a second open order (a resumed held order sent while the table
// was chosen) must not list the table twice.
constexpr const char* kTablesWithOpenOrder =
    "SELECT t.*, o.order_id FROM rest_tables t LEFT JOIN (SELECT table_id, MAX(id) AS order_id FROM rest_orders "
    "WHERE status = 'open' GROUP BY table_id) o ON o.table_id = t.id";

// Form fields arrive as free text, so an empty or unreadable number yields the fallback instead of
// an error.
std::int64_t tableWholeNumberOr(const std::string& text, std::int64_t fallback) {
    const auto n = parseIntOrNull(text);
    return n ? *n : fallback;
}

}  // namespace

// The left join keeps tables without an open order, whose order_id then comes back null. With
// activeOnly false, hidden tables are included as well.
std::vector<RestaurantTableRow> loadRestaurantTables(DataGateway* gateway, bool activeOnly) {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    const std::string sql = std::string(kTablesWithOpenOrder) + (activeOnly ? " WHERE t.is_active = 1" : "") + " ORDER BY t.code";
    std::vector<RestaurantTableRow> rows;
    for (const Row& r : gateway->query(sql)) {
        RestaurantTableRow row;
        row.id = r.integer("id");
        row.code = r.text("code");
        row.name = r.text("name");
        row.area = r.text("area");
        row.seats = r.integer("seats");
        row.status = r.text("status");
        row.isActive = toBoolOrFalse(r["is_active"]);
        // orderId stays unset for a null, and the rest of the code reads its mere presence as
        // "this table has an open order".
        if (!r["order_id"].isNull()) row.orderId = r.integer("order_id");
        rows.push_back(std::move(row));
    }
    return rows;
}

// An open order wins over whatever is stored: "reserved" with an order gives "busy", "reserved"
// without one stays "reserved", and an empty status gives "free".
std::string shownTableStatus(const RestaurantTableRow& row) {
    if (row.orderId) return "busy";
    return row.status.empty() ? "free" : row.status;
}

// Anything other than the three named codes, "free" included, gets the label for available;
// tableStatusColour() falls back the same way.
std::string tableStatusLabel(const std::string& status) {
    if (status == "busy") return "مشغولة";
    if (status == "reserved") return "محجوزة";
    if (status == "closed") return "خارج الخدمة";
    return "متاحة";
}

std::string tableStatusColour(const std::string& status) {
    if (status == "busy") return "#8A6A1F";
    if (status == "reserved") return "#1D5FA8";
    if (status == "closed") return "#5B6672";
    return "#1B6E4B";
}

// Codes that are not whole numbers are ignored. With "3", "A1" and "12" the result is "13"; with
// no numeric code at all it is "1". Gaps below the highest number are not filled.
std::string nextTableCode(const std::vector<RestaurantTableRow>& rows) {
    std::optional<std::int64_t> highest;
    for (const auto& r : rows)
        if (const auto n = parseIntOrNull(r.code)) highest = highest ? std::max(*highest, *n) : *n;
    return highest ? std::to_string(*highest + 1) : "1";
}

// The result lies between 1 and 200: "0" gives 1, "500" gives 200 and unreadable text gives 1.
// Clamping comes before the cast, so a huge number cannot overflow the int.
int newTablesCount(const std::string& text) {
    return static_cast<int>(std::clamp<std::int64_t>(tableWholeNumberOr(text, 1), 1, 200));
}

// Builds the inserts without running them. With codes 1, 2 and 5 and a count of 2, numbering
// starts at 6 and gives 6 and 7; if some table already carries the label followed by 6 as its
// name, that number is skipped and the result is 7 and 8.
std::vector<SqlStatement> newTablesStatements(const NewTablesForm& form, const std::vector<RestaurantTableRow>& rows,
                                              std::string_view apartPart) {
    const int count = newTablesCount(form.count);
    std::int64_t first = 1;
    if (apartPart.empty()) {
        first = tableWholeNumberOr(nextTableCode(rows), 1);
    } else {
        // A device working apart numbers after its own part's codes («0002-3»): the other devices' codes
        // never carry it, so no two devices give one code or name.
        for (const auto& r : rows) {
            const std::string code(utf8::trim(r.code));
            // A code must be longer than the part and start with it. For the part "0002-", the
            // code "0002-3" leaves "3" and moves first to 4, while a plain "5" is passed over.
            if (code.size() <= apartPart.size() || code.compare(0, apartPart.size(), apartPart) != 0) continue;
            if (const auto n = parseIntOrNull(code.substr(apartPart.size()))) first = std::max(first, *n + 1);
        }
    }
    const std::string part(apartPart);
    std::string label(utf8::trim(form.label));
    if (label.empty()) label = "طاولة";
    const std::string area(utf8::trim(form.area));
    const std::int64_t seats = tableWholeNumberOr(form.seats, 4);
    // A number whose code or name a table already has is passed over: no two tables share a name.
    std::set<std::string> codes, names;
    for (const auto& r : rows) {
        codes.insert(std::string(utf8::trim(r.code)));
        names.insert(std::string(utf8::trim(r.name)));
    }
    std::vector<SqlStatement> statements;
    std::int64_t number = first;
    for (int i = 0; i < count; ++i, ++number) {
        while (codes.count(part + std::to_string(number)) || names.count(label + " " + part + std::to_string(number))) ++number;
        const std::string code = part + std::to_string(number);
        codes.insert(code);
        names.insert(label + " " + code);
        // Status and visibility are not named in the insert, so new tables get the database's
        // defaults for them.
        statements.push_back({"INSERT INTO rest_tables (code, name, area, seats) VALUES (?, ?, ?, ?)",
                              {code, label + " " + code, area, seats}});
    }
    return statements;
}

TableEditForm tableEditFormFrom(const RestaurantTableRow& row) {
    TableEditForm form;
    form.name = row.name;
    form.area = row.area;
    form.seats = std::to_string(row.seats);
    // Matches the fallback of shownTableStatus() but leaves the open order out, so that saving the
    // form does not store "busy" merely because an order is open.
    form.status = row.status.empty() ? "free" : row.status;
    form.isActive = row.isActive;
    form.hasOpenOrder = row.orderId.has_value();
    return form;
}

RestaurantTablesState::RestaurantTablesState(std::shared_ptr<DataGateway> gateway) : gateway_(std::move(gateway)) {
    // Refusing a null gateway here lets the methods below use gateway_ without checking it again.
    if (!gateway_) throw DbException(kNoDatabaseMessage);
}

std::vector<RestaurantTableRow> RestaurantTablesState::fetchRows() const { return loadRestaurantTables(gateway_.get(), false); }

void RestaurantTablesState::addTables(const NewTablesForm& form, const std::vector<RestaurantTableRow>&) const {
    // One save: a failing insert adds none of the tables, and the error says why. The tables are read inside
    // it, not taken from the list on the screen: on the data server those codes and names are the save's
    // condition, so a device that added tables meanwhile makes this one number after them.
    gateway_->transaction([&] {
        const std::string apartPart = apartNumberPart(*gateway_);
        const std::string sql = "SELECT id, code, name FROM rest_tables";
        // With no apart part, the numbers come from a sequence shared by all devices, so the read
        // is registered as a condition of the save. With a part, the codes belong to this device
        // alone and a plain query is enough.
        const Rows stored = apartPart.empty()
                                ? queryCondition(*gateway_, sql, {}, OnceOnlyAct{"rest_tables", Value(), "رقم طاولة أُعطي مرتين"})
                                : gateway_->query(sql);
        std::vector<RestaurantTableRow> current;
        // Only id, code and name are filled in; the numbering looks at the code and the name and
        // at nothing else.
        for (const Row& r : stored) current.push_back({.id = r.integer("id"), .code = r.text("code"), .name = r.text("name")});
        for (const SqlStatement& s : newTablesStatements(form, current, apartPart)) gateway_->execute(s.sql, s.args);
    });
}

// Name and area are trimmed and unreadable seats become 4. The code is not among the updated
// columns.
void RestaurantTablesState::saveTable(std::int64_t id, const TableEditForm& form) const {
    gateway_->execute("UPDATE rest_tables SET name = ?, area = ?, seats = ?, status = ?, is_active = ? WHERE id = ?",
                      {std::string(utf8::trim(form.name)), std::string(utf8::trim(form.area)),
                       tableWholeNumberOr(form.seats, 4), form.status, form.isActive ? 1 : 0, id});
}

void RestaurantTablesState::deleteTable(const RestaurantTableRow& row) const {
    // The check and the delete share one transaction, and the exception leaves it before the
    // delete is reached.
    gateway_->transaction([&] {
        // The list may be older than an order sent from another device a moment ago.
        if (queryInt(*gateway_, "SELECT COUNT(*) FROM rest_orders WHERE table_id = ? AND status = 'open'", {row.id}) > 0)
            throw ValidationError(kTableHasOpenOrder);
        gateway_->execute("DELETE FROM rest_tables WHERE id = ?", {row.id});
    });
    // Written after the transaction, so a refused or failed delete leaves no audit entry. The name
    // comes from the row passed in, as the record itself is already gone.
    AuditFields fields;
    fields.entity = "rest_tables";
    fields.entityId = row.id;
    fields.details = row.name;
    writeAuditLog("rest_table_delete", fields);
}

void RestaurantTablesState::setRows(std::vector<RestaurantTableRow> rows) {
    rows_ = std::move(rows);
    // Cleared even when the list is empty, which is how a finished read without tables is told
    // apart from one still running.
    loading_ = false;
}

std::string RestaurantTablesState::countText() const {
    static constexpr CountNoun kActiveTablesNoun{"طاولة فعّالة واحدة", "طاولتان فعّالتان", "طاولات فعّالة", "طاولة فعّالة",
                                                 "طاولة فعّالة",       "active table",     "active tables"};
    // Counts visible tables against all of them: with 12 rows of which 2 are hidden, the text says
    // 10 active out of 12.
    const auto active = std::count_if(rows_.begin(), rows_.end(), [](const RestaurantTableRow& r) { return r.isActive; });
    return tesvar::countText(active, kActiveTablesNoun) + tr(" من ") + std::to_string(rows_.size());
}

std::string RestaurantTablesState::subtitle(const RestaurantTableRow& row) {
    std::string s = row.area + " · " + std::to_string(row.seats) + " مقاعد";
    if (!row.isActive) s += " · مخفية";
    return s;
}

// Judges by the row as it was loaded, without a query, so it can answer at once; deleteTable()
// asks the database again.
std::optional<std::string> RestaurantTablesState::deleteRefusal(const RestaurantTableRow& row) {
    if (row.orderId) return std::string(kTableHasOpenOrder);
    return std::nullopt;
}

}  // namespace tesvar
