/*
 * Builds the SQL text and the arguments for finding and ranking items by a typed text. The text is
 * split into words, and buildItemSearchFilter requires all of them, narrowing through the text
 * index where a word is long enough. Placeholders are bound by position, so a condition and its
 * arguments must agree in number and order; the rank and "begins" functions come in such pairs.
 */
#include "inventory/catalogue/item_search.h"

#include <algorithm>

#include "core/format/utf8.h"
#include "inventory/catalogue/item.h"
#include "database/schema/text_indexes.h"

namespace tesvar {

namespace {

constexpr std::string_view kWaw = "\xD9\x88";  // «و»
// Trigrams: a shorter word has nothing to look up.
constexpr std::size_t kTextIndexMinLength = 3;

std::string like(std::string_view column) {
    std::string out(column);
    out += kEscapedLike;
    return out;
}

}  // namespace

std::vector<std::string> splitSearchWords(std::string_view text) {
    const std::string_view trimmed = utf8::trim(text);
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        // Strips a leading "and" letter from words of three or more characters: «وشاي» is searched
        // as «شاي», while a two-letter word stays whole.
        if (word.starts_with(kWaw) && utf8::length(word) > 2) word.erase(0, kWaw.size());
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (std::size_t pos = 0; pos < trimmed.size();) {
        const std::size_t start = pos;
        const char32_t cp = utf8::next(trimmed, pos);
        if (utf8::isSpace(cp)) {
            flush();
        } else {
            // Copies the bytes of the whole character, so multi-byte letters are not split.
            word.append(trimmed.substr(start, pos - start));
        }
    }
    flush();
    if (words.empty() && !trimmed.empty()) words.emplace_back(trimmed);
    return words;
}

// Makes typed wildcards match themselves: 50%_a becomes 50\%\_a. The backslash is escaped too, as
// it is the escape sign.
std::string escapeLikeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

// Length counts per word, so "ab cd" does not reach the index although the text has five
// characters.
bool reachesTextIndex(std::string_view text) {
    for (const std::string& word : splitSearchWords(text))
        if (utf8::length(word) >= kTextIndexMinLength) return true;
    return false;
}

std::vector<std::string> textIndexWords(std::string_view text) {
    std::vector<std::string> out;
    for (std::string& word : splitSearchWords(text))
        if (utf8::length(word) >= kTextIndexMinLength && std::find(out.begin(), out.end(), word) == out.end())
            out.push_back(std::move(word));
    return out;
}

// Quotes inside the phrase are doubled so that they do not end it. A three-character word is
// limited to the name and code columns, because buildItemSearchFilter compares barcodes from four
// characters on.
std::string textIndexQuery(std::string_view word) {
    std::string phrase = "\"";
    for (char c : word) {
        if (c == '"') phrase += '"';
        phrase += c;
    }
    phrase += '"';
    return utf8::length(word) >= 4 ? phrase : "{name name_lat code} : " + phrase;
}

ItemSearchFilter buildItemSearchFilter(std::optional<std::int64_t> groupId, int securityLevel, bool activeOnly,
                                       std::string_view text, bool useTextIndex, const std::vector<std::string>& broadWords) {
    std::vector<std::string> parts;
    ItemSearchFilter filter;
    if (activeOnly) parts.emplace_back("is_active = 1");
    if (groupId) {
        parts.emplace_back("group_id = ?");
        filter.args.emplace_back(*groupId);
    }
    if (!utf8::trim(text).empty()) {
        for (const std::string& word : splitSearchWords(text)) {
            const Value pattern = "%" + escapeLikeText(word) + "%";
            std::string part = "(" + like("name") + " OR " + like("name_lat") + " OR " + like("code");
            int count = 3;
            if (utf8::length(word) >= 4) {
                part += " OR " + barcodeColumnsCondition("LIKE");
                // Three name and code comparisons plus six barcode columns; the count must equal
                // the placeholders in part.
                count = 9;
            }
            part += ")";
            if (useTextIndex && utf8::length(word) >= kTextIndexMinLength &&
                std::find(broadWords.begin(), broadWords.end(), word) == broadWords.end()) {
                // The word's own comparisons pick, in one pass, the items still listed for the index.
                parts.emplace_back("id IN (" + textIndexCandidates(TextIndex::items, part) + ")");
                // part now stands twice, inside the candidates and again on its own. A
                // four-character word thus adds 1 + 9 + 9 = 19 arguments, a three-character one 1
                // + 3 + 3 = 7.
                filter.args.emplace_back(textIndexQuery(word));
                for (int i = 0; i < count; ++i) filter.args.push_back(pattern);
            }
            parts.push_back(std::move(part));
            for (int i = 0; i < count; ++i) filter.args.push_back(pattern);
        }
    }
    // Added without a condition, so the where text is never empty.
    parts.emplace_back("security_level <= ?");
    filter.args.emplace_back(securityLevel);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) filter.where += " AND ";
        filter.where += parts[i];
    }
    return filter;
}

bool isBarcodeLengthText(std::string_view text) { return utf8::length(utf8::trim(text)) >= 4; }

std::string barcodeColumnsCondition(std::string_view op) {
    const std::string tail = op == "LIKE" ? std::string(kEscapedLike) : " " + std::string(op) + " ?";
    std::string out;
    for (std::string_view column : itemBarcodeColumns()) {
        if (!out.empty()) out += " OR ";
        out.append(column);
        out += tail;
    }
    return out;
}

// One copy per barcode column; the six must match the number of columns barcodeColumnsCondition
// walks through.
Args sixfoldArgument(const Value& value) { return Args(6, value); }

// Rank 0 is an exact code or barcode, 1 a code or barcode that begins with the text, 2 such a
// name, 3 the rest. Placeholders follow the order of itemSearchRankArgs: "abc" needs 4, "1234"
// needs 1 + 6 + 1 + 6 + 2 = 16.
std::string itemSearchRankOrder(std::string_view text) {
    const bool barcodes = isBarcodeLengthText(text);
    std::string out = "CASE WHEN code = ?";
    if (barcodes) out += " OR " + barcodeColumnsCondition("=");
    out += " THEN 0 WHEN " + like("code");
    if (barcodes) out += " OR " + barcodeColumnsCondition("LIKE");
    out += " THEN 1 WHEN " + like("name") + " OR " + like("name_lat") + " THEN 2 ELSE 3 END";
    return out;
}

std::string itemSearchBeginsCondition() { return "(" + like("code") + " OR " + like("name") + " OR " + like("name_lat") + ")"; }

// The % is added after escaping, so it stays a wildcard, and only at the end, so the match is on
// the beginning.
Args itemSearchBeginsArgs(std::string_view text) { return Args(3, Value(escapeLikeText(utf8::trim(text)) + "%")); }

Args itemSearchRankArgs(std::string_view text) {
    const std::string t(utf8::trim(text));
    const bool barcodes = isBarcodeLengthText(t);
    // Left unescaped because it is compared with =, where a backslash would count as text.
    const Value exact = t;
    const Value starts = escapeLikeText(t) + "%";
    Args args{exact};
    if (barcodes) {
        for (const Value& v : sixfoldArgument(exact)) args.push_back(v);
    }
    args.push_back(starts);
    if (barcodes) {
        for (const Value& v : sixfoldArgument(starts)) args.push_back(v);
    }
    args.push_back(starts);
    args.push_back(starts);
    return args;
}

}  // namespace tesvar
