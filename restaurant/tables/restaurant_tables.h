#pragma once
// The dining tables: their rows with the open order each has, the status a screen shows, and the tables
// screen's state (the bulk add, the edit and the delete).
//
// One row per table: the loads join only the newest open order of each table, so a table with two open
// orders is never listed twice. A bulk add is one batch (a failure adds none); a table with an open order is
// never deleted, checked in the same transaction as the delete, and every delete is audited.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_statement.h"

namespace tesvar {

class DataGateway;

struct RestaurantTableRow {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::string area;
    std::int64_t seats = 4;
    std::string status;  // as stored
    bool isActive = true;
    std::optional<std::int64_t> orderId;  // the newest open order on the table
};

inline constexpr const char* kTableStatuses[] = {"free", "busy", "reserved", "closed"};

// The tables by code as text ("10" before "2"); activeOnly for the order screen, all for the tables screen.
// DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
std::vector<RestaurantTableRow> loadRestaurantTables(DataGateway* gateway, bool activeOnly);
// busy while an order is open, else the stored status, else free.
std::string shownTableStatus(const RestaurantTableRow& row);
// متاحة, مشغولة, محجوزة, خارج الخدمة; متاحة for any other code.
std::string tableStatusLabel(const std::string& status);
// #1B6E4B, #8A6A1F, #1D5FA8, #5B6672; the free colour for any other code.
std::string tableStatusColour(const std::string& status);
// One more than the highest code that reads as a whole number; "1" when none does.
std::string nextTableCode(const std::vector<RestaurantTableRow>& rows);

// The bulk add dialog's fields as typed.
struct NewTablesForm {
    std::string count = "1";
    std::string label = "طاولة";
    std::string area = "الصالة";
    std::string seats = "4";
};
// The count as a whole number (1 when it is not one), kept within 1..200.
int newTablesCount(const std::string& text);
// The inserts of a bulk add after the given rows, numbered from nextTableCode, passing over codes and names in
// use. With a device's part («0002-»), the codes carry it and count after that part's own codes.
std::vector<SqlStatement> newTablesStatements(const NewTablesForm& form, const std::vector<RestaurantTableRow>& rows,
                                              std::string_view apartPart = {});

// The edit dialog's fields, started from a row.
struct TableEditForm {
    std::string name;
    std::string area;
    std::string seats;
    std::string status;  // the stored status, free when empty
    bool isActive = true;
    bool hasOpenOrder = false;
};
TableEditForm tableEditFormFrom(const RestaurantTableRow& row);

inline constexpr const char* kTableHasOpenOrder = "على الطاولة طلب مفتوح — أغلقه أولاً";
inline constexpr const char* kTableEditOpenOrderNote =
    "على الطاولة طلب مفتوح — تحريرها لا يلغي الطلب، وستبقى أسطره محفوظة حتى تُغلقه من الكاشير.";

class RestaurantTablesState {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit RestaurantTablesState(std::shared_ptr<DataGateway> gateway);

    // The work, safe on a worker: each statement's failure reaches the caller and changes nothing.
    std::vector<RestaurantTableRow> fetchRows() const;
    // Numbers after the tables stored when it saves (read inside the save), whatever rows the screen shows.
    void addTables(const NewTablesForm& form, const std::vector<RestaurantTableRow>& rows) const;
    void saveTable(std::int64_t id, const TableEditForm& form) const;
    // Refused with kTableHasOpenOrder (ValidationError) when the table has an open order at the moment of
    // the delete; audited "rest_table_delete" with the table's name.
    void deleteTable(const RestaurantTableRow& row) const;

    // What the screen shows, changed on the UI thread.
    void setRows(std::vector<RestaurantTableRow> rows);
    const std::vector<RestaurantTableRow>& rows() const { return rows_; }
    bool loading() const { return loading_; }
    // "2 طاولة فعّالة من 3".
    std::string countText() const;
    // "الصالة · 4 مقاعد · مخفية".
    static std::string subtitle(const RestaurantTableRow& row);
    // The refusal shown before any question, or none.
    static std::optional<std::string> deleteRefusal(const RestaurantTableRow& row);

private:
    std::shared_ptr<DataGateway> gateway_;
    std::vector<RestaurantTableRow> rows_;
    bool loading_ = true;
};

}  // namespace tesvar
