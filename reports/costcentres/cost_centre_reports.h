#pragma once
// What was booked on cost centres in a period. An amount reaches a centre through a journal line that carries
// it, or through a document's distribution over centres; a journal whose document is distributed counts only
// through the distribution (also an invoice's own posting journal), so nothing is counted twice, and a
// distribution counts only while its document exists. A user bound to a branch sees his branch; a user with
// allowed cost centres sees only those, "كل المراكز" included. The lists stop at 2000 lines (the moves at
// 500), but their totals always cover every line, and the state says when a list was cut.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "accounting/costcenters/cost_center.h"
#include "database/gateway/sql_value.h"
#include "printing/report/report_frame.h"

namespace tesvar {

class DataGateway;

inline constexpr int kCostCentreLinesLimit = 2000;
inline constexpr int kCostCentreMovesLimit = 500;

struct CostCentreSummaryRow {
    std::int64_t id = 0;
    std::string code, name;
    double budget = 0, debit = 0, credit = 0, allocated = 0;
    std::int64_t allocDocs = 0;
    double net = 0;
};

struct CostCentreMove {
    std::string src, docType;
    std::int64_t docId = 0;
    std::string docNo, docDate, note;
    double amount = 0;
};

struct CostCentreMoves {
    std::vector<CostCentreMove> rows;  // the first 500
    std::int64_t count = 0;            // all of them
    double total = 0;
};

struct CostCentreLine {
    std::string docDate, docNo, sourceType, ccCode, ccName, accCode, accName, note, pay;
    double debit = 0, credit = 0;
};

struct CostCentreLines {
    std::vector<CostCentreLine> rows;  // the first 2000
    std::int64_t count = 0;            // all of them
    double debit = 0, credit = 0;      // over all of them
};

std::vector<CostCentreSummaryRow> queryCostCentreSummary(DataGateway& gateway, const DataScopes& scopes,
                                                         const std::string& from, const std::string& to);
CostCentreMoves queryCostCentreMoves(DataGateway& gateway, const DataScopes& scopes, std::int64_t centreId,
                                     const std::string& from, const std::string& to);
// A chosen centre brings all its sub-centres at any depth; none means every centre the user may see.
CostCentreLines queryCostCentreLines(DataGateway& gateway, const DataScopes& scopes, std::optional<std::int64_t> centreId,
                                     const std::string& from, const std::string& to);

// "يُعرض أول 2000 سطر" when the list holds fewer lines than the period has, else none.
std::optional<std::string> cutListNotice(std::size_t shown, std::int64_t count, int limit);

class CostCentreSummaryState {
public:
    CostCentreSummaryState(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {}
    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }
    void setPeriod(std::string from, std::string to) {
        from_ = std::move(from);
        to_ = std::move(to);
    }
    bool loading() const { return loading_; }
    void beginLoad() { loading_ = true; }
    void setRows(std::vector<CostCentreSummaryRow> rows);
    void setLoadError(std::string text);
    const std::optional<std::string>& error() const { return error_; }
    bool onlyWithMovement() const { return onlyWithMovement_; }
    void setOnlyWithMovement(bool on) { onlyWithMovement_ = on; }

    // All rows, or with the filter on those whose net is a halala or more either way.
    std::vector<CostCentreSummaryRow> visibleRows() const;
    bool canPrint() const { return !visibleRows().empty(); }
    // The sums over the visible rows: debit, credit, allocated, net, budget.
    struct Totals {
        double debit = 0, credit = 0, allocated = 0, net = 0, budget = 0;
    };
    Totals totals() const;
    static const std::vector<std::string>& tableColumns();
    // The eight cells: code, name, debit, credit, allocated, net, budget and remaining (empty without a budget).
    static std::vector<std::string> tableCells(const CostCentreSummaryRow& row);
    std::vector<std::string> totalsCells() const;
    PrintableReport printout() const;

private:
    std::string from_, to_;
    bool loading_ = true;
    bool onlyWithMovement_ = false;
    std::optional<std::string> error_;
    std::vector<CostCentreSummaryRow> rows_;
};

class CostCentreDetailState {
public:
    CostCentreDetailState(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {}
    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }
    void setPeriod(std::string from, std::string to) {
        from_ = std::move(from);
        to_ = std::move(to);
    }
    void setCentres(std::vector<CostCenter> centres) { centres_ = std::move(centres); }
    const std::vector<CostCenter>& centres() const { return centres_; }
    std::optional<std::int64_t> chosen() const { return chosen_; }
    void choose(std::optional<std::int64_t> id) { chosen_ = id; }
    bool loading() const { return loading_; }
    void beginLoad() { loading_ = true; }
    void setLines(CostCentreLines lines);
    void setLoadError(std::string text);
    const std::optional<std::string>& error() const { return error_; }
    const CostCentreLines& lines() const { return lines_; }
    bool canPrint() const { return !lines_.rows.empty(); }
    std::optional<std::string> notice() const { return cutListNotice(lines_.rows.size(), lines_.count, kCostCentreLinesLimit); }
    static const std::vector<std::string>& tableColumns();
    PrintableReport printout() const;

private:
    std::string from_, to_;
    std::vector<CostCenter> centres_;
    std::optional<std::int64_t> chosen_;
    bool loading_ = true;
    std::optional<std::string> error_;
    CostCentreLines lines_;
};

}  // namespace tesvar
