#!/usr/bin/env python3
"""make bench: the plug-ins beside memcpy and their peers on one corpus, as tables and a picture.

Runs tamrix_bench (Google Benchmark, median of several repetitions) on the corpus, a UTF-8 slice of
it and the pathological texts, the plug-ins as shipped; then the corpus with each kernel this
processor runs (the plug-ins' test builds under TAMRIX_KERNEL), and the cost of one call at sizes
from 100 B to 1 GB. Runs tamrix_dll_bench under Wine on the corpus for the 32-bit DLLs, times the
peer programs as whole processes with their start-up time subtracted, prints the tables, each under
the processor it ran on and the kernels the plug-ins took, and draws throughput against input size
with gnuplot. Every plug-in figure stands against memcpy and against a copy with non-temporal
stores of the same bytes, and against the better of the two.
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
WIN32_BIN = os.path.join(ROOT, "build", "win32", "bin")
CORPUS = os.path.join(OUT, "corpus.sql")
SLICE = os.path.join(OUT, "slice.sql")
EMPTY = os.path.join(OUT, "empty.sql")
SLICE_BYTES = 100_000
REPETITIONS = 5
PATHOLOGICAL = ["blanks", "one-word", "crlf", "x-crlf", "tab-space-crlf", "select", "keyword-dense", "separators"]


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


def run_benchmark(*args, name="results"):
    """tamrix_bench with `args`: the medians by benchmark name, and the report's context."""
    results = os.path.join(OUT, name + ".json")
    subprocess.run(
        [os.path.join(BIN, "tamrix_bench"), "--corpus=" + CORPUS] + list(args) +
        ["--benchmark_repetitions=%d" % REPETITIONS, "--benchmark_report_aggregates_only=true",
         "--benchmark_min_time=0.2", "--benchmark_enable_random_interleaving=true",
         "--benchmark_out_format=json", "--benchmark_out=" + results],
        check=True, stdout=subprocess.DEVNULL)
    with open(results) as f:
        report = json.load(f)
    medians = {}
    for run in report["benchmarks"]:
        if run.get("aggregate_name") == "median":
            medians[run["run_name"].replace("/real_time", "")] = run
    return medians, report["context"]


def kernel_table(kernels):
    """Each kernel this processor runs, on the corpus: MB/s against memcpy, the non-temporal copy and
    the better of the two; and SQL on keyword-dense text (`select a from t where b and c on d`
    lines) against its rate on the corpus."""
    lines = ["| kernel | plug-in | MB/s | against memcpy | against the non-temporal copy | against the better copy "
             "| keyword-dense text, MB/s | against the corpus |",
             "|---|---|---:|---:|---:|---:|---:|---:|"]
    for kernel in kernels:
        medians, context = run_benchmark("--kernel=" + kernel,
                                         "--benchmark_filter=^(memcpy|nt-copy|SQL|Vornish)/(corpus|keyword-dense)",
                                         name="kernel-" + kernel)
        copy = rate(medians["memcpy/corpus"])
        nt = rate(medians["nt-copy/corpus"])
        taken = dict(part.split(" ") for part in context["kernels"].split(", "))
        for plugin in ["SQL", "Vornish"]:
            mbps = rate(medians[plugin + "/corpus"])
            dense = rate(medians[plugin + "/keyword-dense"])
            dense_cells = "%.0f | %.2f" % (dense, dense / mbps) if plugin == "SQL" else " | "
            lines.append("| %s (takes %s) | %s | %.0f | memcpy/%.1f | nt-copy/%.1f | copy/%.1f | %s |" % (
                kernel, taken[plugin], plugin, mbps, copy / mbps, nt / mbps, max(copy, nt) / mbps, dense_cells))
    return lines


def calls_table():
    """One call's cost at sizes from an editor's few lines to a gigabyte, the plug-ins as shipped,
    and each size's cost a byte against that of 10 KB."""
    medians, _ = run_benchmark("--calls", "--benchmark_filter=^calls/", name="calls")
    lines = ["| plug-in | text | µs a call | ns a byte | a byte against 10 KB |", "|---|---:|---:|---:|---:|"]
    for plugin in ["SQL", "Vornish"]:
        base = None
        for size, label in [(100, "100 B"), (10 << 10, "10 KB"), (100 << 10, "100 KB"), (1 << 20, "1 MB"),
                            (50 << 20, "50 MB"), (1 << 30, "1 GB")]:
            run = medians["calls/%s/%d" % (plugin, size)]
            micros = run["real_time"] * {"us": 1, "ms": 1e3, "ns": 1e-3}[run["time_unit"]]
            per_byte = micros * 1e3 / size
            base = per_byte if size == 10 << 10 else base
            against = "" if base is None else "%.2f" % (per_byte / base)
            lines.append("| %s | %s | %.1f | %.3f | %s |" % (plugin, label, micros, per_byte, against))
    return lines


def run_dll_bench(*args):
    """tamrix_dll_bench under Wine with `args`: its lines "name figure" as {name: figure}."""
    out = os.path.join(OUT, "dll_bench.txt")
    env = dict(os.environ, WINEDEBUG="-all")
    # Wine's helper processes hold inherited pipes open, so the output goes through a file.
    with open(out, "w") as f:
        subprocess.run(["wine", os.path.join(WIN32_BIN, "tamrix_dll_bench.exe")] + list(args),
                       check=True, stdout=f, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env)
    figures = {}
    with open(out) as f:
        for line in f:
            name, figure = line.split(maxsplit=1)
            figures[name] = figure.strip() if name in ("processor", "kernels") else float(figure)
    return figures


