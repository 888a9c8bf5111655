"""The crawl workflow of today next to a sorvane archive, in one run.

    python bench/warc_compare.py FOLDER [--repeat N] [--processes P] [--rounds R] [--only ingest]

Today a crawl is kept as a gzipped WARC file (written with fastwarc or warcio)
and every later extraction reads the records back and parses each page again
(selectolax here, in one process or one process per processor). A sorvane
archive parses each page once, at ingest. This script takes the pages of
FOLDER, repeats them N times under distinct keys (by default enough copies for
10,000 documents) and measures both workflows: ingest, size on disk,
extraction of three questions (every a[href] value, the text of every h1/h2,
the count of `div p`) on 1, 2, 4 and P processors, and lookup of 1,000 random
keys (an offset index over the WARC, the CDX way, against Archive.get).

Every timed run is a fresh process that opens the file, answers once and
exits; the two workflows take turns, R rounds each, and the best round is
shown. Memory is the process's peak resident set (VmHWM); for the WARC runs on
several processors, the parent's plus what each worker adds; for sorvane the
part that is the memory-mapped archive (page cache, shared) is shown apart. A
run on P processors pins its process to P cores first (sched_setaffinity);
the WARC workers inherit that set, and sorvane's sweeps size themselves by it.
The answers of both workflows are compared before any timing.

Peers: bench/requirements.txt (fastwarc, warcio, selectolax, matplotlib).
"""
import argparse
import json
import math
import mmap
import os
import platform
import random
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
QUESTIONS = {"attr": "every a[href] value", "text": "text of every h1, h2", "count": "count of div p"}
ALL = "all three questions"
META_SCHEMA = {"status": int, "content_type": str, "length": int}
# Why the answers part, found by reading the pages that differ (see the README).
CAUSES = """\
  why they differ (the pages' markup, not chance):
    - selectolax (lexbor) runs the HTML5 tree-construction repairs: `<p><div>` closes the p and a
      stray `</p>` opens an empty one (more `div p`), and misnested `<a>` is cloned by the adoption
      agency (more a[href]); sorvane builds only a few implied end tags, so neither happens there.
    - lexbor keeps `<template>` content out of the tree; sorvane keeps it (more a[href] in sorvane).
    - lexbor matches svg `xlink:href` as `href` and its attribute map then has no "href" (None).
    - selectolax gives None for an empty value (`href=""`); sorvane gives ''."""


# ---------------------------------------------------------------- pages and processes

def load_pages(folder):
    """(name, UTF-8 bytes) per page; both workflows get the same bytes."""
    pages = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".html"):
            with open(os.path.join(folder, name), "rb") as f:
                raw = f.read()
            pages.append((name[: -len(".html")], raw.decode("utf-8", "replace").encode("utf-8")))
    return pages


def page_key(name, copy):
    return f"https://{name}/copy{copy:03d}"


def documents(folder, repeat):
    """(key, html bytes) for every copy of every page, in archive order."""
    pages = load_pages(folder)
    return [(page_key(name, r), html) for r in range(repeat) for name, html in pages]


