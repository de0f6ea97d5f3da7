/*
 * Holds the texts and flags behind the screen of current rates and the dialog of rates for one
 * date. Both load rows from the database into text editors keyed by currency id, and on saving
 * pass the texts that read as positive numbers to a service. Errors derived from std::exception
 * that a service throws while saving, adding or revaluing end up in toast_, with a false or empty
 * result.
 */
#include "accounting/currencies/currencies_state.h"

#include "accounting/common/amounts.h"
#include "accounting/currencies/currencies.h"
#include "accounting/posting/exchange_rates.h"
#include "database/gateway/data_gateway.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/text_helpers.h"

namespace tesvar {

CurrenciesScreenState::CurrenciesScreenState(DataGateway* gateway, LedgerContext context,
                                             std::optional<std::int64_t> userId)
    : gateway_(gateway), context_(std::move(context)), userId_(userId) {}

bool CurrenciesScreenState::isBase(const Row& currency) { return currency.integer("is_base") == 1; }

void CurrenciesScreenState::loadCurrencyRates() {
    auto rows = listCurrencies(requireGateway(gateway_));
    rateTexts.clear();
    for (const auto& r : rows) rateTexts[r.integer("id")] = plainDecimalText(r.number("rate"));
    // The same texts serve as the baseline for hasUnsavedRates(), so it reports no change right
    // after a load. Texts typed but not saved are replaced.
    loadedRates_ = rateTexts;
    currencies_ = std::move(rows);
    loading_ = false;
}

bool CurrenciesScreenState::hasUnsavedRates() const {
    if (!canEdit()) return false;
    for (const auto& [id, typed] : rateTexts) {
        const auto loaded = loadedRates_.find(id);
        if (loaded == loadedRates_.end()) return true;
        if (typed == loaded->second) continue;
        const auto a = parseGroupedNumber(typed), b = parseGroupedNumber(loaded->second);
        // Reached only when the texts differ. "3.750" over "3.75" is equal as a number and passes;
        // a cleared or unreadable text counts as a change, although saving would skip it.
        if (!a || !b || *a != *b) return true;
    }
    // The loop finds ids that were not loaded; the sizes differ when a loaded id is missing from
    // rateTexts.
    return rateTexts.size() != loadedRates_.size();
}

bool CurrenciesScreenState::saveCurrencyRates() {
    toast_.reset();
    try {
        // The base currency's field is not editable: whatever it holds, its rate stays 1.
        auto texts = rateTexts;
        // Erases from a copy, so the base currency's text stays in the screen's own map.
        for (const auto& r : currencies_)
            if (isBase(r)) texts.erase(r.integer("id"));
        CurrencyService(gateway_, context_).saveCurrencyRates(texts);
    } catch (const std::exception& e) {
        toast_ = CardToast{e.what(), true};
        return false;
    }
    toast_ = CardToast{"حُفظت أسعار الصرف", false};
    // Reading back from the database returns skipped texts to their stored rates: a field that was
    // cleared shows its old rate again. The toast survives, as the load doesn't touch it.
    loadCurrencyRates();
    return true;
}

bool CurrenciesScreenState::addCurrency() {
    toast_.reset();
    try {
        // An empty code returns false without a toast. On this and on an error the typed fields
        // are kept; they go back to their starting values only after the currency is added.
        if (!CurrencyService(gateway_, context_).addCurrency(newCode, newName, newRate, newFraction)) return false;
    } catch (const std::exception& e) {
        toast_ = CardToast{e.what(), true};
        return false;
    }
    newCode.clear();
    newName.clear();
    newRate = "1";
    newFraction = "جزء";
    loadCurrencyRates();
    return true;
}

std::string CurrenciesScreenState::revaluationQuestion() {
    return "ستُعاد تقييم أرصدة المستندات بالعملات الأجنبية على أسعار الصرف الحالية، ويُسجَّل الفرق في حساب فروقات أسعار "
           "الصرف بقيد واحد.\nهل تريد المتابعة؟";
}

std::optional<RevaluationOutcome> CurrenciesScreenState::revalueForeignBalances() {
    toast_.reset();
    // A call made while a run is in progress returns nothing and starts no second journal.
    if (revaluing_) return std::nullopt;
    revaluing_ = true;
    std::optional<RevaluationOutcome> outcome;
    try {
        outcome = RevaluationService(gateway_, context_).revalueForeignBalances(userId_);
        toast_ = CardToast{outcome->message(), false};
    } catch (const std::exception& e) {
        toast_ = CardToast{e.what(), true};
    }
    revaluing_ = false;
    return outcome;
}

ExchangeRateDialogState::ExchangeRateDialogState(DataGateway* gateway, LedgerContext context,
                                                 std::optional<std::int64_t> userId, std::function<void()> afterSave)
    : gateway_(gateway), context_(std::move(context)), userId_(userId), afterSave_(std::move(afterSave)),
      dateText(todayIsoDate()) {}

// The rates belong to dateText as it stands at this call. Changing dateText alone leaves rateTexts
// as they were, so a new date needs another load.
void ExchangeRateDialogState::loadExchangeRateDialog() {
    ExchangeRateService rates(gateway_, context_);
    auto currencies = rates.listCurrenciesById();
    auto onDate = rates.ratesOnDate(dateText);
    auto recent = rates.recentRateChanges();
    for (const auto& r : currencies) {
        if (r.integer("is_base") == 1) continue;
        auto id = r.integer("id");
        auto it = onDate.find(id);
        // ratesOnDate() lists the currencies again by itself; 1.0 covers an id missing from that
        // second listing.
        rateTexts[id] = formatPrice(it == onDate.end() ? 1.0 : it->second);
    }
    currencies_ = std::move(currencies);
    recent_ = std::move(recent);
    loading_ = false;
}

std::optional<std::string> ExchangeRateDialogState::baseLine() const {
    for (const auto& r : currencies_)
        if (r.integer("is_base") == 1) return "العملة الأساس: " + r.text("name") + " (" + r.text("code") + ")";
    return std::nullopt;
}

std::string ExchangeRateDialogState::emptyText() const {
    return rateTexts.empty() ? "لا توجد عملة ثانية — أضفها من إعدادات الشركة ← العملات" : "";
}

bool ExchangeRateDialogState::canSave() const { return !loading_ && !rateTexts.empty() && !readOnly(); }

bool ExchangeRateDialogState::saveRatesOnDate() {
    toast_.reset();
    if (readOnly()) {
        toast_ = CardToast{std::string(kNoCurrenciesEditRight), true};
        return false;
    }
    // Makes canSave() false while the rates are being written; both the error path and the normal
    // end set it back.
    loading_ = true;
    int counted = 0;
    try {
        ExchangeRateService rates(gateway_, context_);
        for (const auto& r : currencies_) {
            if (r.integer("is_base") == 1) continue;
            auto id = r.integer("id");
            auto rate = parseGroupedNumber(rateTexts[id]);
            // An empty, unreadable or non-positive text is skipped without an error. If that goes
            // for every currency, counted stays 0 and the toast says so, yet the dialog still
            // closes.
            if (!rate || !(*rate > 0)) continue;
            rates.saveRateOn(id, dateText, userId_, *rate);
            ++counted;
        }
        // Runs once, after the last rate is written, so what it reloads includes them all. It is
        // inside the try: its error also reaches the toast and keeps the dialog open.
        if (afterSave_) afterSave_();
    } catch (const std::exception& e) {
        toast_ = CardToast{e.what(), true};
        loading_ = false;
        return false;
    }
    loading_ = false;
    toast_ = CardToast{counted > 0 ? "حُفظ سعر الصرف ليوم " + isolateLeftToRight(dateText) : std::string("لم يتغيّر شيء"), false};
    return true;
}

}  // namespace tesvar
