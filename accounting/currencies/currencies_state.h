#pragma once
// The currencies screen (current rates, new currency, revaluation) and the dated exchange-rate dialog, as
// plain state.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/currencies/revaluation.h"
#include "accounting/ledger/account_card_state.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kCurrencyRule =
    "سعر الصرف = كم وحدة من العملة الأساسية تساوي وحدة واحدة من هذه العملة. القيود تُسجَّل دائماً بالعملة الأساسية.";

class CurrenciesScreenState {
public:
    // The reload after settings change (display currency), given by the caller; may be empty.
    CurrenciesScreenState(DataGateway* gateway, LedgerContext context, std::optional<std::int64_t> userId = std::nullopt);

    bool canEdit() const { return context_.allowed("settings.edit"); }
    void loadCurrencyRates();
    bool loading() const { return loading_; }
    const Rows& currencies() const { return currencies_; }
    // Rate editors keyed by currency id (the base included; its field is disabled).
    std::map<std::int64_t, std::string> rateTexts;
    static bool isBase(const Row& currency);

    bool saveCurrencyRates();
    // Whether a rate typed differs from the one loaded or last saved: by its number, so «3.750» or «3.75 »
    // over 3.75 is no change.
    bool hasUnsavedRates() const;
    // The "عملة جديدة" dialog's fields.
    std::string newCode, newName, newRate = "1", newFraction = "جزء";
    bool addCurrency();

    // Revaluation: the confirmation texts, then the run.
    static std::string revaluationQuestion();
    bool revaluing() const { return revaluing_; }
    std::optional<RevaluationOutcome> revalueForeignBalances();

    const std::optional<CardToast>& toast() const { return toast_; }

private:
    std::map<std::int64_t, std::string> loadedRates_;
    DataGateway* gateway_;
    LedgerContext context_;
    std::optional<std::int64_t> userId_;
    bool loading_ = true;
    bool revaluing_ = false;
    Rows currencies_;
    std::optional<CardToast> toast_;
};

class ExchangeRateDialogState {
public:
    // afterSave reloads the settings (and with them the display currency); may be empty.
    ExchangeRateDialogState(DataGateway* gateway, LedgerContext context, std::optional<std::int64_t> userId,
                            std::function<void()> afterSave = {});

    // Without settings.edit the dialog is read-only: fields disabled, "حفظ السعر" disabled.
    bool readOnly() const { return !context_.allowed("settings.edit"); }
    std::string dateText;
    void loadExchangeRateDialog();
    bool loading() const { return loading_; }
    const Rows& currencies() const { return currencies_; }
    const Rows& recentChanges() const { return recent_; }
    std::map<std::int64_t, std::string> rateTexts;  // the non-base currencies
    std::optional<std::string> baseLine() const;   // "العملة الأساس: name (code)"
    std::string emptyText() const;                 // the note when no second currency exists
    std::string recentEmptyText() const { return recent_.empty() ? "لا سجلّ بعد" : ""; }
    bool canSave() const;
    // True when the dialog closes.
    bool saveRatesOnDate();
    const std::optional<CardToast>& toast() const { return toast_; }

private:
    DataGateway* gateway_;
    LedgerContext context_;
    std::optional<std::int64_t> userId_;
    std::function<void()> afterSave_;
    bool loading_ = true;
    Rows currencies_;
    Rows recent_;
    std::optional<CardToast> toast_;
};

}  // namespace tesvar
