#!/usr/bin/python3
"""Checks the pages of the repository (README.md, docs/*.md and the page
that bench/perf_report.py writes beside docs/performance.md) as a reader
would use them:

  links     every relative link and image leads to a file or folder of the
            repository, and a #heading to a heading of that page;
  commands  every command of a shell code block names a configure, build or
            test preset of CMakePresets.json, a build target of that
            preset's tree, a script and a stage of the test command that
            exist;
  counts    a number of exports ("eight functions", "ordinals 1 to 8") or of
            budget paths, there and in the text that becomes pages
            (COUNTED_TEXTS), is the export list's and the budgets';
  stages    a table headed "stage | what it proves" lists the stages of
            scripts/test.sh in their order, each with its line of the
            test command's stage table (scripts/test.sh --list);
  html      (--html, instead of the two above) every relative link of the
            HTML reference leads to a file, and an #anchor to an anchor of it;
  folder    (--folder, instead) every relative link and image of DIR/README.md,
            the README of an unpacked release archive, leads to a file or
            folder inside DIR, and a #heading to a heading of it.

    scripts/check_docs.py [--trees DIR] [PAGE.md ...]
    scripts/check_docs.py --html DIR
    scripts/check_docs.py --folder DIR
    scripts/check_docs.py --self-test PAGE.md [--trees DIR]
    scripts/check_docs.py --self-test PAGE.html

--trees is where the presets' trees are configured to list their targets
(default: build/docs-targets).  --self-test checks a page whose faults are
marked on their lines ("<!-- expect: TEXT -->" in prose and HTML,
"# expect: TEXT" in a code block) and passes when exactly those faults are
found; for an HTML page, the HTML files of its folder are checked.
Prints "ok - ..." or "not ok - ..." lines; exits non-zero on any fault.
"""

import argparse
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from html.parser import HTMLParser
from urllib.parse import unquote, urlsplit

try:
    from markdown_it import MarkdownIt
except ImportError:
    print(
        "not ok - docs: no markdown-it for this Python (Debian: apt-get install python3-markdown-it)"
    )
    sys.exit(1)

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "docs"))
from doxygen_filter import github_slug  # noqa: E402

SHELL_BLOCKS = {"", "sh", "bash", "shell", "console"}
# The pages in folders of docs/; the other markdown files there are no pages
# (docs/performance/notes.md holds the words that the performance pages are
# made of, and is checked in them).
SUBPAGES = ["docs/performance/stores.md"]
PLACEHOLDER = re.compile(r"<[A-Za-z][^<>]*>")
PLACEHOLDER_WORD = "@placeholder@"
EXPECT = re.compile(r"(?:<!--|#)\s*expect:\s*(.*?)\s*(?:-->|$)")


class Faults:
    def __init__(self):
        self.found = []  # (file, line, message)

    def add(self, file, line, message):
        self.found.append((file, line, message))


def run(*command, cwd=ROOT):
    return subprocess.run(
        command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True
    )


def repository_paths():
    """The files of the repository (tracked, or new and not ignored) and
    their folders; None outside a git work tree."""
    listed = run("git", "ls-files", "-co", "--exclude-standard")
    if listed.returncode != 0:
        return None
    paths = set()
    for file in listed.stdout.splitlines():
        paths.add(file)
        parent = os.path.dirname(file)
        while parent:
            paths.add(parent)
            parent = os.path.dirname(parent)
    return paths


