#!/usr/bin/env python3
"""Tests of check.py: each plants one change the proofs must catch, in a
temporary copy (never in the tree), and passes when check.py fails on it for
the expected reason.

  checkTest.py --root SOURCE_DIR --constants FILE --gappa PATH --sollya PATH
               --compiler CXX [--flag=FLAG...] CASE

CASE is one of the names in CASES. A change to the headers is compiled with
tests/proofConstants.cpp, with the flags the build gives it, into the
constants check.py reads.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # nothing written into the source tree
import check  # noqa: E402  (beside this file)


class Context:
    def __init__(self, args, folder):
        self.args = args
        self.folder = folder
        self.transform = os.path.join(folder, "transform")
        shutil.copytree(os.path.join(args.root, "transform"), self.transform)

    def plant(self, header, old, new):
        path = os.path.join(self.transform, header)
        text = open(path, encoding="utf-8").read()
        if text.count(old) != 1:
            raise SystemExit(f"cannot plant: {old!r} is not found once in {header}")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text.replace(old, new))

    def compile_constants(self):
        program = os.path.join(self.folder, "proofConstants")
        flags = [flag for flag in self.args.flag if flag]
        subprocess.run([self.args.compiler, "-std=c++17", *flags, "-I", self.folder,
                        os.path.join(self.args.root, "tests", "proofConstants.cpp"),
                        "-o", program], check=True)
        constants = os.path.join(self.folder, "constants.txt")
        subprocess.run([program, constants], check=True)
        return constants

    def script(self, name, text=None):
        """A copy of the proof script name (or a new one), in a folder
        beside the other scripts' copies."""
        folder = os.path.join(self.transform, "proofs")
        path = os.path.join(folder, name)
        if text is not None:
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        return path

    def check(self, tool, script, constants=None, extra=()):
        sources = []
        for name in ("doubleDouble.h", "angleFastPaths.h", "anglesAccurate.cpp"):
            sources += ["--source", os.path.join(self.transform, name)]
        program = self.args.gappa if tool == "gappa" else self.args.sollya
        command = [sys.executable, os.path.join(HERE, "check.py"), "--tool", tool,
                   "--program", program, "--constants", constants or self.args.constants,
                   *sources, *extra, script]
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             universal_newlines=True)
        print(run.stdout)
        return run.returncode, run.stdout


def expect_failure(result, reason):
    code, output = result
    if code == 0:
        print(f"FAILED: check.py passed; it must fail ({reason})")
        return 1
    if not re.search(reason, output):
        print(f"FAILED: check.py failed, but not for the expected reason ({reason})")
        return 1
    print(f"check.py fails, as it must ({reason})")
    return 0


def compiled(constants, name, value):
    found = check.read_constants(constants)[name]
    if found != check.Fraction(float.fromhex(value)):
        raise SystemExit(f"the planted {name} did not compile to {value}")


def case_comment(c):
    # The old value left in a comment must not stand in for the new one (a
    # series' bound: Sollya fails it at once, where Gappa would take many
    # seconds to fail kTangentError so planted; check.py reads every
    # constant alike).
    c.plant("angleFastPaths.h", "constexpr double kTangentSeriesError = 0x1p-71;",
            "// was: constexpr double kTangentSeriesError = 0x1p-71;\n"
            "constexpr double kTangentSeriesError = 0x1p-75;")
    constants = c.compile_constants()
    compiled(constants, "kTangentSeriesError", "0x1p-75")
    return expect_failure(c.check("sollya", c.script("tangentSeries.sollya"), constants),
                          "FAILED: the series' error exceeds kTangentSeriesError")


def case_disabledBlock(c):
    # Nor the value in a block the preprocessor drops, after the real one.
    c.plant("angleFastPaths.h", "constexpr double kSineSeriesError = 0x1p-73;",
            "constexpr double kSineSeriesError = 0x1p-80;\n"
            "#if 0\nconstexpr double kSineSeriesError = 0x1p-73;\n#endif")
    constants = c.compile_constants()
    compiled(constants, "kSineSeriesError", "0x1p-80")
    return expect_failure(c.check("sollya", c.script("sinCosSeries.sollya"), constants),
                          "FAILED: the sine's series exceeds kSineSeriesError")


