#pragma once
// The money of one shift or one day, read from its documents and journals: eight titled sections, the
// sales by item group and the headline figures. The drawer counts only what moved cash: receipt and
// payment vouchers by their lines on the cash accounts (coded 131…), and an expense only from journals that
// are not vouchers, so a payment voucher that debits an expense is never counted twice.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tesvar {

class DataGateway;

struct SummaryItem {
    std::string label;
    double value = 0;
    std::optional<std::int64_t> count;  // documents or vouchers behind the value
    bool negative = false;              // reduces the section; shown in red
};

struct SummarySection {
    std::string title;
    std::uint32_t colour = 0;  // ARGB
    std::vector<SummaryItem> items;
    std::optional<std::string> totalLabel;
    std::optional<double> total;
};

struct GroupSales {
    std::string name;
    double quantity = 0;
    double value = 0;
};

struct ShiftSummary {
    std::vector<SummarySection> sections;  // eight, in the report's order
    std::vector<GroupSales> groupSales;    // largest value first
    double netSales = 0;
    double netReceipts = 0;
    double netVouchers = 0;
    double totalExpenses = 0;
    double cashBalance = 0;
    double drawerMovement = 0;  // the cash balance: added to the opening cash for the expected cash
};

// The figures behind the sections, for tests and the bench.
struct ShiftFigures {
    double S = 0, R = 0, U = 0, CS = 0, CR = 0, CT = 0;
    std::int64_t nS = 0, nR = 0, nCS = 0, nCR = 0;
    double Pc = 0, Pk = 0, Pt = 0, Rc = 0, Rk = 0, Rt = 0;
    double VR = 0, VP = 0;
    std::int64_t nVR = 0, nVP = 0;
    double VRcash = 0, VPcash = 0;  // what the vouchers moved on the cash accounts
    double E1 = 0, E2 = 0;
    double PU = 0, PR = 0;
    std::int64_t nPU = 0, nPR = 0, nADJ = 0, nTR = 0;
};

// A shift id (it wins) or a date "yyyy-MM-dd".
struct SummaryScope {
    std::optional<std::int64_t> shiftId;
    std::string date;
};

ShiftFigures readShiftFigures(DataGateway& gateway, const SummaryScope& scope);
std::vector<GroupSales> readGroupSales(DataGateway& gateway, const SummaryScope& scope);
ShiftSummary buildShiftSummary(const ShiftFigures& f, std::vector<GroupSales> groups);
// readShiftFigures and readGroupSales put together. Database errors go to the caller.
ShiftSummary shiftSalesSummary(DataGateway& gateway, const SummaryScope& scope);

}  // namespace tesvar
