#include "app/shell/global_search.h"

#include <algorithm>

#include "access/permissions/permission_check.h"
#include "accounting/posting/trade_document.h"
#include "access/modules/module_catalogue.h"
#include "app/shell/shell_context.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/schema.h"
#include "trade/doclist/documents_list.h"
#include "trade/partners/partner_service.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "database/schema/text_indexes.h"

namespace tesvar {
namespace {

bool globalSearchIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimText(std::string_view s) {
    while (!s.empty() && globalSearchIsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && globalSearchIsBlank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

bool digitsOnly(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string joinDot(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += " · ";
        out += p;
    }
    return out;
}

bool hasAsciiLetter(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

void append(Args& to, const Args& from) { to.insert(to.end(), from.begin(), from.end()); }

// A letter SQLite's text index folds no differently from the search (Arabic has no case; a Latin letter is
// lowered here as the index lowers it), and none that LIKE reads as a wildcard.
bool trigramSafeCodePoint(char32_t cp) {
    if (cp == U'%' || cp == U'_') return false;
    return cp < 0x80 || (cp >= 0x0600 && cp <= 0x06FF) || (cp >= 0x0750 && cp <= 0x077F) ||
           (cp >= 0x08A0 && cp <= 0x08FF) || (cp >= 0xFB50 && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF);
}

// More partners than this named by the trigrams, and comparing every partner costs less than reading them.
constexpr std::int64_t kTrigramCandidateLimit = 30000;

// The partners' text index holds a value's trigrams, never a word of two letters: a value of three characters
// or more that holds the word holds a trigram that begins with it, or one that ends with it after any first
// letter the index knows. This names those trigrams, each quoted for the text index, from the index's own
// trigram list (first letters found by skipping from one to the next), or nothing when the word cannot be
// told this way or names too many partners to be worth it. Values of exactly two characters hold no trigram
// and are found apart.
std::optional<std::vector<std::string>> twoLetterTrigrams(DataGateway& gateway, const std::string& word, bool* common) {
    std::size_t pos = 0;
    int letters = 0;
    while (pos < word.size()) {
        if (!trigramSafeCodePoint(utf8::next(word, pos))) return std::nullopt;
        ++letters;
    }
    if (letters != 2) return std::nullopt;
    const std::string folded = utf8::asciiLower(word);
    try {
        std::vector<std::string> terms;
        std::int64_t partners = 0;
        auto take = [&](const Rows& rows) {
            for (const Row& r : rows) {
                partners += r.integer("doc");
                if (partners > kTrigramCandidateLimit) {
                    *common = true;
                    return false;
                }
                terms.push_back(partnerTextIndexQuery(r.text("term")));
            }
            return true;
        };
        // The trigrams that begin with the word first: a word in most values (the "05" of every mobile) stops
        // here, before the first letters are walked.
        if (!take(gateway.query("SELECT term, doc FROM search_partners_terms WHERE term >= ?1 AND term <= ?1 || char(1114111)",
                                {folded})))
            return std::nullopt;
        if (!take(gateway.query(
                "WITH RECURSIVE firsts(c) AS ("
                " SELECT substr((SELECT term FROM search_partners_terms ORDER BY term LIMIT 1), 1, 1)"
                " UNION ALL"
                " SELECT substr((SELECT term FROM search_partners_terms WHERE term >= char(unicode(f.c) + 1) ORDER BY term "
                "LIMIT 1), 1, 1) FROM firsts f WHERE f.c <> '' AND unicode(f.c) < 1114111)"
                " SELECT v.term, v.doc FROM firsts f JOIN search_partners_terms v ON v.term = f.c || ?1 WHERE f.c <> ''",
                {folded})))
            return std::nullopt;
        return terms;
    } catch (const std::exception&) {
        // A file without the trigram list: every partner is compared.
        return std::nullopt;
    }
}

// More documents than this hold the two letters, and the newest-first walk meets eight of them sooner than
// reading them all would take; no more named documents than this, and the walk is short whatever it finds.
constexpr std::int64_t kBuyerCandidateLimit = 5000;

// The documents whose buyer's name holds a word of two letters are those with a trigram of the name that
// begins with it, and those whose name ends with it. The narrowing condition and its arguments, or none when
// the word is no plain pair of letters (a Latin letter LIKE folds, a wildcard) or the walk costs less.
std::optional<std::pair<std::string, Args>> twoLetterBuyerNarrowing(DataGateway& gateway, const std::string& word) {
    std::size_t pos = 0;
    int letters = 0;
    while (pos < word.size()) {
        if (!trigramSafeCodePoint(utf8::next(word, pos))) return std::nullopt;
        ++letters;
    }
    if (letters != 2 || hasAsciiLetter(word)) return std::nullopt;
    try {
        // Few named documents: walking them all costs less than looking the letters up.
        if (queryInt(gateway, "SELECT COUNT(*) FROM (SELECT 1 FROM invoices WHERE buyer_name <> '' LIMIT ?)",
                     {kBuyerCandidateLimit + 1}) <= kBuyerCandidateLimit)
            return std::nullopt;
        std::int64_t documents = queryInt(gateway,
                                          "SELECT COUNT(*) FROM (SELECT 1 FROM invoices WHERE buyer_name <> '' AND "
                                          "substr(buyer_name, -2) = ? LIMIT ?)",
                                          {word, kBuyerCandidateLimit + 1});
        std::string any;
        for (const Row& r : gateway.query("SELECT term, doc FROM search_invoices_terms WHERE term >= ?1 AND "
                                          "term <= ?1 || char(1114111) AND col = 'buyer_name'",
                                          {word})) {
            documents += r.integer("doc");
            if (documents > kBuyerCandidateLimit) return std::nullopt;
            any += (any.empty() ? "" : " OR ") + documentTextIndexQuery(r.text("term"), "");
        }
        std::string sql = " AND i.id IN (SELECT id FROM invoices WHERE buyer_name <> '' AND substr(buyer_name, -2) = ?";
        Args args{Value(word)};
        if (!any.empty()) {
            sql += " UNION SELECT rowid FROM search_invoices WHERE search_invoices MATCH ?";
            args.emplace_back("buyer_name : (" + any + ")");
        }
        // The documents the index has yet to take in are not in its trigram list: their own test decides.
        return std::pair{sql + " UNION SELECT invoice_id FROM search_invoices_pending)", args};
    } catch (const std::exception&) {
        // A file without the trigram list: the walk.
        return std::nullopt;
    }
}

constexpr std::string_view kDocumentColumns =
    "i.id AS id, i.doc_no AS doc_no, i.doc_date AS doc_date, i.kind AS kind, i.net_total AS net_total";

}  // namespace

std::pair<std::string, Args> searchKindClause(std::string_view column,
                                              const std::optional<std::vector<std::string>>& kinds) {
    if (!kinds) return {"", {}};
    if (kinds->empty()) return {" AND 0", {}};
    std::string sql = " AND " + std::string(column) + " IN (";
    Args args;
    for (std::size_t i = 0; i < kinds->size(); ++i) {
        sql += i ? ", ?" : "?";
        args.emplace_back((*kinds)[i]);
    }
    return {sql + ")", args};
}

GlobalSearchService::GlobalSearchService(DataGateway& gateway, std::vector<std::string> documentKinds,
                                         std::optional<std::vector<std::string>> partnerKinds, DataScopes scopes)
    : gateway_(gateway), documentKinds_(std::move(documentKinds)), partnerKinds_(std::move(partnerKinds)),
      scopes_(std::move(scopes)) {}

std::vector<SearchResult> GlobalSearchService::runGlobalSearch(std::string_view rawText) const {
    const std::string text = trimText(rawText);
    if (!isSearchableText(text)) return {};
    const std::vector<std::string> words = splitSearchWords(text);
    std::vector<SearchResult> out;

    // Partners: every word must match one of the five columns; exact phone or code first, then names that
    // start with the text, then the rest, each group by name. A word of three characters or more is first
    // looked up in the partners' text index, which leaves only the partners holding it for the word's own
    // test to decide.
    {
        bool indexed = false;
        for (const std::string& w : words) indexed = indexed || utf8::length(w) >= 3;
        indexed = indexed && preparePartnerTextIndex(gateway_);
        // Words of two letters alone: the first one that the trigram list can answer narrows the partners to
        // those the list names, and those with a value of two characters.
        std::optional<std::vector<std::string>> trigrams;
        // A word most partners hold: the matches are so many that the first few by name are met at once.
        bool common = false;
        if (!indexed && preparePartnerTextIndex(gateway_)) {
            for (const std::string& w : words) {
                if (utf8::length(w) == 2) trigrams = twoLetterTrigrams(gateway_, w, &common);
                if (trigrams) break;
            }
        }
        // The word tests come before the active flag: a row that fails them is never read up to its last
        // column, which a scan for a short word saves on every partner.
        std::string sql;
        Args args;
        if (trigrams) {
            sql += std::string(" AND id IN (SELECT id FROM partners WHERE ") + schema::kPartnersShortTextsCondition;
            if (!trigrams->empty()) {
                sql += " UNION SELECT rowid FROM search_partners WHERE search_partners MATCH ?";
                std::string any;
                for (const std::string& t : *trigrams) any += (any.empty() ? "" : " OR ") + t;
                args.emplace_back(any);
            }
            // The partners the index has yet to take in are not in its trigram list: their own test decides.
            sql += " UNION SELECT partner_id FROM search_partners_pending)";
        }
        for (const std::string& w : words) {
            if (indexed && utf8::length(w) >= 3) {
                sql += " AND id IN (" + textIndexCandidates(TextIndex::partners) + ")";
                args.emplace_back(partnerTextIndexQuery(w));
            }
            if (hasAsciiLetter(w)) {
                sql += " AND (name LIKE ? OR code LIKE ? OR mobile LIKE ? OR phone LIKE ? OR tax_number LIKE ?)";
                const std::string pattern = "%" + w + "%";
                for (int k = 0; k < 5; ++k) args.emplace_back(pattern);
            } else {
                // Without a Latin letter LIKE's case folding has nothing to fold, and instr finds the same
                // rows in a third less time: what a short word, which the text index cannot take, costs.
                sql += " AND (instr(name, ?) > 0 OR instr(code, ?) > 0 OR instr(mobile, ?) > 0 OR instr(phone, ?) > 0"
                       " OR instr(tax_number, ?) > 0)";
                for (int k = 0; k < 5; ++k) args.emplace_back(w);
            }
        }
        sql += " AND is_active = 1";
        auto [kindSql, kindArgs] = searchKindClause("kind", partnerKinds_);
        sql += kindSql;
        append(args, kindArgs);
        // Exact phone or code first, then names that start with the text, then the rest; by name, then by key.
        constexpr std::string_view kGroup =
            "CASE WHEN mobile = ? OR phone = ? OR code = ? THEN 0 WHEN name LIKE ? THEN 1 ELSE 2 END";
        const Args groupArgs{Value(text), Value(text), Value(text), Value(text + "%")};
        constexpr std::string_view kColumns = "SELECT id, code, name, mobile, phone, kind, city";
        if (common && !trigrams) {
            // The two first groups are few and read apart, their cheap equality tests before the word tests;
            // the rest are walked in name order through the partners' name index, which meets the few it needs
            // among so many matches at once.
            Args all = groupArgs;
            append(all, groupArgs);
            append(all, args);
            append(all, {Value(kLimit)});
            append(all, args);
            append(all, groupArgs);
            append(all, {Value(kLimit), Value(kLimit)});
            sql = "SELECT * FROM (SELECT * FROM (" + std::string(kColumns) + ", " + std::string(kGroup) +
                  " AS grp FROM partners WHERE " + std::string(kGroup) + " < 2" + sql +
                  " ORDER BY grp, name, id LIMIT ?) UNION ALL "
                  "SELECT * FROM (" + std::string(kColumns) + ", 2 AS grp FROM partners WHERE 1" + sql + " AND " +
                  std::string(kGroup) + " = 2 ORDER BY name, id LIMIT ?)) ORDER BY grp, name, id LIMIT ?";
            args = std::move(all);
        } else {
            sql = std::string(kColumns) + " FROM partners WHERE 1" + sql + " ORDER BY " + std::string(kGroup) +
                  ", name, id LIMIT ?";
            append(args, groupArgs);
            args.emplace_back(kLimit);
        }
        for (const Row& r : gateway_.query(sql, args)) {
            SearchResult s;
            s.kind = "partner";
            s.subKind = r.text("kind");
            s.id = r.integer("id");
            s.title = r.text("name");
            s.subtitle = joinDot({r.text("code"), s.subKind == "vendor" ? "مورّد" : "عميل", r.text("city")});
            const std::string mobile = trimText(r.text("mobile"));
            s.trailing = mobile.empty() ? trimText(r.text("phone")) : mobile;
            out.push_back(std::move(s));
        }
    }

    // Documents of the kinds the user may open, within the user's branch and warehouses.
    {
        // "+i.kind": the kind condition must not pick the kind index, which would read every document of the
        // allowed kinds and sort them; the number index or the newest-first walk of the table stops at 8 rows.
        auto [kindSql, kindArgs] = searchKindClause("+i.kind", documentKinds_);
        const std::string filter = kindSql + documentScopeClause(scopes_);
        // The documents' text index names the few documents holding a text of three characters or more, so a
        // text that matches nothing is answered without comparing every document; the LIKE tests still decide.
        const bool indexReady = prepareDocumentTextIndex(gateway_);
        std::string sql;
        Args args;
        if (digitsOnly(text)) {
            // Three groups, each read through the index that serves it: the exact number, the numbers that
            // start with the text (a key range, as the text has digits only), then any other number or buyer
            // phone that contains it, newest first.
            std::string upper = text;
            upper.back() = static_cast<char>(upper.back() + 1);
            const std::string partner =
                ", COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), p.name, '') AS partner_text"
                " FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id WHERE ";
            auto leg = [&](int group, const std::string& where) {
                return "SELECT * FROM (SELECT " + std::string(kDocumentColumns) + ", " + std::to_string(group) +
                       " AS grp" + partner + where + filter + " ORDER BY i.id DESC LIMIT ?)";
            };
            const bool indexed = indexReady && textIndexCanSearch(text);
            const std::string narrowed =
                indexed ? "i.id IN (" + invoiceTextIndexCandidates("texts LIKE ?", text) + ") AND " : "";
            sql = "SELECT * FROM (" + leg(0, "i.doc_no = ?") + " UNION ALL " +
                  leg(1, "i.doc_no > ? AND i.doc_no < ?") + " UNION ALL " +
                  leg(2, narrowed + "(i.doc_no LIKE ? OR i.buyer_phone LIKE ?) AND NOT (i.doc_no >= ? AND i.doc_no < ?)") +
                  ") ORDER BY grp, id DESC LIMIT ?";
            args.emplace_back(text);
            append(args, kindArgs);
            args.emplace_back(kLimit);
            args.insert(args.end(), {Value(text), Value(upper)});
            append(args, kindArgs);
            args.emplace_back(kLimit);
            const std::string contains = "%" + text + "%";
            // The documents still waiting for the index are compared by the texts their list keeps.
            if (indexed) args.insert(args.end(), {Value(documentTextIndexQuery(text, "{doc_no buyer_phone}")), Value(contains)});
            args.insert(args.end(), {Value(contains), Value(contains), Value(text), Value(upper)});
            append(args, kindArgs);
            args.emplace_back(kLimit);
            args.emplace_back(kLimit);
        } else {
            // "i.buyer_name <> ''", which every match passes, lets the walk go through the index of the
            // documents that carry a buyer's name, newest first, instead of through every document.
            sql = "SELECT " + std::string(kDocumentColumns) +
                  ", COALESCE(i.buyer_name, '') AS partner_text FROM invoices i WHERE i.buyer_name <> ''";
            bool anyIndexed = false;
            for (const std::string& w : words) anyIndexed = anyIndexed || (indexReady && textIndexCanSearch(w));
            if (indexReady && !anyIndexed) {
                for (const std::string& w : words) {
                    if (utf8::length(w) != 2) continue;
                    if (auto narrowing = twoLetterBuyerNarrowing(gateway_, w)) {
                        sql += narrowing->first;
                        append(args, narrowing->second);
                        break;
                    }
                }
            }
            for (const std::string& w : words) {
                if (indexReady && textIndexCanSearch(w)) {
                    sql += " AND i.id IN (" + invoiceTextIndexCandidates("texts LIKE ?", w) + ")";
                    args.emplace_back(documentTextIndexQuery(w, "buyer_name"));
                    args.emplace_back("%" + w + "%");
                }
                sql += " AND i.buyer_name LIKE ?";
                args.emplace_back("%" + w + "%");
            }
            sql += filter + " ORDER BY i.id DESC LIMIT ?";
            append(args, kindArgs);
            args.emplace_back(kLimit);
        }
        for (const Row& r : gateway_.query(sql, args)) {
            SearchResult s;
            s.kind = "invoice";
            s.subKind = r.text("kind");
            s.id = r.integer("id");
            s.title = documentKindTitle(s.subKind) + " " + r.text("doc_no");
            s.subtitle = joinDot({r.text("doc_date"), r.text("partner_text")});
            s.trailing = formatAmount(r.number("net_total"));
            out.push_back(std::move(s));
        }
    }
    return out;
}

std::optional<SearchResultTarget> searchResultTarget(const ShellContext& context, const SearchResult& result) {
    const std::string id = std::to_string(result.id);
    if (result.kind == "partner") {
        const bool vendor = result.subKind == "vendor";
        return SearchResultTarget{"search/partner/" + id, result.title,
                                  moduleColorText(vendor ? AppModule::purchase : AppModule::sales),
                                  ScreenRef{"PartnersScreen", {{"kind", vendor ? "vendor" : "customer"}, {"partner_id", id}}}};
    }
    if (!context.canOpenDocumentKind(result.subKind)) return std::nullopt;
    const std::string& k = result.subKind;
    AppModule colorOf = AppModule::sales;
    if (k == "purchase" || k == "purchase_return" || k == "purchase_order") colorOf = AppModule::purchase;
    if (k == "transfer" || k == "stock_in" || k == "stock_out") colorOf = AppModule::inventory;
    return SearchResultTarget{"search/invoice/" + id, result.title, moduleColorText(colorOf),
                              ScreenRef{"DocumentEditorScreen", {{"kind", k}, {"document_id", id}}}};
}

bool GlobalSearchBoxState::textChanged(std::string_view text) {
    if (isSearchableText(text)) return true;
    results_.clear();
    panelShown_ = false;
    return false;
}

void GlobalSearchBoxState::runFinished(std::vector<SearchResult> results) {
    results_ = std::move(results);
    highlighted_ = 0;
    searching_ = false;
    panelShown_ = !results_.empty();
}

bool GlobalSearchBoxState::keyPressed(Key key, std::optional<SearchResult>* chosen) {
    if (!panelShown_ || results_.empty()) return false;
    const std::size_t n = results_.size();
    switch (key) {
    case Key::down: highlighted_ = (highlighted_ + 1) % n; return true;
    case Key::up: highlighted_ = (highlighted_ + n - 1) % n; return true;
    case Key::enter: {
        SearchResult r = choose(highlighted_);
        if (chosen) *chosen = std::move(r);
        return true;
    }
    case Key::escape: panelShown_ = false; return true;
    case Key::other: return false;
    }
    return false;
}

SearchResult GlobalSearchBoxState::choose(std::size_t index) {
    SearchResult r = index < results_.size() ? results_[index] : SearchResult{};
    panelShown_ = false;
    results_.clear();
    highlighted_ = 0;
    return r;
}

double scrollOffsetForRow(std::size_t index, double offset, double visibleHeight, double maxOffset) {
    const double top = static_cast<double>(index) * 56.0;
    double target = offset;
    if (top < offset)
        target = top;
    else if (top + 56.0 > offset + visibleHeight)
        target = top + 56.0 - visibleHeight;
    return std::clamp(target, 0.0, std::max(0.0, maxOffset));
}

}  // namespace tesvar
