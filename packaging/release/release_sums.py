#!/usr/bin/python3
"""Prints the SHA256 entries of an apt Release file, one a line:
SUM SIZE PATH, as python3-debian's deb822 parser reads them (not a pattern
over lines). The file must be the Release alone (for an InRelease, what
`gpgv --output` gives: the signed text and nothing else): one paragraph,
with a SHA256 field; anything else fails.

usage: release_sums.py RELEASE-FILE
"""
import re
import sys

from debian.deb822 import Release


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    with open(sys.argv[1], encoding="utf-8") as file:
        paragraphs = list(Release.iter_paragraphs(file, use_apt_pkg=False))
    if len(paragraphs) != 1:
        sys.exit(f"{sys.argv[1]}: {len(paragraphs)} paragraphs, not one Release")
    entries = paragraphs[0].get("SHA256")
    if not entries:
        sys.exit(f"{sys.argv[1]}: no SHA256 field")
    for entry in entries:
        digest, size, name = entry["sha256"], entry["size"], entry["name"]
        if not re.fullmatch(r"[0-9a-f]{64}", digest) or not re.fullmatch(r"[0-9]+", size):
            sys.exit(f"{sys.argv[1]}: a SHA256 entry that is not SUM SIZE PATH: {entry}")
        print(digest, size, name)


if __name__ == "__main__":
    main()
