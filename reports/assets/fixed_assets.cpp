#include "reports/assets/fixed_assets.h"

#include <algorithm>
#include <charconv>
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
// The row, of no amount, that marks where a change of life, salvage or method took effect: the charges after
// it spread what was left to depreciate then over the life that remains.
constexpr const char* kTermsChange = "تعديل شروط الاهتلاك";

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


}  // namespace

namespace {

// The life as months counted from the month of purchase (0 = that month), whatever its length: half a year
// is six months, never a year.
int lifeMonths(const FixedAsset& asset) {
    if (!(asset.life_years > 0)) return 0;
    return std::max(1, static_cast<int>(std::lround(std::min(asset.life_years, 1e6) * 12)));
}

// The share the method gives month k of the life: the same for each month under straight line, the weight
// of the month's year of life under the two digit methods (a year's charge is spread evenly over its months).
double monthWeight(const FixedAsset& asset, int k) {
    if (asset.life_years < 1) return 1;
    const int y = k / 12 + 1;
    if (asset.method == "declining") return std::clamp(asset.life_years - y + 1, 0.0, asset.life_years);
    if (asset.method == "increasing")
        return static_cast<double>(std::clamp(y, 1, std::max(1, static_cast<int>(std::floor(asset.life_years)))));
    return 1;
}

// Month index (from the month of purchase) of a day; none when either date cannot be read.
std::optional<int> monthOfLife(const FixedAsset& asset, const std::string& date) {
    const std::string bought = asset.purchase_date.substr(0, std::min<std::size_t>(10, asset.purchase_date.size()));
    const std::string day = date.substr(0, std::min<std::size_t>(10, date.size()));
    if (!isIsoDay(bought) || !isIsoDay(day)) return std::nullopt;
    return (std::stoi(day.substr(0, 4)) - std::stoi(bought.substr(0, 4))) * 12 + std::stoi(day.substr(5, 2)) -
           std::stoi(bought.substr(5, 2));
}

// Where the asset's terms were last changed after it was charged: the month of its life the new terms apply
// from and what was accumulated before it. Month 0 and nothing (an asset whose terms never changed after a
// run) spreads cost − salvage over the whole life, whatever came with the opening balances.
struct TermsBase {
    int month = 0;
    Halalas accumulated = 0;
    std::string since;  // the day the change took effect; empty for none
};

// The base of the asset from its recorded rows (any order): the latest change of terms, and what the rows
// before it (by date, then id) and the part of what is accumulated that no row carries (brought with the
// opening balances) add up to.
TermsBase termsBaseOf(const FixedAsset& asset, Rows rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
        return std::make_pair(x.text("doc_date"), valueToIntOrZero(x["id"])) < std::make_pair(y.text("doc_date"), valueToIntOrZero(y["id"]));
    });
    Halalas recorded = 0;
    for (const Row& r : rows) recorded += toHalalas(r.number("amount"));
    TermsBase base;
    Halalas running = toHalalas(asset.accum_depr) - recorded;
    for (const Row& r : rows) {
        if (r.text("period") == kTermsChange) {
            if (const std::optional<int> k = monthOfLife(asset, r.text("doc_date"))) base = {*k, running, r.text("doc_date")};
        }
        running += toHalalas(r.number("amount"));
    }
    return base;
}

