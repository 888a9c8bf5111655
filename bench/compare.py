"""Side-by-side benchmark of sorvane and its peers on a folder of pages.

    python bench/compare.py FOLDER [FOLDER...] [--rounds N]

Peers (bench/requirements.txt): selectolax (lexbor parser) and lxml with
cssselect. Every task runs over every page of the folders (and their
subfolders), read as str; each number is the median of the rounds. The
parse tasks get a new str for every parse, decoded from the page's bytes
before the clock starts, as a program parses each page it reads once (a str
handed to C code once may carry a cached UTF-8 form the next time). The
last column group gives sorvane's ratio to each peer (above 1: sorvane is
faster, or for memory, leaner).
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


def page_bytes(folders):
    """The UTF-8 bytes of every .html page under the folders, in path order."""
    out = []
    for folder in folders:
        for root, dirs, names in os.walk(folder, followlinks=True):
            dirs.sort()
            for name in sorted(names):
                if name.endswith(".html"):
                    with open(os.path.join(root, name), "rb") as f:
                        out.append(f.read().decode("utf-8", errors="replace").encode("utf-8"))
    return out


def fresh_pages(raw):
    """New str objects for the pages, never handed to C code before."""
    return [b.decode("utf-8") for b in raw]


def load_pages(folders):
    return fresh_pages(page_bytes(folders))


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


def median_seconds(fn, rounds, setup=None):
    """Median of the rounds; `setup`, untimed, makes what `fn` takes each round."""
    times = []
    for _ in range(rounds):
        given = setup() if setup else None
        gc.collect()
        start = clock()
        fn(given) if setup else fn()
        times.append(clock() - start)
        del given
    return statistics.median(times)


def run_tasks(peer, raw, rounds, parse_only=False):
    """Seconds per task for one peer, and the answers it gave (checked before timing)."""
    docs = [peer.parse(p) for p in fresh_pages(raw)]
    answers = {q: sum(peer.count(d, q) for d in docs) for q in QUERIES}
    answers["p texts"] = sum(len(peer.texts(d, "p")) for d in docs)
    fresh = lambda: fresh_pages(raw)
    seconds = {
        "parse": median_seconds(lambda pages: [peer.parse(p) for p in pages], rounds, fresh),
        "parse + count a[href]": median_seconds(
            lambda pages: [peer.count(peer.parse(p), "a[href]") for p in pages], rounds, fresh),
    }
    if parse_only:
        return {"parse": seconds["parse"]}, answers
    for q in QUERIES:
        seconds[f"count {q}"] = median_seconds(lambda: [peer.count(d, q) for d in docs], rounds)
    seconds["text of every p"] = median_seconds(lambda: [peer.texts(d, "p") for d in docs], rounds)
    seconds["document text"] = median_seconds(lambda: [peer.document_text(d) for d in docs], rounds)
    return seconds, answers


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

    results = {}
    for peer in peers:
        results[peer.NAME] = run_tasks(peer, raw, args.rounds, args.parse_only)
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
