#pragma once
// The search box of the top bar: customers, vendors and trading documents the user may open, at most eight
// of each, found by name, code, phone, tax number, document number or buyer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "app/shell/main_menu.h"
#include "database/gateway/sql_value.h"
#include "inventory/catalogue/item_search.h"

namespace tesvar {

class DataGateway;
class ShellContext;

struct SearchResult {
    std::string kind;     // "partner" or "invoice"
    std::string subKind;  // the partner's or the document's kind column
    std::int64_t id = 0;
    std::string title;
    std::string subtitle;
    std::string trailing;
    bool operator==(const SearchResult&) const = default;
};

// "" and no arguments for no set; " AND 0" for an empty set; else " AND <column> IN (?, ...)" with the
// kinds as arguments in order. The column is a program constant.
std::pair<std::string, Args> searchKindClause(std::string_view column, const std::optional<std::vector<std::string>>& kinds);
// splitSearchWords, the word split of every search, is the item search's (inventory/catalogue/item_search.h).
// The documents are limited by documentScopeClause, the one visibility rule of documents
// (trade/doclist/documents_list.h).

class GlobalSearchService {
public:
    static constexpr int kLimit = 8;

    GlobalSearchService(DataGateway& gateway, std::vector<std::string> documentKinds,
                        std::optional<std::vector<std::string>> partnerKinds, DataScopes scopes);

    // The partners first, then the documents; nothing below two characters.
    std::vector<SearchResult> runGlobalSearch(std::string_view text) const;

private:
    DataGateway& gateway_;
    std::vector<std::string> documentKinds_;
    std::optional<std::vector<std::string>> partnerKinds_;
    DataScopes scopes_;
};

// Where choosing a result leads: the tab and the screen it opens.
struct SearchResultTarget {
    std::string tabKey;
    std::string title;
    std::string color;
    ScreenRef screen;
};
// None for a document the user may not open.
std::optional<SearchResultTarget> searchResultTarget(const ShellContext& context, const SearchResult& result);

// The search box without its widgets: the pause before a run, the results panel and its keys.
class GlobalSearchBoxState {
public:
    enum class Key { down, up, enter, escape, other };
    static constexpr int kPauseMs = 250;

    // A changed text: cancels any pending run. True when a run should start after the pause (the text is
    // long enough); otherwise the results are emptied and the panel hidden.
    bool textChanged(std::string_view text);
    void runStarted() { searching_ = true; }
    // A finished run replaces the results; the panel shows when there is any.
    void runFinished(std::vector<SearchResult> results);
    // A failed run keeps the earlier results and panel; only the searching mark goes.
    void runFailed() { searching_ = false; }
    // Handles a key while the panel shows results: true when the key was used. Enter gives the result to open.
    bool keyPressed(Key key, std::optional<SearchResult>* chosen = nullptr);
    // Choosing a result closes the panel and empties the results; the box then clears its text.
    SearchResult choose(std::size_t index);

    const std::vector<SearchResult>& results() const { return results_; }
    std::size_t highlighted() const { return highlighted_; }
    bool panelShown() const { return panelShown_; }
    bool searching() const { return searching_; }

private:
    std::vector<SearchResult> results_;
    std::size_t highlighted_ = 0;
    bool panelShown_ = false;
    bool searching_ = false;
};

// The list offset that keeps the highlighted row (rows of 56) visible, clamped to [0, maxOffset].
double scrollOffsetForRow(std::size_t index, double offset, double visibleHeight, double maxOffset);

}  // namespace tesvar
