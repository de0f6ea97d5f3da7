/*
 * Flattens a tree of records into the rows a view draws. The open ids and the search text are kept
 * apart: a search shows matching branches open without changing the open ids, so clearing it
 * brings the earlier state back, apart from clicks made meanwhile. visibleRows computes the rows
 * afresh on each call.
 */
#include "ui/widgets/state/tree_view_state.h"

#include <functional>

namespace tesvar {

namespace {

// Parents and leaves are both collected; an open id on a leaf has no effect, as collect also asks
// for children.
void collectIds(const std::vector<TreeViewNode>& nodes, std::set<std::int64_t>& ids) {
    for (const TreeViewNode& n : nodes) {
        ids.insert(n.id);
        collectIds(n.children, ids);
    }
}

// Strips ASCII whitespace only. A text of nothing but blanks becomes empty, which turns the search
// off.
std::string trimmed(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

}  // namespace

TreeViewState::TreeViewState(std::vector<TreeViewNode> roots) : roots_(std::move(roots)) {
    for (const TreeViewNode& r : roots_) expanded_.insert(r.id);
}

void TreeViewState::setRoots(std::vector<TreeViewNode> roots) {
    // Replacing the nodes leaves the node pointers in earlier TreeRow results dangling, so rows
    // must be fetched again. New roots are not opened here, unlike in the constructor.
    roots_ = std::move(roots);
    std::set<std::int64_t> ids;
    collectIds(roots_, ids);
    std::set<std::int64_t> kept;
    for (std::int64_t id : expanded_)
        if (ids.count(id)) kept.insert(id);
    expanded_ = std::move(kept);
}

void TreeViewState::setSearch(const std::string& text) { search_ = trimmed(text); }

void TreeViewState::click(const TreeViewNode& node) {
    if (node.children.empty()) return;
    // During a search every parent counts as open, so a click removes its id, and the branch is
    // seen closed once the search is cleared.
    const bool shownOpen = !search_.empty() || expanded_.count(node.id) > 0;
    if (shownOpen) expanded_.erase(node.id);
    else expanded_.insert(node.id);
}

void TreeViewState::expandAll() {
    expanded_.clear();
    collectIds(roots_, expanded_);
}

void TreeViewState::collapseAll() { expanded_.clear(); }

// True for a node that matches by name or code, or that has a matching descendant, so the path
// down to a match stays visible. The comparison is case-sensitive.
bool TreeViewState::shown(const TreeViewNode& node) const {
    if (search_.empty()) return true;
    if (node.name.find(search_) != std::string::npos || node.code.find(search_) != std::string::npos) return true;
    for (const TreeViewNode& c : node.children)
        if (shown(c)) return true;
    return false;
}

void TreeViewState::collect(const TreeViewNode& node, int depth, std::vector<TreeRow>& rows) const {
    if (!shown(node)) return;
    const bool hasChildren = !node.children.empty();
    const bool open = hasChildren && (!search_.empty() || expanded_.count(node.id) > 0);
    rows.push_back({&node, depth, hasChildren, open});
    if (!open) return;
    // Children are filtered one by one: under a parent that matches, those without a match of
    // their own are left out.
    for (const TreeViewNode& c : node.children) collect(c, depth + 1, rows);
}

std::vector<TreeRow> TreeViewState::visibleRows() const {
    std::vector<TreeRow> rows;
    for (const TreeViewNode& r : roots_) collect(r, 0, rows);
    return rows;
}

}  // namespace tesvar