// What the months `from` … `to` of the life are charged, `accumulated` being what the asset carries now and
// `already` what the runs since the base charged of those months (a yearly run after monthly ones takes the
// rest of its year): cost − salvage less what was accumulated at the base is spread over the life from the
// base month by the method's weights, each period taking its share, rounded once. A change of life, salvage
// or method so spreads the carrying amount at the change over the life that remains. The period that holds
// the last month of the life takes whatever the months before it left, so the asset is used up with its
// life; a run after the life takes only what months never run, or a life shortened past the months already
// charged, left.
Halalas spreadCharge(const FixedAsset& asset, const TermsBase& base, int from, int to, double accumulated, Halalas already = 0) {
    const Halalas remaining = remainingHalalas(asset, accumulated);
    const int months = lifeMonths(asset);
    if (remaining <= 0 || months < 1 || to < from) return 0;
    const int last = months - 1;
    from = std::max({from, 0, base.month});
    if (from > last) return remaining;
    if (to < from) return 0;
    to = std::min(to, last);
    if (to == last) return remaining;
    // The weights of the whole life are those the method's yearly rates give (for a life of part years the
    // sum of the years' digits of the life as written), less the months before the base.
    double share = 0;
    // Under a year of life its months share alike whatever the method: the life is one year of life.
    double whole = asset.life_years >= 1 && (asset.method == "declining" || asset.method == "increasing")
                       ? 12.0 * asset.life_years * (asset.life_years + 1) / 2
                       : static_cast<double>(months);
    for (int k = 0; k <= to; ++k) {
        const double w = monthWeight(asset, k);
        if (k < base.month) whole -= w;
        else if (k >= from) share += w;
    }
    if (!(whole > 0)) return remaining;
    const Halalas spread = remainingHalalas(asset, 0) - base.accumulated;
    return std::clamp<Halalas>(mulDivHalalas(spread, share, whole) - already, 0, remaining);
}

// A month of the revaluation method, month k of the life (0 = the month of purchase): a twelfth of the charge
// of its year of life on what is accumulated; under a year of life the life's own share, (cost − A) / (12 × L).
std::pair<ExactAmount, double> revaluationMonth(const FixedAsset& asset, int k, const ExactAmount& exactAccumulated,
                                                double plainAccumulated) {
    if (asset.life_years < 1) {
        if (!(asset.life_years > 0)) return {ExactAmount(), 0.0};
        const ExactAmount share = ExactAmount::of(asset.life_years) * ExactAmount::whole(12);
        return {(ExactAmount::of(asset.cost) - exactAccumulated) / share, (asset.cost - plainAccumulated) / (asset.life_years * 12)};
    }
    const int lifeYear = std::clamp(k / 12 + 1, 1, std::max(1, static_cast<int>(std::ceil(asset.life_years))));
    return {exactYearlyDepreciation(asset, lifeYear, exactAccumulated) / ExactAmount::whole(12),
            plainYearlyDepreciation(asset, lifeYear, plainAccumulated) / 12};
}

struct RunCharge {
    Halalas amount = 0;               // never below 0, never past what is left
    bool restAlreadyCharged = false;  // a yearly run whose year the months already charged
};

