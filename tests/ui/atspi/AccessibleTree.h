#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace wrenfold::uitest {

// This process's accessible tree as an assistive technology reads it over AT-SPI: walked by a
// separate client on the accessibility bus while this process keeps answering. Each node has
// "role", "name", "states", "relations" (kind to target paths), "children" and, for text,
// "text".
nlohmann::json readAccessibleTree();

using AccessibleNode = nlohmann::json;

// Every node under `tree` (itself included) that `match` accepts, in reading order.
std::vector<const AccessibleNode*> findNodes(const AccessibleNode& tree,
                                             const std::function<bool(const AccessibleNode&)>& match);
// Nodes on screen: showing and visible, with every ancestor showing.
std::vector<const AccessibleNode*> shownNodes(const AccessibleNode& tree);
[[nodiscard]] bool hasState(const AccessibleNode& node, const std::string& state);
// The node at a path of child indexes from the application.
const AccessibleNode* nodeAt(const AccessibleNode& tree, const std::vector<int>& path);
// One line for a failure message: role, name and states.
std::string describe(const AccessibleNode& node);

// What any screen must satisfy: a failure line for each node that breaks a rule.
std::vector<std::string> accessibilityFaults(const AccessibleNode& tree);

} // namespace wrenfold::uitest
