import pytest

import sorvane


@pytest.fixture
def page():
    return sorvane.parse(
        "<!DOCTYPE html><html><body>"
        "<div id=main class='a b'><p title=one title=two>Hello <b>W</b><!--c--></p>x<p>2</p></div>"
        "<div><p>3</p></div><script>var s = 1;</script>"
        "</body></html>"
    )
