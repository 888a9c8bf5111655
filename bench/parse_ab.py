"""Parse speed of two builds of the module, and of selectolax, taking turns.

    python bench/parse_ab.py OLD.so NEW.so FOLDER [FOLDER...] [--rounds N] [--most-non-ascii N]

On a shared machine two runs of compare.py minutes apart differ by more than
most single changes do; here the builds and the peer alternate within every
round, each parsing every page from a fresh str, and each number is the
median of the rounds in processor time.
"""
import argparse
import gc
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402
from same_documents import load_build  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--most-non-ascii", type=int, metavar="N")
    args = parser.parse_args()
    raw = compare.page_bytes(args.folders)
    if args.most_non_ascii:
        raw = compare.most_non_ascii(raw, args.most_non_ascii)
    from selectolax.lexbor import LexborHTMLParser
    parsers = {
        "old": load_build(args.old).parse,
        "new": load_build(args.new).parse,
        "selectolax": LexborHTMLParser,
    }
    times = {name: [] for name in parsers}
    order = list(parsers.items())
    for round_number in range(args.rounds):
        # Each takes every place in the round in turn: whoever follows another
        # finds the heap that one left, warm or not.
        shift = round_number % len(order)
        for name, parse in order[shift:] + order[:shift]:
            pages = compare.fresh_pages(raw)
            gc.collect()
            start = time.process_time()
            docs = [parse(p) for p in pages]
            del docs
            times[name].append(time.process_time() - start)
    mb = sum(len(b) for b in raw) / 1e6
    print(f"{len(raw)} pages, {mb:.1f} MB, {args.rounds} rounds, processor time")
    # The fastest round is what each got with the least interference; the
    # median, what it got typically.
    for label, pick in (("median", statistics.median), ("fastest", min)):
        s = {name: pick(t) for name, t in times.items()}
        speeds = ", ".join(f"{name} {mb / seconds:.1f}" for name, seconds in s.items())
        print(f"{label:<8} MB/s: {speeds}; new vs old {s['old'] / s['new']:.3f}x; vs selectolax: "
              f"old {s['selectolax'] / s['old']:.2f}x, new {s['selectolax'] / s['new']:.2f}x")
    # The ratios within each round, whose three runs are seconds apart, move
    # less with the machine's speed than the medians taken apart do.
    def round_ratio(a, b):
        return statistics.median(x / y for x, y in zip(times[a], times[b]))
    print(f"per round: new vs old {round_ratio('old', 'new'):.3f}x; vs selectolax: "
          f"old {round_ratio('selectolax', 'old'):.2f}x, new {round_ratio('selectolax', 'new'):.2f}x")


if __name__ == "__main__":
    main()
