"""Writers across fork(): a child that inherits an ArchiveBuilder or an
append() writer never waits on it, is refused any use of it, and changes
nothing of the parent's; the parent's writer goes on as if there had been no
fork. Each case runs fork_worker.py in a process of its own."""
import os
import pathlib
import signal
import subprocess
import sys

import pytest

WORKER = pathlib.Path(__file__).with_name("fork_worker.py")
SUBPROCESS_ENV = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
# Far beyond what a case takes: a child that waits on its writer never ends.
HANG_GUARD_SECONDS = 120

pytestmark = pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork()")


def run_guarded(args):
    """Runs the worker in a process group of its own, so that a child hung on
    its writer is ended with it."""
    worker = subprocess.Popen([sys.executable, str(WORKER), *args], env=SUBPROCESS_ENV, start_new_session=True,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        out, err = worker.communicate(timeout=HANG_GUARD_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(worker.pid, signal.SIGKILL)
        worker.communicate()
        pytest.fail(f"still running after {HANG_GUARD_SECONDS} s: a process waits on its writer")
    return worker.returncode, out, err


@pytest.mark.parametrize("pages", ["small", "large"])
@pytest.mark.parametrize("order", ["child-first", "parent-first"])
@pytest.mark.parametrize("action", ["exit", "collect", "use"])
@pytest.mark.parametrize("start", ["os.fork", "multiprocessing"])
@pytest.mark.parametrize("kind", ["build", "append"])
def test_an_inherited_writer(tmp_path, kind, start, action, order, pages):
    code, out, err = run_guarded([kind, start, action, order, pages, str(tmp_path)])
    assert (code, out.strip()) == (0, "ok"), err