def status_mb(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def peak_rss_mb():
    """Peak resident set. VmHWM, not ru_maxrss: ru_maxrss survives exec and
    would report the size of the process that launched this one."""
    return status_mb("VmHWM")


def pin_to(processors):
    """Pin this process (and what it starts later) to its first `processors` cores."""
    cores = sorted(os.sched_getaffinity(0))[:processors]
    os.sched_setaffinity(0, cores)
    return len(cores)


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


# ---------------------------------------------------------------- ingest

HTTP_HEAD = b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: %d\r\n\r\n"


def ingest_fastwarc(a):
    import fastwarc.warc as W
    import fastwarc.stream_io as S
    docs = documents(a["folder"], a["repeat"])

    def write():
        # One gzip member per record, as crawlers write them, so a record can be
        # reached by its offset; level 9 is fastwarc's (and warcio's) default.
        out = S.GzipWriter(a["out"])
        for key, html in docs:
            rec = W.WarcRecord()
            rec.init_headers(W.response)
            rec.headers.set(W.WarcHeader.WARC_TARGET_URI, key)
            rec.headers.set(W.WarcHeader.CONTENT_TYPE, "application/http; msgtype=response")
            rec.set_bytes_content(HTTP_HEAD % len(html) + html)
            rec.write(out)
            out.finish()
        out.close()
    seconds, _ = timed(write)
    return {"seconds": seconds, "docs": len(docs), "html_bytes": sum(len(h) for _, h in docs),
            "rss_mb": peak_rss_mb()}


def ingest_warcio(a):
    from io import BytesIO
    from warcio.statusandheaders import StatusAndHeaders
    from warcio.warcwriter import WARCWriter
    docs = documents(a["folder"], a["repeat"])

    def write():
        with open(a["out"], "wb") as f:
            writer = WARCWriter(f, gzip=True)
            for key, html in docs:
                head = StatusAndHeaders("200 OK", [("Content-Type", "text/html; charset=utf-8"),
                                                   ("Content-Length", str(len(html)))], protocol="HTTP/1.1")
                writer.write_record(writer.create_warc_record(key, "response", payload=BytesIO(html),
                                                              http_headers=head))
    seconds, _ = timed(write)
    return {"seconds": seconds, "rss_mb": peak_rss_mb()}


def add_pages(builder, docs):
    """Adds every page with its metadata row and commits."""
    for key, html in docs:
        builder.add(key, html.decode("utf-8"),
                    meta={"status": 200, "content_type": "text/html", "length": len(html)})
    builder.write()


def ingest_sorvane(a):
    import sorvane
    docs = documents(a["folder"], a["repeat"])

    def write():
        # The decode to str is part of ingest: pages arrive as bytes.
        add_pages(sorvane.ArchiveBuilder(a["out"], meta_schema=META_SCHEMA), docs)
    seconds, _ = timed(write)
    return {"seconds": seconds, "rss_mb": peak_rss_mb()}


def ingest_sorvane_append(a):
    """The streaming way in: documents go straight into the file as they are added."""
    import sorvane
    docs = documents(a["folder"], a["repeat"])

    def write():
        sorvane.ArchiveBuilder(a["out"], meta_schema=META_SCHEMA).write()
        add_pages(sorvane.append(a["out"]), docs)
    seconds, _ = timed(write)
    return {"seconds": seconds, "rss_mb": peak_rss_mb()}


def index_warc(a):
    """The CDX step: key -> (offset, length) of its gzip member, from one scan of the file."""
    import fastwarc.warc as W

    def scan():
        keys, offsets = [], []
        for rec in W.ArchiveIterator(a["warc"], record_types=W.response, parse_http=False):
            keys.append(rec.headers.get("WARC-Target-URI"))
            offsets.append(rec.stream_pos)
        ends = offsets[1:] + [os.path.getsize(a["warc"])]
        return {k: (o, e - o) for k, o, e in zip(keys, offsets, ends)}
    seconds, index = timed(scan)
    with open(a["out"], "w") as f:
        json.dump(index, f)
    return {"seconds": seconds, "rss_mb": peak_rss_mb()}


# ---------------------------------------------------------------- extraction, WARC side

def ask_tree(tree, question):
    if question == "attr":
        return [n.attributes.get("href") for n in tree.css("a[href]")]
    if question == "text":
        return [n.text(deep=True) for n in tree.css("h1, h2")]
    return len(tree.css("div p"))


def warc_answers(path, questions, start=0, count=None):
    """Read `count` response records from byte `start` (all when None), parse each
    page once and answer every question: {question: [(key, values)] or a count}."""
    import fastwarc.warc as W
    import fastwarc.stream_io as S
    from selectolax.lexbor import LexborHTMLParser
    out = {q: 0 if q == "count" else [] for q in questions}
    with open(path, "rb") as f:
        f.seek(start)
        for i, rec in enumerate(W.ArchiveIterator(S.GzipReader(f), record_types=W.response)):
            if count is not None and i >= count:
                break
            tree = LexborHTMLParser(rec.reader.read())
            for q in questions:
                answer = ask_tree(tree, q)
                if q == "count":
                    out[q] += answer
                elif answer:
                    out[q].append((rec.headers.get("WARC-Target-URI"), answer))
    return out


def _warc_worker(conn, path, questions, start, count):
    at_fork = status_mb("VmRSS")  # pages shared with the parent, not this worker's own
    answers = warc_answers(path, questions, start, count)
    conn.send((answers, peak_rss_mb() - at_fork))
    conn.close()


def split_ranges(index, parts):
    """Contiguous record ranges of about equal compressed bytes: (start offset, record count)."""
    entries = sorted(index.values())
    total = sum(length for _, length in entries)
    ranges, first, acc = [], 0, 0
    for i, (_, length) in enumerate(entries):
        acc += length
        if acc >= total * (len(ranges) + 1) / parts and len(ranges) < parts - 1:
            ranges.append((entries[first][0], i + 1 - first))
            first = i + 1
    ranges.append((entries[first][0], len(entries) - first))
    return ranges


def extract_warc(a):
    import multiprocessing
    processors = pin_to(a["processors"])
    questions = list(QUESTIONS) if a["question"] == "all" else [a["question"]]
    ranges = None
    if processors > 1:
        with open(a["index"]) as f:
            ranges = split_ranges(json.load(f), processors)

    def run():
        if ranges is None:
            return warc_answers(a["warc"], questions), 0.0
        # One process per processor, each over its own run of records, the
        # answers sent back to this process.
        ctx = multiprocessing.get_context("fork")
        pipes, procs = [], []
        for start, count in ranges:
            recv, send = ctx.Pipe(duplex=False)
            p = ctx.Process(target=_warc_worker, args=(send, a["warc"], questions, start, count))
            p.start()
            send.close()
            pipes.append(recv)
            procs.append(p)
        parts = [r.recv() for r in pipes]
        for p in procs:
            p.join()
        merged = {q: sum(ans[q] for ans, _ in parts) if q == "count" else [row for ans, _ in parts for row in ans[q]]
                  for q in questions}
        return merged, sum(rss for _, rss in parts)
    seconds, (_, workers_mb) = timed(run)
    return {"seconds": seconds, "processors": processors, "rss_mb": peak_rss_mb() + workers_mb}


# ---------------------------------------------------------------- extraction, sorvane side

def sorvane_answers(archive, question):
    if question == "attr":
        return archive.scan_attr("a[href]", "href")
    if question == "text":
        return archive.scan_text("h1, h2")
    if question == "count":
        return archive.scan_count("div p")
    return {q: sorvane_answers(archive, q) for q in QUESTIONS}


def extract_sorvane(a):
    processors = pin_to(a["processors"])  # before sorvane is imported or used
    import sorvane
    file_before = status_mb("RssFile")
    opened = []

    def run():
        opened.append(sorvane.Archive(a["archive"]))  # kept open, to see its mapped pages after
        return sorvane_answers(opened[0], a["question"])
    seconds, _ = timed(run)
    return {"seconds": seconds, "processors": processors, "rss_mb": peak_rss_mb(),
            "map_mb": status_mb("RssFile") - file_before}


# ---------------------------------------------------------------- lookup

def lookup_warc(a):
    import zlib
    import fastwarc.warc as W
    import fastwarc.stream_io as S
    from selectolax.lexbor import LexborHTMLParser
    with open(a["index"]) as f:
        index = json.load(f)
    keys, variant = a["keys"], a["variant"]
    f = open(a["warc"], "rb")

    def read_fastwarc(key):
        f.seek(index[key][0])
        rec = next(W.ArchiveIterator(S.GzipReader(f), record_types=W.response))
        return rec.reader.read()

    def read_zlib(key):
        # The least a reader can do: one inflate of the member, skip the two header blocks.
        offset, length = index[key]
        f.seek(offset)
        return zlib.decompress(f.read(length), 31).split(b"\r\n\r\n", 2)[2]

    def run():
        if variant == "fastwarc":
            return [len(read_fastwarc(k)) for k in keys]
        if variant == "zlib":
            return [len(read_zlib(k)) for k in keys]
        return [len(LexborHTMLParser(read_fastwarc(k)).css("a[href]")) for k in keys]
    times = [timed(run) for _ in range(a["rounds"])]
    f.close()
    return {"seconds": min(t for t, _ in times), "rss_mb": peak_rss_mb(), "check": sum(times[0][1])}


def lookup_sorvane(a):
    import sorvane
    archive = sorvane.Archive(a["archive"])
    keys = a["keys"]

    def run():
        if a["variant"] == "get":
            return [archive.get(k) is not None for k in keys]
        return [archive.get(k).select_count("a[href]") for k in keys]
    times = [timed(run) for _ in range(a["rounds"])]
    return {"seconds": min(t for t, _ in times), "rss_mb": peak_rss_mb(), "check": sum(times[0][1])}


TASKS = {f.__name__: f for f in (ingest_fastwarc, ingest_warcio, ingest_sorvane, ingest_sorvane_append, index_warc,
                                 extract_warc, extract_sorvane, lookup_warc, lookup_sorvane)}


def child(task, **args):
    """Run one measurement in a fresh interpreter and return its JSON result."""
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", json.dumps({"task": task, **args})],
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"child {task} failed:\n{out.stderr}")
    return json.loads(out.stdout.strip().splitlines()[-1])


