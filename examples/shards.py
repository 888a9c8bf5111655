"""Past one process and one machine: a crawl kept as several archives ("shards").

    python examples/shards.py [FOLDER] [--shards N] [--workers W] [--repeat R]
                              [--ingest append|build] [--out DIR] [--check] [--in-process]

Ingest runs on the calling thread, so one process parses one page at a time.
This example spreads the pages of FOLDER (default: examples/pages), each R
times under distinct keys, over N shard archives by a hash of the key and
ingests the shards side by side, one process per shard
(concurrent.futures.ProcessPoolExecutor); each process streams its pages into
its shard with append(), or collects them in an ArchiveBuilder (--ingest
build, which holds the shard in memory until it is written).

Then it answers a question over all shards on a Dask cluster (a LocalCluster
of W worker processes here; the same code runs on any Dask cluster whose
workers see the shard files): every link of every page with its page name,
one task per shard running scan_table, the tables concatenated with pyarrow.
The metadata of every shard comes back as one polars frame. With --check it
also stores all pages in one archive and shows that it gives the same answer.

Needs dask[distributed], pyarrow and polars besides sorvane.
"""
import argparse
import concurrent.futures
import multiprocessing
import os
import pathlib
import sys
import tempfile
import time
import zlib
from collections.abc import Callable, Iterator, Sequence

import polars
import pyarrow as pa
from dask.distributed import Client, LocalCluster, wait

import sorvane

META_SCHEMA: dict[str, type] = {"page": str, "bytes": int}
QUESTION = "a[href]"
# A Dask call that takes longer than this is a stuck cluster, not a slow one.
TIMEOUT_SECONDS = 600

Page = tuple[str, str]  # (key, path of the HTML file)


def pages(folder: pathlib.Path, repeat: int = 1) -> list[Page]:
    """Every page of the folder, `repeat` times under distinct keys."""
    paths = sorted(folder.glob("*.html"))
    if repeat == 1:
        return [(p.stem, str(p)) for p in paths]
    return [(f"{p.stem}/copy{r:03d}", str(p)) for r in range(repeat) for p in paths]


def shard_of(key: str, shards: int) -> int:
    """The shard that holds a key: the same in every process and every run."""
    return zlib.crc32(key.encode()) % shards


def split(all_pages: Sequence[Page], shards: int) -> list[list[Page]]:
    parts: list[list[Page]] = [[] for _ in range(shards)]
    for page in all_pages:
        parts[shard_of(page[0], shards)].append(page)
    return parts


def documents(shard_pages: Sequence[Page]) -> Iterator[tuple[str, str, dict[str, object]]]:
    """(key, html, metadata row) per page; each file is read once."""
    read: dict[str, str] = {}
    for key, path in shard_pages:
        if path not in read:
            read[path] = pathlib.Path(path).read_text(encoding="utf-8", errors="replace")
        html = read[path]
        yield key, html, {"page": pathlib.Path(path).stem, "bytes": len(html)}


def ingest_shard(target: str, shard_pages: Sequence[Page], how: str = "append") -> int:
    """Store the pages in one new archive; runs in a process of its own."""
    if how == "build":
        with sorvane.ArchiveBuilder(target, on_error="skip", meta_schema=META_SCHEMA) as builder:
            for key, html, meta in documents(shard_pages):
                builder.add(key, html, meta=meta)
    else:
        with sorvane.ArchiveBuilder(target, meta_schema=META_SCHEMA):
            pass  # an empty archive, then one append that streams every page into it
        with sorvane.append(target, on_error="skip") as builder:
            for key, html, meta in documents(shard_pages):
                builder.add(key, html, meta=meta)
    return len(shard_pages) - len(builder.skipped)


def ingest(all_pages: Sequence[Page], out: pathlib.Path, shards: int, how: str = "append",
           start: str | None = None) -> list[str]:
    """One shard archive per process, all at once; returns the shard paths.
    `start` picks how the processes start ("spawn", "fork", "forkserver");
    by default, as the platform does."""
    targets = [str(out / f"shard-{i:03d}.sorvane") for i in range(shards)]
    context = multiprocessing.get_context(start)
    with concurrent.futures.ProcessPoolExecutor(max_workers=shards, mp_context=context) as pool:
        list(pool.map(ingest_shard, targets, split(all_pages, shards), [how] * shards))
    return targets


