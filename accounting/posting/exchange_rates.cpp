/*
 * Looks up a currency's rate in at most two reads, dated rates first and then the currency's own
 * row; every path returns a number above zero, so callers can multiply or divide by it.
 */
#include "accounting/posting/exchange_rates.h"

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "accounting/common/ledger_context.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

std::string rateDateText(std::string_view value) {
    // An empty date thus means today, and "2024-05-01 14:30" becomes "2024-05-01", keeping the
    // time out of the on_date comparison.
    if (value.size() < 10) return todayIsoDate();
    return std::string(value.substr(0, 10));
}

ExchangeRateService::ExchangeRateService(DataGateway* gateway) : gateway_(&requireGateway(gateway)) {}

double ExchangeRateService::exchangeRateOn(std::optional<std::int64_t> currencyId, std::string_view date) {
    // An id of zero or below counts as no currency and costs no query.
    if (!currencyId || *currencyId <= 0) return 1.0;
    auto dated = gateway_->query(
        "SELECT rate FROM currency_rates WHERE currency_id = ? AND on_date <= ? ORDER BY on_date DESC LIMIT 1",
        {*currencyId, rateDateText(date)});
    if (!dated.empty()) {
        double r = dated.front().number("rate");
        // A latest rate of 0 falls through to the currency's own, even if an older dated row holds
        // 3.75.
        if (r > 0) return r;
    }
    auto own = gateway_->query("SELECT rate FROM currencies WHERE id = ?", {*currencyId});
    if (own.empty()) return 1.0;
    double r = own.front().number("rate");
    return r > 0 ? r : 1.0;
}

}  // namespace tesvar