class Page:
    """One markdown page, parsed as CommonMark with tables."""

    parser = MarkdownIt("commonmark").enable("table")

    def __init__(self, path):
        self.path = path  # from ROOT
        with open(os.path.join(ROOT, path), encoding="utf-8") as f:
            self.text = f.read()
        self.lines = self.text.split("\n")
        self.tokens = self.parser.parse(self.text)

    def line_of(self, token, needle):
        """The line (from 1) of a block token that holds needle."""
        first, last = token.map
        for index in range(first, last):
            if needle in self.lines[index]:
                return index + 1
        return first + 1

    def slugs(self):
        found, seen = set(), {}
        for index, token in enumerate(self.tokens):
            if token.type != "heading_open":
                continue
            inline = self.tokens[index + 1]
            text = "".join(c.content for c in inline.children if c.type in ("text", "code_inline"))
            slug = github_slug(text)
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            found.add(slug if count == 0 else f"{slug}-{count}")
        return found

    def links(self):
        """(line, target) of every link and image."""
        for token in self.tokens:
            if token.type != "inline":
                continue
            for child in token.children:
                target = child.attrs.get("href") if child.type == "link_open" else None
                if child.type == "image":
                    target = child.attrs.get("src")
                if target is not None:
                    yield self.line_of(token, target), target

    def shell_blocks(self):
        """(first line, text) of every shell code block."""
        for token in self.tokens:
            if (
                token.type in ("fence", "code_block")
                and (token.info.split() or [""])[0] in SHELL_BLOCKS
            ):
                yield token.map[0] + (2 if token.type == "fence" else 1), token.content


def check_links(pages, paths, faults):
    slugs = {}
    count = 0
    for page in pages:
        for line, target in page.links():
            parts = urlsplit(target)
            if parts.scheme or target.startswith("//"):
                continue
            count += 1
            path = unquote(parts.path)
            linked = (
                os.path.normpath(os.path.join(os.path.dirname(page.path), path))
                if path
                else page.path
            )
            if linked == ".." or linked.startswith("../") or os.path.isabs(path):
                faults.add(page.path, line, f"link {target}: outside the repository")
                continue
            exists = os.path.exists(os.path.join(ROOT, linked))
            if not exists or (paths is not None and linked != "." and linked not in paths):
                faults.add(
                    page.path, line, f"link {target}: no such file or folder in the repository"
                )
                continue
            if parts.fragment:
                if not linked.endswith(".md"):
                    faults.add(
                        page.path, line, f"link {target}: a heading of a file that is not a page"
                    )
                    continue
                if linked not in slugs:
                    slugs[linked] = Page(linked).slugs() if linked != page.path else page.slugs()
                if unquote(parts.fragment) not in slugs[linked]:
                    faults.add(
                        page.path, line, f"link {target}: no heading #{parts.fragment} in {linked}"
                    )
    return count


class Presets:
    """The presets of CMakePresets.json and of the files it includes."""

    def __init__(self):
        self.kinds = {"configure": {}, "build": {}, "test": {}, "workflow": {}}
        self.read("CMakePresets.json")

    def read(self, path):
        with open(os.path.join(ROOT, path), encoding="utf-8") as f:
            data = json.load(f)
        for included in data.get("include", []):
            self.read(os.path.normpath(os.path.join(os.path.dirname(path), included)))
        for kind, presets in self.kinds.items():
            for preset in data.get(kind + "Presets", []):
                presets[preset["name"]] = preset

    def usable(self, kind, name):
        preset = self.kinds[kind].get(name)
        return preset is not None and not preset.get("hidden", False)

    def field(self, kind, name, key):
        """A field of a preset, or of the presets it inherits from."""
        preset = self.kinds[kind].get(name)
        if preset is None:
            return None
        if key in preset:
            return preset[key]
        inherits = preset.get("inherits", [])
        for parent in [inherits] if isinstance(inherits, str) else inherits:
            value = self.field(kind, parent, key)
            if value is not None:
                return value
        return None

    def binary_dir(self, name):
        pattern = self.field("configure", name, "binaryDir")
        if pattern is None:
            return None
        path = pattern.replace("${sourceDir}", ROOT).replace("${presetName}", name)
        return os.path.relpath(os.path.normpath(path), ROOT)


