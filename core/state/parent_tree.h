#pragma once
// Builds a sorted tree out of id/parent rows (accounts, item groups, warehouses, cost centres).

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesvar {

struct ParentTreeNode {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::optional<std::int64_t> parentId;
    std::any record;                         // the source row, for the caller
    std::vector<ParentTreeNode*> children;   // owned by the ParentTree
};

// Owns every node; roots() and the children lists point into it.
class ParentTree {
public:
    const std::vector<ParentTreeNode*>& roots() const noexcept { return roots_; }

private:
    friend ParentTree buildParentTree(std::vector<ParentTreeNode> nodes);
    std::vector<std::unique_ptr<ParentTreeNode>> nodes_;
    std::vector<ParentTreeNode*> roots_;
};

// A node without a parent, or whose parent is not in the list, is a root; the others hang under their
// parent (for a repeated id, under the last node with it). Every level is sorted by code (character codes;
// equal codes keep their input order). Nodes that form a cycle hang under each other and never reach a
// root, so they are not in the tree.
ParentTree buildParentTree(std::vector<ParentTreeNode> nodes);

}  // namespace tesvar
