// Every card the settling screen can show names its record in words, as the screens do: the kind of record
// in Arabic (in English when the interface is), and the record by its name or number, or by the records it
// belongs to, never by a table's name or a bare id. Read over every table of the dependency list, on a
// company file of the whole schema.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "access/auth/signed_in_user.h"
#include "company/linking/sync_conflicts.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "database/schema/row_dependencies.h"
#include "database/schema/schema.h"

namespace tesvar {
namespace {

using OrderedJson = nlohmann::ordered_json;

bool hasArabic(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0xD8 || lead == 0xD9 || lead == 0xDA || lead == 0xDB) return true;
    }
    return false;
}

class CardHeadingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        db->open();
        ensureSchema(*db);
        db->execute("CREATE TABLE IF NOT EXISTS _sync_conflicts (id INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, "
                    "pk TEXT NOT NULL, col TEXT NOT NULL, kind TEXT NOT NULL, device TEXT, at TEXT NOT NULL, local TEXT, "
                    "server TEXT, status TEXT NOT NULL DEFAULT 'open', resolved_by TEXT, resolved_at TEXT, act TEXT)");
        keeper.username = "keeper";
        keeper.permissions = {"tools.maintenance"};
    }
    void TearDown() override { setUiLanguage("ar"); }
    std::int64_t card(const std::string& table, std::int64_t id, const std::string& kind, const std::optional<std::string>& local,
                      const std::optional<std::string>& act = std::nullopt) {
        return db->execute("INSERT INTO _sync_conflicts (tbl, pk, col, kind, device, at, local, server, act) "
                           "VALUES (?, ?, '*', ?, 'DEV-F', '2026-01-10T10:00:00', ?, 'x', ?)",
                           {table, OrderedJson{{"id", id}}.dump(), kind, local ? Value(*local) : Value(), act ? Value(*act) : Value()});
    }
    // Each card's heading as the settling screen shows it, by the card's id.
    std::map<std::int64_t, std::string> headings() {
        SyncConflictsState state([this] { return std::static_pointer_cast<DataGateway>(db); }, [this] { return &keeper; });
        state.loadOpenConflicts();
        std::map<std::int64_t, std::string> out;
        for (const Row& c : state.conflicts()) out[c["id"].intValue()] = conflictHeading(c, state.recordLabel(c));
        return out;
    }

    testing::TempFolder folder;
    std::shared_ptr<LocalDatabase> db = std::make_shared<LocalDatabase>(folder.file("company.db"));
    SignedInUser keeper;
};

// A row of each table as a device made it, with the columns the schema gives the table: its name or number
// where it has one, and the records it hangs on, which the card keeps as the device held them.
TEST_F(CardHeadingsTest, EveryTableOfTheDependencyListNamesItsRecordInWords) {
    std::set<std::string> tables;
    for (const RowDependency& d : rowDependencies()) {
        tables.emplace(d.child);
        tables.emplace(d.parent);
    }
    const std::set<std::string> naming = {"name", "full_name", "doc_no", "lease_no", "order_no", "conf_no", "room_no"};
    std::map<std::int64_t, std::pair<std::string, std::int64_t>> cards;  // card → (table, row id)
    std::int64_t next = 700000;
    for (const std::string& table : tables) {
        const std::int64_t id = ++next;
        OrderedJson row = {{"id", id}};
        OrderedJson parents = OrderedJson::array();
        for (const Row& c : db->query("SELECT name FROM pragma_table_info(?)", {table})) {
            const std::string column = c.text("name");
            if (naming.count(column)) row[column] = "اسمُ السجلّ";
            if (column == "terminal") row[column] = "POS-1";
            if (column == "opened_at") row[column] = "2026-01-10T08:00:00";
        }
        for (const RowDependency& d : rowDependencies()) {
            if (d.child != table || row.contains(std::string(d.column))) continue;
            const std::int64_t parent = ++next;
            row[std::string(d.column)] = parent;
            parents.push_back({{"t", std::string(d.parent)}, {"row", {{"id", parent}, {"name", "السجلّ الذي يتبعه"}}}});
        }
        ASSERT_GT(queryInt(*db, "SELECT COUNT(*) FROM pragma_table_info(?)", {table}), 0) << table << " is not in the schema";
        cards[card(table, id, "error", row.dump(), OrderedJson{{"parents", parents}}.dump())] = {table, id};
    }
    for (const std::string language : {"ar", "en"}) {
        setUiLanguage(language);
        const auto shown = headings();
        for (const auto& [cardId, record] : cards) {
            const auto& [table, id] = record;
            SCOPED_TRACE(language + " " + table);
            ASSERT_TRUE(shown.count(cardId));
            const std::string& heading = shown.at(cardId);
            const std::string kind = heading.substr(0, heading.find(": "));
            EXPECT_NE(kind, table) << heading;
            EXPECT_EQ(kind.find('_'), std::string::npos) << heading;
            EXPECT_EQ(hasArabic(kind), language == "ar") << "the kind of record in the interface's language: " << heading;
            EXPECT_EQ(heading.find(std::to_string(id)), std::string::npos) << "named by its id: " << heading;
            EXPECT_GT(heading.size(), kind.size() + 2) << heading;
        }
    }
}

// Records the server still holds, edited there and deleted on the device: named from the server's row, a
// till's shift by its till and the moment it opened, a till sale by the sale it made.
TEST_F(CardHeadingsTest, ARecordTheServerHoldsIsNamedFromItsRow) {
    db->execute("INSERT INTO hr_employees (id, code, name) VALUES (105146, 'E-7', 'سالم الحربي')");
    db->execute("INSERT INTO pos_shifts (id, terminal, opened_at) VALUES (35145, 'POS-2', '2026-01-10T08:30:00')");
    db->execute("INSERT INTO pos_cart_commits (id, cart_token, invoice_id, created_at) VALUES (35150, 't', 35149, '2026-01-10T09:00:00')");
    const OrderedJson sale = {{"id", 35150}, {"cart_token", "t"}, {"invoice_id", 35149}};
    const OrderedJson parents = {{"parents", {{{"t", "invoices"}, {"row", {{"id", 35149}, {"doc_no", "0007-2"}}}}}}};
    const struct {
        std::int64_t card;
        const char* heading;
    } cases[] = {
        {card("hr_employees", 105146, "deleted_here", std::nullopt), "موظف: سالم الحربي (E-7)"},
        {card("pos_shifts", 35145, "deleted_here", std::nullopt), "وردية: POS-2 — 2026-01-10 08:30"},
        {card("pos_cart_commits", 35150, "error", sale.dump(), parents.dump()), "بيع من نقطة البيع: 0007-2"},
    };
    const auto shown = headings();
    for (const auto& c : cases) EXPECT_EQ(shown.at(c.card), c.heading);
    setUiLanguage("en");
    const auto english = headings();
    EXPECT_EQ(english.at(cases[0].card), "Employee: سالم الحربي (E-7)");
    EXPECT_EQ(english.at(cases[1].card), "Shift: POS-2 — 2026-01-10 08:30");
    EXPECT_EQ(english.at(cases[2].card), "Till sale: 0007-2");
}

}  // namespace
}  // namespace tesvar
