"""Every single-byte change of a small archive: opening it and reading every
document raises OSError, ValueError or the internal-error exception, never
crashes. The reads run in subprocesses, one per batch of byte positions, so a
crash fails the test instead of ending pytest."""
import concurrent.futures
import os
import pathlib
import struct
import subprocess
import sys

import pytest

import sorvane

WORKER = pathlib.Path(__file__).with_name("corruption_worker.py")
BATCHES = 8
PARALLEL = 4


def small_archive(path):
    builder = sorvane.ArchiveBuilder(path, meta_schema={"lang": str, "n": int})
    builder.add("one", '<p class=x title=t>alpha <a href="/a">link</a></p><!--c-->', meta={"lang": "en", "n": 1})
    builder.add("two", "<div><p>beta</p></div>")
    builder.write()
    return path


def test_every_single_byte_change(tmp_path):
    path = small_archive(tmp_path / "small.sorvane")
    size = path.stat().st_size
    step = -(-size // BATCHES)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))

    def run(first):
        scratch = tmp_path / f"scratch{first}.sorvane"
        command = [sys.executable, str(WORKER), str(path), str(scratch), str(first), str(first + step)]
        done = subprocess.run(command, env=env, stderr=subprocess.PIPE, text=True)
        if done.returncode == 0:
            return None
        return f"bytes {first}..{first + step}: exit status {done.returncode}: {done.stderr.strip()[-2000:]}"

    with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
        failures = [f for f in pool.map(run, range(0, size, step)) if f is not None]
    assert failures == []


def patch_meta_type_code(path, field, code):
    """Stores `code` as the type code of metadata field `field`, its column unchanged."""
    data = bytearray(path.read_bytes())
    trailer = len(data) - 104
    offset, length = struct.unpack_from("<QQ", data, trailer + 64)
    types_field = offset + length - 48 + 16
    distance, count = struct.unpack_from("<qQ", data, types_field)
    assert field < count
    data[types_field + distance + field] = code
    path.write_bytes(bytes(data))


def test_metadata_column_whose_tag_differs_from_its_field_type(tmp_path):
    # Opened, the row would read an int, the table a null, and an append
    # would rewrite the stored value as null: open and append refuse it.
    path = small_archive(tmp_path / "small.sorvane")
    patch_meta_type_code(path, 1, 2)  # "n", an int column, declared float
    before = path.read_bytes()
    message = "metadata column 'n' holds int values, its field is float"
    with pytest.raises(OSError, match=message):
        sorvane.open(path)
    with pytest.raises(OSError, match=message):
        with sorvane.append(path) as appender:
            appender.add("three", "<p>gamma</p>", meta={"lang": "de", "n": 3.0})
    assert path.read_bytes() == before
