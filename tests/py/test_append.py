"""append(): an ArchiveBuilder that writes into an existing archive and
commits back to it, with the file locked until the commit or the drop."""
import inspect
import os
import pathlib
import random
import signal
import subprocess
import sys
import textwrap
import time

import pytest

import sorvane
from append_kill_worker import PER_COMMIT, SCHEMA as KILL_SCHEMA, commit_keys, page, row
from archive_helpers import PAGES, ROWS, SCHEMA, write_archive

OVER_CAPACITY = "<div>" * 8193
NEW_PAGES = {
    "extra": "<html><body><p class=n>New <b>one</b></p></body></html>",
    "more": "<ul><li>1</li><li>2</li></ul>",
}
KILL_WORKER = pathlib.Path(__file__).with_name("append_kill_worker.py")
RACE_WORKER = pathlib.Path(__file__).with_name("append_race_worker.py")
SUBPROCESS_ENV = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))


def contents(path):
    """Key, text and metadata of every document, in archive order."""
    archive = sorvane.open(path)
    return [(doc.key, doc.text, doc.meta) for doc in archive]


def text_of(html):
    return sorvane.parse(html).text


def big_page(seed):
    """A page that fills the write buffer by itself, so adding it reaches the file."""
    return page(f"big{seed}")


# --- the module function --------------------------------------------------------------------


def test_function_surface():
    assert sorvane.append.__text_signature__ == '(path, *, on_error="raise")'
    assert sorvane.append.__module__ == "sorvane"
    assert sorvane.append.__self__ is sorvane
    assert sorvane.__all__[-3:] == ["parse", "open", "append"]
    assert inspect.signature(sorvane.append).parameters["on_error"].kind is inspect.Parameter.KEYWORD_ONLY


@pytest.mark.parametrize("call, kind, text", [
    (lambda p: sorvane.append(), TypeError, "append() missing 1 required positional argument: 'path'"),
    (lambda p: sorvane.append(p, "skip"), TypeError, "append() takes 1 positional arguments but 2 were given"),
    (lambda p: sorvane.append(p, mode="a"), TypeError, "append() got an unexpected keyword argument 'mode'"),
    (lambda p: sorvane.append(p, on_error=None), TypeError, "'None' is not an instance of 'str'"),
    (lambda p: sorvane.append(os.fsencode(p)), TypeError, "'bytes' object is not an instance of 'str'"),
    (lambda p: sorvane.append(p, on_error="SKIP"), ValueError, "on_error must be 'raise' or 'skip', got \"SKIP\""),
])
def test_argument_errors_touch_nothing(tmp_path, call, kind, text):
    path = write_archive(tmp_path / "a.sorvane")
    before = path.read_bytes()
    with pytest.raises(kind) as caught:
        call(str(path))
    assert str(caught.value) == text
    assert path.read_bytes() == before
    sorvane.append(path).write()  # nor left the file locked


def test_missing_path_raises_and_creates_nothing(tmp_path):
    path = tmp_path / "missing.sorvane"
    with pytest.raises(OSError) as caught:
        sorvane.append(path)
    assert type(caught.value) is OSError
    assert str(caught.value).startswith(f"Failed to write archive: failed to open file `{path}`")
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("data", [b"", b"not an archive at all", b"SVAR" + bytes(200)])
def test_a_file_that_is_no_archive_is_refused_unchanged(tmp_path, data):
    path = tmp_path / "junk.sorvane"
    path.write_bytes(data)
    with pytest.raises(OSError):
        sorvane.append(path)
    assert path.read_bytes() == data


def test_commit_without_adds_keeps_the_documents(tmp_path):
    path = write_archive(tmp_path / "a.sorvane", rows=ROWS, schema=SCHEMA)
    before, size = contents(path), path.stat().st_size
    builder = sorvane.append(path)
    assert isinstance(builder, sorvane.ArchiveBuilder)
    assert builder.write() is None
    assert contents(path) == before
    assert path.stat().st_size > size  # new tables and a new trailer


