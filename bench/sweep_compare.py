"""Whole-archive sweeps on 1, 2, 4 and every processor, beside parsing the raw pages with peers.

    python bench/sweep_compare.py FOLDER [--repeat N] [--rounds R] [--peer-pages P] [--processors 1,2,4,8]

The pages of FOLDER are stored N times under distinct keys (by default enough
copies for 10,000 documents) in one archive, built once in a temporary folder.
Three sweeps run over it: scan_count("a[href]"), scan_attr("a", "href",
skip_missing=True) and scan_table("a[href]", attrs=["href"]). The peers,
selectolax (lexbor) and lxml with cssselect, do what a program without an
archive does: parse each raw page and run the same selector, counting the
matches or collecting the href values; in one process, and in one process per
processor through multiprocessing.Pool.

Each processor count runs in a child process that first pins itself to that
many processors (os.sched_setaffinity; on a shared machine, the ones least
busy over the second before); sorvane's sweeps size their worker
threads by that set and the pool's workers inherit it. The peers parse P pages
per processor per round (the corpus over again; pages per second does not
depend on how many copies are parsed), sorvane sweeps the whole archive. Every
answer is computed and compared before any timing; each number is the median
of R rounds. Beside the times, the CPU seconds of each sweep call: the
calling thread's and the whole process's. Other load on a shared machine
stretches wall times much more than these, and the calling thread's share
bounds how far a sweep can scale. Peers: bench/requirements.txt.
"""
import argparse
import gc
import json
import math
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

import sorvane
from compare import median_seconds

SELECTOR = "a[href]"
SWEEPS = ["scan_count", "scan_attr", "scan_table"]
PEERS = ["selectolax", "lxml"]
# What each sweep is set against: the peer task that yields the same values.
PEER_TASK = {"scan_count": "count", "scan_attr": "attr", "scan_table": "attr"}


# ---------------------------------------------------------------- pages

def load_pages(folder):
    """Every page of FOLDER as str, in name order."""
    pages = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".html"):
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                pages.append((name, f.read()))
    return pages


def build_archive(path, pages, repeat):
    builder = sorvane.ArchiveBuilder(path)
    for copy in range(repeat):
        for name, html in pages:
            builder.add(f"{copy:04d}/{name}", html)
    builder.write()


# ---------------------------------------------------------------- peers

def selectolax_parse(html):
    from selectolax.lexbor import LexborHTMLParser
    return LexborHTMLParser(html)


def lxml_select(doc):
    from lxml.cssselect import CSSSelector
    global _LXML_SELECTOR
    if _LXML_SELECTOR is None:
        _LXML_SELECTOR = CSSSelector(SELECTOR)
    return _LXML_SELECTOR(doc)


_LXML_SELECTOR = None


def peer_count(peer, html):
    if peer == "selectolax":
        return len(selectolax_parse(html).css(SELECTOR))
    import lxml.html
    return len(lxml_select(lxml.html.fromstring(html)))


def peer_attr(peer, html):
    if peer == "selectolax":
        return [node.attributes.get("href") for node in selectolax_parse(html).css(SELECTOR)]
    import lxml.html
    return [e.get("href") for e in lxml_select(lxml.html.fromstring(html))]


PEER_FUNCTIONS = {"count": peer_count, "attr": peer_attr}
_PAGES = []  # set in the child before the pool forks, so workers read it without pickling


def peer_page(job):
    """One page's answer: job is (peer, task, page number)."""
    peer, task, i = job
    return PEER_FUNCTIONS[task](peer, _PAGES[i % len(_PAGES)][1])


def peer_answer(task, results):
    """What a peer run adds up to: the match count, or the href values."""
    if task == "count":
        return sum(results)
    return sum(len(values) for values in results)


def run_peer(pool, peer, task, pages_per_round):
    jobs = [(peer, task, i) for i in range(pages_per_round)]
    if pool is None:
        return [peer_page(job) for job in jobs]
    return pool.map(peer_page, jobs, chunksize=4)


# ---------------------------------------------------------------- one processor count (child)

def sweep_answer(archive, sweep):
    """Each sweep's value count (all equal the a[href] count) and the result itself."""
    if sweep == "scan_count":
        return archive.scan_count(SELECTOR)
    if sweep == "scan_attr":
        return sum(len(values) for _, values in archive.scan_attr("a", "href", skip_missing=True))
    return len(archive.scan_table(SELECTOR, attrs=["href"]))


def sweep_call(archive, sweep):
    if sweep == "scan_count":
        return lambda: archive.scan_count(SELECTOR)
    if sweep == "scan_attr":
        return lambda: archive.scan_attr("a", "href", skip_missing=True)
    return lambda: archive.scan_table(SELECTOR, attrs=["href"])


def cpu_seconds(fn):
    """CPU seconds of one call: (the calling thread's, the whole process's).

    Other load on the machine stretches wall times but hardly these, so the
    calling thread's share shows what cannot spread over the processors."""
    gc.collect()
    thread, process = time.thread_time(), time.process_time()
    fn()  # the result is dropped at once, as in the timed rounds
    return time.thread_time() - thread, time.process_time() - process


