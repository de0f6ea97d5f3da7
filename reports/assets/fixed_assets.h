#pragma once
// The fixed-asset register: the assets with their depreciation methods and projected schedule, and the two
// writes that post journals nobody checks again, the depreciation run and the disposal. Each is one
// transaction through the generated-journal writer: the accounts are checked before anything is written, the
// journal, its lines, the asset rows and the depreciation rows (each carrying the journal's id) land together
// or not at all, and the journal number drawn is given back on failure. A run charges an asset at most once
// for its year (a yearly run) or month (a monthly run), and never one bought after the run's date; a disposal
// succeeds once, whoever else tries at the same moment.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/journals/generated_journals.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

struct FixedAsset {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::string> serial;
    std::optional<std::int64_t> item_id;
    std::string purchase_date;
    double cost = 0;
    double salvage = 0;
    double life_years = 5.0;
    std::string method = "straight";
    double accum_depr = 0;
    std::optional<std::int64_t> cost_center_id;
    // The ledger account the cost stands on: one of the fixed assets' accounts without sub-accounts.
    std::optional<std::int64_t> account_id;
    bool is_disposed = false;
    std::optional<std::string> notes;

    double bookValue() const { return cost - accum_depr; }
};

// A new record: purchase date today, life 5 years, straight line.
FixedAsset newFixedAsset(const std::string& today);
FixedAsset fixedAssetFromRow(const Row& row, const std::string& today);

// The method codes in the form's order, and the label of a code (anything unknown is straight line).
const std::vector<std::string>& depreciationMethods();
std::string depreciationMethodLabel(const std::string& method);

// The charge for year n (1 = the year of purchase), with `accumulated` as what the asset carries at that
// point. Under a year of life every method charges the whole depreciable amount in year 1. The runs and the
// schedule end every method with the life, whatever its length: the period holding its last month takes
// what is left (the revaluation method too), and nothing is charged after it.
double yearlyDepreciation(const FixedAsset& asset, int year, double accumulated);

struct DepreciationScheduleRow {
    int year = 0;
    double amount = 0;
    double accumulated = 0;
    double bookValue = 0;
};
// One row per calendar year the life meets (the year of purchase for its months in service and, after a
// part first year, one more row for what it left): the years the asset's recorded charges reach (`recorded`,
// its asset_depr rows) as charged, and the rest as the yearly runs will charge them from what the asset
// carries, so after a change of life, salvage or method the rows show what was charged before it and the
// carrying amount spread over the life that remains. The total never past cost − salvage.
std::vector<DepreciationScheduleRow> depreciationSchedule(const FixedAsset& asset, const Rows& recorded = {});

struct FixedAssetTotals {
    double cost = 0;
    double accumulated = 0;
    double bookValue = 0;
};

struct DepreciationRunResult {
    int count = 0;
    std::optional<std::int64_t> journalId;
    std::string docNo;          // the journal's number, empty when nothing was written
    double total = 0;
    int alreadyCharged = 0;     // assets skipped because this period already charged them
    int notYetBought = 0;       // assets skipped because they were bought after the run's date
};

inline constexpr const char* kNoDepreciationAccounts = "حسابا الاهتلاك ومجمع الاهتلاك غير معرّفين في الإعدادات";
inline constexpr const char* kNoDisposalAccounts = "حسابات استبعاد الأصول غير معرّفة في الإعدادات";
inline constexpr const char* kAssetAlreadyDisposed = "الأصل مستبعد مسبقاً";
inline constexpr const char* kAssetMissing = "الأصل غير موجود";
inline constexpr const char* kAssetNameRequired = "اسم الأصل مطلوب";
inline constexpr const char* kDisposalUnbalanced = "قيد الاستبعاد غير متوازن — راجع حسابات الأصول في الإعدادات";
inline constexpr const char* kAssetAccountRequired =
    "اختر حساب الأصل من فروع الأصول الثابتة (الأراضي، المباني، الأثاث، السيارات ...) — لا يُرحَّل على الحساب الرئيسي";