@pytest.mark.parametrize("with_schema", [False, True])
def test_appended_documents_read_back_after_the_old(tmp_path, with_schema):
    schema = SCHEMA if with_schema else None
    path = write_archive(tmp_path / "a.sorvane", rows=ROWS if with_schema else None, schema=schema)
    old = contents(path)
    builder = sorvane.append(path)
    builder.add("extra", NEW_PAGES["extra"], meta={"lang": "de", "year": 3} if with_schema else None)
    builder.add_document("more", sorvane.parse(NEW_PAGES["more"]))
    builder.write()
    archive = sorvane.open(path)
    assert archive.keys() == list(PAGES) + list(NEW_PAGES)
    assert contents(path)[:len(old)] == old
    for key, html in NEW_PAGES.items():
        assert archive[key].to_html() == sorvane.parse(html).to_html()
    if with_schema:
        assert archive.meta_schema == SCHEMA
        assert archive["extra"].meta == {"lang": "de", "year": 3, "score": None, "draft": None}
        assert archive["more"].meta == dict.fromkeys(SCHEMA)  # added without a row: nulls
    else:
        assert archive["extra"].meta is None


def test_appends_stack_up(tmp_path):
    path = write_archive(tmp_path / "a.sorvane", pages={"k0": "<p>0</p>"})
    for n in range(1, 4):
        builder = sorvane.append(path)
        builder.add(f"k{n}", f"<p>{n}</p>")
        builder.write()
    archive = sorvane.open(path)
    assert [(d.key, d.text) for d in archive] == [(f"k{n}", str(n)) for n in range(4)]


def test_duplicate_keys_first_wins(tmp_path):
    path = write_archive(tmp_path / "a.sorvane", rows=ROWS, schema=SCHEMA)
    builder = sorvane.append(path)
    builder.add("home", "<p>replacement</p>", meta={"lang": "xx"})  # already in the archive
    builder.add("new", "<p>first</p>", meta={"year": 1})
    builder.add("new", "<p>second</p>", meta={"year": 2})
    builder.add_document("new", sorvane.parse("<p>third</p>"))
    builder.write()
    archive = sorvane.open(path)
    assert len(archive) == len(PAGES) + 1
    assert archive["home"].text == text_of(PAGES["home"])
    assert archive["home"].meta["lang"] == "en"
    assert archive["new"].text == "first" and archive["new"].meta["year"] == 1


def test_metadata_archive_appended_without_rows_gets_nulls(tmp_path):
    path = write_archive(tmp_path / "a.sorvane", rows=ROWS, schema=SCHEMA)
    builder = sorvane.append(path)
    builder.add("plain", "<p>x</p>")
    builder.add("empty", "<p>y</p>", meta={})
    builder.add("none", "<p>z</p>", meta=None)
    builder.write()
    archive = sorvane.open(path)
    for key in ("plain", "empty", "none"):
        assert archive[key].meta == dict.fromkeys(SCHEMA)
    assert archive["home"].meta == {"lang": "en", "year": 2021, "score": 0.5, "draft": False}


@pytest.mark.parametrize("schema, meta, kind, text", [
    (None, {"a": 1}, ValueError, "meta given but the builder was constructed without a meta_schema"),
    (SCHEMA, {"x": 1}, ValueError, "meta field \"x\" is not in the archive's meta_schema"),
    (SCHEMA, {"year": True}, TypeError, "meta field \"year\" is declared int, got bool"),
    (SCHEMA, {1: 1}, TypeError, "meta keys must be field-name strings"),
])
def test_bad_meta_is_refused_and_the_builder_goes_on(tmp_path, schema, meta, kind, text):
    path = write_archive(tmp_path / "a.sorvane", rows=ROWS if schema else None, schema=schema)
    builder = sorvane.append(path)
    for add in (lambda: builder.add("bad", "<p>b</p>", meta=meta),
                lambda: builder.add_document("bad", sorvane.parse("<p>b</p>"), meta=meta)):
        with pytest.raises(kind) as caught:
            add()
        assert str(caught.value) == text
    builder.add("good", "<p>g</p>")
    builder.write()
    assert sorvane.open(path).keys() == list(PAGES) + ["good"]


def test_archive_backed_document_is_refused(tmp_path):
    path = write_archive(tmp_path / "a.sorvane")
    doc = sorvane.open(path)["home"]
    builder = sorvane.append(path)
    with pytest.raises(TypeError, match="^document is archive-backed"):
        builder.add_document("copy", doc)
    builder.add("copy", doc.to_html())
    builder.write()
    assert sorvane.open(path)["copy"].to_html() == doc.to_html()


