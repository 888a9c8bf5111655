import itertools
import os
from pathlib import Path

import pytest

import sorvane

# The shared web corpus lies beside the checkout.
CORPUS = Path(__file__).resolve().parents[2].parent / "shared" / "corpus" / "web"


@pytest.fixture(params=["parsed", "archived"])
def make_doc(request, tmp_path_factory):
    """A Document from HTML: parsed, or stored in an archive and read back.

    Archived documents must answer every query as parsed ones do."""
    if request.param == "parsed":
        return sorvane.parse
    folder = tmp_path_factory.mktemp("pages")
    numbers = itertools.count()

    def read_back(html):
        path = folder / f"{next(numbers)}.sorvane"
        builder = sorvane.ArchiveBuilder(path)
        builder.add("page", html)
        builder.write()
        return sorvane.open(path)[0]

    return read_back


@pytest.fixture
def page(make_doc):
    return make_doc(
        "<!DOCTYPE html><html><body>"
        "<div id=main class='a b'><p title=one title=two>Hello <b>W</b><!--c--></p>x<p>2</p></div>"
        "<div><p>3</p></div><script>var s = 1;</script>"
        "</body></html>"
    )


@pytest.fixture(scope="session")
def corpus_pages():
    """(file name, text) of every .html page of the corpus, sorted by name.

    A missing corpus skips the test on a developer's machine; CI always lays
    the corpus beside the checkout, so there it is a failure."""
    pages = sorted(CORPUS.glob("*.html")) if CORPUS.is_dir() else []
    if not pages:
        if os.environ.get("CI"):
            pytest.fail(f"no corpus at {CORPUS}")
        pytest.skip(f"no corpus at {CORPUS}")
    return [(p.name, p.read_text(encoding="utf-8", errors="replace")) for p in pages]
