/*
 * Translates a text in stages: the run-time dictionary, the exact table, the two halves around a
 * separator, then the patterns, and the text itself when nothing matches. The exact rows and
 * patterns are fixed once the constructor ends and are read without a lock; the dictionary
 * pointer, the pattern cache and the scan counter change later and are guarded by the mutex. The
 * free functions work on one shared instance, and an atomic language flag decides whether tr()
 * consults it at all.
 */
#include "core/text/translation.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "core/format/counted.h"

namespace tesvar {

namespace embedded {
extern const std::string_view exactTranslations;
extern const std::string_view patternTranslations;
}  // namespace embedded

namespace {

// Atomic because the language is read and set without a lock; Arabic holds until
// setUiLanguage("en") is called.
std::atomic<bool> gEnglish{false};

// A remembered result per distinct text keeps tr() cheap; the bound keeps texts built from data (names,
// numbers) from growing it without end.
constexpr std::size_t kCacheLimit = 50000;

// Both characters of a pair are consumed together, so an escaped backslash followed by "n" yields
// a backslash and the letter, not a line break. An unknown pair or a backslash at the very end is
// kept as written.
std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[i + 1];
            if (n == 'n' || n == 't' || n == '\\') {
                out.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : '\\');
                ++i;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// The line is split at its first raw tab before either side is unescaped, so a key can hold a tab
// written as "\t", and further raw tabs belong to the value. A line without a tab is skipped, and
// the last line needs no line break.
template <class F>
void forEachRow(std::string_view text, F&& row) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        row(unescape(line.substr(0, tab)), unescape(line.substr(tab + 1)));
    }
}

// Gives one piece more than there are placeholders, empty pieces included: "{} / {}" gives "", " /
// " and "". matchPattern relies on this to tell where the text must begin and end.
std::vector<std::string> splitAtPlaceholders(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = s.find("{}", pos);
        if (at == std::string::npos) {
            parts.push_back(s.substr(pos));
            return parts;
        }
        parts.push_back(s.substr(pos, at - pos));
        pos = at + 2;
    }
}

// The length the piece would have as an escaped regular expression, in bytes. No expression is
// ever built; the number serves only to order the patterns.
std::size_t escapedLength(const std::string& part) {
    static constexpr std::string_view kSpecial = "[]{}()*+?.\\^$|-/";
    std::size_t n = part.size();
    for (char c : part)
        if (kSpecial.find(c) != std::string_view::npos) ++n;
    return n;
}

// Matches the whole text against parts joined by lazy captures: the first capture as short as the rest of
// the match allows, then the next.
bool matchFrom(const std::vector<std::string>& parts, std::size_t k, std::string_view text, std::size_t pos,
               std::vector<std::string_view>& captures) {
    if (k == parts.size()) return pos == text.size();
    const std::string& part = parts[k];
    const bool last = k + 1 == parts.size();
    // Comparing the remaining length first keeps the closing literal from overlapping what is
    // already matched: "a{}a" does not match "a", because nothing is left after the opening piece.
    if (last) {
        // The final literal closes the text: the capture before it runs to its start.
        if (text.size() - pos < part.size() || text.substr(text.size() - part.size()) != part) return false;
        captures.push_back(text.substr(pos, text.size() - part.size() - pos));
        return true;
    }
    // If the rest fails with this occurrence of the piece, its capture is removed and the next
    // occurrence is tried, so a failed attempt leaves `captures` as it was.
    for (std::size_t at = text.find(part, pos); at != std::string_view::npos; at = text.find(part, at + 1)) {
        captures.push_back(text.substr(pos, at - pos));
        if (matchFrom(parts, k + 1, text, at + part.size(), captures)) return true;
        captures.pop_back();
        if (part.empty() && at >= text.size()) break;
    }
    return false;
}

// The first piece must open the text and the last must close it. The captures are views into
// `text` and are copied into strings before the template is filled.
std::optional<std::string> matchPattern(const TranslationTables::Pattern& p, std::string_view text) {
    const std::vector<std::string>& parts = p.parts;
    if (parts.size() == 1) {
        if (text != parts[0]) return std::nullopt;
        return fillPlaceholders(p.templateText, {});
    }
    if (text.substr(0, parts[0].size()) != parts[0]) return std::nullopt;
    std::vector<std::string_view> captures;
    if (!matchFrom(parts, 1, text, parts[0].size(), captures)) return std::nullopt;
    // The captured parts go into the English sentence untranslated, isolated where their direction needs it.
    return fillPlaceholders(p.templateText, std::vector<std::string>(captures.begin(), captures.end()));
}

}  // namespace

