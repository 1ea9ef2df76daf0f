#!/usr/bin/env python3
"""Runs one proof script of the angle functions' fast paths against the
constants the code itself compiles.

  check.py --tool gappa|sollya --program PATH --constants FILE
           --source FILE... [--define NAME=TEXT...] [--table-index NAME]
           [--timeout SECONDS] SCRIPT
  check.py --fingerprints --source FILE... SCRIPT   (prints the models lines)
  (with --write FILE, only writes the script with its constants filled in)

The constants come from FILE, which tests/proofConstants.cpp writes from the
compiled headers ("name value" lines, the value in C's %a form): a comment
or a block the preprocessor drops cannot stand in for what the compiler
sees. Each fills the placeholders @kName@, @kName[i]@ and @kName[i][j]@ of
the script as an exact dyadic rational, and @kName[*][j]@ with column j of
a table as a Sollya list. A few values derived from the constants fill
placeholders too (the arc tangent's reach, from its split threshold: see
derived()). --define NAME=TEXT fills @NAME@ first, so that one script
serves several cases; a constant's placeholder may then name it, as in
@kAtan[@i@][0]@.

The tie between a script and the code, in its header comment lines:
  models: FILE FUNCTION FINGERPRINT
      the script copies FUNCTION's operations (FILE one of the sources);
      FINGERPRINT is a hash of the function's tokens, comments and spaces
      left out. When the function changes, the proof fails until the script
      has been reviewed against it and the line moved to the new
      fingerprint (--fingerprints prints the lines as they should read).
  not used here: NAME (SCRIPT), NAME...
      constants the modelled functions use that this script does not take
      (another proof does, named beside each): every other constant they
      name must fill a placeholder of the script (a value derived from one
      counts), so that no coefficient is written by hand.
  proven elsewhere: EXPR <> 0 (SCRIPT...)
      Gappa assumed EXPR nonzero to check a hint (it warns so), and the
      scripts named prove it. Any other warning of Gappa's fails the proof:
      a hint's nonzero divisors belong in its { EXPR <> 0 } conditions,
      which Gappa then proves, and a hint it calls unneeded is removed, or
      marked `# kept: why` on its last line when the proof needs it anyway.

A Gappa script states its bounds as goals; Gappa fails, and so does this,
when one is not proven. A Sollya script prints "proved" once per check and
"FAILED" when one does not hold (Sollya's exit status says nothing about
that), and fails here too on any error message.
"""
import argparse
import hashlib
import math
import os
import re
import subprocess
import sys
import tempfile
from fractions import Fraction

TOKEN = re.compile(r"[A-Za-z_]\w*|0[xX][0-9a-fA-F.]+[pP][-+]?\d+|\d[\w.]*(?:[eE][-+]?\d+)?|\S")


def read_constants(path):
    """The constants file: every value exact, as the compiler rounded it."""
    found = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            fields = line.split()
            if len(fields) != 2:
                raise ValueError(f"{path}: malformed line: {line.rstrip()}")
            found[fields[0]] = Fraction(float.fromhex(fields[1]))
    return found


def up(value, step=Fraction(1, 2**20)):
    """value rounded up to a multiple of step (a dyadic bound above it)."""
    return math.ceil(Fraction(value) / step) * step


def derived(values):
    """The arc tangent's reach, from kArcTangentSplit (s): v = |y|/|x| or
    |x|/|y| stays at most s, rounded once; between, v = (|y| - |x|)/(|y| +
    |x|) at most (1 - s)/(1 + s), with three roundings. 2^-50 covers them.
    The table index is vh 64 rounded to nearest (ties counted up here)."""
    if "kArcTangentSplit" not in values:
        return {}
    s = values["kArcTangentSplit"]
    vmax = max(s, (1 - s) / (1 + s)) * (1 + Fraction(1, 2**50))
    last = math.floor(64 * vmax + Fraction(1, 2))
    # The numerator of v, with the denominator scaled to [1, 2].
    numerator = up(2 * vmax)
    # atan v below the alternating series' partial sum ending on a + term.
    angle = up(sum((-1)**k * vmax**(2 * k + 1) / (2 * k + 1) for k in range(11)))
    return {
        "arcTangentRatioMax": up(vmax),
        "arcTangentLastIndex": last,
        "arcTangentNumeratorMax": numerator,
        "arcTangentAngleMax": angle,
    }


