/*
 * Holds parent links between account ids in two maps filled together by add: one leads up from an
 * id to its parent, the other down from a parent to its children. pathToRoot climbs the first and
 * withDescendants spreads through the second, each keeping its own set of ids already met so that
 * a loop in the links ends the walk.
 */
#include "accounting/common/account_tree.h"

#include <unordered_set>

namespace tesvar {

// Add each id once: a second call replaces the parent but keeps the child entry made earlier, and
// the two maps then disagree.
void AccountParentLinks::add(std::int64_t id, std::optional<std::int64_t> parentId) {
    if (parentId && (*parentId == 0 || *parentId == id)) parentId.reset();
    parent_[id] = parentId;
    if (parentId) children_[*parentId].push_back(id);
}

// None means either a root or an id not held here; contains tells them apart.
std::optional<std::int64_t> AccountParentLinks::parentOf(std::int64_t id) const {
    auto it = parent_.find(id);
    return it == parent_.end() ? std::nullopt : it->second;
}

// Works for a parent that was never added itself, since children_ is keyed by whatever the links
// name.
const std::vector<std::int64_t>& AccountParentLinks::childrenOf(std::int64_t id) const {
    static const std::vector<std::int64_t> none;
    auto it = children_.find(id);
    return it == children_.end() ? none : it->second;
}

std::vector<std::int64_t> AccountParentLinks::pathToRoot(std::int64_t id) const {
    std::vector<std::int64_t> path;
    std::unordered_set<std::int64_t> onPath;
    std::optional<std::int64_t> at = id;
    // The insert comes last, so only held ids enter the set. With 1 under 2 and 2 under 1, the
    // path from 1 is 1, 2: the second insert of 1 fails.
    while (at && contains(*at) && onPath.insert(*at).second) {
        path.push_back(*at);
        at = parentOf(*at);
    }
    return path;
}

std::vector<std::int64_t> AccountParentLinks::withDescendants(const std::vector<std::int64_t>& ids, bool keepAbsent) const {
    std::vector<std::int64_t> out;
    std::unordered_set<std::int64_t> seen;
    std::vector<std::int64_t> work;
    for (auto id : ids) {
        if (!keepAbsent && !contains(id)) continue;
        if (!seen.insert(id).second) continue;
        out.push_back(id);
        work.push_back(id);
        // Each given id is exhausted before the next is read. If 1 has children 2 and 3, 2 has 4
        // and 3 has 5, the result is 1, 2, 3, 5, 4, because the child pushed last is opened first.
        while (!work.empty()) {
            auto at = work.back();
            work.pop_back();
            for (auto c : childrenOf(at)) {
                if (!seen.insert(c).second) continue;
                out.push_back(c);
                work.push_back(c);
            }
        }
    }
    return out;
}

}  // namespace tesvar