// runtime_ starts as an empty map, never null, so lookupWhole can dereference it without a check.
TranslationTables::TranslationTables(std::string_view exactText, std::string_view patternText)
    : runtime_(std::make_shared<const std::map<std::string, std::string>>()) {
    forEachRow(exactText, [&](std::string key, std::string value) { exact_.insert_or_assign(std::move(key), std::move(value)); });
    // A key is one row even when several area files carry it; the last file's template holds, as for exact texts.
    std::unordered_map<std::string, std::size_t> rowOfKey;
    forEachRow(patternText, [&](std::string key, std::string value) {
        if (const auto it = rowOfKey.find(key); it != rowOfKey.end()) {
            patterns_[it->second].templateText = std::move(value);
            return;
        }
        // The size before push_back is the index this pattern will get. These indexes hold only
        // until the sort below, which is why repeated keys are resolved here.
        rowOfKey.emplace(key, patterns_.size());
        Pattern p;
        p.parts = splitAtPlaceholders(key);
        p.templateText = std::move(value);
        // For the key "No. {}" the pieces are "No. " (4 bytes and 1 for the escaped point) and "",
        // so the length is 2 + 5 + 5 = 12.
        std::size_t len = 2;  // "^" and "$"
        for (const std::string& part : p.parts) len += escapedLength(part);
        len += (p.parts.size() - 1) * 5;  // "(.*?)"
        p.expressionLength = len;
        patterns_.push_back(std::move(p));
    });
    // The first match wins, so longer, more specific patterns must come before general ones; equal
    // lengths keep their table order.
    std::stable_sort(patterns_.begin(), patterns_.end(),
                     [](const Pattern& a, const Pattern& b) { return a.expressionLength > b.expressionLength; });
}

std::optional<std::string> TranslationTables::lookupWhole(std::string_view text) const {
    std::shared_ptr<const std::map<std::string, std::string>> runtime;
    {
        // The lock covers only the copy of the pointer. The copy keeps this dictionary alive for
        // the search even if setRuntimeDictionary replaces it meanwhile.
        std::lock_guard lock(mutex_);
        runtime = runtime_;
    }
    if (!runtime->empty()) {
        if (auto it = runtime->find(std::string(text)); it != runtime->end()) return it->second;
    }
    if (auto it = exact_.find(std::string(text)); it != exact_.end()) return it->second;
    return std::nullopt;
}

std::string TranslationTables::translate(std::string_view text) const {
    if (auto whole = lookupWhole(text)) return *whole;
    // Only the first occurrence of each separator is tried, so "A - B - C" is looked up as "A" and
    // "B - C". One known half is enough and the other is copied unchanged; with neither known, the
    // next separator gets its turn, then the patterns.
    for (std::string_view sep : {std::string_view(" - "), std::string_view(" — "), std::string_view(" · ")}) {
        const std::size_t at = text.find(sep);
        if (at == std::string_view::npos || at == 0) continue;
        const std::string_view left = text.substr(0, at);
        const std::string_view right = text.substr(at + sep.size());
        auto l = lookupWhole(left);
        auto r = lookupWhole(right);
        if (!l && !r) continue;
        std::string out = l ? *l : std::string(left);
        out.append(sep);
        out.append(r ? *r : std::string(right));
        return out;
    }
    if (auto p = translateByPattern(text)) return *p;
    return std::string(text);
}

// The scan runs outside the lock so that other threads are not held up. Two threads may therefore
// scan the same new text, and emplace keeps the entry stored first. Texts that match no pattern
// are remembered too, as an empty result, which spares them a full scan next time.
std::optional<std::string> TranslationTables::translateByPattern(std::string_view text) const {
    const std::string key(text);
    {
        std::lock_guard lock(mutex_);
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    }
    std::optional<std::string> result;
    for (const Pattern& p : patterns_) {
        if ((result = matchPattern(p, text))) break;
    }
    std::lock_guard lock(mutex_);
    ++scans_;
    if (cache_.size() >= kCacheLimit) cache_.clear();
    cache_.emplace(key, result);
    return result;
}

void TranslationTables::setRuntimeDictionary(std::map<std::string, std::string> dictionary) {
    auto next = std::make_shared<const std::map<std::string, std::string>>(std::move(dictionary));
    std::lock_guard lock(mutex_);
    runtime_ = std::move(next);
    // Results remembered from the pattern stage do not depend on the dictionary, so the cache stays.
}

std::size_t TranslationTables::patternScans() const {
    std::lock_guard lock(mutex_);
    return scans_;
}

// Built on the first call; the language guarantees that concurrent first calls construct it once.
TranslationTables& translationTables() {
    static TranslationTables tables(embedded::exactTranslations, embedded::patternTranslations);
    return tables;
}

std::string uiLanguage() { return gEnglish.load() ? "en" : "ar"; }

// Any value other than exactly "en" selects Arabic.
void setUiLanguage(std::string_view language) { gEnglish.store(language == "en"); }

std::string translateToEnglish(std::string_view arabic) { return translationTables().translate(arabic); }

std::optional<std::string> translateByPattern(std::string_view arabic) { return translationTables().translateByPattern(arabic); }

void setRuntimeDictionary(std::map<std::string, std::string> dictionary) {
    translationTables().setRuntimeDictionary(std::move(dictionary));
}

std::string countText(std::int64_t n, const CountNoun& noun) { return countText(n, noun, gEnglish.load()); }

std::string tr(std::string_view arabic) {
    return gEnglish.load() ? translateToEnglish(arabic) : std::string(arabic);
}

std::string shownCurrency(std::string_view code) {
    if (code.empty() || code == "SAR") return gEnglish.load() ? std::string("SAR") : std::string("ر.س");
    return std::string(code);
}

std::string tr(std::string_view context, std::string_view arabic) {
    if (!gEnglish.load()) return std::string(arabic);
    const std::string key = std::string(context) + "|" + std::string(arabic);
    std::string english = translateToEnglish(key);
    // translateToEnglish returns its input when it finds nothing, so an unchanged key means the
    // context gave no translation and the plain text is looked up.
    return english != key ? english : translateToEnglish(arabic);
}

}  // namespace tesvar
