// The dining tables over a real company file (its eight seeded "T" tables): the loads with one row per
// table, the shown status, the numbering of a bulk add, the edit and the guarded, audited delete.
#include <gtest/gtest.h>

#include "access/audit/audit_log.h"
#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/testing/thread_recording_gateway.h"
#include "restaurant/tables/restaurant_tables.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// The order is kept and nothing is merged, so comparing the whole list checks the sorting and that
// no table comes twice.
std::vector<std::string> tableCodes(const std::vector<RestaurantTableRow>& rows) {
    std::vector<std::string> codes;
    for (const auto& r : rows) codes.push_back(r.code);
    return codes;
}

// The eight tables a new company starts with.
void seedEightTables(DataGateway& db) {
    for (int n = 1; n <= 8; ++n)
        db.execute("INSERT INTO rest_tables (code, name, area, seats) VALUES (?, ?, 'الصالة', 4)",
                   {"T" + std::to_string(n), "طاولة " + std::to_string(n)});
}

// The reference points into the rows passed in, so they must live as long as it is used. A code
// that is not there throws with its name, which tells more than an empty row would.
const RestaurantTableRow& tableByCode(const std::vector<RestaurantTableRow>& rows, const std::string& code) {
    for (const auto& r : rows)
        if (r.code == code) return r;
    throw std::runtime_error("no table " + code);
}

TEST(RestaurantTables, TheLoadsListEachTableOnceWithItsNewestOpenOrder) {
    CompanyFile file;
    DataGateway& db = file.db();
    seedEightTables(db);
    ASSERT_EQ(tableCodes(loadRestaurantTables(&db, false)),
              (std::vector<std::string>{"T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8"}));
    // The seeded tables are cleared so that the lists below hold just the four made here.
    db.execute("DELETE FROM rest_tables");
    const auto t10 = db.execute("INSERT INTO rest_tables (code, name) VALUES ('10', 'طاولة 10')");
    const auto t2 = db.execute("INSERT INTO rest_tables (code, name, status) VALUES ('2', 'طاولة 2', 'reserved')");
    // Hidden, yet stored as busy and given an open order below: the case that tells the two loads
    // apart.
    const auto hidden = db.execute("INSERT INTO rest_tables (code, name, status, is_active) VALUES ('3', 'طاولة 3', 'busy', 0)");
    db.execute("INSERT INTO rest_tables (code, name, status) VALUES ('4', 'طاولة 4', '')");
    db.execute("INSERT INTO rest_orders (order_no, table_id, status) VALUES ('R-1', ?, 'open')", {t10});
    // A second open order on the same table. A plain join would list table 10 twice; the load must
    // give one row carrying this later id.
    const auto newest = db.execute("INSERT INTO rest_orders (order_no, table_id, status) VALUES ('R-2', ?, 'open')", {t10});
    db.execute("INSERT INTO rest_orders (order_no, table_id, status) VALUES ('R-3', ?, 'closed')", {t2});
    db.execute("INSERT INTO rest_orders (order_no, table_id, status) VALUES ('R-4', ?, 'open')", {hidden});

    const auto all = loadRestaurantTables(&db, false);
    EXPECT_EQ(tableCodes(all), (std::vector<std::string>{"10", "2", "3", "4"})) << "code order is text order; one row per table";
    EXPECT_EQ(tableByCode(all, "10").orderId, newest);
    EXPECT_FALSE(tableByCode(all, "2").orderId) << "a closed order does not count";
    EXPECT_EQ(tableCodes(loadRestaurantTables(&db, true)), (std::vector<std::string>{"10", "2", "4"}))
        << "a hidden table with an open order is missing from the order screen";

    // The shown status is worked out from the row: table 10 is busy through its open order, 2
    // keeps its stored reserved because its order is closed, and 4, stored with an empty status,
    // reads as free.
    const struct {
        const char* code;
        const char* shown;
        const char* label;
        const char* colour;
    } statuses[] = {{"10", "busy", "مشغولة", "#8A6A1F"},
                    {"2", "reserved", "محجوزة", "#1D5FA8"},
                    {"3", "busy", "مشغولة", "#8A6A1F"},
                    {"4", "free", "متاحة", "#1B6E4B"}};
    for (const auto& s : statuses) {
        const std::string shown = shownTableStatus(tableByCode(all, s.code));
        EXPECT_EQ(shown, s.shown) << s.code;
        EXPECT_EQ(tableStatusLabel(shown), s.label) << s.code;
        EXPECT_EQ(tableStatusColour(shown), s.colour) << s.code;
    }
    EXPECT_EQ(tableStatusLabel("closed"), "خارج الخدمة");
    // A status it does not know gets the label of a free table.
    EXPECT_EQ(tableStatusLabel("x"), "متاحة");
    EXPECT_THROW(loadRestaurantTables(nullptr, true), DbException);
}