def dll_table(rates, largest):
    """The 32-bit rows: MB/s against the copies, and the largest corpus text each plug-in takes."""
    machine = {key: rates.pop(key) for key in ("processor", "kernels")}
    lines = ["32-bit, under Wine, on %s; kernels the DLLs take: %s." % (machine["processor"], machine["kernels"]), "",
             "| 32-bit, under Wine | MB/s | against memcpy | against the better copy | against fresh memcpy "
             "| largest text with a result |",
             "|---|---:|---:|---:|---:|---:|"]
    best = max(rates["memcpy"], rates["nt-copy"])
    for name, mbps in rates.items():
        copy = "memcpy" in name or name == "nt-copy"
        against = "" if name == "memcpy" else "memcpy/%.1f" % (rates["memcpy"] / mbps)
        against_best = "" if copy else "copy/%.1f" % (best / mbps)
        against_fresh = "" if copy else "fresh-memcpy/%.2f" % (rates["fresh-memcpy"] / mbps)
        most = largest.get(name + "-largest-MB")
        most = "" if most is None else "%d MB" % most
        lines.append("| %s | %.2f | %s | %s | %s | %s |" % (name, mbps, against, against_best, against_fresh, most))
    return lines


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
    medians, context = run_benchmark("--slice=" + SLICE, "--sweep")
    kernels = subprocess.run([os.path.join(BIN, "tamrix_bench"), "--kernels"], check=True, capture_output=True,
                             text=True).stdout.split()
    print("each kernel on the corpus: %s ..." % " ".join(kernels), flush=True)
    kernel_lines = kernel_table(kernels)
    print("one call's cost by size ...", flush=True)
    call_lines = calls_table()
    print("timing the peers as whole processes ...", flush=True)
    peers = [
        ("tamrix sql (whole process)", "corpus", [os.path.join(BIN, "tamrix"), "sql"], CORPUS, 5),
        ("tamrix vornish (whole process)", "corpus", [os.path.join(BIN, "tamrix"), "vornish"], CORPUS, 5),
        ("tr a-z A-Z", "corpus", ["tr", "a-z", "A-Z"], CORPUS, 5),
        ("sqlformat -r -k upper", "slice", ["/usr/bin/python3", "-m", "sqlparse", "-r", "-k", "upper", "{}"], SLICE, 5),
        ("pg_format", "slice", ["pg_format", "{}"], SLICE, 3),
    ]
    wine_host = os.path.join(WIN32_BIN, "tamrix.exe")
    if os.path.exists(wine_host):
        # The 32-bit DLLs as the Windows host gets them, when `make test` has built them.
        os.environ.setdefault("WINEDEBUG", "-all")
        for plugin in ["sql", "vornish"]:
            peers.append(("tamrix.exe %s, 32-bit, under Wine (whole process)" % plugin, "corpus",
                          ["wine", wine_host, plugin], CORPUS, 3))
    print("running tamrix_dll_bench under Wine (median of %d repetitions) ..." % REPETITIONS, flush=True)
    dll_rates = run_dll_bench(CORPUS, str(REPETITIONS))
    dll_largest = run_dll_bench("--largest", CORPUS)
    texts = ["corpus", "slice"] + PATHOLOGICAL
    memcpy = {name: rate(medians["memcpy/" + name]) for name in texts}
    nt = {name: rate(medians["nt-copy/" + name]) for name in texts}
    fresh = {name: rate(medians["fresh-memcpy/" + name]) for name in texts}
    rows = [("memcpy", "corpus", memcpy["corpus"], None), ("nt-copy", "corpus", nt["corpus"], None),
            ("fresh memcpy", "corpus", fresh["corpus"], None), ("memcpy", "slice", memcpy["slice"], None),
            ("nt-copy", "slice", nt["slice"], None), ("fresh memcpy", "slice", fresh["slice"], None)]
    for plugin in ["SQL", "Vornish"]:
        for text in ["corpus", "slice"] + PATHOLOGICAL:
            run = medians["%s/%s" % (plugin, text)]
            rows.append(("TamrixPlugin" + plugin, text, rate(run), run.get("extra_MB")))
    for name, text, command, path, runs in peers:
        rows.append((name, text, peer_rate(command, path, runs), None))

    sizes = {"corpus": os.path.getsize(CORPUS), "slice": os.path.getsize(SLICE)}
    lines = ["Processor: %s. Kernels the plug-ins take: %s." % (context["processor"], context["kernels"]), "",
             "| program | input | MB/s | against memcpy | against the better copy | against fresh memcpy "
             "| peak extra memory |",
             "|---|---|---:|---:|---:|---:|---:|"]
    for name, text, mbps, extra in rows:
        copy = name in ("memcpy", "nt-copy", "fresh memcpy")
        against = "" if name == "memcpy" else "memcpy/%.1f" % (memcpy[text] / mbps)
        against_best = "" if copy else "copy/%.1f" % (max(memcpy[text], nt[text]) / mbps)
        against_fresh = "" if copy else "fresh-memcpy/%.2f" % (fresh[text] / mbps)
        memory = "" if extra is None else "%.1f MB" % extra
        lines.append("| %s | %s | %.2f | %s | %s | %s | %s |" % (name, text, mbps, against, against_best,
                                                                 against_fresh, memory))
    refused = medians["SQL/huge-output-refused"]
    lines.append("")
    lines.append("Inputs: corpus %d bytes; slice %d bytes of it, valid UTF-8; pathological texts 32 MiB each."
                 % (sizes["corpus"], sizes["slice"]))
    lines.append("The huge-output text (4 KB of blanks, then 300,000 `on` words) is refused in %.2f ms, "
                 "with %.1f MB of peak extra memory." % (refused["real_time"], refused["extra_MB"]))
    lines.append("")
    lines.extend(kernel_lines)
    lines.append("")
    lines.extend(call_lines)
    lines.append("")
    lines.extend(dll_table(dll_rates, dll_largest))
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
