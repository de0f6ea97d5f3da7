#pragma once
// The state of the tree of coded records (accounts, cost centres, item groups, warehouses): which nodes
// are open, the search that opens every matching branch while it lasts, and the rows that follow from both.

#include <any>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tesvar {

struct TreeViewNode {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::any record;  // the caller's source record
    std::vector<TreeViewNode> children;
};

struct TreeRow {
    const TreeViewNode* node = nullptr;
    int depth = 0;
    bool hasChildren = false;
    bool expanded = false;  // as shown (always true for a parent during a search)
};

class TreeViewState {
public:
    // The roots start open, so the first level below them is visible.
    explicit TreeViewState(std::vector<TreeViewNode> roots = {});

    // New roots keep the open ids that still exist.
    void setRoots(std::vector<TreeViewNode> roots);
    const std::vector<TreeViewNode>& roots() const { return roots_; }

    // The search text, trimmed.
    void setSearch(const std::string& text);
    const std::string& search() const { return search_; }

    // A click on a row: a parent shown open is closed (its id leaves the open set), otherwise opened.
    void click(const TreeViewNode& node);
    void expandAll();
    void collapseAll();
    const std::set<std::int64_t>& expanded() const { return expanded_; }

    // Depth first in the order of the lists; children follow an open node.
    std::vector<TreeRow> visibleRows() const;

    // Start padding of a row.
    static int indentFor(int depth) { return depth * 14 + 6; }

private:
    bool shown(const TreeViewNode& node) const;
    void collect(const TreeViewNode& node, int depth, std::vector<TreeRow>& rows) const;

    std::vector<TreeViewNode> roots_;
    std::set<std::int64_t> expanded_;
    std::string search_;
};

}  // namespace tesvar
