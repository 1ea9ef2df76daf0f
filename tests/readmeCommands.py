#!/usr/bin/env python3
"""Runs every command block of README.md and of the guides in docs/ as a new user
would, and fails if one fails.

Pages run one after another, README.md first, then docs/*.md in name order;
the blocks of a page run in the order it shows them, all in one scratch copy of the
repository (a clone of it, with the files git tracks or would track committed
on top on branch main), with HOME pointed at a scratch folder so that
"$HOME/.local" installs stay in the sandbox.

- ```sh blocks run as written with bash from the copy's top folder; a command
  that fails ends its block. Nothing is added to the copy: a command may use
  only what the repository holds or an earlier block made.
- ```cmake blocks are consumer snippets: each is put into a tiny project after
  add_executable(app app.cpp), as the README tells its reader to, with the
  README's first ```cpp block as app.cpp; then configured with
  CMAKE_PREFIX_PATH set to "$HOME/.local", built and run. Alternatives
  separated by a "# or" line are tried one by one. add_subdirectory(<folder>)
  finds the scratch copy at <folder>; placeholders are replaced with local
  values, and said so. FetchContent fetches exactly the commit the README
  pins, which the copy holds because it is a clone: nothing is tagged or
  rewritten, so a pin passes only if it resolves for a user too.
- Other blocks (cpp, text) are not commands and are listed as such; CTest
  checks that each cpp block is the example file it builds and runs.

The few commands that would take too long are shortened, and said so;
nothing is skipped. With --list, only the plan is printed (cheap enough for
CTest); it fails on a cmake placeholder it cannot fill, and on a GIT_TAG that
is not the full hash of a commit in the history of the checked-out commit.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SHELL_LANGUAGES = {"sh", "bash", "shell"}
BLOCK_TIMEOUT = 3600  # seconds

# Environment a README block starts from: these would let a block pass that
# fails for a new user, or (for the benchmark report) take an hour.
CLEARED = ["CMAKE_PREFIX_PATH", "PKG_CONFIG_PATH", "LD_LIBRARY_PATH", "CXXFLAGS", "LDFLAGS"]
FIXED = {
    "CMAKE_BUILD_PARALLEL_LEVEL": "2",  # shared machines: two jobs at most
    "TRANSFORM_BENCH_REPETITIONS": "1",
    "TRANSFORM_BENCH_MIN_TIME": "0.01",
}


def blocks(readme):
    """(language, line number, text) for every fenced block."""
    found = []
    language, start, body = None, 0, []
    for number, line in enumerate(readme.splitlines(), 1):
        fence = re.match(r"^```(\S*)\s*$", line)
        if language is None and fence:
            language, start, body = fence.group(1) or "text", number, []
        elif language is not None and line.strip() == "```":
            found.append((language, start, "\n".join(body) + "\n"))
            language = None
        elif language is not None:
            body.append(line)
    return found


def shortened(script, fuzz_seconds):
    """The script with over-long commands shortened, and a note for each."""
    notes = []

    def fuzz(match):
        seconds = int(match.group(1))
        if seconds <= fuzz_seconds:
            return match.group(0)
        notes.append(f"shortened: 'fuzz/run.sh {seconds}' ran as 'fuzz/run.sh {fuzz_seconds}'")
        return f"fuzz/run.sh {fuzz_seconds}"

    return re.sub(r"fuzz/run\.sh (\d+)", fuzz, script), notes


def commands(script):
    """Logical lines (backslash continuations joined) that are not blank or comments."""
    joined = re.sub(r"\\\n", " ", script)
    return [line for line in joined.splitlines() if line.strip() and not line.lstrip().startswith("#")]


def guarded(script):
    """bash text that stops at the first command that fails, even inside an && list
    (plain 'set -e' lets 'false && true' pass), in one shell so exports carry on."""
    lines = ["set -o pipefail"]
    for command in commands(script):
        lines.append(f"printf '%s\\n' {shlex.quote('$ ' + command)}")
        lines.append(f"{{ {command}\n}} || exit $?")
    return "\n".join(lines) + "\n"


def alternatives(snippet):
    """A cmake snippet split at its '# or' lines."""
    return [part for part in re.split(r"^\s*#\s*or\s*$", snippet, flags=re.M) if part.strip()]


def filled(snippet, placeholders):
    """The snippet with its <placeholders> replaced, the notes, and any left unknown."""
    notes, unknown = [], []

    def fill(match):
        if match.group(0) in placeholders:
            notes.append(f"placeholder {match.group(0)} replaced by {placeholders[match.group(0)]}"
                         " (the scratch copy, a local git repository)")
            return placeholders[match.group(0)]
        unknown.append(match.group(0))
        return match.group(0)

    return re.sub(r"<[a-z][^<>()]*>", fill, snippet), notes, unknown


def first_example(readme):
    """The README's first ```cpp block: the program its cmake snippets build as app."""
    for language, _, text in blocks(readme):
        if language == "cpp":
            return text
    raise SystemExit("README.md has no ```cpp block to build as app.cpp")


