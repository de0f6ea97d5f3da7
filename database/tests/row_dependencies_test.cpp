// The list of the rows that hang on another row is the schema's own: every column of a new company (every
// module's tables) named as one that holds another row's id is either a dependency or marked as pointing at
// no row, with the reason; nothing in the lists names a column the schema lacks. A column added later fails
// here until it is placed in one of them.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/row_dependencies.h"
#include "database/schema/schema.h"

namespace tesvar {
namespace {

// Builds the full schema once per test and records its columns, so the tests can hold the
// hand-kept lists against what the database really has.
class RowDependenciesTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.open();
        db.execute("PRAGMA synchronous = OFF");
        ensureSchema(db);
        // Leaves out SQLite's own tables. pk is a column's place in the primary key, so key is
        // true for the first key column, also where the key has several.
        for (const Row& t : db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"))
            for (const Row& c : db.query("SELECT name, type, pk FROM pragma_table_info(?)", {t.text("name")}))
                columns[{t.text("name"), c.text("name")}] = {c.text("type"), c.integer("pk") == 1};
    }
    void TearDown() override { db.close(); }

    struct Column {
        std::string type;
        bool key = false;
    };
    testing::TempFolder folder;
    LocalDatabase db{folder.file("company.db")};
    // Keyed by table and column name; filled in SetUp and only read afterwards.
    std::map<std::pair<std::string, std::string>, Column> columns;
};

// Checks in three passes whose order matters: the dependencies are collected first, then the
// marked columns are tested against them, and last each schema column is looked up in both sets.
TEST_F(RowDependenciesTest, EveryColumnThatHoldsAnotherRowsIdIsListed) {
    std::set<std::pair<std::string, std::string>> dependencies, marked;
    for (const RowDependency& d : rowDependencies()) {
        // insert reports false for a pair already present. The parent is not part of the pair, so
        // a column can be listed with one parent only.
        EXPECT_TRUE(dependencies.insert({std::string(d.child), std::string(d.column)}).second) << "twice: " << d.child << "." << d.column;
        EXPECT_TRUE(columns.count({std::string(d.child), std::string(d.column)})) << "no such column: " << d.child << "." << d.column;
        // The parent table must exist, have a column id, and have it first in its primary key; a
        // missing table or column fails at the find.
        const auto parentId = columns.find({std::string(d.parent), "id"});
        EXPECT_TRUE(parentId != columns.end() && parentId->second.key) << d.child << "." << d.column << " → " << d.parent
                                                                        << ": the parent is not keyed by id";
    }
    for (const NoRowReference& n : noRowReferences()) {
        const std::pair<std::string, std::string> key{std::string(n.table), std::string(n.column)};
        EXPECT_TRUE(marked.insert(key).second) << "twice: " << n.table << "." << n.column;
        EXPECT_TRUE(columns.count(key)) << "no such column: " << n.table << "." << n.column;
        EXPECT_FALSE(dependencies.count(key)) << "both a dependency and no reference: " << n.table << "." << n.column;
        EXPECT_FALSE(n.why.empty()) << n.table << "." << n.column;
    }
    // Gathers the unplaced columns in one string, so a single failure names all of them.
    // namedAsRowReference decides by the name and the type whether a column counts.
    std::string missing;
    for (const auto& [key, column] : columns)
        if (namedAsRowReference(key.second, column.type) && !dependencies.count(key) && !marked.count(key))
            missing += "\n  " + key.first + "." + key.second + " " + column.type;
    EXPECT_EQ(missing, "") << "columns that hold another row's id but are in neither list (add the dependency, or mark "
                              "the column as no row reference and say why):";
}

TEST_F(RowDependenciesTest, TheRowsTheProgramReliesOnAreDependencies) {
    // The links a sale, a payment, a payroll run and a purchase of an item stand on.
    const std::set<std::tuple<std::string, std::string, std::string>> relied = {
        {"invoices", "partner_id", "partners"},          {"journal_lines", "account_id", "accounts"},
        {"invoice_collections", "invoice_id", "invoices"}, {"invoice_collections", "journal_id", "journals"},
        {"hr_run_emps", "employee_id", "hr_employees"},   {"hr_run_lines", "employee_id", "hr_employees"},
        {"invoice_lines", "item_id", "items"},            {"stock", "item_id", "items"},
        {"stock_moves", "item_id", "items"},              {"cost_layers", "item_id", "items"},
    };
    // The parent is part of the tuple, so a relied-on column that is listed under another parent
    // fails as well.
    std::set<std::tuple<std::string, std::string, std::string>> listed;
    for (const RowDependency& d : rowDependencies()) listed.insert({std::string(d.child), std::string(d.column), std::string(d.parent)});
    for (const auto& r : relied) EXPECT_TRUE(listed.count(r)) << std::get<0>(r) << "." << std::get<1>(r) << " → " << std::get<2>(r);
}

// A new company must start without dangling rows, otherwise the later findings could come from the
// schema's own rows.
TEST_F(RowDependenciesTest, ARowWhoseParentIsGoneIsFoundOverTheWholeList) {
    EXPECT_EQ(danglingRows(db), "");
    const struct {
        const char* row;
        const char* found;
    } cases[] = {
        {"INSERT INTO invoice_collections (journal_id, invoice_id, amount) VALUES (0, 13, 50)", "invoice_collections.invoice_id → invoices: 1"},
        {"INSERT INTO hr_run_emps (run_id, employee_id) VALUES (0, 7)", "hr_run_emps.employee_id → hr_employees: 1"},
        {"INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id) VALUES ('purchase', 0, '2026-12-01', 832, 0)",
         "stock_moves.item_id → items: 1"},
    };
    // The rows of earlier cases stay, so the report grows and each case searches it for its own
    // line instead of comparing the whole. Invoice 13, for example, was never created: the insert
    // still goes through, and the report must then count 1 row under
    // invoice_collections.invoice_id.
    for (const auto& c : cases) {
        db.execute(c.row);
        EXPECT_NE(danglingRows(db).find(c.found), std::string::npos) << c.row << "\n" << danglingRows(db);
    }
}

}  // namespace
}  // namespace tesvar
