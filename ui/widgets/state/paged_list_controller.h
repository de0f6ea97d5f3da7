#pragma once
// The rows of a long list read one page at a time: the first page when the list opens or its filter
// changes, further pages when the table asks near its end, and a refresh in place of everything shown after
// an edit. It knows nothing of SQL: the screen gives it a page loader.
//
// Two guards: a generation number (every reset raises it, and a read that finishes under an older generation
// is dropped, so the rows of an outdated request are never shown) and a key per row (a row that moved into
// the next page between two reads is taken once).
//
// All calls, and every completion of the loader, happen on one thread (the UI thread). The loader may
// complete at once or later; a completion that arrives after the controller is gone is ignored.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/log/program_log.h"

namespace tesvar {

// `limit` rows starting at row `offset` in the list's order (a struct, so the order cannot be mixed up).
struct PageRequest {
    std::size_t offset = 0;
    std::size_t limit = 0;
    bool operator==(const PageRequest&) const = default;
};

// What one read gave: the rows, or the error it failed with.
template <class T>
struct PageOutcome {
    std::vector<T> rows;
    std::exception_ptr error;
};

// Where a failed next page is written. Tests replace it; the default writes to the program log.
inline std::function<void(const std::string&)>& pagedListDebugLog() {
    static std::function<void(const std::string&)> sink = [](const std::string& line) { logWarning(line); };
    return sink;
}

// The text of a failure as the debug log shows it: the error's text form.
inline std::string pagedListErrorText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (...) {
        return currentErrorText();
    }
    return "خطأ غير معروف";
}

template <class T, class Key>
class PagedListController {
public:
    using Loader = std::function<void(PageRequest, std::function<void(PageOutcome<T>)>)>;
    using Listener = std::function<void()>;
    using RowKey = std::function<Key(const T&)>;
    // Completion of setPagedListQuery: null on success, the error of the first page or refresh otherwise.
    using Done = std::function<void(std::exception_ptr)>;

    PagedListController(Loader loader, Listener listener, std::size_t pageSize, RowKey rowKey)
        : loader_(std::move(loader)), listener_(std::move(listener)), pageSize_(pageSize), rowKey_(std::move(rowKey)) {}

    PagedListController(const PagedListController&) = delete;
    PagedListController& operator=(const PagedListController&) = delete;

    const std::vector<T>& rows() const { return rows_; }
    bool firstLoading() const { return firstLoading_; }
    bool loading() const { return loading_; }
    bool hasMore() const { return hasMore_; }
    bool failed() const { return failed_; }
    unsigned generation() const { return generation_; }
    const std::optional<std::string>& queryKey() const { return queryKey_; }
    std::size_t pageSize() const { return pageSize_; }

    // The screen's single entry point whenever its filter may have changed, and after an edit. The same key
    // with rows shown (and no first page running) refreshes in place; anything else reads the first page.
    void setPagedListQuery(const std::string& queryKey, Done done = {}) {
        if (queryKey_ && *queryKey_ == queryKey && !rows_.empty() && !firstLoading_) {
            refresh(std::move(done));
            return;
        }
        queryKey_ = queryKey;
        loadFirstPage(std::move(done));
    }

    // The table's near-end request; any number of calls, ignored while a page is read, after the end and
    // after a failed next page. Never fails its caller.
    void loadNextPage() {
        if (firstLoading_ || loading_ || !hasMore_ || failed_) return;
        const unsigned g = generation_;
        loading_ = true;
        notify();
        loader_(PageRequest{rows_.size(), pageSize_ + 1}, guarded([this, g](PageOutcome<T> outcome) {
                    if (generation_ != g) return;  // a reset came in: this page belongs to an older list
                    if (outcome.error) {
                        failed_ = true;
                        pagedListDebugLog()("تعذّرت الصفحةُ التالية: " + pagedListErrorText(outcome.error));
                    } else {
                        auto& read = outcome.rows;
                        hasMore_ = read.size() > pageSize_;
                        if (hasMore_) read.resize(pageSize_);
                        std::unordered_set<Key> keys;
                        keys.reserve(rows_.size() + read.size());
                        for (const T& row : rows_) keys.insert(rowKey_(row));
                        for (T& row : read)
                            if (keys.insert(rowKey_(row)).second) rows_.push_back(std::move(row));
                    }
                    loading_ = false;
                    notify();
                }));
    }

private:
    void loadFirstPage(Done done) {
        const unsigned g = ++generation_;
        firstLoading_ = true;
        loading_ = false;
        failed_ = false;
        notify();
        loader_(PageRequest{0, pageSize_ + 1}, guarded([this, g, done = std::move(done)](PageOutcome<T> outcome) {
                    if (outcome.error) {
                        if (generation_ == g) {
                            firstLoading_ = false;
                            notify();
                        }
                        if (done) done(outcome.error);
                        return;
                    }
                    if (generation_ == g) {
                        auto& read = outcome.rows;
                        hasMore_ = read.size() > pageSize_;
                        if (hasMore_) read.resize(pageSize_);
                        rows_ = std::move(read);
                        firstLoading_ = false;
                        notify();
                    }
                    if (done) done(nullptr);
                }));
    }

    // Reads everything shown again in one request, so the user's scroll depth is kept.
    void refresh(Done done) {
        const unsigned g = ++generation_;
        loading_ = false;
        failed_ = false;
        const std::size_t count = std::max(rows_.size(), pageSize_);
        loader_(PageRequest{0, count + 1}, guarded([this, g, count, done = std::move(done)](PageOutcome<T> outcome) {
                    if (outcome.error) {
                        if (done) done(outcome.error);
                        return;
                    }
                    if (generation_ == g) {
                        auto& read = outcome.rows;
                        hasMore_ = read.size() > count;
                        if (hasMore_) read.resize(count);
                        rows_ = std::move(read);
                        notify();
                    }
                    if (done) done(nullptr);
                }));
    }

    // A completion that is dropped once the controller is gone.
    std::function<void(PageOutcome<T>)> guarded(std::function<void(PageOutcome<T>)> body) {
        return [alive = std::weak_ptr<int>(alive_), body = std::move(body)](PageOutcome<T> outcome) {
            if (alive.expired()) return;
            body(std::move(outcome));
        };
    }

    void notify() {
        if (listener_) listener_();
    }

    Loader loader_;
    Listener listener_;
    std::size_t pageSize_;
    RowKey rowKey_;
    std::vector<T> rows_;
    bool firstLoading_ = true;
    bool loading_ = false;
    bool hasMore_ = false;
    unsigned generation_ = 0;
    bool failed_ = false;
    std::optional<std::string> queryKey_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tesvar
