"""sorvane's side of the comparison."""
import sorvane

NAME = "sorvane"


def parse(html):
    return sorvane.parse(html)


def count(doc, css):
    return doc.select_count(css)


def texts(doc, css):
    return doc.select_text(css)


def document_text(doc):
    return doc.text
