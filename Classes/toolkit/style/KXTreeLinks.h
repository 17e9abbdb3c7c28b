// Freeing a tree whose nodes hold their next sibling and their first child by
// shared pointer (styled text nodes, layout frames).
//
// Letting the pointers go one by one would free a long run of siblings or a
// deep tree by recursing through the destructors, one stack frame per node.
// Instead the owner empties every node that would die with it first: a run of
// childless siblings is walked in a loop, anything else goes through a list.
// A node still shared elsewhere keeps its links.
#pragma once

#include <memory>
#include <utility>
#include <vector>

// Frees `next` and `child`, the links of a node being destroyed; nextOf and
// childOf name the same two links in any node.
template <class Node>
void KXFreeTreeLinks(std::shared_ptr<Node>& next, std::shared_ptr<Node>& child,
                     std::shared_ptr<Node> Node::*nextOf, std::shared_ptr<Node> Node::*childOf) {
    while (next && next.use_count() == 1 && !((*next).*childOf)) {
        std::shared_ptr<Node> rest = std::move((*next).*nextOf);
        next = std::move(rest);
    }
    if (!next && !child) return;
    std::vector<std::shared_ptr<Node>> pending;
    if (next) pending.push_back(std::move(next));
    if (child) pending.push_back(std::move(child));
    while (!pending.empty()) {
        std::shared_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        if (node.use_count() == 1) {
            if ((*node).*nextOf) pending.push_back(std::move((*node).*nextOf));
            if ((*node).*childOf) pending.push_back(std::move((*node).*childOf));
        }
    }
}
