"""The two sides of readers racing appends; run as a script.

    python append_race_worker.py append ARCHIVE COUNT SEED
    python append_race_worker.py read ARCHIVE STOP_FILE

`append` opens the archive for appending COUNT times. Each time it adds the
document "c<i>", whose record is larger than the write buffer, so that it
reaches the file at once; then it either commits, or drops the builder and
leaves that record behind as an abandoned tail, which the next append cuts off
while the readers open the file. It prints "committed <i>" for each commit.

`read` prints "ready", then opens the archive over and over until STOP_FILE
exists. Every open must show the base document followed by whole commits in
order, never fewer than the open before, and read its last document back; the
first open that does not ends the process with the reason. At the end it
prints "opens <n>".
"""
import os
import random
import sys

import sorvane

SCHEMA = {"n": int}
PAD = 12000  # an attribute value is stored in the record, uncompressed


def page(i):
    return f"<p data-pad='{'x' * PAD}'>document {i}</p>"


def append(path, count, seed):
    rng = random.Random(seed)
    for i in range(count):
        builder = sorvane.append(path)
        builder.add(f"c{i}", page(i), meta={"n": i})
        if rng.random() < 0.3:
            builder.write()
            print(f"committed {i}", flush=True)
        else:
            del builder  # unlocks, leaving the record after the trailer in use


def read(path, stop_file):
    print("ready", flush=True)
    opens, seen = 0, 0
    while not os.path.exists(stop_file):
        archive = sorvane.open(path)
        keys = archive.keys()
        numbers = [int(key[1:]) for key in keys[1:]]
        if keys[0] != "base" or numbers != sorted(set(numbers)) or len(keys) < seen:
            sys.exit(f"open {opens} shows {keys}, after {seen} documents")
        last = archive[len(keys) - 1]
        if len(keys) > 1 and (last.meta != {"n": numbers[-1]} or last.text != f"document {numbers[-1]}"):
            sys.exit(f"open {opens}: document {keys[-1]} reads back as {last.meta} {last.text!r}")
        seen = len(keys)
        opens += 1
    print(f"opens {opens}", flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "append":
        append(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        read(sys.argv[2], sys.argv[3])
