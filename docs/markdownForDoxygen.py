#!/usr/bin/env python3
"""Doxygen's input filter for README.md and the guides in docs/ (FILTER_PATTERNS
in docs/Doxyfile.in): prints the page as Doxygen should read it.

The pages are written for a repository browser, whose links are paths and
GitHub's heading anchors. The reference has pages instead of files, so:

- each heading gets a label: a page's first heading the page's name (README,
  or the guide's file name without .md; the main page, docs/guides.md, keeps
  Doxygen's own), any other heading <page>_<its GitHub anchor>;
- a link to a page (README.md or docs/*.md), with or without #anchor, or to
  #anchor on the same page, becomes a reference to that label;
- a link to a public header whose text is a code span, such as
  [`xform::Matrix`](../transform/matrix.h), becomes a reference to the
  symbol the code span names;
- a picture from examples/ is named by its file name, which Doxygen finds in
  IMAGE_PATH and copies beside the HTML;
- a link to any other file of the repository, which the reference does not
  hold, becomes its text alone;
- a code span outside a link that names a class of the API or one of its
  members (`Matrix`, `xform::stackMatrix`, `getProduct`,
  `Matrix::getPerspective(fovy, aspect, near, far)`, `m->setProduct(a, b)`,
  `ClipDepth::zeroToOne`) becomes a link to it in the reference; a member
  named with its class (`Scene::setPoses`) or through a variable named as
  its class (`scene->setPoses(...)`) links to that class's member, any other
  to the first class that declares the name, Matrix first.

Code blocks are left as they are. Usage: markdownForDoxygen.py PAGE

With --check PAGE..., prints nothing to Doxygen but checks the pages as a
repository browser shows them: every relative link must name a file of the
repository, and every #anchor a heading of the page it points to; exits 1
if one does not.
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MAIN_PAGE = ROOT / "docs" / "guides.md"
# The public headers and the class each declares.
HEADERS = {ROOT / "transform" / "matrix.h": "Matrix",
           ROOT / "transform" / "stackMatrix.h": "stackMatrix",
           ROOT / "transform" / "scene.h": "Scene"}
CLASSES = {"Matrix", "stackMatrix", "stackNode", "Matrix::ClipDepth", "Scene", "Skin"}
LINK = r"(!?)\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\(([^()\s]+)\)"
CODE = r"`((?:[^`\n]|\n(?![ \t]*\n))+)`"  # within one paragraph
LINK_OR_CODE = re.compile(f"{LINK}|{CODE}")
HEADING = re.compile(r"^(#{1,6}) (.*?)\s*$")


def members():
    """({name: what the reference calls it}, {(class, name): the same}) for every
    function and constant the public headers declare (in the first map, a name
    two classes declare goes to Matrix, or else to the first), and for the
    enum's values, which the enum's own entry documents. A header's members
    belong to its class, or to the class of the API whose definition they
    follow (scene.h holds two)."""
    found, qualified = {}, {}
    for header, first_owner in sorted(HEADERS.items(), key=lambda item: item[1] != "Matrix"):
        owner = first_owner
        for line in header.read_text(encoding="utf-8").splitlines():
            if line.lstrip().startswith("//"):
                continue
            opened = re.match(r"class (\w+) \{", line)
            if opened and opened.group(1) in CLASSES:
                owner = opened.group(1)
            for name in re.findall(r"\b([a-z]\w*)\(", line):
                if name not in ("deprecated", "operator", owner):
                    found.setdefault(name, f"xform::{owner}::{name}")
                    qualified.setdefault((owner, name), f"xform::{owner}::{name}")
            for name in re.findall(r"\bconstexpr \w+ (\w+) =", line):
                found.setdefault(name, f"xform::{owner}::{name}")
                qualified.setdefault((owner, name), f"xform::{owner}::{name}")
            enum = re.search(r"enum class (\w+) \{(.*)\}", line)
            if enum:
                for value in re.findall(r"\w+", enum.group(2)):
                    found.setdefault(value, f"xform::{owner}::{enum.group(1)}")
    return found, qualified


MEMBERS, CLASS_MEMBERS = members()


def symbol(code):
    """The reference's name for what a code span names, or None."""
    code = re.sub(r"^xform::", "", re.sub(r"\s*\n\s*", " ", code))
    if code in CLASSES:
        return f"xform::{code}"
    named = re.fullmatch(r"(?:(Matrix|stackMatrix|ClipDepth|Matrix::ClipDepth|Scene|Skin)::"
                         r"|(\w+)(?:->|\.))?([a-zA-Z]\w*)(?:\([^()]*\))?", code)
    if named:
        owner = named.group(1) or {"scene": "Scene", "skin": "Skin"}.get(named.group(2))
        if (owner, named.group(3)) in CLASS_MEMBERS:
            return CLASS_MEMBERS[(owner, named.group(3))]
    if named and named.group(3) in MEMBERS:
        return MEMBERS[named.group(3)]
    if named and named.group(3) == "ClipDepth":
        return "xform::Matrix::ClipDepth"
    return None


