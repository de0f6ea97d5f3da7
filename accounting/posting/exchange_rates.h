#pragma once
// The rate of a currency on a date: base-currency units per unit of the currency.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

class DataGateway;

// The first 10 characters of a date or date-time text; today for a text shorter than that.
std::string rateDateText(std::string_view value);

class ExchangeRateService {
public:
    explicit ExchangeRateService(DataGateway* gateway);

    // 1.0 without a currency. Otherwise the latest dated rate on or before the date when it is above 0, else
    // the currency's own rate (1 when that is not above 0 or the currency is missing). Only the latest dated
    // row is tried.
    double exchangeRateOn(std::optional<std::int64_t> currencyId, std::string_view date);

private:
    DataGateway* gateway_;
};

}  // namespace tesvar