def dyadic(value):
    """value written for Gappa and Sollya alike, m * 2^e exactly, as mbe (a
    Gappa bound takes a number, not an expression: a script puts a negative
    one in parentheses where its syntax needs them)."""
    value = Fraction(value)
    if value == 0:
        return "0"
    num, den = value.numerator, value.denominator
    exponent = 0
    while den % 2 == 0:
        den //= 2
        exponent -= 1
    assert den == 1, "not a dyadic rational"
    return f"{num}b{exponent}" if exponent else f"{num}"


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def function_tokens(text, name):
    """The tokens of FUNCTION's definition, from its name to the end of its
    body (the declaration without a body and the calls are skipped)."""
    code = strip_comments(text)
    for match in re.finditer(r"(?<![\w.>:])" + re.escape(name) + r"\s*\(", code):
        depth, i = 0, match.end() - 1
        while i < len(code):
            depth += {"(": 1, ")": -1}.get(code[i], 0)
            i += 1
            if depth == 0:
                break
        rest = code[i:]
        head = re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?\{", rest)
        if not head:
            continue
        j, depth = i + head.end() - 1, 0
        while j < len(code):
            depth += {"{": 1, "}": -1}.get(code[j], 0)
            j += 1
            if depth == 0:
                break
        return TOKEN.findall(code[match.start():j])
    return None


def fingerprint(tokens):
    return hashlib.sha256(" ".join(tokens).encode()).hexdigest()[:16]


def header_lines(text, key):
    """The values of the header comment lines `# key: ...` (or `// key:`)."""
    return [m.group(1).strip() for m in
            re.finditer(r"(?m)^\s*(?:#|//)\s*" + re.escape(key) + r":\s*(.*)$", text)]


def check_models(script, text, sources, values):
    """The models lines: each function found, unchanged, and every constant
    it names filled in from the code or listed as not used here. Returns
    the list of problems."""
    problems = []
    models = header_lines(text, "models")
    if not models:
        return [f"{script}: no `models:` line names the code the script copies"]
    by_name = {os.path.basename(path): path for path in sources}
    unused = set()
    for line in header_lines(text, "not used here"):
        unused.update(re.findall(r"k[A-Z]\w*(?:\[\d+\])*", line))
    placeholders = set(re.findall(r"@(k\w+(?:\[[^\]@]*\])*)", text))
    if re.search(r"@arcTangent\w+@", text):  # derived from it
        placeholders.add("kArcTangentSplit")
    for line in models:
        fields = line.split()
        if len(fields) != 3:
            problems.append(f"{script}: malformed `models: {line}` (FILE FUNCTION FINGERPRINT)")
            continue
        source, function, stated = fields
        if source not in by_name:
            problems.append(f"{script}: models {function} in {source}, not among the sources")
            continue
        tokens = function_tokens(open(by_name[source], encoding="utf-8").read(), function)
        if tokens is None:
            problems.append(f"{script}: models {function}, which {source} no longer defines")
            continue
        now = fingerprint(tokens)
        if now != stated:
            problems.append(
                f"{script}: {function} ({source}) has changed since this script was reviewed "
                f"against it (fingerprint {now}, the script says {stated}). Check that the "
                f"script still copies its operations, then move the line to "
                f"`models: {source} {function} {now}`.")
        # The constants the function names, with their literal indices.
        for i, token in enumerate(tokens):
            if not re.fullmatch(r"k[A-Z]\w*", token):
                continue
            indices = []
            k = i + 1
            while k + 2 < len(tokens) and tokens[k] == "[" and tokens[k + 2] == "]":
                indices.append(tokens[k + 1])
                k += 3
            literal = all(index.isdigit() for index in indices) and bool(indices)
            named = token + "".join(f"[{index}]" for index in indices) if literal else token
            if not any(key == named or key.startswith(named + "[") for key in values):
                continue  # not a floating-point constant of the code
            if named in unused or token in unused:
                continue
            if not any(p == named or p.startswith(named + "[") for p in placeholders):
                problems.append(
                    f"{script}: {function} uses {named}, which the script neither takes as "
                    f"@{named}@ nor lists under `not used here:` (every value the code uses "
                    f"must come from the code)")
    return sorted(set(problems))


def allowed_assumptions(script, text):
    """The expressions the script declares nonzero by other proofs, each
    naming scripts that exist."""
    allowed, problems = set(), []
    folder = os.path.dirname(os.path.abspath(script))
    for line in header_lines(text, "proven elsewhere"):
        match = re.fullmatch(r"(.+?)\s*<>\s*0\s*\((.+)\)", line)
        named = re.findall(r"[\w-]+\.(?:g|sollya)", match.group(2)) if match else []
        if not named:
            problems.append(f"{script}: `proven elsewhere: {line}`: expected "
                            "EXPR <> 0 (the scripts that prove it)")
            continue
        for other in named:
            if not os.path.exists(os.path.join(folder, other)):
                problems.append(f"{script}: `proven elsewhere` names {other}, which does not exist")
        allowed.add(re.sub(r"[\s()]", "", match.group(1)))
    return allowed, problems


def gappa_problems(script, text, output, returncode):
    problems = []
    if returncode != 0:
        problems.append(f"Gappa's exit status is {returncode}: a goal is not proven")
    # A hint Gappa cannot check as an identity would leave a hole in the proof.
    if "not trivially equal" in output:
        problems.append("a hint is not an identity")
    allowed, declared = allowed_assumptions(script, text)
    problems += declared
    for line in output.splitlines():
        assumed = re.match(r"Warning: the expression (.*) has been assumed to be nonzero", line)
        if assumed:
            expression = re.sub(r"[\s()]", "", assumed.group(1))
            if expression not in allowed:
                problems.append(f"Gappa assumed {assumed.group(1)} nonzero, which neither the "
                                "script proves nor `proven elsewhere:` declares")
        elif line.startswith("Warning:"):
            # A hint Gappa calls unneeded, that the proof needs all the same
            # (in one case of a split), is marked so on its last line.
            unneeded = re.match(r"Warning: no need for the rewriting at line (\d+)", line)
            if unneeded and "# kept:" in text.splitlines()[int(unneeded.group(1)) - 1]:
                continue
            problems.append(f"Gappa warned: {line[len('Warning: '):]}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", choices=["gappa", "sollya"])
    parser.add_argument("--program")
    parser.add_argument("--constants", help="the file tests/proofConstants.cpp writes")
    parser.add_argument("--source", action="append", default=[],
                        help="a file whose functions the scripts' models lines name")
    parser.add_argument("--define", action="append", default=[], metavar="NAME=TEXT",
                        help="fill @NAME@ with TEXT before the constants")
    parser.add_argument("--table-index", metavar="NAME",
                        help="the define NAME is an index of kAtan: past the last index "
                        "arcTangentParts reaches there is nothing to prove")
    parser.add_argument("--timeout", type=float, default=300,
                        help="seconds the tool may take")
    parser.add_argument("--write", help="only write the filled script to this file")
    parser.add_argument("--fingerprints", action="store_true",
                        help="only print the script's models lines with today's fingerprints")
    parser.add_argument("script")
    args = parser.parse_args()

    text = open(args.script, encoding="utf-8").read()
    if args.fingerprints:
        by_name = {os.path.basename(path): path for path in args.source}
        for line in header_lines(text, "models"):
            source, function = line.split()[:2]
            tokens = None
            if source in by_name:
                tokens = function_tokens(open(by_name[source], encoding="utf-8").read(), function)
            print(f"models: {source} {function} {fingerprint(tokens) if tokens else '(not found)'}")
        return 0
    if not (args.tool and args.program and args.constants):
        parser.error("--tool, --program and --constants are required")

    values = read_constants(args.constants)
    problems = check_models(args.script, text, args.source, values)
    if problems:
        print("\n".join(dict.fromkeys(problems)))
        return 1
    values.update(derived(values))

    defines = {}
    for definition in args.define:
        name, equals, replacement = definition.partition("=")
        if not equals or not re.fullmatch(r"\w+", name):
            print(f"--define {definition}: expected NAME=TEXT")
            return 1
        defines[name] = replacement
        text = text.replace(f"@{name}@", replacement)
    if args.table_index:
        index = int(defines[args.table_index])
        rows = sum(1 for key in values if re.fullmatch(r"kAtan\[\d+\]\[0\]", key))
        last = values["arcTangentLastIndex"]
        if last >= rows:
            print(f"kArcTangentSplit lets the table index reach {last}; kAtan has {rows} rows")
            return 1
        if index > last:
            print(f"{os.path.basename(args.script)} ({', '.join(args.define)}): kArcTangentSplit "
                  f"keeps the table index at {last} or below: nothing to prove")
            return 0
    missing = []

    def fill(match):
        name = match.group(1)
        if name not in values:
            if name.startswith("k"):
                missing.append(name)
            return match.group(0)
        return dyadic(values[name])

    def fill_column(match):
        # @kName[*][j]@: column j of a table, every row, as a Sollya list.
        name, column = match.group(1), match.group(2)
        rows = []
        while f"{name}[{len(rows)}][{column}]" in values:
            rows.append(dyadic(values[f"{name}[{len(rows)}][{column}]"]))
        if not rows:
            missing.append(match.group(0))
            return match.group(0)
        return "[|" + ", ".join(rows) + "|]"

    text = re.sub(r"@(k\w+)\[\*\]\[(\d+)\]@", fill_column, text)
    text = re.sub(r"@(\w+(?:\[\d+\])*)@", fill, text)
    if missing:
        print(f"{args.script}: no such constant in {args.constants}: {', '.join(missing)}")
        return 1
    # A placeholder left unfilled (a --define not given) would otherwise
    # surface as the tool's syntax error, or worse, as something it parses.
    left = sorted(set(re.findall(r"@\w+@", text)))
    if left:
        print(f"{args.script}: placeholders not filled: {', '.join(left)}")
        return 1
    if args.write:
        with open(args.write, "w", encoding="utf-8") as out:
            out.write(text)
        return 0
    suffix = ".g" if args.tool == "gappa" else ".sollya"
    with tempfile.NamedTemporaryFile("w", suffix=suffix, delete=False) as filled:
        filled.write(text)
    # Intervals computed to 200 bits: pi/512 less its parts needs more than
    # the default 60.
    command = [args.program, "-Eprecision=200", filled.name]
    if args.tool == "sollya":
        command = [args.program, "--warnonstderr", filled.name]
    try:
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, universal_newlines=True,
                             timeout=args.timeout)
    except subprocess.TimeoutExpired:
        print(f"not proven: {args.tool} took more than {args.timeout:g} s "
              f"(the script as run: {filled.name})")
        return 1
    print(run.stdout)
    output = run.stdout
    problems = []
    if args.tool == "gappa":
        problems = gappa_problems(args.script, text, output, run.returncode)
    elif ("FAILED" in output or "proved" not in output
          or re.search(r"(?m)^(Error|Warning)|error:", output)):
        problems = ["Sollya did not print `proved` for every check"]
    if problems:
        print("\n".join(dict.fromkeys(problems)))
        print(f"not proven (the script as run, constants filled in: {filled.name})")
        return 1
    os.remove(filled.name)
    cases = f" ({', '.join(args.define)})" if args.define else ""
    print(f"{os.path.basename(args.script)}{cases}: proven")
    return 0


if __name__ == "__main__":
    sys.exit(main())
