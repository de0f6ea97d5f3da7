#pragma once
// The final statements drawn as element trees: one block per statement (its title in the statement's
// colour, its table, its notes box), in the screen's style or the print style (black texts, dark grey grid,
// no tint behind the notes; the red of an unbalanced balance sheet stays), and the printed page that holds
// the allowed statements one under the other under the report frame's header and above its signatures.

#include <string>
#include <vector>

#include "printing/layout/elements.h"
#include "printing/report/report_frame.h"
#include "reports/ledger/final_accounts_state.h"

namespace tesvar {

QColor statementAccent(FinalStatementKind kind);
// The parts of one statement, top to bottom: its title, one element per table row, its notes box.
std::vector<Element> statementSectionParts(const FinalStatements& result, FinalStatementKind kind, bool printStyle,
                                          const ReportFrameContext& context, double width);
Element buildStatementSection(const FinalStatements& result, FinalStatementKind kind, bool printStyle,
                              const ReportFrameContext& context, double width);
// 620 wide with margins of 22, never a receipt roll; empty rows when nothing was loaded. `currency` is the
// company.currency setting ("" when missing).
ReportPageLayout finalStatementsPageLayout(const FinalAccountsState& state, const std::string& currency);

}  // namespace tesvar
