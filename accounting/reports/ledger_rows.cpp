#include "accounting/reports/ledger_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>

#include "accounting/common/amounts.h"
#include "accounting/posting/trade_document.h"

namespace tesvar {

namespace {
const Value kNull;

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
}  // namespace

const Value& ledgerRowValue(const LedgerRow& row, std::string_view key) {
    for (const auto& [k, v] : row)
        if (k == key) return v;
    return kNull;
}

void setLedgerRowValue(LedgerRow& row, std::string_view key, Value value) {
    for (auto& [k, v] : row)
        if (k == key) {
            v = std::move(value);
            return;
        }
    row.emplace_back(std::string(key), std::move(value));
}

LedgerRow ledgerRowFrom(const Row& row) {
    LedgerRow out;
    out.reserve(row.size() + 8);  // room for the figures a report adds, without moving every pair again
    for (std::size_t i = 0; i < row.size(); ++i) out.emplace_back(row.columns()[i], row[i]);
    return out;
}

std::string journalSourceTitle(std::string_view t) {
    static const std::map<std::string_view, std::string_view> titles = {
        {"receipt", "سند قبض"},         {"payment", "سند صرف"},           {"expense", "سند مصروف"},
        {"opening", "قيد افتتاحي"},      {"manual", "قيد يومية"},          {"closing", "قيد إقفال"},
        {"depreciation", "قيد إهلاك"},   {"adjustment", "قيد تسوية"},      {"cost_adjust", "تعديل تكلفة"},
        {"payroll", "قيد مسير رواتب"},   {"year_close", "إقفال سنوي"},     {"production", "أمر تشغيل"},
        {"stock_take", "تسوية جرد"},     {"asset_disposal", "استبعاد أصل"}, {"closing_stock", "بضاعة آخر المدة"},
        {"asset_purchase", "شراء أصل"}};
    auto it = titles.find(t);
    return it != titles.end() ? std::string(it->second) : documentKindTitle(t);
}

std::string displayCurrencyText(double amount, const std::optional<DisplayCurrency>& currency) {
    if (!currency || currency->rate <= 0 || std::fabs(amount) < 1e-7) return {};
    return formatAmount(amount / currency->rate) + " " + currency->symbol;
}

const std::vector<std::string>& trialBalanceFigureKeys() {
    static const std::vector<std::string> keys = {"open_d", "open_c", "per_d", "per_c", "cur_d", "cur_c", "end_d", "end_c"};
    return keys;
}

SqlStatement trialBalanceSumsStatement(const std::string& from, const std::string& to, std::optional<std::int64_t> branchId) {
    std::string sql =
        "SELECT jl.account_id AS account_id, "
        "COALESCE(SUM(CASE WHEN jl.doc_date < ?1 THEN jl.debit ELSE 0 END), 0) AS open_d, "
        "COALESCE(SUM(CASE WHEN jl.doc_date < ?1 THEN jl.credit ELSE 0 END), 0) AS open_c, "
        "COALESCE(SUM(CASE WHEN jl.doc_date >= ?1 THEN jl.debit ELSE 0 END), 0) AS per_d, "
        "COALESCE(SUM(CASE WHEN jl.doc_date >= ?1 THEN jl.credit ELSE 0 END), 0) AS per_c "
        "FROM journal_lines jl WHERE jl.doc_date <= ?2";
    Args args{from, to};
    if (branchId) {
        sql += " AND jl.branch_id = ?3";
        args.emplace_back(*branchId);
    }
    sql += " GROUP BY jl.account_id";
    return {std::move(sql), std::move(args)};
}

TrialBalanceSums& TrialBalanceSums::operator+=(const TrialBalanceSums& o) {
    openDebit += o.openDebit;
    openCredit += o.openCredit;
    periodDebit += o.periodDebit;
    periodCredit += o.periodCredit;
    return *this;
}

LedgerRow trialBalanceRowFigures(const Row& q) {
    TrialBalanceSums sums;
    sums.openDebit = toHalalas(q.number("open_d"));
    sums.openCredit = toHalalas(q.number("open_c"));
    sums.periodDebit = toHalalas(q.number("per_d"));
    sums.periodCredit = toHalalas(q.number("per_c"));
    return trialBalanceRowFigures(q, sums);
}

LedgerRow trialBalanceRowFigures(const Row& q, const TrialBalanceSums& sums) {
    LedgerRow row;
    for (const char* k : {"id", "code", "name", "parent_id", "category", "nature", "level"}) row.emplace_back(k, q[k]);
    // Summed in halalas so that the closing figures are exact differences.
    const Halalas od = sums.openDebit, oc = sums.openCredit, pd = sums.periodDebit, pc = sums.periodCredit;
    const Halalas cd = od + pd, cc = oc + pc;
    row.emplace_back("open_d", fromHalalas(od));
    row.emplace_back("open_c", fromHalalas(oc));
    row.emplace_back("per_d", fromHalalas(pd));
    row.emplace_back("per_c", fromHalalas(pc));
    row.emplace_back("cur_d", fromHalalas(cd));
    row.emplace_back("cur_c", fromHalalas(cc));
    row.emplace_back("end_d", fromHalalas(cd > cc ? cd - cc : 0));
    row.emplace_back("end_c", fromHalalas(cc > cd ? cc - cd : 0));
    return row;
}

TrialBalanceRollUp rollUpTrialBalance(const std::vector<LedgerRow>& rows) {
    TrialBalanceRollUp out;
    std::set<std::int64_t> ids;
    for (const auto& r : rows) ids.insert(toIntOrZero(ledgerRowValue(r, "id")));
    for (const auto& r : rows) {
        const Value& p = ledgerRowValue(r, "parent_id");
        std::optional<std::int64_t> parent;
        if (!p.isNull() && ids.count(toIntOrZero(p)) && toIntOrZero(p) != toIntOrZero(ledgerRowValue(r, "id"))) parent = toIntOrZero(p);
        out.groups[parent].push_back(r);
    }
    for (auto& [parent, group] : out.groups)
        std::stable_sort(group.begin(), group.end(), [](const LedgerRow& a, const LedgerRow& b) {
            return ledgerRowValue(a, "code").toText() < ledgerRowValue(b, "code").toText();
        });
    const auto& keys = trialBalanceFigureKeys();
    std::set<std::int64_t> visiting;
    std::function<std::vector<Halalas>(const LedgerRow&)> total = [&](const LedgerRow& r) {
        auto id = toIntOrZero(ledgerRowValue(r, "id"));
        std::vector<Halalas> sums;
        for (const auto& k : keys) sums.push_back(toHalalas(toDoubleOrZero(ledgerRowValue(r, k))));
        if (visiting.insert(id).second) {
            auto it = out.groups.find(id);
            if (it != out.groups.end())
                for (const auto& child : it->second) {
                    auto c = total(child);
                    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += c[i];
                }
            visiting.erase(id);
        }
        std::vector<double> figures;
        for (auto s : sums) figures.push_back(fromHalalas(s));
        out.totals[id] = figures;
        return sums;
    };
    auto roots = out.groups.find(std::nullopt);
    if (roots != out.groups.end())
        for (const auto& r : roots->second) total(r);
    // A loop of parents has no root: its first row by code becomes one, until every row is reached.
    for (;;) {
        const LedgerRow* unreached = nullptr;
        for (const auto& r : rows)
            if (!out.totals.count(toIntOrZero(ledgerRowValue(r, "id"))) &&
                (!unreached || ledgerRowValue(r, "code").toText() < ledgerRowValue(*unreached, "code").toText()))
                unreached = &r;
        if (!unreached) break;
        const LedgerRow root = *unreached;
        const Value& p = ledgerRowValue(root, "parent_id");
        auto& siblings = out.groups[toIntOrZero(p)];
        const auto id = toIntOrZero(ledgerRowValue(root, "id"));
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                      [&](const LedgerRow& r) { return toIntOrZero(ledgerRowValue(r, "id")) == id; }),
                       siblings.end());
        if (siblings.empty()) out.groups.erase(toIntOrZero(p));
        auto& top = out.groups[std::nullopt];
        top.insert(std::upper_bound(top.begin(), top.end(), root, [](const LedgerRow& a, const LedgerRow& b) {
                       return ledgerRowValue(a, "code").toText() < ledgerRowValue(b, "code").toText();
                   }),
                   root);
        total(root);
    }
    return out;
}

