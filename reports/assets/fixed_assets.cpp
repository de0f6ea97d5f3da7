#include "reports/assets/fixed_assets.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "accounting/common/cash_warning.h"
#include "accounting/common/lock_date.h"
#include "accounting/journals/journal_sources.h"
#include "accounting/journals/opening_balances.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/exact_amount.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace {

constexpr const char* kYearly = "سنوي";
constexpr const char* kMonthly = "شهري";
// The period of the row that brings what earlier runs charged to what the corrected cost would have charged.
constexpr const char* kCostCorrection = "تصحيح التكلفة";

bool isIsoDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

std::optional<int> yearOf(const std::string& text) {
    const std::string day = text.substr(0, std::min<std::size_t>(10, text.size()));
    if (!isIsoDay(day)) return std::nullopt;
    return std::stoi(day.substr(0, 4));
}

Value optionalInt(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(); }
Value optionalText(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

ValueMap editedColumns(const FixedAsset& a) {
    return {{"code", a.code},
            {"name", a.name},
            {"serial", optionalText(a.serial)},
            {"purchase_date", a.purchase_date},
            {"cost", a.cost},
            {"salvage", a.salvage},
            {"life_years", a.life_years},
            {"method", a.method},
            {"account_id", optionalInt(a.account_id)}};
}

// A save that failed gives back the journal number it drew, so the sequence keeps no gap; a give-back that
// fails itself changes nothing of the failure the caller sees.
void giveBackJournalNumber(LedgerServiceBase& base, const std::string& drawn) {
    if (drawn.empty()) return;
    try {
        base.numbering().giveBackDocumentNumber("journal", drawn);
    } catch (...) {
    }
}

}  // namespace

FixedAsset newFixedAsset(const std::string& today) {
    FixedAsset a;
    a.purchase_date = today;
    return a;
}

FixedAsset fixedAssetFromRow(const Row& row, const std::string& today) {
    FixedAsset a;
    a.id = valueToIntOrZero(row["id"]);
    a.code = row.text("code");
    a.name = row.text("name");
    a.serial = row.optionalText("serial");
    if (!row["item_id"].isNull()) a.item_id = valueToIntOrZero(row["item_id"]);
    a.purchase_date = row["purchase_date"].isNull() ? today : row.text("purchase_date");
    a.cost = row.number("cost");
    a.salvage = row.number("salvage");
    a.life_years = row.number("life_years");
    a.method = row["method"].isNull() ? "straight" : row.text("method");
    // Read in halalas: what is accumulated is the sum of the halalas charged, and an older row whose sum
    // drifted in binary (3 966.6400000000003) must not move a charge computed from it.
    a.accum_depr = roundToHalalas(row.number("accum_depr"));
    if (!row["cost_center_id"].isNull()) a.cost_center_id = valueToIntOrZero(row["cost_center_id"]);
    if (row.contains("account_id") && !row["account_id"].isNull()) a.account_id = valueToIntOrZero(row["account_id"]);
    const Value& disposed = row["is_disposed"];
    a.is_disposed = disposed.isNumber() ? toDoubleOrZero(disposed) != 0
                                        : (disposed.toText() == "1" || disposed.toText() == "true");
    a.notes = row.optionalText("notes");
    return a;
}

const std::vector<std::string>& depreciationMethods() {
    static const std::vector<std::string> methods{"straight", "declining", "increasing", "revaluation"};
    return methods;
}

std::string depreciationMethodLabel(const std::string& method) {
    if (method == "declining") return "القسط المتناقص";
    if (method == "increasing") return "القسط المتزايد";
    if (method == "revaluation") return "إعادة التقييم";
    return "القسط الثابت";
}

namespace {

// The charge for year n on binary doubles: what is left when the exact figures leave the range of the exact
// arithmetic.
double plainYearlyDepreciation(const FixedAsset& asset, int year, double accumulated) {
    const double base = asset.cost - asset.salvage;
    const double life = asset.life_years;
    if (base <= 0 || life <= 0) return 0;
    // Under a year of life the asset is used up in its first year, whatever the method.
    if (life < 1) return year == 1 ? base : 0;
    const double digits = life * (life + 1) / 2;
    if (asset.method == "declining") return base * std::clamp(life - year + 1, 0.0, life) / digits;
    if (asset.method == "increasing") {
        const double weight = std::clamp<double>(year, 1.0, std::floor(life));
        return base * weight / digits;
    }
    if (asset.method == "revaluation") return (asset.cost - accumulated) / life;
    return base / life;
}

// The same charge on the exact values of cost, salvage, life and what is accumulated, so that a charge of
// exactly 1 479.275 is 1 479.275 and rounds once to 1 479.28.
ExactAmount exactYearlyDepreciation(const FixedAsset& asset, int year, const ExactAmount& accumulated) {
    const ExactAmount cost = ExactAmount::of(asset.cost), life = ExactAmount::of(asset.life_years);
    const ExactAmount base = cost - ExactAmount::of(asset.salvage);
    if (!(asset.cost - asset.salvage > 0) || !(asset.life_years > 0)) return ExactAmount();
    if (asset.life_years < 1) return year == 1 ? base : ExactAmount();
    const ExactAmount digits = life * (life + ExactAmount::whole(1)) / ExactAmount::whole(2);
    if (asset.method == "declining") {
        ExactAmount weight = life - ExactAmount::whole(year) + ExactAmount::whole(1);
        if (weight.isNegative()) weight = ExactAmount();
        if (!(life - weight).isNegative()) return base * weight / digits;
        return base * life / digits;
    }
    if (asset.method == "increasing") {
        const std::int64_t whole = static_cast<std::int64_t>(std::floor(asset.life_years));
        return base * ExactAmount::whole(std::clamp<std::int64_t>(year, 1, std::max<std::int64_t>(whole, 1))) / digits;
    }
    if (asset.method == "revaluation") return (cost - accumulated) / life;
    return base / life;
}

ExactAmount exactYearlyDepreciation(const FixedAsset& asset, int year, double accumulated) {
    return exactYearlyDepreciation(asset, year, ExactAmount::of(accumulated));
}

// An exact charge in halalas, rounded once; the plain figure rounded where the exact one is out of range.
Halalas chargeHalalas(const ExactAmount& exact, double plain) {
    if (const std::optional<Halalas> h = exact.valid() ? exact.halalas() : std::nullopt) return *h;
    return toHalalas(plain);
}

}  // namespace

