"""Side-by-side benchmark of sorvane and its peers on a folder of pages.

    python bench/compare.py FOLDER [FOLDER...] [--rounds N]

Peers (bench/requirements.txt): selectolax (lexbor parser) and lxml with
cssselect. Every task runs over every page of the folders (and their
subfolders), read as str; each number is the median of the rounds. The
parse tasks get a new str for every parse, decoded from the page's bytes
before the clock starts, as a program parses each page it reads once (a str
handed to C code once may carry a cached UTF-8 form the next time). The
last column group gives sorvane's ratio to each peer (above 1: sorvane is
faster, or for memory, leaner). The peers take turns within every round.
"""
import argparse
import gc
import importlib
import os
import platform
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

PEERS = ["peers.sorvane_peer", "peers.selectolax_peer", "peers.lxml_peer"]
QUERIES = ["a[href]", "div p", "li:nth-child(2n+1)"]


def page_paths(folders):
    """Every .html page under the folders, in path order."""
    out = []
    for folder in folders:
        for root, dirs, names in os.walk(folder, followlinks=True):
            dirs.sort()
            out += [os.path.join(root, name) for name in sorted(names) if name.endswith(".html")]
    return out


def load_pages(folders):
    """The pages as str, each read on its own (no large buffer freed on the way)."""
    pages = []
    for path in page_paths(folders):
        with open(path, encoding="utf-8", errors="replace") as f:
            pages.append(f.read())
    return pages


def page_bytes(folders):
    """The UTF-8 bytes of every page, as load_pages reads them."""
    return [p.encode("utf-8") for p in load_pages(folders)]


def fresh_pages(raw):
    """New str objects for the pages, never handed to C code before."""
    return [b.decode("utf-8") for b in raw]


def wide_only(raw):
    """The pages whose str holds a character above U+00FF (2 or 4 bytes per character in CPython)."""
    return [b for b in raw if max(b.decode("utf-8"), default="\0") > "\xff"]


def most_non_ascii(raw, count):
    """The `count` pages with the largest share of non-ASCII characters."""
    def share(b):
        text = b.decode("utf-8")
        return sum(c > "\x7f" for c in text) / max(len(text), 1)
    return sorted(raw, key=share, reverse=True)[:count]


# Wall time by default; --cpu-time reads the process's processor time, which
# on a busy machine leaves out the turns other programs take.
clock = time.perf_counter


def one_round(fn, setup=None):
    """Seconds of one call of `fn`; `setup`, untimed, makes what it takes."""
    given = setup() if setup else None
    gc.collect()
    start = clock()
    fn(given) if setup else fn()
    seconds = clock() - start
    del given
    return seconds


def median_seconds(fn, rounds):
    """Median seconds of `rounds` calls of `fn` (other benchmarks share it)."""
    return statistics.median(one_round(fn) for _ in range(rounds))


def answers_and_tasks(peer, raw, parse_only=False):
    """The answers a peer gives (checked before timing) and its timed tasks as (name, fn, setup)."""
    docs = [peer.parse(p) for p in fresh_pages(raw)]
    answers = {q: sum(peer.count(d, q) for d in docs) for q in QUERIES}
    answers["p texts"] = sum(len(peer.texts(d, "p")) for d in docs)
    fresh = lambda: fresh_pages(raw)
    tasks = [("parse", lambda pages: [peer.parse(p) for p in pages], fresh)]
    if parse_only:
        return answers, tasks
    tasks.append(("parse + count a[href]", lambda pages: [peer.count(peer.parse(p), "a[href]") for p in pages], fresh))
    for q in QUERIES:
        tasks.append((f"count {q}", lambda q=q: [peer.count(d, q) for d in docs], None))
    tasks.append(("text of every p", lambda: [peer.texts(d, "p") for d in docs], None))
    tasks.append(("document text", lambda: [peer.document_text(d) for d in docs], None))
    return answers, tasks


