/*
 * Turns tax rate rows into records and back, and guards what is written to the tax_rates table.
 * The service checks the right and the input before it opens a transaction, so a refused save
 * leaves the table untouched. The screen state sits on top: the dialog's text becomes a record
 * through build(), goes through the service, and the list is then read again. The service is made
 * on first use and again whenever the store hands out a different gateway.
 */
#include "accounting/admin/tax_rates.h"

#include <cmath>

#include "access/settings/settings_store.h"
#include "accounting/common/amounts.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"

namespace tesvar {

namespace {

// An item uses a rate when the rate's id is a whole element of its comma-separated tax list. Blanks are
// dropped first: lists written by hand or by an import ("3, 5") name rate 5 as surely as "3,5" does.
constexpr const char* kCountUsingSql =
    "SELECT COUNT(*) FROM items WHERE instr(',' || REPLACE(COALESCE(tax_ids, ''), ' ', '') || ',', "
    "',' || ? || ',') > 0";


}  // namespace

TaxRate taxRateFromRow(const Row& row) {
    TaxRate r;
    r.id = row.integer("id");
    r.code = row.text("code");
    r.name = row.text("name");
    r.rate = row.number("rate");
    // A null kind reads as vat here, but the SQL filter in defaultVatRate compares the stored
    // column, so such a row is not found there.
    r.kind = row["kind"].isNull() ? std::string("vat") : row.text("kind");
    r.accountId = toOptionalId(row["account_id"]);
    r.isDefault = toBoolOrFalse(row["is_default"]);
    r.isActive = toBoolOrFalse(row["is_active"]);
    if (!row["notes"].isNull()) r.notes = row.text("notes");
    return r;
}

// The id is left out because one map serves both insert and update; the update names the row in
// its WHERE clause instead.
ValueMap taxRateToRow(const TaxRate& r) {
    return {{"code", r.code},
            {"name", r.name},
            {"rate", r.rate},
            {"kind", r.kind},
            {"account_id", Value(r.accountId)},
            {"is_default", std::int64_t{r.isDefault ? 1 : 0}},
            {"is_active", std::int64_t{r.isActive ? 1 : 0}},
            {"notes", Value(r.notes)}};
}

const std::vector<TaxKind>& taxKinds() {
    static const std::vector<TaxKind> kinds{{"vat", "قيمة مضافة"}, {"excise", "انتقائية"}, {"other", "أخرى"}};
    return kinds;
}

std::string taxKindTitle(std::string_view kind) {
    for (const auto& k : taxKinds()) {
        if (k.kind == kind) return k.title;
    }
    return std::string(kind);
}

// ---- TaxRateService ----

TaxRateService::TaxRateService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

void TaxRateService::requireRight() const {
    if (!context_.allowed("zatca.manage")) throw ValidationError(std::string(kNoTaxRatesRight));
}

std::optional<TaxRate> TaxRateService::defaultVatRate() {
    // is_default DESC puts 1 before 0, so a marked rate wins and the lowest id breaks ties. An
    // inactive default is filtered out first: with rate 1 active and unmarked and rate 2 marked
    // but inactive, rate 1 is returned.
    const Rows rows = gateway_->query(
        "SELECT * FROM tax_rates WHERE kind = 'vat' AND is_active = 1 ORDER BY is_default DESC, id LIMIT 1");
    if (rows.empty()) return std::nullopt;
    return taxRateFromRow(rows.front());
}

std::vector<TaxRate> TaxRateService::listTaxRates(bool activeOnly) {
    std::string sql = "SELECT * FROM tax_rates";
    if (activeOnly) sql += " WHERE is_active = 1";
    sql += " ORDER BY kind, rate DESC";
    std::vector<TaxRate> out;
    for (const Row& row : gateway_->query(sql)) out.push_back(taxRateFromRow(row));
    return out;
}

std::int64_t TaxRateService::saveTaxRate(const TaxRate& input, TaxRateColumns columns) {
    requireRight();
    TaxRate rate = input;
    rate.code = trimmed(rate.code);
    rate.name = trimmed(rate.name);
    if (rate.code.empty()) throw ValidationError("رمز المعدل مطلوب");
    if (rate.name.empty()) throw ValidationError("اسم المعدل مطلوب");
    // The finite check is needed because NaN answers false to both comparisons and would pass the
    // range. Both ends are accepted, 0 and 1000.
    if (!std::isfinite(rate.rate) || rate.rate < 0 || rate.rate > 1000) throw ValidationError("نسبة غير معقولة");

    const bool existing = rate.id && *rate.id != 0;
    ValueMap values = taxRateToRow(rate);
    if (existing && columns == TaxRateColumns::editor) {
        // The dialog's record carries no account or notes, so leaving these columns in would
        // overwrite the stored values with nulls.
        std::erase_if(values, [](const auto& column) { return column.first == "account_id" || column.first == "notes"; });
    }
    // Clearing the kind's other defaults and writing the rate are one unit: a failing write keeps the old
    // default.
    return gateway_->transaction([&]() -> std::int64_t {
        // This must run before the write: it clears the edited row too when it already has this
        // kind, and the write below then sets its flag again.
        if (rate.isDefault) gateway_->execute("UPDATE tax_rates SET is_default = 0 WHERE kind = ?", {rate.kind});
        if (existing) {
            const SqlStatement update = buildUpdateStatement("tax_rates", values, "id = ?", {*rate.id});
            gateway_->execute(update.sql, update.args);
            return *rate.id;
        }
        const SqlStatement insert = buildInsertStatement("tax_rates", values);
        return gateway_->execute(insert.sql, insert.args);
    });
}

std::int64_t TaxRateService::countItemsUsingTaxRate(std::int64_t id) {
    // With the list "3, 15" the searched text is ",3,15,". Id 15 is looked for as ",15," and
    // counts; id 5 is looked for as ",5," and does not.
    return queryInt(*gateway_, kCountUsingSql, {std::to_string(id)});
}

std::optional<std::string> TaxRateService::deleteTaxRate(std::int64_t id) {
    requireRight();
    // The use count and the delete run together, so an item saved in between cannot be left naming a
    // deleted rate.
    return gateway_->transaction([&]() -> std::optional<std::string> {
        const std::int64_t used = countItemsUsingTaxRate(id);
        if (used > 0) return "المعدل مستعمل على " + std::to_string(used) + " صنفاً — عطّله بدل حذفه";
        gateway_->execute("DELETE FROM tax_rates WHERE id = ?", {id});
        return std::nullopt;
    });
}

// ---- editor ----

TaxRateEditorState::TaxRateEditorState(std::optional<TaxRate> rate) {
    if (rate) {
        original = *rate;
    } else {
        original.kind = "excise";
        original.isDefault = false;
        original.isActive = true;
    }
    code = original.code;
    name = original.name;
    rateText = formatCompactNumber(original.rate);
    kind = original.kind;
    isDefault = original.isDefault;
    isActive = original.isActive;
}

TaxRate TaxRateEditorState::build() const {
    TaxRate r;
    // An id of 0 becomes none, so both forms of a new rate reach the service alike.
    r.id = isNew() ? std::nullopt : original.id;
    r.code = trimmed(code);
    r.name = trimmed(name);
    r.rate = toDoubleOrZero(rateText);
    r.kind = kind;
    r.isDefault = isDefault;
    r.isActive = isActive;
    return r;
}

// ---- screen ----

TaxRatesScreenState::TaxRatesScreenState(SettingsStore& store, LedgerContext context)
    : store_(store), context_(std::move(context)) {}

// The service keeps only a raw pointer, so serviceGateway_ holds the shared ownership that keeps
// it valid. On a change the new service replaces the old one before the old gateway is released.
TaxRateService& TaxRatesScreenState::service() {
    std::shared_ptr<DataGateway> gateway = store_.gateway();
    if (!gateway) throw DbException(kNoDatabaseMessage);
    if (!service_ || gateway != serviceGateway_) {
        service_.emplace(gateway.get(), context_);
        serviceGateway_ = std::move(gateway);
    }
    return *service_;
}

void TaxRatesScreenState::loadTaxRates() {
    // The list is replaced only once the query has succeeded; if it throws, the earlier rows and
    // the loading flag stay as they were.
    rates_ = service().listTaxRates(false);
    loading_ = false;
}

void TaxRatesScreenState::showTaxRates(std::vector<TaxRate> rates) {
    rates_ = std::move(rates);
    loading_ = false;
}

std::string TaxRatesScreenState::kindCell(const TaxRate& rate) {
    std::string text = tr(taxKindTitle(rate.kind));
    if (rate.isDefault) text += " · " + tr("افتراضي");
    return text;
}

// Refusals for a missing right or bad input arrive as exceptions and end up in the error toast, so
// the caller needs only the result.
bool TaxRatesScreenState::saveFromEditor(const TaxRateEditorState& editor) {
    toast_.reset();
    try {
        service().saveTaxRate(editor.build(), TaxRateColumns::editor);
        loadTaxRates();
        toast_ = CardToast{"حُفظ المعدل", false};
        return true;
    } catch (const std::exception& e) {
        toast_ = CardToast{errorText(e), true};
        return false;
    }
}

// Only the in-use refusal becomes a toast. A missing right or a database failure leaves as an
// exception for the caller to handle, and a rate without an id returns false with no toast.
bool TaxRatesScreenState::deleteRate(const TaxRate& rate) {
    toast_.reset();
    if (!rate.id) return false;
    if (auto refusal = service().deleteTaxRate(*rate.id)) {
        toast_ = CardToast{*refusal, true};
        return false;
    }
    loadTaxRates();
    return true;
}

}  // namespace tesvar