def case_splitThreshold(c):
    # The arc tangent's split at 0.5 lets v reach 1/2 and the index 32: the
    # proofs for the new indices run instead of passing as unreached, and the
    # tail fails (|H| falls far below |h| at n = 1).
    c.plant("angleFastPaths.h", "constexpr double kArcTangentSplit = 0.4140625;",
            "constexpr double kArcTangentSplit = 0.5;")
    constants = c.compile_constants()
    step = c.check("gappa", c.script("atanStep.g"), constants,
                   ["--table-index", "i", "--define", "i=32", "--define", "nl=1b-53",
                    "--define", "vlow=-1b-7", "--define", "split=1"])
    if "nothing to prove" in step[1]:
        print("FAILED: index 32 still counted as unreached")
        return 1
    return expect_failure(c.check("gappa", c.script("atanTail.g"), constants,
                                  ["--define", "n=1"]), "Gappa's exit status")


def case_arcTangentFirstRow(c):
    # kAtan[0] must be {0, 0}: at index 0 nothing is added to the quotient.
    c.plant("angleTables.h", "    {0x0.0p+0, 0x0.0p+0},\n    {0x1.fff555bbb729bp-7,",
            "    {0x0.0p+0, 0x1p-70},\n    {0x1.fff555bbb729bp-7,")
    constants = c.compile_constants()
    compiled(constants, "kAtan[0][1]", "0x1p-70")
    return expect_failure(c.check("sollya", c.script("atanTables.sollya"), constants),
                          "did not print `proved`")


def models_line(c, source, function):
    text = open(os.path.join(c.transform, source), encoding="utf-8").read()
    return f"# models: {source} {function} {check.fingerprint(check.function_tokens(text, function))}"


def case_warningOnly(c):
    # |lo| <= 1/8 from |lo / hi| <= 1/8, with hi possibly 0: Gappa "proves"
    # it, assuming hi nonzero, and says so only in a warning.
    script = c.script("warningOnly.g", models_line(c, "doubleDouble.h", "twoSum") + """
@rnd = float<ieee_64, ne>;
lo = rnd(L); hi = rnd(H);
{ |lo / hi| <= 1b-3 /\\ |hi| <= 1 -> |lo| <= 1b-3 }
lo -> (lo / hi) * hi;
""")
    result = c.check("gappa", script)
    if "exit status" in result[1]:
        print("FAILED: Gappa itself failed the script, which says nothing of its warnings")
        return 1
    return expect_failure(result, r"assumed \(hi\) nonzero")


def case_unproven(c):
    # A goal Gappa cannot prove, with no warning: only its exit status says so.
    script = c.script("unproven.g", models_line(c, "doubleDouble.h", "twoSum") + """
@rnd = float<ieee_64, ne>;
x = rnd(X);
{ x in [0, 1] -> x <= 0.5 }
""")
    return expect_failure(c.check("gappa", script), "Gappa's exit status is 1")


def case_functionChanged(c):
    # A one-line change to an evaluation a script copies: the cosine's series
    # with its last term's sign flipped.
    c.plant("angleFastPaths.h",
            "out.cr = r2 * (kCosineSeries[0] + r2 * (kCosineSeries[1] - r2 * kCosineSeries[2]));",
            "out.cr = r2 * (kCosineSeries[0] + r2 * (kCosineSeries[1] + r2 * kCosineSeries[2]));")
    return expect_failure(c.check("sollya", c.script("sinCosSeries.sollya")),
                          r"remainderSeries \(angleFastPaths.h\) has changed")


def case_handWrittenCoefficient(c):
    # The tangent's series with an exact 1/3 where the code compiles 1/3
    # rounded: every coefficient must come from the code.
    path = c.script("tangentSeries.sollya")
    text = open(path, encoding="utf-8").read().replace("@kTangentSeries[0]@", "1/3")
    c.script("tangentSeries.sollya", text)
    return expect_failure(c.check("sollya", path), r"uses kTangentSeries\[0\], which the script")


CASES = {name[len("case_"):]: value for name, value in globals().items()
         if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--constants", required=True)
    parser.add_argument("--gappa", required=True)
    parser.add_argument("--sollya", required=True)
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--flag", action="append", default=[])
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        return CASES[args.case](Context(args, folder))


if __name__ == "__main__":
    sys.exit(main())
