#!/usr/bin/env python3
"""make bench: the plug-ins beside memcpy and their peers on one corpus, as one table and a picture.

Runs tamrix_bench (Google Benchmark, median of several repetitions) on the corpus, a UTF-8 slice of
it and the pathological texts, times the peer programs as whole processes with their start-up time
subtracted, prints the table, and draws throughput against input size with gnuplot.
"""
import json
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "build", "bench")
BIN = os.path.join(ROOT, "build", "native", "bin")
CORPUS = os.path.join(OUT, "corpus.sql")
SLICE = os.path.join(OUT, "slice.sql")
EMPTY = os.path.join(OUT, "empty.sql")
SLICE_BYTES = 100_000
REPETITIONS = 5
PATHOLOGICAL = ["blanks", "one-word", "crlf", "x-crlf", "tab-space-crlf", "select", "separators"]


def make_slice():
    """The first run of whole corpus lines, some 100 KB, that is valid UTF-8: what the peers can read."""
    taken = []
    size = 0
    with open(CORPUS, "rb") as corpus:
        for line in corpus:
            try:
                line.decode("utf-8")
            except UnicodeDecodeError:
                taken, size = [], 0
                continue
            taken.append(line)
            size += len(line)
            if size >= SLICE_BYTES:
                break
    with open(SLICE, "wb") as out:
        out.write(b"".join(taken))
    open(EMPTY, "wb").close()


def run_benchmark():
    results = os.path.join(OUT, "results.json")
    subprocess.run(
        [os.path.join(BIN, "tamrix_bench"), "--corpus=" + CORPUS, "--slice=" + SLICE, "--sweep",
         "--benchmark_repetitions=%d" % REPETITIONS, "--benchmark_report_aggregates_only=true",
         "--benchmark_min_time=0.2", "--benchmark_enable_random_interleaving=true",
         "--benchmark_out_format=json", "--benchmark_out=" + results],
        check=True, stdout=subprocess.DEVNULL)
    with open(results) as f:
        runs = json.load(f)["benchmarks"]
    medians = {}
    for run in runs:
        if run.get("aggregate_name") == "median":
            medians[run["run_name"].replace("/real_time", "")] = run
    return medians


def timed(command, stdin_path):
    with open(stdin_path, "rb") as stdin:
        start = time.perf_counter()
        subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return time.perf_counter() - start


def peer_rate(command, path, runs):
    """MB/s of a whole process, start-up subtracted: median time on the text less median on nothing.
    A command with "{}" gets the file name there; otherwise the text comes on standard input."""
    def once(p):
        if "{}" in command:
            return timed([p if part == "{}" else part for part in command], EMPTY)
        return timed(command, p)
    startup = statistics.median(once(EMPTY) for _ in range(runs))
    spent = statistics.median(once(path) for _ in range(runs))
    return os.path.getsize(path) / max(spent - startup, 1e-9) / 1e6


HOST_COST_RUNS = 11
HOST_COST_TARGET = 0.75  # the host's own cost, at most this share of a whole `tr a-z A-Z` run


def host_cost(medians):
    """What tamrix itself costs on the corpus, beside `tr a-z A-Z` as a whole process.

    Each whole-process time is the median of HOST_COST_RUNS runs, the programs taking turns. The
    host's cost is a whole `tamrix vornish` run less the plug-in's in-process time on the same text,
    and, measured directly, a whole run with a plug-in that copies at most 2 MB of the text (the
    test library SharedResult): reading, the NUL check, loading and writing, without the leet work.
    Under Wine, where there is no in-process 32-bit figure here, only the direct measure is given;
    its start-up (Wine's, mostly) is subtracted, as it is no cost of tamrix's own."""
    faulty = os.path.join(BIN, "faulty-plugins", "TamrixPluginSharedResult.so")
    commands = {
        "tamrix vornish": [os.path.join(BIN, "tamrix"), "vornish"],
        "tamrix, copying plug-in": [os.path.join(BIN, "tamrix"), faulty],
        "tr a-z A-Z": ["tr", "a-z", "A-Z"],
    }
    wine_host = os.path.join(ROOT, "build", "win32", "bin", "tamrix.exe")
    wine_faulty = os.path.join(ROOT, "build", "win32", "bin", "faulty-plugins", "TamrixPluginSharedResult.dll")
    if os.path.exists(wine_faulty):
        commands["tamrix.exe, copying plug-in, under Wine"] = ["wine", wine_host, wine_faulty]
    times = {name: [] for name in commands}
    startup = {name: [] for name in commands}
    for _ in range(HOST_COST_RUNS):
        for name, command in commands.items():
            times[name].append(timed(command, CORPUS))
            startup[name].append(timed(command, EMPTY))
    ms = {name: statistics.median(values) * 1e3 for name, values in times.items()}
    started = {name: statistics.median(values) * 1e3 for name, values in startup.items()}
    plugin = os.path.getsize(CORPUS) / medians["Vornish/corpus"]["bytes_per_second"] * 1e3
    tr = ms["tr a-z A-Z"]
    rows = [
        ("`tamrix vornish`, whole run", ms["tamrix vornish"]),
        ("TamrixPluginVornish in process", plugin),
        ("host cost: whole run less the plug-in", ms["tamrix vornish"] - plugin),
        ("host cost: whole run with the copying plug-in", ms["tamrix, copying plug-in"]),
    ]
    if "tamrix.exe, copying plug-in, under Wine" in ms:
        name = "tamrix.exe, copying plug-in, under Wine"
        rows.append(("host cost under Wine: whole run with the copying plug-in less Wine's start-up (%.0f ms)"
                     % started[name], ms[name] - started[name]))
    rows.append(("`tr a-z A-Z`, whole run", tr))
    lines = ["| on the corpus | ms | against a whole `tr` run |", "|---|---:|---:|"]
    for label, value in rows:
        lines.append("| %s | %.1f | %.2f |" % (label, value, value / tr))
    lines.append("")
    verdicts = ["%s %.2f" % (label.split(":")[0], value / tr) for label, value in rows if label.startswith("host")]
    met = all(value / tr <= HOST_COST_TARGET for label, value in rows if label.startswith("host"))
    lines.append("Target: the host's cost at most %.2f of a whole `tr` run: %s." %
                 (HOST_COST_TARGET, "met" if met else "NOT MET"))
    return lines