std::vector<LedgerRow> buildStatementRows(const Rows& queryRows, const std::vector<std::int64_t>& accountIds,
                                          double openingBalance, double openingDisplayBalance,
                                          std::optional<std::int64_t> displayCurrencyId, const AccountLabels* labels) {
    std::vector<LedgerRow> out;
    out.reserve(queryRows.size());
    static const std::pair<std::string, std::string> kNoLabel;
    // A statement may run to hundreds of thousands of lines: the columns are found once per result shape
    // (the rows of one query share theirs), not by name for every field of every line.
    enum Column { kDebit, kCredit, kEntryNo, kDocNo, kSourceType, kDescription, kJournalNote, kAccountId, kAccountCode,
                  kAccountName, kFxRate, kColumnCount };
    static constexpr std::array<std::string_view, kColumnCount> kNames{
        "debit", "credit", "entry_no", "doc_no", "source_type", "description", "journal_note", "account_id", "account_code",
        "account_name", "fx_rate"};
    std::array<int, kColumnCount> place{};
    const Row::Columns* shape = nullptr;
    static const Value kNull;
    // The running balance is kept in halalas: a long statement adds no drift.
    Halalas balance = toHalalas(openingBalance);
    double displayBalance = openingDisplayBalance;
    for (const auto& q : queryRows) {
        if (shape != &q.columns()) {
            shape = &q.columns();
            for (std::size_t k = 0; k < kNames.size(); ++k) {
                auto it = std::find(shape->begin(), shape->end(), kNames[k]);
                place[k] = it == shape->end() ? -1 : static_cast<int>(it - shape->begin());
            }
        }
        auto cell = [&](Column k) -> const Value& {
            return place[k] >= 0 && static_cast<std::size_t>(place[k]) < q.size() ? q[static_cast<std::size_t>(place[k])] : kNull;
        };
        LedgerRow row = ledgerRowFrom(q);
        std::string accountCode, accountName;
        if (labels) {
            auto it = labels->find(toIntOrZero(cell(kAccountId)));
            const auto& label = it == labels->end() ? kNoLabel : it->second;
            accountCode = label.first;
            accountName = label.second;
            setLedgerRowValue(row, "account_code", it == labels->end() ? Value() : Value(accountCode));
            setLedgerRowValue(row, "account_name", it == labels->end() ? Value() : Value(accountName));
        } else {
            accountCode = cell(kAccountCode).toText();
            accountName = cell(kAccountName).toText();
        }
        balance += toHalalas(toDoubleOrZero(cell(kDebit))) - toHalalas(toDoubleOrZero(cell(kCredit)));
        std::string entryNo = trimmed(cell(kEntryNo).toText());
        std::string docNo = trimmed(cell(kDocNo).toText());
        std::string kind = journalSourceTitle(cell(kSourceType).toText());
        std::string head = !entryNo.empty() && !docNo.empty() ? kind + " رقم " + docNo : kind;
        std::string note = trimmed(cell(kDescription).toText());
        if (note.empty()) note = trimmed(cell(kJournalNote).toText());
        if (note == kind || note == "سند قبض" || note == "سند صرف" || note == "سند دفع") note.clear();
        std::string suffix;
        if (accountIds.size() > 1 && !accountCode.empty()) suffix = rtrim(" · " + accountCode + " " + accountName);
        double rate = toDoubleOrZero(cell(kFxRate));
        double fxDebit = 0, fxCredit = 0;
        if (rate > 0) {
            fxDebit = toDoubleOrZero(cell(kDebit)) / rate;
            fxCredit = toDoubleOrZero(cell(kCredit)) / rate;
            if (displayCurrencyId) displayBalance += fxDebit - fxCredit;
        }
        setLedgerRowValue(row, "doc_no", entryNo.empty() ? docNo : entryNo);
        setLedgerRowValue(row, "kind_label", kind);
        setLedgerRowValue(row, "description", head + (note.empty() ? "" : " — " + note) + suffix);
        setLedgerRowValue(row, "balance", fromHalalas(balance));
        if (displayCurrencyId && rate > 0) {
            setLedgerRowValue(row, "fx_debit", fxDebit);
            setLedgerRowValue(row, "fx_credit", fxCredit);
            setLedgerRowValue(row, "fx_balance", displayBalance);
        }
        out.push_back(std::move(row));
    }
    return out;
}

bool compareByTotalDescending(const LedgerRow& a, const LedgerRow& b) {
    return toDoubleOrZero(ledgerRowValue(a, "total")) > toDoubleOrZero(ledgerRowValue(b, "total"));
}

}  // namespace tesvar
