"""Every single-byte change of a small archive: opening it and reading every
document raises OSError, ValueError or the internal-error exception, never
crashes. The reads run in subprocesses, one per batch of byte positions, so a
crash fails the test instead of ending pytest."""
import concurrent.futures
import os
import pathlib
import subprocess
import sys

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
