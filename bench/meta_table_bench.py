"""Archive.meta_table into polars, beside building the same DataFrame from Python lists.

    python bench/meta_table_bench.py [--documents N] [--rounds R]

An archive of N small documents (100,000 by default), each with four metadata
fields of the four types (str, int, float, bool), some of them null, is built
once in a temporary folder. The same DataFrame is then made from meta_table(),
read by polars.DataFrame and by polars.from_arrow (whose struct Series is
unnested into the frame), and from Python lists: doc.meta of every document
read into one list per column, handed to polars.DataFrame (the whole path, and
the lists-to-frame step alone). All frames are compared before timing; each
number is the median of R rounds, each round running every way once, in
milliseconds. meta_table runs on the calling thread; polars uses its own
thread pool as in any program. Needs polars and pyarrow.
"""
import argparse
import gc
import os
import platform
import statistics
import tempfile
import time

import polars as pl

import sorvane

META_SCHEMA = {"name": str, "size": int, "ratio": float, "fresh": bool}
POLARS_SCHEMA = {"key": pl.String, "name": pl.String, "size": pl.Int64, "ratio": pl.Float64, "fresh": pl.Boolean}


def meta_row(i):
    # Every field is null now and then, and every 11th document has no row at all.
    if i % 11 == 10:
        return None
    return {
        "name": f"site-{i % 977}" if i % 7 else None,
        "size": i * 37 if i % 5 else None,
        "ratio": i / 13 if i % 3 else None,
        "fresh": (i % 2 == 0) if i % 17 else None,
    }


def build_archive(path, documents):
    builder = sorvane.ArchiveBuilder(path, meta_schema=META_SCHEMA)
    for i in range(documents):
        builder.add(f"doc{i:07d}", f"<title>page {i}</title><p>body {i}</p>", meta=meta_row(i))
    builder.write()


def median_ms_interleaved(ways, rounds):
    """(label, median milliseconds) per way; every round runs each way once, so
    a burst of other work on the machine falls on all of them alike."""
    times = {label: [] for label, _ in ways}
    for _ in range(rounds):
        for label, fn in ways:
            gc.collect()
            start = time.perf_counter()
            fn()
            times[label].append(time.perf_counter() - start)
    return [(label, statistics.median(times[label]) * 1e3) for label, _ in ways]


def from_arrow(result):
    # polars cannot tell a stream of record batches from a stream of struct
    # arrays, so from_arrow gives a struct Series; unnest makes it the frame.
    frame = pl.from_arrow(result)
    return frame.struct.unnest() if isinstance(frame, pl.Series) else frame


def columns_from_meta(archive):
    """One Python list per column, from doc.meta of every document."""
    columns = {name: [] for name in POLARS_SCHEMA}
    fields = list(META_SCHEMA)
    for doc in archive:
        columns["key"].append(doc.key)
        meta = doc.meta or {}
        for name in fields:
            columns[name].append(meta.get(name))
    return columns


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--documents", type=int, default=100_000)
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="meta_table_bench_") as tmp:
        path = os.path.join(tmp, "meta.sorvane")
        start = time.perf_counter()
        build_archive(path, args.documents)
        build_seconds = time.perf_counter() - start
        archive = sorvane.open(path)

        # Every way must give the same frame before anything is timed.
        expected = pl.DataFrame(columns_from_meta(archive), schema=POLARS_SCHEMA)
        for way, frame in (("polars.DataFrame", pl.DataFrame(archive.meta_table())),
                           ("polars.from_arrow", from_arrow(archive.meta_table()))):
            if frame.schema != expected.schema or not frame.equals(expected):
                raise SystemExit(f"{way}(meta_table()) differs from the frame built from doc.meta")
        columns = columns_from_meta(archive)

        ways = [
            ("meta_table() alone", archive.meta_table),
            ("polars.DataFrame(meta_table())", lambda: pl.DataFrame(archive.meta_table())),
            ("polars.from_arrow(meta_table())", lambda: from_arrow(archive.meta_table())),
            ("doc.meta of each doc -> lists -> DataFrame",
             lambda: pl.DataFrame(columns_from_meta(archive), schema=POLARS_SCHEMA)),
            ("  of which doc.meta -> lists", lambda: columns_from_meta(archive)),
            ("  of which lists -> DataFrame", lambda: pl.DataFrame(columns, schema=POLARS_SCHEMA)),
        ]
        timings = median_ms_interleaved(ways, args.rounds)

        print(f"{args.documents} documents, {expected.width} columns ({', '.join(f'{n} {t}' for n, t in expected.schema.items())}), "
              f"{sum(expected.null_count().row(0))} nulls; archive {os.path.getsize(path) / 1e6:.1f} MB built in "
              f"{build_seconds:.1f} s; {args.rounds} rounds; polars {pl.__version__}, Python {platform.python_version()}, "
              f"load average {os.getloadavg()[0]:.1f}")
        base = timings[1][1]
        print(f"\n{'way':<44}{'ms':>10}{'time / DataFrame(meta_table())':>33}")
        for label, ms in timings:
            print(f"{label:<44}{ms:>10.1f}{ms / base:>32.2f}x")


if __name__ == "__main__":
    main()
