#!/usr/bin/env python3
"""Checks the contracts of the public API in Doxygen's XML output (the docs target
runs it after Doxygen): usage checkContracts.py [--strict] XML_FOLDER.

Doxygen itself warns on a public declaration without a contract and on a
@param that names no parameter. This adds what it cannot see in prose:

- every public member of a class of namespace xform (functions, deleted ones
  among them, variables, enums, constants) has a contract;
- every camelCase name in a function's contract (a lower-case start and an
  upper-case letter inside, as rowIndex, zNear, windowX) is a parameter of
  that function or of an overload of it ("as above" contracts speak of
  those), a parameter of another function of the API that the contract
  names, a name the contract defines ("Let nearW and farW be ..."), or a
  name of the API (a class, member or enum value). So a
  contract that names a parameter which does not exist, or no longer does
  after a rename, fails here. Names of one lower-case word (depth, t) cannot
  be told from English and are not checked.

Prints each finding as file:line: warning; with --strict, exits 1 if there is one.
"""

import argparse
import re
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

# Not the API's, named in contracts on purpose: the graphics interface a
# float copy is for, and the file format whose quaternion order the
# quaternion forms follow.
OUTSIDE_NAMES = {"glUniformMatrix4fv", "glTF"}
CAMEL = re.compile(r"\b[a-z][a-z0-9]*[A-Z]\w*\b")


def text_of(element):
    return "" if element is None else " ".join("".join(element.itertext()).split())


def members(xml):
    """(class name, memberdef) for every public member of the API's classes."""
    for compound in sorted(xml.glob("*.xml")):
        if not compound.name.startswith(("classxform", "structxform")):
            continue
        root = ElementTree.parse(compound).getroot()
        for definition in root.iter("compounddef"):
            owner = definition.findtext("compoundname")
            for member in definition.iter("memberdef"):
                if member.get("prot") == "public":
                    yield owner, member


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("xml", type=Path)
    parser.add_argument("--strict", action="store_true", help="exit 1 on a finding")
    args = parser.parse_args()

    found = list(members(args.xml))
    if not found:
        sys.exit(f"no public members of namespace xform's classes in {args.xml}")
    api_names = {owner.split("::")[-1] for owner, _ in found}
    parameters = {}  # (class, name) -> parameter names of every overload
    for owner, member in found:
        api_names.add(member.findtext("name"))
        api_names.update(value.findtext("name") for value in member.iter("enumvalue"))
        names = {param.findtext("declname") for param in member.iter("param")}
        parameters.setdefault((owner, member.findtext("name")), set()).update(names - {None})

    findings = []
    for owner, member in found:
        name = member.findtext("name")
        location = member.find("location")
        where = f"{location.get('file')}:{location.get('line')}"
        contract = " ".join([text_of(member.find("briefdescription")),
                             text_of(member.find("detaileddescription"))]).strip()
        if not contract:
            findings.append(f"{where}: warning: {owner}::{name} has no contract")
            continue
        if member.get("kind") != "function":
            continue
        known = parameters[(owner, name)] | api_names | OUTSIDE_NAMES
        for (_, other), names in parameters.items():
            if re.search(rf"\b{other}\b", contract):
                known |= names
        for defined in re.findall(r"\bLet ((?:\w+(?:, | and )?)+) be\b", contract):
            known |= set(re.findall(r"\w+", defined))
        for word in sorted(set(CAMEL.findall(contract)) - known):
            findings.append(f"{where}: warning: the contract of {owner}::{name} names {word},"
                            " which is no parameter of it and no name of the API")

    for finding in findings:
        print(finding)
    print(f"contracts: {len(found)} public members checked, {len(findings)} findings")
    return 1 if findings and args.strict else 0


if __name__ == "__main__":
    sys.exit(main())
