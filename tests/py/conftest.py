import itertools

import pytest

import sorvane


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
