#pragma once
// The company's tax rates (value-added, excise and other) and the tax rates screen as plain state.
//
// Writes need zatca.manage whoever calls. Marking a rate default clears the other defaults of its kind in the
// same transaction as the save, so a failed save never leaves a kind without its default. A rate is in use
// while any item's tax list names it as a whole element, blanks in the list ignored; such a rate is not
// deleted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/ledger/account_card_state.h"  // CardToast
#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

class DataGateway;
class SettingsStore;

struct TaxRate {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    double rate = 0;  // a percentage: 15 means 15 %
    std::string kind = "vat";
    std::optional<std::int64_t> accountId;
    bool isDefault = false;
    bool isActive = true;
    std::optional<std::string> notes;
};

TaxRate taxRateFromRow(const Row& row);
// code, name, rate, kind, account_id, is_default, is_active, notes; the flags as 1 and 0.
ValueMap taxRateToRow(const TaxRate& rate);

struct TaxKind {
    std::string kind;
    std::string title;
};
// vat, excise, other with their titles.
const std::vector<TaxKind>& taxKinds();
// The title of a kind; the kind itself when it is none of the three.
std::string taxKindTitle(std::string_view kind);

inline constexpr std::string_view kNoTaxRatesRight = "لا تملك صلاحية إدارة معدلات الضرائب";

// Which columns a save of an existing rate writes: every column, or only those the rate dialog edits
// (the account and the notes of the rate are then kept).
enum class TaxRateColumns { all, editor };

class TaxRateService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    TaxRateService(DataGateway* gateway, LedgerContext context = {});

    // The active default VAT rate, else the active VAT rate with the lowest id, else none.
    std::optional<TaxRate> defaultVatRate();
    // By kind, then by rate from highest to lowest.
    std::vector<TaxRate> listTaxRates(bool activeOnly = false);
    // Checks, then inserts (id none or 0) or updates; returns the id. Refusals are ValidationError.
    std::int64_t saveTaxRate(const TaxRate& rate, TaxRateColumns columns = TaxRateColumns::all);
    // None when deleted, else the refusal text.
    std::optional<std::string> deleteTaxRate(std::int64_t id);
    // How many items name the rate in their tax list.
    std::int64_t countItemsUsingTaxRate(std::int64_t id);

private:
    void requireRight() const;
    DataGateway* gateway_;
    LedgerContext context_;
};

// The rate dialog: filled from a rate, or for a new rate empty code and name, rate 0, kind excise, not
// default, active.
struct TaxRateEditorState {
    explicit TaxRateEditorState(std::optional<TaxRate> rate = std::nullopt);
    bool isNew() const { return !original.id || *original.id == 0; }
    std::string title() const { return isNew() ? "معدل ضريبة جديد" : "تعديل المعدل"; }
    // The record a save writes: the edited id, trimmed code and name, the rate read leniently.
    TaxRate build() const;

    TaxRate original;
    std::string code;
    std::string name;
    std::string rateText;
    std::string kind;
    bool isDefault = false;
    bool isActive = true;
};

class TaxRatesScreenState {
public:
    TaxRatesScreenState(SettingsStore& store, LedgerContext context);

    static constexpr std::string_view kEmptyText = "لا معدلات — أضف معدل القيمة المضافة أولاً";
    static constexpr std::string_view kNote = "يفعّل كل صنف ما ينطبق عليه من هذه المعدلات في بطاقته (حتى 3)";

    // Reads every rate, active or not; the loading flag goes off after the first load.
    void loadTaxRates();
    // Shows rates read by another state of the same store (the screen reads on a worker) as the loaded ones.
    void showTaxRates(std::vector<TaxRate> rates);
    bool loading() const { return loading_; }
    const std::vector<TaxRate>& rates() const { return rates_; }
    bool canEdit() const { return context_.allowed("zatca.manage"); }

    // The kind column: the translated title, with " · " and the translated "افتراضي" for a default rate.
    static std::string kindCell(const TaxRate& rate);
    static std::string stateCell(const TaxRate& rate) { return rate.isActive ? "مفعّل" : "موقوف"; }

    TaxRateEditorState editorFor(const std::optional<TaxRate>& rate) const { return TaxRateEditorState(rate); }
    // Saves the dialog's record; true on success (list reloaded, toast "حُفظ المعدل"), false with an error
    // toast.
    bool saveFromEditor(const TaxRateEditorState& editor);

    static std::string deleteQuestion(const TaxRate& rate) { return "حذف المعدل «" + rate.name + "»؟"; }
    // After the confirmation: deletes and reloads, or shows the refusal as an error toast. True when deleted.
    bool deleteRate(const TaxRate& rate);

    const std::optional<CardToast>& toast() const { return toast_; }

private:
    TaxRateService& service();
    SettingsStore& store_;
    LedgerContext context_;
    std::optional<TaxRateService> service_;
    std::shared_ptr<DataGateway> serviceGateway_;
    bool loading_ = true;
    std::vector<TaxRate> rates_;
    std::optional<CardToast> toast_;
};

}  // namespace tesvar