@pytest.mark.parametrize("on_error", ["raise", "skip"])
def test_over_capacity_documents(tmp_path, on_error):
    path = write_archive(tmp_path / "a.sorvane")
    builder = sorvane.append(path, on_error=on_error)
    if on_error == "skip":
        assert builder.add("deep", OVER_CAPACITY) is None
        assert builder.add("home", OVER_CAPACITY) is None  # checked before the duplicate test
    else:
        with pytest.raises(ValueError, match="^document exceeds sorvane per-document capacity: "):
            builder.add("deep", OVER_CAPACITY)
    builder.add("fine", "<p>ok</p>")
    builder.write()
    assert builder.skipped == (["deep", "home"] if on_error == "skip" else [])
    assert sorvane.open(path).keys() == list(PAGES) + ["fine"]


# --- write's path rules, consumption and the context manager --------------------------------


def test_write_with_another_path_is_refused_and_the_builder_stays(tmp_path):
    path = write_archive(tmp_path / "a.sorvane")
    other = tmp_path / "b.sorvane"
    builder = sorvane.append(path)
    builder.add("one", "<p>1</p>")
    for wrong in (other, str(other), tmp_path / "sub" / ".." / "a.sorvane"):
        with pytest.raises(ValueError) as caught:
            builder.write(wrong)
        assert str(caught.value) == "append() commits back to its own file; call write() without a path"
    assert not other.exists()
    builder.add("two", "<p>2</p>")  # still appending
    builder.write()
    assert sorvane.open(path).keys() == list(PAGES) + ["one", "two"]


@pytest.mark.parametrize("opened_as, written_as, same", [
    ("a.sorvane", "a.sorvane", True),
    ("a.sorvane", "./a.sorvane", False),
    ("./a.sorvane", "./a.sorvane", True),
    ("./a.sorvane", ".//./a.sorvane", True),
    ("d/a.sorvane", "d//a.sorvane", True),
    ("d/a.sorvane", "d/./a.sorvane", True),
    ("d/a.sorvane", "d/a.sorvane/", True),
    ("d/a.sorvane", "d/../d/a.sorvane", False),
    ("d/a.sorvane", "D/a.sorvane", False),
    ("d/a.sorvane", "{cwd}/d/a.sorvane", False),
    ("{cwd}/d/a.sorvane", "{cwd}//d/./a.sorvane", True),
])
def test_write_path_compares_by_components(tmp_path, monkeypatch, opened_as, written_as, same):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "d").mkdir()
    opened_as, written_as = (p.format(cwd=tmp_path) for p in (opened_as, written_as))
    write_archive(opened_as)
    builder = sorvane.append(opened_as)
    builder.add("new", "<p>n</p>")
    if same:
        builder.write(written_as)
    else:
        with pytest.raises(ValueError, match="^append\\(\\) commits back to its own file"):
            builder.write(written_as)
        builder.write(None)
    assert "new" in sorvane.open(opened_as)


def test_a_committed_builder_is_consumed(tmp_path):
    path = write_archive(tmp_path / "a.sorvane")
    builder = sorvane.append(path, on_error="skip")
    builder.add("deep", OVER_CAPACITY)
    builder.write()
    for call in (lambda: builder.add("k", "<p>k</p>"), lambda: builder.add_document("k", sorvane.parse("x")),
                 lambda: builder.write(), lambda: builder.write(path), lambda: builder.write(tmp_path / "b")):
        with pytest.raises(RuntimeError) as caught:
            call()
        assert str(caught.value) == "archive already written"
    assert builder.skipped == ["deep"]
    assert sorvane.open(path).keys() == list(PAGES)


def test_with_block_commits_on_a_clean_exit(tmp_path):
    path = write_archive(tmp_path / "a.sorvane")
    with sorvane.append(path) as builder:
        builder.add("inside", "<p>in</p>")
    assert sorvane.open(path).keys() == list(PAGES) + ["inside"]
    with pytest.raises(RuntimeError, match="archive already written"):
        builder.add("late", "<p>late</p>")
    with pytest.raises(RuntimeError, match="archive already written"):
        with builder:  # a written builder can be entered; its exit then refuses
            pass


def test_with_block_that_raises_commits_nothing_and_keeps_the_builder(tmp_path):
    path = write_archive(tmp_path / "a.sorvane")
    builder = sorvane.append(path)
    with pytest.raises(KeyError):
        with builder:
            builder.add("inside", "<p>in</p>")
            raise KeyError("boom")
    assert sorvane.open(path).keys() == list(PAGES)
    builder.add("after", "<p>after</p>")
    builder.write()
    assert sorvane.open(path).keys() == list(PAGES) + ["inside", "after"]


# --- the lock, the drop and failures in the middle ------------------------------------------