TEST(RestaurantTables, BulkAddNumbersAfterTheHighestWholeCode) {
    // The next code is the highest whole number plus one: 1, 2, 5 gives 6 and not 3. Codes such as
    // T8 do not count, so a list of those starts at 1 like an empty one.
    const struct {
        const char* name;
        std::vector<std::string> codes;
        const char* next;
    } numbering[] = {
        {"the seeded T codes are no numbers", {"T1", "T2", "T8"}, "1"},
        {"after 1..12 with 7 deleted: 13, no gap filled", {"1", "2", "3", "4", "5", "6", "8", "9", "10", "11", "12"}, "13"},
        {"after a gap at the top", {"1", "2", "5"}, "6"},
        {"nothing yet", {}, "1"},
    };
    for (const auto& n : numbering) {
        std::vector<RestaurantTableRow> rows;
        for (const auto& c : n.codes) rows.push_back({.code = c});
        EXPECT_EQ(nextTableCode(rows), n.next) << n.name;
    }
    // The count is held between 1 and 200: "0" becomes 1, "250" becomes 200, and text that is no
    // number, or none at all, adds one table.
    const struct {
        const char* count;
        int tables;
    } counts[] = {{"0", 1}, {"250", 200}, {"abc", 1}, {"3", 3}, {"", 1}};
    for (const auto& c : counts) EXPECT_EQ(newTablesCount(c.count), c.tables) << c.count;

    // Each form gives count, label, area and seats as typed. Label and area are trimmed, a blank
    // label falls back to «طاولة», and seats that are no number become 4; an empty area stays
    // empty.
    const struct {
        const char* name;
        NewTablesForm form;
        std::vector<Args> inserts;
    } forms[] = {
        {"the dialog's start", {"2", "طاولة", "الصالة", "4"}, {{"1", "طاولة 1", "الصالة", 4}, {"2", "طاولة 2", "الصالة", 4}}},
        {"an empty label, seats no number", {"1", "  ", " التراس ", "x"}, {{"1", "طاولة 1", "التراس", 4}}},
        {"a label of its own", {"1", " Terrace ", "", "6"}, {{"1", "Terrace 1", "", 6}}},
    };
    for (const auto& f : forms) {
        std::vector<Args> args;
        // The one existing table has the code T1 and no name, so neither its code nor its name
        // takes a number and each form starts at 1.
        for (const auto& s : newTablesStatements(f.form, {{.code = "T1"}})) {
            EXPECT_EQ(s.sql, "INSERT INTO rest_tables (code, name, area, seats) VALUES (?, ?, ?, ?)");
            args.push_back(s.args);
        }
        EXPECT_EQ(args, f.inserts) << f.name;
    }
    // Numbers whose name or code a table already has are passed over: no two tables share a name.
    std::vector<Args> args;
    // The highest whole code is 4, so numbering starts at 5. The name «طاولة 3» on VIP lies below
    // that and blocks nothing; the free number 2 is not gone back for.
    for (const auto& s : newTablesStatements({"3", "طاولة", "", "4"}, {{.code = "T1", .name = "طاولة 1"},
                                                                       {.code = "VIP", .name = "طاولة 3"},
                                                                       {.code = "4", .name = "ركن"}}))
        args.push_back(s.args);
    EXPECT_EQ(args, (std::vector<Args>{{"5", "طاولة 5", "", 4}, {"6", "طاولة 6", "", 4}, {"7", "طاولة 7", "", 4}}));
    args.clear();
    // No whole codes here, so it starts at 1: 1 is passed over for its name, 2 is taken, 3 is
    // passed over, 4 is taken. A number passed over does not use up the count, so two tables still
    // come out.
    for (const auto& s : newTablesStatements({"2", "طاولة", "", "4"}, {{.code = "T1", .name = "طاولة 1"}, {.code = "T3", .name = "طاولة 3"}}))
        args.push_back(s.args);
    EXPECT_EQ(args, (std::vector<Args>{{"2", "طاولة 2", "", 4}, {"4", "طاولة 4", "", 4}}));
}