def rate(run):
    return run["bytes_per_second"] / 1e6


def main():
    subprocess.run([os.path.join(ROOT, "bench", "make_corpus.sh"), CORPUS], check=True)
    make_slice()
    print("running tamrix_bench (median of %d repetitions) ..." % REPETITIONS, flush=True)
    medians = run_benchmark()
    print("timing the peers as whole processes ...", flush=True)
    peers = [
        ("tamrix sql (whole process)", "corpus", [os.path.join(BIN, "tamrix"), "sql"], CORPUS, 5),
        ("tamrix vornish (whole process)", "corpus", [os.path.join(BIN, "tamrix"), "vornish"], CORPUS, 5),
        ("tr a-z A-Z", "corpus", ["tr", "a-z", "A-Z"], CORPUS, 5),
        ("sqlformat -r -k upper", "slice", ["/usr/bin/python3", "-m", "sqlparse", "-r", "-k", "upper", "{}"], SLICE, 5),
        ("pg_format", "slice", ["pg_format", "{}"], SLICE, 3),
    ]
    wine_host = os.path.join(ROOT, "build", "win32", "bin", "tamrix.exe")
    if os.path.exists(wine_host):
        # The 32-bit DLLs as the Windows host gets them, when `make test` has built them.
        os.environ.setdefault("WINEDEBUG", "-all")
        for plugin in ["sql", "vornish"]:
            peers.append(("tamrix.exe %s, 32-bit, under Wine (whole process)" % plugin, "corpus",
                          ["wine", wine_host, plugin], CORPUS, 3))
    memcpy = {name: rate(medians["memcpy/" + name]) for name in ["corpus", "slice"] + PATHOLOGICAL}
    rows = [("memcpy", "corpus", memcpy["corpus"], None), ("memcpy", "slice", memcpy["slice"], None)]
    for plugin in ["SQL", "Vornish"]:
        for text in ["corpus", "slice"] + PATHOLOGICAL:
            run = medians["%s/%s" % (plugin, text)]
            rows.append(("TamrixPlugin" + plugin, text, rate(run), run.get("extra_MB")))
    for name, text, command, path, runs in peers:
        rows.append((name, text, peer_rate(command, path, runs), None))

    sizes = {"corpus": os.path.getsize(CORPUS), "slice": os.path.getsize(SLICE)}
    lines = ["| program | input | MB/s | against memcpy | peak extra memory |", "|---|---|---:|---:|---:|"]
    for name, text, mbps, extra in rows:
        against = "" if name == "memcpy" else "memcpy/%.1f" % (memcpy[text] / mbps)
        memory = "" if extra is None else "%.1f MB" % extra
        lines.append("| %s | %s | %.2f | %s | %s |" % (name, text, mbps, against, memory))
    refused = medians["SQL/huge-output-refused"]
    lines.append("")
    lines.append("Inputs: corpus %d bytes; slice %d bytes of it, valid UTF-8; pathological texts 32 MiB each."
                 % (sizes["corpus"], sizes["slice"]))
    lines.append("The huge-output text (4 KB of blanks, then 300,000 `on` words) is refused in %.2f ms, "
                 "with %.1f MB of peak extra memory." % (refused["real_time"], refused["extra_MB"]))
    print("timing tamrix's own cost against tr ...", flush=True)
    lines.append("")
    lines.extend(host_cost(medians))
    table = "\n".join(lines)
    with open(os.path.join(OUT, "table.md"), "w") as f:
        f.write(table + "\n")
    print()
    print(table)

    with open(os.path.join(OUT, "sweep.dat"), "w") as f:
        f.write("# bytes SQL_MBps Vornish_MBps\n")
        size = 1 << 10
        while size <= 64 << 20:
            f.write("%d %.2f %.2f\n" % (size, rate(medians["sweep/SQL/%d" % size]),
                                        rate(medians["sweep/Vornish/%d" % size])))
            size *= 2
    subprocess.run(["gnuplot", "-e", "data='%s'; out='%s'" % (os.path.join(OUT, "sweep.dat"),
                    os.path.join(ROOT, "bench", "throughput.png")), os.path.join(ROOT, "bench", "throughput.gp")],
                   check=True)
    print("\nthroughput against input size: bench/throughput.png")


if __name__ == "__main__":
    sys.exit(main())
