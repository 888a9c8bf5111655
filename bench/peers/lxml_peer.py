"""lxml's HTML parser with cssselect, selectors compiled once."""
import functools

import lxml.html
from lxml.cssselect import CSSSelector

NAME = "lxml"


@functools.lru_cache(maxsize=None)
def _compiled(css):
    return CSSSelector(css)


def parse(html):
    return lxml.html.fromstring(html)


def count(doc, css):
    return len(_compiled(css)(doc))


def texts(doc, css):
    return [e.text_content() for e in _compiled(css)(doc)]


def document_text(doc):
    return doc.text_content()
