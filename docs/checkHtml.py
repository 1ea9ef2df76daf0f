#!/usr/bin/env python3
"""Checks the HTML reference as a user sees it: usage checkHtml.py HTML_FOLDER.

Opens the main page (index.html) and the Matrix class page in headless
Chromium (Debian: chromium), takes the page as the browser built it
(--dump-dom, scripts run) and a screenshot of each, and fails if a page is
empty, a screenshot is blank, a picture is missing or an internal link is
broken. Then checks the links and pictures of every page of the folder from
its HTML, as written, so that each guide's pictures and links are checked
too, and names the pictures each page shows (Doxygen's logo aside). Without a browser (--no-browser, or none found) every page is
checked from its HTML only, and the output says so.

A picture is missing when an <img src> or <object data> names no file of the
folder, or an SVG that does not parse. An internal link is broken when its
file is not in the folder or its #fragment is no id or name in that file.
"""

import argparse
import html.parser
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib
from pathlib import Path
from urllib.parse import unquote, urlsplit

OPENED = ("index.html", "classxform_1_1Matrix.html")
BROWSER_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run"]
BROWSER_TIMEOUT = 120  # seconds for one page
LEAST_TEXT = 200  # characters a page must show


class Page(html.parser.HTMLParser):
    """What a page holds: its title, text, links, pictures, and the ids and names
    a link may end in."""

    def __init__(self, text):
        super().__init__()
        self.title, self.text, self.links, self.pictures, self.anchors = "", [], [], [], set()
        self.skipping, self.in_title = 0, False
        # The text of the page's own part (Doxygen's header and contents, not
        # its menus): the divs open and which of them began it.
        self.content, self.divs, self.content_divs = [], 0, []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.anchors.update(filter(None, (attrs.get("id"), attrs.get("name"))))
        if tag == "div":
            self.divs += 1
            if set((attrs.get("class") or "").split()) & {"header", "contents"}:
                self.content_divs.append(self.divs)
        if tag in ("script", "style"):
            self.skipping += 1
        elif tag == "title":
            self.in_title = True
        elif tag == "a" and attrs.get("href"):
            self.links.append(attrs["href"])
        elif tag == "img" and attrs.get("src"):
            self.pictures.append(attrs["src"])
        elif tag == "object" and attrs.get("data"):
            self.pictures.append(attrs["data"])

    def handle_endtag(self, tag):
        if tag == "div":
            if self.content_divs and self.content_divs[-1] == self.divs:
                self.content_divs.pop()
            self.divs -= 1
        if tag in ("script", "style"):
            self.skipping -= 1
        elif tag == "title":
            self.in_title = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        elif not self.skipping:
            self.text.append(data)
            if self.content_divs:
                self.content.append(data)

    def shown(self):
        return " ".join(" ".join(self.text).split())

    def own_text(self):
        return " ".join(" ".join(self.content).split())


def internal(reference):
    parts = urlsplit(reference)
    return not parts.scheme and not parts.netloc and not reference.startswith("javascript:")


def anchors_of(path, cache):
    if path not in cache:
        cache[path] = Page(path.read_text(encoding="utf-8", errors="replace")).anchors
    return cache[path]


def problems_of(page, folder, name, cache):
    """(problems, internal links, pictures) of a page of the folder."""
    problems, links = [], 0
    for href in page.links:
        if not internal(href):
            continue
        links += 1
        parts = urlsplit(href)
        target = (folder / unquote(parts.path)) if parts.path else folder / name
        if not target.is_file():
            problems.append(f"broken link {href}: no file {target.name}")
        elif parts.fragment and parts.fragment not in anchors_of(target, cache):
            problems.append(f"broken link {href}: no #{parts.fragment} in {target.name}")
    for source in page.pictures:
        if not internal(source):
            problems.append(f"picture {source} is not in the reference")
            continue
        picture = folder / unquote(urlsplit(source).path)
        if not picture.is_file() or picture.stat().st_size == 0:
            problems.append(f"missing picture {source}")
        elif picture.suffix == ".svg":
            try:
                if not ElementTree.parse(picture).getroot().tag.endswith("svg"):
                    problems.append(f"picture {source} is not an SVG drawing")
            except ElementTree.ParseError as error:
                problems.append(f"picture {source} does not parse: {error}")
    return list(dict.fromkeys(problems)), links, len(page.pictures)


