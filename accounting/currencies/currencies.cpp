/*
 * Reads and writes the currencies table and holds one display currency shared by the whole
 * process. A refresh loads that currency from the settings and puts it in a slot guarded by a
 * mutex; readers take a shared pointer to an immutable copy, so they need no lock afterwards. The
 * service part checks the right to edit first, then turns typed rate texts into updates or a new
 * row.
 */
#include "accounting/currencies/currencies.h"

#include <mutex>

#include "accounting/common/amounts.h"
#include "accounting/posting/exchange_rates.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"

namespace tesvar {

Rows listCurrencies(DataGateway& gateway) {
    return gateway.query("SELECT * FROM currencies ORDER BY is_base DESC, code");
}

std::optional<DisplayCurrency> loadDisplayCurrency(DataGateway& gateway, const LedgerSettings& settings,
                                                   std::string_view date) {
    auto it = settings.find("currency.display_id");
    // A missing setting and a text that is no integer both become 0, which the next test treats as
    // no display currency.
    std::int64_t id = it == settings.end() ? 0 : parseInteger(it->second).value_or(0);
    if (id <= 0) return std::nullopt;
    auto rows = gateway.query("SELECT * FROM currencies WHERE id = ?", {id});
    if (rows.empty() || rows.front().integer("is_base") == 1) return std::nullopt;
    // Any text todayIsoDate() builds for the view lives only until this statement ends, so the
    // view must not be stored for later use.
    double rate = ExchangeRateService(&gateway).exchangeRateOn(id, date.empty() ? std::string_view(todayIsoDate()) : date);
    // Written as a negation so that NaN is refused too; rate <= 0 would let it through.
    if (!(rate > 0)) return std::nullopt;
    const auto& row = rows.front();
    DisplayCurrency c;
    c.id = id;
    c.code = row.text("code");
    c.symbol = row["symbol"].isNull() ? c.code : row.text("symbol");
    c.rate = rate;
    return c;
}

namespace {
std::mutex displayMutex;
std::shared_ptr<const DisplayCurrency> displaySlot;  // guarded by displayMutex
}  // namespace

void setCurrentDisplayCurrency(std::optional<DisplayCurrency> currency) {
    // The copy is made before locking, so the lock covers little more than a pointer assignment.
    // Readers holding the former pointer keep their value unchanged. No currency stores a null
    // pointer.
    auto next = currency ? std::make_shared<const DisplayCurrency>(*currency) : nullptr;
    std::lock_guard lock(displayMutex);
    displaySlot = std::move(next);
}

std::shared_ptr<const DisplayCurrency> currentDisplayCurrency() {
    std::lock_guard lock(displayMutex);
    return displaySlot;
}

void refreshDisplayCurrency(DataGateway& gateway, const LedgerSettings& settings) noexcept {
    try {
        // The load finishes before the slot is touched, so an exception keeps the former currency,
        // while a load that finds none clears it.
        setCurrentDisplayCurrency(loadDisplayCurrency(gateway, settings));
    } catch (...) {
    }
}

std::optional<double> parseGroupedNumber(std::string_view text) {
    std::string t;
    // Commas are dropped wherever they stand, without checking the grouping: "1,234.5" and
    // "12,34.5" both read as 1234.5. A text of commas alone gives none.
    for (char c : trimmed(text))
        if (c != ',') t += c;
    if (t.empty()) return std::nullopt;
    return parseAmountText(t);
}

std::string plainDecimalText(double value) { return Value(value).toText(); }

CurrencyService::CurrencyService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

int CurrencyService::saveCurrencyRates(const std::map<std::int64_t, std::string>& rateTexts) {
    if (!context_.allowed("settings.edit")) throw ValidationError(std::string(kNoCurrenciesEditRight));
    std::vector<SqlStatement> statements;
    for (const auto& [id, text] : rateTexts) {
        auto rate = parseGroupedNumber(text);
        // Nothing here looks at is_base, so callers must leave the base currency out of the map.
        // The result counts the statements built: the texts "3.75", "" and "-1" give 1.
        if (rate && *rate > 0) statements.push_back({"UPDATE currencies SET rate = ? WHERE id = ?", {*rate, id}});
    }
    if (!statements.empty()) gateway_->batch(statements);
    return static_cast<int>(statements.size());
}

std::optional<std::int64_t> CurrencyService::addCurrency(const std::string& code, const std::string& name,
                                                         const std::string& rateText, const std::string& fractionName) {
    if (!context_.allowed("settings.edit")) throw ValidationError(std::string(kNoCurrenciesEditRight));
    auto c = trimmed(code);
    // Tested before the rate, so an empty code gives none even when the rate would be refused.
    if (c.empty()) return std::nullopt;
    double rate = toDoubleOrZero(rateText);
    if (!(rate > 0)) throw ValidationError(std::string(kRateMustBePositive));
    auto st = buildInsertStatement("currencies", {{"code", c},
                                                  {"name", trimmed(name)},
                                                  {"symbol", c},
                                                  {"rate", rate},
                                                  {"is_base", 0},
                                                  {"frac_name", trimmed(fractionName)},
                                                  {"frac_ratio", 100}});
    return gateway_->execute(st.sql, st.args);
}

}  // namespace tesvar
