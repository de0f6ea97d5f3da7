#pragma once
// Walks over the parent links of the chart of accounts that end whatever the links hold: a loop left by an
// import, or an account that names itself as its parent, never makes a walk endless, and each account is met
// once. The account service's sub-trees and the statements' paths and groups all walk with these.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tesvar {

class AccountParentLinks {
public:
    // A link to 0 or to the account itself is no link.
    void add(std::int64_t id, std::optional<std::int64_t> parentId);

    bool contains(std::int64_t id) const { return parent_.count(id) > 0; }
    std::optional<std::int64_t> parentOf(std::int64_t id) const;
    const std::vector<std::int64_t>& childrenOf(std::int64_t id) const;

    // The account, its parent, the parent's parent… up to a root; stops before an id not held here and before
    // an id already on the path. Empty for an id not held here.
    std::vector<std::int64_t> pathToRoot(std::int64_t id) const;
    // The ids (in order; absent ones skipped unless keepAbsent) and every account below them, each once.
    std::vector<std::int64_t> withDescendants(const std::vector<std::int64_t>& ids, bool keepAbsent = false) const;

private:
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> parent_;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> children_;
};

}  // namespace tesvar
