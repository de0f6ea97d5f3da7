/*
 * Keeps rows of master-data reads under a request key and forgets them when they grow old or a
 * write touches their tables. What ties the two sides together is the table names: put() stores
 * with each entry the names cacheableTables() finds, and invalidateFor() looks for the write's
 * target among them. Both fold names to lower case first, because the sets compare
 * case-sensitively.
 */
#include "database/sync/query_cache.h"

#include "database/sync/sql_classifier.h"

namespace tesvar {

namespace {

std::string queryCacheLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

SyncClock steadySyncClock() {
    return [] { return std::chrono::steady_clock::now(); };
}

const QueryCache::TableSet& QueryCache::cachedTables() {
    static const TableSet tables = {
        "branches",  "currencies",         "currency_rates", "accounts",         "cost_centers",      "warehouses",
        "item_groups", "units",            "items",          "item_prices",      "item_unit_prices",  "item_unit_costs",
        "partners",  "payment_term_tiers", "tax_rates",      "payment_links",    "payment_terms",     "warranty_policies",
        "addon_groups", "addons",          "addon_links",    "print_templates",  "boms",              "bom_lines"};
    return tables;
}

QueryCache::QueryCache(SyncClock clock) : clock_(std::move(clock)) {}

// One table outside the fixed set refuses the whole read: invalidateFor() ignores writes to such a
// table, so a stored join with it would go stale unnoticed.
std::optional<QueryCache::TableSet> QueryCache::cacheableTables(std::string_view sql) {
    if (!SqlClassifier::isCacheableHead(sql) || !SqlClassifier::isPureRead(sql) || SqlClassifier::isUncacheable(sql)) {
        return std::nullopt;
    }
    TableSet tables;
    for (const std::string& name : SqlClassifier::readTables(sql)) {
        std::string table = queryCacheLowerAscii(name);
        if (!cachedTables().count(table)) return std::nullopt;
        tables.insert(std::move(table));
    }
    if (tables.empty()) return std::nullopt;
    return tables;
}

std::optional<Rows> QueryCache::get(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    // At an age of 119 seconds an entry is still served, at exactly 120 it is erased.
    if (clock_() - it->second.storedAt < kTimeToLive) return it->second.rows;  // a copy
    entries_.erase(it);
    return std::nullopt;
}

void QueryCache::put(const std::string& key, std::string_view sql, const Rows& rows, std::uint64_t generation) {
    if (rows.empty() || rows.size() > kMaxRows) return;
    auto tables = cacheableTables(sql);
    if (!tables) return;
    std::lock_guard lock(mutex_);
    // Compared under the same lock that raises it: rows read at generation 7 are refused once a
    // write has made it 8.
    if (generation_ != generation) return;
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_.insert_or_assign(key, Entry{clock_(), rows, std::move(*tables)});
}

void QueryCache::invalidateFor(std::string_view writeSql) {
    const auto target = SqlClassifier::writeTarget(writeSql);
    if (!target) {
        // Called before the lock below is taken, since invalidate() locks the same non-recursive
        // mutex.
        invalidate();
        return;
    }
    const std::string table = queryCacheLowerAscii(*target);
    if (!cachedTables().count(table)) return;
    std::lock_guard lock(mutex_);
    // Raised even when no entry uses the table: a read of it may be under way with older rows.
    ++generation_;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.tables.count(table)) {
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void QueryCache::invalidate() {
    std::lock_guard lock(mutex_);
    ++generation_;
    entries_.clear();
}

std::uint64_t QueryCache::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

std::size_t QueryCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace tesvar
