#pragma once
// The records the final statements are made of, and the rounding that turns amounts accumulated in
// millionths ("micro") into the cents (halalas) a statement shows. Each list of lines is rounded as a whole by
// the largest remainder, so its lines add up exactly to its rounded total and the balance sheet's two sides
// agree to the cent; a line whose cents are fixed in advance keeps them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

using Micro = std::int64_t;
using Cents = std::int64_t;

// One statement row while amounts accumulate.
struct WorkingRow {
    std::string label;
    Micro amountMicro = 0;
    std::optional<std::string> key;  // the line key or side marker the line keeps
    std::string sortCode;            // an account code, or "~…" to sort after the codes
    std::optional<Cents> fixedCents; // shown exactly, whatever amountMicro holds
};

struct StatementLine {
    std::string label;
    Cents amountCents = 0;
    std::optional<std::string> key;
    bool operator==(const StatementLine&) const = default;
};

struct TwoSidedStatement {
    std::vector<StatementLine> debitLines;
    std::vector<StatementLine> creditLines;
    Cents debitTotal() const;
    Cents creditTotal() const;
    // creditTotal less debitTotal: a negative result is a loss.
    Cents result() const { return creditTotal() - debitTotal(); }
};

struct StatementSection {
    std::string label;
    std::vector<StatementLine> lines;  // never empty
    Cents total() const;
};

struct FinalStatements {
    std::string from, to;
    TwoSidedStatement trading;
    TwoSidedStatement profitLoss;
    std::vector<StatementLine> expenseLines;
    std::vector<StatementLine> revenueLines;
    Cents netSalesCents = 0;
    std::vector<StatementSection> assetSections;
    std::vector<StatementSection> liabilitySections;
    Cents journalDifferenceCents = 0;
    std::vector<std::string> unbalancedJournals;
    // The journals dated after `to` that the statements leave out: their count and the last one's date.
    std::int64_t laterJournals = 0;
    std::string lastLaterJournalDay;

    Cents assetsTotal() const;
    Cents liabilitiesTotal() const;
    Cents expensesTotal() const;
    Cents otherRevenuesTotal() const;
    Cents grossResult() const { return trading.result(); }
    Cents netResult() const { return profitLoss.result(); }
    // Net sales less cost of sales equals the gross result.
    Cents costOfSales() const { return netSalesCents + trading.debitTotal() - trading.creditTotal(); }
};

// A cell read leniently (commas allowed) times one million, rounded half away from zero.
Micro toMicro(const Value& cell);
Micro toMicro(double amount);
// Micro to cents, half away from zero.
Cents microToCents(Micro micro);
// One cent amount per input, in order, adding up to the target: each floor, then the cents left over by the
// largest remainder (equal remainders in list order), taken back from the smallest remainders first.
std::vector<Cents> apportionCents(const std::vector<Micro>& amounts, Cents target);
// Fixed rows keep their cents; the others share the target less those.
std::vector<Cents> roundRowsToTotal(const std::vector<WorkingRow>& rows, Cents target);
// One line per row in order, rows of 0 cents left out unless keepZero.
std::vector<StatementLine> toStatementLines(const std::vector<WorkingRow>& rows, Cents target, bool keepZero = false);

}  // namespace tesvar
