#!/usr/bin/env python3
"""Runs one proof script of the angle functions' fast paths against the
constants the code itself uses.

  check.py --tool gappa|sollya --program PATH --source HEADER...
           [--define NAME=TEXT...] SCRIPT
  (with --write FILE, only writes the script with its constants filled in)

Every `constexpr double kName = literal;` of the headers (and every entry of
a `constexpr double kName[..] = {...}` table, as @kName[i]@ or @kName[i][j]@;
a literal may be a quotient of two, rounded as the compiler does) fills the
placeholders @kName@ of the script, as an exact dyadic rational (and
@kName[*][j]@ with column j of a table, as a Sollya list): the proof
is then about the very bits the code compiles, not about a copy. A Gappa
script states its bounds as goals; Gappa fails, and so does this, when one
is not proven. A Sollya script prints "proved" once per check and "FAILED"
when one does not hold (Sollya's exit status says nothing about that), and
fails here too on any error message.

--define NAME=TEXT fills @NAME@ first, so that one script serves several
cases (a table index, a hypothesis that holds for some of them only); a
constant's placeholder may then name it, as in @kAtan[@i@][0]@.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from fractions import Fraction

SCALAR = re.compile(r"constexpr\s+double\s+(k\w+)\s*=\s*([^;]+);")
TABLE = re.compile(r"constexpr\s+double\s+(k\w+)((?:\[\w*\])+)\s*=\s*\{(.*?)\};", re.S)
NUMBER = re.compile(r"-?(?:0x[0-9a-fA-F.]+p[-+]?\d+|\d+\.?\d*(?:[eE][-+]?\d+)?)")
ENTRY = re.compile(NUMBER.pattern + r"(?:\s*/\s*" + NUMBER.pattern + ")?")


def exact(literal):
    """The exact value of a C++ double literal, or of a quotient of two, as
    the compiler rounds it (a double's value is dyadic)."""
    parts = [part.strip() for part in literal.split("/")]
    values = [float.fromhex(part) if "0x" in part else float(part) for part in parts]
    value = values[0] if len(values) == 1 else values[0] / values[1]
    return Fraction(value)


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


def constants(sources):
    found = {}
    for source in sources:
        text = open(source, encoding="utf-8").read()
        for name, literal in SCALAR.findall(text):
            if NUMBER.fullmatch(literal.strip()):
                found[name] = exact(literal)
        for name, _, body in TABLE.findall(text):
            rows = re.findall(r"\{([^{}]*)\}", body)
            if not rows:  # one dimension
                for i, literal in enumerate(body.split(",")):
                    if ENTRY.fullmatch(literal.strip()):
                        found[f"{name}[{i}]"] = exact(literal)
            for i, row in enumerate(rows):
                for j, literal in enumerate(row.split(",")):
                    if ENTRY.fullmatch(literal.strip()):
                        found[f"{name}[{i}][{j}]"] = exact(literal)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", choices=["gappa", "sollya"], required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--source", action="append", default=[])
    parser.add_argument("--define", action="append", default=[], metavar="NAME=TEXT",
                        help="fill @NAME@ with TEXT before the constants")
    parser.add_argument("--write", help="only write the filled script to this file")
    parser.add_argument("script")
    args = parser.parse_args()

    values = constants(args.source)
    text = open(args.script, encoding="utf-8").read()
    for definition in args.define:
        name, equals, replacement = definition.partition("=")
        if not equals or not re.fullmatch(r"\w+", name):
            print(f"--define {definition}: expected NAME=TEXT")
            return 1
        text = text.replace(f"@{name}@", replacement)
    missing = []

    def fill(match):
        name = match.group(1)
        if name not in values:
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
    text = re.sub(r"@(k\w+(?:\[\d+\])*)@", fill, text)
    if missing:
        print(f"{args.script}: no such constant in the sources: {', '.join(missing)}")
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
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         stdin=subprocess.DEVNULL, universal_newlines=True)
    print(run.stdout)
    output = run.stdout
    if args.tool == "gappa":
        # A hint Gappa cannot check as an identity would leave a hole in the proof.
        failed = run.returncode != 0 or "not trivially equal" in output
    else:
        failed = ("FAILED" in output or "proved" not in output
                  or re.search(r"(?m)^(Error|Warning)|error:", output))
    if failed:
        print(f"not proven (the script as run, constants filled in: {filled.name})")
        return 1
    os.remove(filled.name)
    cases = f" ({', '.join(args.define)})" if args.define else ""
    print(f"{os.path.basename(args.script)}{cases}: proven")
    return 0


if __name__ == "__main__":
    sys.exit(main())