class Trees:
    """The build targets of each configure preset's tree, configured once
    under a folder of their own as a user's first configure makes them."""

    def __init__(self, folder):
        self.folder = folder
        self.targets = {}

    def of(self, preset):
        if preset not in self.targets:
            tree = os.path.join(self.folder, preset)
            # Afresh: a preset may have changed its generator or compilers.
            shutil.rmtree(tree, ignore_errors=True)
            configured = run("cmake", "--preset", preset, "-B", tree)
            listed = (
                run("cmake", "--build", tree, "--target", "help")
                if configured.returncode == 0
                else configured
            )
            if listed.returncode != 0:
                print(listed.stdout[-2000:], file=sys.stderr)
                self.targets[preset] = None
            else:
                # Ninja lists "name: rule", Makefiles "... name".
                names = {"all", "clean", "help"}
                names.update(re.findall(r"^([^\s:]+): ", listed.stdout, re.M))
                names.update(re.findall(r"^\.\.\. (\S+)", listed.stdout, re.M))
                self.targets[preset] = names
        return self.targets[preset]


def stage_table():
    """(stage, what it proves) of every stage of the test command, in the
    order of a full run, from its own table."""
    listed = run("bash", "scripts/test.sh", "--list")
    return [tuple(line.split("\t", 1)) for line in listed.stdout.splitlines() if "\t" in line]


def stages():
    """The stages of the test command."""
    return {name for name, _ in stage_table()}


# ---- Counts -------------------------------------------------------------------
# A number of exports or of budget paths written in a page must be the one of
# the export list and of the budgets, so that a new export or path cannot
# leave "eight" behind unseen.

NUMBER_WORDS = "one two three four five six seven eight nine ten eleven twelve".split()
NUMBER = r"(\d+|" + "|".join(NUMBER_WORDS) + ")"
# (what is counted, pattern whose first group is the number)
COUNTED = [
    ("exports", re.compile(r"\b" + NUMBER + r" (?:exported )?(?:functions|exports)\b", re.I)),
    ("exports", re.compile(r"\bordinals 1 to (\d+)\b", re.I)),
    ("budget paths", re.compile(r"\b" + NUMBER + r" budget(?:ed)? paths\b", re.I)),
]
# Text that becomes a page elsewhere: the release archives' README and the
# words of the performance pages.
COUNTED_TEXTS = ["cmake/zip-README.md.in", "docs/performance/notes.md"]


def number_of(word):
    word = word.lower()
    return int(word) if word.isdigit() else NUMBER_WORDS.index(word) + 1


def actual_counts():
    """The number of exports in the .def and of paths in the budgets."""
    # The export list's one reader prints a line per export.
    listed = run("cmake", "-P", "cmake/TeqipExports.cmake")
    if listed.returncode != 0:
        raise SystemExit(f"not ok - docs counts: cmake/TeqipExports.cmake failed: {listed.stdout}")
    exports = len([line for line in listed.stdout.splitlines() if line.strip()])
    sys.path.insert(0, os.path.join(ROOT, "bench"))
    from budgets import BUDGET_PATHS  # noqa: E402

    return {"exports": exports, "budget paths": len(BUDGET_PATHS)}


def check_counts(paths, faults):
    """Every count of exports or budget paths in the files; their number."""
    actual, count = actual_counts(), 0
    for path in paths:
        with open(os.path.join(ROOT, path), encoding="utf-8") as f:
            lines = f.read().split("\n")
        for number, line in enumerate(lines, 1):
            for what, pattern in COUNTED:
                for match in pattern.finditer(line):
                    count += 1
                    if number_of(match.group(1)) != actual[what]:
                        faults.add(
                            path, number, f"'{match.group(0)}': there are {actual[what]} {what}"
                        )
    return count


# ---- The stage table ----------------------------------------------------------
STAGE_TABLE_HEAD = re.compile(r"^\|\s*stage\s*\|\s*what it proves\s*\|\s*$")


