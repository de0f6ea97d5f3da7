/*
 * Turns raw spreadsheet rows of a vertical chart of accounts into account entries, and gives back
 * the Arabic words for stored category and type names. Reading takes two passes: the first
 * collects the accepted rows by code, the second walks each code up its parent links. That one
 * chain supplies both the level, which is its length, and the category, from which the nature
 * follows. The passes cannot be merged, because a row may name a parent that appears further down
 * the file.
 */
#include "reports/exchange/chart_layouts.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/visible_text.h"

namespace tesvar {

namespace {

// One accepted row as read, before anything is inferred. The code is absent because it is the key
// of the map that holds these rows.
struct VerticalReadRow {
    std::string name, statementType, parentCode;
    double debit = 0, credit = 0;
    std::string debitCell, creditCell;
    std::size_t order = 0;
};

// With ignoreCase both sides are lowered for ASCII letters, so "Sales Revenue" matches "revenue";
// Arabic text has no letter case to fold. The match is on substrings, not whole words.
bool verticalHoldsAnyOf(std::string_view text, std::initializer_list<std::string_view> words, bool ignoreCase) {
    const std::string haystack = ignoreCase ? utf8::asciiLower(text) : std::string(text);
    for (std::string_view w : words)
        if (haystack.find(ignoreCase ? utf8::asciiLower(w) : std::string(w)) != std::string::npos) return true;
    return false;
}

bool isVerticalRevenueName(std::string_view name) { return verticalHoldsAnyOf(name, {"إيراد", "ايراد", "revenue", "income"}, true); }

// The lists hold spelling variants side by side, with and without the space or the hamza, because
// the text is compared without any normalization.
bool isVerticalEquityName(std::string_view name) {
    return verticalHoldsAnyOf(name,
                      {"رأس المال", "رأسالمال", "راس المال", "راسالمال", "رأسمال", "حقوق الملكية", "جاري الشريك",
                       "جاري المالك", "المرحل", "مبقاة", "المحتجزة", "احتياطي"},
                      false);
}

bool isVerticalCodeDigits(std::string_view code) {
    return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric cell may arrive as "110.0", which becomes "110". One suffix goes at most: "110.00" is
// left as it is and then fails the digits test.
std::string verticalWithoutRealSuffix(std::string text) {
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return text;
}

// Columns count from 1, as in the template. A column beyond the end of a short row reads as an
// empty string, so rows of uneven length need no check by the caller.
std::string verticalCell(const std::vector<std::string>& row, std::size_t column) {
    return column >= 1 && column <= row.size() ? std::string(utf8::trim(row[column - 1])) : std::string();
}

// The chain starts with the code itself and ends at the topmost ancestor found among the rows. It
// stops at a parent that was not read, which includes an empty one, and at a code already visited,
// so 5 under 6 under 5 gives {5, 6} instead of looping forever. For a code present in the map the
// result holds at least that code.
std::vector<std::string> verticalAncestorChain(const std::map<std::string, VerticalReadRow>& read, const std::string& code) {
    std::vector<std::string> chain;
    std::set<std::string> inChain;
    std::string current = code;
    while (true) {
        const auto it = read.find(current);
        if (it == read.end() || !inChain.insert(current).second) break;
        chain.push_back(current);
        current = it->second.parentCode;
    }
    return chain;
}

// Needs a non-empty chain whose codes are all in the map, as verticalAncestorChain gives for a
// code that was read; chain.back() and read.at() rely on it.
std::string verticalInferredCategory(const std::map<std::string, VerticalReadRow>& read, const std::vector<std::string>& chain) {
    std::string type;
    // The nearest statement type wins: the account's own if it has one, otherwise that of the
    // closest ancestor with a filled cell.
    for (const std::string& code : chain) {
        const std::string& t = read.at(code).statementType;
        if (!t.empty()) {
            type = t;
            break;
        }
    }
    if (type.find("متاجرة") != std::string::npos) return "trading";
    // Any type that is neither trading nor balance sheet, an empty one included, lands here, and
    // the name of the top ancestor separates revenue from expense.
    if (type.find("ميزانية") == std::string::npos) return isVerticalRevenueName(read.at(chain.back()).name) ? "revenue" : "expense";
    for (const std::string& code : chain)
        if (isVerticalEquityName(read.at(code).name)) return "equity";
    // Equity has been tested first, since an equity account can sit under the same root as
    // liabilities. Then the root decides: 1101 under 110 under 1 is an asset, while a chain ending
    // at 2 is a liability.
    return chain.back() == "1" ? "asset" : "liability";
}

}  // namespace

std::string chartWordOfCategory(std::string_view category) {
    if (category == "liability") return "مطاليب";
    if (category == "equity") return "حقوق ملكية";
    if (category == "revenue") return "إيرادات";
    if (category == "expense") return "مصاريف";
    if (category == "trading") return "متاجرة";
    if (category == "closing") return "ختامية";
    return "موجودات";
}

// A type with no case of its own gets the word for a normal account, the same default that the
// reading direction uses.
std::string chartWordOfType(std::string_view accType) {
    if (accType == "final") return "ختامي";
    if (accType == "distributive") return "توزيعي";
    if (accType == "aggregate") return "تجميعي";
    return "عادي";
}

std::vector<VerticalAccountEntry> readVerticalChartRows(const std::vector<std::vector<std::string>>& rows) {
    std::map<std::string, VerticalReadRow> read;
    std::vector<std::string> fileOrder;
    for (const auto& row : rows) {
        const std::string code = verticalWithoutRealSuffix(visibleCode(verticalCell(row, 1)));
        // Title and header rows drop out here because their first cell is not made of digits. When
        // a code is repeated, the first row keeps its values.
        if (!isVerticalCodeDigits(code) || read.count(code)) continue;
        VerticalReadRow r;
        r.name = visibleTrimmed(verticalCell(row, 2));
        r.statementType = verticalCell(row, 3);
        r.parentCode = verticalWithoutRealSuffix(visibleCode(verticalCell(row, 5)));
        r.debitCell = verticalCell(row, 6);
        r.creditCell = verticalCell(row, 7);
        r.debit = toDoubleOrZero(LooseValue(r.debitCell));
        r.credit = toDoubleOrZero(LooseValue(r.creditCell));
        // Taken before the push below, so the first accepted row gets 0 and skipped rows leave no
        // gaps.
        r.order = fileOrder.size();
        read.emplace(code, std::move(r));
        fileOrder.push_back(code);
    }
    std::vector<VerticalAccountEntry> entries;
    entries.reserve(fileOrder.size());
    for (const std::string& code : fileOrder) {
        const VerticalReadRow& r = read.at(code);
        const std::vector<std::string> chain = verticalAncestorChain(read, code);
        VerticalAccountEntry e;
        e.code = code;
        // An account without a name shows its code, so the entry's name is not empty.
        e.name = r.name.empty() ? code : r.name;
        e.parentCode = r.parentCode;
        e.category = verticalInferredCategory(read, chain);
        e.nature = e.category == "asset" || e.category == "expense" || e.category == "trading" ? "debit" : "credit";
        e.level = static_cast<std::int64_t>(chain.size());
        e.debit = r.debit;
        e.credit = r.credit;
        e.debitCell = r.debitCell;
        e.creditCell = r.creditCell;
        e.order = r.order;
        entries.push_back(std::move(e));
    }
    // Sorting by level puts a parent before its children: rows 1101, 110, 1 with levels 3, 2, 1
    // come out as 1, 110, 1101. The sort must be stable, because entries of one level are to stay
    // in file order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const VerticalAccountEntry& a, const VerticalAccountEntry& b) { return a.level < b.level; });
    return entries;
}

}  // namespace tesvar
