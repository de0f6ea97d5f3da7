// Every list and search of the program, run on a company whose tables hold some thousands of rows, reads what
// its page needs: no statement walks a table of the company inside a correlated subquery (once for every row
// around it) or as the inner loop of a join, and none has SQLite build an index for it on every run. A list
// added to the table below that does fails here, however quick it is on the rows of a test. The same holds
// for a file whose statistics were gathered in its first days, as an older file's upgrade did.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/shell/global_search.h"
#include "company/linking/sync_conflicts.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/reference_indexes.h"
#include "database/schema/row_dependencies.h"
#include "database/schema/schema.h"
#include "database/testing/plan_recording_gateway.h"
#include "dataserver/server_common.h"
#include "health/insurance/claim_records.h"
#include "health/testing/health_fixture.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/reservations/reservation_service.h"
#include "hr/repository/hr_repository.h"
#include "inventory/catalogue/item_service.h"
#include "property/leases/lease_service.h"
#include "reports/closing/year_close.h"
#include "reports/tests/closing_ledger.h"
#include "trade/doclist/documents_list.h"
#include "trade/partners/partner_service.h"

namespace tesvar {
namespace {

constexpr int kRows = 2000;

// The tables a company fills with its setup, not with its days: a walk of one of them stays as short as the
// setup is, however long the company runs.
const std::set<std::string>& boundedTables() {
    static const std::set<std::string> tables = {
        "app_meta", "settings", "branches", "warehouses", "users", "roles", "role_permissions", "user_roles",
        "currencies", "units", "tax_rates", "cost_centers", "payers", "_server_meta", "_id_blocks",
    };
    return tables;
}

bool isPlainName(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Rows in every table of the file that is not a text index's own: each column a value of its kind (a key
// among the first few rows of the tables it names, a date in 2025, a text of its row), so that the lists'
// joins and their statements for each listed row find something. A table whose rules refuse such rows is left
// as it is.
void fillEveryTable(DataGateway& db, int rows) {
    std::vector<std::string> tables;
    for (const Row& r : db.query("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                 "AND sql NOT LIKE 'CREATE VIRTUAL TABLE%' ORDER BY name"))
        tables.push_back(r.text("name"));
    std::set<std::string> shadow;
    for (const Row& r : db.query("SELECT name FROM sqlite_schema WHERE sql LIKE 'CREATE VIRTUAL TABLE%'"))
        for (const char* suffix : {"_data", "_idx", "_content", "_docsize", "_config"}) shadow.insert(r.text("name") + suffix);
    db.transaction([&] {
        for (const std::string& table : tables) {
            if (shadow.count(table) || !isPlainName(table)) continue;
            const int count = boundedTables().count(table) ? 5 : rows;
            std::vector<std::string> columns;
            std::vector<std::string> kinds;
            for (const Row& c : db.query("SELECT name, type, pk FROM pragma_table_info(?)", {table})) {
                if (c.integer("pk") == 1 && c.text("type") == "INTEGER") continue;
                columns.push_back(c.text("name"));
                kinds.push_back(c.text("type"));
            }
            if (columns.empty()) continue;
            std::string names, marks;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                names += (i ? ", \"" : "\"") + columns[i] + "\"";
                marks += i ? ", ?" : "?";
            }
            const std::string sql = "INSERT OR IGNORE INTO \"" + table + "\" (" + names + ") VALUES (" + marks + ")";
            for (int n = 0; n < count; ++n) {
                Args args;
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    const std::string& column = columns[i];
                    const std::string& kind = kinds[i];
                    const bool dated = column.find("date") != std::string::npos || column.ends_with("_at") ||
                                       column == "arrival" || column == "departure" || column.ends_with("_from") ||
                                       column.ends_with("_to");
                    if (dated) {
                        char day[16];
                        std::snprintf(day, sizeof day, "2025-%02d-%02d", 1 + n % 12, 1 + n % 28);
                        args.emplace_back(std::string(day));
                    } else if (kind.find("INT") != std::string::npos) {
                        args.emplace_back(std::int64_t{1 + n % 20});
                    } else if (kind.find("REAL") != std::string::npos) {
                        args.emplace_back(static_cast<double>(n % 97));
                    } else {
                        args.emplace_back("ن" + std::to_string(n));
                    }
                }
                try {
                    db.execute(sql, args);
                } catch (const std::exception&) {
                    break;
                }
            }
        }
    });
}

// Every list and search the screens read, by name, each run once through the gateway.
struct ListCase {
    const char* name;
    std::function<void(testing::HealthCompany&, const std::shared_ptr<DataGateway>&)> run;
};

template <class Context>
Context contextOn(testing::HealthCompany& company, const std::shared_ptr<DataGateway>& gateway) {
    Context c;
    static_cast<ServiceContext&>(c) = static_cast<const ServiceContext&>(company.context());
    c.gateway = gateway;
    return c;
}

const std::vector<ListCase>& listCases() {
    static const std::vector<ListCase> cases = {
        {"documents",
         [](testing::HealthCompany&, const std::shared_ptr<DataGateway>& g) {
             for (const char* kind : {"sale", "purchase", "sale_return", "quote", "transfer"})
                 for (const char* search : {"", "12", "ن12", "ن1234", "INV"})
                     for (const char* filter : {"all", "credit", "unpaid"}) {
                         loadDocumentListPage(*g, {}, kind, "2025-01-01", "2025-12-31", search, filter, 100, 0);
                         loadDocumentListSummary(*g, {}, kind, "2025-01-01", "2025-12-31", search, filter);
                         // As the list's reload asks them: the waiting documents compared once for both.
                         const std::optional<DocumentSearchWaiting> waiting = readDocumentSearchWaiting(*g, search);
                         const DocumentSearchWaiting* read = waiting ? &*waiting : nullptr;
                         loadDocumentListSummary(*g, {}, kind, "2025-01-01", "2025-12-31", search, filter, read);
                         loadDocumentListPage(*g, {}, kind, "2025-01-01", "2025-12-31", search, filter, 100, 0, read);
                     }
         }},
        {"partners",
         [](testing::HealthCompany& c, const std::shared_ptr<DataGateway>& g) {
             PartnerService partners(g.get(), contextOn<LedgerContext>(c, g));
             for (const char* kind : {"customer", "vendor"})
                 for (const char* text : {"", "ن1", "ن12", "ن1234"}) {
                     partners.searchPartners(kind, text, 9, 100);
                     partners.countPartners(kind, 9, text);
                 }
         }},
        {"items",
         [](testing::HealthCompany& c, const std::shared_ptr<DataGateway>& g) {
             ItemService items(g.get(), InventoryContext{contextOn<LedgerContext>(c, g), {}});
             for (const char* text : {"", "ن1", "ن12", "ن1234"}) {
                 items.searchItems({.text = text, .limit = 100});
                 items.searchItems({.text = text, .posOrder = true, .limit = 100});
             }
         }},
        {"claims",
         [](testing::HealthCompany& c, const std::shared_ptr<DataGateway>& g) {
             ClaimStore claims(contextOn<HealthContext>(c, g));
             claims.listClaims();
             for (const char* status : {"draft", "partial", "submitted"}) claims.listClaims(std::string(status));
             claims.listClaims(std::string("submitted"), 4);
             claims.openClaimsOfPayer(4);
             claims.claimRow(5);
         }},
        {"payer ageing",
         [](testing::HealthCompany& c, const std::shared_ptr<DataGateway>& g) {
             ClaimStore(contextOn<HealthContext>(c, g)).payerAgingBalances();
         }},
        {"stays",
         [](testing::HealthCompany& c, const std::shared_ptr<DataGateway>& g) {
             FrontDeskService desk(contextOn<HotelContext>(c, g));
             desk.listArrivalsDue();
             desk.listInHouse();
             desk.listDeparturesDue();
             desk.listUpcoming();
             for (const char* text : {"ن1", "ن1234"}) desk.reservations().searchReservations(text);
         }},
        {"leases",
         [](testing::HealthCompany& c, const std::shared_ptr<DataGateway>& g) {
             LeaseService leases(contextOn<PropertyContext>(c, g));
             for (const char* text : {"", "ن12"}) {
                 leases.listLeases(text);
                 leases.listLeases(text, std::string("active"));
             }
             leases.listExpiringLeases("2025-01-01", "2025-12-31");
         }},
        {"employees",
         [](testing::HealthCompany& c, const std::shared_ptr<DataGateway>& g) {
             HrRepository employees(contextOn<HrContext>(c, g));
             for (const char* status : {"", "active"})
                 for (const char* text : {"", "ن12"}) employees.searchEmployees(status, text);
         }},
        {"conflicts",
         [](testing::HealthCompany&, const std::shared_ptr<DataGateway>& g) {
             SyncConflictsState conflicts([g] { return g; }, [] { return static_cast<const SignedInUser*>(nullptr); });
             conflicts.loadOpenConflicts();
         }},
        {"the top bar",
         [](testing::HealthCompany&, const std::shared_ptr<DataGateway>& g) {
             for (const char* text : {"ن1", "ن12", "ن1234", "12"})
                 GlobalSearchService(*g, {"sale", "purchase", "quote"}, std::nullopt, {}).runGlobalSearch(text);
         }},
    };
    return cases;
}

// The walks of each list's statements, each under its list's name.
std::vector<std::string> listWalks(testing::HealthCompany& company) {
    std::vector<std::string> out;
    for (const ListCase& c : listCases()) {
        const auto recorder = std::make_shared<testing::PlanRecordingGateway>(company.db());
        try {
            c.run(company, recorder);
        } catch (const std::exception& e) {
            out.push_back(std::string(c.name) + ": " + e.what());
            continue;
        }
        EXPECT_GT(recorder->repeatedStatements(1), 0u) << c.name << " went through the recorder";
        for (const std::string& walk : recorder->nestedTableWalks(company.db(), boundedTables()))
            out.push_back(std::string(c.name) + ": " + walk);
    }
    return out;
}

class ListPlans : public ::testing::Test {
protected:
    testing::HealthCompany company;
    void SetUp() override {
        company.setNow("2025-07-31 09:00:00");
        dataserver::ensureServerTables(company.db());
    }
};

// The check itself: a count read for each claim from a table without an index on the column, and a join on
// such a column, are found.
TEST_F(ListPlans, TheCheckFindsAWalkForEachRowAndAJoinWithoutAnIndex) {
    fillEveryTable(company.db(), 20);
    testing::PlanRecordingGateway recorder(company.db());
    recorder.query("SELECT c.id, (SELECT COUNT(*) FROM claim_attachments a WHERE a.title = c.claim_no) AS n FROM claims c");
    recorder.query("SELECT c.id, a.title FROM claims c JOIN claim_attachments a ON a.title = c.claim_no");
    recorder.query("SELECT c.id, y.name FROM claims c JOIN payers y ON y.name = c.claim_no");
    const std::vector<std::string> walks = recorder.nestedTableWalks(company.db(), boundedTables());
    ASSERT_EQ(walks.size(), 2u) << ::testing::PrintToString(walks);
    EXPECT_NE(walks[0].find("SCAN a"), std::string::npos) << walks[0];
    EXPECT_NE(walks[1].find("AUTOMATIC"), std::string::npos) << walks[1];
}

TEST_F(ListPlans, NoListOrSearchWalksATableOfTheCompanyForEachRow) {
    fillEveryTable(company.db(), kRows);
    const std::vector<std::string> walks = listWalks(company);
    EXPECT_TRUE(walks.empty()) << ::testing::PrintToString(walks);
}

// A file whose statistics were gathered on its few first rows, opened as the program opens an older file:
// the lists, the ledger totals' fill and the year close keep the plans of a file of any size.
TEST_F(ListPlans, AnOlderFilesFirstDaysStatisticsLeaveEveryPlanAsItIs) {
    testing::insertFirstRunChart(company.db());
    fillEveryTable(company.db(), 1);
    company.db().execute("ANALYZE");
    company.db().execute("UPDATE app_meta SET v = ? WHERE k = 'schema_version'", {std::to_string(kNoStoredStatisticsStep - 1)});
    ensureSchema(company.db());
    fillEveryTable(company.db(), kRows);
    std::vector<std::string> walks = listWalks(company);

    const auto recorder = std::make_shared<testing::PlanRecordingGateway>(company.db());
    rebuildLedgerTotals(*recorder);
    try {
        // The rows of the fill close no year; the close's reads have run by the time it says so.
        LedgerMaintenanceService(recorder.get(), contextOn<LedgerContext>(company, recorder))
            .closeFiscalYear("2025-01-01", "2025-12-31", 1);
    } catch (const std::exception&) {
    }
    const std::vector<std::string> ran = recorder->statements();
    EXPECT_TRUE(std::any_of(ran.begin(), ran.end(), [](const std::string& sql) {
        return sql.find("JOIN journal_lines l ON l.account_id = a.id JOIN journals j") != std::string::npos;
    })) << "the close read the period's movement";
    for (const std::string& walk : recorder->nestedTableWalks(company.db(), boundedTables())) walks.push_back("ledger: " + walk);
    EXPECT_TRUE(walks.empty()) << ::testing::PrintToString(walks);
}

// The merge of a device's work looks, for each document the device deleted, for the rows that still hang on
// it here, one statement per column that may hold its id: each of them is a search of an index, so a deleted
// purchase costs what its own rows cost, however many documents the company holds.
TEST_F(ListPlans, EveryColumnThatHoldsADocumentsIdIsSearchedByAnIndex) {
    fillEveryTable(company.db(), 20);
    std::vector<std::string> walks;
    std::set<std::string> parents;
    for (const RowDependency& d : rowDependencies()) {
        const std::string child(d.child), column(d.column);
        parents.insert(std::string(d.parent));
        if (!schema::documentTables().count(d.parent)) continue;
        if (company.db().query("SELECT 1 FROM pragma_table_info(?) WHERE name = ?", {child, column}).empty()) continue;
        for (const Row& r : company.db().query("EXPLAIN QUERY PLAN SELECT * FROM \"" + child + "\" WHERE \"" + column + "\" = ?",
                                               {std::int64_t{1}})) {
            const std::string detail = r.text("detail");
            if (detail.starts_with("SCAN ") || detail.find("AUTOMATIC") != std::string::npos)
                walks.push_back(child + "." + column + " — " + detail);
        }
    }
    std::string listed;
    for (const std::string& w : walks) listed += w + "\n";
    EXPECT_TRUE(walks.empty()) << walks.size() << " columns walk their table:\n" << listed;
    for (const std::string& table : schema::documentTables()) EXPECT_TRUE(parents.count(table)) << table << " is a parent";
}

}  // namespace
}  // namespace tesvar
