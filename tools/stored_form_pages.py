"""The synthetic pages of tests/cpp/archive/writer_stored_form_test.cc, stored
with the installed sorvane module, and the size and content hash of the file
that gives; the test pins both, so a change to how archives are written that
changes a byte shows.

    python tools/stored_form_pages.py OUT.sorvane
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from content_hash_model import hash_bytes  # noqa: E402


def synthetic_page(i):
    html = f'<!DOCTYPE html><title>t{i}</title><div class="a{i % 7} b" id=d{i}>'
    for p in range(i % 40):
        html += f"<p data-n={p}>"
        html += "".join(f"w{(i * 131 + p * 17 + k * 7) % 997} " for k in range(100))
        html += f"</p><!-- c{p} -->"
    tag = f"x-el{i % 80}"
    return html + f"<{tag}></{tag}></div>"


def main():
    import sorvane
    out = sys.argv[1]
    builder = sorvane.ArchiveBuilder(out)
    for i in range(2100):
        builder.add(f"doc{i}", synthetic_page(i))
    builder.write()
    with open(out, "rb") as f:
        data = f.read()
    print(f"size {len(data)} digest 0x{hash_bytes(data):016X}")


if __name__ == "__main__":
    main()
