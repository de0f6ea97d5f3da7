#pragma once
// Money and cell conversions of the ledger. Amounts are doubles at the edges (rows, records) but every
// comparison that decides whether a journal balances, and every split, is done in halalas: integers, one
// hundredth of the currency unit.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "database/gateway/sql_value.h"

namespace tesvar {

// A whole number of halalas.
using Halalas = std::int64_t;

// The amount in halalas, rounded half away from zero (0.005 → 1, -0.005 → -1). Rounding goes through the
// shortest decimal text of the double, so 1.005 (stored as 1.00499999…) still rounds up as people expect.
Halalas toHalalas(double amount);
double fromHalalas(Halalas halalas);

// The number rounded to that many decimal places, half away from zero, read through its decimal text.
double roundTo(double value, int places = 4);

// "#,##0.00": grouped thousands, two decimals, a leading "-" for negative amounts.
std::string formatAmount(double amount);
std::string formatHalalas(Halalas halalas);

// Cell readers: null gives 0 / false; a number as it is (an integer from a real is truncated); a text is
// parsed (commas are removed before a number is read), 0 when it is no number.
std::int64_t toIntOrZero(const Value& value);
double toDoubleOrZero(const Value& value);
// A text is true when, lower-cased, it is "1" or "true"; a number when it is not 0.
bool toBoolOrFalse(const Value& value);
// Null stays none; anything else through toIntOrZero.
std::optional<std::int64_t> toOptionalId(const Value& value);

// The ids ascending, joined by "," without spaces; empty text for none or an empty set.
std::string joinSortedIds(const std::optional<std::set<std::int64_t>>& ids);

// A settings text read as an integer (surrounding blanks allowed); none when it is no integer.
std::optional<std::int64_t> parseInteger(std::string_view text);
// Surrounding ASCII white space removed.
std::string trimmed(std::string_view text);

}  // namespace tesvar
