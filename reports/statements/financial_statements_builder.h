#pragma once
// The four final statements of a period in one run: the trading account, the profit and loss account, the
// figures of the income statement and the balance sheet at the end date, with the check that the journals
// balance and, when they do not, the journals that break it. Which accounts feed which lines follows from the
// chart (categories, natures, closing accounts) and the default-account settings; stock comes from the
// inventory accounts under perpetual inventory and from the valuation of the stock moves under periodic.
//
// It only reads, with a fixed number of queries whatever the size of the ledger; every sum over journal lines
// is made by SQLite, from the ledger totals per account and month where whole months allow. A failing query
// reaches the caller as it is, and nothing partial is returned.

#include <string>

#include "accounting/common/ledger_context.h"
#include "reports/statements/statement_model.h"

namespace tesvar {

class DataGateway;

struct FinalStatementsOptions {
    // Whole months of the period are summed from the ledger totals instead of from the lines.
    bool useLedgerTotals = true;
};

class FinancialStatementsBuilder {
public:
    FinancialStatementsBuilder(DataGateway* gateway, LedgerContext context, FinalStatementsOptions options = {});

    // `from` and `to` are "yyyy-MM-dd", both days included, `from` not after `to` (the caller checks).
    FinalStatements buildFinalStatements(const std::string& from, const std::string& to);

private:
    DataGateway* gateway_;
    LedgerContext context_;
    FinalStatementsOptions options_;
};

}  // namespace tesvar