double yearlyDepreciation(const FixedAsset& asset, int year, double accumulated) {
    const ExactAmount exact = exactYearlyDepreciation(asset, year, accumulated);
    return exact.valid() ? exact.toDouble() : plainYearlyDepreciation(asset, year, accumulated);
}

namespace {

// Months the asset is in service in its year of purchase, the month of purchase included; 12 when the purchase
// date cannot be read (whole years, as before the date was known).
int monthsInPurchaseYear(const FixedAsset& asset) {
    const std::string bought = asset.purchase_date.substr(0, std::min<std::size_t>(10, asset.purchase_date.size()));
    return isIsoDay(bought) ? 13 - std::stoi(bought.substr(5, 2)) : 12;
}

// The charge of the n-th calendar year of service. Each year of the asset's life runs from its month of
// purchase, so a calendar year carries the months it meets of two years of life, each at the rate the method
// gives that year of life: an asset bought on 1 July under the declining method takes half of its first
// year's charge in its first calendar year, then half of the first and half of the second, and so on, and
// the last half year of its life falls in one more calendar year. Exact, with the plain figure beside it.
std::pair<ExactAmount, double> calendarYearDepreciation(const FixedAsset& asset, int n, int firstYearMonths,
                                                        double accumulated) {
    const int years = static_cast<int>(std::ceil(asset.life_years));
    if (years < 1) return {ExactAmount(), 0.0};
    const auto exactYear = [&](int k) {
        return k < 1 ? ExactAmount() : exactYearlyDepreciation(asset, std::min(k, years), accumulated);
    };
    const auto plainYear = [&](int k) { return k < 1 ? 0.0 : plainYearlyDepreciation(asset, std::min(k, years), accumulated); };
    const ExactAmount exact = exactYear(n) * ExactAmount::whole(firstYearMonths) / ExactAmount::whole(12) +
                              exactYear(n - 1) * ExactAmount::whole(12 - firstYearMonths) / ExactAmount::whole(12);
    return {exact, plainYear(n) * firstYearMonths / 12.0 + plainYear(n - 1) * (12 - firstYearMonths) / 12.0};
}

// What is left to depreciate, in halalas: cost − salvage − what is accumulated.
Halalas remainingHalalas(const FixedAsset& asset, double accumulated) {
    const ExactAmount exact = ExactAmount::of(asset.cost) - ExactAmount::of(asset.salvage) - ExactAmount::of(accumulated);
    return chargeHalalas(exact, asset.cost - asset.salvage - accumulated);
}

// The calendar year of service the life ends in (1 = the year of purchase): one past the last whole year of
// life when the first was a part year. That year takes whatever the halalas of the years before left, so the
// asset is used up with its life and no run after it finds a halala to charge. The revaluation method, which
// charges a share of what is left, has no such end.
int lastCalendarYearOfLife(const FixedAsset& asset) {
    const int years = static_cast<int>(std::ceil(asset.life_years));
    return years >= 1 && monthsInPurchaseYear(asset) < 12 ? years + 1 : years;
}
bool endsWithItsLife(const FixedAsset& asset) { return asset.method != "revaluation"; }

}  // namespace

std::vector<DepreciationScheduleRow> depreciationSchedule(const FixedAsset& asset) {
    std::vector<DepreciationScheduleRow> rows;
    const Halalas base = remainingHalalas(asset, 0);
    const int years = static_cast<int>(std::ceil(asset.life_years));
    // The projection charges what the yearly runs will, one row a calendar year, each rounded once to the
    // halala as the run posts it.
    const int monthsInFirstYear = monthsInPurchaseYear(asset);
    const int rowsShown = years >= 1 && monthsInFirstYear < 12 ? years + 1 : years;
    Halalas accumulated = 0;
    for (int n = 1; n <= rowsShown; ++n) {
        const auto [exact, plain] = calendarYearDepreciation(asset, n, monthsInFirstYear, fromHalalas(accumulated));
        Halalas amount = chargeHalalas(exact, plain);
        if (n == lastCalendarYearOfLife(asset) && endsWithItsLife(asset)) amount = base - accumulated;
        if (accumulated + amount > base) amount = base - accumulated;
        if (amount < 0) amount = 0;
        accumulated += amount;
        rows.push_back({n, fromHalalas(amount), fromHalalas(accumulated), fromHalalas(toHalalas(asset.cost) - accumulated)});
    }
    return rows;
}

