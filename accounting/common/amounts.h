#pragma once
// Money and cell conversions of the ledger. Amounts are doubles at the edges (rows, records) but every
// comparison that decides whether a journal balances, and every split, is done in halalas: integers, one
// hundredth of the currency unit.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "database/gateway/sql_value.h"
#include "core/format/money.h"         // Halalas, toHalalas: the one rounding rule of money
#include "core/format/numbers.h"       // roundTo, formatAmount and the loose cell readers
#include "core/format/text_helpers.h"  // joinSortedIds

namespace tesvar {

// Null stays none; anything else through toIntOrZero.
std::optional<std::int64_t> toOptionalId(const Value& value);

// A settings text read as an integer (surrounding blanks allowed); none when it is no integer.
std::optional<std::int64_t> parseInteger(std::string_view text);
// Surrounding ASCII white space removed.
std::string trimmed(std::string_view text);

// The one test of "balanced" for a ledger, a journal or a period: stored journals balance to the halala (the
// posting engine posts what rounding leaves), so a difference of debit less credit balances while it rounds
// to no halala (isZeroAmount: 0.004999 balances, 0.005 does not). The trial balance's badge, the maintenance
// check, the statements and the closing and opening journals all decide with it; a query decides with
// `sqlRoundedAmount(difference) <> 0` for "unbalanced".
bool isBalancedDifference(double difference);

// A VAT rate, in percent, at or below this is no rate: a voucher with it carries no VAT line (a rate, not
// money, so it keeps its own margin).
inline constexpr double kNoVatRateAtOrBelow = 0.0001;

// The cash discount a receipt or payment voucher posts: the discount rounded to the halala (0.005 posts 0.01),
// 0 when that is not a halala or more.
double postedCashDiscount(double discount);
// The same test on a difference in millionths of the currency unit (below 5,000).
bool isBalancedMicroDifference(std::int64_t differenceMicro);

}  // namespace tesvar
