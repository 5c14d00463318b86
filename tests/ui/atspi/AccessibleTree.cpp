/*
 * Fetches the accessible tree as JSON from a separate Python process, then searches it and checks
 * it against general rules. The searches return pointers into the tree that was passed in, so that
 * tree must stay alive and unchanged while they are used. A failed walk comes back as an object
 * with just an "error" key, which accessibilityFaults turns into a single failure line.
 */
#include "tests/ui/atspi/AccessibleTree.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <set>

namespace wrenfold::uitest {

namespace {

// Roles of controls a user operates: each needs a name to be read out.
const std::set<std::string> kControlRoles{
    "push button", "toggle button",   "check box", "radio button", "text",   "password text",   "entry",
    "combo box",   "menu item",       "link",      "spin button",  "slider", "check menu item", "list",
    "dialog",      "radio menu item", "page tab"};

// A node's children, by reference (value() would copy them).
const nlohmann::json& childrenOf(const AccessibleNode& node) {
    // The shared empty array gives a node without children something to refer to after the return.
    // A reference also keeps the addresses that collect and nodeAt take inside the caller's tree;
    // pointers into a copy would dangle.
    static const nlohmann::json none = nlohmann::json::array();
    const auto found = node.find("children");
    return found != node.end() && found->is_array() ? *found : none;
}

void collect(const AccessibleNode& node, const std::function<bool(const AccessibleNode&)>& match,
             std::vector<const AccessibleNode*>& out) {
    if (match(node)) out.push_back(&node);
    for (const auto& child : childrenOf(node)) collect(child, match, out);
}

void collectShown(const AccessibleNode& node, std::vector<const AccessibleNode*>& out, bool top) {
    // A hidden node ends the descent, so a child marked showing under a hidden parent is left out.
    // The starting node is exempt and is always in the result.
    if (!top && !(hasState(node, "showing") && hasState(node, "visible"))) return;
    out.push_back(&node);
    for (const auto& child : childrenOf(node)) collectShown(child, out, false);
}

bool masked(const std::string& text) {
    // What a password field may expose: nothing, or its mask characters.
    for (std::size_t i = 0; i < text.size();) {
        // Both characters take three bytes in UTF-8, hence the step of 3. A bullet followed by *
        // passes with i going 0, 3, 4, while "*a" fails at i = 1. Empty text passes.
        if (text.compare(i, 3, "\u2022") == 0 || text.compare(i, 3, "\u25cf") == 0) {
            i += 3;
        } else if (text[i] == '*') {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

nlohmann::json readAccessibleTree() {
    QProcess walker;
    walker.setProgram(QStringLiteral("/usr/bin/python3"));
    walker.setArguments({QStringLiteral(WRENFOLD_ATSPI_WALKER), QString::number(QCoreApplication::applicationPid())});
    QEventLoop loop;
    QObject::connect(&walker, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start emits errorOccurred but not finished, so both signals have to
    // end the wait.
    QObject::connect(&walker, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // With the loop as its context, the timer is dropped if the loop is destroyed before the 60
    // seconds are up.
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    walker.start();
    // The walker's questions are answered by this event loop.
    loop.exec();
    if (walker.state() != QProcess::NotRunning) {
        walker.kill();
        walker.waitForFinished();
        return {{"error", "the walker did not finish"}};
    }
    const QByteArray out = walker.readAllStandardOutput();
    // With exceptions off, output that is not JSON gives a discarded value, and the walker's own
    // words go into the error. Empty output takes this path too.
    auto tree = nlohmann::json::parse(out.toStdString(), nullptr, false);
    if (tree.is_discarded()) {
        return {{"error", "the walker said: " + out.toStdString() + walker.readAllStandardError().toStdString()}};
    }
    return tree;
}

std::vector<const AccessibleNode*> findNodes(const AccessibleNode& tree,
                                             const std::function<bool(const AccessibleNode&)>& match) {
    std::vector<const AccessibleNode*> out;
    collect(tree, match, out);
    return out;
}

std::vector<const AccessibleNode*> shownNodes(const AccessibleNode& tree) {
    std::vector<const AccessibleNode*> out;
    collectShown(tree, out, true);
    return out;
}

bool hasState(const AccessibleNode& node, const std::string& state) {
    const auto& states = node.value("states", nlohmann::json::array());
    return std::find(states.begin(), states.end(), state) != states.end();
}

const AccessibleNode* nodeAt(const AccessibleNode& tree, const std::vector<int>& path) {
    const AccessibleNode* node = &tree;
    for (const int index : path) {
        const auto& children = childrenOf(*node);
        if (index < 0 || static_cast<std::size_t>(index) >= children.size()) return nullptr;
        node = &children[static_cast<std::size_t>(index)];
    }
    return node;
}

// A line looks like: push button "Save" [enabled,focusable]. A node without a role shows a
// question mark.
std::string describe(const AccessibleNode& node) {
    std::string states;
    for (const auto& state : node.value("states", nlohmann::json::array())) {
        states += (states.empty() ? "" : ",") + state.get<std::string>();
    }
    return node.value("role", "?") + " \"" + node.value("name", "") + "\" [" + states + "]";
}

std::vector<std::string> accessibilityFaults(const AccessibleNode& tree) {
    std::vector<std::string> faults;
    if (tree.contains("error")) return {tree["error"].get<std::string>()};
    for (const auto* node : shownNodes(tree)) {
        const std::string role = node->value("role", "");
        const std::string name = node->value("name", "");
        // Scroll bars are read by position, not by name.
        const bool named = kControlRoles.contains(role) || (hasState(*node, "focusable") && role != "scroll bar");
        if (named && name.empty()) {
            faults.push_back("no name: " + describe(*node));
        }
        if (hasState(*node, "editable") && !hasState(*node, "enabled")) {
            faults.push_back("editable while disabled: " + describe(*node));
        }
        if (role == "password text" && !masked(node->value("text", ""))) {
            faults.push_back("a password field reads out its text: " + describe(*node));
        }
        // A named copy, because items() only refers to the object it walks.
        const auto relations = node->value("relations", nlohmann::json::object());
        for (const auto& [kind, targets] : relations.items()) {
            for (const auto& target : targets) {
                // Target paths start at the application, so they are followed from the tree and
                // not from the node that holds them. An empty path leads to the tree itself and
                // counts as found.
                if (!nodeAt(tree, target.get<std::vector<int>>())) {
                    faults.push_back("a " + kind + " relation to nothing: " + describe(*node));
                }
            }
        }
    }
    return faults;
}

} // namespace wrenfold::uitest