inline constexpr const char* kDisposedAssetCost = "الأصل مستبعد — لا تُعدَّل تكلفته بعد استبعاده";
inline constexpr const char* kCostBelowAccumulated = "التكلفة أقل من مجمع اهتلاك الأصل — لا تُقبل";
inline constexpr const char* kNoCostCorrectionAccount =
    "لا حساب يُصحَّح عليه شراء الأصل — لا قيد شراء له ولا حساب «الأرصدة الافتتاحية»";
inline constexpr const char* kCostCorrectionBoxNotAllowed =
    "شراء الأصل مدفوع من صندوق أو بنك لا تملك صلاحيته — لا تُعدَّل تكلفته";
inline constexpr const char* kNothingToDepreciate = "لا توجد أصول قابلة للاهتلاك";
inline constexpr const char* kNoAssetPurchaseAccounts =
    "حساب الأصول الثابتة أو حساب الدفع غير معرّف — حدّد حساب الأصول الثابتة في الإعدادات واختر صندوقاً أو بنكاً تملك صلاحيته";

struct DisposalPreview {
    double partCharge = 0;   // the depreciation of the part period up to the disposal, charged first
    double accumulated = 0;  // what is accumulated after it
    double carrying = 0;     // cost − accumulated after it
    double gain = 0;         // sale price − carrying amount; below 0 a loss
};
// The dialog's lines: "اهتلاك الفترة حتى تاريخ الاستبعاد …" (when there is one), the carrying amount after it,
// and the gain or the loss.
std::vector<std::string> disposalPreviewLines(const DisposalPreview& preview);

class FixedAssetService {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    FixedAssetService(DataGateway* gateway, LedgerContext context);

    std::vector<FixedAsset> listFixedAssets(bool includeDisposed = false);
    FixedAssetTotals fixedAssetTotals();
    Rows listAssetDepreciations(std::int64_t assetId);
    std::string nextAssetCode();
    std::optional<FixedAsset> findAsset(std::int64_t assetId);

    // A new asset is inserted whole; an existing one has only the columns the form edits updated (code, name,
    // serial, purchase date, cost, salvage, life, method, account): the accumulated depreciation and the
    // disposal change only through runs and disposals. Needs journals.edit; an empty name is refused, and so
    // is an account assetCostAccounts does not offer (kAssetAccountRequired; none takes
    // defaultAssetCostAccount, and a new asset or one given an account must end with one). A new asset with
    // `paidFrom` (one of disposalCashAccounts) also posts its cost in the same unit, its account against the
    // account it was paid from; without it (an asset already in the ledger, brought with the opening
    // balances) nothing is posted. An asset whose purchase was posted on a group account (older files) has
    // that line moved onto the account it is given, unless the purchase lies in a locked period.
    // A changed cost of an existing asset is a correction of its purchase, posted in the same unit: the
    // difference from the stored cost between the asset's account and the account its purchase was paid from
    // (the opening balances' account when the register posted no purchase), dated on the purchase or on the
    // first day after the lock date. The correction is retrospective: in the same unit each year the runs
    // charged is brought to what they would have charged on the corrected cost under the life, salvage and
    // method then in force (a change of them keeps, on its row, the terms it replaced) (a journal of the difference
    // for each such year, dated on its last run or the first open day, and a depreciation row "تصحيح التكلفة"
    // in that year, which its later runs count as charged), so the runs to come follow the schedule and end
    // with the life. Refused for a disposed asset (kDisposedAssetCost), below what is accumulated after it
    // (kCostBelowAccumulated) and against a box or bank the user may not use (kCostCorrectionBoxNotAllowed).
    std::int64_t saveAsset(FixedAsset& asset, std::optional<std::int64_t> paidFrom = std::nullopt,
                           std::optional<std::int64_t> userId = std::nullopt);

