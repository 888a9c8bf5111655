"""Parses the sample pages and queries each one with CSS selectors.

    python examples/parse_and_query.py [FOLDER]
"""
import pathlib
import sys

import sorvane

folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent / "pages")
links = sorvane.Selector("a[href]")

for path in sorted(folder.glob("*.html")):
    doc = sorvane.parse(path.read_text(encoding="utf-8", errors="replace"))
    title = doc.select_first("title")
    print(f"{path.name}: {title.text.strip() if title else '(no title)'}")
    print(f"  elements {doc.select_count(':not(:root)')}, text {len(doc.text)} characters, "
          f"links {doc.select_count(links)}")
    for heading in doc.select("h1, h2")[:3]:
        print(f"  {heading.tag}: {heading.text}")
    for product in doc.select("div.product"):
        name, price = product.select_first(".name"), product.select_first(".price")
        if name and price:
            print(f"  product {product['data-sku']}: {name.text} at {price.text}")
