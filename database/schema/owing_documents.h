#pragma once
// The condition of the documents that may still owe something, shared by the index that holds them and the
// lists that read them.

#include <string>
#include <string_view>

namespace tesvar::schema {

// Not drafts, their own net above what was paid with them. The partial index of owing documents is defined on
// this condition, and SQLite uses a partial index only for a query that repeats its condition, so the index
// and the unpaid filters build it here (with the query's alias of invoices, "i." or "q.", or none). The margin
// lies under half a halala, so it holds every document whose difference rounds to a halala or more, also one
// whose half halala binary leaves just below 0.005 (100.005 − 100); totals and paid amounts are stored in whole
// halalas, so it holds no other. What a list calls owed is then decided to the halala on the rows it gives.
inline std::string documentsMayOweCondition(std::string_view alias = {}) {
    const std::string a(alias);
    return a + "status <> 'draft' AND " + a + "net_total - " + a + "paid_amount > 0.004";
}

// The index of the documents that may still owe.
std::string owingDocumentsIndexSql();

}  // namespace tesvar::schema