TEST(RestaurantTables, TheScreensWritesAddAllOrNoneAndKeepOpenOrders) {
    CompanyFile file;
    seedEightTables(file.db());
    testing::ThreadRecordingGateway recording(file.db());
    RestaurantTablesState state(testing::unowned(recording));
    EXPECT_TRUE(state.loading());
    // fetchRows reads and hands back the rows; setRows puts them into the state and ends the
    // loading. After a write both are needed before rows() shows it.
    state.setRows(state.fetchRows());
    EXPECT_FALSE(state.loading());
    // After the seeded «طاولة 1» to «طاولة 8» (codes T1 to T8): 9, 10 and 11, no name twice.
    state.addTables({"3", "طاولة", "الصالة", "4"}, state.rows());
    state.setRows(state.fetchRows());
    EXPECT_EQ(state.rows().size(), 11u);
    // Used up to the next setRows, which replaces the rows it was found in.
    const auto& three = tableByCode(state.rows(), "11");
    EXPECT_EQ(three.name, "طاولة 11");
    EXPECT_EQ(tableByCode(state.rows(), "9").name, "طاولة 9");
    EXPECT_EQ(three.status, "free");
    EXPECT_TRUE(three.isActive);
    // From 11 on the Arabic noun is singular, while 10 further down takes the plural and 2 in the
    // last test the dual.
    EXPECT_EQ(state.countText(), "11 طاولة فعّالة من 11");

    // A bulk add that fails half-way adds none of its tables.
    file.db().execute(
        "CREATE TRIGGER refuse_table_5 BEFORE INSERT ON rest_tables WHEN NEW.code = '13' BEGIN SELECT RAISE(ABORT, 'no 13'); END");
    // The highest code is 11, so the three would be 12, 13 and 14. The trigger refuses 13 after 12
    // has been inserted, so a count of 11 afterwards shows that 12 was taken back too.
    EXPECT_THROW(state.addTables({"3", "طاولة", "", "4"}, state.rows()), DbException);
    EXPECT_EQ(state.fetchRows().size(), 11u);
    file.db().execute("DROP TRIGGER refuse_table_5");

    // The edit writes the form, never the code; it starts from the stored status.
    file.db().execute("UPDATE rest_tables SET status = 'reserved' WHERE code = '10'");
    file.db().execute("INSERT INTO rest_orders (order_no, table_id, status) VALUES ('R-1', ?, 'open')",
                      {tableByCode(state.fetchRows(), "10").id});
    state.setRows(state.fetchRows());
    TableEditForm form = tableEditFormFrom(tableByCode(state.rows(), "10"));
    // Starting from the shown status, a save would store busy for a table that is busy just
    // through its order, and the reservation would be lost.
    EXPECT_EQ(form.status, "reserved") << "the stored status, not the shown one";
    EXPECT_TRUE(form.hasOpenOrder);
    // The form is written tidied: the name loses its outer spaces and seats of "x" become 4.
    form.name = "  ركن  ";
    form.seats = "x";
    form.isActive = false;
    state.saveTable(tableByCode(state.rows(), "10").id, form);
    state.setRows(state.fetchRows());
    const auto& edited = tableByCode(state.rows(), "10");
    EXPECT_EQ(edited.name, "ركن");
    EXPECT_EQ(edited.seats, 4);
    EXPECT_EQ(RestaurantTablesState::subtitle(edited), "الصالة · 4 مقاعد · مخفية");
    // Hiding one table lowers the active count to 10, while the total of 11 still includes it.
    EXPECT_EQ(state.countText(), "10 طاولات فعّالة من 11");

    // A table with an open order is not deleted, also when the list did not know of the order yet.
    EXPECT_EQ(RestaurantTablesState::deleteRefusal(edited), "على الطاولة طلب مفتوح — أغلقه أولاً");
    // A copy of the row without its order, as a list loaded before the order was opened would hold
    // it. The refusal must then come from the file, since the row itself no longer gives a reason.
    RestaurantTableRow stale = edited;
    stale.orderId.reset();
    // The audit gateway is shared by the whole process. It is set before the deletes so their
    // entries land in this file, and cleared again before the file goes out of scope.
    setAuditGateway(testing::unowned(file.db()));
    // Caught by hand because the message is checked as well as the type; the failure line is
    // reached if nothing was thrown.
    try {
        state.deleteTable(stale);
        ADD_FAILURE() << "deleted with an open order";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), "على الطاولة طلب مفتوح — أغلقه أولاً");
    }
    EXPECT_EQ(state.fetchRows().size(), 11u);
    // Still valid after the delete: fetchRows leaves the state's own list alone, so the name and
    // id can be compared with the audit entry below.
    const auto& one = tableByCode(state.rows(), "9");
    EXPECT_FALSE(RestaurantTablesState::deleteRefusal(one));
    state.deleteTable(one);
    setAuditGateway(nullptr);
    EXPECT_EQ(state.fetchRows().size(), 10u);
    const Rows audit = file.db().query("SELECT * FROM audit_log WHERE action = 'rest_table_delete'");
    // Two deletes were tried with auditing on, and one entry is there: the refused one left none.
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text("details"), "طاولة 9");
    EXPECT_EQ(toIntOrZero(audit[0]["entity_id"]), one.id);
}

TEST(RestaurantTables, TheCountTextCountsOnlyActiveTables) {
    CompanyFile file;
    RestaurantTablesState state(testing::unowned(file.db()));
    // The rows are handed straight to the state without a load; two of the three are active, and
    // the total counts the hidden one.
    state.setRows({{.code = "1", .isActive = true}, {.code = "2", .isActive = false}, {.code = "3", .isActive = true}});
    EXPECT_EQ(state.countText(), "طاولتان فعّالتان من 3");
    // A missing gateway is refused when the state is built, not at its first load.
    EXPECT_THROW(RestaurantTablesState(nullptr), DbException);
}

}  // namespace
}  // namespace tesvar