def check_stage_tables(pages, faults):
    """Every table headed "stage | what it proves" lists the test command's
    stages in its order, each with the line of its table; the number of such
    tables."""
    table = stage_table()
    claims = dict(table)
    found = 0
    for page in pages:
        lines = page.lines
        for start, line in enumerate(lines):
            if not STAGE_TABLE_HEAD.match(re.sub(r"\s*<!--.*?-->", "", line)):
                continue
            found += 1
            rows = []
            for index in range(start + 2, len(lines)):
                if not lines[index].startswith("|"):
                    break
                cells = re.sub(r"<!--.*?-->", "", lines[index]).strip().strip("|").split("|", 1)
                name = cells[0].strip().strip("`")
                claim = cells[1].strip() if len(cells) > 1 else ""
                rows.append(name)
                if name not in claims:
                    faults.add(page.path, index + 1, f"stage table: no stage {name} in scripts/test.sh")
                elif claim != claims[name]:
                    faults.add(
                        page.path,
                        index + 1,
                        f"stage table: {name} is not what scripts/test.sh --list says: {claims[name]}",
                    )
            lacking = [name for name, _ in table if name not in rows]
            if lacking:
                faults.add(page.path, start + 1, f"stage table lacks stage {', '.join(lacking)}")
            known = [name for name in rows if name in claims]
            if known != [name for name, _ in table if name in known]:
                faults.add(page.path, start + 1, "stage table: not in the order of a full run")
    return found


def simple_commands(text):
    """(line offset, words, error) of every simple command of a shell block;
    a command continued over lines has the offset of its first."""
    pending, start = "", 0
    for offset, line in enumerate(text.split("\n")):
        if not pending:
            start = offset
            line = re.sub(r"^\s*\$ ", "", line)  # a console block's prompt
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        line, pending = pending + line, ""
        line = PLACEHOLDER.sub(PLACEHOLDER_WORD, line)
        lexer = shlex.shlex(line, posix=True, punctuation_chars=True)
        lexer.whitespace_split = True
        try:
            tokens = list(lexer)
        except ValueError as error:
            yield start, None, str(error)
            continue
        words = []
        redirect = False
        for token in tokens + [";"]:
            if redirect:
                redirect = False
            elif token in ("&&", "||", ";", "|", "&", "(", ")", "$"):
                if words:
                    yield start, words, None
                words = []
            elif token and set(token) <= set("<>&"):
                redirect = True
            else:
                words.append(token)


class CommandCheck:
    def __init__(self, presets, trees, faults):
        self.presets = presets
        self.trees = trees
        self.faults = faults
        self.stages = stages()
        self.count = 0

    def fault(self, where, message):
        self.faults.add(where[0], where[1], message)

    def page(self, page):
        # Trees named by -B in a page's earlier commands, and whose preset made them.
        made = {}
        for first, text in page.shell_blocks():
            for offset, words, error in simple_commands(text):
                where = (page.path, first + offset)
                if error:
                    self.fault(where, f"command not readable: {error}")
                elif words:
                    self.command(where, words, made)

    def command(self, where, words, made):
        while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
            name, _, value = words.pop(0).partition("=")
            if name == "TEQIP_STAGES":
                self.count += 1
                for stage in value.split():
                    if stage not in self.stages:
                        self.fault(where, f"no stage {stage} in scripts/test.sh")
        if not words:
            return
        program = words[0]
        if program == "cmake":
            self.cmake(where, words[1:], made)
        elif program == "ctest":
            self.ctest(where, words[1:])
        elif "/" in program and not program.startswith(("$", PLACEHOLDER_WORD)):
            self.script(where, program, made)

    def preset(self, where, kind, name):
        self.count += 1
        if not self.presets.usable(kind, name):
            self.fault(where, f"no {kind} preset {name} in CMakePresets.json")
            return False
        return True

    def cmake(self, where, args, made):
        mode, preset, tree, binary, targets = "configure", None, None, None, []
        index = 0
        while index < len(args):
            arg = args[index]
            value = args[index + 1] if index + 1 < len(args) else None
            if arg in ("--build", "--install", "--workflow"):
                mode = arg[2:]
                if mode != "workflow" and value and not value.startswith("-"):
                    tree = value
                    index += 1
            elif arg == "--preset" or arg.startswith("--preset="):
                preset = arg.partition("=")[2] or value
                index += 0 if "=" in arg else 1
            elif arg == "-B" or (arg.startswith("-B") and len(arg) > 2):
                binary = arg[2:] or value
                index += 0 if len(arg) > 2 else 1
            elif arg in ("--target", "-t") or arg.startswith("--target="):
                if "=" in arg:
                    targets.append(arg.partition("=")[2])
                while index + 1 < len(args) and not args[index + 1].startswith("-"):
                    targets.append(args[index + 1])
                    index += 1
            index += 1

        configure = None
        if mode == "configure" and preset and self.preset(where, "configure", preset):
            configure = preset
            made[os.path.normpath(binary or self.presets.binary_dir(preset) or "")] = preset
        elif mode in ("build", "workflow") and preset and self.preset(where, mode, preset):
            configure = self.presets.field(mode, preset, "configurePreset")
        elif mode == "build" and tree:
            configure = self.tree_preset(where, tree, made) if targets else None
        if targets and configure:
            self.targets(where, configure, targets)

    def tree_preset(self, where, tree, made):
        """The configure preset whose tree a build folder is."""
        if tree == PLACEHOLDER_WORD:
            return "default"
        tree = os.path.normpath(tree)
        if tree in made:
            return made[tree]
        for name in self.presets.kinds["configure"]:
            if self.presets.binary_dir(name) == tree:
                return name
        self.fault(
            where, f"cannot tell which preset configured {tree}: configure it in an earlier command"
        )
        return None

    def targets(self, where, preset, targets):
        known = self.trees.of(preset)
        if known is None:
            self.fault(where, f"preset {preset} does not configure, so its targets are unknown")
            return
        for target in targets:
            self.count += 1
            if target not in known:
                self.fault(where, f"no target {target} in the tree of preset {preset}")

    def script(self, where, program, made):
        path = os.path.normpath(program)
        if path.split("/")[0].startswith("build") or any(
            path.startswith(tree + "/") for tree in made
        ):
            return  # a program of a build tree
        self.count += 1
        full = os.path.join(ROOT, path)
        if not (os.path.isfile(full) and os.access(full, os.X_OK)):
            self.fault(where, f"no such script {program} (or not executable)")

    def ctest(self, where, args):
        for index, arg in enumerate(args):
            if arg == "--preset" and index + 1 < len(args):
                self.preset(where, "test", args[index + 1])
            elif arg.startswith("--preset="):
                self.preset(where, "test", arg.partition("=")[2])