def test_the_file_is_locked_until_the_commit(tmp_path):
    path = write_archive(tmp_path / "a.sorvane")
    builder = sorvane.append(path)
    builder.add("mine", "<p>mine</p>")
    with pytest.raises(OSError) as caught:
        sorvane.append(path)
    assert type(caught.value) is OSError
    assert str(caught.value).startswith("Failed to write archive: ")
    assert "locked" in str(caught.value)
    fresh = sorvane.ArchiveBuilder(path)
    fresh.add("theirs", "<p>theirs</p>")
    with pytest.raises(OSError, match="locked"):
        fresh.write()
    assert sorvane.open(path).keys() == list(PAGES)  # readers are not locked out
    assert sorvane.open(path)["home"].text == text_of(PAGES["home"])
    builder.write()
    assert sorvane.open(path).keys() == list(PAGES) + ["mine"]
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a.sorvane"]  # the refused build left no file
    sorvane.append(path).write()  # the commit released the lock


def test_dropping_the_builder_keeps_the_old_archive_and_unlocks(tmp_path):
    path = write_archive(tmp_path / "a.sorvane", rows=ROWS, schema=SCHEMA)
    before, size = contents(path), path.stat().st_size
    builder = sorvane.append(path)
    # Documents are written once stored beside the caller: add until some are.
    for n in range(200):
        builder.add(f"dropped{n}", big_page(n), meta={"year": n})
        if path.stat().st_size > size:
            break
    del builder
    assert path.stat().st_size > size  # an uncommitted tail is there
    assert contents(path) == before
    again = sorvane.append(path)  # unlocked; cuts the tail off
    again.add("kept", "<p>kept</p>")
    again.write()
    assert [key for key, _, _ in contents(path)] == list(PAGES) + ["kept"]
    assert contents(path)[:len(before)] == before


FAILING_WRITES = textwrap.dedent("""
    import os, resource, signal, sys
    import sorvane
    from append_kill_worker import page
    path = sys.argv[1]
    builder = sorvane.append(path)
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # a write past the limit fails with EFBIG instead
    soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    resource.setrlimit(resource.RLIMIT_FSIZE, (os.path.getsize(path) + 20000, hard))
    first = None
    for n in range(100):
        try:
            builder.add(f"k{n}", page(f"k{n}"), meta={"year": n})
        except ValueError as error:
            first = str(error)
            break
    assert first is not None and first.startswith("Failed to write archive: "), first
    resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
    for add in (lambda: builder.add("later", "<p>x</p>"),
                lambda: builder.add_document("later", sorvane.parse("<p>x</p>"))):
        try:
            add()
            raise SystemExit("an add after the failure went through")
        except OSError as error:
            assert type(error) is OSError and str(error) == first, error
    try:
        builder.add("later", "<p>x</p>", meta={"year": 1})
        raise SystemExit("an add with meta after the failure went through")
    except ValueError as error:
        assert str(error) == first, error
    try:
        builder.write()
        raise SystemExit("the commit of a broken builder went through")
    except OSError as error:
        assert str(error) == first, error
    try:
        builder.write()
        raise SystemExit("a second commit went through")
    except RuntimeError as error:
        assert str(error) == "archive already written"
""")


FAILING_COMMIT = textwrap.dedent("""
    import os, resource, signal, sys
    import sorvane
    path = sys.argv[1]
    builder = sorvane.append(path)
    builder.add("small", "<p>stays in the write buffer</p>")
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    resource.setrlimit(resource.RLIMIT_FSIZE, (os.path.getsize(path) + 16, hard))
    try:
        builder.write()
        raise SystemExit("the commit went through")
    except OSError as error:
        assert type(error) is OSError and str(error).startswith("Failed to write archive: "), error
    resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
    try:
        builder.add("later", "<p>x</p>")
        raise SystemExit("an add after the commit went through")
    except RuntimeError as error:
        assert str(error) == "archive already written"
""")


@pytest.mark.skipif(not hasattr(signal, "SIGXFSZ"), reason="needs a file size limit")
@pytest.mark.parametrize("script", [FAILING_WRITES, FAILING_COMMIT], ids=["in an add", "in the commit"])
def test_a_write_failure_keeps_the_old_archive(tmp_path, script):
    path = write_archive(tmp_path / "a.sorvane", rows=ROWS, schema=SCHEMA)
    before = contents(path)
    done = subprocess.run([sys.executable, "-c", script, str(path)], env=SUBPROCESS_ENV,
                          cwd=pathlib.Path(__file__).parent, stderr=subprocess.PIPE, text=True)
    assert done.returncode == 0, done.stderr
    assert contents(path) == before
    builder = sorvane.append(path)  # the failed builder's lock is gone, its tail cut off
    builder.add("after", "<p>after</p>")
    builder.write()
    assert [key for key, _, _ in contents(path)] == list(PAGES) + ["after"]