def links(path: str) -> pa.Table:
    """The question for one shard: every link with the name of its page."""
    return pa.table(sorvane.open(path).scan_table(QUESTION, attrs=["href"], meta=["page"]))


def meta_rows(path: str) -> pa.Table:
    return pa.table(sorvane.open(path).meta_table())


def each_shard(client: Client, task: Callable[[str], pa.Table], shard_paths: Sequence[str]) -> list[pa.Table]:
    """Run the task once per shard on the cluster and gather the tables in shard order."""
    futures = client.map(task, shard_paths, pure=False)
    wait(futures, timeout=TIMEOUT_SECONDS)
    return client.gather(futures)


def ask(client: Client, shard_paths: Sequence[str]) -> pa.Table:
    return pa.concat_tables(each_shard(client, links, shard_paths))


def meta_frame(client: Client, shard_paths: Sequence[str]) -> polars.DataFrame:
    return polars.DataFrame(pa.concat_tables(each_shard(client, meta_rows, shard_paths)))


def cluster(workers: int, processes: bool = True) -> LocalCluster:
    """A local Dask cluster: one single-threaded worker per shard question at a
    time, since each scan_table already runs on every processor it may use."""
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=processes,
                        dashboard_address=None, death_timeout=TIMEOUT_SECONDS)


def in_key_order(table: pa.Table) -> pa.Table:
    """Shards hold the keys in another order than one archive; the sort is
    stable, so each page's links keep their document order."""
    return table.sort_by("key")


def one_archive(all_pages: Sequence[Page], target: str, how: str = "append") -> pa.Table:
    ingest_shard(target, all_pages, how)
    return links(target)


def summary(table: pa.Table) -> str:
    frame = polars.DataFrame(table)
    top = frame.group_by("href").len().sort(["len", "href"], descending=[True, False]).head(5)
    lines = [f"{frame.height:,} links in {frame['key'].n_unique():,} pages; most linked:"]
    lines += [f"    {count:6,}  {href}" for href, count in top.iter_rows()]
    return "\n".join(lines)


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", nargs="?", type=pathlib.Path, default=pathlib.Path(__file__).parent / "pages")
    parser.add_argument("--shards", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--ingest", choices=["append", "build"], default="append")
    parser.add_argument("--out", type=pathlib.Path, help="folder for the shards (default: a temporary one)")
    parser.add_argument("--check", action="store_true", help="compare with one archive of all pages")
    parser.add_argument("--in-process", action="store_true", help="Dask workers as threads of this process")
    args = parser.parse_args(argv)
    with tempfile.TemporaryDirectory() as scratch:
        out = args.out or pathlib.Path(scratch)
        out.mkdir(parents=True, exist_ok=True)
        all_pages = pages(args.folder, args.repeat)

        start = time.perf_counter()
        shard_paths = ingest(all_pages, out, args.shards, args.ingest)
        seconds = time.perf_counter() - start
        print(f"ingest: {len(all_pages)} pages into {args.shards} shards, one process each: "
              f"{seconds:.2f} s, {len(all_pages) / seconds:,.0f} pages/s; "
              f"pages per shard: {[len(sorvane.open(p)) for p in shard_paths]}")

        with cluster(args.workers, not args.in_process) as local, Client(local, timeout=TIMEOUT_SECONDS) as client:
            start = time.perf_counter()
            answer = ask(client, shard_paths)
            seconds = time.perf_counter() - start
            print(f"question over {args.shards} shards on {args.workers} Dask workers: {seconds:.2f} s")
            print(summary(answer))
            meta = meta_frame(client, shard_paths)
            print(f"metadata of every shard: a polars frame of {meta.height} rows, columns {meta.columns}")
            print(meta.group_by("page").agg(polars.len(), polars.col("bytes").first()).sort("page").head(5))

        if args.check:
            start = time.perf_counter()
            whole = one_archive(all_pages, str(out / "all.sorvane"), args.ingest)
            seconds = time.perf_counter() - start
            same = in_key_order(answer).equals(in_key_order(whole))
            print(f"one archive of all pages: stored and asked in {seconds:.2f} s; same answer: {same}")
            if not same:
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
