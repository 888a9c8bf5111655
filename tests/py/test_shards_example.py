"""examples/shards.py on the sample pages: two shards ingested by two
processes, asked on a two-worker Dask cluster, answer as one archive's."""
import pathlib
import sys

import polars
import pyarrow as pa
import pytest
from dask.distributed import Client

import sorvane

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
sys.path.insert(0, str(EXAMPLES))
import shards  # noqa: E402

# A cluster that does not answer in this time is stuck; the test fails instead of hanging.
TIMEOUT_SECONDS = 60


@pytest.fixture(autouse=True)
def short_dask_timeouts(monkeypatch):
    monkeypatch.setattr(shards, "TIMEOUT_SECONDS", TIMEOUT_SECONDS)


def test_example_runs_and_checks_itself(tmp_path, capsys):
    # First in this file: it forks its ingest processes, before any cluster
    # of these tests has left threads behind.
    rc = shards.main([str(EXAMPLES / "pages"), "--shards", "2", "--workers", "2", "--out", str(tmp_path),
                      "--in-process", "--check"])
    out = capsys.readouterr().out
    assert rc == 0, out
    assert "same answer: True" in out


@pytest.mark.parametrize("how", ["append", "build"])
def test_two_shards_answer_as_one_archive(tmp_path, how):
    all_pages = shards.pages(EXAMPLES / "pages")
    assert all(shards.split(all_pages, 2)), "both shards get pages"
    # Fresh processes: a fork after an earlier test's cluster could copy a held lock.
    shard_paths = shards.ingest(all_pages, tmp_path, 2, how, start="spawn")
    assert sorted(k for p in shard_paths for k in sorvane.open(p).keys()) == sorted(k for k, _ in all_pages)

    # Workers as threads of this process: cheap to start, and a sweep releases the lock.
    with shards.cluster(2, processes=False) as local, Client(local, timeout=TIMEOUT_SECONDS) as client:
        answer = shards.ask(client, shard_paths)
        meta = shards.meta_frame(client, shard_paths)

    whole_path = str(tmp_path / "all.sorvane")
    whole = shards.one_archive(all_pages, whole_path, how)
    assert answer.num_rows > 0
    assert answer.column_names == ["key", "href", "page"]
    assert shards.in_key_order(answer).equals(shards.in_key_order(whole))

    whole_meta = polars.DataFrame(pa.table(sorvane.open(whole_path).meta_table()))
    assert meta.sort("key").equals(whole_meta.sort("key"))