# --- killed in the middle --------------------------------------------------------------------

KILLS = 30


def check_after_kill(path, base_keys, rounds, expected_texts):
    """The archive opens; it holds the base documents, then for each round a
    run of whole commits: at least those reported, at most one more; every
    appended document reads back whole."""
    archive = sorvane.open(path)
    keys = archive.keys()
    assert keys[:len(base_keys)] == base_keys
    at = len(base_keys)
    for round_number, reported in rounds:
        commits = 0
        while keys[at:at + PER_COMMIT] == commit_keys(round_number, commits):
            at += PER_COMMIT
            commits += 1
        assert reported <= commits <= reported + 1, (round_number, reported, commits)
    assert at == len(keys), keys[at:]  # no part of a commit
    for key in keys[len(base_keys):]:
        doc = archive[key]
        round_number = int(key[1:key.index("-")])
        assert doc.meta == row(round_number, key)
        if key not in expected_texts:
            expected_texts[key] = text_of(page(key))
        assert doc.text == expected_texts[key]


def test_killed_appends_leave_every_committed_document(tmp_path):
    path = tmp_path / "a.sorvane"
    builder = sorvane.ArchiveBuilder(path, meta_schema=KILL_SCHEMA)
    builder.add("base", "<p>base</p>", meta={"round": -1, "name": "base"})
    builder.write()
    rng = random.Random(1504)
    rounds, expected_texts = [], {}
    for round_number in range(KILLS):
        worker = subprocess.Popen([sys.executable, str(KILL_WORKER), str(path), str(round_number)],
                                  env=SUBPROCESS_ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        reported = 0
        try:
            # Let a random number of appends complete, then kill at a random
            # point of the next: right away, or after a short sleep.
            for _ in range(rng.randrange(3)):
                line = worker.stdout.readline()
                assert line == f"committed {reported}\n", worker.stderr.read()
                reported += 1
            time.sleep(rng.uniform(0.0, 0.05))
        finally:
            worker.kill()
            worker.wait()
            # Through the file objects: readline may already hold later lines in its buffer.
            out, err = worker.stdout.read(), worker.stderr.read()
            worker.stdout.close()
            worker.stderr.close()
        assert worker.returncode == -signal.SIGKILL, err
        reported += out.count("committed ")
        rounds.append((round_number, reported))
        check_after_kill(path, ["base"], rounds, expected_texts)
    final = sorvane.append(path)
    final.add("last", "<p>last</p>")
    final.write()
    assert sorvane.open(path).keys()[-1] == "last"


# --- readers while appends cut abandoned tails -----------------------------------------------


def test_readers_open_whole_commits_while_appends_cut_tails(tmp_path):
    """Two reader processes open the archive in a loop while another process
    appends, mostly abandoning what it added, so that every next append cuts
    a tail off under the readers. No reader may die of a signal or fail to
    open; each sees the old or the new archive at every open."""
    path, stop = tmp_path / "a.sorvane", tmp_path / "stop"
    builder = sorvane.ArchiveBuilder(path, meta_schema={"n": int})
    builder.add("base", "<p>base</p>", meta={"n": -1})
    builder.write()
    readers = [subprocess.Popen([sys.executable, str(RACE_WORKER), "read", str(path), str(stop)],
                                env=SUBPROCESS_ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
               for _ in range(2)]
    try:
        for reader in readers:
            assert reader.stdout.readline() == "ready\n", reader.stderr.read()
        appender = subprocess.run([sys.executable, str(RACE_WORKER), "append", str(path), "300", "2212"],
                                  env=SUBPROCESS_ENV, capture_output=True, text=True)
    finally:
        stop.touch()
        results = [reader.communicate() for reader in readers]
    assert appender.returncode == 0, appender.stderr
    for reader, (out, err) in zip(readers, results):
        assert reader.returncode == 0, f"reader ended with {reader.returncode}: {err}"
        assert int(out.split()[-1]) > 0
    committed = [int(line.split()[1]) for line in appender.stdout.splitlines()]
    assert committed
    assert sorvane.open(path).keys() == ["base"] + [f"c{i}" for i in committed]