def pins(snippet):
    """The GIT_TAG values of a cmake snippet."""
    return re.findall(r"\bGIT_TAG\s+([^\s)]+)", snippet)


def pin_problem(pin, repo):
    """Why pin would not resolve for a user of repo, or None. A full hash only, since
    the repository has no tags and a branch moves; and it must be in the history of
    repo's HEAD, which is what a clone of main gives FetchContent."""
    if not re.fullmatch(r"[0-9a-f]{40}", pin):
        return f"GIT_TAG {pin} is not a full 40-hex commit hash"
    if subprocess.run(["git", "rev-parse", "--verify", "-q", "HEAD"], cwd=repo,
                      capture_output=True).returncode != 0:
        return None  # a source tree without its history: nothing to look the pin up in
    found = subprocess.run(["git", "merge-base", "--is-ancestor", pin, "HEAD"], cwd=repo,
                           capture_output=True)
    if found.returncode != 0:
        return (f"GIT_TAG {pin} is not a commit in the history of {repo}'s HEAD"
                " (not on main yet, mistyped, or missing from a shallow clone)")
    return None


def scratch_copy(repo):
    """A clone of the repository, so that the copy holds its history and with it every
    commit the README pins, with the working tree's files (tracked, or untracked and
    not ignored) committed on top on branch main."""
    git = ["git", "-c", "user.name=readme", "-c", "user.email=readme@localhost",
           "-c", "commit.gpgsign=false"]
    subprocess.run(git + ["clone", "-q", str(ROOT), str(repo)], check=True)
    subprocess.run(git + ["checkout", "-q", "-B", "main"], cwd=repo, check=True)
    tracked = subprocess.run(["git", "ls-files", "-z"], cwd=repo, check=True,
                             capture_output=True).stdout.decode().split("\0")
    for name in filter(None, tracked):
        (repo / name).unlink(missing_ok=True)
    listed = subprocess.run(
        ["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        cwd=ROOT, check=True, capture_output=True).stdout.decode().split("\0")
    for name in filter(None, listed):
        source = ROOT / name
        if source.is_file():
            (repo / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, repo / name)
    for step in (["add", "-A"], ["commit", "-q", "--allow-empty", "-m", "working tree"]):
        subprocess.run(git + step, cwd=repo, check=True)


def run_logged(argv, cwd, env, log, shown=None):
    with open(log, "a", encoding="utf-8") as out:
        out.write(f"\n$ {shown or ' '.join(map(str, argv))}\n")
        out.flush()
        try:
            return subprocess.run(argv, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=BLOCK_TIMEOUT).returncode == 0
        except subprocess.TimeoutExpired:
            out.write(f"timed out after {BLOCK_TIMEOUT} s\n")
            return False


def cmake_project(snippet, app_source, folder, repo, env, log):
    """Wraps the snippet in a project with app.cpp, then configures, builds and runs it."""
    folder.mkdir(parents=True)
    (folder / "app.cpp").write_text(app_source)
    (folder / "CMakeLists.txt").write_text(
        "cmake_minimum_required(VERSION 3.16)\n"
        "project(readmeSnippet LANGUAGES CXX)\n"
        "add_executable(app app.cpp)\n" + snippet)
    for subfolder in re.findall(r"add_subdirectory\(\s*([^\s)]+)", snippet):
        (folder / subfolder).parent.mkdir(parents=True, exist_ok=True)
        (folder / subfolder).symlink_to(repo, target_is_directory=True)
    build = folder / "build"
    prefix = f"-DCMAKE_PREFIX_PATH={env['HOME']}/.local"
    return (run_logged(["cmake", "-S", folder, "-B", build, prefix], folder, env, log)
            and run_logged(["cmake", "--build", build], folder, env, log)
            and run_logged([build / "app"], folder, env, log))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--readme", default=ROOT / "README.md", type=Path,
                        help="the README, run first; its first cpp block is app.cpp")
    parser.add_argument("--guides", default=ROOT / "docs", type=Path,
                        help="the folder of the guides, whose *.md run after the README")
    parser.add_argument("--fuzz-seconds", type=int, default=30,
                        help="longest fuzzing run (default 30)")
    parser.add_argument("--page", action="append", default=[],
                        help="run only this page (README.md or docs/<name>.md; once or more)")
    parser.add_argument("--list", action="store_true", help="print the plan, run nothing")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()

    scratch = Path(tempfile.mkdtemp(prefix="readme-commands-"))
    repo, home, logs = scratch / "repo", scratch / "home", scratch / "logs"
    placeholders = {"<url of this repository>": repo.as_uri()}
    env = {k: v for k, v in os.environ.items() if k not in CLEARED}
    env.update(FIXED, HOME=str(home))

    failed = 0
    ran = 0
    try:
        if not args.list:
            for folder in (repo, home, logs):
                folder.mkdir()
            scratch_copy(repo)
            print(f"scratch copy: {repo} (a clone, the working tree committed on top); "
                  f"HOME={home}; app.cpp of the cmake snippets: the README's first cpp block")
            print("environment: " + ", ".join(f"{k}={v}" for k, v in FIXED.items())
                  + "; cleared: " + ", ".join(CLEARED))
        app_source = first_example(args.readme.read_text())
        pages = [args.readme] + sorted(args.guides.glob("*.md"))
        if args.page:
            chosen = {(ROOT / name).resolve() for name in args.page}
            unknown = chosen - {page.resolve() for page in pages}
            if unknown:
                raise SystemExit(f"no such page: {', '.join(map(str, sorted(unknown)))}")
            pages = [page for page in pages if page.resolve() in chosen]
            print("only " + ", ".join(str(page) for page in pages))
        plan = [(page, index, block) for page in pages
                for index, block in enumerate(blocks(page.read_text()), 1)]
        for page, index, (language, line, text) in plan:
            name_of_page = page.relative_to(ROOT) if page.is_relative_to(ROOT) else page
            where = f"{name_of_page} block {index} (line {line}, {language})"
            tag = f"{page.stem}-{index}"
            if language in SHELL_LANGUAGES:
                script, notes = shortened(text, args.fuzz_seconds)
                parts = [(script, notes, [])]
            elif language == "cmake":
                parts = [filled(part, placeholders) for part in alternatives(text)]
            else:
                print(f"{where}: not a command block")
                continue
            for number, (body, notes, unknown) in enumerate(parts, 1):
                name = where if len(parts) == 1 else f"{where}, alternative {number}"
                shown = commands(body) if language in SHELL_LANGUAGES else \
                    [line for line in body.splitlines() if line.strip()]
                summary = "".join(f"\n    {line}" for line in shown)
                for note in notes:
                    print(f"{name}: NOTE {note}")
                if unknown:
                    print(f"{name}: FAIL: cannot fill {', '.join(unknown)}")
                    failed += 1
                    continue
                problems = list(filter(None, (pin_problem(pin, ROOT) for pin in pins(body))))
                if problems:
                    print(f"{name}: FAIL: {'; '.join(problems)}")
                    failed += 1
                    continue
                if args.list:
                    print(f"{name}: would run:{summary}")
                    continue
                log = logs / f"block-{tag}-{number}.log"
                if language in SHELL_LANGUAGES:
                    ok = run_logged(["bash", "-c", guarded(body)], repo, env, log,
                                    shown=f"bash: {where}, command by command")
                else:
                    ok = cmake_project(body, app_source, scratch / f"cmake-{tag}-{number}", repo,
                                       env, log)
                ran += 1
                print(f"{name}: {'PASS' if ok else 'FAIL'}{summary}", flush=True)
                if not ok:
                    failed += 1
                    print("  last lines of " + str(log) + ":")
                    tail = log.read_text(errors="replace").splitlines()[-25:]
                    print("\n".join("  | " + t for t in tail))
    finally:
        if args.keep or (failed and not args.list):
            print(f"scratch folder kept: {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)

    if not args.list:
        print(f"commands of the README and the guides: {ran} run, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
