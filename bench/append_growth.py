"""How many small appends grow an archive, and what compacting gives back.

    python bench/append_growth.py [FOLDER] [--docs N] [--batch B]

Takes the pages of FOLDER (default: examples/pages) round-robin under distinct
keys until there are N documents (default 10,000), each with a metadata row,
and stores them twice: by N/B appends of B documents each (default 5) onto an
empty archive, and by one ArchiveBuilder. Every append leaves the tables of
the one before in the file, so the first file grows with the square of the
number of appends. Then it compacts the appended archive by copying each
document into a new one and checks that both answer alike.
"""
import argparse
import os
import pathlib
import platform
import sys
import tempfile
import time

import sorvane

SCHEMA = {"page": str, "bytes": int}
CHECKS = ["a[href]", "div p", "h1, h2", "li", ":not(:root)"]


def documents(folder, count):
    pages = [(p.stem, p.read_text(encoding="utf-8", errors="replace")) for p in sorted(folder.glob("*.html"))]
    for i in range(count):
        name, html = pages[i % len(pages)]
        yield f"{name}/{i:06d}", html, {"page": name, "bytes": len(html)}


def appended(path, docs, batch):
    with sorvane.ArchiveBuilder(path, meta_schema=SCHEMA):
        pass  # an empty archive to append to
    for start in range(0, len(docs), batch):
        with sorvane.append(path) as more:
            for key, html, meta in docs[start:start + batch]:
                more.add(key, html, meta=meta)


def built(path, docs):
    with sorvane.ArchiveBuilder(path, meta_schema=SCHEMA) as builder:
        for key, html, meta in docs:
            builder.add(key, html, meta=meta)


def compact(source, target):
    """The README's compaction: a new archive with every document of the old."""
    old = sorvane.open(source)
    with sorvane.ArchiveBuilder(target, meta_schema=old.meta_schema) as builder:
        for key, doc in zip(old.keys(), old):
            builder.add(key, doc.to_html(), meta=doc.meta)


def answers(path):
    archive = sorvane.open(path)
    return ([archive.scan_count(css) for css in CHECKS], archive.scan_text("h1, h2, p"),
            archive.keys(), [doc.meta for doc in archive])


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", nargs="?", type=pathlib.Path, default=here.parent / "examples" / "pages")
    parser.add_argument("--docs", type=int, default=10_000)
    parser.add_argument("--batch", type=int, default=5)
    args = parser.parse_args()
    docs = list(documents(args.folder, args.docs))
    html_mb = sum(len(html.encode()) for _, html, _ in docs) / 1e6
    print(f"{len(docs)} documents ({html_mb:.1f} MB of HTML) from {args.folder}, "
          f"{os.cpu_count()} processors, {platform.machine()}, Python {platform.python_version()}, "
          f"load average {os.getloadavg()[0]:.1f} at start")
    with tempfile.TemporaryDirectory() as scratch:
        files = {name: os.path.join(scratch, f"{name}.sorvane") for name in ("appended", "built", "compacted")}
        runs = [(f"{len(docs) // args.batch} appends of {args.batch}", "appended",
                 lambda: appended(files["appended"], docs, args.batch)),
                ("one ArchiveBuilder", "built", lambda: built(files["built"], docs)),
                ("compacted from the appended file", "compacted",
                 lambda: compact(files["appended"], files["compacted"]))]
        print(f"{'how':40} {'MB on disk':>12} {'seconds':>9}")
        for label, name, run in runs:
            start = time.perf_counter()
            run()
            seconds = time.perf_counter() - start
            print(f"{label:40} {os.path.getsize(files[name]) / 1e6:12.1f} {seconds:9.1f}")
        same = answers(files["appended"]) == answers(files["built"]) == answers(files["compacted"])
        print(f"same keys, metadata and answers ({', '.join(CHECKS)}; text of h1, h2, p) in all three: {same}")
        return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