// What a run on `date` charges the asset: a monthly run its month, a yearly run its calendar year less
// `chargedInYear`, what the monthly runs and cost corrections of that year (since the base) charged.
RunCharge runCharge(const FixedAsset& asset, const TermsBase& base, const std::string& date, bool monthly,
                    Halalas chargedInYear) {
    RunCharge out;
    const int lifeYears = static_cast<int>(std::ceil(asset.life_years));
    if (lifeYears < 1) return out;
    const int runYear = yearOf(date).value_or(yearOf(todayIsoDate()).value_or(2000));
    const std::string month = isIsoDay(date.substr(0, std::min<std::size_t>(10, date.size()))) ? date.substr(0, 7) : "";
    const auto bought = yearOf(asset.purchase_date);
    const int n = std::max(runYear - bought.value_or(runYear) + 1, 1);
    const bool dated = isIsoDay(asset.purchase_date.substr(0, std::min<std::size_t>(10, asset.purchase_date.size())));
    if (asset.method != "revaluation") {
        // Undated purchases count from January of the run's year, as whole years.
        const int boughtMonth = dated ? std::stoi(asset.purchase_date.substr(5, 2)) : 1;
        const int yearStart = (dated ? (runYear - *bought) * 12 : 0) + 1 - boughtMonth;
        if (monthly) {
            const int k = (month.empty() ? std::nullopt : monthOfLife(asset, date)).value_or(yearStart);
            out.amount = spreadCharge(asset, base, k, k, asset.accum_depr);
            return out;
        }
        out.amount = spreadCharge(asset, base, yearStart, yearStart + 11, asset.accum_depr, chargedInYear);
        out.restAlreadyCharged = chargedInYear != 0 && out.amount == 0;
        return out;
    }
    // The revaluation method charges a share of what is left each year, a twelfth of it each month; the period
    // that holds the life's last month (or any after it) takes what is left, so it too ends with the life.
    const int last = lifeMonths(asset) - 1;
    const int boughtMonth = dated ? std::stoi(asset.purchase_date.substr(5, 2)) : 1;
    const int yearStart = (dated ? (runYear - *bought) * 12 : 0) + 1 - boughtMonth;
    const int runMonth = monthly ? (month.empty() ? std::nullopt : monthOfLife(asset, date)).value_or(yearStart) : yearStart + 11;
    if (runMonth >= last) {
        out.amount = std::max<Halalas>(remainingHalalas(asset, asset.accum_depr), 0);
        out.restAlreadyCharged = !monthly && chargedInYear != 0 && out.amount == 0;
        return out;
    }
    ExactAmount exact;
    double plain = 0;
    if (monthly) {
        std::tie(exact, plain) = revaluationMonth(asset, runMonth, ExactAmount::of(asset.accum_depr), asset.accum_depr);
    } else {
        std::tie(exact, plain) = calendarYearDepreciation(asset, n, dated ? monthsInPurchaseYear(asset) : 12, asset.accum_depr);
    }
    Halalas charge = chargeHalalas(exact, plain);
    if (!monthly && chargedInYear != 0) {
        // The months of the year already charged are taken off the year's charge.
        charge -= chargedInYear;
        if (charge <= 0) {
            out.restAlreadyCharged = true;
            return out;
        }
    }
    out.amount = std::max<Halalas>(std::min(charge, remainingHalalas(asset, asset.accum_depr)), 0);
    return out;
}

}  // namespace

std::vector<DepreciationScheduleRow> depreciationSchedule(const FixedAsset& asset, const Rows& recorded) {
    std::vector<DepreciationScheduleRow> rows;
    const int months = lifeMonths(asset);
    if (months < 1) return rows;
    const std::string bought = asset.purchase_date.substr(0, std::min<std::size_t>(10, asset.purchase_date.size()));
    const bool dated = isIsoDay(bought);
    const int boughtYear = dated ? std::stoi(bought.substr(0, 4)) : yearOf(todayIsoDate()).value_or(2000);
    const int boughtMonth = dated ? std::stoi(bought.substr(5, 2)) : 1;
    // What the runs and corrections recorded, by calendar year; the years they reach are shown as charged,
    // the rest of the last of them and the years after it as the yearly runs will charge them.
    std::map<int, Halalas> charged;
    std::set<int> yearlyRun;
    Halalas recordedTotal = 0;
    for (const Row& r : recorded) {
        const std::string day = r.text("doc_date").substr(0, 10);
        if (!isIsoDay(day)) continue;
        const int y = std::stoi(day.substr(0, 4));
        const Halalas amount = toHalalas(r.number("amount"));
        charged[y] += amount;
        recordedTotal += amount;
        const std::string kind = r.text("period");
        if (kind != kMonthly && kind != kCostCorrection && kind != kTermsChange) yearlyRun.insert(y);
    }
    const int lastRecorded = charged.empty() ? boughtYear - 1 : charged.rbegin()->first;
    const int rowsShown = std::max((boughtMonth - 1 + months + 11) / 12, lastRecorded - boughtYear + 1);
    // What is accumulated from outside the runs (brought with the opening balances) only counts beside them.
    Halalas accumulated = charged.empty() ? 0 : toHalalas(asset.accum_depr) - recordedTotal;
    FixedAsset projected = asset;
    const TermsBase base = charged.empty() ? TermsBase{} : termsBaseOf(asset, recorded);
    // What the last recorded year charged since the base, which its yearly run would take off the year.
    Halalas sinceBase = 0;
    for (const Row& r : recorded)
        if (r.text("doc_date").substr(0, 4) == std::to_string(lastRecorded) && r.text("doc_date") >= base.since)
            sinceBase += toHalalas(r.number("amount"));
    for (int n = 1; n <= rowsShown; ++n) {
        const int y = boughtYear + n - 1;
        Halalas amount = 0;
        if (y <= lastRecorded) amount = charged.count(y) ? charged[y] : 0;
        if (y >= lastRecorded && !yearlyRun.count(y)) {
            projected.accum_depr = fromHalalas(accumulated + amount);
            amount += runCharge(projected, base, std::to_string(y) + "-12-31", false, y == lastRecorded ? sinceBase : 0).amount;
        }
        accumulated += amount;
        rows.push_back({n, fromHalalas(amount), fromHalalas(accumulated), fromHalalas(toHalalas(asset.cost) - accumulated)});
    }
    return rows;
}

