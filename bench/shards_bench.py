"""Times examples/shards.py: sharded ingest on 1, 2, 4 and all processes, the
question over all shards on 1 Dask worker and on all, and one archive.

    python bench/shards_bench.py FOLDER [--docs N] [--rounds R] [--scratch DIR] [--ingest append|build]

Takes the pages of FOLDER repeated under distinct keys up to N documents
(default 10,000, as bench/warc_compare.py does). Ingest with P processes
writes P shards, one per process, by streaming append() (or with an
ArchiveBuilder per shard, --ingest build); the single-process run is the
one archive of all pages. The question (every a[href] with its
page, one scan_table per shard, concatenated with pyarrow) runs on the shards
of the run with all processes: on a Dask LocalCluster of 1 worker process and
of one worker per processor, each worker's sweep using every processor it may
(as a worker on a machine of its own would), and again with each of the
workers pinned to its own processors (like that many one-processor machines);
then on the one archive, in this process. Best of R rounds after a warm-up;
the answers are compared first.
"""
import argparse
import math
import os
import pathlib
import platform
import resource
import shutil
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
EXAMPLES = HERE.parent / "examples"
sys.path.insert(0, str(EXAMPLES))
# Dask's worker processes import the example by name too.
os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [str(EXAMPLES), os.environ.get("PYTHONPATH")]))

import shards  # noqa: E402
from dask.distributed import Client  # noqa: E402


def pinned_links(path, cores):
    """The shard question on the given processors only: a sweep sizes itself
    by the calling thread's processor set, which its threads inherit."""
    os.sched_setaffinity(0, cores)
    return shards.links(path)


def children_cpu_seconds():
    """User and system time of the ended child processes (the pool's, once it is shut down)."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def best(rounds, run):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def on_cluster(workers, shard_paths, rounds, pinned):
    with shards.cluster(workers) as local, Client(local, timeout=shards.TIMEOUT_SECONDS) as client:
        if pinned:
            cpus = sorted(os.sched_getaffinity(0))
            share = max(1, len(cpus) // len(shard_paths))
            cores = [cpus[i * share % len(cpus):][:share] for i in range(len(shard_paths))]

            def ask():
                futures = client.map(pinned_links, shard_paths, cores, pure=False)
                shards.wait(futures, timeout=shards.TIMEOUT_SECONDS)
                return shards.pa.concat_tables(client.gather(futures))
        else:
            def ask():
                return shards.ask(client, shard_paths)
        answer = ask()  # warm-up: workers import sorvane, pages come into the cache
        return answer, best(rounds, ask)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", type=pathlib.Path)
    parser.add_argument("--docs", type=int, default=10_000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--ingest", choices=["append", "build"], default="append")
    parser.add_argument("--scratch", help="folder for the archives (default: the system's temporary folder); "
                        "/dev/shm takes the disk out of the ingest times")
    args = parser.parse_args()
    count = len(shards.pages(args.folder))
    all_pages = shards.pages(args.folder, math.ceil(args.docs / count))
    html_mb = sum(os.path.getsize(path) for _, path in all_pages) / 1e6
    cpus = len(os.sched_getaffinity(0))
    print(f"{len(all_pages)} documents ({count} pages repeated, {html_mb:.0f} MB of HTML), {cpus} processors, "
          f"{platform.machine()}, Python {platform.python_version()}, load average {os.getloadavg()[0]:.1f} at start")
    with tempfile.TemporaryDirectory(dir=args.scratch) as scratch:
        # Processor time of the shard processes as well: it stays the same
        # when they share the processors with other work, wall time does not.
        way = "append()" if args.ingest == "append" else "ArchiveBuilder"
        print(f"\n{'ingest: ' + way + ', one shard per process':66}seconds     pages/s   cpu seconds")
        runs = {}
        for processes in sorted({1, 2, 4, cpus}):
            out = pathlib.Path(scratch) / f"p{processes}"
            out.mkdir()
            cpu_before = children_cpu_seconds()
            start = time.perf_counter()
            runs[processes] = shards.ingest(all_pages, out, processes, args.ingest)
            seconds = time.perf_counter() - start
            cpu = children_cpu_seconds() - cpu_before
            label = f"{processes} process{'es' if processes > 1 else ''}"
            print(f"  {label:64}{seconds:8.2f}  {len(all_pages) / seconds:10,.0f}  {cpu:12.1f}")
        for processes in list(runs):
            if processes not in (1, cpus):
                shutil.rmtree(pathlib.Path(scratch) / f"p{processes}")
        shard_paths, whole = runs[cpus], runs[1][0]

        print(f"\n{'question: every ' + shards.QUESTION + ' with its page':66}seconds     pages/s")
        expected = shards.in_key_order(shards.links(whole))
        rows = []
        for workers, pinned in ((1, False), (cpus, False), (cpus, True)):
            answer, seconds = on_cluster(workers, shard_paths, args.rounds, pinned)
            assert shards.in_key_order(answer).equals(expected), "a sharded answer differs from one archive's"
            how = "each pinned to its own processors" if pinned else "each sweep on all processors"
            rows.append((f"{cpus} shards, {workers} Dask worker{'s' if workers > 1 else ''}, {how}", seconds))
        rows.append(("one archive, scan_table in this process", best(args.rounds, lambda: shards.links(whole))))
        for label, seconds in rows:
            print(f"  {label:64}{seconds:8.2f}  {len(all_pages) / seconds:10,.0f}")
        print(f"  answer: {expected.num_rows:,} rows, the same from the shards and from one archive")
    print(f"load average {os.getloadavg()[0]:.1f} at end")


if __name__ == "__main__":
    main()
