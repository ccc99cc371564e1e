#!/usr/bin/env python3
"""Prints the accessibility tree of one process as a screen reader reads it
over AT-SPI: for every object its role, its name and, for list items, their
text; as JSON, one tree per application object of the process."""
import json
import sys

import pyatspi

EMBEDDED = "\ufffc"


def text_of(node):
    """The text of a node, its embedded children's text in their places."""
    try:
        text = node.queryText().getText(0, -1)
    except NotImplementedError:
        text = ""
    if not text:
        return " ".join(t for t in (text_of(c) for c in node if c is not None) if t)
    children = [c for c in node if c is not None]
    parts = text.split(EMBEDDED)
    out = parts[0]
    for i, part in enumerate(parts[1:]):
        out += (text_of(children[i]) if i < len(children) else "") + part
    return out.strip()


def walk(node):
    entry = {"role": node.getRoleName(), "name": node.name or ""}
    if node.getRole() == pyatspi.ROLE_LIST_ITEM:
        entry["text"] = text_of(node)
    children = [walk(c) for c in node if c is not None]
    if children:
        entry["children"] = children
    return entry


def main():
    pid = int(sys.argv[1])
    trees = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            trees.append(walk(app))
    json.dump(trees, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
