#!/usr/bin/python3
"""Prints the accessible tree of one process as a screen reader sees it over AT-SPI.

Usage: walk_tree.py PID [TEXT_OF_NAME]...
The tree is JSON on standard output: each node has its role, name, states, relation targets
(as paths of child indexes from the application) and children. For each editable text node
the text it exposes is included, so that a test can check that a password is not read out.
"""
import json
import sys
import time

import pyatspi


def find_application(pid, deadline):
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application going away while we look
                continue
        time.sleep(0.05)
    return None


def path_of(node, app):
    path = []
    while node is not None and node != app:
        path.append(node.getIndexInParent())
        node = node.parent
    return list(reversed(path))


def walk(node, app, depth=0):
    states = node.getState()
    entry = {
        "role": node.getRoleName(),
        "name": node.name or "",
        "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
        "relations": {},
        "children": [],
    }
    for relation in node.getRelationSet():
        kind = pyatspi.relationToString(relation.getRelationType())
        entry["relations"][kind] = [path_of(relation.getTarget(i), app) for i in range(relation.getNTargets())]
    try:
        text = node.queryText()
        entry["text"] = text.getText(0, text.characterCount)
    except NotImplementedError:
        pass
    if depth < 60:
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                entry["children"].append(walk(child, app, depth + 1))
    return entry


def main():
    pid = int(sys.argv[1])
    app = find_application(pid, time.monotonic() + 20)
    if app is None:
        print(json.dumps({"error": "the application is not on the accessibility bus"}))
        return 1
    print(json.dumps(walk(app, app)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