namespace {

struct RunCharge {
    Halalas amount = 0;               // never below 0, never past what is left
    bool restAlreadyCharged = false;  // a yearly run whose year the months and corrections already charged
};

// What a run on `date` charges the asset, `chargedInYear` being what the monthly runs and cost corrections of
// the run's year already charged it (a yearly run takes only the rest of its year). Rounded once, from its
// exact value, to the halala.
RunCharge runCharge(const FixedAsset& asset, const std::string& date, bool monthly, Halalas chargedInYear) {
    RunCharge out;
    const int lifeYears = static_cast<int>(std::ceil(asset.life_years));
    if (lifeYears < 1) return out;
    const int runYear = yearOf(date).value_or(yearOf(todayIsoDate()).value_or(2000));
    const std::string month = isIsoDay(date.substr(0, std::min<std::size_t>(10, date.size()))) ? date.substr(0, 7) : "";
    const auto bought = yearOf(asset.purchase_date);
    const int n = std::max(runYear - bought.value_or(runYear) + 1, 1);
    const bool dated = isIsoDay(asset.purchase_date.substr(0, std::min<std::size_t>(10, asset.purchase_date.size())));
    ExactAmount exact;
    double plain = 0;
    if (monthly) {
        // A month is charged at the rate of the year of life it falls in.
        int lifeYear = std::min(n, lifeYears);
        if (dated && !month.empty()) {
            const int monthsSince =
                (runYear - *bought) * 12 + std::stoi(month.substr(5, 2)) - std::stoi(asset.purchase_date.substr(5, 2));
            lifeYear = std::clamp(monthsSince / 12 + 1, 1, lifeYears);
        }
        exact = exactYearlyDepreciation(asset, lifeYear, asset.accum_depr) / ExactAmount::whole(12);
        plain = plainYearlyDepreciation(asset, lifeYear, asset.accum_depr) / 12;
    } else {
        // The year of purchase is charged for its months in service, the month of purchase included, and every
        // later calendar year for the two years of life it meets (an asset bought on 1 July carries half a year
        // first, and the last half year of its life one year after the last full one).
        std::tie(exact, plain) = calendarYearDepreciation(asset, n, dated ? monthsInPurchaseYear(asset) : 12, asset.accum_depr);
    }
    Halalas charge = chargeHalalas(exact, plain);
    const Halalas remaining = remainingHalalas(asset, asset.accum_depr);
    if (!monthly && n == lastCalendarYearOfLife(asset) && endsWithItsLife(asset))
        charge = std::max(charge, chargedInYear + remaining);
    if (!monthly && chargedInYear != 0) {
        charge -= chargedInYear;
        if (charge <= 0) {
            out.restAlreadyCharged = true;
            return out;
        }
    }
    out.amount = std::max<Halalas>(std::min(charge, remaining), 0);
    return out;
}

// What a correction of the cost changes in each year the runs charged: the recorded charges replayed on the
// corrected figures, each yearly run taking the rest of its year after the months, less what was recorded
// (earlier catch-ups included). What is accumulated from outside the runs (brought with the opening
// balances) stays as it is. In year order, only the years that change.
struct YearCatchUp {
    std::string year;
    std::string lastRunDate;
    Halalas amount = 0;  // below 0 when the cost was lowered
};

std::vector<YearCatchUp> costCorrectionCatchUps(DataGateway& db, const FixedAsset& corrected) {
    const Rows rows = db.query("SELECT doc_date, period, amount FROM asset_depr WHERE asset_id = ? ORDER BY doc_date, id",
                               {corrected.id.value_or(0)});
    Halalas recorded = 0;
    for (const Row& r : rows) recorded += toHalalas(r.number("amount"));
    FixedAsset replayed = corrected;
    Halalas accumulated = toHalalas(corrected.accum_depr) - recorded;
    std::map<std::string, Halalas> monthsOfYear;
    std::map<std::string, YearCatchUp> years;
    for (const Row& r : rows) {
        const std::string day = r.text("doc_date").substr(0, 10);
        const std::string kind = r.text("period");
        const Halalas was = toHalalas(r.number("amount"));
        Halalas now = was;
        if (kind == kCostCorrection) {
            now = 0;
        } else if (kind == kMonthly || kind == kYearly) {
            replayed.accum_depr = fromHalalas(accumulated);
            const bool monthly = kind == kMonthly;
            now = runCharge(replayed, day, monthly, monthly ? 0 : monthsOfYear[day.substr(0, 4)]).amount;
            if (monthly) monthsOfYear[day.substr(0, 4)] += now;
        }
        accumulated += now;
        YearCatchUp& y = years[day.substr(0, 4)];
        y.year = day.substr(0, 4);
        if (kind != kCostCorrection) y.lastRunDate = std::max(y.lastRunDate, day);
        if (y.lastRunDate.empty()) y.lastRunDate = day;
        y.amount += now - was;
    }
    std::vector<YearCatchUp> out;
    for (auto& [year, y] : years)
        if (y.amount != 0) out.push_back(y);
    return out;
}

}  // namespace

FixedAssetService::FixedAssetService(DataGateway* gateway, LedgerContext context) : base_(gateway, std::move(context)) {}

std::vector<FixedAsset> FixedAssetService::listFixedAssets(bool includeDisposed) {
    const std::string today = todayIsoDate();
    std::vector<FixedAsset> out;
    for (const Row& r : base_.gateway().query(std::string("SELECT * FROM assets ") +
                                              (includeDisposed ? "" : "WHERE is_disposed = 0") + " ORDER BY code, id"))
        out.push_back(fixedAssetFromRow(r, today));
    return out;
}

FixedAssetTotals FixedAssetService::fixedAssetTotals() {
    const Rows rows = base_.gateway().query(
        "SELECT COALESCE(SUM(cost), 0) AS c, COALESCE(SUM(accum_depr), 0) AS a FROM assets WHERE is_disposed = 0");
    FixedAssetTotals t;
    if (!rows.empty()) {
        t.cost = rows.front().number("c");
        t.accumulated = rows.front().number("a");
    }
    t.bookValue = t.cost - t.accumulated;
    return t;
}

Rows FixedAssetService::listAssetDepreciations(std::int64_t assetId) {
    return base_.gateway().query("SELECT * FROM asset_depr WHERE asset_id = ? ORDER BY doc_date DESC, id DESC", {assetId});
}