def best_of_turns(rounds, runs):
    """Run each (name, task, args) in turn, `rounds` times over; keep each one's
    fastest round and its largest memory."""
    best = {}
    for _ in range(rounds):
        for name, task, args in runs:
            r = child(task, **args)
            if name not in best:
                best[name] = r
            else:
                for k, v in r.items():
                    if k == "seconds":
                        best[name][k] = min(best[name][k], v)
                    elif k.endswith("_mb"):
                        best[name][k] = max(best[name][k], v)
    return best


# ---------------------------------------------------------------- archive size split

# The 14 arrays of a stored document, in record order: (element bytes, kind).
RECORD_ARRAYS = [(1, "node records"), (4, "attribute values"), (1, "attribute values"), (2, "attribute values"),
                 (4, "attribute entries and runs"), (2, "attribute entries and runs"),
                 (2, "attribute entries and runs"), (4, "ids, class and other names"),
                 (1, "ids, class and other names"), (2, "ids, class and other names"),
                 (2, "class runs, tags, side map"), (2, "class runs, tags, side map"),
                 (8, "class runs, tags, side map"), (1, "text kept in the record (none)")]


def archive_split(path):
    """Bytes of the archive by kind, read from its trailer and tables."""
    with open(path, "rb") as f:
        data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    if data[-8:] != b"SRVNFOOT":
        sys.exit(f"{path}: no archive trailer")
    doc_off, doc_len, bun_off, bun_len, _, sort_len, _, dict_len, _, meta_len = struct.unpack_from(
        "<10Q", data, len(data) - 104)

    def vector(section_end, root_size):
        """(first element, count) of the relative vector at the start of a section's root."""
        pos = section_end - root_size
        distance, count = struct.unpack_from("<qQ", data, pos)
        return pos + distance, count

    # Each document record ends in a 264-byte root whose document part holds 14
    # relative vectors (after the key, counts, hash, wide flag): sum them by kind.
    record_parts = dict.fromkeys((kind for _, kind in RECORD_ARRAYS), 0)
    first, count = vector(doc_off + doc_len, 16)
    records = 0
    for i in range(count):
        rec_off, rec_len = struct.unpack_from("<QQ", data, first + 48 * i + 32)
        records += rec_len
        fields = rec_off + rec_len - 264 + 32 + 8
        for j, (element_bytes, kind) in enumerate(RECORD_ARRAYS):
            record_parts[kind] += struct.unpack_from("<Q", data, fields + 16 * j + 8)[0] * element_bytes
    text = frame_tables = 0
    first, count = vector(bun_off + bun_len, 16)
    for i in range(count):
        block_off, block_len = struct.unpack_from("<QQ", data, first + 24 * i + 8)
        _, text_len = vector(block_off + block_len, 64)
        text += text_len
        frame_tables += block_len - text_len
    tables = doc_len + bun_len + sort_len + dict_len + meta_len
    parts = {"document records": records}
    parts.update({f"  {part}": size for part, size in record_parts.items()})
    parts["  keys, record roots, alignment"] = records - sum(record_parts.values())
    parts.update({"compressed text (zstd frames)": text, "frame offset tables": frame_tables,
                  "doc/bundle tables, sort index, metadata": tables,
                  "header, trailer, padding": len(data) - records - text - frame_tables - tables})
    total = len(data)
    data.close()
    return total, parts


