// The dated-rate operations of ExchangeRateService: listing, the rates of a day, recent entries, saving.
#include "accounting/common/amounts.h"
#include "accounting/currencies/currencies.h"
#include "accounting/posting/exchange_rates.h"
#include "database/gateway/data_gateway.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"

namespace tesvar {

// The context matters here only to saveRateOn(), for the right and the audit entry; the reading
// methods check no right.
ExchangeRateService::ExchangeRateService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

Rows ExchangeRateService::listCurrenciesById() {
    return gateway_->query("SELECT * FROM currencies ORDER BY is_base DESC, id");
}

std::map<std::int64_t, double> ExchangeRateService::ratesOnDate(std::string_view date) {
    std::map<std::int64_t, double> rates;
    for (const auto& row : listCurrenciesById()) {
        auto id = row.integer("id");
        // The base currency is 1 by definition and is not looked up; each other currency costs one
        // lookup for the date.
        rates[id] = row.integer("is_base") == 1 ? 1.0 : exchangeRateOn(id, date);
    }
    return rates;
}

// The left joins keep an entry whose currency or user row is gone. The order is by the day a rate
// applies to, not by when it was entered.
Rows ExchangeRateService::recentRateChanges() {
    return gateway_->query(
        "SELECT r.*, c.code AS code, c.name AS name, COALESCE(u.full_name, '') AS user_name FROM currency_rates r "
        "LEFT JOIN currencies c ON c.id = r.currency_id LEFT JOIN users u ON u.id = r.user_id "
        "ORDER BY r.on_date DESC, r.currency_id LIMIT 40");
}

void ExchangeRateService::saveRateOn(std::int64_t currencyId, std::string_view date, std::optional<std::int64_t> userId,
                                     double rate) {
    // Every later foreign document and voucher posts with these rates: only holders of the currencies
    // right may change them.
    if (!context_.allowed("settings.edit")) throw ValidationError(std::string(kNoCurrenciesEditRight));
    if (!(rate > 0)) throw ValidationError(std::string(kRateMustBePositive));
    auto day = rateDateText(date);
    gateway_->transaction([&] {
        // There is one row per currency and day: saving the same day again replaces its rate, user
        // and time. The conflict clause needs a unique key on (currency_id, on_date).
        gateway_->execute(
            "INSERT INTO currency_rates (currency_id, on_date, rate, note, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(currency_id, on_date) DO UPDATE SET rate = excluded.rate, note = excluded.note, "
            "user_id = excluded.user_id, created_at = excluded.created_at",
            {currencyId, day, rate, Value(), userId, nowIsoText()});
        // A rate for today or later also becomes the current one in currencies; an earlier day
        // changes only its dated row. The comparison is between texts, so both must have the same
        // year-first form. One transaction keeps the two tables in step.
        if (day >= todayIsoDate()) gateway_->execute("UPDATE currencies SET rate = ? WHERE id = ?", {rate, currencyId});
    });
    // Placed after the transaction, so a write that throws leaves no audit entry.
    context_.writeAudit("rate", "currencies", currencyId, day + " = " + formatPrice(rate));
}

}  // namespace tesvar
