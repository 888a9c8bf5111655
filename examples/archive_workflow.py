"""The main job: store pages in an archive, reopen it, look pages up by key
and filter them.

    python examples/archive_workflow.py [FOLDER] [ARCHIVE]

Builds ARCHIVE (default: a temporary file) from every *.html page in FOLDER
(default: examples/pages), each under its file name with a metadata row, then
reopens it memory-mapped and queries it without parsing any HTML again.
"""
import pathlib
import sys
import tempfile

import sorvane


def build(folder, target):
    """One document per page, with a typed metadata row each."""
    schema = {"section": str, "bytes": int, "has_products": bool}
    with sorvane.ArchiveBuilder(target, on_error="skip", meta_schema=schema) as builder:
        for path in sorted(folder.glob("*.html")):
            html = path.read_text(encoding="utf-8", errors="replace")
            builder.add(path.stem, html,
                        meta={"section": path.stem, "bytes": len(html.encode()), "has_products": "product" in html})
    if builder.skipped:
        print(f"skipped (over capacity): {builder.skipped}")


def explore(target):
    # Reopen: documents come back pre-parsed from the memory map.
    archive = sorvane.open(target)
    print(archive)
    schema = archive.meta_schema or {}
    print(f"metadata fields: {', '.join(f'{k}: {t.__name__}' for k, t in schema.items())}")
    for doc in archive:
        title = doc.select_first("title")
        print(f"  {doc.key}: {title.text.strip() if title else '(no title)'}  {doc.meta}")

    # Look pages up by key.
    shop = archive.get("shop")
    if shop is not None:
        for product in shop.select("div.product"):
            name, price = product.select_first(".name"), product.select_first(".price")
            if name and price:
                print(f"  shop product {product['data-sku']}: {name.text} at {price.text}")
    print(f"  'blog' in archive: {'blog' in archive}; archive.get('missing'): {archive.get('missing')}")

    # Filter: pages with a table, pages with a heading but not the shop.
    with_table = sorvane.Filter(include_css="table")
    headed = sorvane.Filter(include_css="h1, h2", exclude_keys=["shop"])
    print(f"{with_table!r}: {archive.matching(with_table)}")
    print(f"{headed!r}: {archive.matching(headed)}")

    # Sweep one selector over every document on parallel threads.
    print(f"links in all pages: {archive.scan_count('a[href]')}")
    for key, hrefs in archive.scan_attr("a[href]", "href"):
        print(f"  {key}: {hrefs[:3]}{' ...' if len(hrefs) > 3 else ''}")
    table = archive.scan_table("h1, h2", text=True, meta=["section"])
    print(f"{table!r} (an Arrow table for pyarrow, polars or duckdb)")


folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent / "pages")
if len(sys.argv) > 2:
    build(folder, sys.argv[2])
    explore(sys.argv[2])
else:
    with tempfile.TemporaryDirectory() as scratch:
        target = pathlib.Path(scratch) / "pages.sorvane"
        build(folder, target)
        explore(target)
