"""A writer made before a fork, and the child that inherits it; run as a script.

    python fork_worker.py WRITER START CHILD ORDER PAGES DIR

WRITER is "build" (an ArchiveBuilder) or "append" (append() on an archive of
two documents). The writer is given PAGES ("small": one small page, whose
store threads then wait for more; "large": pages still being stored) before
the process forks through START ("os.fork", or "multiprocessing" with the
fork start method). The child then does CHILD:

- "exit": exits without touching the writer (after os.fork the interpreter
  collects it on the way out);
- "collect": drops the writer and collects it, then exits;
- "use": calls add, add_document, write and the end of a clean with block,
  each of which must be refused at once with RuntimeError, then exits.

ORDER says whether the child ends before the parent commits ("child-first")
or only after it ("parent-first"). The parent adds more pages and commits.
Prints "ok" when the child exited with 0, changed no file and left the lock of
an append alone, and the commit holds every document; otherwise exits with
the reason.
"""
import gc
import multiprocessing
import os
import sys

import sorvane

REFUSAL = "ArchiveBuilder belongs to the process that made it"


def page(i, size):
    words = " ".join(f"w{i}x{n}" for n in range(size))
    return f"<html><body><p class=c{i % 3}>{words}</p></body></html>"


def files(folder):
    """Every file in the folder with its bytes."""
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    return out


def is_locked(path):
    try:
        sorvane.append(path)  # dropped at once: unlocked again, no change to the archive
    except OSError as error:
        if "locked by another writer" in str(error):
            return True
        raise
    return False


writer = None  # the inherited writer, global so that the child's own exit collects it


def refused(name, call):
    try:
        call()
    except RuntimeError as error:
        if REFUSAL not in str(error):
            sys.exit(f"{name} in the child raised {error!r}")
        return
    sys.exit(f"{name} in the child was not refused")


def child(action, go):
    """What the child does; returns normally on success."""
    global writer
    os.read(go, 1)
    if action == "collect":
        writer = None
        gc.collect()
    elif action == "use":
        refused("add", lambda: writer.add("child", "<p>child</p>"))
        refused("add_document", lambda: writer.add_document("child", sorvane.parse("<p>child</p>")))
        refused("write", lambda: writer.write())

        def clean_block():
            with writer:
                pass
        refused("with", clean_block)


def main(kind, start, action, order, pages, folder):
    global writer
    path = os.path.join(folder, "a.sorvane")
    expected = []
    if kind == "append":
        base = sorvane.ArchiveBuilder(path)
        for key in ("base0", "base1"):
            base.add(key, page(0, 10))
            expected.append(key)
        base.write()
        writer = sorvane.append(path)
    else:
        writer = sorvane.ArchiveBuilder(path)
    count, size = (1, 10) if pages == "small" else (6, 150_000)
    for i in range(count):
        writer.add(f"before{i}", page(i, size))
        expected.append(f"before{i}")

    go_read, go_write = os.pipe()
    if start == "os.fork":
        pid = os.fork()
        if pid == 0:
            os.close(go_write)
            child(action, go_read)
            sys.exit(0)
        wait_child = lambda: os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])  # noqa: E731
    else:
        process = multiprocessing.get_context("fork").Process(target=child, args=(action, go_read))
        process.start()

        def wait_child():
            process.join()
            return process.exitcode
    os.close(go_read)

    def let_the_child_end():
        before = files(folder)
        os.write(go_write, b"x")
        code = wait_child()
        if code != 0:
            sys.exit(f"the child ended with {code}")
        if files(folder) != before:
            sys.exit("the child changed the files")

    if order == "child-first":
        let_the_child_end()
        if kind == "append" and not is_locked(path):
            sys.exit("the child unlocked the parent's append")
    for i in range(3):
        writer.add(f"after{i}", page(i, 10))
        expected.append(f"after{i}")
    writer.write()
    if order == "parent-first":
        let_the_child_end()
    if is_locked(path):
        sys.exit("the archive is still locked after the commit and the child's end")
    keys = sorvane.open(path).keys()
    if keys != expected:
        sys.exit(f"the archive holds {keys}, not {expected}")
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:])
