#include "accounting/reports/ledger_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <unordered_set>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "accounting/common/amounts.h"
#include "accounting/posting/trade_document.h"

namespace tesvar {

namespace {
const Value kNull;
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
    // Each row's id, parent, code and figures are read once; the groups are built and walked as row numbers
    // and each row is copied once, into its group, at the end.
    const auto& keys = trialBalanceFigureKeys();
    constexpr std::size_t kFigures = 8;
    using Figures = std::array<Halalas, kFigures>;
    struct Facts {
        std::int64_t id = 0;
        const Value* parent = nullptr;
        std::string code;
        Figures figures{};
    };
    std::vector<Facts> facts(rows.size());
    std::unordered_set<std::int64_t> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Facts& f = facts[i];
        const LedgerRow& r = rows[i];
        f.id = toIntOrZero(ledgerRowValue(r, "id"));
        f.parent = &ledgerRowValue(r, "parent_id");
        f.code = ledgerRowValue(r, "code").toText();
        for (std::size_t k = 0; k < kFigures && k < keys.size(); ++k) f.figures[k] = toHalalas(toDoubleOrZero(ledgerRowValue(r, keys[k])));
        ids.insert(f.id);
    }
    std::map<std::optional<std::int64_t>, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Value& p = *facts[i].parent;
        std::optional<std::int64_t> parent;
        if (!p.isNull() && ids.count(toIntOrZero(p)) && toIntOrZero(p) != facts[i].id) parent = toIntOrZero(p);
        groups[parent].push_back(i);
    }
    const auto byCode = [&](std::size_t a, std::size_t b) { return facts[a].code < facts[b].code; };
    for (auto& [parent, group] : groups) std::stable_sort(group.begin(), group.end(), byCode);
    std::unordered_map<std::int64_t, Figures> totals;
    std::unordered_set<std::int64_t> visiting;
    const auto total = [&](const auto& self, std::size_t i) -> Figures {
        const std::int64_t id = facts[i].id;
        Figures sums = facts[i].figures;
        if (visiting.insert(id).second) {
            auto it = groups.find(id);
            if (it != groups.end())
                for (std::size_t child : it->second) {
                    const Figures c = self(self, child);
                    for (std::size_t k = 0; k < kFigures; ++k) sums[k] += c[k];
                }
            visiting.erase(id);
        }
        totals[id] = sums;
        return sums;
    };
    if (auto roots = groups.find(std::nullopt); roots != groups.end())
        for (std::size_t i : std::vector<std::size_t>(roots->second)) total(total, i);
    // A loop of parents has no root: its first row by code becomes one, until every row is reached.
    for (;;) {
        std::optional<std::size_t> unreached;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!totals.count(facts[i].id) && (!unreached || facts[i].code < facts[*unreached].code)) unreached = i;
        if (!unreached) break;
        const std::size_t root = *unreached;
        const std::int64_t siblingsOf = toIntOrZero(*facts[root].parent);
        auto& siblings = groups[siblingsOf];
        const std::int64_t id = facts[root].id;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](std::size_t i) { return facts[i].id == id; }),
                       siblings.end());
        if (siblings.empty()) groups.erase(siblingsOf);
        auto& top = groups[std::nullopt];
        top.insert(std::upper_bound(top.begin(), top.end(), root, byCode), root);
        total(total, root);
    }
    TrialBalanceRollUp out;
    for (const auto& [parent, group] : groups) {
        std::vector<LedgerRow>& copied = out.groups[parent];
        copied.reserve(group.size());
        for (std::size_t i : group) copied.push_back(rows[i]);
    }
    for (const auto& [id, sums] : totals) {
        std::vector<double> figures;
        figures.reserve(kFigures);
        for (Halalas h : sums) figures.push_back(fromHalalas(h));
        out.totals.emplace(id, std::move(figures));
    }
    return out;
}

