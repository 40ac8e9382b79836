#!/usr/bin/python3
"""Doxygen input filter for the markdown pages (README.md, docs/*.md).

The pages are written for the repository: their links are relative paths
between files and to headings by their slug.  Doxygen resolves neither a
heading slug nor a link to a file outside its input, so this filter hands
it each page with its links turned into what the HTML reference needs:

  - a link to another page, or to one of its headings, becomes an @ref to
    that page's or heading's label, and every heading gets its label;
  - a link to a documented header becomes an @ref to its file page;
  - a link that becomes an @ref and whose text is one code span is set in
    code as a whole, since Doxygen shows a code span in the text of an @ref
    link with its backticks;
  - a link to any other file of the repository leads from the HTML folder
    back to that file in the source tree;
  - a heading loses the backticks of its code spans, which Doxygen would
    show as tags.

Images stay as they are (Doxygen finds them on its IMAGE_PATH).

    doxygen_filter.py CONFIG PAGE.md

CONFIG is a JSON file written by docs/CMakeLists.txt: {"source": the
repository, "html": the HTML folder, "mainpage": its page, "pages": every
page, "files": the documented headers}, paths relative to "source" but for
"source" and "html".
"""

import json
import os
import re
import sys

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^(#{1,6})[ \t]+(.*?)[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# [text](target) and ![alt](target), with at most one level of brackets in
# the text, as the pages write them.
LINK = re.compile(r"(!?)\[((?:[^\[\]]|\[[^\]]*\])*)\]\(([^()\s]+)\)")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def github_slug(text):
    """The anchor that a forge gives a heading of this text (with its
    markdown already taken out)."""
    text = text.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def heading_text(markdown):
    """A heading's text without its code-span backticks and link targets."""
    markdown = CODE_SPAN.sub(lambda m: m.group(2).strip(), markdown)
    return LINK.sub(lambda m: m.group(2), markdown)


def outside_fences(lines):
    """Yields (index, line, in_code) for every line, in_code being true for
    the lines of a fenced code block and its fences."""
    fence = None
    for index, line in enumerate(lines):
        match = FENCE.match(line)
        if fence is None and match:
            fence = match.group(1)
            yield index, line, True
        elif fence is not None:
            if line.strip().startswith(fence[0] * len(fence)) and not line.strip().strip(fence[0]):
                fence = None
            yield index, line, True
        else:
            yield index, line, False


def headings(lines):
    """The (index, level, text, slug) of every ATX heading, slugs numbered
    as a forge numbers repeated ones."""
    seen = {}
    found = []
    for index, line, in_code in outside_fences(lines):
        match = HEADING.match(line) if not in_code else None
        if not match:
            continue
        text = heading_text(match.group(2))
        slug = github_slug(text)
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.append(
            (index, len(match.group(1)), match.group(2), slug if count == 0 else f"{slug}-{count}")
        )
    return found


def page_label(page):
    """Doxygen's own name for a markdown page: md_ and its path."""
    return "md_" + os.path.splitext(page)[0].replace("/", "_")


class Pages:
    def __init__(self, config):
        self.source = config["source"]
        self.html = config["html"]
        self.mainpage = config["mainpage"]
        self.pages = set(config["pages"])
        self.files = {os.path.normpath(f): os.path.basename(f) for f in config["files"]}
        self._slugs = {}

    def label(self, page):
        return "index" if page == self.mainpage else page_label(page)

    def section_label(self, page, slug):
        return f"{page_label(page)}_{slug}"

    def slugs(self, page):
        """Slug -> level of every heading of a page."""
        if page not in self._slugs:
            with open(os.path.join(self.source, page), encoding="utf-8") as f:
                lines = f.read().split("\n")
            self._slugs[page] = {slug: level for _, level, _, slug in headings(lines)}
        return self._slugs[page]

    def ref(self, page, slug):
        # A slug of no heading becomes a label of none, which Doxygen reports.
        if not slug or self.slugs(page).get(slug) == 1:
            return "@ref " + self.label(page)
        return "@ref " + self.section_label(page, slug)

    def target(self, page, target):
        """What a link of `page` to `target` becomes in the HTML reference."""
        if SCHEME.match(target) or target.startswith("//"):
            return target
        path, _, slug = target.partition("#")
        if not path:
            return self.ref(page, slug)
        linked = os.path.normpath(os.path.join(os.path.dirname(page), path))
        if linked in self.pages:
            return self.ref(linked, slug)
        if linked in self.files and not slug:
            return "@ref " + self.files[linked]
        back = os.path.relpath(os.path.join(self.source, linked), self.html)
        if path.endswith("/"):
            back += "/"
        # Doxygen takes a link to a .md file for one to a page of its own,
        # and fails on it when there is none: right for docs/, where every
        # markdown file a page links to is a page; elsewhere it is a file.
        if back.endswith(".md") and not linked.startswith("docs/"):
            back = back[: -len(".md")] + "%2Emd"
        return back + ("#" + slug if slug else "")

    def rewrite_links(self, page, text):
        spans = [span.span() for span in CODE_SPAN.finditer(text)]

        def one(match):
            bang, label, target = match.groups()
            # An image, or link syntax shown inside a code span, stays.
            if bang or any(start <= match.start() < end for start, end in spans):
                return match.group(0)
            target = self.target(page, target)
            code = CODE_SPAN.fullmatch(label)
            if code and target.startswith("@ref "):
                return f"<code>[{code.group(2).strip()}]({target})</code>"
            return f"[{label}]({target})"

        return LINK.sub(one, text)

    def filter(self, page, lines):
        labels = {index: (level, slug) for index, level, _, slug in headings(lines)}
        out = []
        first_heading = True
        for index, line, in_code in outside_fences(lines):
            if in_code:
                out.append(line)
                continue
            line = self.rewrite_links(page, line)
            if index in labels:
                level, slug = labels[index]
                # Doxygen shows a code span of a heading as its HTML tags.
                line = CODE_SPAN.sub(lambda m: m.group(2).strip(), line)
                if level == 1 and first_heading:
                    if page != self.mainpage:
                        line += " {#" + self.label(page) + "}"
                else:
                    line += " {#" + self.section_label(page, slug) + "}"
                first_heading = False
            out.append(line)
        return out


def main():
    config_file, page_file = sys.argv[1], sys.argv[2]
    with open(config_file, encoding="utf-8") as f:
        pages = Pages(json.load(f))
    page = os.path.relpath(os.path.realpath(page_file), os.path.realpath(pages.source))
    with open(page_file, encoding="utf-8") as f:
        lines = f.read().split("\n")
    sys.stdout.write("\n".join(pages.filter(page, lines)))


if __name__ == "__main__":
    main()