# ---------------------------------------------------------------- answers

def compare_answers(warc_path, archive_path):
    """Both workflows' answers, compared page by page: {question: summary}."""
    import sorvane
    archive = sorvane.Archive(archive_path)
    theirs_all = warc_answers(warc_path, list(QUESTIONS))
    report = {}
    for q in ("attr", "text"):
        ours, theirs = dict(sorvane_answers(archive, q)), dict(theirs_all[q])
        keys = sorted(set(ours) | set(theirs))
        differ = [k for k in keys if ours.get(k, []) != theirs.get(k, [])]
        examples = {}
        for k in differ:
            examples.setdefault(k.rsplit("/", 1)[0], diff_example(ours.get(k, []), theirs.get(k, [])))
        report[q] = {"sorvane": sum(map(len, ours.values())), "warc": sum(map(len, theirs.values())),
                     "docs": len(keys), "differ": len(differ), "examples": examples}
    # Counts are sums, so compare them page by page on the first copy of each page.
    from selectolax.lexbor import LexborHTMLParser
    firsts = [k for k in archive.keys() if k.endswith("/copy000")]
    index = load_index(warc_path + ".cdx.json")
    examples = {}
    with open(warc_path, "rb") as f:
        for k in firsts:
            ours = archive[k].select_count("div p")
            theirs = len(LexborHTMLParser(read_record(f, index[k])).css("div p"))
            if ours != theirs:
                examples[k.rsplit("/", 1)[0]] = f"{ours} vs {theirs}"
    report["count"] = {"sorvane": archive.scan_count("div p"), "warc": theirs_all["count"],
                       "docs": len(firsts), "differ": len(examples), "examples": examples}
    return report


