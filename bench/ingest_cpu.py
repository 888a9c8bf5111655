"""Ingest of the warc_compare pages, timed by processor time per thread.

    python bench/ingest_cpu.py FOLDER [--repeat N] [--mode builder|append]

On a shared machine the wall clock of an ingest says more about the other
processes than about the ingest. The processor time each thread spent does
not: this runs one ingest in this process and prints the wall time, the
calling thread's processor time and what the other threads of the process
(the store workers) spent, with the MB/s of HTML each implies. On an
idle machine the ingest takes about the larger of the two thread times, the
two overlapping.
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from warc_compare import META_SCHEMA, add_pages, documents, load_pages  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    parser.add_argument("--repeat", type=int)
    parser.add_argument("--mode", choices=["builder", "append"], default="builder")
    parser.add_argument("--out", default="/tmp/ingest_cpu.sorvane")
    args = parser.parse_args()
    import sorvane
    repeat = args.repeat or -(-10_000 // len(load_pages(args.folder)))
    docs = documents(args.folder, repeat)
    html = sum(len(h) for _, h in docs)
    if os.path.exists(args.out):
        os.remove(args.out)
    if args.mode == "append":
        sorvane.ArchiveBuilder(args.out, meta_schema=META_SCHEMA).write()
    wall, own, total = time.perf_counter(), time.thread_time(), sum(os.times()[:2])
    add_pages(sorvane.append(args.out) if args.mode == "append" else
              sorvane.ArchiveBuilder(args.out, meta_schema=META_SCHEMA), docs)
    wall, own = time.perf_counter() - wall, time.thread_time() - own
    others = sum(os.times()[:2]) - total - own
    mb = html / 1e6
    print(f"{args.mode}: {len(docs):,} documents, {mb:,.0f} MB of HTML; wall {wall:.1f} s ({mb / wall:.0f} MB/s); "
          f"calling thread {own:.1f} s of processor ({mb / own:.0f} MB/s); other threads {others:.1f} s"
          f"{f' ({mb / others:.0f} MB/s)' if others > 0.05 else ''}; load {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
