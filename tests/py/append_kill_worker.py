"""Appends to an archive in a loop until killed; run as a script.

    python append_kill_worker.py ARCHIVE ROUND

Commit i adds the documents of `commit_keys(ROUND, i)` with their pages and
metadata rows, then prints "committed i" once write() has returned. The
parent kills the process at random moments and checks that the archive holds
every commit reported and never part of one.
"""
import base64
import random
import sys

import sorvane

SCHEMA = {"round": int, "name": str}
PER_COMMIT = 3


def commit_keys(round_number, commit):
    return [f"r{round_number}-c{commit}-d{d}" for d in range(PER_COMMIT)]


def page(key):
    """A page of some kilobytes of text that compresses poorly, so that adds
    reach the file and a kill can land in the middle of one."""
    rng = random.Random(key)
    text = base64.b64encode(rng.randbytes(rng.randint(3000, 20000))).decode()
    paragraphs = (" ".join(text[w:w + 8] for w in range(p, min(p + 320, len(text)), 8))
                  for p in range(0, len(text), 320))
    body = "".join(f"<p class=p{n}>{words}</p>" for n, words in enumerate(paragraphs))
    return f"<html><head><title>{key}</title></head><body>{body}</body></html>"


def row(round_number, key):
    return {"round": round_number, "name": key}


def main():
    path, round_number = sys.argv[1], int(sys.argv[2])
    commit = 0
    while True:
        builder = sorvane.append(path)
        for key in commit_keys(round_number, commit):
            builder.add(key, page(key), meta=row(round_number, key))
        builder.write()
        print(f"committed {commit}", flush=True)
        commit += 1


if __name__ == "__main__":
    main()