def load_index(path):
    with open(path) as f:
        return json.load(f)


def read_record(f, entry):
    import zlib
    f.seek(entry[0])
    return zlib.decompress(f.read(entry[1]), 31).split(b"\r\n\r\n", 2)[2]


def diff_example(ours, theirs):
    if len(ours) != len(theirs):
        return f"{len(ours)} vs {len(theirs)} values"
    for x, y in zip(ours, theirs):
        if x != y:
            return f"{x!r:.40} vs {y!r:.40}"
    return "equal"


# ---------------------------------------------------------------- report

def mb(n):
    return n / 1e6


def print_answers(report):
    print("\nanswers, compared before any timing (sorvane vs WARC + selectolax)")
    print(f"  {'question':<24}{'sorvane':>10}{'selectolax':>12}  differing")
    for q, desc in QUESTIONS.items():
        r = report[q]
        unit = "distinct pages (first copies)" if q == "count" else "documents"
        print(f"  {desc:<24}{r['sorvane']:>10,}{r['warc']:>12,}  {r['differ']:,} of {r['docs']:,} {unit}"
              + (f", {len(r['examples'])} distinct pages" if q != "count" and r["differ"] else ""))
        for page, why in list(r["examples"].items())[:6]:
            print(f"      {page.removeprefix('https://')}: {why}")
    print(CAUSES)