def page_label(page):
    """The label of a page's first heading, which names the page."""
    if page == MAIN_PAGE:
        return "index"
    return page.stem


def anchor(text):
    """GitHub's anchor of a heading, kept to the characters a Doxygen label may hold."""
    slug = re.sub(r"[^\w\- ]", "", text.strip().lower()).replace(" ", "-")
    return re.sub(r"[^a-z0-9\-]", "", slug)


def section_label(page, name):
    return f"{page_label(page)}_{anchor(name)}"


def is_page(path):
    return path == ROOT / "README.md" or (path.parent == ROOT / "docs" and path.suffix == ".md")


def code_link(code, name):
    """A code span that links to name in the reference (a markdown link would show
    the backticks)."""
    shown = code.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return f'<code>@ref {name} "{shown}"</code>'


def relinked(page, match):
    picture, text, target, code = match.groups()
    if code is not None:
        name = symbol(code)
        return code_link(code, name) if name else match.group(0)
    if re.match(r"^[a-z]+:", target):
        return match.group(0)
    path_part, _, name = target.partition("#")
    path = (page.parent / path_part).resolve() if path_part else page
    if picture:
        if path.parent == ROOT / "examples":
            return f"![{text}]({path.name})"
        return match.group(0)
    if is_page(path):
        label = section_label(path, name) if name else page_label(path)
        # Doxygen loses a reference whose text runs over two lines: the text on
        # one line, and the line ends after it, so that lines keep their numbers.
        return f"[{' '.join(text.split())}](@ref {label})" + "\n" * text.count("\n")
    code = re.fullmatch(r"`([\w:]+)(\(\))?`", text)
    if path in HEADERS and code:
        return code_link(code.group(1) + (code.group(2) or ""), code.group(1))
    return text


def filtered(page, text):
    out = []
    first_heading = True
    # Fenced blocks (odd pieces) stay as they are.
    pieces = re.split(r"(^```.*?^```[ \t]*$)", text, flags=re.M | re.S)
    for number, piece in enumerate(pieces):
        if number % 2:
            out.append(piece)
            continue
        lines = []
        for line in piece.split("\n"):
            heading = HEADING.match(line)
            if heading:
                level, name = heading.groups()
                if first_heading:
                    first_heading = False
                    if page != MAIN_PAGE:
                        line = f"{level} {name} {{#{page_label(page)}}}"
                else:
                    line = f"{level} {name} {{#{section_label(page, name)}}}"
            lines.append(line)
        out.append(LINK_OR_CODE.sub(lambda match: relinked(page, match), "\n".join(lines)))
    return "".join(out)


def prose(page):
    """A page's text without its code blocks."""
    return re.sub(r"^```.*?^```[ \t]*$", "", page.read_text(encoding="utf-8"), flags=re.M | re.S)


def headings(page):
    """The anchors of a page's headings."""
    return {anchor(heading.group(2)) for line in prose(page).split("\n")
            if (heading := HEADING.match(line))}


def broken_links(page):
    """What is wrong with the relative links of a page, as a repository browser reads it."""
    text = prose(page)
    problems = []
    for match in re.finditer(LINK, text):
        target = match.group(3)
        if re.match(r"^[a-z]+:", target):
            continue
        path_part, _, name = target.partition("#")
        path = (page.parent / path_part).resolve() if path_part else page
        if not path.exists():
            problems.append(f"{page.name}: link to {target}: no such file")
        elif name and path.suffix == ".md" and anchor(name) not in headings(path):
            problems.append(f"{page.name}: link to {target}: no such heading")
    return problems


def main():
    if sys.argv[1] == "--check":
        problems = [problem for name in sys.argv[2:] for problem in broken_links(Path(name).resolve())]
        print("\n".join(problems) or f"links of {len(sys.argv) - 2} pages: all resolve")
        return 1 if problems else 0
    page = Path(sys.argv[1]).resolve()
    sys.stdout.write(filtered(page, page.read_text(encoding="utf-8")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