def child(job):
    """Pins this process to the job's processors, checks every answer, then times."""
    import multiprocessing
    os.sched_setaffinity(0, job["cpus"])
    processors = len(job["cpus"])
    global _PAGES
    _PAGES = load_pages(job["folder"])
    archive = sorvane.open(job["archive"])
    out = {"sweeps": {}, "peers": {}, "cpu": {}}
    for sweep in SWEEPS:
        got = sweep_answer(archive, sweep)
        if got != job["sorvane_answer"]:
            raise SystemExit(f"{sweep} on {processors} processors answered {got}, expected {job['sorvane_answer']}")
    # Each round runs the three sweeps once, so a burst of other work falls on all alike.
    times = {sweep: [] for sweep in SWEEPS}
    cpu = {sweep: [] for sweep in SWEEPS}
    for _ in range(job["rounds"]):
        for sweep in SWEEPS:
            times[sweep].append(median_seconds(sweep_call(archive, sweep), 1))
            cpu[sweep].append(cpu_seconds(sweep_call(archive, sweep)))
    for sweep in SWEEPS:
        out["sweeps"][sweep] = job["documents"] / statistics.median(times[sweep])
        out["cpu"][sweep] = [statistics.median(c[i] for c in cpu[sweep]) for i in (0, 1)]
    # One processor: one process parses P pages. More: a pool of one process per
    # processor parses P pages per processor.
    pool = multiprocessing.get_context("fork").Pool(processors) if processors > 1 else None
    pages = job["peer_pages"] * processors
    try:
        for peer in PEERS:
            for task in ("count", "attr"):
                per_page = job["peer_answers"][peer][task]
                expected = sum(per_page[i % len(_PAGES)] for i in range(pages))
                got = peer_answer(task, run_peer(pool, peer, task, pages))
                if got != expected:
                    raise SystemExit(f"{peer} {task} on {processors} processors answered {got}, expected {expected}")
                seconds = median_seconds(lambda: run_peer(pool, peer, task, pages), job["rounds"])
                out["peers"][f"{peer} {task}"] = pages / seconds
    finally:
        if pool is not None:
            pool.close()
            pool.join()
    json.dump(out, sys.stdout)


# ---------------------------------------------------------------- report (parent)

def run_child(job):
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", json.dumps(job)],
                         capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit(f"child on {len(job['cpus'])} processors failed:\n{out.stderr}")
    return json.loads(out.stdout)


def reference_answers(pages, repeat):
    """Per page and peer the a[href] count and href value count; sorvane's over the archive."""
    peers = {peer: {task: [peer_answer(task, [PEER_FUNCTIONS[task](peer, html)]) for _, html in pages]
                    for task in ("count", "attr")} for peer in PEERS}
    sorvane_total = repeat * sum(sorvane.parse(html).select_count(SELECTOR) for _, html in pages)
    return peers, sorvane_total


def cpu_ticks():
    """Busy and total ticks per processor number, from /proc/stat."""
    ticks = {}
    with open("/proc/stat") as f:
        for line in f:
            name, *fields = line.split()
            if name.startswith("cpu") and name != "cpu":
                values = [int(v) for v in fields]
                ticks[int(name[3:])] = (sum(values) - values[3] - values[4], sum(values))
    return ticks


def quietest_cpus(cpus, count):
    """The `count` processors of `cpus` that were least busy over the last second."""
    before = cpu_ticks()
    time.sleep(1)
    after = cpu_ticks()
    busy = {c: (after[c][0] - before[c][0]) / max(1, after[c][1] - before[c][1]) for c in cpus}
    return sorted(sorted(cpus, key=lambda c: (busy[c], c))[:count])