    // The accounts an asset's cost may stand on: the active accounts without sub-accounts under the fixed
    // assets' account (acc.fixed_assets), the accumulated depreciation's own left out, by code; the fixed
    // assets' account itself when it has no sub-accounts. id, code, name.
    Rows assetCostAccounts();
    // The account an asset without one of its own stands on: the only account assetCostAccounts offers, else
    // none (the user chooses).
    std::optional<std::int64_t> defaultAssetCostAccount();

    // The cash and bank accounts the user may receive a sale's price on, `acc.cash` first when allowed:
    // id, code, name.
    Rows disposalCashAccounts();
    // The warning before a purchase of `cost` paid from the account takes it below zero; none otherwise.
    std::optional<std::string> purchaseCashWarning(std::int64_t paidFrom, double cost);
    // What a disposal on the date at the price will book: the part period's charge, then the gain or loss on
    // the carrying amount after it. Reads only.
    DisposalPreview disposalPreview(std::int64_t assetId, const std::string& date, double salePrice);
    // Charges the part period up to the date first (the months of its year no monthly run has charged, each
    // as its monthly run would, recorded with those months as its period), then closes the asset with its
    // accumulated depreciation, books the price on the cash account (acc.cash when none is given; it must be
    // one of disposalCashAccounts) and the gain or loss on the carrying amount. One journal; the written
    // journal.
    WrittenJournal disposeAsset(std::int64_t assetId, const std::string& date, std::optional<std::int64_t> userId,
                                double salePrice, std::optional<std::int64_t> cashAccountId = std::nullopt);
    // Charges every asset in service for the run's year (monthly: a twelfth, for its month) in one journal.
    DepreciationRunResult runDepreciation(const std::string& date, bool monthly, std::optional<std::int64_t> userId);

private:
    std::optional<std::int64_t> accountIdForSetting(const char* key, const char* fallback);

    LedgerServiceBase base_;
};

// What the register screen shows and allows: the assets (disposed ones too), the totals of those in service,
// the selected asset and its recorded depreciations. The actions need journals.edit.
class FixedAssetsState {
public:
    void setLoaded(std::vector<FixedAsset> assets, FixedAssetTotals totals, std::optional<std::int64_t> select);
    void setDepreciations(Rows rows) { depreciations_ = std::move(rows); }
    void clearSelection() {
        selected_.reset();
        depreciations_.clear();
    }
    bool loading() const { return loading_; }
    const std::vector<FixedAsset>& assets() const { return assets_; }
    const std::optional<FixedAssetTotals>& totals() const { return totals_; }
    const FixedAsset* selected() const;
    const Rows& depreciations() const { return depreciations_; }

    static bool canAct(const PermissionCheck& hasPermission) { return hasPermission && hasPermission("journals.edit"); }
    bool canEdit(const PermissionCheck& p) const { return canAct(p) && selected(); }
    bool canDispose(const PermissionCheck& p) const { return canEdit(p) && !selected()->is_disposed; }
    // "التكلفة " … "  ·  مجمع الاهتلاك " … "  ·  القيمة الدفترية " …; empty before the first load.
    std::string totalsLine() const;
    // The seven cells of a register row: code, name, cost, accumulated, book value, method, status.
    static std::vector<std::string> registerCells(const FixedAsset& asset);

private:
    bool loading_ = true;
    std::vector<FixedAsset> assets_;
    std::optional<FixedAssetTotals> totals_;
    std::optional<std::int64_t> selected_;
    Rows depreciations_;
};

// The form's question before a stored asset's cost changes: "تعديل التكلفة من 12,000.00 إلى 18,000.00 يُرحِّل
// قيد تصحيح لشراء الأصل بالفرق 6,000.00 — أتابع؟"; for an asset already depreciated, with " ويُصحِّح اهتلاك ما
// مضى على التكلفة الجديدة" before the question mark's dash.
std::string fixedAssetCostQuestion(double storedCost, double newCost, bool depreciated = false);

// "اهتلاك 3 أصل بقيمة 5,400.00 — وُلّد سند القيد رقم 41", and when assets were left out, how many and why.
std::string depreciationRunToast(const DepreciationRunResult& result);

}  // namespace tesvar