def browser_command():
    for name in ("chromium", "chromium-browser"):
        if shutil.which(name):
            return name
    return None


def in_browser(browser, path, screenshot):
    """The DOM of the page as the browser built it, after writing a screenshot."""
    with tempfile.TemporaryDirectory() as profile:
        flags = BROWSER_FLAGS + [f"--user-data-dir={profile}"]
        dom = subprocess.run([browser, *flags, "--dump-dom", path.as_uri()], capture_output=True,
                             text=True, timeout=BROWSER_TIMEOUT, check=True).stdout
    with tempfile.TemporaryDirectory() as profile:
        flags = BROWSER_FLAGS + [f"--user-data-dir={profile}"]
        subprocess.run([browser, *flags, "--window-size=1280,1600", f"--screenshot={screenshot}",
                        path.as_uri()], capture_output=True, timeout=BROWSER_TIMEOUT, check=True)
    return dom


def shades(png):
    """How many different byte values a PNG's pixel data holds: 2 or 3 for a blank
    page (one colour and the row filters), hundreds for a page of text."""
    data, position, pixels = png.read_bytes(), 8, b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        if kind == b"IDAT":
            pixels += data[position + 8:position + 8 + length]
        position += 12 + length
    return len(set(zlib.decompress(pixels)))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", type=Path)
    parser.add_argument("--no-browser", action="store_true", help="check the HTML only")
    parser.add_argument("--screenshots", type=Path,
                        help="where the screenshots go (default: screenshots beside the folder)")
    args = parser.parse_args()

    folder = args.folder.resolve()
    browser = None if args.no_browser else browser_command()
    if not browser:
        print("no browser (chromium): every page is checked from its HTML only")
    shots = args.screenshots or folder.parent / "screenshots"
    shots.mkdir(parents=True, exist_ok=True)
    cache, failed, links, pictures = {}, 0, 0, 0
    pages = sorted(folder.glob("*.html"))
    for name in OPENED:
        if not (folder / name).is_file():
            print(f"{name}: FAIL: not in {folder}")
            failed += 1
    for path in [folder / name for name in OPENED if (folder / name).is_file()]:
        try:
            if browser:
                screenshot = shots / (path.stem + ".png")
                page = Page(in_browser(browser, path, screenshot))
                how = f"{browser} --dump-dom, screenshot {screenshot} ({shades(screenshot)} shades)"
            else:
                page, how = Page(path.read_text(encoding="utf-8")), "HTML as written"
        except (subprocess.SubprocessError, OSError, zlib.error, struct.error) as error:
            print(f"{path.name}: FAIL: the browser did not show it: {error}")
            failed += 1
            continue
        problems, page_links, page_pictures = problems_of(page, folder, path.name, cache)
        text = page.shown()
        if len(text) < LEAST_TEXT:
            problems.append(f"empty: {len(text)} characters of text")
        if browser and shades(screenshot) < 8:
            problems.append("the screenshot is blank")
        print(f"{path.name} ({how}): title '{page.title.strip()}', {len(text)} characters of text,"
              f" {page_links} internal links, {page_pictures} pictures:"
              f" {'FAIL' if problems else 'PASS'}")
        print(f"  its own text begins: {page.own_text()[:200]}")
        for problem in problems:
            print(f"  {problem}")
        failed += bool(problems)
    for path in pages:
        page = Page(path.read_text(encoding="utf-8", errors="replace"))
        problems, page_links, page_pictures = problems_of(page, folder, path.name, cache)
        links, pictures = links + page_links, pictures + page_pictures
        drawn = [source for source in page.pictures if source != "doxygen.svg"]
        if drawn and not problems:
            print(f"{path.name}: shows {', '.join(drawn)}: PASS")
        for problem in problems:
            print(f"{path.name}: FAIL: {problem}")
        failed += bool(problems)
    print(f"reference: {len(pages)} pages, {links} internal links, {pictures} pictures checked"
          f" from their HTML; {failed} pages failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
