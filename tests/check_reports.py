#!/usr/bin/env python3
"""tamrix --check --format json and --format junit, read back with json and xml.etree.

    check_reports.py FAULTY_DIR SUFFIX [EMULATOR...] TAMRIX

Runs tamrix (under EMULATOR, if one is given) in FAULTY_DIR, where the probe libraries are, naming
them relative to it, and checks that both reports parse and say what each probe breaks; then the
same for a library that cannot be found among others, and for one whose path holds the byte 0xE9,
which is no UTF-8.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

STATUSES = {"pass", "fail", "crash", "timeout", "skip", "warn"}

# Probe, and the statuses its rules must have that are not pass or skip.
PROBES = {
    "Good": {},
    "NullTitle": {"title-constant": "fail", "load-cycles": "fail"},
    "CrashOnFreeNull": {"free-any-order": "crash"},
    "MissingExport": {"exports-exactly-three": "fail", "load-cycles": "fail"},
    "NotALibrary": {"library-loads": "fail"},
}


def run(command, directory, *arguments):
    done = subprocess.run(command + list(arguments), cwd=directory, capture_output=True)
    return done.returncode, done.stdout.decode("utf-8")


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def broken(statuses):
    return {rule: status for rule, status in statuses.items() if status not in ("pass", "skip")}


def expect_verdicts(probe, statuses, details, wanted):
    """The rules that come out otherwise than `wanted` are named with their reasons, for a failure
    seen only on another machine."""
    found = broken(statuses)
    unlike = {rule: f"{status}: {details.get(rule, '')}" for rule, status in statuses.items()
              if found.get(rule) != wanted.get(rule)}
    expect(found == wanted, f"{probe}: {statuses}; otherwise than expected: {unlike}")


SEED = "77"


def check_json(command, directory, libraries):
    status, out = run(command, directory, "--check", *libraries, "--format", "json", "--seed", SEED)
    expect(status == 2, f"status {status}, not 2 (NotALibrary does not load)")
    reports = json.loads(out)
    expect(isinstance(reports, list) and len(reports) == len(libraries), f"one object a library: {out}")
    ids = None
    for (probe, wanted), report in zip(PROBES.items(), reports):
        expect(set(report) == {"library", "seed", "rules"}, f"keys {sorted(report)}")
        expect(report["seed"] == int(SEED), f"{probe}: seed {report['seed']}, not the one asked for")
        expect(report["library"].replace("\\", "/").endswith(libraries[list(PROBES).index(probe)]), report["library"])
        for rule in report["rules"]:
            expect(set(rule) == {"id", "title", "status", "seconds", "detail"}, f"rule keys {sorted(rule)}")
            expect(rule["status"] in STATUSES, rule["status"])
            expect(isinstance(rule["seconds"], (int, float)) and rule["seconds"] >= 0, rule["seconds"])
            expect(rule["status"] == "pass" or rule["detail"], f"{probe} {rule['id']}: a verdict without a reason")
        statuses = {rule["id"]: rule["status"] for rule in report["rules"]}
        expect_verdicts(probe, statuses, {rule["id"]: rule["detail"] for rule in report["rules"]}, wanted)
        ids = ids or list(statuses)
        expect(list(statuses) == ids, f"{probe}: the rules in another order")
    # One library alone is one object.
    status, out = run(command, directory, "--check", libraries[0], "--format", "json")
    single = json.loads(out)
    expect(status == 0 and isinstance(single, dict), f"status {status}: {out}")
    expect([rule["id"] for rule in single["rules"]] == ids, "the same rules for one library")
    return ids


def check_unfound(command, directory, libraries, suffix):
    """A library that cannot be found has its place in the array, library-loads failed."""
    named = [libraries[0], f"TamrixPluginNowhere{suffix}", libraries[0]]
    status, out = run(command, directory, "--check", *named, "--format", "json")
    reports = json.loads(out)
    expect(status == 2 and isinstance(reports, list) and len(reports) == 3, f"status {status}: {out}")
    first = reports[1]["rules"][0]
    expect(first["id"] == "library-loads" and first["status"] == "fail" and "Nowhere" in first["detail"], first)
    expect(all(rule["status"] == "skip" for rule in reports[1]["rules"][1:]), reports[1])
    status, out = run(command, directory, "--check", named[1], f"TamrixPluginElsewhere{suffix}", "--format", "junit")
    suites = ElementTree.fromstring(out).findall("testsuite")
    expect(status == 2 and len(suites) == 2, f"status {status}: {out}")


def check_byte_path(command, directory, suffix):
    """The reports of a library in a folder whose name holds the byte 0xE9 parse as they are."""
    with tempfile.TemporaryDirectory() as temporary:
        folder = os.path.join(os.fsencode(temporary), b"caf\xe9")
        os.mkdir(folder)
        library = os.path.join(folder, b"TamrixPluginGood" + suffix.encode())
        shutil.copy(os.path.join(directory, f"TamrixPluginGood{suffix}"), library)
        done = subprocess.run(command + ["--check", library, "--format", "json"], capture_output=True)
        report = json.loads(done.stdout.decode("utf-8"))
        expect(done.returncode == 0, f"status {done.returncode}: {report}")
        # Natively the byte stands as \xE9; under Wine the name reaches tamrix.exe in UTF-16 already.
        expect(command[:-1] or "caf\\xE9" in report["library"], report["library"])
        done = subprocess.run(command + ["--check", library, "--format", "junit"], capture_output=True)
        suite = ElementTree.fromstring(done.stdout).find("testsuite")
        paths = [p.get("value") for p in suite.iter("property") if p.get("name") == "library"]
        expect(done.returncode == 0 and paths == [report["library"]], f"status {done.returncode}: {paths}")


def check_junit(command, directory, libraries, ids):
    status, out = run(command, directory, "--check", *libraries, "--format", "junit", "--seed", SEED)
    expect(status == 2, f"status {status}, not 2")
    suites = ElementTree.fromstring(out)
    expect(suites.tag == "testsuites" and len(suites) == len(libraries), f"one testsuite a library: {out}")
    for (probe, wanted), suite in zip(PROBES.items(), suites.findall("testsuite")):
        seeds = [p.get("value") for p in suite.iter("property") if p.get("name") == "seed"]
        expect(seeds == [SEED], f"{probe}: seed properties {seeds}")
        cases = suite.findall("testcase")
        expect([case.get("name") for case in cases] == ids, f"{probe}: testcases {[c.get('name') for c in cases]}")
        statuses = {}
        messages = {}
        for case in cases:
            float(case.get("time"))
            outcome = {"failure": "fail", "error": None, "skipped": "skip"}
            status = "pass"
            for child in case:
                if child.tag in outcome:
                    status = outcome[child.tag] or child.get("type")
                    expect(child.get("message"), f"{probe} {case.get('name')}: no message")
                    messages[case.get("name")] = child.get("message")
            statuses[case.get("name")] = status
        expect_verdicts(probe, statuses, messages, wanted)
        counts = {"failures": "fail", "skipped": "skip"}
        for attribute, status in counts.items():
            expect(int(suite.get(attribute)) == list(statuses.values()).count(status), f"{probe}: {attribute}")
        errors = sum(1 for s in statuses.values() if s in ("crash", "timeout"))
        expect(int(suite.get("errors")) == errors and int(suite.get("tests")) == len(ids), f"{probe}: counts")


def main():
    directory, suffix, command = sys.argv[1], sys.argv[2], [a for a in sys.argv[3:] if a]
    libraries = [f"TamrixPlugin{probe}{suffix}" for probe in PROBES]
    ids = check_json(command, directory, libraries)
    check_junit(command, directory, libraries, ids)
    check_unfound(command, directory, libraries, suffix)
    check_byte_path(command, directory, suffix)
    print(f"json and junit reports of {len(libraries)} libraries, {len(ids)} rules each, as expected")


if __name__ == "__main__":
    main()
