"""Checks that two builds of the module make the same documents.

    python bench/same_documents.py OLD.so NEW.so FOLDER [FOLDER...]

A speed-up must not change a parsed document. Each build parses every page
from a fresh str; the compact HTML, the text, and the bytes of an archive of
all the pages (which hold the stored node records, attributes and strings)
go into one digest per build. Exits 1 when the digests differ.
"""
import argparse
import hashlib
import importlib.machinery
import importlib.util
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402


def load_build(path):
    loader = importlib.machinery.ExtensionFileLoader("sorvane", path)
    location = importlib.util.spec_from_file_location("sorvane", path, loader=loader)
    module = importlib.util.module_from_spec(location)
    loader.exec_module(module)
    return module


def digest(module, raw, folder):
    h = hashlib.sha256()
    for text in compare.fresh_pages(raw):
        doc = module.parse(text)
        for part in (doc.to_html(), doc.text):
            h.update(part.encode("utf-8", "surrogatepass") + b"\0")
    path = os.path.join(folder, "pages.sorvane")
    with module.ArchiveBuilder(path) as builder:
        for i, text in enumerate(compare.fresh_pages(raw)):
            builder.add(f"{i:08d}", text)
    with open(path, "rb") as f:
        h.update(f.read())
    os.remove(path)
    return h.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("folders", nargs="+", metavar="folder")
    args = parser.parse_args()
    raw = compare.page_bytes(args.folders)
    with tempfile.TemporaryDirectory() as folder:
        digests = [digest(load_build(path), raw, folder) for path in (args.old, args.new)]
    same = digests[0] == digests[1]
    print(f"{len(raw)} pages: old {digests[0][:16]}, new {digests[1][:16]}: {'same' if same else 'DIFFERENT'}")
    sys.exit(0 if same else 1)


if __name__ == "__main__":
    main()
