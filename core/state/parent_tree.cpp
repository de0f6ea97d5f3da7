/*
 * Links rows into a tree in two passes: the first moves every node to its own heap block and
 * indexes it by id, the second attaches it to its parent. A parent may therefore come after its
 * children in the input.
 */
#include "core/state/parent_tree.h"

#include <algorithm>
#include <unordered_map>

namespace tesvar {

ParentTree buildParentTree(std::vector<ParentTreeNode> nodes) {
    ParentTree tree;
    tree.nodes_.reserve(nodes.size());
    std::unordered_map<std::int64_t, ParentTreeNode*> byId;
    for (ParentTreeNode& n : nodes) {
        // Pointers left from an earlier tree would otherwise mix with the new links.
        n.children.clear();
        tree.nodes_.push_back(std::make_unique<ParentTreeNode>(std::move(n)));
        byId[tree.nodes_.back()->id] = tree.nodes_.back().get();
    }
    for (const auto& node : tree.nodes_) {
        const auto parent = node->parentId ? byId.find(*node->parentId) : byId.end();
        if (parent == byId.end())
            tree.roots_.push_back(node.get());
        else
            parent->second->children.push_back(node.get());
    }
    const auto byCode = [](const ParentTreeNode* a, const ParentTreeNode* b) { return a->code < b->code; };
    std::stable_sort(tree.roots_.begin(), tree.roots_.end(), byCode);
    for (const auto& node : tree.nodes_) std::stable_sort(node->children.begin(), node->children.end(), byCode);
    return tree;
}

}  // namespace tesvar