def load_average():
    return os.getloadavg()[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", nargs="?")
    parser.add_argument("--repeat", type=int, default=0, help="copies of each page (default: 10,000 documents)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--peer-pages", type=int, default=0,
                        help="pages each peer process parses per round (default: the folder's page count)")
    parser.add_argument("--processors", default="",
                        help="processor counts to run, comma-separated (default: 1,2,4 and all)")
    parser.add_argument("--child", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(json.loads(args.child))
        return

    pages = load_pages(args.folder)
    repeat = args.repeat or math.ceil(10_000 / len(pages))
    peer_pages = args.peer_pages or len(pages)
    cpus = sorted(os.sched_getaffinity(0))
    wanted = [int(c) for c in args.processors.split(",")] if args.processors else [1, 2, 4, len(cpus)]
    counts = sorted({c for c in wanted + [1] if 1 <= c <= len(cpus)})
    size = sum(len(html.encode()) for _, html in pages)
    peer_answers, sorvane_total = reference_answers(pages, repeat)

    with tempfile.TemporaryDirectory(prefix="sweep_compare_") as tmp:
        path = os.path.join(tmp, "pages.sorvane")
        start = time.perf_counter()
        build_archive(path, pages, repeat)
        build_seconds = time.perf_counter() - start
        documents = len(pages) * repeat
        print(f"{documents} documents ({len(pages)} pages x {repeat}, {size * repeat / 1e9:.2f} GB of HTML, "
              f"archive {os.path.getsize(path) / 1e6:.0f} MB built in {build_seconds:.1f} s), selector {SELECTOR}, "
              f"{args.rounds} rounds, peers parse {peer_pages} pages per process per round")
        print(f"{len(cpus)} processors, {platform.processor() or platform.machine()}, "
              f"Python {platform.python_version()}, load average {load_average():.1f} at start")
        print(f"answers: sorvane {sorvane_total} a[href] (every sweep, every processor count), "
              + ", ".join(f"{p} {repeat * sum(peer_answers[p]['count'])}" for p in PEERS)
              + " (trees differ by design)")
        results = {}
        for c in counts:
            job = {"cpus": quietest_cpus(cpus, c), "folder": args.folder, "archive": path, "rounds": args.rounds,
                    "documents": documents, "sorvane_answer": sorvane_total, "peer_answers": peer_answers,
                    "peer_pages": peer_pages}
            results[c] = run_child(job)
            results[c]["cpus"] = job["cpus"]
    print(f"load average {load_average():.1f} at end\n")
    report(results, counts)


def cpu_ranges(cpus):
    """[0, 1, 2, 5] as "0-2,5"."""
    parts, start = [], None
    for i, c in enumerate(cpus):
        if start is None:
            start = c
        if i + 1 == len(cpus) or cpus[i + 1] != c + 1:
            parts.append(str(c) if c == start else f"{start}-{c}")
            start = None
    return ",".join(parts)


def cpu_scaling_bound(results, sweep, top):
    """One cpu's whole CPU time over the top count's serial part plus its spread part."""
    whole_one = results[1]["cpu"][sweep][1]
    calling, whole = results[top]["cpu"][sweep]
    return whole_one / (calling + (whole - calling) / top)


def report(results, counts):
    one = results[1]
    cols = "".join(f"{c:>11} cpu" if c == 1 else f"{c:>10} cpus" for c in counts)
    print(f"{'processors used':<36}" + "".join(f"{cpu_ranges(results[c]['cpus']):>14}" for c in counts))
    print(f"pages per second{'':<20}{cols}{'scaling':>10}")
    rows = [(f"sorvane {s}", lambda r, s=s: r["sweeps"][s]) for s in SWEEPS]
    for peer in PEERS:
        for task in ("count", "attr"):
            rows.append((f"{peer} parse+{task}", lambda r, k=f"{peer} {task}": r["peers"][k]))
    for label, get in rows:
        cells = "".join(f"{get(results[c]):>14,.0f}" for c in counts)
        print(f"{label:<36}{cells}{get(results[counts[-1]]) / get(one):>9.2f}x")

    print("  (peers: one process on 1 cpu, multiprocessing.Pool of one process per cpu above)")
    print("\nsorvane's speed over the peer's (pages per second on the same processors)")
    print(f"{'':<36}" + "".join(f"{c:>14}" for c in counts))
    for sweep in SWEEPS:
        for peer in PEERS:
            key = f"{peer} {PEER_TASK[sweep]}"
            cells = "".join(f"{results[c]['sweeps'][sweep] / results[c]['peers'][key]:>13.1f}x" for c in counts)
            print(f"{sweep + ' vs ' + peer + ' ' + PEER_TASK[sweep]:<36}{cells}")

    top = counts[-1]
    print("\nCPU seconds per sweep: the calling thread's / the whole process's (load stretches these little)")
    print(f"{'':<36}" + "".join(f"{c:>14}" for c in counts) + f"{'bound':>10}")
    for sweep in SWEEPS:
        cells = "".join(f"{results[c]['cpu'][sweep][0]:>6.3f}/{results[c]['cpu'][sweep][1]:<7.3f}" for c in counts)
        print(f"{'sorvane ' + sweep:<36}{cells}{cpu_scaling_bound(results, sweep, top):>9.2f}x")
    print(f"  (bound: the {top}-cpu scaling if the calling thread's work stays serial and the rest spreads evenly)")

    count_one = one["sweeps"]["scan_count"]
    targets = [
        ("scan_count, 1 thread, vs lxml parse+select", count_one / one["peers"]["lxml count"], 20),
        ("scan_count, 1 thread, vs selectolax parse+select", count_one / one["peers"]["selectolax count"], 5),
        (f"scan_count, {top} cpus vs 1", results[top]["sweeps"]["scan_count"] / count_one, 6),
        (f"scan_table, {top} cpus vs 1", results[top]["sweeps"]["scan_table"] / one["sweeps"]["scan_table"], 5),
    ]
    print("\ntargets")
    for label, value, goal in targets:
        print(f"  {label:<50}{value:>8.1f}x  (target {goal}x: {'met' if value >= goal else 'MISSED'})")


if __name__ == "__main__":
    main()
