"""Reads every document of damaged copies of an archive; run as a script.

    python corruption_worker.py ARCHIVE SCRATCH FIRST END

For each byte position in [FIRST, END) and each of the 255 other byte values,
writes the damaged copy to SCRATCH, opens it and reads every document's key,
text, HTML and a selection. Only OSError, ValueError and the module's
internal-error exception may come out; anything else exits with status 1, and
a crash ends the process with a signal, which the caller sees.
"""
import sys

import sorvane


def read_everything(path):
    archive = sorvane.open(path)
    archive.keys()
    for i in range(len(archive)):
        try:
            doc = archive[i]
        except OSError:
            continue
        for read in (lambda: doc.key, lambda: doc.meta, lambda: doc.text, lambda: doc.to_html(),
                     lambda: doc.to_html(pretty=True), lambda: [e.tag for e in doc.select("p, a, :not(div)")],
                     lambda: doc.select_attr("a", "href"), lambda: doc.select_text("p")):
            try:
                read()
            except (OSError, ValueError):
                pass
            except BaseException as e:
                if type(e).__name__ != "InternalError" or isinstance(e, Exception):
                    raise
    archive.matching(sorvane.Filter(include_css="p", exclude_keys=["x"]))


def main():
    source, scratch, first, end = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    original = open(source, "rb").read()
    with open(scratch, "wb") as out:
        out.write(original)
    for position in range(first, min(end, len(original))):
        for value in range(256):
            if value == original[position]:
                continue
            with open(scratch, "r+b") as out:
                out.seek(position)
                out.write(bytes([value]))
            try:
                read_everything(scratch)
            except (OSError, ValueError):
                pass
            except BaseException as e:
                if type(e).__name__ != "InternalError" or isinstance(e, Exception):
                    print(f"byte {position} = {value}: {type(e).__name__}: {e}", file=sys.stderr)
                    return 1
        with open(scratch, "r+b") as out:
            out.seek(position)
            out.write(original[position:position + 1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
