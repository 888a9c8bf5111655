"""selectolax with its lexbor parser."""
from selectolax.lexbor import LexborHTMLParser

NAME = "selectolax"


def parse(html):
    return LexborHTMLParser(html)


def count(doc, css):
    return len(doc.css(css))


def texts(doc, css):
    return [node.text(deep=True) for node in doc.css(css)]


def document_text(doc):
    root = doc.root
    return root.text(deep=True) if root is not None else ""