namespace {

// A statement may run to hundreds of thousands of lines: the columns are found once per result shape (the
// rows of one query share theirs), not by name for every field of every line.
enum StatementColumn { kDocDate, kDocNo, kEntryNo, kSourceType, kSourceId, kJournalId, kDescription, kJournalNote,
                       kDebit, kCredit, kAccountId, kAccountCode, kAccountName, kFxRate, kStatementColumnCount };

// Asks the system to back the whole 2 MB pages inside a large block, not yet touched, with large pages: a
// long statement's lines fill tens of megabytes at once, and a new process pays for each 4 KB page it touches
// first (a fault, a page found, cleared and counted) some 6 000 times over for 100 000 lines. Only advice:
// where the system has no large page to give, or none of them, the block is paged as before.
void askForLargePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kLargePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace

struct StatementLinesBuilder::Reading {
    std::array<int, kStatementColumnCount> place{};
    const Row::Columns* shape = nullptr;
    // The title of the source met last: a statement's lines come from few kinds of source.
    std::string lastSource, lastTitle;
    bool anyTitle = false;
    std::string room[8];  // the text of a cell that is no text, one for each text read
    std::vector<CellView> cells;  // the cells of a Row added, viewed
};

// A line as it is read: its numbers, and its texts (the description already built) kept one after another in
// its block's text, until the line is made in its place among the statement's lines. Far smaller than the
// line itself, so a long statement touches its lines' memory once, where they end up, not once as they are
// read and again in their order.
struct StatementLinesBuilder::Pending {
    struct Text {
        std::uint32_t at = 0, size = 0;
    };
    Text docDate, docNo, description, sourceType, accountCode, accountName;
    const std::pair<std::string, std::string>* label = nullptr;  // the account's code and name, with labels
    std::int64_t sourceId = 0, journalId = 0, accountId = 0;
    double debit = 0, credit = 0, rate = 0;
};

struct StatementLinesBuilder::Block {
    std::vector<Pending> lines;
    std::string texts;
};

StatementLinesBuilder::StatementLinesBuilder(const std::vector<std::int64_t>& accountIds, const AccountLabels* labels,
                                             std::size_t expected)
    : severalAccounts_(accountIds.size() > 1), labels_(labels), reading_(std::make_unique<Reading>()),
      expected_(expected) {}

StatementLinesBuilder::~StatementLinesBuilder() = default;

void StatementLinesBuilder::add(const Row& queryRow, std::optional<double> rate) {
    add(viewOf(queryRow, reading_->cells), rate);
}

void StatementLinesBuilder::add(const RowView& q, std::optional<double> rate) {
    static constexpr std::array<std::string_view, kStatementColumnCount> kNames{
        "doc_date", "doc_no",      "entry_no",   "source_type",  "source_id",    "journal_id", "description",
        "journal_note", "debit",   "credit",     "account_id",   "account_code", "account_name", "fx_rate"};
    static const CellView kNull;
    static const std::pair<std::string, std::string> kNoLabel;
    // A cell's text as Value::toText gives it, without a copy where it is one already.
    const auto textOf = [](const CellView& c, std::string& room) -> std::string_view {
        if (c.isText()) return c.text;
        room = c.toText();
        return room;
    };
    const auto trim = [](std::string_view t) {
        const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
        while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
        return t;
    };
    const auto integerOf = [](const CellView& c) { return c.looseInteger(); };
    const auto numberOf = [](const CellView& c) { return c.looseNumber(); };
    Reading& r = *reading_;
    if (r.shape != &q.columns()) {
        r.shape = &q.columns();
        for (std::size_t k = 0; k < kNames.size(); ++k) {
            auto it = std::find(r.shape->begin(), r.shape->end(), kNames[k]);
            r.place[k] = it == r.shape->end() ? -1 : static_cast<int>(it - r.shape->begin());
        }
    }
    auto cell = [&](StatementColumn k) -> const CellView& {
        return r.place[k] >= 0 && static_cast<std::size_t>(r.place[k]) < q.size() ? q[static_cast<std::size_t>(r.place[k])]
                                                                                  : kNull;
    };
    // A block's texts are found by 32-bit offsets: a block is closed well before they could overflow.
    constexpr std::size_t kBlockTexts = std::size_t{1} << 30;
    if (blocks_.empty() || blocks_.back().lines.size() == blocks_.back().lines.capacity() ||
        blocks_.back().texts.size() > kBlockTexts) {
        // Each block twice the one before, up to a cap: a short statement takes little, a long one few
        // blocks, large enough to be given large pages.
        constexpr std::size_t kFirstBlockLines = 4096;
        const std::size_t grown = kFirstBlockLines << std::min<std::size_t>(blocks_.size(), 4);
        const std::size_t room = size_ < expected_ ? expected_ - size_ : grown;
        Block& block = blocks_.emplace_back();
        block.lines.reserve(room);
        block.texts.reserve(room * 96);
        askForLargePages(block.lines.data(), block.lines.capacity() * sizeof(Pending));
        askForLargePages(block.texts.data(), block.texts.capacity());
    }
    Block& block = blocks_.back();
    ++size_;
    std::string& texts = block.texts;
    Pending& line = block.lines.emplace_back();
    const auto keep = [&](std::string_view t) {
        const Pending::Text kept{static_cast<std::uint32_t>(texts.size()), static_cast<std::uint32_t>(t.size())};
        texts += t;
        return kept;
    };
    const auto sinceHere = [&](std::size_t at) {
        return Pending::Text{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(texts.size() - at)};
    };
    line.docDate = keep(textOf(cell(kDocDate), r.room[0]));
    const std::string_view sourceType = textOf(cell(kSourceType), r.room[1]);
    line.sourceType = keep(sourceType);
    line.sourceId = integerOf(cell(kSourceId));
    line.journalId = integerOf(cell(kJournalId));
    line.accountId = integerOf(cell(kAccountId));
    line.debit = numberOf(cell(kDebit));
    line.credit = numberOf(cell(kCredit));
    std::string_view accountCode, accountName;
    if (labels_) {
        auto it = labels_->find(line.accountId);
        line.label = it == labels_->end() ? &kNoLabel : &it->second;
        accountCode = line.label->first;
        accountName = line.label->second;
    } else {
        accountCode = textOf(cell(kAccountCode), r.room[6]);
        line.accountCode = keep(accountCode);
        accountName = textOf(cell(kAccountName), r.room[7]);
        line.accountName = keep(accountName);
    }
    const std::string_view entryNo = trim(textOf(cell(kEntryNo), r.room[2]));
    const std::string_view docNo = trim(textOf(cell(kDocNo), r.room[3]));
    if (!r.anyTitle || sourceType != r.lastSource) {
        r.lastSource = sourceType;
        r.lastTitle = journalSourceTitle(r.lastSource);
        r.anyTitle = true;
    }
    std::string_view note = trim(textOf(cell(kDescription), r.room[4]));
    if (note.empty()) note = trim(textOf(cell(kJournalNote), r.room[5]));
    if (note == r.lastTitle || note == "سند قبض" || note == "سند صرف" || note == "سند دفع") note = {};
    const std::size_t description = texts.size();
    texts += r.lastTitle;
    if (!entryNo.empty() && !docNo.empty()) {
        texts += " رقم ";
        texts += docNo;
    }
    if (!note.empty()) {
        texts += " — ";
        texts += note;
    }
    if (severalAccounts_ && !accountCode.empty()) {
        const std::size_t before = texts.size();
        texts += " · ";
        texts += accountCode;
        texts += ' ';
        texts += accountName;
        while (texts.size() > before && texts.back() == ' ') texts.pop_back();
    }
    line.description = sinceHere(description);
    line.docNo = keep(entryNo.empty() ? docNo : entryNo);
    line.rate = rate ? *rate : numberOf(cell(kFxRate));
}

std::vector<AccountStatementLine> StatementLinesBuilder::finish(const std::vector<std::size_t>* order,
                                                                double openingBalance, double openingDisplayBalance,
                                                                std::optional<std::int64_t> displayCurrencyId) {
    // Each line is made once, in its order, in a vector of its exact size, and given its running balance.
    std::vector<AccountStatementLine> out;
    out.reserve(size_);
    askForLargePages(out.data(), out.capacity() * sizeof(AccountStatementLine));
    // Where each block starts among the lines.
    std::vector<std::size_t> starts;
    starts.reserve(blocks_.size());
    std::size_t start = 0;
    for (const Block& block : blocks_) {
        starts.push_back(start);
        start += block.lines.size();
    }
    // The running balance is kept in halalas: a long statement adds no drift.
    Halalas balance = toHalalas(openingBalance);
    double displayBalance = openingDisplayBalance;
    for (std::size_t i = 0; i < size_; ++i) {
        const std::size_t at = order ? (*order)[i] : i;
        const std::size_t b = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
        const Block& block = blocks_[b];
        const Pending& p = block.lines[at - starts[b]];
        const auto text = [&](std::string& into, Pending::Text t) { into.assign(block.texts, t.at, t.size); };
        AccountStatementLine& line = out.emplace_back();
        text(line.docDate, p.docDate);
        text(line.docNo, p.docNo);
        text(line.description, p.description);
        text(line.sourceType, p.sourceType);
        line.sourceId = p.sourceId;
        line.journalId = p.journalId;
        line.accountId = p.accountId;
        if (p.label) {
            line.accountCode = p.label->first;
            line.accountName = p.label->second;
        } else {
            text(line.accountCode, p.accountCode);
            text(line.accountName, p.accountName);
        }
        line.debit = p.debit;
        line.credit = p.credit;
        balance += toHalalas(line.debit) - toHalalas(line.credit);
        line.balance = fromHalalas(balance);
        if (p.rate > 0 && displayCurrencyId) {
            AccountStatementFx& fx = line.fx.emplace();
            fx.debit = line.debit / p.rate;
            fx.credit = line.credit / p.rate;
            displayBalance += fx.debit - fx.credit;
            fx.balance = displayBalance;
        }
    }
    blocks_.clear();
    size_ = 0;
    return out;
}

std::vector<AccountStatementLine> buildStatementLines(const Rows& queryRows, const std::vector<std::int64_t>& accountIds,
                                                      double openingBalance, double openingDisplayBalance,
                                                      std::optional<std::int64_t> displayCurrencyId,
                                                      const AccountLabels* labels) {
    StatementLinesBuilder builder(accountIds, labels, queryRows.size());
    for (const Row& row : queryRows) builder.add(row);
    return builder.finish(nullptr, openingBalance, openingDisplayBalance, displayCurrencyId);
}

std::vector<AccountStatementLine> buildStatementLines(Rows&& queryRows, const std::vector<std::size_t>& order,
                                                      const std::vector<std::int64_t>& accountIds, double openingBalance,
                                                      double openingDisplayBalance,
                                                      std::optional<std::int64_t> displayCurrencyId,
                                                      const AccountLabels* labels, const std::vector<double>* rates) {
    // The query rows are let go one by one as they are read: their memory serves the lines built after them.
    Rows rows = std::move(queryRows);
    static const auto kNoColumns = std::make_shared<const Row::Columns>();
    StatementLinesBuilder builder(accountIds, labels, order.size());
    for (const std::size_t at : order) {
        builder.add(rows[at], rates ? std::optional<double>((*rates)[at]) : std::nullopt);
        rows[at] = Row(kNoColumns, {});
    }
    return builder.finish(nullptr, openingBalance, openingDisplayBalance, displayCurrencyId);
}

bool compareByTotalDescending(const LedgerRow& a, const LedgerRow& b) {
    return toDoubleOrZero(ledgerRowValue(a, "total")) > toDoubleOrZero(ledgerRowValue(b, "total"));
}

}  // namespace tesvar
