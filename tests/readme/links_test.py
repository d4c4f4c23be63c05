#!/usr/bin/env python3
"""Checks that every relative link of the documents leads somewhere.

Each link `[text](target)` in README.md and docs/*.md, outside code blocks,
that is not a URL must name a file or folder of the source tree, and a
`#fragment` on a Markdown file must be the anchor of one of its headings
(lower case, punctuation but `-` and `_` dropped, spaces as `-`, as the
hosting sites make them). Prints each broken link with its file and line
and exits 1 if there is one.

usage: links_test.py SOURCE_DIR
"""

import glob
import os
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")


def anchor(heading):
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def prose_lines(path):
    """The lines of path outside fenced code blocks, with their numbers."""
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.lstrip().startswith("```"):
                fenced = not fenced
                continue
            if not fenced:
                yield number, line


def anchors_of(path):
    return {anchor(line.lstrip("#")) for _, line in prose_lines(path) if line.startswith("#")}


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    root = sys.argv[1]
    documents = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    anchors = {}
    broken = 0
    for document in documents:
        for number, line in prose_lines(document):
            for match in LINK.finditer(line):
                target = match.group(1)
                if re.match(r"[a-z]+:", target):
                    continue
                path, _, fragment = target.partition("#")
                resolved = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
                where = f"{os.path.relpath(document, root)}:{number}"
                if not os.path.exists(resolved):
                    print(f"{where}: {target}: no such file")
                    broken += 1
                elif fragment and resolved.endswith(".md"):
                    if resolved not in anchors:
                        anchors[resolved] = anchors_of(resolved)
                    if fragment not in anchors[resolved]:
                        print(f"{where}: {target}: no heading with that anchor")
                        broken += 1
    print(f"{len(documents)} documents, {broken} broken links")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
