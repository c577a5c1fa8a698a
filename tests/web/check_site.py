#!/usr/bin/env python3
"""Checks a generated web site as a browser would read it.

    check_site.py SITE_DIR

Every .html file below SITE_DIR is parsed with libxml2's HTML parser (lxml)
and with a strict tag-stack check: parse errors, end tags that close
nothing, misnested tags and tags left open at the end (other than <html>
and <body>) are faults. Every
href and src is resolved against its page ("\\" read as "/"); web and mail
addresses and in-page anchors are skipped; every other target must be a
file inside SITE_DIR. Prints one line per fault and exits 1 when there is
any, 0 otherwise.
"""
import os
import sys
from html.parser import HTMLParser
from urllib.parse import unquote, urlsplit

from lxml import etree

# Left open at the end of a page, as the generated pages leave them: the
# footer follows the last template line.
OPTIONAL_END = {"html", "body"}
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"}
SKIPPED_SCHEMES = {"http", "https", "mailto", "ftp", "javascript"}
# HTML5 elements that libxml2's HTML 4 parser does not know; it reads them
# as it reads any element, and the tag-stack check still covers them.
HTML5_ELEMENTS = {"main", "nav", "header", "footer", "section", "article", "aside", "figure", "figcaption", "picture"}


class TagStack(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.faults = []
        self.targets = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src") and value is not None:
                self.targets.append(value)
        if tag not in VOID:
            self.stack.append((tag, self.getpos()[0]))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack:
            self.faults.append("line %d: </%s> closes nothing" % (self.getpos()[0], tag))
        elif self.stack[-1][0] != tag:
            open_tag, line = self.stack[-1]
            self.faults.append("line %d: </%s> while <%s> of line %d is open" % (self.getpos()[0], tag, open_tag, line))
            if any(t == tag for t, _ in self.stack):
                while self.stack and self.stack[-1][0] != tag:
                    self.stack.pop()
                self.stack.pop()
        else:
            self.stack.pop()

    def finish(self):
        self.close()
        for tag, line in self.stack:
            if tag in OPTIONAL_END:
                continue
            self.faults.append("<%s> of line %d is never closed" % (tag, line))


def lxml_faults(data):
    parser = etree.HTMLParser(recover=True)
    etree.fromstring(data, parser)
    faults = []
    for e in parser.error_log:
        message = e.message.strip()
        words = message.split()
        if len(words) == 3 and words[0] == "Tag" and words[2] == "invalid" and words[1] in HTML5_ELEMENTS:
            continue
        faults.append("libxml2: line %d: %s" % (e.line, message))
    return faults


def check_page(site, page):
    faults = []
    with open(page, "rb") as f:
        data = f.read()
    if data:
        faults += lxml_faults(data)
    stack = TagStack()
    stack.feed(data.decode("utf-8", errors="replace"))
    stack.finish()
    faults += stack.faults
    base = os.path.dirname(page)
    for target in stack.targets:
        if target.startswith("#"):
            continue
        parts = urlsplit(target.replace("\\", "/"))
        if parts.scheme.lower() in SKIPPED_SCHEMES:
            continue
        if parts.scheme or parts.netloc:
            faults.append("link %r: not a page of the site" % target)
            continue
        resolved = os.path.normpath(os.path.join(base, unquote(parts.path)))
        if os.path.commonpath([resolved, site]) != site:
            faults.append("link %r: leaves the site" % target)
        elif not os.path.isfile(resolved):
            faults.append("link %r: no file %s" % (target, os.path.relpath(resolved, site)))
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2].strip())
        return 2
    site = os.path.realpath(sys.argv[1])
    found = False
    bad = False
    for directory, _, files in sorted(os.walk(site)):
        for name in sorted(files):
            if not name.lower().endswith(".html"):
                continue
            found = True
            page = os.path.join(directory, name)
            for fault in check_page(site, page):
                bad = True
                print("%s: %s" % (os.path.relpath(page, site), fault))
    if not found:
        print("no pages in %s" % site)
        bad = True
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