namespace {

// The terms a charge depends on besides the cost: a change of them is recorded with those it replaced.
struct Terms {
    double life_years = 0;
    double salvage = 0;
    std::string method;
    void applyTo(FixedAsset& asset) const {
        asset.life_years = life_years;
        asset.salvage = salvage;
        asset.method = method;
    }
};

Terms termsOf(const FixedAsset& asset) { return {asset.life_years, asset.salvage, asset.method}; }

// "life_years=5;salvage=0;method=straight": the terms a change replaced, on its row, each number as written
// back exactly.
std::string termsNote(const Terms& t) {
    const auto number = [](double v) {
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        return ec == std::errc() ? std::string(buffer, end) : std::string("0");
    };
    return "life_years=" + number(t.life_years) + ";salvage=" + number(t.salvage) + ";method=" + t.method;
}

// The terms of a change row's note; none for a row written before changes kept them (or not in that form),
// whose replay can only take the terms that followed it.
std::optional<Terms> termsOfNote(const std::string& note) {
    Terms t;
    bool life = false, salvage = false, method = false;
    std::size_t at = 0;
    while (at <= note.size()) {
        const std::size_t end = std::min(note.find(';', at), note.size());
        const std::string_view part = std::string_view(note).substr(at, end - at);
        const std::size_t eq = part.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = part.substr(0, eq), value = part.substr(eq + 1);
        const auto number = [&](double& out) {
            const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
            return ec == std::errc() && p == value.data() + value.size() && std::isfinite(out);
        };
        if (key == "life_years") life = number(t.life_years);
        else if (key == "salvage") salvage = number(t.salvage);
        else if (key == "method") {
            t.method = std::string(value);
            method = true;
        }
        at = end + 1;
    }
    if (!life || !salvage || !method) return std::nullopt;
    return t;
}

// What a correction of the cost changes in each year the runs charged: the recorded charges replayed on the
// corrected cost, each period under the life, salvage and method in force in it (the changes of terms are their
// history), each yearly run taking the rest of its year after the months, less what was recorded
// (earlier catch-ups included). What is accumulated from outside the runs (brought with the opening
// balances) stays as it is. In year order, only the years that change.
struct YearCatchUp {
    std::string year;
    std::string lastRunDate;
    Halalas amount = 0;  // below 0 when the cost was lowered
};

std::vector<YearCatchUp> costCorrectionCatchUps(DataGateway& db, const FixedAsset& corrected) {
    const Rows rows = db.query("SELECT id, doc_date, period, amount, notes FROM asset_depr WHERE asset_id = ? ORDER BY doc_date, id",
                               {corrected.id.value_or(0)});
    Halalas recorded = 0;
    for (const Row& r : rows) recorded += toHalalas(r.number("amount"));
    // The terms each row was charged under: the asset's own after its last change, and before each change the
    // terms its row kept, so the replay charges every period as the terms then in force charged it.
    std::vector<Terms> inForce(rows.size());
    Terms terms = termsOf(corrected);
    for (std::size_t i = rows.size(); i-- > 0;) {
        inForce[i] = terms;
        if (rows[i].text("period") == kTermsChange)
            if (const std::optional<Terms> before = termsOfNote(rows[i].text("notes"))) terms = *before;
    }
    FixedAsset replayed = corrected;
    Halalas accumulated = toHalalas(corrected.accum_depr) - recorded;
    std::map<std::string, Halalas> monthsOfYear;
    std::map<std::string, YearCatchUp> years;
    TermsBase base;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const std::string day = r.text("doc_date").substr(0, 10);
        const std::string kind = r.text("period");
        const Halalas was = toHalalas(r.number("amount"));
        Halalas now = was;
        inForce[i].applyTo(replayed);
        if (kind == kTermsChange) {
            // The terms changed here: what the replay has accumulated by then is spread from here on.
            if (const std::optional<int> k = monthOfLife(replayed, day)) base = {*k, accumulated, r.text("doc_date")};
            monthsOfYear[day.substr(0, 4)] = 0;
            continue;
        }
        if (kind == kCostCorrection) {
            now = 0;
        } else if (kind == kMonthly || kind == kYearly) {
            replayed.accum_depr = fromHalalas(accumulated);
            const bool monthly = kind == kMonthly;
            const std::string year = day.substr(0, 4);
            now = runCharge(replayed, base, day, monthly, monthly ? 0 : monthsOfYear[year]).amount;
            if (monthly) monthsOfYear[year] += now;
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

// A change of life, salvage or method of an asset the runs already charged takes effect from the first month
// they did not charge: a row of no amount dated on that month's first day marks it, keeping the terms in force
// until then, and the charges after it spread what was left to depreciate then over the life that remains,
// instead of charging the new terms as if they had held from the purchase. Inside the saving unit.
void markChangeOfTerms(DataGateway& db, const FixedAsset& stored, const FixedAsset& edited) {
    if (toHalalas(stored.salvage) == toHalalas(edited.salvage) && stored.life_years == edited.life_years &&
        stored.method == edited.method)
        return;
    std::optional<int> lastCharged;
    for (const Row& r : db.query("SELECT doc_date, period FROM asset_depr WHERE asset_id = ? AND period IN (?, ?) AND amount <> 0",
                                 {edited.id.value_or(0), std::string(kMonthly), std::string(kYearly)})) {
        const std::string day = r.text("doc_date").substr(0, std::min<std::size_t>(10, r.text("doc_date").size()));
        if (!isIsoDay(day)) continue;
        // A yearly run charges its calendar year to December.
        const std::string through = r.text("period") == kMonthly ? day : day.substr(0, 4) + "-12-31";
        if (const std::optional<int> k = monthOfLife(edited, through)) lastCharged = std::max(lastCharged.value_or(*k), *k);
    }
    if (!lastCharged) return;
    const std::string bought = edited.purchase_date.substr(0, 10);
    const int months = std::stoi(bought.substr(0, 4)) * 12 + std::stoi(bought.substr(5, 2)) - 1 + *lastCharged + 1;
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-01", months / 12, months % 12 + 1);
    db.execute("INSERT INTO asset_depr (asset_id, doc_date, period, amount, accum_after, journal_id, notes) "
               "VALUES (?, ?, ?, 0, ?, NULL, ?)",
               {edited.id.value_or(0), std::string(day), std::string(kTermsChange), roundToHalalas(stored.accum_depr),
                termsNote(termsOf(stored))});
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
                markChangeOfTerms(db, stored, asset);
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
        if (r.text("period") == kCostCorrection || r.text("period") == kTermsChange) continue;
        if (r.text("period") != kMonthly) return {};
        const std::string on = r.text("doc_date");
        if (on.size() >= 7 && isIsoDay(on.substr(0, 10))) charged.insert(std::stoi(on.substr(5, 2)));
    }
    std::vector<int> months;
    for (int m = boughtYear == year ? boughtMonth : 1; m <= month; ++m)
        if (!charged.count(m)) months.push_back(m);
    if (months.empty()) return {};
    PartPeriod part;
    const auto lifeMonth = [&](int m) { return (year - boughtYear) * 12 + m - boughtMonth; };
    if (asset.method != "revaluation") {
        // Each run of consecutive months takes its share of what is left, as the monthly runs would.
        FixedAsset charging = asset;
        const TermsBase base = termsBaseOf(asset, db.query("SELECT id, doc_date, period, amount FROM asset_depr WHERE asset_id = ?", {*asset.id}));
        for (std::size_t i = 0; i < months.size();) {
            std::size_t j = i;
            while (j + 1 < months.size() && months[j + 1] == months[j] + 1) ++j;
            const Halalas share = spreadCharge(charging, base, lifeMonth(months[i]), lifeMonth(months[j]), charging.accum_depr);
            part.charge += share;
            charging.accum_depr = fromHalalas(toHalalas(charging.accum_depr) + share);
            i = j + 1;
        }
    } else {
        ExactAmount exact, exactAccumulated = ExactAmount::of(asset.accum_depr);
        double plain = 0, plainAccumulated = asset.accum_depr;
        bool toTheEnd = false;  // the part period reaches the life's last month: it takes what is left
        for (int m : months) {
            if (lifeMonth(m) >= lifeMonths(asset) - 1) {
                toTheEnd = true;
                break;
            }
            const auto [exactMonth, plainMonth] = revaluationMonth(asset, lifeMonth(m), exactAccumulated, plainAccumulated);
            exact += exactMonth;
            exactAccumulated += exactMonth;
            plain += plainMonth;
            plainAccumulated += plainMonth;
        }
        part.charge = toTheEnd ? remainingHalalas(asset, asset.accum_depr) : chargeHalalas(exact, plain);
    }
    part.charge = std::clamp<Halalas>(part.charge, 0, std::max<Halalas>(remainingHalalas(asset, asset.accum_depr), 0));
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
            std::map<std::int64_t, bool> monthDone;
            std::map<std::int64_t, Rows> monthsOfYear;
            for (const Row& r : db.query("SELECT asset_id, period, doc_date, amount FROM asset_depr WHERE substr(doc_date, 1, 4) = ?",
                                         {year})) {
                const std::int64_t id = valueToIntOrZero(r["asset_id"]);
                const std::string kind = r.text("period");
                if (kind == kTermsChange) continue;
                if (kind == kMonthly || kind == kCostCorrection) {
                    monthsOfYear[id].push_back(r);
                    if (kind == kMonthly && !month.empty() && r.text("doc_date").substr(0, 7) == month) monthDone[id] = true;
                } else {
                    yearlyDone[id] = true;
                }
            }

            // The assets whose terms changed after they were charged, read whole for where the change took effect.
            std::set<std::int64_t> changedTerms;
            for (const Row& r : db.query("SELECT DISTINCT asset_id FROM asset_depr WHERE period = ?", {std::string(kTermsChange)}))
                changedTerms.insert(valueToIntOrZero(r["asset_id"]));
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
                const TermsBase base =
                    changedTerms.count(id)
                        ? termsBaseOf(asset, db.query("SELECT id, doc_date, period, amount FROM asset_depr WHERE asset_id = ?", {id}))
                        : TermsBase{};
                // What the year's months and corrections charged since the terms last changed.
                Halalas chargedInYear = 0;
                for (const Row& r : monthsOfYear[id])
                    if (r.text("doc_date") >= base.since) chargedInYear += toHalalas(r.number("amount"));
                const RunCharge charge = runCharge(asset, base, date, monthly, chargedInYear);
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
