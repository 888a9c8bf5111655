"""Structural pseudo-classes and sibling combinators on long flat lists.

    python bench/wide_siblings.py [--sizes 10000 100000] [--timeout 60]

Builds one div holding n <p>x</p> children (and, for the nested :has shape,
chains of 1000 nested divs with a p at the bottom, side by side, n divs in
all: sorvane refuses nesting deeper than 8192) and times each selector
with sorvane, lxml (cssselect) and selectolax (lexbor). Only the query is
timed, on a document parsed beforehand; each cell is the best of three runs
in a fresh process, or of those that end within --timeout seconds. "n/a" marks a shape
the peer does not support (its selector engine refuses it or the page);
a count other than sorvane's is shown beside the time.
"""
import argparse
import multiprocessing
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

PEERS = ["peers.sorvane_peer", "peers.lxml_peer", "peers.selectolax_peer"]

WIDE = "wide"
CHAIN = "chain"
CHAIN_DEPTH = 1000
SHAPES = [
    ("p:nth-child(2n+1)", WIDE),
    ("p:nth-last-child(2n+1)", WIDE),
    ("p:nth-of-type(2n+1)", WIDE),
    ("p:nth-last-of-type(2n+1)", WIDE),
    (":nth-child(2) ~ p", WIDE),
    (":first-child ~ p", WIDE),
    (":has(~ :nth-child(2))", WIDE),
    (":has(:not(:has(p)))", CHAIN),
]


def page(kind, n):
    if kind == WIDE:
        return "<html><body><div>" + "<p>x</p>" * n + "</div></body></html>"
    chain = "<div>" * CHAIN_DEPTH + "<p>x</p>" + "</div>" * CHAIN_DEPTH
    return "<html><body>" + chain * max(1, n // CHAIN_DEPTH) + "</body></html>"


RUNS = 3


def measure(peer_module, kind, n, css, out):
    """In a child process: parse once, then up to three timed counts, each
    sent as soon as it is done."""
    import importlib

    try:
        peer = importlib.import_module(peer_module)
        doc = peer.parse(page(kind, n))
        for _ in range(RUNS):
            start = time.perf_counter()
            count = peer.count(doc, css)
            out.send(("ok", time.perf_counter() - start, count))
    except Exception as e:  # an unsupported selector or page
        out.send(("n/a", None, f"{type(e).__name__}: {e}"[:80]))


def cell(peer_module, kind, n, css, timeout):
    """The best run that ended within `timeout` seconds of the start."""
    here, there = multiprocessing.Pipe(duplex=False)
    proc = multiprocessing.Process(target=measure, args=(peer_module, kind, n, css, there))
    proc.start()
    deadline = time.monotonic() + timeout
    best = ("timeout", None, None)
    for _ in range(RUNS):
        if not here.poll(max(0.0, deadline - time.monotonic())):
            break
        result = here.recv()
        if result[0] != "ok":
            best = result
            break
        if best[0] != "ok" or result[1] < best[1]:
            best = result
    proc.terminate()
    proc.join()
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[10000, 100000])
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--only", help="run only the shapes whose selector contains this text")
    parser.add_argument("--peers", nargs="+", help="run only these peers (sorvane, lxml, selectolax)")
    args = parser.parse_args()
    peers = [p for p in PEERS if not args.peers or p.split(".")[1].replace("_peer", "") in args.peers]
    names = [p.split(".")[1].replace("_peer", "") for p in peers]
    labels = [css + (" (chains)" if kind == CHAIN else "") for css, kind in SHAPES]
    width = max(len(label) for label in labels)
    print(f"{'selector':<{width}} {'n':>7}  " + "  ".join(f"{name:>18}" for name in names))
    notes = []
    for n in args.sizes:
        for (css, kind), label in zip(SHAPES, labels):
            if args.only and args.only not in css:
                continue
            row = []
            reference = None
            for peer_module in peers:
                status, seconds, count = cell(peer_module, kind, n, css, args.timeout)
                if status == "ok":
                    text = f"{seconds:.4f} s"
                    if reference is None:
                        reference = count
                    elif count != reference:
                        text += f" ({count})"
                elif status == "timeout":
                    text = f"> {args.timeout:.0f} s"
                else:
                    text = "n/a"
                    notes.append(f"{peer_module}: {css} at {n}: {count}")
                row.append(f"{text:>18}")
            print(f"{label:<{width}} {n:>7}  " + "  ".join(row), flush=True)
    for note in notes:
        print("n/a:", note)


if __name__ == "__main__":
    main()
