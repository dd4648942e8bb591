#!/usr/bin/env python3
"""kernel_summary.py NAME=JUNIT...: which kernels the runs of `make test` ran natively and which
only over the portable twins of their primitives, from the JUnit reports CTest wrote (the tests
kernel_<name> and kernel_<name>_twin of tests/CMakeLists.txt). A kernel counts as run only when its
test passed: a report that lacks it says so."""
import os
import sys
import xml.etree.ElementTree as ElementTree

KERNELS = ["portable", "sse2", "avx2", "avx512"]


def statuses(path):
    found = {}
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        skipped = case.get("status") == "notrun" or case.find("skipped") is not None
        failed = case.find("failure") is not None or case.get("status") == "fail"
        found[case.get("name")] = "skipped" if skipped else "failed" if failed else "passed"
    return found


def summary(name, path):
    if not os.path.exists(path):
        return "%s: no report" % name
    found = statuses(path)
    native = [k for k in KERNELS if found.get("kernel_" + k) == "passed"]
    twins = [k for k in KERNELS if found.get("kernel_%s_twin" % k) == "passed"]
    only_twins = [k for k in twins if k not in native]
    neither = [k for k in KERNELS if k not in native and k not in twins]
    parts = ["natively %s" % (", ".join(native) or "none"), "over their twins %s" % (", ".join(twins) or "none"),
             "only over their twins %s" % (", ".join(only_twins) or "none")]
    if neither:
        parts.append("not at all %s" % ", ".join(neither))
    return "%s: %s" % (name, "; ".join(parts))


def main():
    runs = [arg.split("=", 1) for arg in sys.argv[1:]]
    print("kernels tested -- " + " | ".join(summary(name, path) for name, path in runs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
