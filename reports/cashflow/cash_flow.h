#pragma once
// The cash flow of a period: what came into and went out of the cash boxes and banks (the account "13" and
// every account coded 131… or 132…), per account and journal source, and in total. The opening journal keeps
// its own row, "قيد افتتاحي", so the carried balance is never mistaken for the year's takings. A user limited to
// some cash boxes sees only those (the groups 131 and 132 themselves always); a user bound to a branch sees his
// branch's lines. Id lists reach SQL as integers only; dates are bound.

#include <optional>
#include <string>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "database/gateway/sql_value.h"
#include "printing/report/report_frame.h"

namespace tesvar {

class DataGateway;

struct CashMovementRow {
    std::string code, name, sourceType;
    double inflow = 0, outflow = 0, net = 0;
};

struct CashTotals {
    double inflow = 0, outflow = 0, net = 0;
};

// The caption of a journal source in the report ("مبيعات", "قيد افتتاحي", …), else journalSourceTitle.
std::string cashFlowSourceTitle(const std::string& sourceType);
// "" for a user without a cash-box list; else " AND (a.id NOT IN (<every cash box and bank below 131 and
// 132>) OR a.id IN (<allowed ids>))".
std::string allowedCashBoxesClause(const DataScopes& scopes);

std::vector<CashMovementRow> queryCashMovements(DataGateway& gateway, const DataScopes& scopes, const std::string& from,
                                                const std::string& to);
CashTotals queryCashTotals(DataGateway& gateway, const DataScopes& scopes, const std::string& from, const std::string& to);

// The state of the cash flow screen: the period, the rows and totals of the last load, loading and its error.
class CashFlowState {
public:
    CashFlowState(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {}
    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }
    void setPeriod(std::string from, std::string to) {
        from_ = std::move(from);
        to_ = std::move(to);
    }
    bool loading() const { return loading_; }
    void beginLoad() { loading_ = true; }
    void setLoaded(std::vector<CashMovementRow> rows, CashTotals totals);
    void setLoadError(std::string text);
    const std::optional<std::string>& error() const { return error_; }
    const std::vector<CashMovementRow>& rows() const { return rows_; }
    const std::optional<CashTotals>& totals() const { return totals_; }
    bool canPrint() const { return !rows_.empty(); }

    // The five cells of a row: account, source caption, inflow and outflow ("—" for zero), net.
    static std::vector<std::string> tableCells(const CashMovementRow& row);
    static const std::vector<std::string>& tableColumns();
    PrintableReport printout() const;

private:
    std::string from_, to_;
    bool loading_ = true;
    std::optional<std::string> error_;
    std::vector<CashMovementRow> rows_;
    std::optional<CashTotals> totals_;
};

}  // namespace tesvar
