#pragma once
// Revaluation of foreign-currency balances: per account and currency, what the foreign amount is worth at
// the currency's current rate against the base amount booked, posted as one journal whose counter line
// goes to the exchange differences account (acc.fx_diff, default "510").
//
// The journal's lines on the revalued accounts carry their currency (with the current rate) and count in
// the booked base amount of later runs but add nothing to the foreign amount, so a second run at
// unchanged rates finds no difference. The journal is automatic (edited by no editor); a wrong one is
// undone by reverseRevaluation, which posts its mirror image.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"

namespace tesvar {

class DataGateway;

struct RevaluationLine {
    std::int64_t accountId = 0;
    std::optional<std::int64_t> currencyId;
    double rate = 1;
    double debit = 0;
    double credit = 0;
    std::string description;
};

struct RevaluationOutcome {
    std::optional<std::int64_t> journalId;  // none: nothing to post
    std::string docNo;
    double sum = 0;          // gains minus losses
    int revaluedLines = 0;   // without the balancing line
    std::vector<RevaluationLine> lines;
    // The toast of the run.
    std::string message() const;
};

inline constexpr std::string_view kNoFxDifferences = "لا توجد فروقات — الأرصدة مقيّمة بالسعر الحالي";
inline constexpr std::string_view kFxRevaluationSource = "fx_revaluation";

class RevaluationService {
public:
    RevaluationService(DataGateway* gateway, LedgerContext context = {});
    // The lines a run would post now (balancing line last), without writing.
    std::vector<RevaluationLine> revaluationLines();
    // Posts the run in one transaction; on failure nothing is written and the number is given back.
    // Needs journals.edit; refuses when today is in the locked period.
    RevaluationOutcome revalueForeignBalances(std::optional<std::int64_t> userId);
    // Posts the mirror image of a revaluation journal (once); gives the new journal's id.
    std::int64_t reverseRevaluation(std::int64_t journalId, std::optional<std::int64_t> userId);

private:
    std::int64_t writeJournal(const std::vector<RevaluationLine>& lines, const std::string& description,
                              std::int64_t sourceId, std::optional<std::int64_t> userId, std::string& docNo);
    void requireWrite() const;
    DataGateway* gateway_;
    LedgerContext context_;
};

}  // namespace tesvar
