#pragma once
// Currencies: the base currency (exactly one row with is_base = 1 and rate 1), the current rates, new
// currencies, and the optional display currency in which screens and reports also show amounts.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "accounting/common/ledger_context.h"
#include "accounting/reports/ledger_rows.h"  // DisplayCurrency
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// The base first, then by code.
Rows listCurrencies(DataGateway& gateway);

// The currency named by currency.display_id at its rate on the date (today when empty); none when the
// setting names nothing, the base currency or a missing row, or the rate is not above 0.
std::optional<DisplayCurrency> loadDisplayCurrency(DataGateway& gateway, const LedgerSettings& settings,
                                                   std::string_view date = {});
// Replaces the process-wide display currency with today's; a failure keeps the previous one.
void refreshDisplayCurrency(DataGateway& gateway, const LedgerSettings& settings) noexcept;
// The current display currency (an immutable snapshot; none when there is none).
std::shared_ptr<const DisplayCurrency> currentDisplayCurrency();
void setCurrentDisplayCurrency(std::optional<DisplayCurrency> currency);

inline constexpr std::string_view kRateMustBePositive = "سعر الصرف يجب أن يكون أكبر من صفر";
inline constexpr std::string_view kNoCurrenciesEditRight = "لا تملك صلاحية تعديل العملات وأسعار الصرف";

// The writes of the currencies screen. Both need settings.edit (ValidationError otherwise).
class CurrencyService {
public:
    CurrencyService(DataGateway* gateway, LedgerContext context = {});
    // Each currency whose text (commas removed) reads as a number above 0 gets that rate; the others keep
    // theirs. One batch. Gives how many rows were updated.
    int saveCurrencyRates(const std::map<std::int64_t, std::string>& rateTexts);
    // None when the trimmed code is empty (nothing added); refuses a rate not above 0 with
    // "سعر الصرف يجب أن يكون أكبر من صفر"; otherwise the new id.
    std::optional<std::int64_t> addCurrency(const std::string& code, const std::string& name, const std::string& rateText,
                                            const std::string& fractionName);

private:
    DataGateway* gateway_;
    LedgerContext context_;
};

// A number typed with thousands separators: commas removed, then read whole; none for anything else.
std::optional<double> parseTypedRate(std::string_view text);
// A rate as plain decimal text without grouping; a whole number keeps one decimal place (1.0, 3.75).
std::string plainDecimalText(double value);

}  // namespace tesvar