std::string FixedAssetService::nextAssetCode() {
    std::int64_t best = 0;
    bool any = false;
    for (const Row& r : base_.gateway().query("SELECT code FROM assets")) {
        const std::string code = r.text("code");
        if (code.empty() || code.size() > 18 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        best = std::max<std::int64_t>(best, std::stoll(code));
        any = true;
    }
    return std::to_string(any ? best + 1 : 1);
}

std::optional<FixedAsset> FixedAssetService::findAsset(std::int64_t assetId) {
    const Rows rows = base_.gateway().query("SELECT * FROM assets WHERE id = ?", {assetId});
    if (rows.empty()) return std::nullopt;
    return fixedAssetFromRow(rows.front(), todayIsoDate());
}

std::int64_t FixedAssetService::saveAsset(FixedAsset& asset, std::optional<std::int64_t> paidFrom,
                                          std::optional<std::int64_t> userId) {
    if (!base_.context().allowed("journals.edit")) throw ValidationError(std::string(kNoJournalsEditRight));
    if (asset.name.find_first_not_of(" \t\r\n") == std::string::npos) throw ValidationError(kAssetNameRequired);
    DataGateway& db = base_.gateway();
    // The cost stands on one of the fixed assets' own accounts, never on their group.
    const Rows offered = assetCostAccounts();
    const auto isOffered = [&offered](std::int64_t id) {
        return std::any_of(offered.begin(), offered.end(), [id](const Row& r) { return valueToIntOrZero(r["id"]) == id; });
    };
    if (!asset.account_id) asset.account_id = defaultAssetCostAccount();
    const bool existing = asset.id && *asset.id != 0;
    if (asset.account_id && !isOffered(*asset.account_id)) throw ValidationError(kAssetAccountRequired);
    if (!asset.account_id && !existing) throw ValidationError(kAssetAccountRequired);
    if (existing) {
        const SqlStatement update = buildUpdateStatement("assets", editedColumns(asset), "id = ?", {*asset.id});
        const std::optional<std::int64_t> group = accountIdForSetting("acc.fixed_assets", "11");
        const std::string lockDate = base_.context().settingOr("system.lock_date");
        std::string drawn;
        std::vector<std::string> drawnMore;
        try {
            db.transaction([&] {
                // The change of cost is taken against the stored row, read inside the unit: a form loaded before
                // another save posts only what it changes from what is stored now.
                const Rows rows = db.query("SELECT * FROM assets WHERE id = ?", {*asset.id});
                if (rows.empty()) throw ValidationError(kAssetMissing);
                const FixedAsset stored = fixedAssetFromRow(rows.front(), asset.purchase_date);
                const Halalas change = toHalalas(asset.cost) - toHalalas(stored.cost);
                std::vector<YearCatchUp> catchUps;
                Halalas accumulatedAfter = toHalalas(stored.accum_depr);
                if (change != 0) {
                    if (stored.is_disposed) throw ValidationError(kDisposedAssetCost);
                    if (!asset.account_id) throw ValidationError(kAssetAccountRequired);
                    FixedAsset corrected = stored;
                    corrected.cost = asset.cost;
                    catchUps = costCorrectionCatchUps(db, corrected);
                    for (const YearCatchUp& y : catchUps) accumulatedAfter += y.amount;
                    if (toHalalas(asset.cost) < accumulatedAfter) throw ValidationError(kCostBelowAccumulated);
                }
                db.execute(update.sql, update.args);
                if (asset.account_id && group && *group != *asset.account_id) {
                    // A purchase posted on the group of fixed assets (older files did) moves onto the asset's
                    // account, so its cost stands where its depreciation and disposal read it.
                    const Rows purchase = db.query("SELECT id, doc_date FROM journals WHERE source_type = ? AND source_id = ?",
                                                   {std::string(journal_sources::kAssetPurchase), *asset.id});
                    for (const Row& j : purchase) {
                        if (isDateLocked(lockDate, j.text("doc_date"))) continue;
                        db.execute("UPDATE journal_lines SET account_id = ? WHERE journal_id = ? AND account_id = ? AND debit > 0",
                                   {*asset.account_id, valueToIntOrZero(j["id"]), *group});
                    }
                }
                if (change == 0) return;
                // The cost on the card is the purchase's cost: a changed one corrects the purchase, against the
                // account the purchase was paid from (the opening balances' for an asset brought with them), so
                // the asset's account holds what the register says at every date. It is dated on the purchase,
                // or on the first open day when the purchase lies in a locked period; later charges take the new
                // cost, earlier ones stay as they were.
                const Rows paid = db.query(
                    "SELECT l.account_id FROM journals j JOIN journal_lines l ON l.journal_id = j.id WHERE j.source_type = ? AND "
                    "j.source_id = ? AND l.credit > 0 AND l.account_id <> ? ORDER BY j.id, l.line_no LIMIT 1",
                    // Not the asset's own account: an earlier correction that lowered the cost credited it.
                    {std::string(journal_sources::kAssetPurchase), *asset.id, *asset.account_id});
                std::optional<std::int64_t> counter;
                if (!paid.empty()) counter = valueToIntOrZero(paid.front()["account_id"]);
                if (!counter) counter = findOpeningBalanceAccount(base_.accounts(), base_.context());
                if (!counter) throw ValidationError(kNoCostCorrectionAccount);
                // A purchase paid from a box or bank the user may not use is not corrected by him.
                const auto& boxes = base_.context().scopes.allowedCashBoxes;
                if (boxes && !boxes->count(*counter) &&
                    queryInt(db, "SELECT COUNT(*) FROM accounts WHERE id = ? AND (code LIKE '131_%' OR code LIKE '132_%')", {*counter}) > 0)
                    throw ValidationError(kCostCorrectionBoxNotAllowed);
                std::string on = isIsoDay(asset.purchase_date.substr(0, std::min<std::size_t>(10, asset.purchase_date.size())))
                                     ? asset.purchase_date.substr(0, 10)
                                     : todayIsoDate();
                if (isDateLocked(lockDate, on)) on = addDaysIsoDate(lockDate.substr(0, 10), 1);
                const double amount = fromHalalas(change > 0 ? change : -change);
                GeneratedJournal journal;
                journal.docDate = on;
                journal.description = "تصحيح تكلفة الأصل " + asset.name;
                journal.sourceType = std::string(journal_sources::kAssetPurchase);
                journal.sourceId = *asset.id;
                journal.lines.push_back({*asset.account_id, change > 0 ? amount : 0, change > 0 ? 0 : amount,
                                         "تصحيح تكلفة " + asset.name, asset.cost_center_id});
                journal.lines.push_back({*counter, change > 0 ? 0 : amount, change > 0 ? amount : 0,
                                         "تصحيح شراء " + asset.name, asset.cost_center_id});
                drawn = writeGeneratedJournal(base_, journal, userId).docNo;
                drawnMore.push_back(drawn);
                if (catchUps.empty()) return;
                // The correction is retrospective: each year the runs charged is brought to what they would
                // have charged on the corrected cost, in that year (on the first open day when it is locked), so
                // the runs to come and the schedule agree and the asset is used up at the end of its life.
                const auto expense = accountIdForSetting("acc.depreciation", "507");
                const auto accumulated = accountIdForSetting("acc.accum_depreciation", "223");
                if (!expense || !accumulated) throw ValidationError(kNoDepreciationAccounts);
                Halalas running = toHalalas(stored.accum_depr);
                for (const YearCatchUp& y : catchUps) {
                    std::string day = y.lastRunDate;
                    if (isDateLocked(lockDate, day)) day = addDaysIsoDate(lockDate.substr(0, 10), 1);
                    const double amount = fromHalalas(y.amount > 0 ? y.amount : -y.amount);
                    const bool more = y.amount > 0;
                    GeneratedJournal catchUp;
                    catchUp.docDate = day;
                    catchUp.description = "تصحيح اهتلاك الأصل " + asset.name + " لسنة " + y.year;
                    catchUp.sourceType = std::string(journal_sources::kDepreciation);
                    catchUp.sourceId = *asset.id;
                    catchUp.lines.push_back({*expense, more ? amount : 0, more ? 0 : amount, "تصحيح اهتلاك " + asset.name,
                                             asset.cost_center_id});
                    catchUp.lines.push_back({*accumulated, more ? 0 : amount, more ? amount : 0, "مجمع اهتلاك " + asset.name,
                                             asset.cost_center_id});
                    const WrittenJournal written = writeGeneratedJournal(base_, catchUp, userId);
                    drawnMore.push_back(written.docNo);
                    running += y.amount;
                    // Recorded in the year it corrects, which the runs of that year count as charged.
                    db.execute("INSERT INTO asset_depr (asset_id, doc_date, period, amount, accum_after, journal_id) "
                               "VALUES (?, ?, ?, ?, ?, ?)",
                               {*asset.id, y.lastRunDate, std::string(kCostCorrection), fromHalalas(y.amount),
                                fromHalalas(running), written.id});
                }
                db.execute("UPDATE assets SET accum_depr = ? WHERE id = ?", {fromHalalas(running), *asset.id});
            }, [&drawn, &drawnMore] {
                drawn.clear();
                drawnMore.clear();
            });
        } catch (...) {
            // Given back last drawn first, so the sequence steps back over each.
            for (auto it = drawnMore.rbegin(); it != drawnMore.rend(); ++it) giveBackJournalNumber(base_, *it);
            throw;
        }
        return *asset.id;
    }
    ValueMap row = editedColumns(asset);
    row.emplace_back("item_id", optionalInt(asset.item_id));
    row.emplace_back("accum_depr", asset.accum_depr);
    row.emplace_back("cost_center_id", optionalInt(asset.cost_center_id));
    row.emplace_back("is_disposed", asset.is_disposed ? 1 : 0);
    row.emplace_back("notes", optionalText(asset.notes));
    const SqlStatement insert = buildInsertStatement("assets", row);
    const bool posts = paidFrom && toHalalas(asset.cost) > 0;
    if (!posts) {
        asset.id = db.execute(insert.sql, insert.args);
        return *asset.id;
    }
    // The accounts are checked before anything is written.
    const std::optional<std::int64_t> fixedAssets = asset.account_id;
    bool cashOffered = false;
    for (const Row& r : disposalCashAccounts()) cashOffered = cashOffered || valueToIntOrZero(r["id"]) == *paidFrom;
    if (!fixedAssets || !cashOffered) throw ValidationError(kNoAssetPurchaseAccounts);
    std::string drawn;
    try {
        const std::int64_t id = db.transaction([&] {
            const std::int64_t inserted = db.execute(insert.sql, insert.args);
            GeneratedJournal journal;
            journal.docDate = asset.purchase_date;
            journal.description = "شراء الأصل " + asset.name;
            journal.sourceType = std::string(journal_sources::kAssetPurchase);
            journal.sourceId = inserted;
            journal.lines.push_back({*fixedAssets, roundToHalalas(asset.cost), 0, "تكلفة " + asset.name, asset.cost_center_id});
            journal.lines.push_back({*paidFrom, 0, roundToHalalas(asset.cost), "شراء " + asset.name, asset.cost_center_id});
            drawn = writeGeneratedJournal(base_, journal, userId).docNo;
            return inserted;
        }, [&drawn] { drawn.clear(); });
        asset.id = id;
        return id;
    } catch (...) {
        giveBackJournalNumber(base_, drawn);
        throw;
    }
}

Rows FixedAssetService::assetCostAccounts() {
    const auto group = accountIdForSetting("acc.fixed_assets", "11");
    if (!group) return {};
    const auto accumulated = accountIdForSetting("acc.accum_depreciation", "223");
    return base_.gateway().query(
        "WITH RECURSIVE under(id) AS (SELECT ?1 UNION SELECT a.id FROM accounts a JOIN under u ON a.parent_id = u.id "
        "WHERE a.id <> ?2), leaves AS (SELECT a.id, a.code, a.name FROM accounts a JOIN under u ON u.id = a.id WHERE "
        "COALESCE(a.is_active, 1) = 1 AND NOT EXISTS (SELECT 1 FROM accounts c WHERE c.parent_id = a.id) AND a.id <> ?2) "
        "SELECT id, code, name FROM leaves ORDER BY code",
        {*group, accumulated.value_or(0)});
}

std::optional<std::int64_t> FixedAssetService::defaultAssetCostAccount() {
    const Rows offered = assetCostAccounts();
    if (offered.size() != 1) return std::nullopt;
    return valueToIntOrZero(offered.front()["id"]);
}

std::optional<std::int64_t> FixedAssetService::accountIdForSetting(const char* key, const char* fallback) {
    const auto account = base_.accounts().findAccountByCode(base_.settingOr(key, fallback));
    return account ? account->id : std::nullopt;
}

std::optional<std::string> FixedAssetService::purchaseCashWarning(std::int64_t paidFrom, double cost) {
    return cashBelowZeroWarning(cashAccountBalance(base_.gateway(), paidFrom), cost);
}

Rows FixedAssetService::disposalCashAccounts() {
    Rows accounts = base_.gateway().query(
        "SELECT a.id, a.code, a.name FROM accounts a WHERE (a.code LIKE '131_%' OR a.code LIKE '132_%') "
        "AND COALESCE(a.is_active, 1) = 1 AND NOT EXISTS (SELECT 1 FROM accounts c WHERE c.parent_id = a.id) "
        "ORDER BY a.code");
    const auto& allowed = base_.context().scopes.allowedCashBoxes;
    if (allowed)
        accounts.erase(std::remove_if(accounts.begin(), accounts.end(),
                                      [&](const Row& r) { return !allowed->count(valueToIntOrZero(r["id"])); }),
                       accounts.end());
    // The company's cash account leads, so the dialog opens on it when the user may use it.
    const std::string cash = base_.settingOr("acc.cash", "1311");
    std::stable_partition(accounts.begin(), accounts.end(), [&](const Row& r) { return r.text("code") == cash; });
    return accounts;
}

namespace {

// The part period of a disposal: the months of its year up to its month, the month included (from the month
// of purchase in the year of purchase), that no monthly run has charged yet (none after a yearly run of that
// year), each at the rate the method gives that month, as the monthly run of the month would charge it: the
// year of life it falls in and, under the revaluation method, what is accumulated by then, the months of the
// part period before it included. Rounded once from the exact sum, never beyond what is left to depreciate.
struct PartPeriod {
    Halalas charge = 0;
    std::string label;  // the months charged: "2025-06", "2025-01 … 2025-06", "2025-01، 2025-03 … 2025-06"
};

PartPeriod partPeriod(DataGateway& db, const FixedAsset& asset, const std::string& date) {
    const std::string day = date.substr(0, std::min<std::size_t>(10, date.size()));
    if (!isIsoDay(day) || !asset.id) return {};
    const int year = std::stoi(day.substr(0, 4)), month = std::stoi(day.substr(5, 2));
    const std::string bought = asset.purchase_date.substr(0, std::min<std::size_t>(10, asset.purchase_date.size()));
    const bool dated = isIsoDay(bought);
    if (dated && bought > day) return {};
    const int boughtYear = dated ? std::stoi(bought.substr(0, 4)) : year;
    const int boughtMonth = dated ? std::stoi(bought.substr(5, 2)) : 1;
    const int lifeYears = static_cast<int>(std::ceil(asset.life_years));
    if (lifeYears < 1) return {};
    std::set<int> charged;
    for (const Row& r : db.query("SELECT period, doc_date FROM asset_depr WHERE asset_id = ? AND substr(doc_date, 1, 4) = ?",
                                 {*asset.id, day.substr(0, 4)})) {
        if (r.text("period") == kCostCorrection) continue;
        if (r.text("period") != kMonthly) return {};
        const std::string on = r.text("doc_date");
        if (on.size() >= 7 && isIsoDay(on.substr(0, 10))) charged.insert(std::stoi(on.substr(5, 2)));
    }
    ExactAmount exact, exactAccumulated = ExactAmount::of(asset.accum_depr);
    double plain = 0, plainAccumulated = asset.accum_depr;
    std::vector<int> months;
    for (int m = boughtYear == year ? boughtMonth : 1; m <= month; ++m) {
        if (charged.count(m)) continue;
        const int monthsSince = (year - boughtYear) * 12 + m - boughtMonth;
        const int lifeYear = std::clamp(monthsSince / 12 + 1, 1, lifeYears);
        const ExactAmount exactMonth = exactYearlyDepreciation(asset, lifeYear, exactAccumulated) / ExactAmount::whole(12);
        const double plainMonth = plainYearlyDepreciation(asset, lifeYear, plainAccumulated) / 12;
        exact += exactMonth;
        exactAccumulated += exactMonth;
        plain += plainMonth;
        plainAccumulated += plainMonth;
        months.push_back(m);
    }
    if (months.empty()) return {};
    PartPeriod part;
    part.charge = std::clamp<Halalas>(chargeHalalas(exact, plain), 0,
                                      std::max<Halalas>(remainingHalalas(asset, asset.accum_depr), 0));
    const auto monthText = [&](int m) { return day.substr(0, 5) + (m < 10 ? "0" : "") + std::to_string(m); };
    // Each run of consecutive months as its first and last, so a month a run charged between them is not named.
    for (std::size_t i = 0; i < months.size();) {
        std::size_t j = i;
        while (j + 1 < months.size() && months[j + 1] == months[j] + 1) ++j;
        part.label += (part.label.empty() ? "" : "، ") + monthText(months[i]) + (j > i ? " … " + monthText(months[j]) : "");
        i = j + 1;
    }
    return part;
}

}  // namespace

DisposalPreview FixedAssetService::disposalPreview(std::int64_t assetId, const std::string& date, double salePrice) {
    const Rows rows = base_.gateway().query("SELECT * FROM assets WHERE id = ?", {assetId});
    if (rows.empty()) throw ValidationError(kAssetMissing);
    const FixedAsset asset = fixedAssetFromRow(rows.front(), date);
    DisposalPreview p;
    const Halalas part = asset.is_disposed ? 0 : partPeriod(base_.gateway(), asset, date).charge;
    const Halalas accumulated = toHalalas(asset.accum_depr) + part;
    p.partCharge = fromHalalas(part);
    p.accumulated = fromHalalas(accumulated);
    p.carrying = fromHalalas(toHalalas(asset.cost) - accumulated);
    p.gain = fromHalalas(toHalalas(salePrice) - (toHalalas(asset.cost) - accumulated));
    return p;
}

std::vector<std::string> disposalPreviewLines(const DisposalPreview& p) {
    std::vector<std::string> lines;
    if (toHalalas(p.partCharge) > 0) lines.push_back("اهتلاك الفترة حتى تاريخ الاستبعاد " + formatAmount(p.partCharge));
    lines.push_back("القيمة الدفترية بعده " + formatAmount(p.carrying));
    const Halalas gain = toHalalas(p.gain);
    if (gain > 0) lines.push_back("ربح رأسمالي " + formatAmount(p.gain));
    else if (gain < 0) lines.push_back("خسارة رأسمالية " + formatAmount(-p.gain));
    else lines.push_back("لا ربح ولا خسارة");
    return lines;
}

WrittenJournal FixedAssetService::disposeAsset(std::int64_t assetId, const std::string& date,
                                               std::optional<std::int64_t> userId, double salePrice,
                                               std::optional<std::int64_t> cashAccountId) {
    DataGateway& db = base_.gateway();
    if (!base_.context().allowed("journals.edit")) throw ValidationError(std::string(kNoJournalsEditRight));
    const auto accumulated = accountIdForSetting("acc.accum_depreciation", "223");
    const auto gain = accountIdForSetting("acc.capital_gain", "44");
    const auto loss = accountIdForSetting("acc.capital_loss", "509");
    std::optional<std::int64_t> cash;
    const Rows offered = disposalCashAccounts();
    if (cashAccountId) {
        for (const Row& r : offered)
            if (valueToIntOrZero(r["id"]) == *cashAccountId) cash = cashAccountId;
    } else {
        const auto fallback = accountIdForSetting("acc.cash", "1311");
        for (const Row& r : offered)
            if (fallback && valueToIntOrZero(r["id"]) == *fallback) cash = fallback;
    }
    if (!accumulated || !gain || !loss || !cash) throw ValidationError(kNoDisposalAccounts);
    const Rows costAccounts = assetCostAccounts();
    const std::optional<std::int64_t> onlyCostAccount = defaultAssetCostAccount();

    std::string drawn;
    try {
        return db.transaction([&] {
            // Read inside the unit: on a file it holds the write lock, on the server the read is checked at
            // the commit, so two disposals of one asset cannot both pass.
            const Rows rows = db.query("SELECT * FROM assets WHERE id = ?", {assetId});
            if (rows.empty()) throw ValidationError(kAssetMissing);
            const FixedAsset asset = fixedAssetFromRow(rows.front(), date);
            if (asset.is_disposed) throw ValidationError(kAssetAlreadyDisposed);
            // The cost leaves the account it stands on; an asset without one (or on an account no longer
            // offered) is refused until its card names it.
            const std::optional<std::int64_t> fixedAssets = asset.account_id ? asset.account_id : onlyCostAccount;
            if (!fixedAssets || std::none_of(costAccounts.begin(), costAccounts.end(),
                                             [&](const Row& r) { return valueToIntOrZero(r["id"]) == *fixedAssets; }))
                throw ValidationError("الأصل «" + asset.name + "» بلا حساب فرعي لتكلفته — " + kAssetAccountRequired);

            // The part period up to the disposal is charged first, as the monthly runs would have charged it;
            // the gain or loss is then taken on what the asset carries after it.
            const PartPeriod period = partPeriod(db, asset, date);
            const Halalas part = period.charge;
            const std::optional<std::int64_t> expense = part > 0 ? accountIdForSetting("acc.depreciation", "507") : std::nullopt;
            if (part > 0 && !expense) throw ValidationError(kNoDepreciationAccounts);
            const Halalas accumulatedAfter = toHalalas(asset.accum_depr) + part;

            GeneratedJournal journal;
            journal.docDate = date;
            journal.description = "استبعاد الأصل " + asset.name;
            journal.sourceType = "asset_disposal";
            journal.sourceId = assetId;
            if (part > 0) {
                journal.lines.push_back({*expense, fromHalalas(part), 0, "اهتلاك حتى الاستبعاد " + asset.name, asset.cost_center_id});
                journal.lines.push_back({*accumulated, 0, fromHalalas(part), "مجمع اهتلاك " + asset.name, asset.cost_center_id});
            }
            journal.lines.push_back({*cash, salePrice, 0, "بيع " + asset.name});
            journal.lines.push_back({*accumulated, fromHalalas(accumulatedAfter), 0, "إقفال مجمع اهتلاك " + asset.name});
            journal.lines.push_back({*fixedAssets, 0, asset.cost, "استبعاد " + asset.name});
            const Halalas result = toHalalas(salePrice) - (toHalalas(asset.cost) - accumulatedAfter);
            if (result > 0) journal.lines.push_back({*gain, 0, fromHalalas(result), "ربح رأسمالي"});
            if (result < 0) journal.lines.push_back({*loss, fromHalalas(-result), 0, "خسارة رأسمالية"});
            double debit = 0, credit = 0;
            for (const auto& l : journal.lines) {
                debit += l.debit;
                credit += l.credit;
            }
            if (!isZeroAmount(debit - credit)) throw ValidationError(kDisposalUnbalanced);

            const WrittenJournal written = writeGeneratedJournal(base_, journal, userId);
            drawn = written.docNo;
            const std::int64_t changed =
                db.execute("UPDATE assets SET is_disposed = 1, accum_depr = " + sqlRoundedAmount("accum_depr + ?") +
                               " WHERE id = ? AND is_disposed = 0",
                           {fromHalalas(part), assetId});
            if (db.readsSeeOwnWrites() && changed != 1) throw ValidationError(kAssetAlreadyDisposed);
            if (part > 0)
                db.execute("INSERT INTO asset_depr (asset_id, doc_date, period, amount, accum_after, journal_id) "
                           "VALUES (?, ?, ?, ?, ?, ?)",
                           {assetId, date, period.label, fromHalalas(part), fromHalalas(accumulatedAfter), written.id});
            return written;
        }, [&drawn] {
            // A checked commit that met another device's change runs again on fresh data; what this attempt
            // drew was never taken on the server.
            drawn.clear();
        });
    } catch (...) {
        giveBackJournalNumber(base_, drawn);
        throw;
    }
}

DepreciationRunResult FixedAssetService::runDepreciation(const std::string& date, bool monthly,
                                                         std::optional<std::int64_t> userId) {
    DataGateway& db = base_.gateway();
    const int runYear = yearOf(date).value_or(yearOf(todayIsoDate()).value_or(2000));
    const std::string year = std::to_string(runYear);
    const std::string month = isIsoDay(date.substr(0, std::min<std::size_t>(10, date.size()))) ? date.substr(0, 7) : "";
    const std::string period = monthly ? kMonthly : kYearly;

    struct Charge {
        FixedAsset asset;
        double amount = 0;
    };
    std::string drawn;
    try {
        return db.transaction([&] {
            DepreciationRunResult result;
            // What this year (and month) already charged, per asset, read inside the unit so that two runs
            // started at once cannot both charge.
            // A cost correction's catch-up counts towards its year like the months charged, and marks no
            // period as done.
            std::map<std::int64_t, bool> yearlyDone;
            std::map<std::int64_t, Halalas> chargedInYear;
            std::map<std::int64_t, bool> monthDone;
            for (const Row& r : db.query("SELECT asset_id, period, doc_date, amount FROM asset_depr WHERE substr(doc_date, 1, 4) = ?",
                                         {year})) {
                const std::int64_t id = valueToIntOrZero(r["asset_id"]);
                const std::string kind = r.text("period");
                if (kind == kMonthly || kind == kCostCorrection) {
                    chargedInYear[id] += toHalalas(r.number("amount"));
                    if (kind == kMonthly && !month.empty() && r.text("doc_date").substr(0, 7) == month) monthDone[id] = true;
                } else {
                    yearlyDone[id] = true;
                }
            }

            std::vector<Charge> charges;
            for (const Row& row : db.query("SELECT * FROM assets WHERE is_disposed = 0 ORDER BY code, id")) {
                const FixedAsset asset = fixedAssetFromRow(row, date);
                const std::int64_t id = asset.id.value_or(0);
                const auto bought = yearOf(asset.purchase_date);
                if (bought && asset.purchase_date.substr(0, 10) > date.substr(0, 10) && isIsoDay(date.substr(0, 10))) {
                    ++result.notYetBought;
                    continue;
                }
                if (static_cast<int>(std::ceil(asset.life_years)) < 1) continue;
                if (monthly && (yearlyDone.count(id) || monthDone.count(id))) {
                    ++result.alreadyCharged;
                    continue;
                }
                if (!monthly && yearlyDone.count(id)) {
                    ++result.alreadyCharged;
                    continue;
                }
                const auto it = chargedInYear.find(id);
                const RunCharge charge = runCharge(asset, date, monthly, it == chargedInYear.end() ? 0 : it->second);
                if (charge.restAlreadyCharged) ++result.alreadyCharged;
                if (charge.amount <= 0) continue;
                charges.push_back({asset, fromHalalas(charge.amount)});
            }
            if (charges.empty()) return result;

            const auto expense = accountIdForSetting("acc.depreciation", "507");
            const auto accumulated = accountIdForSetting("acc.accum_depreciation", "223");
            if (!expense || !accumulated) throw ValidationError(kNoDepreciationAccounts);

            GeneratedJournal journal;
            journal.docDate = date;
            journal.description = "قيد اهتلاك " + period + " — " + std::to_string(charges.size()) + " أصل";
            journal.sourceType = "depreciation";
            journal.sourceId = 0;
            Halalas total = 0;
            for (const Charge& c : charges) {
                journal.lines.push_back({*expense, c.amount, 0, "اهتلاك " + c.asset.name, c.asset.cost_center_id});
                journal.lines.push_back({*accumulated, 0, c.amount, "مجمع اهتلاك " + c.asset.name, c.asset.cost_center_id});
                total += toHalalas(c.amount);
            }
            const WrittenJournal written = writeGeneratedJournal(base_, journal, userId);
            drawn = written.docNo;
            for (const Charge& c : charges) {
                const std::int64_t id = c.asset.id.value_or(0);
                const double after = fromHalalas(toHalalas(c.asset.accum_depr) + toHalalas(c.amount));
                // A delta, and only while the asset is in service: a disposal or another run that got in first
                // makes this run fail whole instead of overwriting what it wrote. The sum is kept in halalas.
                const std::int64_t changed = db.execute(
                    "UPDATE assets SET accum_depr = " + sqlRoundedAmount("accum_depr + ?") +
                        " WHERE id = ? AND is_disposed = 0 AND " + sqlRoundedAmount("accum_depr") + " = ?",
                    {c.amount, id, roundToHalalas(c.asset.accum_depr)});
                if (db.readsSeeOwnWrites() && changed != 1)
                    throw ValidationError("تغيّر الأصل «" + c.asset.name + "» أثناء التشغيل — أعد تشغيل الاهتلاك");
                db.execute("INSERT INTO asset_depr (asset_id, doc_date, period, amount, accum_after, journal_id) "
                           "VALUES (?, ?, ?, ?, ?, ?)",
                           {id, date, period, c.amount, after, written.id});
            }
            result.count = static_cast<int>(charges.size());
            result.journalId = written.id;
            result.docNo = written.docNo;
            result.total = fromHalalas(total);
            return result;
        }, [&drawn] { drawn.clear(); });
    } catch (...) {
        giveBackJournalNumber(base_, drawn);
        throw;
    }
}

void FixedAssetsState::setLoaded(std::vector<FixedAsset> assets, FixedAssetTotals totals, std::optional<std::int64_t> select) {
    assets_ = std::move(assets);
    totals_ = totals;
    loading_ = false;
    if (select) selected_ = select;
    if (!selected()) clearSelection();
}

const FixedAsset* FixedAssetsState::selected() const {
    if (!selected_) return nullptr;
    for (const FixedAsset& a : assets_)
        if (a.id == selected_) return &a;
    return nullptr;
}

std::string FixedAssetsState::totalsLine() const {
    if (!totals_) return {};
    return "التكلفة " + formatAmount(totals_->cost) + "  ·  مجمع الاهتلاك " + formatAmount(totals_->accumulated) +
           "  ·  القيمة الدفترية " + formatAmount(totals_->bookValue);
}

std::vector<std::string> FixedAssetsState::registerCells(const FixedAsset& a) {
    return {a.code, a.name, formatAmount(a.cost), formatAmount(a.accum_depr), formatAmount(a.bookValue()),
            depreciationMethodLabel(a.method), a.is_disposed ? "مستبعَد" : "قائم"};
}

std::string fixedAssetCostQuestion(double storedCost, double newCost, bool depreciated) {
    const Halalas change = toHalalas(newCost) - toHalalas(storedCost);
    return "تعديل التكلفة من " + formatAmount(storedCost) + " إلى " + formatAmount(newCost) +
           " يُرحِّل قيد تصحيح لشراء الأصل بالفرق " + formatAmount(fromHalalas(change < 0 ? -change : change)) +
           (depreciated ? " ويُصحِّح اهتلاك ما مضى على التكلفة الجديدة" : "") + " — أتابع؟";
}

std::string depreciationRunToast(const DepreciationRunResult& result) {
    std::string text = result.count > 0 ? "اهتلاك " + std::to_string(result.count) + " أصل بقيمة " +
                                              formatAmount(result.total) + " — وُلّد سند القيد رقم " + result.docNo
                                        : std::string(kNothingToDepreciate);
    if (result.alreadyCharged > 0)
        text += " · " + std::to_string(result.alreadyCharged) + " أصل اهتُلك مسبقاً لهذه الفترة";
    if (result.notYetBought > 0) text += " · " + std::to_string(result.notYetBought) + " أصل مشترى بعد تاريخ التشغيل";
    return text;
}

}  // namespace tesvar
