#pragma once
// The agency's reports: the sheet of one departure's sold pilgrims, the profit of every departure, the
// figures of every agent, and the Nusuk upload sheet. Every sum is taken per departure or agent in its own
// subquery, so a booking of three pilgrims and two cost rows is counted once. The files are workbooks of
// text cells only: a name typed as "=HYPERLINK(…)" stays that text.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/files/xlsx_writer.h"
#include "database/gateway/sql_value.h"
#include "reports/engine/report_definition.h"
#include "umrah/common/umrah_context.h"

namespace tesvar {

// The work list's six lists by name: departures, visas, passports, unpaid, quotes, requests.
using UmrahWorkList = std::map<std::string, Rows, std::less<>>;
// The list names in the order the screen shows them, with their card and section titles and how their rows
// are drawn.
struct UmrahWorkListSection {
    const char* name;
    const char* card;
    const char* section;
    // The kit icon each row leads with.
    const char* icon;
    // The column whose status code a row's trailing chip is coloured by; none when the trailing text is an
    // amount.
    const char* chipStatusColumn;
    // A row opens its booking in the booking detail.
    bool opensBooking;
    // The card adds the sum still owed after the count.
    bool cardShowsAmount;
    // A row is marked by its priority rather than in the desk's accent.
    bool marksPriority;
};
const std::vector<UmrahWorkListSection>& umrahWorkListSections();

struct UmrahTable {
    std::string title;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

class UmrahReportService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit UmrahReportService(UmrahContext context);

    // The booking pilgrims of the departure's confirmed and completed bookings, by booking then line.
    Rows loadDepartureSheetRows(std::int64_t departureId);
    // Every departure with pilgrims, revenue, commission, due and costs of its sold bookings; newest first.
    Rows loadTripProfitReport();
    // Every agent with its sold bookings' counts, sales and commission; by sales, largest first.
    Rows loadAgentsReport();
    // The header row "Full Name" … "Visa No", then one row per sold booking pilgrim.
    std::vector<std::vector<std::string>> buildNusukSheet(std::int64_t departureId);
    // What needs attention today: departures leaving within 14 days, visas not issued, passports not valid
    // 180 days after the return, money still owed, quotes lapsing within 2 days, open service requests.
    UmrahWorkList loadUmrahWorkList();
    // Open, assigned and in-progress requests with pilgrim_name, pilgrim_mobile, departure_code and
    // staff_name; by priority, newest first; at most 500.
    Rows listOpenUmrahRequests();

private:
    UmrahContext context_;
    DataGateway& db_;
};

// The three reports as definitions of the report engine, without dates; each loader reads with the
// service's queries and gives the rows as display texts. The departure sheet offers the departures as its
// choice; a chosen one is read, else the departure it was made for (none: no rows). Rights are the caller's:
// the trip profit and the agents are for holders of umrah.costs.
ReportDefinitionPtr umrahDepartureSheetReport(std::optional<std::int64_t> departureId);
// The departure sheet's choice: every departure but the cancelled ones, newest first, captioned
// "<code> — <package> — <departure date>" as the departure picker shows them.
std::vector<ReportChoiceOption> umrahDepartureChoices(DataGateway& gateway);
ReportDefinitionPtr umrahTripProfitReport();
ReportDefinitionPtr umrahAgentsReport();
// The table of a definition's rows as the screen shows and saves it: the title and the headers translated,
// the rows as the engine displays them.
UmrahTable umrahTableOf(const ReportDefinition& definition, const ReportRows& rows);
// The definition's rows read on the gateway, as its table.
UmrahTable loadUmrahTable(const ReportDefinition& definition, DataGateway& gateway);

// The three tables of rows the service read (titles "كشف الرحلة", "ربح الرحلات", "كشف الوكلاء").
UmrahTable departureSheetTable(const Rows& rows);
UmrahTable tripProfitTable(const Rows& rows);
UmrahTable agentsTable(const Rows& rows);
// The Nusuk sheet as a table titled "Nusuk" (its first row the headers).
UmrahTable nusukTable(const std::vector<std::vector<std::string>>& sheet);
// The departure's Nusuk sheet as it is in the file now, as that table.
UmrahTable readNusukTable(const UmrahContext& context, std::int64_t departureId);
// One sheet named after the title, headers in bold, every cell a text cell.
ExcelWorkbook umrahTableWorkbook(const UmrahTable& table);
// "<title>-<today>.xlsx".
std::string umrahExportFileName(const UmrahTable& table, const std::string& today);
// The sum of total − paid over the unpaid list.
double unpaidAmount(const Rows& unpaid);
// The entry texts of a work-list row of that list: title, line under it, trailing text.
struct UmrahWorkEntry {
    std::string title, subtitle, trailing;
};
UmrahWorkEntry umrahWorkEntry(std::string_view list, const Row& row);

}  // namespace tesvar
