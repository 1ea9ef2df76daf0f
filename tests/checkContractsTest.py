#!/usr/bin/env python3
"""Runs docs/checkContracts.py --strict on small planted APIs and fails unless it
finds exactly the faults each was given: usage checkContractsTest.py [--doxygen DOXYGEN].

The docs target runs the checker on the real headers, where it finds nothing, so
a checker that stopped finding anything would pass there too. Each case here is a
class of namespace xform: one whose contracts are all sound (it must pass), one
with a public member that has no contract, one whose contract names a parameter
that does not exist. With --doxygen each case is written as a header and Doxygen
makes the XML the checker reads, as the docs target does; without it, the XML is
written here in the form Doxygen gives it.
"""

import argparse
import subprocess
import sys
import tempfile
from pathlib import Path
from xml.sax.saxutils import escape

CHECKER = Path(__file__).resolve().parent.parent / "docs" / "checkContracts.py"


class Member:
    def __init__(self, name, contract, parameters=(), kind="function", values=()):
        self.name = name
        self.contract = contract
        self.parameters = parameters
        self.kind = kind
        self.values = values


# The sound class also uses what the checker allows besides a member's own
# parameters: a parameter of another function the contract names, a name it
# defines with "Let ... be", a name of the API, and a one-word lower-case name.
SOUND = [
    Member("setEntry", "Writes value at (rowIndex, columnIndex) and returns true; false, and "
           "nothing written, when either index is outside 0..3.",
           ("rowIndex", "columnIndex", "value")),
    Member("getEntry", "The entry at (rowIndex, columnIndex), as setEntry wrote it; NaN when "
           "either index is outside 0..3.", ("rowIndex", "columnIndex")),
    Member("scaleBy", "Multiplies every entry by factor. Let scaledEntry be the result: each "
           "scaledEntry is read back by getEntry with the same rowIndex.", ("factor",)),
    Member("Layout", "The order copyTo writes entries in: rowMajor or columnMajor.",
           kind="enum", values=("rowMajor", "columnMajor")),
    Member("copyTo", "Writes the 16 entries to out in the given Layout; nothing when out is "
           "nullptr.", ("out", "layout")),
]


def with_member(name, replacement):
    return [replacement if m.name == name else m for m in SOUND]


# (case, what every finding must name; None: no finding).
CASES = [
    ("every member has a sound contract", SOUND, None),
    ("a public member without a contract",
     with_member("getEntry", Member("getEntry", "", ("rowIndex", "columnIndex"))),
     ["Sample::getEntry has no contract"]),
    ("a public enum without a contract",
     with_member("Layout", Member("Layout", "", kind="enum", values=("rowMajor", "columnMajor"))),
     ["Sample::Layout has no contract"]),
    ("a contract naming a parameter that does not exist",
     with_member("getEntry", Member("getEntry", "The entry at (rowIndex, colIndex).",
                                    ("rowIndex", "columnIndex"))),
     ["the contract of xform::Sample::getEntry names colIndex"]),
]


def header(members):
    lines = ["namespace xform {", "", "/// A class for the contract checker's own test.",
             "class Sample {", " public:"]
    for m in members:
        if m.contract:
            lines.append(f"  /// {m.contract}")
        if m.kind == "enum":
            lines.append(f"  enum class {m.name} {{ {', '.join(m.values)} }};")
        else:
            arguments = ", ".join(f"double {p}" for p in m.parameters)
            lines.append(f"  bool {m.name}({arguments});")
    lines += ["};", "", "}  // namespace xform", ""]
    return "\n".join(lines)


def doxygen_xml(members, line_of):
    """The class's compound file as Doxygen writes it, as far as the checker reads it."""
    out = ['<?xml version="1.0" encoding="UTF-8" standalone="no"?>', "<doxygen>",
           '<compounddef id="classxform_1_1Sample" kind="class" prot="public">',
           "<compoundname>xform::Sample</compoundname>", '<sectiondef kind="public-func">']
    for m in members:
        out.append(f'<memberdef kind="{m.kind}" prot="public"><name>{m.name}</name>')
        for p in m.parameters:
            out.append(f"<param><type>double</type><declname>{p}</declname></param>")
        for v in m.values:
            out.append(f'<enumvalue prot="public"><name>{v}</name>'
                       "<briefdescription></briefdescription></enumvalue>")
        brief = f"<para>{escape(m.contract)}</para>" if m.contract else ""
        out.append(f"<briefdescription>{brief}</briefdescription>"
                   "<detaileddescription></detaileddescription>"
                   f'<location file="sample.h" line="{line_of[m.name]}"/></memberdef>')
    out += ["</sectiondef>", "</compounddef>", "</doxygen>", ""]
    return "\n".join(out)


def make_xml(members, folder, doxygen):
    text = header(members)
    (folder / "sample.h").write_text(text)
    if doxygen:
        (folder / "Doxyfile").write_text(
            "INPUT = sample.h\nOUTPUT_DIRECTORY = out\nEXTRACT_ALL = NO\n"
            "HIDE_UNDOC_MEMBERS = NO\nJAVADOC_AUTOBRIEF = YES\nGENERATE_HTML = NO\n"
            "GENERATE_LATEX = NO\nGENERATE_XML = YES\nQUIET = YES\nWARNINGS = NO\n"
            "WARN_IF_UNDOCUMENTED = NO\n")
        subprocess.run([doxygen, "Doxyfile"], cwd=folder, check=True, capture_output=True)
    else:
        line_of = {}
        for number, line in enumerate(text.splitlines(), 1):
            for m in members:
                if f" {m.name}(" in line or f"enum class {m.name} " in line:
                    line_of[m.name] = number
        (folder / "out" / "xml").mkdir(parents=True)
        (folder / "out" / "xml" / "classxform_1_1Sample.xml").write_text(
            doxygen_xml(members, line_of))
    return folder / "out" / "xml"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--doxygen", help="make the XML with this Doxygen")
    args = parser.parse_args()

    failures = 0
    for name, members, expected in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            xml = make_xml(members, Path(scratch), args.doxygen)
            run = subprocess.run([sys.executable, str(CHECKER), "--strict", str(xml)],
                                 capture_output=True, text=True)
        findings = [line for line in run.stdout.splitlines() if ": warning: " in line]
        if expected is None:
            wrong = run.returncode != 0 or findings
        else:
            wrong = (run.returncode != 1 or len(findings) != len(expected) or
                     not all(any(e in f for f in findings) for e in expected))
        print(f"{'FAIL' if wrong else 'ok'}: {name}")
        if wrong:
            failures += 1
            print(f"  expected {expected or 'no finding'}; the checker exited "
                  f"{run.returncode} with:\n{run.stdout}{run.stderr}")
    print(f"checkContracts.py self-test: {len(CASES) - failures} of {len(CASES)} cases as "
          f"expected ({'Doxygen' if args.doxygen else 'XML written here'})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