class Anchors(HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids, self.links = set(), []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if attrs.get("id"):
            self.ids.add(attrs["id"])
        if tag == "a" and attrs.get("name"):
            self.ids.add(attrs["name"])
        for key in ("href", "src", "data"):
            if attrs.get(key):
                self.links.append((self.getpos()[0], attrs[key]))


def check_html(folder, faults):
    parsed = {}

    def anchors(path):
        if path not in parsed:
            parsed[path] = Anchors()
            with open(path, encoding="utf-8") as f:
                parsed[path].feed(f.read())
        return parsed[path]

    files = sorted(glob.glob(os.path.join(folder, "*.html")))
    count = 0
    for file in files:
        for line, target in anchors(file).links:
            parts = urlsplit(target)
            if parts.scheme or target.startswith("//") or target.startswith("javascript:"):
                continue
            count += 1
            linked = (
                os.path.normpath(os.path.join(os.path.dirname(file), unquote(parts.path)))
                if parts.path
                else file
            )
            name = os.path.relpath(file, folder)
            if not os.path.exists(linked):
                faults.add(name, line, f"HTML link {target}: leads nowhere")
            elif (
                parts.fragment
                and linked.endswith(".html")
                and parts.fragment not in anchors(linked).ids
            ):
                faults.add(name, line, f"HTML link {target}: no anchor #{parts.fragment}")
    return len(files), count


def check_folder(folder, faults):
    """The README.md of an unpacked archive: its links stay inside folder."""
    folder = os.path.realpath(folder)
    page = Page(os.path.join(folder, "README.md"))
    name = os.path.join(os.path.basename(folder), "README.md")
    count = 0
    for line, target in page.links():
        parts = urlsplit(target)
        if parts.scheme or target.startswith("//"):
            continue
        count += 1
        linked = os.path.realpath(os.path.join(folder, unquote(parts.path)))
        if linked != folder and not linked.startswith(folder + os.sep):
            faults.add(name, line, f"link {target}: outside the unpacked archive")
        elif not os.path.exists(linked):
            faults.add(name, line, f"link {target}: no such file or folder in the archive")
        elif parts.fragment and (
            parts.path or unquote(parts.fragment) not in page.slugs()
        ):
            faults.add(name, line, f"link {target}: no heading #{parts.fragment} in README.md")
    return count


def check(pages, trees, faults, texts=()):
    """Links, commands and stage tables of the pages, counts of the pages and
    texts: (links, commands, counts, stage tables) checked."""
    counts = check_counts(list(pages) + list(texts), faults)
    pages = [Page(path) for path in pages]
    links = check_links(pages, repository_paths(), faults)
    commands = CommandCheck(Presets(), trees, faults)
    for page in pages:
        commands.page(page)
    return links, commands.count, counts, check_stage_tables(pages, faults)


def self_test(page, trees):
    """Checks a page (or, for an HTML file, its folder's HTML) whose faults
    are marked on their lines."""
    faults = Faults()
    if page.endswith(".html"):
        check_html(os.path.dirname(page), faults)
    else:
        check([page], trees, faults)
    name = os.path.basename(page) if page.endswith(".html") else page
    found = {(line, message) for file, line, message in faults.found if file == name}
    with open(os.path.join(ROOT, page), encoding="utf-8") as f:
        expected = {
            (number, m.group(1))
            for number, text in enumerate(f, 1)
            for m in [EXPECT.search(text)]
            if m
        }
    missed = [
        (line, want)
        for line, want in sorted(expected)
        if not any(l == line and want in m for l, m in found)
    ]
    extra = [
        (line, m)
        for line, m in sorted(found)
        if not any(l == line and want in m for l, want in expected)
    ]
    for line, want in missed:
        print(f"not ok - self-test: {page}:{line}: the fault '{want}' was not found")
    for line, message in extra:
        print(f"not ok - self-test: {page}:{line}: unexpected fault: {message}")
    if missed or extra or not expected:
        if not expected:
            print(f"not ok - self-test: {page} marks no fault")
        return 1
    print(f"ok - docs check: finds the {len(expected)} faults marked in {page}, and no other")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument(
        "pages", nargs="*", help="pages to check, from the top (default: all of them)"
    )
    parser.add_argument("--html", help="check the HTML reference in this folder instead")
    parser.add_argument("--folder", help="check the README.md of this unpacked archive instead")
    parser.add_argument("--trees", default=os.path.join(ROOT, "build", "docs-targets"))
    parser.add_argument(
        "--self-test", metavar="PAGE", help="a page (.md or .html) of marked faults"
    )
    args = parser.parse_args()
    trees = Trees(os.path.abspath(args.trees))
    os.chdir(ROOT)
    if args.self_test:
        return self_test(os.path.relpath(os.path.abspath(args.self_test), ROOT), trees)

    faults = Faults()
    if args.folder:
        links = check_folder(args.folder, faults)
        for file, line, message in faults.found:
            print(f"not ok - {file}:{line}: {message}")
        if not faults.found:
            print(f"ok - {args.folder}/README.md: its {links} relative links resolve inside the folder")
        return 1 if faults.found else 0
    if args.html:
        html_files, html_links = check_html(args.html, faults)
    else:
        pages = args.pages or ["README.md"] + sorted(glob.glob("docs/*.md")) + SUBPAGES
        links, commands, counts, tables = check(pages, trees, faults, COUNTED_TEXTS)
    for file, line, message in faults.found:
        print(f"not ok - {file}:{line}: {message}")
    if faults.found:
        return 1
    if args.html:
        print(f"ok - docs HTML: {html_links} relative links of {html_files} HTML files resolve")
    else:
        print(f"ok - docs links: {links} relative links of {len(pages)} pages resolve")
        print(
            f"ok - docs commands: {commands} presets, targets, scripts and stages named in code blocks exist"
        )
        print(f"ok - docs counts: {counts} counts of exports and budget paths are the .def's and the budgets'")
        print(f"ok - docs stage table: {tables} table(s) of stages are scripts/test.sh's, in its order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
