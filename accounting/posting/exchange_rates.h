#pragma once
// The rate of a currency on a date: base-currency units per unit of the currency.

#include <cstdint>
#include <optional>
#include <string>
#include <map>
#include <string_view>

#include "accounting/common/ledger_context.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// The first 10 characters of a date or date-time text; today for a text shorter than that.
std::string rateDateText(std::string_view value);

class ExchangeRateService {
public:
    explicit ExchangeRateService(DataGateway* gateway);
    // With the caller's context, for saving dated rates (permission and audit).
    ExchangeRateService(DataGateway* gateway, LedgerContext context);

    // 1.0 without a currency. Otherwise the latest dated rate on or before the date when it is above 0, else
    // the currency's own rate (1 when that is not above 0 or the currency is missing). Only the latest dated
    // row is tried.
    double exchangeRateOn(std::optional<std::int64_t> currencyId, std::string_view date);

    // Dated rates (defined in accounting/currencies/dated_rates.cpp).
    // Every currency, the base first, then by id.
    Rows listCurrenciesById();
    // 1.0 for the base, exchangeRateOn for every other currency.
    std::map<std::int64_t, double> ratesOnDate(std::string_view date);
    // The 40 latest entries with the currency's code and name and the user's full name as user_name.
    Rows recentRateChanges();
    // One rate per currency and day (a second entry replaces the first); a day of today or later also
    // becomes the current rate. Needs settings.edit; a rate not above 0 is refused.
    void saveRateOn(std::int64_t currencyId, std::string_view date, std::optional<std::int64_t> userId, double rate);

private:
    DataGateway* gateway_;
    LedgerContext context_;
};

}  // namespace tesvar