def run_interleaved(peer_tasks, rounds):
    """Median seconds per peer and task. The peers take turns within each
    round, so that a change in the machine's load falls on all of them alike."""
    times = {name: {} for name in peer_tasks}
    task_count = len(next(iter(peer_tasks.values())))
    for i in range(task_count):
        for _ in range(rounds):
            for name, tasks in peer_tasks.items():
                task, fn, setup = tasks[i]
                times[name].setdefault(task, []).append(one_round(fn, setup))
    return {name: {task: statistics.median(v) for task, v in per.items()} for name, per in times.items()}


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def memory_ratio(peer_module, folders):
    """Resident growth from holding every parsed page, over the input bytes (in a fresh process)."""
    code = (
        "import sys, gc; sys.path.insert(0, %r); import compare, importlib;"
        "peer = importlib.import_module(%r); pages = compare.load_pages(%r);"
        "size = sum(len(p.encode()) for p in pages); peer.parse(pages[0]); gc.collect();"
        "before = compare.resident_bytes(); docs = [peer.parse(p) for p in pages]; gc.collect();"
        "print((compare.resident_bytes() - before) / size)"
    ) % (HERE, peer_module, folders)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    return float(out.stdout.strip())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folders", nargs="+", metavar="folder")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--parse-only", action="store_true", help="time only the parse task, skip memory")
    parser.add_argument("--cpu-time", action="store_true", help="time by processor time, not wall time")
    parser.add_argument("--wide-only", action="store_true",
                        help="only pages with a character above U+00FF (str of 2 or 4 bytes per character)")
    parser.add_argument("--most-non-ascii", type=int, metavar="N",
                        help="only the N pages with the largest share of non-ASCII characters")
    args = parser.parse_args()
    if args.cpu_time:
        global clock
        clock = time.process_time
    if (args.wide_only or args.most_non_ascii) and not args.parse_only:
        parser.error("page filters go with --parse-only (the memory run reads whole folders)")

    raw = page_bytes(args.folders)
    if args.wide_only:
        raw = wide_only(raw)
    if args.most_non_ascii:
        raw = most_non_ascii(raw, args.most_non_ascii)
    pages = fresh_pages(raw)
    size = sum(len(b) for b in raw)
    peers = [importlib.import_module(name) for name in PEERS]
    print(f"{len(pages)} pages, {size / 1e6:.1f} MB, {args.rounds} rounds, one thread, "
          f"{'processor' if args.cpu_time else 'wall'} time, "
          f"{os.cpu_count()} processors, {platform.processor() or platform.machine()}, Python {platform.python_version()}")

    answers, peer_tasks = {}, {}
    for peer in peers:
        answers[peer.NAME], peer_tasks[peer.NAME] = answers_and_tasks(peer, raw, args.parse_only)
    seconds = run_interleaved(peer_tasks, args.rounds)
    results = {peer.NAME: (seconds[peer.NAME], answers[peer.NAME]) for peer in peers}
    print("\nanswers (trees differ by design, so counts may differ):")
    for key in results["sorvane"][1]:
        print(f"  {key:<24}" + "".join(f"{results[p.NAME][1][key]:>12}" for p in peers))

    others = [p.NAME for p in peers[1:]]
    header = f"\n{'task':<26}" + "".join(f"{p.NAME:>14}" for p in peers) + "".join(f"{'vs ' + o:>16}" for o in others)
    print(header)
    print("-" * (len(header) - 1))
    for task in results["sorvane"][0]:
        times = {p.NAME: results[p.NAME][0][task] for p in peers}
        if task.startswith("parse"):
            cells = "".join(f"{len(pages) / times[p.NAME]:>9.0f} p/s " for p in peers)
        else:
            cells = "".join(f"{times[p.NAME] * 1e3:>11.2f} ms" for p in peers)
        ratios = "".join(f"{times[o] / times['sorvane']:>15.2f}x" for o in others)
        print(f"{task:<26}{cells}{ratios}")
    if not args.parse_only:
        memory = {p.NAME: memory_ratio(p.__name__, args.folders) for p in peers}
        cells = "".join(f"{memory[p.NAME]:>11.2f} x " for p in peers)
        ratios = "".join(f"{memory[o] / memory['sorvane']:>15.2f}x" for o in others)
        print(f"{'memory / input size':<26}{cells}{ratios}")
    mb = size / 1e6
    print(f"\nparse MB/s: " + ", ".join(f"{p.NAME} {mb / results[p.NAME][0]['parse']:.0f}" for p in peers))


if __name__ == "__main__":
    main()