def save_chart(rows, path, docs, load):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(9, 5.2))
    colours = {"attr": "tab:blue", "text": "tab:orange", "count": "tab:green"}
    for q, desc in QUESTIONS.items():
        for side, style, label in (("sorvane", "-o", "sorvane sweep"), ("warc", "--s", "fastwarc + selectolax")):
            pts = sorted((r["processors"], docs / r[side]["seconds"]) for r in rows if r["question"] == q)
            ax.plot([p for p, _ in pts], [v for _, v in pts], style, color=colours[q], label=f"{label}: {desc}")
    procs = sorted({r["processors"] for r in rows})
    ax.set_xscale("log", base=2)
    ax.set_yscale("log")
    ax.set_xticks(procs)
    ax.set_xticklabels([str(p) for p in procs])
    ax.set_xlabel("processors")
    ax.set_ylabel("pages per second (log scale)")
    ax.set_title(f"Extraction over {docs:,} stored pages: sorvane archive vs gzipped WARC\n"
                 f"(fresh process per answer, best of the rounds; shared machine, load {load:.0f})", fontsize=10)
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=7, loc="center left", bbox_to_anchor=(1.0, 0.5))
    fig.tight_layout()
    fig.savefig(path, dpi=120)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", nargs="?")
    parser.add_argument("--repeat", type=int, help="copies of each page (default: enough for 10,000 documents)")
    parser.add_argument("--processes", type=int, default=len(os.sched_getaffinity(0)),
                        help="the largest processor count measured (default: all in this process's affinity)")
    parser.add_argument("--rounds", type=int, default=3, help="turns per extraction; best is shown")
    parser.add_argument("--lookups", type=int, default=1000)
    parser.add_argument("--workdir", help="where the WARC files and the archive go (default: a temporary folder)")
    parser.add_argument("--chart", default=os.path.join(HERE, "warc_chart.png"))
    parser.add_argument("--only", choices=["ingest"],
                        help="run only this part (ingest: the four ingest runs and the sizes on disk)")
    parser.add_argument("--child", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        job = json.loads(args.child)
        print(json.dumps(TASKS[job.pop("task")](job)))
        return
    if not args.folder:
        parser.error("FOLDER is required")

    pages = load_pages(args.folder)
    repeat = args.repeat or math.ceil(10_000 / len(pages))
    workdir = args.workdir or tempfile.mkdtemp(prefix="warc_compare.")
    os.makedirs(workdir, exist_ok=True)
    warc, warcio_path = os.path.join(workdir, "pages.warc.gz"), os.path.join(workdir, "pages.warcio.warc.gz")
    archive, index = os.path.join(workdir, "pages.sorvane"), os.path.join(workdir, "pages.warc.gz.cdx.json")
    appended = os.path.join(workdir, "pages.appended.sorvane")
    load_start = os.getloadavg()[0]

    common = {"folder": args.folder, "repeat": repeat}
    ing = {"fastwarc": child("ingest_fastwarc", out=warc, **common),
           "warcio": child("ingest_warcio", out=warcio_path, **common),
           "sorvane": child("ingest_sorvane", out=archive, **common),
           "append": child("ingest_sorvane_append", out=appended, **common)}
    docs, html = ing["fastwarc"]["docs"], ing["fastwarc"]["html_bytes"]
    idx = None if args.only == "ingest" else child("index_warc", warc=warc, out=index)
    processors = sorted({p for p in (1, 2, 4, args.processes) if p <= args.processes})
    print(f"{docs:,} documents ({len(pages)} pages x {repeat} copies), {mb(html):,.0f} MB of HTML; "
          f"up to {args.processes} of {os.cpu_count()} processors, {platform.machine()}, "
          f"Python {platform.python_version()}; files in page cache")

    print(f"\n{'ingest':<46}{'seconds':>9}{'MB/s HTML':>11}{'peak RSS':>12}")
    for label, key in (("fastwarc: gzipped WARC, 1 process", "fastwarc"),
                       ("warcio: gzipped WARC, 1 process", "warcio"),
                       ("sorvane: ArchiveBuilder, metadata row/page", "sorvane"),
                       ("sorvane: append(), streams into the file", "append")):
        r = ing[key]
        print(f"  {label:<44}{r['seconds']:>9.1f}{mb(html) / r['seconds']:>11.1f}{r['rss_mb']:>9.0f} MB")
    if idx:
        print(f"  {'+ offset index over the WARC (CDX-style)':<44}{idx['seconds']:>9.1f}{'':>11}"
              f"{idx['rss_mb']:>9.0f} MB")

    total, split = archive_split(archive)
    print(f"\n{'size on disk':<46}{'MB':>9}{'bytes per HTML byte':>22}")
    for label, size in (("raw HTML", html), ("gzipped WARC (fastwarc)", os.path.getsize(warc)),
                        ("gzipped WARC (warcio)", os.path.getsize(warcio_path)),
                        ("sorvane archive", total),
                        ("sorvane archive written by append()", os.path.getsize(appended))):
        print(f"  {label:<44}{mb(size):>9.1f}{size / html:>22.3f}")
    print("  the ArchiveBuilder's archive, by part:")
    for part, size in split.items():
        print(f"    {part:<42}{mb(size):>9.1f}{size / html:>22.3f}")
    if args.only == "ingest":
        print(f"\nload average {load_start:.1f} at start, {os.getloadavg()[0]:.1f} at end "
              f"(the machine is shared); files: {workdir}")
        return

    print_answers(compare_answers(warc, archive))

    rows = []
    for q in list(QUESTIONS) + ["all"]:
        for p in processors:
            job = {"question": q, "processors": p}
            best = best_of_turns(args.rounds, [("warc", "extract_warc", {"warc": warc, "index": index, **job}),
                                               ("sorvane", "extract_sorvane", {"archive": archive, **job})])
            rows.append({"question": q, "processors": p, **best})
    print(f"\n{'extraction: pages per second':<30}{'procs':>6}{'WARC+selectolax':>17}{'sorvane':>10}"
          f"{'speed-up':>10}{'>=10x':>7}   peak RSS: WARC / sorvane (archive map)")
    for r in rows:
        w, s = r["warc"], r["sorvane"]
        speedup = w["seconds"] / s["seconds"]
        name = QUESTIONS.get(r["question"], ALL)
        target = ("yes" if speedup >= 10 else "NO") if r["question"] != "all" else ""
        print(f"  {name:<28}{r['processors']:>6}{docs / w['seconds']:>17,.0f}{docs / s['seconds']:>10,.0f}"
              f"{speedup:>9.1f}x{target:>7}   {w['rss_mb']:>6.0f} / {s['rss_mb']:.0f} ({s['map_mb']:.0f}) MB")

    keys = random.Random(17).sample([page_key(n, r) for r in range(repeat) for n, _ in pages], min(args.lookups, docs))
    rounds = max(args.rounds, 5)
    look = {name: child(task, keys=keys, variant=variant, rounds=rounds, **paths) for name, task, variant, paths in (
        ("warc_fastwarc", "lookup_warc", "fastwarc", {"warc": warc, "index": index}),
        ("warc_zlib", "lookup_warc", "zlib", {"warc": warc, "index": index}),
        ("sorvane_get", "lookup_sorvane", "get", {"archive": archive}),
        ("warc_query", "lookup_warc", "query", {"warc": warc, "index": index}),
        ("sorvane_query", "lookup_sorvane", "query", {"archive": archive}))}
    print(f"\n{f'lookup of {len(keys):,} random keys, best of {rounds}':<46}{'us/key':>9}{'vs sorvane':>12}"
          f"{'>=100x':>8}{'peak RSS':>11}")
    for label, key, base in (("indexed WARC: seek + fastwarc record read", "warc_fastwarc", "sorvane_get"),
                             ("indexed WARC: seek + zlib inflate only", "warc_zlib", "sorvane_get"),
                             ("sorvane: Archive.get", "sorvane_get", None),
                             ("indexed WARC + selectolax: count a[href]", "warc_query", "sorvane_query"),
                             ("sorvane: get + select_count a[href]", "sorvane_query", None)):
        r = look[key]
        ratio = f"{r['seconds'] / look[base]['seconds']:>11.0f}x" if base else f"{'':>12}"
        target = ("yes" if r["seconds"] / look[base]["seconds"] >= 100 else "NO") if base == "sorvane_get" else ""
        print(f"  {label:<44}{r['seconds'] / len(keys) * 1e6:>9.1f}{ratio}{target:>8}{r['rss_mb']:>8.0f} MB")
    print(f"  (a[href] over the looked-up pages: WARC {look['warc_query']['check']:,}, "
          f"sorvane {look['sorvane_query']['check']:,}; trees differ as above)")

    save_chart(rows, args.chart, docs, load_start)
    print(f"\nload average {load_start:.1f} at start, {os.getloadavg()[0]:.1f} at end "
          f"(the machine is shared); chart: {args.chart}; files: {workdir}")


if __name__ == "__main__":
    main()
